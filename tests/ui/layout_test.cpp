// The layout table readers on hand-made subtables.
#include <gtest/gtest.h>

#include "tests/ui/zarn_test_support.h"
#include "ui/zarn/parse/gpos.h"
#include "ui/zarn/parse/gsub.h"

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
