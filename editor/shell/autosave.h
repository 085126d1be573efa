#pragma once
// The timed autosave of the open documents, run once a frame before the
// shortcuts.

#include <cstdint>

struct EditorState;

// Monotonic nanoseconds of the last autosave or of the last reset of the
// autosave clock; 0 until first set.
extern int64_t lastAutosave;

// The frame's autosave at `now` (monotonic nanoseconds): with autosave off
// (autosave_minutes <= 0) or while the scene is simulated the clock is reset;
// once autosave_minutes have passed since it was set, every modified scene
// with a file is saved and "Autosaved %d scene(s) and %d script(s)" logged
// (nothing is written or logged when nothing is modified).
void Editor_Autosave(EditorState* state, int64_t now);
