/*
 * Checks the logging front end: printf-style formatting, the level delivered with each line,
 * per-sink minimum levels, sink removal, re-entrant logging from inside a sink, and concurrent
 * logging from several threads. Each test turns stderr output off while it logs.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/engine/test_support.h"

// The format arguments are filled in before any sink sees the text, and each captured line keeps
// the level it was logged at.
TEST(Log, SinksReceiveLevelAndFormattedText) {
  LogCapture capture;
  Log_SetStderrEnabled(false);
  Log_Warning("[SceneLoader] cannot read %s (%d)", "a.scene.json", 2);
  Log_Debug("[Node] bookkeeping");
  Log_SetStderrEnabled(true);
  ASSERT_EQ(capture.lines().size(), 2u);
  EXPECT_EQ(capture.lines()[0].level, LogLevel::Warning);
  EXPECT_EQ(capture.lines()[0].text, "[SceneLoader] cannot read a.scene.json (2)");
  EXPECT_EQ(capture.lines()[1].level, LogLevel::Debug);
}

// 5000 characters plus "!" arrive as 5001 characters, so formatting does not cut long lines to a
// fixed buffer.
TEST(Log, LongLinesAreKeptWhole) {
  LogCapture capture;
  Log_SetStderrEnabled(false);
  std::string long_text(5000, 'z');
  Log_Error("%s!", long_text.c_str());
  Log_SetStderrEnabled(true);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0].text.size(), 5001u);
}

// The sink is registered with minimum level Error, so the Info line is filtered out. After
// Log_RemoveSink, the later Error line is not delivered either.
TEST(Log, RemovedSinkGetsNothingAndMinimumLevelFilters) {
  std::vector<std::string> seen;
  auto sink = [](LogLevel, std::string_view text, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(text);
  };
  LogSinkId id = Log_AddSink(sink, &seen, LogLevel::Error);
  Log_SetStderrEnabled(false);
  Log_Info("info");
  Log_Error("error");
  Log_RemoveSink(id);
  Log_Error("after");
  Log_SetStderrEnabled(true);
  EXPECT_EQ(seen, std::vector<std::string>{"error"});
}

// The sink logs again while it handles "outer". The call returns, and the nested line is not
// delivered back to this sink, so the count stays at one.
TEST(Log, SinkThatLogsDoesNotDeadlock) {
  struct Counter {
    int lines = 0;
  } counter;
  auto sink = [](LogLevel, std::string_view text, void* user) {
    auto* c = static_cast<Counter*>(user);
    ++c->lines;
    if (text == "outer") Log_Info("nested");
  };
  LogSinkId id = Log_AddSink(sink, &counter);
  Log_SetStderrEnabled(false);
  Log_Info("outer");
  Log_SetStderrEnabled(true);
  Log_RemoveSink(id);
  EXPECT_EQ(counter.lines, 1);
}

// Four threads each log 1000 lines through one sink. The counter is atomic because the sink is
// called from those threads, and all 4000 calls must arrive.
TEST(Log, WorkerThreadsLogConcurrently) {
  std::atomic<int> count{0};
  auto sink = [](LogLevel, std::string_view, void* user) { ++*static_cast<std::atomic<int>*>(user); };
  LogSinkId id = Log_AddSink(sink, &count);
  Log_SetStderrEnabled(false);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 1000; ++i) Log_Info("[Decode] line %d", i);
    });
  }
  for (auto& t : threads) t.join();
  Log_SetStderrEnabled(true);
  Log_RemoveSink(id);
  EXPECT_EQ(count.load(), 4000);
}
