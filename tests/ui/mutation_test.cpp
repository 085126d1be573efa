// Damaged fonts: seeded truncations and bit flips of real fonts and of a
// colour font go through loading, hint sampling, shaping and rasterising (a
// variable font away from its default instance). Nothing may read outside the
// font (the ASan build checks) and a refused font leaves nothing behind.
#include <gtest/gtest.h>

#include <random>

#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/cache.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

void exercise(const Font_Face& face, std::mt19937& rng) {
  const Hint_Metrics hint = sample_hint_metrics(face);
  Shape_Cache cache = cache_make(nullptr);
  const auto glyphs = shape_text_cached(cache, face, "Hamburgefonstiv \u00C0\u00E9\u0416\u03A9 \u00AD\xFF", 16, {},
                                        nullptr);
  Glyph_Atlas atlas = atlas_make(nullptr);
  Glyph_Slot slot;
  for (const Shaped_Glyph& g : glyphs) raster_glyph(face, atlas, g.glyph, 16, nullptr, slot);
  std::uniform_int_distribution<int> glyph_id(0, face.numGlyphs + 2);
  for (int i = 0; i < 24; ++i) {
    Glyph_Outline outline;
    const uint16_t g = uint16_t(glyph_id(rng));
    const Parse_Error err = font_glyph_outline(face, g, outline);
    if (g >= face.numGlyphs) {
      EXPECT_NE(err, Parse_Error::None);
    }
    raster_glyph(face, atlas, g, 40, nullptr, slot);
  }
  if (hint.valid) {
    const Hint_Zones zones = build_hint_zones(hint, face.unitsPerEm, 13);
    EXPECT_TRUE(zones.valid);
  }
  atlas_destroy(atlas);
  cache_destroy(cache);
}

TEST(ZarnMutation, DamagedFontsLoadOrFailCleanly) {
  std::mt19937 rng(0x5EED1234u);
  int loaded = 0, refused = 0;
  std::vector<std::vector<uint8_t>> originals(4);
  ASSERT_TRUE(read_font_file(kOpenSans, originals[0]));
  ASSERT_TRUE(read_font_file(kDejaVuSans, originals[1]));
  ASSERT_TRUE(read_font_file(kInter, originals[2]));
  ASSERT_TRUE(read_font_file(kCantarell, originals[3]));
  originals.push_back(colour_sample_font());
  for (const std::vector<uint8_t>& original : originals) {
    Table_Index index;
    ASSERT_TRUE(parse_table_index_at(original, 0, nullptr, index));
    for (int round = 0; round < 90; ++round) {
      std::vector<uint8_t> bytes = original;
      const int kind = round % 3;
      if (kind == 0) {
        // Truncated anywhere.
        bytes.resize(std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(rng));
      } else {
        // Bit flips, anywhere or inside one table's bytes.
        size_t lo = 0, hi = bytes.size() - 1;
        if (kind == 2) {
          const Table_Record& rec =
              index.records[std::uniform_int_distribution<size_t>(0, index.records.size() - 1)(rng)];
          lo = rec.offset;
          hi = rec.offset + (rec.length > 0 ? rec.length - 1 : 0);
        }
        const int flips = std::uniform_int_distribution<int>(1, 24)(rng);
        for (int f = 0; f < flips; ++f) {
          bytes[std::uniform_int_distribution<size_t>(lo, hi)(rng)] ^=
              uint8_t(1u << std::uniform_int_distribution<int>(0, 7)(rng));
        }
      }
      Font_Face face;
      if (!font_load_at(bytes, 0, nullptr, face)) {
        ++refused;
        EXPECT_EQ(face.numGlyphs, 0);
        EXPECT_TRUE(face.table_index.records.empty());
        EXPECT_TRUE(face.loca.empty());
        EXPECT_EQ(face.cmap.kind, Cmap_Kind::None);
        continue;
      }
      ++loaded;
      // A variable font goes through its glyph and advance deltas too.
      for (float& c : face.coords) c = 0.6f;
      exercise(face, rng);
      font_destroy(face);
    }
  }
  // Both roads were taken.
  EXPECT_GT(loaded, 20);
  EXPECT_GT(refused, 20);
}

// Bit flips confined to Inter's variation tables, read away from the
// default instance.
TEST(ZarnMutation, DamagedVariationTablesFailCleanly) {
  std::mt19937 rng(0x5EED7A12u);
  std::vector<uint8_t> original;
  ASSERT_TRUE(read_font_file(kInter, original));
  Table_Index index;
  ASSERT_TRUE(parse_table_index_at(original, 0, nullptr, index));
  int varied = 0;
  for (const uint32_t tag : {make_tag('f', 'v', 'a', 'r'), make_tag('g', 'v', 'a', 'r'), make_tag('H', 'V', 'A', 'R')}) {
    const Table_Record* rec = nullptr;
    for (const Table_Record& r : index.records) {
      if (r.tag == tag) rec = &r;
    }
    ASSERT_NE(rec, nullptr);
    for (int round = 0; round < 12; ++round) {
      std::vector<uint8_t> bytes = original;
      // Headers and offsets sit at the start: flip there more often.
      const size_t span = round % 2 ? rec->length : std::min<size_t>(rec->length, 64);
      const int flips = std::uniform_int_distribution<int>(1, 8)(rng);
      for (int f = 0; f < flips; ++f) {
        bytes[rec->offset + std::uniform_int_distribution<size_t>(0, span - 1)(rng)] ^=
            uint8_t(1u << std::uniform_int_distribution<int>(0, 7)(rng));
      }
      Font_Face face;
      ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
      for (float& c : face.coords) c = -0.7f;
      if (face.has_gvar || face.has_hvar) ++varied;
      exercise(face, rng);
      font_destroy(face);
    }
  }
  EXPECT_GT(varied, 12);
}

}  // namespace
}  // namespace zarn
