#pragma once
// What the bulleted and numbered lists and the table share: the immediate
// focus (the list or table whose row was pressed last reads Up and Down in
// its drawing), the keys their drawing reads, and the row badge.

#include <cstdint>
#include <string_view>

#include <raylib.h>

#include "engine/core/game_context.h"

struct Node;

// The node holding the immediate focus; only compared, never followed.
extern const Node* immediateNav;

// Up or Down pressed or repeated this frame (the test keys under test input);
// no gamepad pulses.
bool UIRows_KeyUp(GameContext* ctx);
bool UIRows_KeyDown(GameContext* ctx);

// A badge box with its text at size 10: its width, and the box drawn at
// (x, y), 16 high. Colours of alpha 0 take the defaults.
float UIRows_BadgeWidth(std::string_view text);
void UIRows_DrawBadge(std::string_view text, float x, float y, Color color, Color bg, Color defaultBg);
