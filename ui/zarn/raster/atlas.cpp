/*
 * Packs glyph bitmaps into fixed-size atlas pages with first-fit shelf packing and records where
 * each bitmap landed. The public pack functions reject a bitmap larger than a page. atlas_pack
 * then tries every existing page of the matching kind (alpha or RGBA) in order, and appends a
 * zero-filled page only when none has room. Each placement copies the pixels into its page, grows
 * that page's dirty rectangle to cover them, and fills a Glyph_Slot with the page index,
 * normalised UV corners, size and pen offset.
 */
#include "ui/zarn/raster/atlas.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zarn {

namespace {

// Places a w x h rectangle on the page: first shelf that fits, else a new
// shelf under the last one.
bool place_on_page(Glyph_Atlas_Page& page, uint16_t w, uint16_t h, uint16_t& x, uint16_t& y) {
  // Shelves are tried oldest first. A shelf taller than h still accepts the bitmap and leaves
  // unused rows beneath it, so a shelf's height is set once, by the bitmap that opened it.
  for (Atlas_Shelf& shelf : page.shelves) {
    // The sum is widened to 32 bits so that a cursor near 65535 plus w cannot wrap around and
    // appear to fit.
    if (shelf.height >= h && uint32_t(shelf.x) + w <= page.width) {
      x = shelf.x;
      y = shelf.y;
      shelf.x = uint16_t(shelf.x + w);
      return true;
    }
  }
  // A new shelf starts directly under the last one. For example, a last shelf at y 40 with height
  // 18 gives top 58, and an empty page gives 0.
  const uint32_t top = page.shelves.empty() ? 0u : uint32_t(page.shelves.back().y) + page.shelves.back().height;
  if (top + h > page.height) return false;
  // The new shelf has y = top and height = h, and its cursor is already advanced past this bitmap
  // to x = w.
  page.shelves.push_back({uint16_t(top), h, w});
  x = 0;
  y = uint16_t(top);
  return true;
}

Atlas_Error atlas_pack(Glyph_Atlas& atlas, std::span<const uint8_t> pixels, uint16_t w, uint16_t h, bool rgba,
                       const float offset[2], Glyph_Slot& slot) {
  // The slot is zeroed first, so every failure path leaves it empty.
  slot = Glyph_Slot{};
  const size_t texel = rgba ? 4 : 1;
  // A short pixel buffer is reported as Too_Large. This check is what keeps page_copy_into's row
  // reads inside the source.
  if (pixels.size() < size_t(w) * h * texel) return Atlas_Error::Too_Large;
  auto& pages = rgba ? atlas.color_pages : atlas.alpha_pages;
  uint16_t x = 0, y = 0;
  size_t index = 0;
  bool placed = false;
  for (; index < pages.size(); ++index) {
    if (place_on_page(pages[index], w, h, x, y)) {
      placed = true;
      break;
    }
  }
  // A page is added only after every existing page has refused. Allocation failure while building
  // or appending it becomes No_Room, and the atlas is left with the pages it had before.
  if (!placed) {
    try {
      Glyph_Atlas_Page page{atlas.page_width, atlas.page_height, rgba,
                            std::pmr::vector<uint8_t>(atlas.allocator), std::pmr::vector<Atlas_Shelf>(atlas.allocator)};
      // A page is width x height texels, 1 byte each for alpha and 4 for RGBA, and starts fully
      // transparent.
      page.pixels.assign(size_t(page.width) * page.height * texel, 0);
      page.shelves.reserve(8);
      pages.push_back(std::move(page));
    } catch (const std::bad_alloc&) {
      return Atlas_Error::No_Room;
    }
    index = pages.size() - 1;
    // On an empty fresh page the only way to fail is a bitmap larger than the page, which
    // pack_checked already rejects for the public entry points.
    if (!place_on_page(pages[index], w, h, x, y)) return Atlas_Error::No_Room;
  }
  Glyph_Atlas_Page& page = pages[index];
  page_copy_into(page, pixels, w, h, x, y);
  slot.page = uint16_t(index);
  // UVs are edges in page-normalised coordinates. For example, x 100 with w 20 on a 1024-wide page
  // gives u 100/1024 ≈ 0.0977 to 120/1024 ≈ 0.1172.
  slot.uv_min[0] = float(x) / float(page.width);
  slot.uv_min[1] = float(y) / float(page.height);
  slot.uv_max[0] = float(x + w) / float(page.width);
  slot.uv_max[1] = float(y + h) / float(page.height);
  slot.width = w;
  slot.height = h;
  slot.offset[0] = offset[0];
  slot.offset[1] = offset[1];
  slot.is_color = rgba;
  return Atlas_Error::None;
}

Atlas_Error pack_checked(Glyph_Atlas& atlas, std::span<const uint8_t> pixels, uint16_t w, uint16_t h, bool rgba,
                         const float offset[2], Glyph_Slot& slot) {
  // Oversized bitmaps are refused before any page is touched. Without this check, atlas_pack would
  // append an empty page that can never hold the bitmap.
  if (w > atlas.page_width || h > atlas.page_height) {
    slot = Glyph_Slot{};
    return Atlas_Error::Too_Large;
  }
  return atlas_pack(atlas, pixels, w, h, rgba, offset, slot);
}

}  // namespace

Glyph_Atlas atlas_make(std::pmr::memory_resource* allocator, uint16_t page_width, uint16_t page_height) {
  // A null allocator falls back to the process default resource, and every vector of the atlas and
  // of its pages then draws from that resource.
  if (allocator == nullptr) allocator = std::pmr::get_default_resource();
  Glyph_Atlas atlas{allocator, page_width, page_height, std::pmr::vector<Glyph_Atlas_Page>(allocator),
                    std::pmr::vector<Glyph_Atlas_Page>(allocator)};
  atlas.alpha_pages.reserve(1);
  atlas.color_pages.reserve(1);
  return atlas;
}

// Reassigning a default atlas releases all page storage through the vectors' own allocators and
// leaves a null allocator and zero page size.
void atlas_destroy(Glyph_Atlas& atlas) { atlas = Glyph_Atlas{}; }

Atlas_Error atlas_pack_alpha(Glyph_Atlas& atlas, std::span<const uint8_t> pixels, uint16_t width, uint16_t height,
                             const float offset[2], Glyph_Slot& slot) {
  return pack_checked(atlas, pixels, width, height, false, offset, slot);
}

Atlas_Error atlas_pack_rgba(Glyph_Atlas& atlas, std::span<const uint8_t> pixels, uint16_t width, uint16_t height,
                            const float offset[2], Glyph_Slot& slot) {
  return pack_checked(atlas, pixels, width, height, true, offset, slot);
}

void page_copy_into(Glyph_Atlas_Page& page, std::span<const uint8_t> pixels, uint16_t w, uint16_t h, uint16_t x,
                    uint16_t y) {
  // Precondition: the w x h rectangle at (x, y) lies inside the page and pixels holds w*h tightly
  // packed texels. atlas_pack guarantees both through place_on_page and its size check.
  const size_t texel = page.is_rgba ? 4 : 1;
  for (uint16_t r = 0; r < h; ++r) {
    std::memcpy(page.pixels.data() + ((size_t(y) + r) * page.width + x) * texel, pixels.data() + size_t(r) * w * texel,
                size_t(w) * texel);
  }
  // The dirty rectangle is half-open. A 20 x 18 bitmap at (100, 58) covers x 100..120 and y
  // 58..76.
  const uint16_t x1 = uint16_t(x + w), y1 = uint16_t(y + h);
  // The first write since the flag was cleared sets the rectangle outright. Later writes grow it
  // into the bounding box of all writes. For example, (100,58)-(120,76) joined with (0,0)-(10,10)
  // gives (0,0)-(120,76).
  if (!page.dirty) {
    page.dirty_x0 = x;
    page.dirty_y0 = y;
    page.dirty_x1 = x1;
    page.dirty_y1 = y1;
    page.dirty = true;
  } else {
    page.dirty_x0 = std::min(page.dirty_x0, x);
    page.dirty_y0 = std::min(page.dirty_y0, y);
    page.dirty_x1 = std::max(page.dirty_x1, x1);
    page.dirty_y1 = std::max(page.dirty_y1, y1);
  }
}

}  // namespace zarn
