#pragma once
// The two Unsaved Changes prompts: the one between a quit request and the end
// of the frame loop, and the one before a modified scene tab closes. The
// button procedures are the prompts' whole behaviour; the Render procedures
// draw the modals each frame and call them.

struct EditorState;

// Scenes with unsaved changes (with or without a file), open scripts whose
// text differs from their file, and the open level document when modified.
int Editor_UnsavedCount(EditorState* state);
// "Save All and Quit": saves every modified scene with a file (in the scene
// manager's order) and every modified script, and quits only when nothing is
// left modified; the prompt closes either way, so a failed save keeps the
// editor running. An edited scene without a file is activated and Save
// Scene As is asked for it instead of quitting.
void QuitPrompt_SaveAll(EditorState* state);
// Whether "Save All and Quit" waits for a level save that runs after the
// level project's before-save commands.
bool QuitPrompt_WaitingForLevel();
// "Don't Save": quits without touching any file.
void QuitPrompt_Discard(EditorState* state);
// "Cancel" or Escape.
void QuitPrompt_Cancel(EditorState* state);
// Draws "Unsaved Changes###QuitPrompt" while `quitPromptOpen` is set.
void QuitPrompt_Render(EditorState* state);

// "Save": closes the waiting tab when its save succeeds.
void SceneTabPrompt_Save(EditorState* state);
// "Don't Save": closes the waiting tab without saving.
void SceneTabPrompt_Discard(EditorState* state);
// "Cancel" or Escape: the tab stays open.
void SceneTabPrompt_Cancel(EditorState* state);
// Draws "Unsaved Changes###SceneTabClose" while a tab waits for it.
void SceneTabPrompt_Render(EditorState* state);
