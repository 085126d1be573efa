/*
 * Turns mouse presses and drags in the text area into caret changes on the document's buffer.
 * code_mouse first handles a new press by its click count, the gutter, Shift and Alt. Then, while
 * the surface stays active, it extends the selection or rebuilds a column selection from the Alt
 * press point, which is kept in a function-local static.
 */
#include "editor/code/code_mouse.h"

#include <algorithm>

#include "editor/code/code_carets.h"
#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_overlay.h"
#include "text_editor/buffer/cursor.h"

namespace {

// Places where a press is left to other elements: the overview ruler and the
// vertical scroll bar.
bool blocked(ImVec2 m, ImVec2 win, ImVec2 size) {
  // The blocked strip spans from the scroll bar width plus 11 pixels left of the area's right edge
  // to that edge, and from the window top to the area's bottom.
  const float right = GlobalCode.area_max.x;
  return m.x >= right - ImGui::GetStyle().ScrollbarSize - 11 && m.x <= right && m.y >= win.y &&
         m.y <= GlobalCode.area_max.y;
  (void)size;
}

Code_Point point(ImVec2 p) { return {p.x, p.y}; }

}  // namespace

void code_column_select(Code_Doc* doc, ImVec2 from, ImVec2 to) {
  const Text_Pos s = code_pos_at(doc, point(from)), e = code_pos_at(doc, point(to));
  std::vector<Cursor> carets;
  for (int64_t l = std::min(s.line, e.line); l <= std::max(s.line, e.line); ++l) {
    // Each line is sampled at its vertical middle so code_pos_at lands on that line; the two x
    // positions give the anchor and the caret column on it.
    const float y = code_screen_pos(doc, l, 0).y + GlobalCode.line_h / 2;
    const Text_Pos a = code_pos_at(doc, {from.x, y}), c = code_pos_at(doc, {to.x, y});
    Cursor k{};
    k.anchor_line = a.line, k.anchor_col = a.col;
    k.line = c.line, k.col = c.col;
    k.has_selection = a != c;
    carets.push_back(k);
  }
  if (carets.empty()) {
    Cursor k{};
    k.line = k.anchor_line = s.line, k.col = k.anchor_col = s.col;
    carets.push_back(k);
  }
  doc->buffer.cursors = carets;
}

void code_mouse(Code_Doc* doc, bool hovered, bool active, ImVec2 win, ImVec2 size) {
  static ImVec2 column_drag_start;
  const ImGuiIO& io = ImGui::GetIO();
  const ImVec2 m = ImGui::GetMousePos();
  Buffer* b = &doc->buffer;
  const bool in_sticky = GlobalCode.sticky_height > 0 && m.x >= win.x && m.x <= win.x + size.x && m.y >= win.y &&
                         m.y <= win.y + GlobalCode.sticky_height;
  // A press is ignored over the ruler and scroll bar, over a hovered overlay, or in the sticky
  // header band at the top of the window.
  const bool blocked_here = blocked(m, win, size) || Code_OverlayHovered("") || in_sticky;
  if (hovered && !blocked_here) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  if (hovered && !blocked_here && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
    const Text_Pos p = code_pos_at(doc, point(m));
    const int n = io.MouseClickedCount[ImGuiMouseButton_Left];
    // A press in the gutter belongs to the gutter's own items.
    const bool in_gutter = m.x < GlobalCode.text_origin.x + ImGui::GetScrollX() - 4;
    if (n == 2) {
      code_set_single_cursor(doc, p);
      cursor_select_word(b, &b->cursors.back());
    } else if (n >= 3) {
      code_set_single_cursor(doc, p);
      Cursor& c = b->cursors.back();
      c.anchor_line = p.line, c.anchor_col = 0, c.has_selection = true;
      // A triple click selects the whole line with its break by ending at the next line's start;
      // on the last line the selection ends at the line's end.
      if (p.line + 1 < static_cast<int64_t>(b->lines.size())) c.line = p.line + 1, c.col = 0;
      else c.col = static_cast<int64_t>(b->lines[static_cast<size_t>(p.line)].size());
    } else if (in_gutter) {
      // Breakpoints and fold markers take the press.
    } else if (!io.KeyAlt) {
      if (io.KeyShift) {
        Cursor c = b->cursors.back();
        if (!c.has_selection) c.anchor_line = c.line, c.anchor_col = c.col, c.has_selection = true;
        c.line = p.line, c.col = p.col;
        // Shift+click keeps the primary caret's anchor, or starts one at the caret, and reduces
        // the carets to that one.
        b->cursors.assign(1, c);
      } else {
        code_set_single_cursor(doc, p);
      }
    } else {
      column_drag_start = m;
      auto& cs = b->cursors;
      // Alt+click on an existing caret removes it unless it is the only caret; anywhere else it
      // records the caret history and adds a new caret.
      const auto at = std::find_if(cs.begin(), cs.end(), [&](const Cursor& c) { return c.line == p.line && c.col == p.col; });
      if (cs.size() >= 2 && at != cs.end()) {
        cs.erase(at);
      } else {
        code_cursor_history_push(doc);
        Cursor c{};
        c.line = c.anchor_line = p.line, c.col = c.anchor_col = p.col;
        cs.push_back(c);
      }
    }
    GlobalCode.caret_time = code_now_ns();
  }
  if (!active) return;
  const ImVec2 press = io.MouseClickedPos[ImGuiMouseButton_Left];
  const bool in_gutter = press.x < GlobalCode.text_origin.x + ImGui::GetScrollX() - 4;
  if (in_gutter) return;
  if (io.KeyAlt) {
    const ImVec2 dm(m.x - press.x, m.y - press.y);
    // The column selection starts only beyond 4 pixels (16 squared) from the press, so a plain
    // Alt+click stays a caret toggle.
    if (dm.x * dm.x + dm.y * dm.y > 16) code_column_select(doc, column_drag_start, m);
  } else if (ImGui::IsMouseDragging(ImGuiMouseButton_Left) && io.MouseClickedCount[ImGuiMouseButton_Left] <= 1) {
    const Text_Pos p = code_pos_at(doc, point(m));
    Cursor c = b->cursors.back();
    if (!c.has_selection) c.anchor_line = c.line, c.anchor_col = c.col, c.has_selection = true;
    c.line = p.line, c.col = p.col;
    b->cursors.assign(1, c);
    doc->reveal_caret = true;
  }
}
