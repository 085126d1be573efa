#pragma once
// The mouse in the text area: clicks that place carets or select words and
// lines, Shift+click, Alt+click to add or remove carets, dragging to select
// and Alt+drag for a column selection.

#include <imgui.h>

struct Code_Doc;

// Once per frame after the input surface was submitted: `hovered` and
// `active` are that surface's states.
void code_mouse(Code_Doc* doc, bool hovered, bool active, ImVec2 win_pos, ImVec2 win_size);

// A column selection from the screen point `from` to `to`: one caret per
// line between them, each selecting the columns under the two points.
void code_column_select(Code_Doc* doc, ImVec2 from, ImVec2 to);
