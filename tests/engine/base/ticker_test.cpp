/*
 * Checks the frame ticker against a clock the tests step by hand: conversion from rate to period,
 * catching up after a stall, firing only on a whole period, a zero rate, and pause, resume, start
 * and reset. It also holds table tests for Version_Compare and a file-system test for walk_files.
 * make_ticker gives each test a ticker whose callback only counts calls.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <limits>

#include "engine/osx/osx.h"
#include "engine/base/ticker.h"
#include "engine/base/version.h"

namespace {

// ticks counts callback calls. make_ticker sets it back to zero.
int ticks;
void count_tick(Ticker*, int64_t, void*) { ++ticks; }

// The tickers below read a clock the tests step themselves.
int64_t tickerNow = 0;
int64_t ticker_clock() { return tickerNow; }

// Each test starts the stepped clock at 5e9 ns, so the tests never depend on real time passing.
class TickerClock : public ::testing::Test {
 protected:
  void SetUp() override {
    tickerNow = 5'000'000'000;
    Time_SetClock(ticker_clock);
  }
  void TearDown() override { Time_SetClock(nullptr); }
};

// The callback is installed and ticks is zeroed only after the rate is set.
Ticker make_ticker(float fps) {
  Ticker t;
  Ticker_Init(&t);
  Ticker_SetFPS(&t, fps);
  Ticker_SetCallback(&t, count_tick, nullptr);
  ticks = 0;
  return t;
}

}  // namespace

// Periods are in nanoseconds. Rates above 120 are stored as 120. A zero or negative rate is stored
// as 0 with the largest int64 period, so such a ticker never fires. A rate of 0.1 gives a
// ten-second period, which needs more than 32 bits.
TEST(Ticker, RateToPeriod) {
  struct Case {
    float rate;
    float stored;
    int64_t period;
  } cases[] = {
      {12, 12, 83333336},
      {60, 60, 16666668},
      {200, 120, 8333334},
      {-5, 0, std::numeric_limits<int64_t>::max()},
      {0, 0, std::numeric_limits<int64_t>::max()},
      {0.1f, 0.1f, 10000000000},  // longer than 32 bits can hold: no overflow
  };
  for (const Case& c : cases) {
    Ticker t = make_ticker(c.rate);
    EXPECT_EQ(t.framesPerSecond, c.stored) << c.rate;
    EXPECT_EQ(t.secondsPerFrame, c.period) << c.rate;
  }
}

// A one-second stall at 60 fps yields one tick, not sixty, and the gathered time drops to 0. A
// second Process with no clock change yields nothing.
TEST_F(TickerClock, OneTickPerProcessAfterAStall) {
  Ticker t = make_ticker(60);
  Ticker_Start(&t, true);
  tickerNow += 1'000'000'000;  // a one-second stall
  Ticker_Process(&t);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(t.elapsedTime, 0);
  Ticker_Process(&t);
  EXPECT_EQ(ticks, 1);
}

// 16666667 ns is one short of the 16666668 ns period, so there is no tick yet and the time is
// kept. One more nanosecond reaches the period and fires tick 1.
TEST_F(TickerClock, TicksOnceAWholePeriodHasGathered) {
  Ticker t = make_ticker(60);  // 16666668 ns a frame
  Ticker_Start(&t, true);
  tickerNow += 16'666'667;
  Ticker_Process(&t);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(t.elapsedTime, 16'666'667);
  tickerNow += 1;
  Ticker_Process(&t);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(t.currentTick, 1);
}

// With the largest possible period, even an hour gathers too little to tick.
TEST_F(TickerClock, ZeroRateNeverTicks) {
  Ticker t = make_ticker(0);
  Ticker_Start(&t, true);
  tickerNow += 3600LL * 1000000000;
  Ticker_Process(&t);
  EXPECT_EQ(ticks, 0);
}

// The rate of 1 gives a one-second period. While paused, Process does nothing, yet the 1.1 s that
// passed is counted after Resume and fires one tick. Start with false keeps the tick count,
// toggling a running ticker stops it, and Reset clears the count.
TEST_F(TickerClock, PauseResumeKeepsTheGatheredTimeAndStartMayKeepTheCount) {
  Ticker t = make_ticker(1);
  Ticker_Start(&t, true);
  Ticker_Pause(&t);
  tickerNow += 1'100'000'000;
  Ticker_Process(&t);  // paused: nothing
  EXPECT_EQ(ticks, 0);
  Ticker_Resume(&t);
  Ticker_Process(&t);
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(t.currentTick, 1);
  Ticker_Start(&t, false);
  EXPECT_EQ(t.currentTick, 1);
  Ticker_TogglePause(&t);
  EXPECT_FALSE(t.running);
  Ticker_Reset(&t);
  EXPECT_EQ(t.currentTick, 0);
}

// Numeric parts compare as numbers (260 beats 99, 2 is below 10). A lower-case "v" prefix is
// ignored but "V" is not. A pre-release sorts below its release, numeric identifiers sort below
// alphanumeric ones, and a shorter identifier list sorts lower. Missing parts count as 0, parts
// after the third are ignored, text after a number is dropped ("3rc" equals "3"), and "0x10" reads
// as 16. Each case is also checked reversed.
TEST(VersionCompare, SemanticOrder) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"0.1.0-dev.260", "0.1.0-dev.99", 1}, {"1.0.0-beta.2", "1.0.0-beta.11", -1}, {"V1.2.3", "1.2.3", -1},
      {"v1.2.3", "1.2.3", 0},               {"1.0.0-alpha", "1.0.0", -1},          {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-rc.1", "1.0.0", -1},          {"1.2", "1.2.0", 0},                   {"1.2.3.4", "1.2.3", 0},
      {"2.0.0", "10.0.0", -1},              {"1.0.0-alpha", "1.0.0-alpha.1", -1},  {"3rc", "3", 0},
      {"0x10.0.0", "16.0.0", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Version_Compare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    EXPECT_EQ(Version_Compare(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
  }
}

// Results list each directory's files before descending, so the order is a, sub/b, then
// sub/deeper/c. Directories and the symlink are left out, and a missing or empty root gives an
// empty list.
TEST(WalkFiles, BreadthFirstAndOnlyRegularFiles) {
  char pattern[] = "/tmp/tovek_walk_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string root = pattern;
  EXPECT_TRUE(walk_files(root).empty());
  ASSERT_EQ(system(("mkdir -p " + root + "/sub/deeper && touch " + root + "/a " + root + "/sub/b " + root +
                    "/sub/deeper/c && ln -s a " + root + "/link").c_str()),
            0);
  std::vector<std::string> files = walk_files(root);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0], root + "/a");
  EXPECT_EQ(files[1], root + "/sub/b");
  EXPECT_EQ(files[2], root + "/sub/deeper/c");
  EXPECT_TRUE(walk_files(root + "/missing").empty());
  ASSERT_EQ(system(("rm -rf " + root).c_str()), 0);
}
