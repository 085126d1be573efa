#include "lib/process/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

namespace tovek::process {
namespace {

// Reads from the child until pred(text) holds or the stream ends; polls
// instead of sleeping, with a generous limit.
template <typename Pred>
std::string read_until(ChildProcess& p, Pred pred) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!pred(text) && std::chrono::steady_clock::now() < deadline) {
    if (p.poll_stdout(100) <= 0) continue;
    if (p.read_stdout(text, 4096) == ReadStatus::EndOfStream) break;
  }
  return text;
}

TEST(ChildProcess, EchoesThroughPipesFoundAlongPath) {
  ChildProcess p;
  std::string error;
  ASSERT_TRUE(p.spawn({.program = "cat"}, &error)) << error;
  EXPECT_EQ(p.poll_stdout(0), 0);
  std::string nothing;
  EXPECT_EQ(p.read_stdout(nothing, 10), ReadStatus::NoData);
  ASSERT_TRUE(p.write_all("hello\n", 1000));
  EXPECT_EQ(read_until(p, [](const std::string& s) { return s.size() >= 6; }), "hello\n");
  p.close_stdin();
  read_until(p, [](const std::string&) { return false; });
  EXPECT_TRUE(p.wait(-1));
  EXPECT_EQ(p.exit_code(), 0);
}

TEST(ChildProcess, ReportsStartFailuresAndExitCodes) {
  ChildProcess missing;
  std::string error;
  EXPECT_FALSE(missing.spawn({.program = "/no/such/program"}, &error));
  EXPECT_NE(error.find("spawn"), std::string::npos);
  EXPECT_FALSE(missing.running());

  ChildProcess bad_dir;
  EXPECT_FALSE(bad_dir.spawn({.program = "true", .working_dir = "/no/such/dir"}, &error));

  ChildProcess f;
  ASSERT_TRUE(f.spawn({.program = "false"}, &error)) << error;
  EXPECT_TRUE(f.wait(-1));
  EXPECT_EQ(f.exit_code(), 1);
}

TEST(ChildProcess, KilledChildAndBrokenPipeDoNotRaiseSigpipe) {
  ignore_sigpipe();
  ChildProcess p;
  std::string error;
  ASSERT_TRUE(p.spawn({.program = "cat"}, &error)) << error;
  p.kill();
  EXPECT_TRUE(p.wait(5000));
  EXPECT_EQ(p.exit_code(), 128 + SIGKILL);
  EXPECT_FALSE(p.write_all("x", 100));
}

TEST(ChildProcess, WriteGivesUpOnAChildThatDoesNotRead) {
  ChildProcess p;
  std::string error;
  // sleep never reads its standard input.
  ASSERT_TRUE(p.spawn({.program = "sleep", .args = {"60"}}, &error)) << error;
  EXPECT_FALSE(p.write_all(std::string(1 << 20, 'x'), 50));
}

// A write that does not wait takes what the pipe holds and no more: a child
// that never reads leaves the rest with the caller, one that has gone away
// makes the write fail.
TEST(ChildProcess, WriteSomeNeverWaits) {
  ignore_sigpipe();
  ChildProcess p;
  std::string error;
  ASSERT_TRUE(p.spawn({.program = "sleep", .args = {"60"}}, &error)) << error;
  const std::string big(4 << 20, 'x');
  const long first = p.write_some(big);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, static_cast<long>(big.size()));
  EXPECT_EQ(p.write_some(big), 0);
  p.kill();
  EXPECT_TRUE(p.wait(5000));
  p.close_stdout();
  EXPECT_EQ(p.write_some("x"), -1);
}

}  // namespace
}  // namespace tovek::process
