#include "ui/font.h"

#include <cmath>
#include <cstring>

#include "ui/zarn_bridge.h"

namespace ui {

Font fontsBySize[73] = {};
Font guiFont = {};
std::string fontPath;

const int UI_CODEPOINTS[210] = {
    // U+0020 to U+007E
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32,
    0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45,
    0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B,
    0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E,
    // U+00A0 to U+00FF
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB2,
    0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5,
    0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8,
    0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB,
    0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE,
    0xFF,
    // Dashes, curly quotes, bullet, ellipsis, box drawing, triangles, check, cross
    0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, 0x2500, 0x2502, 0x2514, 0x251C, 0x2524, 0x25B6,
    0x25BC, 0x25C0, 0x25B2, 0x2713, 0x2715,
};

float NormalizeFontSize(float size, bool clamp) {
  if (!(size > 0)) size = 18;
  size = std::round(size);
  if (clamp) size = size < 8 ? 8 : (size > 72 ? 72 : size);
  return size;
}

Font GetFont(float size) {
  if (!IsWindowReady() || fontPath.empty()) return guiFont;
  const int n = int(NormalizeFontSize(size, true));
  if (fontsBySize[n].baseSize > 0) return fontsBySize[n];
  // The face lacks a few of the code points asked for; raylib's warning about
  // that, once per size, is dropped (programs run raylib at LOG_WARNING).
  SetTraceLogLevel(LOG_ERROR);
  Font font = LoadFontEx(fontPath.c_str(), n, const_cast<int*>(UI_CODEPOINTS), 210);
  SetTraceLogLevel(LOG_WARNING);
  if (font.baseSize <= 0 || font.texture.id == 0) {
    if (font.texture.id != 0 || font.glyphs != nullptr) UnloadFont(font);
    // The fallback is the 18-pixel font, loaded now when nothing has asked
    // for that size yet.
    if (n != 18 && guiFont.baseSize <= 0) GetFont(18);
    return guiFont;
  }
  GenTextureMipmaps(&font.texture);
  SetTextureFilter(font.texture, TEXTURE_FILTER_BILINEAR);
  fontsBySize[n] = font;
  if (n == 18) guiFont = font;
  return font;
}

void DrawText(const char* text, float x, float y, float size, Color color) {
  if (!IsWindowReady()) return;
  size = NormalizeFontSize(size, true);
  const Font font = GetFont(size);
  x = std::round(x);
  y = std::round(y);
  if (font.baseSize < 1) {
    ::DrawText(text, int(x), int(y), int(size), color);
  } else {
    DrawTextEx(font, text, Vector2{x, y}, size, 0, color);
  }
}

Vector2 MeasureText(const char* text, float size) {
  if (IsWindowReady()) {
    size = NormalizeFontSize(size, true);
    const Font font = GetFont(size);
    if (font.baseSize < 1) return Vector2{float(::MeasureText(text, int(size))), size};
    return MeasureTextEx(font, text, size, 0);
  }
  // Headless measuring: an estimate from the byte count, size not clamped.
  size = NormalizeFontSize(size, false);
  return Vector2{float(std::strlen(text)) * size * 0.55f, size};
}

namespace {

std::pmr::memory_resource* frame_memory() {
  return zarn::zarnEngine.frame != nullptr ? zarn::zarnEngine.frame : std::pmr::get_default_resource();
}

}  // namespace

void DrawTextStr(std::string_view text, float x, float y, float size, Color color) {
  if (text.empty()) return;
  zarn::Zarn_Engine& e = zarn::zarnEngine;
  if (!e.loaded) {
    const std::pmr::string copy(text, frame_memory());
    DrawText(copy.c_str(), x, y, size, color);
    return;
  }
  const float em = zarn::zarn_em_size(e.font, size);
  const auto glyphs = zarn::shape_text_cached(e.cache, e.font, text, em, {}, e.frame);
  if (glyphs.empty()) return;
  const float baseline = y + e.font.ascender / float(e.font.unitsPerEm) * em;
  float pen = x;
  for (const zarn::Shaped_Glyph& g : glyphs) {
    zarn::Glyph_Slot slot;
    if (zarn::zarn_get_slot(g.glyph, em, slot) && slot.width != 0 && slot.height != 0) {
      const Texture2D texture = zarn::zarn_slot_texture(slot);
      if (texture.id != 0) {
        const Rectangle source{slot.uv_min[0] * float(texture.width), slot.uv_min[1] * float(texture.height),
                               float(slot.width), float(slot.height)};
        const Rectangle dest{std::floor(pen + g.x_offset + slot.offset[0]),
                             std::floor(baseline - g.y_offset + slot.offset[1]), float(slot.width),
                             float(slot.height)};
        DrawTexturePro(texture, source, dest, Vector2{0, 0}, 0, color);
      }
    }
    pen += g.x_advance;
  }
}

Vector2 MeasureTextStr(std::string_view text, float size) {
  if (text.empty()) return Vector2{0, size};
  zarn::Zarn_Engine& e = zarn::zarnEngine;
  if (!e.loaded) {
    const std::pmr::string copy(text, frame_memory());
    return MeasureText(copy.c_str(), size);
  }
  const float em = zarn::zarn_em_size(e.font, size);
  float width = 0;
  for (const zarn::Shaped_Glyph& g : zarn::shape_text_cached(e.cache, e.font, text, em, {}, e.frame)) {
    width += g.x_advance;
  }
  return Vector2{width, size};
}

void Fonts_Startup(const std::string& font_path, std::pmr::memory_resource* frame, Font_Warmup warmup) {
  fontPath = font_path;
  if (!IsWindowReady()) return;
  zarn::Zarn_Init(font_path, frame);
  if (warmup == Font_Warmup::All_Sizes) {
    zarn::Zarn_Warmup();
    for (int n = 8; n <= 36; ++n) GetFont(float(n));
  }
}

void Fonts_Shutdown() {
  zarn::Zarn_Destroy();
  for (int n = 8; n <= 72; ++n) {
    if (fontsBySize[n].baseSize > 0) UnloadFont(fontsBySize[n]);
    fontsBySize[n] = Font{};
  }
  guiFont = Font{};
  fontPath.clear();  // no later window loads sizes of this font
}

}  // namespace ui
