#include <gtest/gtest.h>
#include <hb.h>

#include <cmath>
#include <string>

#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/cache.h"
#include "ui/zarn/zarn.h"

namespace zarn {
namespace {

using namespace zarn_test;

float width_of(std::span<const Shaped_Glyph> glyphs) {
  float w = 0;
  for (const Shaped_Glyph& g : glyphs) w += g.x_advance;
  return w;
}

TEST(ZarnShape, OpenSansWidthsAtEighteenPixels) {
  Installed_Font font(kOpenSans);
  Shape_Cache cache = cache_make(nullptr);
  const float em = font.em(18);
  EXPECT_NEAR(width_of(shape_text_cached(cache, font.face, "a", em, {}, nullptr)), 7.3510f, 1e-4f);
  // The soft hyphen is default-ignorable: drawn as a space of no width.
  const auto soft = shape_text_cached(cache, font.face, "a\u00ADb", em, {}, nullptr);
  ASSERT_EQ(soft.size(), 3u);
  EXPECT_EQ(soft[1].glyph, cmap_lookup(font.face.cmap, ' '));
  EXPECT_EQ(soft[1].x_advance, 0.0f);
  EXPECT_EQ(soft[1].cluster, 1);
  EXPECT_EQ(soft[2].cluster, 3);
  EXPECT_NEAR(width_of(soft), 15.4507f, 1e-4f);
  cache_destroy(cache);
}

TEST(ZarnShape, ClustersFollowUtf8Lengths) {
  Installed_Font font(kDejaVuSans);
  Shape_Cache cache = cache_make(nullptr);
  struct Case {
    std::string text;
    std::vector<int32_t> clusters;
  };
  const Case cases[] = {
      {"\u00E9x", {0, 2}},
      {"\U0001F600x", {0, 4}},
      {"a\xFF" "b", {0, 1, 4}},  // a malformed byte is U+FFFD, three bytes long
      {"\xE2\x82", {0, 3}},      // a truncated sequence decodes byte by byte
      {"", {}},
  };
  for (const Case& c : cases) {
    const auto glyphs = shape_text_cached(cache, font.face, c.text, 20, {}, nullptr);
    ASSERT_EQ(glyphs.size(), c.clusters.size()) << c.text;
    for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i].cluster, c.clusters[i]) << c.text;
  }
  EXPECT_EQ(shape_text_cached(cache, font.face, "a\xFF", 20, {}, nullptr)[1].glyph,
            cmap_lookup(font.face.cmap, 0xFFFD));
  cache_destroy(cache);
}

TEST(ZarnShape, IgnorablesWithoutASpaceGlyphAndGlyphsBeyondTheFont) {
  Test_Font f;
  f.glyphs = {{}, simple_glyph({rect(0, 0, 10, 10)}), simple_glyph({rect(0, 0, 10, 10)})};
  f.advances = {0, 600, 700};
  f.char_map = {{'a', 1}, {'b', 2}, {'z', 40}};  // 'z' maps past numGlyphs
  const ByteVec bytes = f.build();
  Font_Face face;
  ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
  Shape_Cache cache = cache_make(nullptr);
  const auto glyphs = shape_text_cached(cache, face, "a\u00ADb", 1000, {}, nullptr);
  ASSERT_EQ(glyphs.size(), 2u);
  EXPECT_EQ(glyphs[0].x_advance, 600.0f);
  EXPECT_EQ(glyphs[1].cluster, 3);
  const auto beyond = shape_text_cached(cache, face, "z", 1000, {}, nullptr);
  ASSERT_EQ(beyond.size(), 1u);
  EXPECT_EQ(beyond[0].glyph, 40);
  EXPECT_EQ(beyond[0].x_advance, 0.0f);
  cache_destroy(cache);
  font_destroy(face);
}

TEST(ZarnShapeCache, HitsMoveToTheFrontAndTheTailIsEvicted) {
  Installed_Font font(kDejaVuSans);
  Shape_Cache cache = cache_make(nullptr);
  const auto first = shape_text_cached(cache, font.face, "hello", 16, {}, nullptr);
  const uint32_t hello = cache.lru_head;
  shape_text_cached(cache, font.face, "world", 16, {}, nullptr);
  EXPECT_NE(cache.lru_head, hello);
  // Same text and size: the same stored records, moved to the front.
  std::string again = "hello";
  const auto second = shape_text_cached(cache, font.face, again, 16, {}, nullptr);
  again[0] = 'j';  // the cache keeps its own copy of the text
  EXPECT_EQ(first.data(), second.data());
  EXPECT_EQ(cache.lru_head, hello);
  EXPECT_EQ(cache.index.size(), 2u);
  // Another size or another feature list is another run.
  shape_text_cached(cache, font.face, "hello", 16.5f, {}, nullptr);
  const Feature_Setting no_kern[] = {{make_tag('k', 'e', 'r', 'n'), 0}};
  shape_text_cached(cache, font.face, "hello", 16, no_kern, nullptr);
  EXPECT_EQ(cache.index.size(), 4u);

  for (int i = 0; cache.index.size() < 4096; ++i) {
    shape_text_cached(cache, font.face, "run " + std::to_string(i), 16, {}, nullptr);
  }
  // "world" is now the least recently used run.
  const uint32_t tail = cache.lru_tail;
  EXPECT_EQ(cache.slots[tail].key.text, "world");
  const size_t slots = cache.slots.size();
  shape_text_cached(cache, font.face, "one more", 16, {}, nullptr);
  EXPECT_EQ(cache.index.size(), 4096u);
  EXPECT_EQ(cache.slots.size(), slots);
  EXPECT_EQ(cache.lru_head, tail);
  EXPECT_EQ(cache.slots[tail].key.text, "one more");
  EXPECT_EQ(cache.slots[cache.lru_tail].key.text, "hello");
  cache_destroy(cache);
  EXPECT_TRUE(cache.slots.empty());
}

TEST(ZarnShapeCache, ReplayRemovalsKeepsListsAligned) {
  std::pmr::vector<int32_t> clusters{0, 1, 2, 3};
  std::pmr::vector<uint8_t> flags{0, 1, 0};
  const int removals[] = {1, 2};
  replay_removals(removals, clusters, flags);
  EXPECT_EQ(clusters, (std::pmr::vector<int32_t>{0, 2}));
  EXPECT_EQ(flags, (std::pmr::vector<uint8_t>{0, 0}));
}

// Glyph ids and advances against HarfBuzz on texts where no substitution or
// positioning feature changes anything (those are turned off on both sides).
TEST(ZarnShape, MatchesHarfBuzzWithoutLayoutFeatures) {
  const char* texts[] = {"Hamburgefonstiv 0123456789", "The quick brown fox jumps over the lazy dog.",
                         "\u0391\u03B8\u03AE\u03BD\u03B1 \u03BB\u03CC\u03B3\u03BF\u03C2",
                         "\u041C\u043E\u0441\u043A\u0432\u0430 \u0438 \u041A\u0438\u0435\u0432"};
  const char* off = "-ccmp,-locl,-rlig,-liga,-clig,-calt,-kern,-mark,-mkmk,-curs,-dist,-rclt,-rvrn,-abvm,-blwm";
  std::vector<hb_feature_t> features;
  for (const char* p = off; *p;) {
    const char* end = p;
    while (*end && *end != ',') ++end;
    hb_feature_t f;
    ASSERT_TRUE(hb_feature_from_string(p, int(end - p), &f));
    features.push_back(f);
    p = *end ? end + 1 : end;
  }
  for (const char* path : {kOpenSans, kDejaVuSans, kInter}) {
    Installed_Font font(path);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.bytes.data()), unsigned(font.bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* hb_face = hb_face_create(blob, 0);
    hb_font_t* hb_font = hb_font_create(hb_face);
    hb_font_set_scale(hb_font, font.face.unitsPerEm, font.face.unitsPerEm);
    Shape_Cache cache = cache_make(nullptr);
    for (const char* text : texts) {
      hb_buffer_t* buf = hb_buffer_create();
      hb_buffer_add_utf8(buf, text, -1, 0, -1);
      hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
      hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
      hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_CHARACTERS);
      hb_shape(hb_font, buf, features.data(), unsigned(features.size()));
      unsigned n = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      const auto ours = shape_text_cached(cache, font.face, text, float(font.face.unitsPerEm), {}, nullptr);
      ASSERT_EQ(ours.size(), n) << path << " " << text;
      for (unsigned i = 0; i < n; ++i) {
        EXPECT_EQ(ours[i].glyph, info[i].codepoint) << path << " " << text << " #" << i;
        EXPECT_EQ(ours[i].cluster, int32_t(info[i].cluster)) << path << " " << text << " #" << i;
        EXPECT_EQ(ours[i].x_advance, float(pos[i].x_advance)) << path << " " << text << " #" << i;
        EXPECT_EQ(ours[i].x_offset, float(pos[i].x_offset)) << path << " " << text << " #" << i;
        EXPECT_EQ(ours[i].y_offset, float(pos[i].y_offset)) << path << " " << text << " #" << i;
      }
      hb_buffer_destroy(buf);
    }
    cache_destroy(cache);
    hb_font_destroy(hb_font);
    hb_face_destroy(hb_face);
    hb_blob_destroy(blob);
  }
}

}  // namespace
}  // namespace zarn
