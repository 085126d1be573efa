#pragma once
// The one-line name prompt "##NamePrompt": asks for a name or path and then
// performs the file operation of its kind.

#include "engine/core/node.h"

struct EditorState;
struct Dock_Editor;

enum class Prompt_Kind : int {
  None = 0, SaveSceneAs = 1, SaveScriptAs = 2, SaveComponent = 3,
  NewProject = 4, RenameAsset = 5, SaveWorkspace = 6, NewPlugin = 7
};

struct Name_Prompt {
  Prompt_Kind kind = Prompt_Kind::None;
  bool openPending = false;  // the next frame opens the popup
  char text[256] = {};
  // Save as New Component of a node: that node (empty for Save As of a
  // component document).
  NodeRef componentNode;
};

extern Name_Prompt prompt;

// Asks for the prompt with `kind`, prefilled with at most 255 bytes of `text`
// (and no component node).
void Prompt_Open(Prompt_Kind kind, const char* text);
// Runs the kind's operation on the trimmed value; false (nothing done) for an
// empty value.
bool Prompt_Confirm(EditorState* state, Dock_Editor* dock);
// Draws the popup each frame; Enter or "OK" confirms and closes, "Cancel" or
// Escape closes.
void Prompt_Render(EditorState* state, Dock_Editor* dock);
