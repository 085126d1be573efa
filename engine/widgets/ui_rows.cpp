#include "engine/widgets/ui_rows.h"

#include "engine/core/game.h"
#include "engine/core/scene_run.h"
#include "engine/widgets/ui_pending.h"
#include "ui/font.h"

const Node* immediateNav = nullptr;

Vector2 UIRows_Pointer(GameContext* ctx, Node* node) {
  Node* const running = uiInputNode;
  uiInputNode = node;  // the pointer query un-scales for the node it is told about
  const Vector2 p = UI_MousePosition(ctx);
  uiInputNode = running;
  return p;
}

namespace {

bool key_pressed(GameContext* ctx, bool Game::*testKey, int key) {
  if (ctx && ctx->game && ctx->game->uiTestInputEnabled) return ctx->game->*testKey;
  return IsWindowReady() && (IsKeyPressed(key) || IsKeyPressedRepeat(key));
}

}  // namespace

bool UIRows_KeyUp(GameContext* ctx) { return key_pressed(ctx, &Game::uiTestKeyUp, KEY_UP); }
bool UIRows_KeyDown(GameContext* ctx) { return key_pressed(ctx, &Game::uiTestKeyDown, KEY_DOWN); }

bool UIRows_Inside(Vector2 p, Rectangle r) {
  return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

float UIRows_BadgeWidth(std::string_view text) { return ui::MeasureTextStr(text, 10).x + 10; }

void UIRows_DrawBadge(std::string_view text, float x, float y, Color color, Color bg, Color defaultBg) {
  if (color.a == 0) color = Color{52, 211, 153, 255};
  if (bg.a == 0) bg = defaultBg;
  const Rectangle box{x, y, UIRows_BadgeWidth(text), 16};
  DrawRectangleRec(box, bg);
  DrawRectangleLinesEx(box, 1, color);
  ui::DrawTextStr(text, box.x + 5, box.y + 2, 10, color);
}
