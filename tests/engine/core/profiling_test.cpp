/*
 * Tests how command-line options fill the global prof settings and how Prof_ParseInt reads
 * numbers. The fixture silences stderr and captures log lines. TearDown parses an empty argument
 * list so the next test finds prof at its defaults.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string_view>
#include <vector>

#include "engine/core/profiling.h"
#include "tests/engine/test_support.h"

namespace {

class Profiling : public ::testing::Test {
 protected:
  void SetUp() override { Log_SetStderrEnabled(false); }
  void TearDown() override {
    Prof_ParseArgs({});
    Log_SetStderrEnabled(true);
  }
  LogCapture capture;
};

// The warning this build logs for --prof starts with the option and its value, followed by this
// text.
const char* const NO_PROFILING = ": this build has no profiling (build with -define:TOVEK_PROF=true)";

}  // namespace

TEST_F(Profiling, DefaultsWithoutOptions) {
  Prof_ParseArgs({"--hidden", "--project", "p"});
  EXPECT_EQ(prof.outputPath, "");
  EXPECT_EQ(prof.skipFrames, 30);
  EXPECT_EQ(prof.recordFrames, 300);
  EXPECT_FALSE(prof.allocSites);
  EXPECT_EQ(prof.frameCounters[0], 0);
  EXPECT_EQ(prof.frameCounters[1], 0);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(Profiling, OutputPathOnlyWarns) {
  Prof_ParseArgs({"--prof", "/tmp/p.out"});
  EXPECT_EQ(prof.outputPath, "/tmp/p.out");
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].level, LogLevel::Warning);
  EXPECT_EQ(capture.lines()[0].text, std::string("--prof /tmp/p.out") + NO_PROFILING);
}

// A value is taken by position, even when it looks like another option.
TEST_F(Profiling, EachValueIsTheArgumentAfterItsOption) {
  Prof_ParseArgs({"--prof", "--prof-skip", "5"});
  EXPECT_EQ(prof.outputPath, "--prof-skip");
  EXPECT_EQ(prof.skipFrames, 5);
  EXPECT_EQ(capture.Count(LogLevel::Warning, std::string("--prof --prof-skip") + NO_PROFILING), 1);
}

// Negative frame counts are clamped to 0.
TEST_F(Profiling, NegativeCountsStoreZero) {
  Prof_ParseArgs({"--prof-frames", "-3", "--prof-skip", "-1"});
  EXPECT_EQ(prof.recordFrames, 0);
  EXPECT_EQ(prof.skipFrames, 0);
}

// An option with nothing after it is skipped silently.
TEST_F(Profiling, OptionAsLastArgumentChangesNothing) {
  Prof_ParseArgs({"--prof-frames"});
  EXPECT_EQ(prof.recordFrames, 300);
  Prof_ParseArgs({"--prof"});
  EXPECT_EQ(prof.outputPath, "");
  EXPECT_TRUE(capture.lines().empty());
}

// --prof-alloc-sites takes no value. Options match case-sensitively, so --PROF and its x are
// ignored.
TEST_F(Profiling, AllocationSitesAnywhereAndOptionsAreCaseSensitive) {
  Prof_ParseArgs({"--prof-alloc-sites", "--prof-frames", "0x10", "--PROF", "x", "--prof-skip", "12ab"});
  EXPECT_TRUE(prof.allocSites);
  EXPECT_EQ(prof.recordFrames, 16);
  EXPECT_EQ(prof.skipFrames, 12);
  EXPECT_EQ(prof.outputPath, "");
  EXPECT_TRUE(capture.lines().empty());
}

// The parser reads an optional sign, then an optional base prefix, then digits of that base up to
// the first that does not fit. The prefixes are 0x for 16, 0b for 2, 0o for 8, 0d for 10 and 0z
// for 12. No digits gives 0, and overflow saturates at the int64 limits. For example, "0b102"
// stops at the 2 and gives binary 10, which is 2. "0z10" is 12, and "007" is plain decimal 7.
TEST(ProfilingInt, SignPrefixesAndPartialDigits) {
  EXPECT_EQ(Prof_ParseInt("12ab"), 12);
  EXPECT_EQ(Prof_ParseInt("ab"), 0);
  EXPECT_EQ(Prof_ParseInt(""), 0);
  EXPECT_EQ(Prof_ParseInt("-"), 0);
  EXPECT_EQ(Prof_ParseInt("+7"), 7);
  EXPECT_EQ(Prof_ParseInt("-42"), -42);
  EXPECT_EQ(Prof_ParseInt("0x1f"), 31);
  EXPECT_EQ(Prof_ParseInt("0xFFg"), 255);
  EXPECT_EQ(Prof_ParseInt("-0b101"), -5);
  EXPECT_EQ(Prof_ParseInt("0b102"), 2);
  EXPECT_EQ(Prof_ParseInt("0o17"), 15);
  EXPECT_EQ(Prof_ParseInt("0d99"), 99);
  EXPECT_EQ(Prof_ParseInt("0z10"), 12);
  EXPECT_EQ(Prof_ParseInt("007"), 7);
  EXPECT_EQ(Prof_ParseInt("99999999999999999999"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Prof_ParseInt("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Prof_ParseInt("-99999999999999999999"), std::numeric_limits<int64_t>::min());
}
