// The layout table readers on hand-made subtables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/parse/gpos.h"
#include "ui/zarn/parse/gsub.h"
#include "ui/zarn/cache.h"

namespace zarn {
namespace {

using namespace zarn_test;

TEST(ZarnLayout, CoverageAndClasses) {
  ByteVec cov1;
  put16(cov1, 1), put16(cov1, 3), put16(cov1, 5), put16(cov1, 9), put16(cov1, 12);
  EXPECT_EQ(coverage_index(cov1, 0, 9), 1);
  EXPECT_EQ(coverage_index(cov1, 0, 7), -1);
  ByteVec cut = cov1;
  cut.pop_back();  // the glyph array runs past the end: covers nothing
  EXPECT_EQ(coverage_index(cut, 0, 5), -1);
  ByteVec cov2;
  put16(cov2, 2), put16(cov2, 2), put16(cov2, 10), put16(cov2, 20), put16(cov2, 0), put16(cov2, 30), put16(cov2, 40),
      put16(cov2, 11);
  EXPECT_EQ(coverage_index(cov2, 0, 15), 5);
  EXPECT_EQ(coverage_index(cov2, 0, 32), 13);
  EXPECT_EQ(coverage_index(cov2, 0, 25), -1);

  // Format 1 class definition from 65000 for 1000 glyphs: the end wraps to
  // 464 for substitution, so no glyph has a class there.
  ByteVec wrap;
  put16(wrap, 1), put16(wrap, 65000), put16(wrap, 1000);
  for (int i = 0; i < 1000; ++i) put16(wrap, 3);
  EXPECT_EQ(class_of(wrap, 0, 65100), 0);
  EXPECT_EQ(class_def_lookup(wrap, 0, 65100), 3);
  ByteVec ranges;
  put16(ranges, 2), put16(ranges, 2), put16(ranges, 10), put16(ranges, 20), put16(ranges, 4), put16(ranges, 30),
      put16(ranges, 40), put16(ranges, 7);
  EXPECT_EQ(class_of(ranges, 0, 35), 7);
  EXPECT_EQ(class_def_lookup(ranges, 0, 12), 4);
  EXPECT_EQ(class_def_lookup(ranges, 0, 25), 0);
  EXPECT_EQ(class_def_lookup(ByteVec{0, 3, 0, 0}, 0, 1), -1);
  EXPECT_EQ(class_of(ByteVec{0, 3, 0, 0}, 0, 1), 0);
}

TEST(ZarnLayout, SingleSubstitutionWrapsItsDelta) {
  ByteVec sub;
  put16(sub, 1), put16(sub, 6), put16(sub, 0xFFFF);
  put16(sub, 1), put16(sub, 1), put16(sub, 5);  // coverage of glyph 5
  std::pmr::vector<uint16_t> run{5, 6};
  EXPECT_TRUE(apply_single(sub, 0, run, 0));
  EXPECT_EQ(run[0], 4);
  EXPECT_FALSE(apply_single(sub, 0, run, 1));
  EXPECT_EQ(run[1], 6);
}

TEST(ZarnLayout, ValueRecordsAndAnchors) {
  ByteVec v;
  put16(v, 10), put16(v, 0xFFEC), put16(v, 99), put16(v, 7);
  // 0x0005: XPlacement and XAdvance.
  const Value_Record a = read_value_record(v, 0, 0x0005);
  EXPECT_EQ(a.x_placement, 10);
  EXPECT_EQ(a.x_advance, -20);
  EXPECT_EQ(a.y_placement, 0);
  // 0x0015: the device offset after them is stepped over.
  const Value_Record b = read_value_record(v, 0, 0x0015);
  EXPECT_EQ(b.x_advance, -20);
  EXPECT_EQ(b.y_advance, 0);
  // Anchors of any format give their x and y.
  ByteVec anchor;
  put16(anchor, 3), put16(anchor, 0xFF9C), put16(anchor, 250), put16(anchor, 0), put16(anchor, 0);
  int16_t x = 0, y = 0;
  ASSERT_TRUE(read_anchor(anchor, 0, x, y));
  EXPECT_EQ(x, -100);
  EXPECT_EQ(y, 250);
  EXPECT_FALSE(read_anchor(anchor, 6, x, y));
}

TEST(ZarnLayout, ExtensionsMustPointInsideTheTable) {
  ByteVec ext;
  put16(ext, 1), put16(ext, 4), put32(ext, 8);
  put16(ext, 0);
  put16(ext, 0);
  uint16_t type = 0;
  uint32_t target = 0;
  EXPECT_TRUE(resolve_extension(ext, 0, type, target));
  EXPECT_EQ(type, 4);
  EXPECT_EQ(target, 8u);
  set16(ext, 6, 200);
  EXPECT_FALSE(resolve_extension(ext, 0, type, target));
  EXPECT_EQ(type, 0);
}

}  // namespace
}  // namespace zarn

namespace zarn {
namespace {

using namespace zarn_test;

// A GSUB or GPOS table with script 'latn', its default language system
// holding one feature with the given lookups; each lookup has one subtable.
ByteVec layout_table(uint32_t feature, const std::vector<uint16_t>& feature_lookups,
                     const std::vector<std::pair<uint16_t, ByteVec>>& lookups) {
  ByteVec scripts;
  put16(scripts, 1), put32(scripts, make_tag('l', 'a', 't', 'n')), put16(scripts, 8);
  put16(scripts, 4), put16(scripts, 0);                        // Script: default LangSys at +4
  put16(scripts, 0), put16(scripts, 0xFFFF), put16(scripts, 1), put16(scripts, 0);  // LangSys
  ByteVec features;
  put16(features, 1), put32(features, feature), put16(features, 8);
  put16(features, 0), put16(features, uint32_t(feature_lookups.size()));
  for (uint16_t l : feature_lookups) put16(features, l);
  ByteVec list;
  put16(list, uint32_t(lookups.size()));
  size_t at = 2 + 2 * lookups.size();
  for (const auto& l : lookups) {
    put16(list, uint32_t(at));
    at += 8 + l.second.size();
  }
  for (const auto& [type, sub] : lookups) {
    put16(list, type), put16(list, 0), put16(list, 1), put16(list, 8);
    list.insert(list.end(), sub.begin(), sub.end());
  }
  ByteVec t;
  put32(t, 0x00010000);
  put16(t, 10), put16(t, uint32_t(10 + scripts.size())), put16(t, uint32_t(10 + scripts.size() + features.size()));
  t.insert(t.end(), scripts.begin(), scripts.end());
  t.insert(t.end(), features.begin(), features.end());
  t.insert(t.end(), list.begin(), list.end());
  return t;
}

ByteVec gsub_table(const std::vector<uint16_t>& feature_lookups,
                   const std::vector<std::pair<uint16_t, ByteVec>>& lookups) {
  return layout_table(make_tag('l', 'i', 'g', 'a'), feature_lookups, lookups);
}

// Format 3 contextual subtable: one input glyph covered by a coverage of
// glyph 1, and `records` SubstLookupRecords (0, lookup).
ByteVec context_on_glyph_1(int records, uint16_t lookup) {
  ByteVec sub;
  put16(sub, 3), put16(sub, 1), put16(sub, uint32_t(records));
  const size_t coverage_at = 8 + 4 * size_t(records);
  put16(sub, uint32_t(coverage_at));
  for (int i = 0; i < records; ++i) put16(sub, 0), put16(sub, lookup);
  put16(sub, 1), put16(sub, 1), put16(sub, 1);
  return sub;
}

TEST(ZarnGsub, LongestLigatureWinsAndRemovalsAreRecorded) {
  // Coverage of 'f' (1); one LigatureSet: ff (10) first, then ffi (11).
  ByteVec sub;
  put16(sub, 1), put16(sub, 8), put16(sub, 1), put16(sub, 14);
  put16(sub, 1), put16(sub, 1), put16(sub, 1);  // coverage at 8
  put16(sub, 2), put16(sub, 6), put16(sub, 12);  // LigatureSet at 14
  put16(sub, 10), put16(sub, 2), put16(sub, 1);  // ff
  put16(sub, 11), put16(sub, 3), put16(sub, 1), put16(sub, 2);  // ffi
  const ByteVec table = gsub_table({0}, {{4, sub}});
  Gsub gsub;
  ASSERT_EQ(new_gsub(table, gsub), Parse_Error::None);
  std::pmr::vector<uint16_t> run{5, 1, 1, 2, 1, 1};
  std::pmr::vector<int> removals;
  gsub_apply_feature(gsub, run, kTagLatn, kTagDflt, make_tag('l', 'i', 'g', 'a'), &removals,
                     std::pmr::get_default_resource());
  EXPECT_EQ(run, (std::pmr::vector<uint16_t>{5, 11, 10}));
  EXPECT_EQ(removals, (std::pmr::vector<int>{2, 2, 3}));
  // Another feature tag finds no lookups.
  run = {1, 1};
  gsub_apply_feature(gsub, run, kTagLatn, kTagDflt, make_tag('c', 'a', 'l', 't'), nullptr,
                     std::pmr::get_default_resource());
  EXPECT_EQ(run.size(), 2u);
}

TEST(ZarnGsub, NestedLookupsStopAtDepthAndBudget) {
  // A contextual lookup that calls itself: cut off after 16 levels.
  const ByteVec self = gsub_table({0}, {{5, context_on_glyph_1(1, 0)}});
  // One that calls itself 60 times at every level would take 60^16
  // dispatches; the budget stops it.
  const ByteVec fan = gsub_table({0}, {{5, context_on_glyph_1(60, 0)}});
  for (const ByteVec& table : {self, fan}) {
    Gsub gsub;
    ASSERT_EQ(new_gsub(table, gsub), Parse_Error::None);
    std::pmr::vector<uint16_t> run{1, 1, 3};
    gsub_apply_feature(gsub, run, kTagLatn, kTagDflt, make_tag('l', 'i', 'g', 'a'), nullptr,
                       std::pmr::get_default_resource());
    EXPECT_EQ(run, (std::pmr::vector<uint16_t>{1, 1, 3}));
  }
}

// Single substitution format 1 of glyph `from` by `delta`.
ByteVec single_delta(uint16_t from, uint16_t delta) {
  ByteVec sub;
  put16(sub, 1), put16(sub, 6), put16(sub, delta);
  put16(sub, 1), put16(sub, 1), put16(sub, from);
  return sub;
}

// Ligature substitution of glyphs 1, 1 by glyph 10.
ByteVec ligature_11() {
  ByteVec sub;
  put16(sub, 1), put16(sub, 8), put16(sub, 1), put16(sub, 14);
  put16(sub, 1), put16(sub, 1), put16(sub, 1);  // coverage at 8
  put16(sub, 1), put16(sub, 4);                 // LigatureSet at 14
  put16(sub, 10), put16(sub, 2), put16(sub, 1);  // Ligature at 18
  return sub;
}

ByteVec extension_of(uint16_t type, const ByteVec& wrapped) {
  ByteVec sub;
  put16(sub, 1), put16(sub, type), put32(sub, 8);
  sub.insert(sub.end(), wrapped.begin(), wrapped.end());
  return sub;
}

// Each subtable kind applies where its first input glyph is, also when its
// coverage of that glyph is not the first one it holds (the walk skips
// glyphs no subtable can start at).
TEST(ZarnGsub, LookupsStartAtTheirFirstInputGlyph) {
  // Chained format 3: backtrack glyph 7, input glyph 1, nested lookup 1.
  ByteVec chain;
  put16(chain, 3), put16(chain, 1), put16(chain, 18), put16(chain, 1), put16(chain, 24), put16(chain, 0);
  put16(chain, 1), put16(chain, 0), put16(chain, 1);
  put16(chain, 1), put16(chain, 1), put16(chain, 7);  // backtrack coverage at 18
  put16(chain, 1), put16(chain, 1), put16(chain, 1);  // input coverage at 24
  // Contextual format 3: input glyph 1, nested lookup 1.
  ByteVec context;
  put16(context, 3), put16(context, 1), put16(context, 1), put16(context, 12), put16(context, 0), put16(context, 1);
  put16(context, 1), put16(context, 1), put16(context, 1);
  struct Case {
    const char* what;
    std::pair<uint16_t, ByteVec> lookup;
    std::pmr::vector<uint16_t> run, expected;
  };
  const Case cases[] = {
      {"chained", {6, chain}, {1, 7, 1, 1}, {1, 7, 2, 1}},
      {"contextual", {5, context}, {3, 1, 3}, {3, 2, 3}},
      {"ligature", {4, ligature_11()}, {3, 1, 1, 1}, {3, 10, 1}},
      {"extension", {7, extension_of(4, ligature_11())}, {1, 1, 3}, {10, 3}},
      {"extension of an extension", {7, extension_of(7, extension_of(4, ligature_11()))}, {1, 1}, {1, 1}},
  };
  for (const Case& c : cases) {
    const ByteVec table = gsub_table({0}, {c.lookup, {1, single_delta(1, 1)}});
    Gsub gsub;
    ASSERT_EQ(new_gsub(table, gsub), Parse_Error::None);
    std::pmr::vector<uint16_t> run = c.run;
    gsub_apply_feature(gsub, run, kTagLatn, kTagDflt, make_tag('l', 'i', 'g', 'a'), nullptr,
                       std::pmr::get_default_resource());
    EXPECT_EQ(run, c.expected) << c.what;
  }
}

// A run far longer than the nested-lookup budget: an extension lookup of
// the feature itself applies all along it, and ligatures all along it
// record removals that replay onto the clusters.
TEST(ZarnGsub, LongRunsApplyToTheirEnd) {
  constexpr size_t kTriples = 100000;
  const ByteVec ext = gsub_table({0}, {{7, extension_of(1, single_delta(1, 1))}});
  Gsub gsub;
  ASSERT_EQ(new_gsub(ext, gsub), Parse_Error::None);
  std::pmr::vector<uint16_t> run(3 * kTriples, 1);
  gsub_apply_feature(gsub, run, kTagLatn, kTagDflt, make_tag('l', 'i', 'g', 'a'), nullptr,
                     std::pmr::get_default_resource());
  EXPECT_EQ(std::count(run.begin(), run.end(), uint16_t(2)), ptrdiff_t(run.size()));

  const ByteVec lig = gsub_table({0}, {{4, ligature_11()}});
  ASSERT_EQ(new_gsub(lig, gsub), Parse_Error::None);
  run.clear();
  std::pmr::vector<int32_t> clusters;
  std::pmr::vector<uint8_t> flags;
  for (size_t t = 0; t < kTriples; ++t) {
    run.insert(run.end(), {1, 1, 2});
    for (int k = 0; k < 3; ++k) clusters.push_back(int32_t(3 * t + size_t(k))), flags.push_back(uint8_t(k));
  }
  std::pmr::vector<int> removals;
  gsub_apply_feature(gsub, run, kTagLatn, kTagDflt, make_tag('l', 'i', 'g', 'a'), &removals,
                     std::pmr::get_default_resource());
  replay_removals(removals, clusters, flags);
  ASSERT_EQ(run.size(), 2 * kTriples);
  ASSERT_EQ(removals.size(), kTriples);
  ASSERT_EQ(clusters.size(), run.size());
  ASSERT_EQ(flags.size(), run.size());
  for (size_t t = 0; t < kTriples; ++t) {
    ASSERT_EQ(removals[t], int(2 * t + 1)) << t;
    ASSERT_EQ(run[2 * t], 10) << t;
    ASSERT_EQ(run[2 * t + 1], 2) << t;
    ASSERT_EQ(clusters[2 * t], int32_t(3 * t)) << t;
    ASSERT_EQ(clusters[2 * t + 1], int32_t(3 * t + 2)) << t;
    ASSERT_EQ(flags[2 * t + 1], 2) << t;
  }
}

// Pair classes are found by binary search only where the ranges ascend
// without overlapping; elsewhere the first range that holds the glyph wins.
TEST(ZarnLayout, ClassRangesAreSearchedOnlyWhenSorted) {
  const auto ranges = [](std::vector<std::array<uint16_t, 3>> list) {
    ByteVec b;
    put16(b, 2), put16(b, uint32_t(list.size()));
    for (const auto& r : list) put16(b, r[0]), put16(b, r[1]), put16(b, r[2]);
    return b;
  };
  struct Case {
    const char* what;
    ByteVec def;
    bool sorted;
  };
  ByteVec cut = ranges({{10, 20, 4}});
  cut.pop_back();
  const Case cases[] = {
      {"ascending", ranges({{2, 4, 1}, {10, 20, 4}, {21, 21, 2}, {30, 40, 7}}), true},
      {"overlapping", ranges({{10, 20, 4}, {15, 30, 5}}), false},
      {"descending", ranges({{30, 40, 7}, {10, 20, 4}}), false},
      {"end before start", ranges({{10, 5, 4}, {20, 30, 5}}), false},
      {"cut short", cut, false},
      {"format 1", [] { ByteVec b; put16(b, 1), put16(b, 5), put16(b, 2), put16(b, 3), put16(b, 4); return b; }(), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(class_def_sorted(c.def, 0), c.sorted) << c.what;
    if (!c.sorted) continue;
    for (uint16_t g = 0; g < 50; ++g) EXPECT_EQ(class_def_search(c.def, 0, g), class_def_lookup(c.def, 0, g)) << c.what << g;
  }
  // Through a pair adjustment with overlapping classes: glyph 16 is in
  // class 1 (the first range), whose row gives -40.
  ByteVec pairs;
  put16(pairs, 2), put16(pairs, 0), put16(pairs, 0x0004), put16(pairs, 0);
  put16(pairs, 0), put16(pairs, 0), put16(pairs, 3), put16(pairs, 2);
  for (const int16_t v : {0, 0, 0, -40, 0, -70}) put16(pairs, uint16_t(v));  // 3 x 2 records
  set16(pairs, 2, uint16_t(pairs.size()));
  put16(pairs, 2), put16(pairs, 1), put16(pairs, 10), put16(pairs, 30), put16(pairs, 0);
  set16(pairs, 8, uint16_t(pairs.size()));
  const ByteVec first = ranges({{10, 20, 1}, {15, 30, 2}});
  pairs.insert(pairs.end(), first.begin(), first.end());
  set16(pairs, 10, uint16_t(pairs.size()));
  const ByteVec second = ranges({{50, 50, 1}});
  pairs.insert(pairs.end(), second.begin(), second.end());
  const ByteVec kern = layout_table(make_tag('k', 'e', 'r', 'n'), {0}, {{2, pairs}});
  Gpos gpos;
  ASSERT_EQ(new_gpos(kern, gpos), Parse_Error::None);
  std::pmr::vector<uint16_t> run{16, 50, 25, 50};
  std::pmr::vector<Glyph_Position> pos(4);
  gpos_apply_feature(gpos, run, pos, std::pmr::vector<int>(4, 600), kTagLatn, kTagDflt, make_tag('k', 'e', 'r', 'n'),
                     std::pmr::get_default_resource());
  EXPECT_EQ(pos[0].x_advance, -40);
  EXPECT_EQ(pos[2].x_advance, -70);
}

TEST(ZarnGpos, PairsChainAndMarksSkipMarksToTheirBase) {
  // Glyphs: A = 1, V = 2. Format 1 pairs A-V (-50) and V-A (-30), XAdvance.
  ByteVec pairs;
  put16(pairs, 1), put16(pairs, 14), put16(pairs, 0x0004), put16(pairs, 0), put16(pairs, 2), put16(pairs, 22),
      put16(pairs, 28);
  put16(pairs, 1), put16(pairs, 2), put16(pairs, 1), put16(pairs, 2);  // coverage A, V
  put16(pairs, 1), put16(pairs, 2), put16(pairs, uint16_t(-50));         // PairSet of A
  put16(pairs, 1), put16(pairs, 1), put16(pairs, uint16_t(-30));         // PairSet of V
  const ByteVec kern = layout_table(make_tag('k', 'e', 'r', 'n'), {0}, {{2, pairs}});
  Gpos gpos;
  ASSERT_EQ(new_gpos(kern, gpos), Parse_Error::None);
  std::pmr::vector<uint16_t> run{1, 2, 1};
  std::pmr::vector<Glyph_Position> pos(3);
  const std::pmr::vector<int> advances{600, 600, 600};
  gpos_apply_feature(gpos, run, pos, advances, kTagLatn, kTagDflt, make_tag('k', 'e', 'r', 'n'),
                     std::pmr::get_default_resource());
  EXPECT_EQ(pos[0].x_advance, -50);
  EXPECT_EQ(pos[1].x_advance, -30);
  EXPECT_EQ(pos[2].x_advance, 0);
  // A run of one glyph gets nothing.
  std::pmr::vector<uint16_t> one{1};
  std::pmr::vector<Glyph_Position> one_pos(1);
  gpos_apply_feature(gpos, one, one_pos, std::pmr::vector<int>{600}, kTagLatn, kTagDflt,
                     make_tag('k', 'e', 'r', 'n'), std::pmr::get_default_resource());
  EXPECT_EQ(one_pos[0].x_advance, 0);

  // Mark to base: base 1 with anchor (300, 700); marks 5 and 6 with anchor
  // (50, 0), one class. Run: base, mark 5, mark 6, then a space (7), mark 5.
  ByteVec mb;
  put16(mb, 1), put16(mb, 12), put16(mb, 20), put16(mb, 1), put16(mb, 26), put16(mb, 42);
  put16(mb, 1), put16(mb, 2), put16(mb, 5), put16(mb, 6);               // mark coverage at 12
  put16(mb, 1), put16(mb, 1), put16(mb, 1);                             // base coverage at 20
  put16(mb, 2), put16(mb, 0), put16(mb, 10), put16(mb, 0), put16(mb, 10);  // MarkArray at 26
  put16(mb, 1), put16(mb, 50), put16(mb, 0);                            // its anchor at 26 + 10
  put16(mb, 1), put16(mb, 4);                                           // BaseArray at 42
  put16(mb, 1), put16(mb, 300), put16(mb, 700);                         // base anchor at 42 + 4
  const ByteVec mark = layout_table(make_tag('m', 'a', 'r', 'k'), {0}, {{4, mb}});
  ASSERT_EQ(new_gpos(mark, gpos), Parse_Error::None);
  std::pmr::vector<uint16_t> marks{1, 5, 6, 7, 5};
  std::pmr::vector<Glyph_Position> mpos(5);
  mpos[1].x_advance = 4;  // an earlier adjustment counts in the full advance
  const std::pmr::vector<int> madv{600, 0, 10, 300, 0};
  gpos_apply_feature(gpos, marks, mpos, madv, kTagLatn, kTagDflt, make_tag('m', 'a', 'r', 'k'),
                     std::pmr::get_default_resource());
  EXPECT_EQ(mpos[1].x_placement, 300 - 50 - 600);
  EXPECT_EQ(mpos[1].y_placement, 700);
  // The second mark passes over the first: both full advances count.
  EXPECT_EQ(mpos[2].x_placement, 300 - 50 - 600 - (0 + 4));
  // After a glyph that is neither base nor mark: no attachment.
  EXPECT_EQ(mpos[4].x_placement, 0);
  EXPECT_EQ(mpos[4].y_placement, 0);
}

}  // namespace
}  // namespace zarn
