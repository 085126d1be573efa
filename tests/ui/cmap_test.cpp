/*
 * Tests the cmap parser by building table bytes with the support helpers, parsing them and then
 * asking cmap_lookup for glyphs. One test covers how an encoding record is chosen: the chosen
 * record's subtable is the only one parsed. The others check format 4 segment arithmetic, format
 * 12 group ordering, and the rejection of broken headers. After every rejection the Cmap must be
 * left cleared.
 */
#include "ui/zarn/parse/cmap.h"

#include <gtest/gtest.h>

#include "tests/ui/zarn_test_support.h"

namespace zarn {
namespace {

using namespace zarn_test;

// Lays out a format 12 subtable as a 16-byte header (format, reserved, length, language, group
// count) followed by 12 bytes per group. The length is therefore 16 + 12n; for example, two groups
// give 40.
ByteVec format_12(const std::vector<Cmap_Group>& groups) {
  ByteVec b;
  put16(b, 12);
  put16(b, 0);
  put32(b, uint32_t(16 + 12 * groups.size()));
  put32(b, 0);
  put32(b, uint32_t(groups.size()));
  for (const Cmap_Group& g : groups) {
    put32(b, g.startCharCode);
    put32(b, g.endCharCode);
    put32(b, g.startGlyphID);
  }
  return b;
}

// Builds a format 6 header of five 16-bit fields: format, length 10, language, firstCode 65 and
// entryCount 0.
ByteVec format_6() {
  ByteVec b;
  put16(b, 6);
  put16(b, 10);
  put16(b, 0);
  put16(b, 65);
  put16(b, 0);
  return b;
}

TEST(ZarnCmap, PicksTheBestScoredEncoding) {
  // f4 maps code 65 to glyph 3 and f12 maps it to glyph 7, so the glyph found for 65 shows which
  // subtable won.
  const ByteVec f4 = cmap_format_4({{65, 3}});
  const ByteVec f12 = format_12({{65, 65, 7}});
  struct Case {
    const char* name;
    ByteVec table;
    Parse_Error result;
    uint32_t glyph_of_a;
  };
  const Case cases[] = {
      {"3,10 beats 3,1", cmap_table({{{3, 1}, f4}, {{3, 10}, f12}}), Parse_Error::None, 7},
      {"3,1 beats 0,3", cmap_table({{{0, 3}, f12}, {{3, 1}, f4}}), Parse_Error::None, 3},
      {"equal scores keep the first", cmap_table({{{3, 1}, f4}, {{3, 1}, f12}}), Parse_Error::None, 3},
      {"0,5 alone is unusable", cmap_table({{{0, 5}, f4}}), Parse_Error::Unsupported, 0},
      {"no fallback from format 6", cmap_table({{{3, 10}, format_6()}, {{3, 1}, f4}}), Parse_Error::Unsupported, 0},
      {"no records", cmap_table({}), Parse_Error::Unsupported, 0},
  };
  for (const Case& c : cases) {
    Cmap cmap;
    // When parsing fails, lookups must give 0, so the Unsupported cases expect no glyph.
    EXPECT_EQ(parse_cmap(c.table, std::pmr::get_default_resource(), cmap), c.result) << c.name;
    EXPECT_EQ(cmap_lookup(cmap, 65), c.glyph_of_a) << c.name;
  }
  ByteVec versioned = cmap_table({{{3, 1}, f4}});
  // Sets the low byte of the cmap version to 1, and any nonzero version is Malformed.
  versioned[1] = 1;
  Cmap cmap;
  EXPECT_EQ(parse_cmap(versioned, std::pmr::get_default_resource(), cmap), Parse_Error::Malformed);
}

TEST(ZarnCmap, Format4SegmentsAndBrokenHeaders) {
  Cmap cmap;
  // idDelta wraps modulo 65536: 0xFFF0 + 0x20 = 0x10.
  ASSERT_EQ(parse_cmap_format_4(cmap_format_4({{0xFFF0, 0x10}, {0xFFF1, 0x11}}), nullptr, cmap), Parse_Error::None);
  EXPECT_EQ(cmap_lookup(cmap, 0xFFF0), 0x10u);
  // Code 0x10000 is past the 16-bit range of a format 4 subtable.
  EXPECT_EQ(cmap_lookup(cmap, 0x10000), 0u);
  EXPECT_EQ(cmap_lookup(cmap, 0x41), 0u);

  struct Broken {
    const char* name;
    size_t at;
    uint16_t value;
  };
  // The offsets assume format 4 fields at 0, 2, 4 and 6 (segCountX2), with endCode starting at 14.
  // Two segments (one plus the final one) put the last endCode at 16.
  const Broken broken[] = {
      {"odd segCountX2", 6, 5},
      {"zero segCountX2", 6, 0},
      {"last endCode", 14 + 2, 0xFFFE},
      {"range offset before the array", 14 + 2 * 4 + 2 + 2 * 2 + 0, 1},
      {"length past the bytes", 2, 0x7000},
  };
  for (const Broken& b : broken) {
    ByteVec sub = cmap_format_4({{65, 3}});
    if (std::string(b.name) == "range offset before the array") {
      // idRangeOffset array starts at 14 + 2*seg + 2 + 2*seg + 2*seg with seg 2.
      set16(sub, 14 + 4 + 2 + 4 + 4, 2);  // v = 2 - 2*2 < 0
    } else {
      set16(sub, b.at, b.value);
    }
    EXPECT_EQ(parse_cmap_format_4(sub, nullptr, cmap), Parse_Error::Malformed) << b.name;
    // A failed parse resets even the Cmap that the earlier successful parse filled.
    EXPECT_EQ(cmap.kind, Cmap_Kind::None) << b.name;
    EXPECT_TRUE(cmap.endCode.empty()) << b.name;
  }
}

TEST(ZarnCmap, Format12GroupsMustAscend) {
  Cmap cmap;
  // Groups must strictly ascend: a start equal to the previous end overlaps and is rejected.
  EXPECT_EQ(parse_cmap_format_12(format_12({{10, 20, 1}, {20, 30, 50}}), nullptr, cmap), Parse_Error::Malformed);
  EXPECT_EQ(parse_cmap_format_12(format_12({{20, 10, 1}}), nullptr, cmap), Parse_Error::Malformed);
  ASSERT_EQ(parse_cmap_format_12(format_12({{10, 20, 1}, {21, 30, 50}, {0x10000, 0x10010, 90}}), nullptr, cmap),
            Parse_Error::None);
  EXPECT_EQ(cmap_lookup(cmap, 10), 1u);
  EXPECT_EQ(cmap_lookup(cmap, 21), 50u);
  // 0x10001 lies one past the group start, so it maps to 90 + 1 = 91.
  EXPECT_EQ(cmap_lookup(cmap, 0x10001), 91u);
  EXPECT_EQ(cmap_lookup(cmap, 9), 0u);
  EXPECT_EQ(cmap_lookup(cmap, 0x80000000u), 0u);
  ByteVec truncated = format_12({{10, 20, 1}});
  // Dropping one byte leaves the declared groups longer than the data.
  truncated.resize(truncated.size() - 1);
  EXPECT_EQ(parse_cmap_format_12(truncated, nullptr, cmap), Parse_Error::Malformed);
  // Zero groups is valid but maps nothing, replacing the earlier map.
  ASSERT_EQ(parse_cmap_format_12(format_12({}), nullptr, cmap), Parse_Error::None);
  EXPECT_EQ(cmap_lookup(cmap, 10), 0u);
}

}  // namespace
}  // namespace zarn
