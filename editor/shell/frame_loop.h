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
  // Idle frames: the last time something moved, and the GUI picture last
  // presented (a hash of its draw data) with when it was presented.
  int64_t lastActive = 0;
  bool idle = false;  // the frame began by waiting for the window's events
  uint64_t shownPicture = 0;
  int64_t shownAt = 0;
};

// What tells a frame whether the editor is in use.
struct Frame_Activity {
  bool input = false;       // the window reported input for this frame
  bool guiBusy = false;     // an item is active, text is edited or a mouse button is held
  bool work = false;        // a game runs or builds, the scene simulates
  bool driven = false;      // a test script runs
  bool uncapped = false;    // frames run as fast as they can (measuring)
};

// The frames go idle this long after the last activity.
inline constexpr int64_t FRAME_IDLE_AFTER_NS = 500'000'000;
// An idle frame waits this long for an event before it looks at its work.
inline constexpr double FRAME_IDLE_WAIT_S = 0.1;
// An idle editor presents an unchanged picture again at least this often.
inline constexpr int64_t FRAME_IDLE_REPRESENT_NS = 1'000'000'000;

// Records the frame's activity at `now`; true when the next frame may wait
// for an event instead of running at once (nothing has moved for
// FRAME_IDLE_AFTER_NS, and no script, measurement or work runs).
bool Frame_Idle(const Frame_Activity& activity, int64_t now, int64_t* lastActive);
// A hash of the GUI's draw data: equal hashes draw the same picture.
uint64_t Frame_PictureHash(const struct ImDrawData* data);
// A script's frames run at 60 a second.
inline constexpr int64_t FRAME_DRIVEN_NS = 1'000'000'000 / 60;
// True when a driven frame need not be drawn: its picture is the one on
// screen and no screenshot is taken of it (measuring frames always draw).
bool Frame_SkipDrivenDraw(const Frame_Activity& activity, bool samePicture, bool screenshot);
// Sleeps until the monotonic time `deadline` (Frame_Now's clock).
void Frame_WaitUntil(int64_t deadline);

extern Frame_Timing frameTiming;

// Monotonic nanoseconds.
int64_t Frame_Now();
// A close request from outside the window (SIGTERM, SIGINT): handled as the
// window's close button at the next frame.
void Frame_InstallStopSignals();
// Runs frames until the quit is confirmed. `afterFrame` (when given) runs
// after each presented frame until it returns false: start-up work that need
// not delay the first frame, done a piece at a time.
void Editor_RunFrames(EditorState* state, bool (*afterFrame)() = nullptr);
// One frame from its Poll phase to Present (the loop's steps 2 to 31).
void Editor_Frame(EditorState* state);
// The panel windows of the workspace, each an empty host under its id until
// its panel is built.
void Editor_DrawWorkspace(EditorState* state);
