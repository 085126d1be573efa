#pragma once
// Lua rewrites of the active script at its primary caret: Extract Local
// Variable, Extract Method, Inline Variable, and the two one-line toggles
// (get_property / field access, {x, y} / Vec2(x, y)). Each change is one
// undo step; a refusal is one console line at level Info and changes no
// text. Main thread only.

struct EditorState;

void Code_CmdExtractLocal(EditorState* state);
void Code_CmdExtractMethod(EditorState* state);
void Code_CmdInlineVariable(EditorState* state);
void Code_CmdTogglePropertyAccess(EditorState* state);
void Code_CmdToggleVec2(EditorState* state);
