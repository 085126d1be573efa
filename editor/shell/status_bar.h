#pragma once
// The fixed status bar along the bottom edge (edited scene, selection, game,
// build or simulation state, an available update, mouse position, zoom and
// frame rate) and the fixed root tab strip that switches between the Game
// workspace (the dock space) and the Level workspace (the level editor).

#include <string>
#include <string_view>

#include <imgui.h>

#include "editor/shell/icons.h"

struct EditorState;

inline constexpr float STATUS_BAR_PX = 28.0f;
inline constexpr float TOOLBAR_PX = 44.0f;
inline constexpr float ROOT_TABS_PX = 30.0f;

// What the status bar knows of the played game beyond EditorState (its
// process, and the debugger through procsDebuggerStopped): whether the live
// link reports the game paused. The live link keeps it current.
struct StatusBar_Game {
  bool paused = false;
};
extern StatusBar_Game statusBarGame;

enum class Status_Tone { Dim, Warning, Success, Accent };

// The texts one frame of the status bar shows.
struct StatusBar_Model {
  std::string scene;  // "<icon>  <name> - saved" or "... - <n> unsaved"
  Status_Tone sceneTone = Status_Tone::Dim;
  std::string node;  // empty without a selection
  std::string activity;  // empty: no activity
  Status_Tone activityTone = Status_Tone::Dim;
  std::string update;  // the update button's label; empty without a newer version
  std::string right;   // "<x>, <y>     <zoom>%     <fps> FPS"
};

// The scene's name in the status bar: the file name without ".scene.json"
// or ".component.json"; "no scene" for an empty path.
std::string StatusBar_SceneName(std::string_view path);
// The status bar's texts for the state, the mouse position and the frame rate.
StatusBar_Model StatusBar_Read(EditorState* state, ImVec2 mouse, int fps);
void StatusBar_Draw(EditorState* state);

// The root tabs' state: which workspace shows and the level editor's open
// document (the level editor keeps the document fields current).
// Which root tab shows. The open level document's name and state are asked
// of the level editor (actionSeams.levelDocument), never copied here.
struct Root_Tabs {
  bool levelActive = false;
};
extern Root_Tabs rootTabs;

// The Level tab's label: "<map>  Level", or with an open level document
// "<map>  Level  -  <file name>" and "  <circle>" when it is modified.
std::string RootTabs_LevelLabel();
// One root tab button ("<label>##<id>"), registered under `id`; whether it
// was clicked.
bool RootTabs_Tab(const char* label, const char* id, bool active);
// Draws the strip under the toolbar; gives whether the Level workspace shows.
bool RootTabs_Draw(EditorState* state, float menuHeight);
