#pragma once
// The hidden window the drawing benchmarks run in: no frame cap, raylib's
// own lines at warnings and above.

#include <raylib.h>

// Opens the hidden window once; false without a display.
inline bool Bench_OpenWindow(int width, int height, const char* title) {
  if (IsWindowReady()) return true;
  SetTraceLogLevel(LOG_WARNING);
  SetConfigFlags(FLAG_WINDOW_HIDDEN);
  InitWindow(width, height, title);
  SetTargetFPS(0);
  return IsWindowReady();
}
