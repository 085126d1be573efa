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

// The start lines of the three innermost blocks around a line, outermost
// of them first.
std::vector<int64_t> code_sticky_lines(Code_Doc* doc, int64_t line);

// Draws the pinned headers over the text (sticky_scroll on) and sets
// GlobalCode.sticky_height; `first_row` is the first visible display row.
void code_draw_sticky(Code_Doc* doc, int64_t first_row, ImVec2 win, ImVec2 size, float gutter);
