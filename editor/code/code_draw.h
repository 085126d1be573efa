#pragma once
// Painting the text area of the active document: the visible display rows
// with their highlights, syntax colours, inlays and fold chips, the bracket
// pair, the carets, the overview ruler on the right and the gutter on the
// left (line numbers, wrap marks, fold markers, breakpoints), with the
// clicks those strips take.

#include <imgui.h>

#include <cstdint>
#include <string>

struct Code_Doc;

#include "text_editor/syntax/tokenizer.h"

// The syntax colour of a token kind.
ImU32 code_token_colour(TokenKind kind);

// The code font and its size (9..32).
ImFont* code_font();
float code_font_size();

// Draws one frame of the text area into the current child window. The
// geometry in GlobalCode is this frame's.
void code_draw(Code_Doc* doc, bool focused, ImVec2 win_pos, ImVec2 win_size, float gutter);

// The overview ruler's rectangle in the current window (min, max).
void code_overview_rect(ImVec2 win_pos, ImVec2 win_size, ImVec2* min, ImVec2* max);

// One line of a read-only code view at the cursor, `indent` pixels in: Lua
// tokens in their colours when `lua_state` is given (carried from line to
// line), else plain text; reserves the line's width plus two characters.
void code_view_line(const std::string& line, float indent, int64_t* lua_state);
