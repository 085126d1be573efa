#pragma once
// The Level tab's items of the editor toolbar: the seven tools, and the view
// toggles with the fit button and the zoom combo.

struct EditorState;

// Group 0: the tools; group 1: the view toggles, fit and zoom. Drawn on the
// toolbar's line, each item after the last.
void LevelToolbar_Draw(EditorState* state, int group);
