#pragma once
// The run procedures of the shell's own commands in the action table: scene
// saving and reverting, the view's zoom and framing, panel focus and the
// selection.

struct EditorState;

// "file.save": on the Level tab the level document; with a script open and
// the code editor focused that script; else marks the project changed and
// saves the edited scene when there is one.
void Editor_SaveCurrentScene(EditorState* state);
// "file.save_all": saves every modified scene with a file and logs
// "Saved <n> scene(s) and <m> script(s)".
void Editor_SaveAll(EditorState* state);
// Whether the edited scene differs from its file.
bool Editor_CanRevert(EditorState* state);
// Reloads the edited scene from its file under an undo step "Revert"; an
// unreadable or broken file changes nothing (logged).
void Editor_RevertScene(EditorState* state);

// The zoom commands: in (x1.25, at most 10), out (/1.25, at least 0.1), reset.
void View_ZoomIn(EditorState* state);
void View_ZoomOut(EditorState* state);
void View_ResetZoom(EditorState* state);
// Centres the view on the primary selected node.
void View_FrameSelection(EditorState* state);
bool Editor_HasSelection(EditorState* state);
// Brings a docked panel to the front of its leaf and gives it focus.
void View_FocusViewport(EditorState* state);
void View_FocusConsole(EditorState* state);
// Leaves the shape editor when it is open (keeping the selection), else
// empties the selection.
void Editor_Deselect(EditorState* state);
// Whether more than one scene tab is open.
bool SceneTabs_CanClose(EditorState* state);
void SceneTabs_Next(EditorState* state);
void SceneTabs_Prev(EditorState* state);
