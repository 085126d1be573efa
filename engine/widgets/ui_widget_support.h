#pragma once
// Small pieces the widget kinds share beyond the element base: zero-terminated
// copies of texts for the raylib text path, and the typed characters of the
// text-entry widgets.

#include <string_view>

#include "engine/core/game_context.h"

// A zero-terminated copy of the text in the frame's temporary memory.
const char* UI_TempCString(std::string_view text);

// The next typed character for a text-entry widget, 0 when none is left:
// with UI test input the first byte of the game's character queue (which
// moves up by one; a zero byte ends the input), otherwise raylib's next
// character when it is printable ASCII (32 .. 126). Test bytes are returned
// as they are; callers drop those they do not take.
int UI_NextTypedChar(GameContext* ctx);
