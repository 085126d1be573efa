#pragma once
// Small pieces the widget kinds share: the element's rectangle, edge-inclusive
// hit tests, zero-terminated copies of texts for the raylib text path, and the
// typed characters of the text-entry widgets.

#include <cstdint>
#include <string_view>

#include <raylib.h>

#include "engine/core/game_context.h"
#include "engine/widgets/ui_element.h"

// The element's rectangle: its global position (its local one while the
// global position is exactly (0, 0)) and its size.
Rectangle UI_ElementRect(const UIElement* element);

// Whether p lies in r, edges included.
inline bool UI_PointInRect(Vector2 p, Rectangle r) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

// A zero-terminated copy of the text in the frame's temporary memory.
const char* UI_TempCString(std::string_view text);

// Escape pressed and Shift held: the UI test fields under test input, else
// the keyboard (nothing without a window).
bool UI_IsKeyPressedEscape(GameContext* ctx);
bool UI_IsShiftDown(GameContext* ctx);

// The next typed character for a text-entry widget, 0 when none is left:
// with UI test input the first byte of the game's character queue (which
// moves up by one; a zero byte ends the input), otherwise raylib's next
// character when it is printable ASCII (32 .. 126). Test bytes are returned
// as they are; callers drop those they do not take.
int UI_NextTypedChar(GameContext* ctx);

// TEMPORARY until the element base lands.
bool UI_IsMousePressed(GameContext* ctx);
bool UI_IsRightMousePressed(GameContext* ctx);
bool UI_IsMouseDown(GameContext* ctx);
bool UI_IsMouseReleased(GameContext* ctx);
bool UI_IsKeyPressedEnter(GameContext* ctx);
bool UI_IsKeyPressedSpace(GameContext* ctx);
bool UI_IsKeyPressedBackspace(GameContext* ctx);
bool UI_IsKeyPressedUp(GameContext* ctx);
bool UI_IsKeyPressedDown(GameContext* ctx);
bool UI_IsKeyPressedLeft(GameContext* ctx);
bool UI_IsKeyPressedRight(GameContext* ctx);
Vector2 UI_MousePosition(GameContext* ctx);
bool UI_BlockedByOpenList(Node* self, GameContext* ctx, Vector2 p);
bool UI_PointerInView(GameContext* ctx);
