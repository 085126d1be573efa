/*
 * Tests the glyph atlas's shelf packing on 1024-pixel-wide pages, with UVs given as pixel
 * positions divided by 1024. Each glyph goes right of the earlier ones on the first shelf tall
 * enough for it; a taller glyph opens a new shelf below, and a full page opens a new page. Alpha
 * and colour glyphs go on separate page lists, and colour pages hold four bytes per pixel. Each
 * page keeps a dirty box covering the pixels written to it.
 */
#include "ui/zarn/raster/atlas.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarn {
namespace {

// Any offset works here; the tests only check that it is copied into the slot.
const float kOffset[2] = {1.0f, -5.0f};

TEST(ZarnAtlas, FirstFitShelves) {
  Glyph_Atlas atlas = atlas_make(nullptr);
  Glyph_Slot slot;
  const std::vector<uint8_t> tall(20 * 40, 7), small(24 * 30, 9), taller(10 * 50, 3);
  ASSERT_EQ(atlas_pack_alpha(atlas, tall, 20, 40, kOffset, slot), Atlas_Error::None);
  EXPECT_EQ(slot.page, 0);
  EXPECT_EQ(slot.uv_min[0], 0.0f);
  // 24 x 30 fits on the 40-tall shelf, right of the first glyph.
  ASSERT_EQ(atlas_pack_alpha(atlas, small, 24, 30, kOffset, slot), Atlas_Error::None);
  // The first glyph is 20 wide, so this one starts at x 20 and ends at x 44.
  EXPECT_EQ(slot.uv_min[0], 20.0f / 1024);
  EXPECT_EQ(slot.uv_min[1], 0.0f);
  EXPECT_EQ(slot.uv_max[0], 44.0f / 1024);
  EXPECT_EQ(slot.offset[1], -5.0f);
  // 50 tall opens a shelf under the last one.
  ASSERT_EQ(atlas_pack_alpha(atlas, taller, 10, 50, kOffset, slot), Atlas_Error::None);
  EXPECT_EQ(slot.uv_min[1], 40.0f / 1024);
  const Glyph_Atlas_Page& page = atlas.alpha_pages[0];
  ASSERT_EQ(page.shelves.size(), 2u);
  EXPECT_EQ(page.pixels[20], 9);
  // The 50-tall glyph starts at row 40, column 0, so its first byte is at index 40 * 1024.
  EXPECT_EQ(page.pixels[40 * 1024], 3);
  EXPECT_TRUE(page.dirty);
  // The dirty box reaches x 44 (20 + 24) and y 90 (40 + 50).
  EXPECT_EQ(page.dirty_x1, 44);
  EXPECT_EQ(page.dirty_y1, 90);
  // Wider than a page: too large, nothing placed.
  const std::vector<uint8_t> wide(1025, 1);
  EXPECT_EQ(atlas_pack_alpha(atlas, wide, 1025, 1, kOffset, slot), Atlas_Error::Too_Large);
  // A failed pack leaves the slot with zero width.
  EXPECT_EQ(slot.width, 0);
  atlas_destroy(atlas);
  EXPECT_TRUE(atlas.alpha_pages.empty());
}

TEST(ZarnAtlas, FillsPastOnePageAndKeepsKindsApart) {
  Glyph_Atlas atlas = atlas_make(nullptr);
  const std::vector<uint8_t> block(512 * 512, 200);
  Glyph_Slot slot;
  // Four 512 by 512 blocks fill page 0 as two shelves of two, so the fifth block opens page 1 at u
  // 0.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(atlas_pack_alpha(atlas, block, 512, 512, kOffset, slot), Atlas_Error::None);
    EXPECT_EQ(slot.page, 0);
  }
  ASSERT_EQ(atlas_pack_alpha(atlas, block, 512, 512, kOffset, slot), Atlas_Error::None);
  EXPECT_EQ(slot.page, 1);
  EXPECT_EQ(slot.uv_min[0], 0.0f);
  EXPECT_EQ(atlas.alpha_pages.size(), 2u);
  const std::vector<uint8_t> rgba(4 * 4 * 4, 255);
  ASSERT_EQ(atlas_pack_rgba(atlas, rgba, 4, 4, kOffset, slot), Atlas_Error::None);
  EXPECT_TRUE(slot.is_color);
  // The colour glyph starts on colour page 0, even though two alpha pages exist.
  EXPECT_EQ(slot.page, 0);
  EXPECT_EQ(atlas.color_pages[0].pixels.size(), 1024u * 1024 * 4);
  // Index 13 is the second channel of the fourth pixel in row 0, inside the 4 by 4 colour glyph.
  EXPECT_EQ(atlas.color_pages[0].pixels[4 * 3 + 1], 255);
}

}  // namespace
}  // namespace zarn
