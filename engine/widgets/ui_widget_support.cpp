/*
 * Two helpers shared by the widgets. The first makes a zero-terminated copy of a string view in
 * the frame's temporary allocator. The second supplies typed characters, from the game's test
 * queue under UI test input and otherwise from raylib.
 */
#include "engine/widgets/ui_widget_support.h"

#include <algorithm>
#include <cstring>

#include <raylib.h>

#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/widgets/ui_element.h"

const char* UI_TempCString(std::string_view text) {
  // One extra byte holds the terminator. An empty text yields a lone zero byte, and memcpy is
  // skipped.
  auto* copy = static_cast<char*>(Temp_Allocator()->allocate(text.size() + 1, 1));
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

int UI_NextTypedChar(GameContext* ctx) {
  if (UI_TestInput(ctx)) {
    Game* game = ctx->game;
    if (game->uiTestCharCount <= 0) return 0;
    // The count is capped at the queue's size. The queue shifts left by one and the freed last
    // slot is zeroed. Example: "abc" with count 3 returns 'a' and leaves "bc" with count 2.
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
