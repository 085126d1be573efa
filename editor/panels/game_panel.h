#pragma once
// The bottom panel's Game tab: the running game's controls (pause, resume,
// step one frame), its frame number and scene, its live scene tree and the
// picked node's properties, and the debugger block while a script stopped
// it. Every action is a command on the live link. Main thread only.

#include <cstdint>
#include <string>

struct EditorState;

// What the live link tells the tab, and its drawing of the remote tree and
// properties; each nil until the link installs it.
struct GamePanel_Link {
  int64_t (*frame)() = nullptr;                               // the game's frame number
  std::string (*scene)() = nullptr;                           // its current scene's name
  void (*drawTree)(EditorState* state, const char* view) = nullptr;  // the remote scene tree
  void (*drawProps)(EditorState* state) = nullptr;            // the picked remote node's properties
};
extern GamePanel_Link gamePanelLink;

// The game's controls: Resume or Pause, Step, the frame line.
void GamePanel_Controls(EditorState* state);
// The tab's content.
void GamePanel_Render(EditorState* state);
// The height of the rows that stay in view (the controls, and the debugger's
// rows while a script is stopped); the remote tree under them shrinks.
float GamePanel_MinHeight(const EditorState& state);
// The tab's height at which a stopped debugger shows its rows
// (Debug_PanelReadableHeight) above the controls.
float GamePanel_ReadableHeight();
