#pragma once
// The open LDtk project of the Level tab: opening (also at a level),
// closing with the unsaved-changes prompt, the active level, saving with
// backups, exports and the project's save commands, and the refresh after a
// definition edit.

#include <string>
#include <string_view>

struct EditorState;

// Opens the project at a game-project-relative path and shows the Level tab;
// true when it is (or already was) the open one. A modified open project
// asks first (false; the prompt opens the path when answered).
bool LevelEditor_Open(EditorState* state, std::string_view path);
// Reads the project at the path and makes it the open one in place of any
// other, whatever its changes; a file that does not read keeps the open
// project (false, logged).
bool level_read_project(EditorState* state, std::string_view path);
// Opens the project and makes the level with that identifier active.
void LevelEditor_OpenAt(EditorState* state, std::string_view path, std::string_view levelIdentifier);
// Closes the open project, whatever its changes.
void level_close_doc();
// Makes a level active (nothing for the active one or a bad index).
void LevelEditor_SetLevel(int64_t level);
// The save request: refused while commands run; with before-save commands
// it starts them and the save follows when they end (true); a large document
// shows its save notice first and is written at the next frame (true).
bool LevelEditor_Save(EditorState* state);
// The save itself: backup, write, file time, exports, after-save commands.
bool LevelEditor_SaveNow(EditorState* state);
// A game-project-relative path made relative to the open file's folder.
std::string level_doc_rel(std::string_view path);
// After a definition edit: the active layer, selection and palette follow.
void level_after_defs();

// The unsaved-changes prompt's answers. "Save" with before-save commands
// keeps the prompt's answer until their save ran (LevelClosePrompt_Waiting);
// false when the save failed (the prompt stays).
bool LevelClosePrompt_Save(EditorState* state);
void LevelClosePrompt_Discard(EditorState* state);
void LevelClosePrompt_Cancel();
bool LevelClosePrompt_Waiting();
// Draws the prompt when requested or waiting.
void LevelClosePrompt_Render(EditorState* state);

// The file time of the project as the editor last wrote it (the file watch
// compares against it).
int64_t LevelEditor_SavedMtime();

// Frees everything the Level tab holds; run once at exit.
void LevelEditor_Shutdown();

// Syncs one external enum file into the open project (installed by the
// definition pages; nil until then).
extern void (*LevelEditor_EnumSync)(std::string_view path, bool sync);
