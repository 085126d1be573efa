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
  // "ffi" forms one ligature glyph through liga.
  const auto ffi = shape_text_cached(cache, font.face, "ffi", em, {}, nullptr);
  ASSERT_EQ(ffi.size(), 1u);
  EXPECT_EQ(ffi[0].cluster, 0);
  EXPECT_NEAR(width_of(ffi), 12.3205f, 1e-4f);
  cache_destroy(cache);
}

TEST(ZarnShape, CallerFeatureSettings) {
  Installed_Font font(kOpenSans);
  Shape_Cache cache = cache_make(nullptr);
  const uint32_t liga = make_tag('l', 'i', 'g', 'a'), ccmp = make_tag('c', 'c', 'm', 'p');
  struct Case {
    std::vector<Feature_Setting> settings;
    size_t glyphs;
  };
  const Case cases[] = {
      {{}, 1},
      {{{liga, 0}}, 2},
      {{{liga, 0}, {liga, 1}}, 1},  // the last setting of a tag wins
      {{{ccmp, 0}}, 1},             // required features cannot be turned off
      {{{make_tag('s', 's', '0', '1'), 1}}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shape_text_cached(cache, font.face, "fi", 20, c.settings, nullptr).size(), c.glyphs)
        << c.settings.size();
  }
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
      {"a\xFF" "b", {0, 1, 2}},  // a malformed byte is U+FFFD at its own offset
      {"\xFF.b", {0, 1, 2}},
      {"\xE2\x82", {0, 1}},      // a truncated sequence decodes byte by byte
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

// Ligatures remove glyphs from the run; the clusters that stay must still be
// the byte offsets of their first code points, also after malformed bytes.
TEST(ZarnShape, LigatureClustersAfterMalformedBytes) {
  Installed_Font font(kOpenSans);
  Shape_Cache cache = cache_make(nullptr);
  struct Case {
    std::string text;
    std::vector<int32_t> clusters;
  };
  const Case cases[] = {
      {"\xFF" "ffi", {0, 1}},
      {"o\xFF" "ffice", {0, 1, 2, 5, 6}},
      {"\xFF\xFE" "fi\xC3" "fl", {0, 1, 2, 4, 5}},
      {"ffi\xFF" "ffl\xFF", {0, 3, 4, 7}},
  };
  for (const Case& c : cases) {
    const auto glyphs = shape_text_cached(cache, font.face, c.text, 20, {}, nullptr);
    ASSERT_EQ(glyphs.size(), c.clusters.size()) << c.text;
    for (size_t i = 0; i < glyphs.size(); ++i) EXPECT_EQ(glyphs[i].cluster, c.clusters[i]) << c.text << " #" << i;
  }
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

// A font without positioning: a mark of GDEF class 3 loses its advance and
// moves back over it; damaged or missing classes leave the advance alone.
TEST(ZarnShape, MarksByGlyphClassTakeNoWidth) {
  const auto gdef = [](uint16_t class_def_offset, uint16_t mark_class) {
    ByteVec b;
    put16(b, 1), put16(b, 0), put16(b, class_def_offset), put16(b, 0), put16(b, 0), put16(b, 0);
    put16(b, 1), put16(b, 1), put16(b, 2), put16(b, 1), put16(b, mark_class);  // format 1, glyphs 1 and 2
    return b;
  };
  struct Case {
    const char* what;
    ByteVec table;
    float mark_advance, mark_offset;
  };
  const Case cases[] = {
      {"mark", gdef(12, 3), 0, -500},
      {"base", gdef(12, 1), 500, 0},
      {"no class table", gdef(0, 3), 500, 0},
      {"class table past the end", gdef(400, 3), 500, 0},
      {"version 2", [&] { ByteVec b = gdef(12, 3); b[1] = 2; return b; }(), 500, 0},
  };
  for (const Case& c : cases) {
    Test_Font f;
    f.glyphs = {{}, simple_glyph({rect(0, 0, 10, 10)}), simple_glyph({rect(0, 0, 10, 10)})};
    f.advances = {0, 600, 500};
    f.char_map = {{'a', 1}, {0x301, 2}};
    f.extra_tables = {{make_tag('G', 'D', 'E', 'F'), c.table}};
    const ByteVec bytes = f.build();
    Font_Face face;
    ASSERT_TRUE(font_load_at(bytes, 0, nullptr, face));
    Shape_Cache cache = cache_make(nullptr);
    const auto glyphs = shape_text_cached(cache, face, "a\u0301a", 1000, {}, nullptr);
    ASSERT_EQ(glyphs.size(), 3u) << c.what;
    EXPECT_EQ(glyphs[0].x_advance, 600.0f) << c.what;
    EXPECT_EQ(glyphs[1].x_advance, c.mark_advance) << c.what;
    EXPECT_EQ(glyphs[1].x_offset, c.mark_offset) << c.what;
    EXPECT_EQ(glyphs[2].x_advance, 600.0f) << c.what;
    cache_destroy(cache);
    font_destroy(face);
  }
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

  // Removals in any order, against removing one element at a time.
  const std::vector<std::vector<int>> orders = {
      {5, 5, 5}, {8, 1, 6, 0, 0}, {0, 9, 3, 3, 2, 7}, {-1, 4, 40, 4}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
  };
  for (const std::vector<int>& order : orders) {
    std::pmr::vector<int32_t> model_clusters{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::pmr::vector<uint8_t> model_flags{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::pmr::vector<int32_t> got_clusters = model_clusters;
    std::pmr::vector<uint8_t> got_flags = model_flags;
    for (const int i : order) {
      if (i >= 0 && size_t(i) < model_clusters.size()) model_clusters.erase(model_clusters.begin() + i);
      if (i >= 0 && size_t(i) < model_flags.size()) model_flags.erase(model_flags.begin() + i);
    }
    replay_removals(order, got_clusters, got_flags);
    EXPECT_EQ(got_clusters, model_clusters) << order.size();
    EXPECT_EQ(got_flags, model_flags) << order.size();
  }
}

struct Hb_Case {
  const char* text;
  const char* features;  // switched off on both sides, besides HarfBuzz's own
};

// Glyph ids, clusters, advances and offsets against HarfBuzz, shaped as Latin
// with character clusters and without the default features the engine never
// applies (curs, dist, rclt, rvrn).
void expect_like_harfbuzz(const char* path, const std::vector<Hb_Case>& cases) {
  Installed_Font font(path);
  ASSERT_TRUE(font.ok);
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(font.bytes.data()), unsigned(font.bytes.size()),
                                   HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  hb_face_t* hb_face = hb_face_create(blob, 0);
  hb_font_t* hb_font = hb_font_create(hb_face);
  hb_font_set_scale(hb_font, font.face.unitsPerEm, font.face.unitsPerEm);
  Shape_Cache cache = cache_make(nullptr);
  for (const Hb_Case& c : cases) {
    std::vector<hb_feature_t> hb_features;
    std::vector<Feature_Setting> ours_off;
    std::string list = std::string("curs,dist,rclt,rvrn") + (*c.features ? "," : "") + c.features;
    for (size_t p = 0; p < list.size();) {
      size_t end = list.find(',', p);
      if (end == std::string::npos) end = list.size();
      const std::string tag = list.substr(p, end - p);
      hb_feature_t f;
      ASSERT_TRUE(hb_feature_from_string(("-" + tag).c_str(), -1, &f));
      hb_features.push_back(f);
      ours_off.push_back({make_tag(tag[0], tag[1], tag[2], tag[3]), 0});
      p = end + 1;
    }
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, c.text, -1, 0, -1);
    hb_buffer_set_script(buf, HB_SCRIPT_LATIN);
    hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    hb_shape(hb_font, buf, hb_features.data(), unsigned(hb_features.size()));
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
    const auto ours = shape_text_cached(cache, font.face, c.text, float(font.face.unitsPerEm), ours_off, nullptr);
    EXPECT_EQ(ours.size(), n) << path << " " << c.text;
    for (unsigned i = 0; i < n && i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].glyph, info[i].codepoint) << path << " " << c.text << " #" << i;
      EXPECT_EQ(ours[i].cluster, int32_t(info[i].cluster)) << path << " " << c.text << " #" << i;
      EXPECT_EQ(ours[i].x_advance, float(pos[i].x_advance)) << path << " " << c.text << " #" << i;
      EXPECT_EQ(ours[i].x_offset, float(pos[i].x_offset)) << path << " " << c.text << " #" << i;
      EXPECT_EQ(ours[i].y_offset, float(pos[i].y_offset)) << path << " " << c.text << " #" << i;
    }
    hb_buffer_destroy(buf);
  }
  cache_destroy(cache);
  hb_font_destroy(hb_font);
  hb_face_destroy(hb_face);
  hb_blob_destroy(blob);
}

const char* const kLatin = "The quick brown fox jumps over the lazy dog. AVATAR Wolf, Type 0123456789";
const char* const kLigatures = "office affluent fjord ffi ffl";
// Malformed bytes before and between ligatures.
const char* const kMalformed = "\xFF" "office \xC3" "affluent\xFF\xFE" "ffi";
const char* const kGreek = "\u0391\u03B8\u03AE\u03BD\u03B1 \u03BB\u03CC\u03B3\u03BF\u03C2 \u0392\u03AC\u03BB\u03B5";
const char* const kCyrillic = "\u041C\u043E\u0441\u043A\u0432\u0430 \u0438 \u041A\u0438\u0435\u0432 \u0422\u0423\u0413";
// A mark after a mark of another class (x, U+0323, U+0301) differs: the
// engine ignores lookup flags, so that one is left out.
const char* const kMarks = "q\u0301 x\u0323 n\u0308 \u0434\u0301";

// Marks that no precomposed letter holds, so HarfBuzz keeps them apart too.
const char* const kAccents = "j\u0301 p\u0303 m\u0302 f\u0327 \u0444\u0308 \u03C8\u0306";

TEST(ZarnShape, MatchesHarfBuzzOnDejaVuSans) {
  expect_like_harfbuzz(kDejaVuSans, {{kLatin, ""}, {kLigatures, ""}, {kMalformed, ""}, {kGreek, ""}, {kCyrillic, ""}, {kMarks, ""}, {kAccents, ""}});
}

// A monospaced font gives its combining marks a whole cell in hmtx; marked
// as marks in GDEF they take no width, as in every shaper.
TEST(ZarnShape, MatchesHarfBuzzOnDejaVuSansMono) {
  expect_like_harfbuzz(kDejaVuSansMono, {{kLatin, ""}, {kMarks, ""}, {kAccents, ""}, {kMalformed, ""}});
}

// Open Sans kerns only through the legacy kern table, which the engine does
// not read: HarfBuzz shapes it with kern off.
TEST(ZarnShape, MatchesHarfBuzzOnOpenSans) {
  expect_like_harfbuzz(kOpenSans, {{kLatin, "kern"}, {kLigatures, "kern"}, {kMalformed, "kern"}, {kGreek, "kern"}, {kCyrillic, "kern"}});
}

TEST(ZarnShape, MatchesHarfBuzzOnInter) {
  expect_like_harfbuzz(kInter, {{kLatin, ""}, {kLigatures, ""}, {kGreek, ""}, {kCyrillic, ""}});
}

}  // namespace
}  // namespace zarn
