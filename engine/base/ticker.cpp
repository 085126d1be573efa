/*
 * Runs a fixed-rate tick on a replaceable monotonic clock. SetFPS turns a rate into a nanosecond
 * period and Start stamps the clock. Each Process call adds the time since the last stamp and
 * fires the callback once the period is reached. Ticker_Init wires the struct's procedure fields
 * to these functions, and Time_SetClock swaps the source behind every later clock reading.
 */
#include "engine/base/ticker.h"

#include "engine/base/numbers.h"

#include <time.h>

#include <cmath>
#include <limits>

namespace {

int64_t system_monotonic_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

int64_t (*monotonic_source)() = system_monotonic_ns;

}  // namespace

int64_t Time_MonotonicNs() { return monotonic_source(); }

int64_t Time_ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void Time_SetClock(int64_t (*now)()) { monotonic_source = now ? now : system_monotonic_ns; }

void Ticker_Init(Ticker* t) {
  t->setFPS = Ticker_SetFPS;
  t->setCallback = Ticker_SetCallback;
  t->start = Ticker_Start;
  t->stop = Ticker_Stop;
  t->pause = Ticker_Pause;
  t->resume = Ticker_Resume;
  t->togglePause = Ticker_TogglePause;
  t->reset = Ticker_Reset;
  t->process = Ticker_Process;
}

void Ticker_SetFPS(Ticker* t, float rate) {
  if (!(rate > 0)) rate = 0;  // negative and NaN rates stop ticking
  if (rate > 120) rate = 120;
  t->framesPerSecond = rate;
  if (rate == 0) {
    // With the largest period, elapsedTime in Ticker_Process would have to reach the int64 maximum
    // before a tick could fire.
    t->secondsPerFrame = std::numeric_limits<int64_t>::max();
    return;
  }
  // Example: 60 fps gives a period of about 16,666,667 ns.
  float period = 1.0f / rate * 1000000000.0f;  // single precision, as the rate is
  t->secondsPerFrame = Float_ToInt64Saturated(period);
}

void Ticker_SetCallback(Ticker* t, TickerCallBack callback, void* userData) {
  t->callback = callback;
  t->user_data = userData;
}

void Ticker_Start(Ticker* t, bool resetCount) {
  t->running = true;
  t->elapsedTime = 0;
  t->lastTick = Time_MonotonicNs();
  if (resetCount) t->currentTick = 0;
}

void Ticker_Stop(Ticker* t) { t->running = false; }
void Ticker_Pause(Ticker* t) { t->running = false; }
void Ticker_Resume(Ticker* t) { t->running = true; }
void Ticker_TogglePause(Ticker* t) { t->running = !t->running; }

void Ticker_Reset(Ticker* t) {
  t->elapsedTime = 0;
  t->currentTick = 0;
}

void Ticker_Process(Ticker* t) {
  if (!t->running) return;
  int64_t now = Time_MonotonicNs();
  // Pause leaves lastTick as it was, so the first Process after Resume also counts the paused
  // time.
  t->elapsedTime += now - t->lastTick;
  t->lastTick = now;
  if (t->elapsedTime >= t->secondsPerFrame) {
    // Example: with a 100 ms period and a 250 ms gap between polls, one tick fires and the
    // remaining 150 ms is lost.
    t->elapsedTime = 0;
    ++t->currentTick;
    if (t->callback) t->callback(t, t->currentTick, t->user_data);
  }
}
