#pragma once
// The Usages window: the files that the last Find Usages found referencing
// a file or folder, each opened by a double click. Main thread, inside the
// GUI frame.

struct EditorState;

// Draws the window while the last Find Usages is open; its close button
// hides it and keeps the list.
void AssetUsages_Render(EditorState* state);
