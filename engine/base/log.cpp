/*
 * A process-wide logger kept in a function-local static: a sink list and stderr settings guarded
 * by one mutex. It also keeps an atomic `lowest` level, which lets Log_Enabled reject a line
 * without the lock. Log_Printf formats through Log_VPrintf, which hands the text to Log_Write.
 * Log_Write prints to stderr and then calls each sink whose level admits the line. A thread-local
 * pointer marks a thread that is inside a sink call.
 */
#include "engine/base/log.h"

#include <atomic>
#include <cstdio>
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Sink {
  LogSinkId id;
  LogSinkProc proc;
  void* userData;
  LogLevel minLevel;
};

struct Logger {
  std::mutex lock;
  std::vector<Sink> sinks;
  LogSinkId nextId = 1;
  LogLevel stderrLevel = LogLevel::Info;
  bool stderrEnabled = true;
  std::atomic<int> lowest{(int)LogLevel::Info};  // lowest level any sink takes

  void recompute() {
    // With stderr off and no sinks, the lowest level is one above Fatal, so nothing is enabled.
    // With stderr at Info and one sink at Debug, it is Debug.
    int low = stderrEnabled ? (int)stderrLevel : (int)LogLevel::Fatal + 1;
    for (const Sink& s : sinks) low = std::min(low, (int)s.minLevel);
    lowest.store(low, std::memory_order_relaxed);
  }
};

Logger& logger() {
  static Logger instance;
  return instance;
}

// Per thread, so only the thread already running a sink bypasses the lock; other threads still
// wait on it.
thread_local Sink* activeSink = nullptr;

}  // namespace

const char* LogLevel_Name(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "Debug";
    case LogLevel::Info: return "Info";
    case LogLevel::Warning: return "Warning";
    case LogLevel::Error: return "Error";
    case LogLevel::Fatal: return "Fatal";
  }
  // A value outside the enumeration prints as "Info".
  return "Info";
}

void Log_Write(LogLevel level, std::string_view text) {
  // The lock-free level check comes first, so disabled lines cost no locking.
  if (!Log_Enabled(level)) return;
  Logger& log = logger();
  // A sink that logs while it handles a line must not deadlock on the lock it
  // is called under: its line skips the sinks and goes to standard error only.
  if (activeSink) {
    std::fprintf(stderr, "[%s] %.*s\n", LogLevel_Name(level), (int)text.size(), text.data());
    return;
  }
  std::lock_guard guard(log.lock);
  if (log.stderrEnabled && level >= log.stderrLevel) {
    std::fprintf(stderr, "[%s] %.*s\n", LogLevel_Name(level), (int)text.size(), text.data());
  }
  for (Sink& sink : log.sinks) {
    if (level < sink.minLevel) continue;
    // Set around the call, so a nested Log_Write from this sink on this thread takes the stderr
    // path instead of locking again.
    activeSink = &sink;
    sink.proc(level, text, sink.userData);
    activeSink = nullptr;
  }
}

bool Log_Enabled(LogLevel level) {
  return (int)level >= logger().lowest.load(std::memory_order_relaxed);
}

void Log_VPrintf(LogLevel level, const char* format, va_list args) {
  if (!Log_Enabled(level)) return;
  char small[512];
  va_list copy;
  // The list is copied because vsnprintf consumes it, and the original is needed again for a long
  // line.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  // An encoding error drops the line.
  if (n < 0) return;
  if ((size_t)n < sizeof small) {
    Log_Write(level, std::string_view(small, (size_t)n));
    return;
  }
  // A line too long for the stack buffer is formatted again at full size: 700 characters give a
  // 701-byte buffer for the terminator, then a resize to 700.
  std::string big((size_t)n + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize((size_t)n);
  Log_Write(level, big);
}

void Log_Printf(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Log_VPrintf(level, format, args);
  va_end(args);
}

LogSinkId Log_AddSink(LogSinkProc proc, void* userData, LogLevel minLevel) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  // Identifiers start at 1 and only increase; removing an unknown one erases nothing.
  LogSinkId id = log.nextId++;
  log.sinks.push_back({id, proc, userData, minLevel});
  log.recompute();
  return id;
}

void Log_RemoveSink(LogSinkId id) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  std::erase_if(log.sinks, [id](const Sink& s) { return s.id == id; });
  log.recompute();
}

void Log_SetStderrLevel(LogLevel level) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  log.stderrLevel = level;
  // Every setter recomputes `lowest` under the lock, so Log_Enabled sees the change.
  log.recompute();
}

void Log_SetStderrEnabled(bool enabled) {
  Logger& log = logger();
  std::lock_guard guard(log.lock);
  log.stderrEnabled = enabled;
  log.recompute();
}
