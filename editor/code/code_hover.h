#pragma once
// Hover: when the mouse has rested 450 ms on the text, a box with the
// diagnostics covering the spot and the language server's hover text for
// the word (asked once per resting place).

#include <cstdint>

struct Code_Doc;

inline constexpr int64_t CODE_HOVER_WAIT_NS = 450'000'000;

struct Code_Hover {
  int64_t line = 0, col = 0;
  int64_t time = 0;
  bool active = false;
  bool requested = false;
  int64_t request_seq = -1;  // the client's hover generation at the last request
};

extern Code_Hover hover;

// Once per frame after mouse and keyboard: `hovered` and `held` are the
// input surface's states.
void code_hover(Code_Doc* doc, bool hovered, bool held);
