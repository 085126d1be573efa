/*
 * Input and geometry queries used by widgets. Each input query reads the game's uiTest* fields
 * when test input is enabled, and otherwise asks raylib. The raylib path is guarded by
 * IsWindowReady, so without a window the button and key queries answer false and the pointer sits
 * far off-screen. UIElement_Rect gives an element's box from its global or local position.
 */
#pragma once
// TEMPORARY: stand-ins for the element base's queries until that branch lands.
#include <raylib.h>
#include "engine/core/game.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_dropdown_node.h"

// Test input needs both a context and a game; either being null means real input.
inline bool ui_test(GameContext* ctx) { return ctx && ctx->game && ctx->game->uiTestInputEnabled; }
inline Vector2 UI_MousePosition(GameContext* ctx) {
  if (ui_test(ctx)) return ctx->game->uiTestMousePos;
  // With no window, the pointer is placed at (-1000, -1000), outside any on-screen rectangle.
  return IsWindowReady() ? GetMousePosition() : Vector2{-1000, -1000};
}
inline bool UI_IsMousePressed(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestMousePressed : IsWindowReady() && IsMouseButtonPressed(MOUSE_BUTTON_LEFT); }
inline bool UI_IsRightMousePressed(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestRightPressed : IsWindowReady() && IsMouseButtonPressed(MOUSE_BUTTON_RIGHT); }
inline bool UI_IsMouseDown(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestMouseDown : IsWindowReady() && IsMouseButtonDown(MOUSE_BUTTON_LEFT); }
inline bool UI_IsMouseReleased(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestMouseReleased : IsWindowReady() && IsMouseButtonReleased(MOUSE_BUTTON_LEFT); }
// Counts key repeats as presses, so holding an arrow keeps stepping.
inline bool UI_IsKeyPressedUp(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestKeyUp : IsWindowReady() && (IsKeyPressed(KEY_UP) || IsKeyPressedRepeat(KEY_UP)); }
inline bool UI_IsKeyPressedDown(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestKeyDown : IsWindowReady() && (IsKeyPressed(KEY_DOWN) || IsKeyPressedRepeat(KEY_DOWN)); }
inline bool UI_IsKeyPressedLeft(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestKeyLeft : IsWindowReady() && (IsKeyPressed(KEY_LEFT) || IsKeyPressedRepeat(KEY_LEFT)); }
inline bool UI_IsKeyPressedRight(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestKeyRight : IsWindowReady() && (IsKeyPressed(KEY_RIGHT) || IsKeyPressedRepeat(KEY_RIGHT)); }
inline float UI_ScaleTransform(Node*, Vector2* anchor) { if (anchor) *anchor = {}; return 1; }
inline Rectangle UIElement_Rect(const UIElement* e) {
  // A global position of exactly (0, 0) is taken as unset, and the local position is used instead;
  // an element truly placed at the origin also gets its local position.
  Vector2 o = (e->globalPosition.x == 0 && e->globalPosition.y == 0) ? e->position : e->globalPosition;
  return Rectangle{o.x, o.y, e->size.x, e->size.y};
}
inline bool UI_PointInOpenDropdown(GameContext* ctx, Vector2 p, const Node* self) {
  (void)ctx; (void)p; (void)self; return false;
}
inline bool UI_ShiftDown(GameContext* ctx) { return ui_test(ctx) ? ctx->game->uiTestShiftDown : IsWindowReady() && (IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_RIGHT_SHIFT)); }
inline bool UI_PointerInCanvas(GameContext* ctx) {
  if (ui_test(ctx)) return true;
  if (!IsWindowReady()) return false;
  // Without a game, there is no canvas to test against, so the pointer counts as inside.
  if (!ctx || !ctx->game) return true;
  Rectangle c = ctx->game->viewportCanvasRect;
  // A canvas with zero width or height means no restriction; otherwise the raw mouse must lie
  // inside it.
  return !(c.width > 0 && c.height > 0) || CheckCollisionPointRec(GetMousePosition(), c);
}
