/*
 * Shows a box at the word under a resting mouse, with the diagnostics covering that spot and the
 * language server's hover text. code_hover runs every frame and keeps the spot and the time it
 * started in the global hover. Moving to another word restarts the 450 ms wait. The hover request
 * is sent once per resting spot, and its text is shown once the client's hover generation moves.
 */
#include "editor/code/code_hover.h"

#include <imgui.h>

#include <algorithm>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_overlay.h"
#include "editor/shell/ui_style.h"
#include "text_editor/lsp/protocol.h"

Code_Hover hover;

namespace {

bool hover_ident_byte(char c) {
  // ASCII identifier bytes only; any other byte ends a word.
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The start of the identifier that ends at column c.
int64_t word_start(const std::string& line, int64_t c) {
  // Example: in "foo.bar", column 6 gives 4 and column 3 gives 0.
  int64_t at = std::min<int64_t>(c, static_cast<int64_t>(line.size()));
  while (at > 0 && hover_ident_byte(line[static_cast<size_t>(at - 1)])) --at;
  return at;
}

ImVec4 severity_colour(int64_t severity) {
  // LSP severities: 2 is a warning, 3 information and 4 a hint; 1 (error) and any other value fall
  // to danger.
  switch (severity) {
    case 2: return UI_WARNING;
    case 3: return UI_ACCENT;
    case 4: return UI_TEXT_FAINT;
    default: return UI_DANGER;
  }
}

}  // namespace

void code_hover(Code_Doc* doc, bool hovered, bool held) {
  const ImVec2 m = ImGui::GetMousePos();
  if (!hovered || held) {
    hover.active = false;
    return;
  }
  Text_Pos p = code_pos_at(doc, {m.x, m.y});
  // While the mouse is over the shown box, the box stays on its word instead of following the
  // mouse.
  const bool keep = hover.active && Code_OverlayHovered("hover");
  if (keep) {
    p = {hover.line, hover.col};
  } else {
    const std::string& line = doc->buffer.lines[static_cast<size_t>(p.line)];
    const float end_x = code_screen_pos(doc, p.line, static_cast<int64_t>(line.size())).x;
    // Left of the text origin or past the line's end, the box hides.
    if (m.x > end_x || m.x < GlobalCode.text_origin.x + ImGui::GetScrollX()) {
      hover.active = false;
      return;
    }
  }
  const std::string& line = doc->buffer.lines[static_cast<size_t>(p.line)];
  const int64_t ws = word_start(line, p.col);
  // Moving within a word keeps the timer, except onto a column that no identifier byte precedes.
  const bool same = hover.active && ((p.line == hover.line && p.col == hover.col) ||
                                     (p.line == hover.line && word_start(line, hover.col) == ws && ws != p.col));
  if (!same) {
    hover.time = code_now_ns();
    hover.requested = false;
  }
  hover.line = p.line, hover.col = p.col, hover.active = true;
  if (code_now_ns() - hover.time < CODE_HOVER_WAIT_NS) return;

  tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
  std::vector<Code_Overlay_Block> blocks;
  for (const auto& d : lsp.diagnostics(doc->lsp)) {
    if (d.range.start.line > p.line || d.range.end.line < p.line) continue;
    // LSP columns count UTF-16 units and are turned into bytes; on a diagnostic's inner lines the
    // whole line is covered.
    int64_t from = d.range.start.line == p.line ? tovek::lsp::code_byte_from_u16(line, d.range.start.character) : 0;
    int64_t to = d.range.end.line == p.line ? tovek::lsp::code_byte_from_u16(line, d.range.end.character)
                                             : static_cast<int64_t>(line.size());
    // A zero-width range still covers one byte.
    to = std::max(to, from + 1);
    if (p.col < from || p.col > to) continue;
    blocks.push_back({std::string(d.severity < 2 ? "\uF057" : "\uF071") + "  " + d.message, false,
                      severity_colour(d.severity)});
  }
  const bool ready = lsp.state == tovek::lsp::LspState::Ready;
  // Marked requested even when the server is not ready, so this spot sends no later request.
  if (!hover.requested && doc->is_lua) {
    hover.requested = true;
    if (ready) {
      hover.request_seq = lsp.client.hover_generation;
      lsp.request_hover(doc->lsp, p.line, p.col);
    }
  }
  // The hover text is read only once the client's generation has moved from the value noted at the
  // request.
  if (doc->is_lua && ready && hover.request_seq >= 0 && lsp.client.hover_generation != hover.request_seq)
    markdown_blocks(lsp.client.hover_text, &blocks, UI_TEXT);
  if (blocks.empty()) return;
  const Code_Point a = code_screen_pos(doc, p.line, ws);
  Code_Overlay_Draw("hover", blocks, ImVec2(a.x, a.y), false, false, GlobalCode.line_h, ImVec2(560, 260));
}
