#pragma once
// The editor's main menu bar: command rows of the action table plus the
// menu's own entries (recent projects, workspaces, Reset Layout, About).

#include "editor/shell/dock_layout.h"

struct EditorState;

inline constexpr const char* LAYOUT_PRESET_NAMES[4] = {"Default", "Level Design", "Scripting", "Animation"};

// A built-in layout chosen: the dock rebuilds with it in this frame.
void Menu_ChoosePreset(Dock_Editor* dock, Layout_Preset preset);
// "Reset Layout": the Default layout, logged.
void Menu_ResetLayout(EditorState* state, Dock_Editor* dock);
// "About": the version and the third-party notices, logged.
void Menu_About(EditorState* state);
// "Save Workspace As...": the name prompt, prefilled with the current
// workspace's name.
void Menu_SaveWorkspaceAs(Dock_Editor* dock);

// Draws the bar; gives its height (EDITOR_MENU_BAR_PX when not drawn).
float Editor_DrawMainMenu(EditorState* state, Dock_Editor* dock);
