/*
 * Checks random UUIDs: every fresh id has its version and variant bits set, ten thousand draws
 * never repeat, the text form is lowercase and parses back case-insensitively, and malformed text
 * is refused.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "engine/base/uuid.h"

TEST(UUID, VersionAndVariantBitsAreSet) {
  for (int i = 0; i < 100; ++i) {
    UUID id = UUID_NewV4();
    // The high nibble of byte 6 holds the version, which must read 4.
    EXPECT_EQ(id.bytes[6] >> 4, 4);
    // The top two bits of byte 8 must be 10, the RFC 4122 variant.
    EXPECT_EQ(id.bytes[8] & 0xC0, 0x80);
  }
}

TEST(UUID, FreshIdsDiffer) {
  std::unordered_set<UUID, UUIDHash> seen;
  // insert reports false as its second member on a duplicate, which fails the check.
  for (int i = 0; i < 10000; ++i) EXPECT_TRUE(seen.insert(UUID_NewV4()).second);
}

TEST(UUID, TextFormRoundTrips) {
  // Version and variant bits are still forced, which is why the expected text reads "4ef0" and
  // "8123".
  UUID id = UUID_FromRandomBytes({0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef});
  std::string text = UUID_ToString(id);
  EXPECT_EQ(text, "12345678-9abc-4ef0-8123-456789abcdef");
  UUID back;
  ASSERT_TRUE(UUID_Parse("12345678-9ABC-4EF0-8123-456789ABCDEF", &back));
  EXPECT_EQ(back, id);
}

TEST(UUID, ParseRejectsMalformedText) {
  UUID out;
  // Empty text, one digit short, a wrong separator, and a non-hex digit.
  for (const char* bad : {"", "12345678-9abc-4ef0-8123-456789abcde", "12345678_9abc-4ef0-8123-456789abcdef",
                          "g2345678-9abc-4ef0-8123-456789abcdef"}) {
    EXPECT_FALSE(UUID_Parse(bad, &out)) << bad;
  }
}
