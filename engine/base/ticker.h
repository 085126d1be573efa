#pragma once
// A callback at a fixed rate on the monotonic clock, independent of the frame
// time: frame-by-frame animations advance one picture per tick.

#include <cstdint>

struct Ticker;
using TickerCallBack = void (*)(Ticker* ticker, int64_t currentTick, void* userData);

struct Ticker {
  float framesPerSecond = 0;    // 0 to 120
  int64_t secondsPerFrame = 0;  // period in nanoseconds
  int64_t elapsedTime = 0;      // nanoseconds gathered since the last tick
  int64_t lastTick = 0;         // monotonic clock at the last process or start
  int64_t currentTick = 0;      // ticks fired since the last reset
  void* user_data = nullptr;
  bool running = false;
  void (*setFPS)(Ticker*, float) = nullptr;
  void (*setCallback)(Ticker*, TickerCallBack, void*) = nullptr;
  void (*start)(Ticker*, bool) = nullptr;
  void (*stop)(Ticker*) = nullptr;
  void (*pause)(Ticker*) = nullptr;
  void (*resume)(Ticker*) = nullptr;
  void (*togglePause)(Ticker*) = nullptr;
  void (*reset)(Ticker*) = nullptr;
  void (*process)(Ticker*) = nullptr;
  TickerCallBack callback = nullptr;
};

// Fills the nine procedure fields with the Ticker_ procedures.
void Ticker_Init(Ticker* ticker);

// Clamps the rate to 0..120. A rate of 0 never ticks; very low rates give long
// periods (the conversion saturates instead of overflowing).
void Ticker_SetFPS(Ticker* ticker, float rate);
void Ticker_SetCallback(Ticker* ticker, TickerCallBack callback, void* userData);
void Ticker_Start(Ticker* ticker, bool resetCount);
void Ticker_Stop(Ticker* ticker);
void Ticker_Pause(Ticker* ticker);
void Ticker_Resume(Ticker* ticker);
void Ticker_TogglePause(Ticker* ticker);
void Ticker_Reset(Ticker* ticker);
// One poll: fires at most one tick; time beyond the period is dropped.
void Ticker_Process(Ticker* ticker);

// The monotonic clock in nanoseconds.
int64_t Time_MonotonicNs();
// The CPU time the calling thread has used, in nanoseconds: what a piece of
// work costs, however busy the machine is.
int64_t Time_ThreadCpuNs();
// Replaces the source behind Time_MonotonicNs (nullptr restores the system's
// monotonic clock), so tests and benchmarks can step time themselves.
// Main thread only, while nothing else reads the clock.
void Time_SetClock(int64_t (*now)());
