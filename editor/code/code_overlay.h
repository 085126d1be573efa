#pragma once
// Code overlays: floating boxes of prose and code blocks over the text area
// (hover text, completion documentation), placed beside an anchor, kept in
// the code area, scrollable, and remembered by key between frames; and the
// loose markdown of the language server split into such blocks.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Code_Overlay_Block {
  std::string text;
  bool code = false;
  ImVec4 colour;
};

struct Code_Overlay {
  ImVec4 rect{0, 0, 0, 0};  // min x, min y, max x, max y
  int frame = -10;
  float scroll = 0;
};

// Appends the blocks of `text`: fenced code in the accent colour, prose in
// `colour`; "---" rules split prose.
void markdown_blocks(std::string_view text, std::vector<Code_Overlay_Block>* out, ImVec4 colour);

// Draws the box on the foreground draw list and gives its top-left corner
// (zero without blocks). The code area is GlobalCode's area_min..area_max.
ImVec2 Code_Overlay_Draw(const std::string& key, const std::vector<Code_Overlay_Block>& blocks, ImVec2 anchor,
                         bool above, bool at_point, float line_h, ImVec2 max_size);

// The overlay `key` (any one when empty) is visible and under the mouse.
bool Code_OverlayHovered(std::string_view key);

// The test driver's layout check of the visible overlays: "ok %d", or the
// first one "%s outside" the code area or "%s too big".
std::string Code_OverlaysInside();

// Forgets every overlay (tests).
void code_overlays_reset();
