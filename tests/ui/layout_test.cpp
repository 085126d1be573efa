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
