#pragma once
// The editor's frame loop: one frame in the fixed order of its phases (poll,
// GUI, viewport, draw, present) with their timings.

#include <cstdint>

struct EditorState;

enum Frame_Phase { PHASE_POLL = 0, PHASE_UI = 1, PHASE_VIEWPORT = 2, PHASE_DRAW = 3, PHASE_PRESENT = 4, PHASE_COUNT = 5 };

struct Frame_Timing {
  int64_t frameStart = 0;
  int64_t phaseStart = 0;
  int64_t viewportNs = 0;
  double lastMs[PHASE_COUNT] = {};
  double avgMs[PHASE_COUNT] = {};
  bool uncapped = false;
  int64_t benchLeft = 0;
  int64_t benchCount = 0;
  double benchMs[PHASE_COUNT] = {};
  double benchFrameMs = 0;
  int64_t benchCounters[2] = {};
};

extern Frame_Timing frameTiming;

// Monotonic nanoseconds.
int64_t Frame_Now();
// A close request from outside the window (SIGTERM, SIGINT): handled as the
// window's close button at the next frame.
void Frame_InstallStopSignals();
// Runs frames until quit is confirmed (checked at the top of each frame).
void Editor_RunFrames(EditorState* state);
// One frame from its Poll phase to Present (the loop's steps 2 to 31).
void Editor_Frame(EditorState* state);
// The panel windows of the workspace, each an empty host under its id until
// its panel is built.
void Editor_DrawWorkspace(EditorState* state);
