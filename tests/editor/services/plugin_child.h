#pragma once
// Runs a plugin scenario that could crash, abort or hang the test program in
// a child process first (this test alone, started again), which is ended
// when it outlives its time: a regression fails the test instead of ending
// or stalling the test program.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

// The child runs `scenario`, then `cleanup`, and exits; after `seconds` the
// alarm ends it. True when it exited normally (nothing else is checked in
// the child: the caller runs the scenario again itself to check it).
inline bool Plugin_SurvivesInChild(const std::function<void()>& scenario, const std::function<void()>& cleanup,
                                   unsigned seconds = 60) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(seconds);
        scenario();
        cleanup();
        std::fflush(nullptr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  return !::testing::Test::HasFailure();
}
