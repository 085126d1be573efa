// Glyph atlas pages: first-fit shelf packing of glyph bitmaps into pages of
// 8-bit coverage or RGBA colour, with the rectangle written since the last
// upload.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

namespace zarn {

// Where one rasterised glyph lives; all zero when there is nothing to draw.
struct Glyph_Slot {
  uint16_t page = 0;  // index in the alpha pages, or the colour pages when is_color
  float uv_min[2] = {0, 0};
  float uv_max[2] = {0, 0};
  uint16_t width = 0;
  uint16_t height = 0;
  // Top-left corner of the bitmap from the pen on the baseline, y down.
  float offset[2] = {0, 0};
  bool is_color = false;
};

struct Atlas_Shelf {
  uint16_t y = 0;
  uint16_t height = 0;
  uint16_t x = 0;
};

struct Glyph_Atlas_Page {
  uint16_t width = 0;
  uint16_t height = 0;
  bool is_rgba = false;
  std::pmr::vector<uint8_t> pixels;
  std::pmr::vector<Atlas_Shelf> shelves;
  uint16_t dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;
  bool dirty = false;
};

struct Glyph_Atlas {
  std::pmr::memory_resource* allocator = nullptr;
  uint16_t page_width = 0;
  uint16_t page_height = 0;
  std::pmr::vector<Glyph_Atlas_Page> alpha_pages;
  std::pmr::vector<Glyph_Atlas_Page> color_pages;
};

enum class Atlas_Error : uint8_t { None = 0, No_Room = 1, Too_Large = 2 };

constexpr uint16_t kAtlasPageSize = 1024;

Glyph_Atlas atlas_make(std::pmr::memory_resource* allocator, uint16_t page_width = kAtlasPageSize,
                       uint16_t page_height = kAtlasPageSize);
void atlas_destroy(Glyph_Atlas& atlas);

Atlas_Error atlas_pack_alpha(Glyph_Atlas& atlas, std::span<const uint8_t> pixels, uint16_t width, uint16_t height,
                             const float offset[2], Glyph_Slot& slot);
Atlas_Error atlas_pack_rgba(Glyph_Atlas& atlas, std::span<const uint8_t> pixels, uint16_t width, uint16_t height,
                            const float offset[2], Glyph_Slot& slot);
void page_copy_into(Glyph_Atlas_Page& page, std::span<const uint8_t> pixels, uint16_t width, uint16_t height,
                    uint16_t x, uint16_t y);

}  // namespace zarn
