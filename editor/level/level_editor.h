#pragma once
// The Level root tab's frame: a dock space of its own (canvas, Levels, Layers
// and Level Panel windows) inside the content rectangle under the root tabs,
// the start page while no LDtk project is open, and the Level Panel's tabs.

#include <cstdint>
#include <string>
#include <string_view>

#include <imgui.h>

#include "editor/level/level_state.h"
#include "editor/shell/console_log.h"
#include "editor/shell/dock_layout.h"

struct EditorState;

inline constexpr const char* LEVEL_WINDOW_HOST = "##LevelDockSpaceHost";
inline constexpr const char* LEVEL_WINDOW_CANVAS = "Level###LevelCanvasWindow";
inline constexpr const char* LEVEL_WINDOW_LEVELS = "Levels###LevelLevelsWindow";
inline constexpr const char* LEVEL_WINDOW_LAYERS = "Layers###LevelLayersWindow";
inline constexpr const char* LEVEL_WINDOW_PANEL = "Level Panel###LevelPanelWindow";
inline constexpr const char* LEVEL_DOCK_NAME = "LevelEditorDockSpace_v3";

// The Level tab's splits of its rectangle: Levels on the left, Layers on the
// right of the rest, the Level Panel under the canvas.
inline constexpr float LEVEL_SPLIT_LEFT = 0.156f;
inline constexpr float LEVEL_SPLIT_RIGHT = 0.185f;
inline constexpr float LEVEL_SPLIT_DOWN = 0.37f;

// The Level tab's dock space.
extern Dock_Editor levelDock;

// Builds the default layout under `root` at `area`: the four windows each in
// a leaf of its own.
void Level_BuildDockLayout(Dock_Space* space, uint32_t root, Dock_Rect area);

// One frame of the Level tab in the screen rectangle at `position`.
void LevelEditor_Render(EditorState* state, ImVec2 position, ImVec2 size);

// Draws the Level Panel page of every tab but Level; nil until the
// definition pages install it.
extern void (*LevelDefs_Page)(Level_Panel_Tab tab);
// Selects a definition on a definition page (the Layers page's layer, the
// Rules page's layer, the Entities page's entity, the Tilesets page's
// tileset) before that tab is asked for; nil until the pages install it.
extern void (*LevelDefs_Select)(Level_Panel_Tab tab, int64_t uid);

// Every frame, whichever root tab shows: deferred texture unloads, the
// project commands' pump, their trust prompt and output window.
void LevelEditor_Frame(EditorState* state);
// Installs the shell's seams of the level editor (open, save, undo, redo,
// document state, keys and the frame hook); a seam already set is kept.
void LevelEditor_InstallSeams();

// Answers the test driver's "level." queries; false (and an empty answer)
// for a key it does not know.
bool LevelEditor_DriveQuery(std::string_view key, std::string* answer);

// Tells the user why the Level tab did not do what was asked: the line goes
// to the console and stays in the canvas's status line until the next click
// on the canvas.
void Level_Notice(EditorState* state, Editor_LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
