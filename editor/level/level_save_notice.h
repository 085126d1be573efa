#pragma once
// Saves of large level documents are shown before they are made: writing one
// holds the editor for up to a second or more, so the save request draws a
// "Saving <file>…" notice over the editor and the write happens at the start
// of the next frame, while the picture with the notice stays on screen.
// Smaller documents are written at once. Whatever needs the file written
// (a quit, opening another project, the end of the frame loop, Play) writes
// a waiting save first.

#include <cstdint>

struct EditorState;
struct Ldtk_Doc;

// Documents with at least this many IntGrid cells and tiles (over all levels
// and layers) show their notice before the write.
inline constexpr int64_t LEVEL_SAVE_NOTICE_ELEMENTS = 1000000;
// The size in force (tests lower it).
extern int64_t levelSaveNoticeElements;

// The IntGrid cells and tiles of every layer of every level.
int64_t LevelSave_Elements(const Ldtk_Doc* doc);
// Called by the save request before it writes: true when the write of the
// open document is to wait for its notice (it is then asked for, or already
// was); false when the save goes on at once (a small document, or the
// waiting save being made now).
bool LevelSave_Defer(EditorState* state);
// Whether a save waits for its notice to have shown.
bool LevelSave_Pending();
// Once a frame, before anything else of the level editor: makes a waiting
// save whose notice an earlier frame showed; else draws its notice.
void LevelSave_Frame(EditorState* state);
// Makes a waiting save now (nothing when none waits).
void LevelSave_Finish(EditorState* state);
// Drops a waiting save: its document was written or closes.
void LevelSave_Forget();
