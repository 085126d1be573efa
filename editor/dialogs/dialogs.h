#pragma once
// The editor's modal dialogs as one group: drawn once per frame after the
// dock space and the shell's prompts, and their side of the action seams.

struct EditorState;

// Installs the dialogs' operations into the action seams.
void Dialogs_InstallSeams();
// Draws every dialog that is open or requested.
void Dialogs_Render(EditorState* state);
