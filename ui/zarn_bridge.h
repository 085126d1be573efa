// The font engine's global record: the loaded UI font, its glyph atlas with
// one texture per page, the glyph slot map and the shaped-run cache.
#pragma once

#include <raylib.h>

#include <cstdint>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/zarn/cache.h"
#include "ui/zarn/parse/sfnt.h"
#include "ui/zarn/raster/atlas.h"

namespace zarn {

struct Slot_Key {
  uint16_t glyph = 0;
  uint16_t size_q = 0;  // pixel size times 4, truncated, kept in 16 bits
  bool operator==(const Slot_Key& o) const { return glyph == o.glyph && size_q == o.size_q; }
};

struct Slot_Key_Hash {
  size_t operator()(const Slot_Key& k) const { return (size_t(k.glyph) << 16 | k.size_q) * 0x9E3779B97F4A7C15ull; }
};

struct Zarn_Engine {
  bool loaded = false;
  std::vector<uint8_t> data;
  Font_Face font;
  Glyph_Atlas atlas;
  std::unordered_map<Slot_Key, Glyph_Slot, Slot_Key_Hash> slots;
  Shape_Cache cache;
  // One texture per atlas page, alpha pages (white with coverage as alpha)
  // and colour pages, each the size of a page.
  std::vector<Texture2D> alpha_textures;
  std::vector<Texture2D> color_textures;
  // Zero texels the page textures are created from, made with the first
  // page texture and kept until teardown.
  std::vector<uint8_t> pixels;
  // Scratch memory of shaping and rasterising (the caller's frame allocator).
  std::pmr::memory_resource* frame = nullptr;
};

extern Zarn_Engine zarnEngine;

// Sets up the engine from a font file once the window is ready (otherwise it
// does nothing); success shows as zarnEngine.loaded. Destroys a loaded engine
// first. frame: the per-frame temporary allocator (null: the default one).
void Zarn_Init(const std::string& font_path, std::pmr::memory_resource* frame = nullptr);
// Rasterises printable ASCII at the common UI line heights, so that a first
// frame full of text finds its glyphs ready; nothing when not loaded.
void Zarn_Warmup();
// Releases everything Zarn_Init made; nothing when not loaded.
void Zarn_Destroy();

// The atlas slot of a glyph at a pixel size, rasterising and uploading it on
// a miss. False when the glyph cannot be rasterised (nothing is remembered).
bool zarn_get_slot(uint16_t glyph, float size, Glyph_Slot& slot);
// Uploads the written rectangle of the slot's page to the page's texture.
void zarn_upload_page(const Glyph_Slot& slot);
// The texture a slot is drawn from; id 0 when it has none.
Texture2D zarn_slot_texture(const Glyph_Slot& slot);

// Line height to em size: size x unitsPerEm / (ascender - descender).
float zarn_em_size(const Font_Face& font, float line_height);

}  // namespace zarn
