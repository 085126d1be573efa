#pragma once
// Lua rewrites of the active script at its primary caret: Extract Local
// Variable, Extract Method, Inline Variable, and the two one-line toggles
// (get_property / field access, {x, y} / Vec2(x, y)). Each change is one
// undo step; a refusal is one console line at level Info and changes no
// text. Main thread only.

#include <cstdint>
#include <functional>

struct Buffer;
struct Code_Doc;
struct EditorState;

// Runs `edits` (given the buffer and an edit-group id) on a copy of the lines
// first: when the script parsed before and would not parse after, nothing
// changes and the console says why; otherwise the edits are made on the
// document as one undo group. Whether they were made.
bool code_edit_keeping_lua_valid(EditorState* state, Code_Doc* doc, const std::function<void(Buffer*, int64_t)>& edits);

void Code_CmdExtractLocal(EditorState* state);
void Code_CmdExtractMethod(EditorState* state);
void Code_CmdInlineVariable(EditorState* state);
void Code_CmdTogglePropertyAccess(EditorState* state);
void Code_CmdToggleVec2(EditorState* state);
