/*
 * Draws the headers of the blocks enclosing the top visible line as pinned rows over the code
 * view. code_blocks_around narrows the document's sorted blocks to the multi-line, non-comment
 * ones containing a line, and code_sticky_lines keeps the innermost few. code_sticky_room caps how
 * many fit, and code_draw_sticky paints them with line numbers and token colours, turns a click
 * into a caret move, and publishes the band's height in GlobalCode.sticky_height.
 */
#include "editor/code/code_sticky.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "text_editor/buffer/commands.h"

std::vector<Code_Block> code_blocks_around(Code_Doc* doc, int64_t line, bool include_start) {
  std::vector<Code_Block> out;
  for (const Code_Block& b : code_structure(doc).blocks) {
    // Blocks come sorted by start line, longer first on ties. The scan therefore stops at the
    // first block starting below the line, and the enclosing blocks arrive outermost first.
    if (b.start_line > line) break;
    if (b.kind == Code_BlockKind::Comment || b.start_line >= b.end_line || line > b.end_line) continue;
    if (!include_start && b.start_line == line) continue;
    out.push_back(b);
  }
  return out;
}

int64_t code_scope_end(Code_Doc* doc, int64_t line) {
  const std::vector<Code_Block> around = code_blocks_around(doc, line, false);
  return around.empty() ? static_cast<int64_t>(doc->buffer.lines.size()) - 1 : around.back().end_line;
}

std::vector<int64_t> code_sticky_lines(Code_Doc* doc, int64_t line, size_t max_lines) {
  const std::vector<Code_Block> around = code_blocks_around(doc, line, false);
  std::vector<int64_t> out;
  // Only the last max_lines, the innermost, are kept: with five enclosing blocks and max_lines 3,
  // that is indices 2 to 4.
  for (size_t i = around.size() > max_lines ? around.size() - max_lines : 0; i < around.size(); ++i)
    out.push_back(around[i].start_line);
  return out;
}

size_t code_sticky_room(float view_height, float line_height) {
  if (!(line_height > 0) || !(view_height > 0)) return 0;
  // A 300 px view with 20 px lines gives 300/3/20 = 5, capped to 3; a 120 px view gives 2. The
  // negated comparisons also reject NaN.
  return std::min<size_t>(3, static_cast<size_t>(view_height / 3.0f / line_height));
}

void code_draw_sticky(Code_Doc* doc, int64_t first_row, ImVec2 win, ImVec2 size, float gutter) {
  // The height is cleared first so that every early return leaves no band.
  GlobalCode.sticky_height = 0;
  if (!GlobalSettings.sticky_scroll) return;
  // The structure is rebuilt after an edit; in a large script that waits
  // until typing pauses, so keys never wait for it.
  if (doc->structure.version != doc->buffer.version && doc->buffer.lines.size() > 5000 &&
      code_now_ns() - GlobalCode.caret_time < 300'000'000)
    return;
  const Code_Display& d = code_display(doc);
  const auto row_line = [&](int64_t r) {
    return d.rows[static_cast<size_t>(std::clamp<int64_t>(r, 0, static_cast<int64_t>(d.rows.size()) - 1))].line;
  };
  // A short view keeps most of its rows for the text itself.
  const size_t room = code_sticky_room(size.y, GlobalCode.line_h);
  if (room == 0) return;
  // The pinned rows cover the first k text rows, so the headers are worked out again for the row
  // just below the band; two headers at row 40 lead to the headers of row 42.
  const size_t k = code_sticky_lines(doc, row_line(first_row), room).size();
  if (k == 0) return;
  const std::vector<int64_t> lines = code_sticky_lines(doc, row_line(first_row + static_cast<int64_t>(k)), room);
  if (lines.empty()) return;
  const float lh = GlobalCode.line_h, px = code_font_size();
  const float n = static_cast<float>(lines.size());
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float right = win.x + size.x;
  dl->AddRectFilled(win, ImVec2(right - ImGui::GetStyle().ScrollbarSize, win.y + n * lh), ImGui::GetColorU32(CODE_BG));
  const float la = UI_THEME_LIGHT ? 1.6f : 1.0f;
  const ImVec4 rgb(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], 1);
  const float bottom = win.y + n * lh;
  dl->AddLine(ImVec2(win.x, bottom), ImVec2(right, bottom), ImGui::GetColorU32(ImVec4(rgb.x, rgb.y, rgb.z, 0.12f * la)));
  // A 6 px shadow below the band fades from translucent black to clear.
  dl->AddRectFilledMultiColor(ImVec2(win.x, bottom), ImVec2(right, bottom + 6), IM_COL32(0, 0, 0, 64), IM_COL32(0, 0, 0, 64),
                              IM_COL32(0, 0, 0, 0), IM_COL32(0, 0, 0, 0));
  const ImVec2 m = ImGui::GetMousePos();
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  for (size_t i = 0; i < lines.size(); ++i) {
    const int64_t l = lines[i];
    const float y = win.y + static_cast<float>(i) * lh, yt = y + (lh - px) / 2;
    const bool over = hovered && m.x >= win.x && m.x <= right && m.y >= y && m.y < y + lh;
    if (over) {
      dl->AddRectFilled(ImVec2(win.x, y), ImVec2(right, y + lh), ImGui::GetColorU32(ImVec4(rgb.x, rgb.y, rgb.z, 0.05f * la)));
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    char num[24];
    std::snprintf(num, sizeof num, "%lld", static_cast<long long>(l + 1));
    const float w = code_font()->CalcTextSizeA(px, FLT_MAX, 0, num).x;
    // The 1-based number is right-aligned to end 18 px left of the gutter's edge.
    dl->AddText(code_font(), px, ImVec2(win.x + gutter - 18 - w, yt), ImGui::GetColorU32(UI_TEXT_FAINT), num);
    const std::string& text = doc->buffer.lines[static_cast<size_t>(l)];
    const int64_t state = doc->line_states.start.empty() ? 0 : doc->line_states.start[static_cast<size_t>(l)];
    const Token_Lookup tokens = Token_CacheGet(&doc->token_cache, doc->language.tokenize, text, state, doc->buffer.version);
    const auto put = [&](int64_t from, int64_t to, ImU32 colour) {
      if (to <= from) return;
      // Each run's x is the width of the line's text before it, so the spans land where they would
      // in the full line.
      const float x = code_font()->CalcTextSizeA(px, FLT_MAX, 0, text.data(), text.data() + from).x;
      dl->AddText(code_font(), px, ImVec2(win.x + gutter + 6 + x, yt), colour, text.data() + from, text.data() + to);
    };
    // Bytes between tokens are drawn in the plain text colour; done tracks where the last token
    // ended.
    int64_t done = 0;
    for (const Token& t : tokens.tokens) {
      put(done, t.start, ImGui::GetColorU32(UI_TEXT));
      put(t.start, t.end, code_token_colour(t.kind));
      done = t.end;
    }
    put(done, static_cast<int64_t>(text.size()), ImGui::GetColorU32(UI_TEXT));
    // The row's rectangle is passed to Drive_ItemRect under an id built from its 1-based line
    // number.
    Drive_ItemRect("code.sticky:" + std::to_string(l + 1), false, ImVec2(win.x, y), ImVec2(right, y + lh));
    if (over && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
      Cursor c{};
      c.line = c.anchor_line = l;
      // A click leaves a single caret on the header's first non-blank byte and asks for that line
      // to be shown at the top.
      c.col = c.anchor_col = static_cast<int64_t>(leading_blanks(text).size());
      doc->buffer.cursors.assign(1, c);
      doc->reveal_caret = true;
      doc->reveal_top = true;
    }
  }
  GlobalCode.sticky_height = n * lh;
}
