#include "engine/widgets/ui_widget_support.h"

#include <algorithm>
#include <cstring>

#include "engine/base/arena.h"
#include "engine/core/game.h"

Rectangle UI_ElementRect(const UIElement* element) {
  Vector2 origin = element->globalPosition;
  if (origin.x == 0 && origin.y == 0) origin = element->position;
  return Rectangle{origin.x, origin.y, element->size.x, element->size.y};
}

const char* UI_TempCString(std::string_view text) {
  auto* copy = static_cast<char*>(Temp_Allocator()->allocate(text.size() + 1, 1));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

namespace {

Game* test_input(GameContext* ctx) {
  Game* game = ctx ? ctx->game : nullptr;
  return game && game->uiTestInputEnabled ? game : nullptr;
}

}  // namespace

bool UI_IsKeyPressedEscape(GameContext* ctx) {
  if (Game* game = test_input(ctx)) return game->uiTestKeyEscape;
  return IsWindowReady() && IsKeyPressed(KEY_ESCAPE);
}

bool UI_IsShiftDown(GameContext* ctx) {
  if (Game* game = test_input(ctx)) return game->uiTestShiftDown;
  return IsWindowReady() && (IsKeyDown(KEY_LEFT_SHIFT) || IsKeyDown(KEY_RIGHT_SHIFT));
}

int UI_NextTypedChar(GameContext* ctx) {
  if (Game* game = test_input(ctx)) {
    if (game->uiTestCharCount <= 0) return 0;
    const int64_t count = std::min<int64_t>(game->uiTestCharCount, sizeof game->uiTestCharQueue);
    const auto c = static_cast<unsigned char>(game->uiTestCharQueue[0]);
    std::memmove(game->uiTestCharQueue, game->uiTestCharQueue + 1, static_cast<size_t>(count - 1));
    game->uiTestCharQueue[count - 1] = 0;
    game->uiTestCharCount = count - 1;
    return c;
  }
  if (!IsWindowReady()) return 0;
  const int c = GetCharPressed();
  return c >= 32 && c <= 126 ? c : 0;
}
