/*
 * Shared pieces for the list and table widgets. They read Up and Down, from the game's test flags
 * under test input or from raylib presses and repeats, and measure and draw the small row badge.
 * immediateNav is defined here and starts empty.
 */
#include "engine/widgets/ui_rows.h"

#include "engine/core/game.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"

const Node* immediateNav = nullptr;

namespace {

// The member pointer picks which of the game's test key flags to read.
bool key_pressed(GameContext* ctx, bool Game::*testKey, int key) {
  if (UI_TestInput(ctx)) return ctx->game->*testKey;
  return IsWindowReady() && (IsKeyPressed(key) || IsKeyPressedRepeat(key));
}

}  // namespace

bool UIRows_KeyUp(GameContext* ctx) { return key_pressed(ctx, &Game::uiTestKeyUp, KEY_UP); }
bool UIRows_KeyDown(GameContext* ctx) { return key_pressed(ctx, &Game::uiTestKeyDown, KEY_DOWN); }

float UIRows_BadgeWidth(std::string_view text) { return ui::MeasureTextStr(text, 10).x + 10; }

void UIRows_DrawBadge(std::string_view text, float x, float y, Color color, Color bg, Color defaultBg) {
  // Alpha 0 marks a colour as unset: the text and border colour takes a fixed default, and the
  // background takes defaultBg.
  if (color.a == 0) color = Color{52, 211, 153, 255};
  if (bg.a == 0) bg = defaultBg;
  // The box is the text width plus 5 pixels of padding on each side.
  const Rectangle box{x, y, UIRows_BadgeWidth(text), 16};
  DrawRectangleRec(box, bg);
  DrawRectangleLinesEx(box, 1, color);
  ui::DrawTextStr(text, box.x + 5, box.y + 2, 10, color);
}
