/*
 * Holds the single global engine and connects it to raylib. Zarn_Init loads the font and makes the
 * atlas and shape cache. zarn_get_slot rasterises glyphs on demand and remembers each slot by
 * glyph and quarter-pixel size. zarn_upload_page copies a page's dirty rectangle into its GPU
 * texture, creating page textures as they are first needed. Zarn_Destroy unloads the textures and
 * resets the whole record.
 */
#include "ui/zarn_bridge.h"

#include <cmath>

#include "ui/font.h"
#include "ui/zarn/zarn.h"

namespace zarn {

Zarn_Engine zarnEngine;

namespace {

constexpr int kPage = kAtlasPageSize;

// A page's texture, all texels zero until glyphs are uploaded into it.
Texture2D make_page_texture() {
  // One zeroed RGBA buffer of a full page is made once and reused for every page texture.
  if (zarnEngine.pixels.empty()) zarnEngine.pixels.assign(size_t(kPage) * kPage * 4, 0);
  Image image{zarnEngine.pixels.data(), kPage, kPage, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
  Texture2D texture = LoadTextureFromImage(image);
  SetTextureFilter(texture, TEXTURE_FILTER_BILINEAR);
  return texture;
}

}  // namespace

// Example: line height 16, unitsPerEm 1000, ascender 900, descender -300 gives span 1200 and an em
// of 16 × 1000 / 1200 ≈ 13.3 pixels.
float zarn_em_size(const Font_Face& font, float line_height) {
  const float span = font.ascender - font.descender;
  if (span > 0 && font.unitsPerEm != 0) return line_height * float(font.unitsPerEm) / span;
  return line_height;
}

void Zarn_Init(const std::string& font_path, std::pmr::memory_resource* frame) {
  // The path is recorded even when the window is not ready yet.
  ui::fontPath = font_path;
  if (!IsWindowReady()) return;
  if (zarnEngine.loaded) Zarn_Destroy();
  Zarn_Engine& e = zarnEngine;
  // On either failure loaded stays false, so later calls do nothing.
  if (!read_font_file(font_path, e.data)) {
    e.data.clear();
    return;
  }
  if (!font_load_at(e.data, 0, std::pmr::get_default_resource(), e.font)) {
    e.data = {};
    return;
  }
  // Hint metrics are sampled once here and read by every later raster_glyph call.
  e.font.hint = sample_hint_metrics(e.font);
  e.frame = frame != nullptr ? frame : std::pmr::get_default_resource();
  e.atlas = atlas_make(std::pmr::get_default_resource());
  e.cache = cache_make(std::pmr::get_default_resource());
  // The page textures come with the first glyph uploaded to each page
  // (zarn_upload_page): a game that draws no UI text makes none.
  e.loaded = true;
}

void Zarn_Warmup() {
  Zarn_Engine& e = zarnEngine;
  if (!e.loaded) return;
  std::string ascii;
  for (char c = ' '; c <= '~'; ++c) ascii.push_back(c);
  for (const float line : {13.0f, 14.0f, 15.0f, 16.0f, 18.0f, 20.0f, 24.0f}) {
    const float em = zarn_em_size(e.font, line);
    // Only the side effect matters: each glyph's slot is rasterised and uploaded, and the slot
    // itself is discarded.
    for (const Shaped_Glyph& g : shape_text_cached(e.cache, e.font, ascii, em, {}, e.frame)) {
      Glyph_Slot slot;
      zarn_get_slot(g.glyph, em, slot);
    }
  }
}

void Zarn_Destroy() {
  Zarn_Engine& e = zarnEngine;
  if (!e.loaded) return;
  // Textures are unloaded while the atlas that describes their pages still exists.
  for (const Texture2D& t : e.alpha_textures) UnloadTexture(t);
  for (const Texture2D& t : e.color_textures) UnloadTexture(t);
  cache_destroy(e.cache);
  atlas_destroy(e.atlas);
  font_destroy(e.font);
  e = Zarn_Engine{};
}

bool zarn_get_slot(uint16_t glyph, float size, Glyph_Slot& slot) {
  slot = Glyph_Slot{};
  Zarn_Engine& e = zarnEngine;
  if (!e.loaded || !(size > 0) || size > 1000000.0f) return false;
  // Example: size 16.3 gives 65.2, truncated to 65; every size from 16.25 up to 16.5 shares the
  // slot rasterised first.
  const Slot_Key key{glyph, uint16_t(int64_t(std::trunc(size * 4.0f)))};
  if (const auto it = e.slots.find(key); it != e.slots.end()) {
    slot = it->second;
    return true;
  }
  // Failures are not stored, so the same glyph is tried again on the next call.
  if (raster_glyph(e.font, e.atlas, glyph, size, e.frame, slot) != Raster_Glyph_Error::None) {
    slot = Glyph_Slot{};
    return false;
  }
  // Empty slots are remembered too, so blank glyphs are not rasterised again.
  e.slots.emplace(key, slot);
  if (slot.width != 0 && slot.height != 0) zarn_upload_page(slot);
  return true;
}

void zarn_upload_page(const Glyph_Slot& slot) {
  Zarn_Engine& e = zarnEngine;
  auto& pages = slot.is_color ? e.atlas.color_pages : e.atlas.alpha_pages;
  auto& textures = slot.is_color ? e.color_textures : e.alpha_textures;
  if (slot.page >= pages.size()) return;
  Glyph_Atlas_Page& page = pages[slot.page];
  while (textures.size() <= slot.page) textures.push_back(make_page_texture());
  if (!page.dirty) return;
  const int x0 = page.dirty_x0, y0 = page.dirty_y0;
  const int w = page.dirty_x1 - x0, h = page.dirty_y1 - y0;
  if (w > 0 && h > 0) {
    std::vector<uint8_t> buffer(size_t(w) * size_t(h) * 4);
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < w; ++c) {
        uint8_t* texel = &buffer[(size_t(r) * size_t(w) + size_t(c)) * 4];
        const size_t at = size_t(y0 + r) * page.width + size_t(x0 + c);
        if (page.is_rgba) {
          for (int k = 0; k < 4; ++k) texel[k] = page.pixels[at * 4 + size_t(k)];
        } else {
          // Alpha pages become white texels with coverage as alpha, so drawing can tint them with
          // any colour.
          texel[0] = texel[1] = texel[2] = 255;
          texel[3] = page.pixels[at];
        }
      }
    }
    UpdateTextureRec(textures[slot.page], Rectangle{float(x0), float(y0), float(w), float(h)}, buffer.data());
  }
  // Clearing the rectangle means the next glyph packed into this page uploads only its own area.
  page.dirty = false;
  page.dirty_x0 = page.dirty_y0 = page.dirty_x1 = page.dirty_y1 = 0;
}

Texture2D zarn_slot_texture(const Glyph_Slot& slot) {
  const auto& textures = slot.is_color ? zarnEngine.color_textures : zarnEngine.alpha_textures;
  // A page without a texture yields a zero Texture2D, whose id 0 callers treat as nothing to draw.
  if (slot.page >= textures.size()) return Texture2D{};
  return textures[slot.page];
}

}  // namespace zarn
