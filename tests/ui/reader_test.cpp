/*
 * Checks the big-endian reads on a Reader cursor: each read moves the cursor by its width, and a
 * read that would pass the end returns Malformed, zeroes its output and leaves the cursor where it
 * was.
 */
#include "ui/zarn/parse/reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarn {
namespace {

TEST(ZarnReader, ReadsBigEndianAndRefusesShortReads) {
  const std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFE, 0x01};
  Reader r{bytes};
  uint32_t v32 = 1;
  ASSERT_EQ(read_u32(r, v32), Parse_Error::None);
  EXPECT_EQ(v32, 0x12345678u);
  int16_t i16 = 0;
  ASSERT_EQ(read_i16(r, i16), Parse_Error::None);
  // 0xFFFE as a signed 16-bit value is -2.
  EXPECT_EQ(i16, -2);
  // One byte left: a u32 (and a u16) fails, value 0, cursor unchanged.
  v32 = 7;
  EXPECT_EQ(read_u32(r, v32), Parse_Error::Malformed);
  EXPECT_EQ(v32, 0u);
  // The u32 took 4 bytes and the i16 took 2.
  EXPECT_EQ(r.pos, 6u);
  uint16_t v16 = 9;
  EXPECT_EQ(read_u16(r, v16), Parse_Error::Malformed);
  EXPECT_EQ(v16, 0u);
  uint8_t v8 = 0;
  // A read ending exactly at the end succeeds.
  EXPECT_EQ(read_u8(r, v8), Parse_Error::None);
  EXPECT_EQ(v8, 1u);
  EXPECT_EQ(read_u8(r, v8), Parse_Error::Malformed);
}

TEST(ZarnReader, ThreeBytesLeftForU32) {
  const std::vector<uint8_t> bytes = {1, 2, 3};
  Reader r{bytes};
  uint32_t v = 5;
  EXPECT_EQ(read_u32(r, v), Parse_Error::Malformed);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(r.pos, 0u);
  EXPECT_EQ(r.skip(4), Parse_Error::Malformed);
  // This passing also shows the failed skip(4) left the cursor at 0.
  EXPECT_EQ(r.skip(3), Parse_Error::None);
  // Offset 2 plus length 2 passes the 3-byte end, so the slice is empty; offset 1 plus length 2
  // fits.
  EXPECT_EQ(slice(bytes, 2, 2).size(), 0u);
  EXPECT_EQ(slice(bytes, 1, 2).size(), 2u);
}

}  // namespace
}  // namespace zarn
