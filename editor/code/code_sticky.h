#pragma once
// Sticky lines: the headers of the blocks that enclose the top of the
// visible text stay pinned above it (at most three, innermost last); a
// click on one goes to that header.

#include <imgui.h>

#include <cstdint>
#include <vector>

#include "editor/code/code_structure.h"

struct Code_Doc;

// The blocks enclosing a line, outer first (comment runs and one-line
// blocks never; the start line only with `include_start`).
std::vector<Code_Block> code_blocks_around(Code_Doc* doc, int64_t line, bool include_start);
// The last line of the innermost of those blocks around a line (its start
// line left out), or of the text when there is none: how far a local
// declared on the line reaches.
int64_t code_scope_end(Code_Doc* doc, int64_t line);

// The start lines of the innermost blocks around a line (at most
// `max_lines`), outermost of them first.
std::vector<int64_t> code_sticky_lines(Code_Doc* doc, int64_t line, size_t max_lines = 3);

// How many pinned lines a text view of `view_height` pixels shows: never
// more than three, and together no more than a third of the view.
size_t code_sticky_room(float view_height, float line_height);

// Draws the pinned headers over the text (sticky_scroll on) and sets
// GlobalCode.sticky_height; `first_row` is the first visible display row.
void code_draw_sticky(Code_Doc* doc, int64_t first_row, ImVec2 win, ImVec2 size, float gutter);
