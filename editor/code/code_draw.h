#pragma once
// Painting the text area of the active document: the visible display rows
// with their highlights, syntax colours, inlays and fold chips, the bracket
// pair, the carets, the overview ruler on the right and the gutter on the
// left (line numbers, wrap marks, fold markers, breakpoints), with the
// clicks those strips take.

#include <imgui.h>

#include "text_editor/syntax/tokenizer.h"

struct Code_Doc;

// The syntax colour of a token kind (the text colour for plain ones).
ImU32 code_token_color(TokenKind kind);

// The code font and its size (9..32).
ImFont* code_font();
float code_font_size();

// Draws one frame of the text area into the current child window. The
// geometry in GlobalCode is this frame's.
void code_draw(Code_Doc* doc, bool focused, ImVec2 win_pos, ImVec2 win_size, float gutter);

// The overview ruler's rectangle in the current window (min, max).
void code_overview_rect(ImVec2 win_pos, ImVec2 win_size, ImVec2* min, ImVec2* max);
