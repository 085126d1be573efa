/*
 * Paints one document's text area each frame from its display rows. The order is: row backgrounds
 * (caret line, debugger frame line, find matches, symbol occurrences, selections), syntax-coloured
 * text, inlays and fold chips, bracket boxes, diagnostic underlines, the overview ruler, carets,
 * the gutter and sticky lines. Only the rows from first to last visible are touched, and within a
 * row only columns near the view get glyphs. Columns come from one Code_ColumnWalk shared by
 * consecutive rows of a line, so a wrapped long line is walked once per frame. code_draw
 * re-anchors folds before taking the display, because fold positions decide which rows exist.
 */
#include "editor/code/code_draw.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <unordered_map>

#include "editor/code/code_context_menu.h"
#include "editor/code/code_actions.h"
#include "editor/code/code_debug.h"
#include "editor/code/code_display.h"
#include "editor/code/code_inlays.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_find_bar.h"
#include "editor/code/code_sticky.h"
#include "editor/code/code_structure.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/code_actions.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "text_editor/buffer/cursor.h"
#include "text_editor/lsp/protocol.h"
#include "text_editor/syntax/lua_lang.h"

namespace {

// A negative alpha keeps the colour's own alpha.
ImU32 col(const ImVec4& c, float alpha = -1) {
  return ImGui::GetColorU32(ImVec4(c.x, c.y, c.z, alpha < 0 ? c.w : alpha));
}

// The line colour at a dark-theme alpha (1.6 times on a light theme).
ImU32 line_col(float alpha) {
  // Example: 0.30 becomes 0.48 on a light theme; the result never exceeds 1.
  const float a = std::min(1.0f, UI_THEME_LIGHT ? alpha * 1.6f : alpha);
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], a));
}

}  // namespace

// Any kind not listed uses the theme's text colour.
ImU32 code_token_colour(TokenKind kind) {
  switch (kind) {
    case TokenKind::Keyword: return IM_COL32(198, 120, 221, 255);
    case TokenKind::Builtin: return IM_COL32(86, 182, 194, 255);
    case TokenKind::Type: return IM_COL32(229, 192, 123, 255);
    case TokenKind::String: return IM_COL32(152, 195, 121, 255);
    case TokenKind::Number:
    case TokenKind::Constant: return IM_COL32(209, 154, 102, 255);
    case TokenKind::Comment: return IM_COL32(110, 118, 129, 255);
    case TokenKind::Function: return IM_COL32(97, 175, 239, 255);
    case TokenKind::Property: return IM_COL32(224, 108, 117, 255);
    case TokenKind::Operator:
    case TokenKind::Punctuation: return IM_COL32(171, 178, 191, 255);
    default: return ImGui::GetColorU32(UI_TEXT);
  }
}

namespace {

// Null instead of an empty list lets the x computations skip their inlay loops.
const std::vector<Code_Inlay>* draw_inlays_of(Code_Doc* doc, int64_t line) {
  const std::vector<Code_Inlay>& found = code_inlays(doc, line);
  return found.empty() ? nullptr : &found;
}

bool is_folded(const Code_Doc* doc, int64_t line) {
  return std::find(doc->folds.begin(), doc->folds.end(), line) != doc->folds.end();
}

// Severity 2 is a warning, 3 information and 4 a hint. Errors (1), and any other value including
// 0, use the danger colour.
ImU32 severity_col(int64_t severity) {
  switch (severity) {
    case 2: return col(UI_WARNING);
    case 3: return col(UI_ACCENT);
    case 4: return col(UI_TEXT_FAINT);
    default: return col(UI_DANGER);
  }
}

// Edges are inclusive.
bool in_rect(ImVec2 p, ImVec2 a, ImVec2 b) { return p.x >= a.x && p.x <= b.x && p.y >= a.y && p.y <= b.y; }

// Where a row's text is drawn: its columns come from one walk along the
// line, and only the columns between `lo` and `hi` (the visible part) get
// glyphs.
struct Row_Painter {
  const std::string& line;
  const Code_Row& row;
  const std::vector<Code_Inlay>* inlays;
  Code_ColumnWalk& walk;
  int64_t row_col0;  // the walk's column of the row's first byte
  float lo, hi;

  // The row x (in columns) of byte `c`, as code_row_x gives it.
  float x(int64_t c) {
    // Bytes before the row start are clamped to it, and bytes past the line end to the end.
    c = std::clamp<int64_t>(c, row.start, static_cast<int64_t>(line.size()));
    // Example: indent 2, the row's first byte at walk column 40, byte c at column 45 and one
    // swatch at or before c give 2 + 45 - 40 + 2 = 9. An inlay at c itself counts because it is
    // drawn before that character.
    int64_t v = row.indent + walk.at(c) - row_col0;
    if (inlays != nullptr)
      for (const Code_Inlay& in : *inlays)
        if (in.col >= row.start && in.col <= c) v += code_inlay_width(in);
    return static_cast<float>(v);
  }
};

int utf8_len(const std::string& s, int64_t at) {
  // The length is read from the lead byte: 0xE2 gives (0xE2 >> 4) == 14, so 3 bytes. A stray
  // continuation byte, an invalid lead byte or a sequence cut off by the line end counts as one
  // byte, so every loop stepping with it still advances.
  const auto c = static_cast<unsigned char>(s[static_cast<size_t>(at)]);
  const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return at + n > static_cast<int64_t>(s.size()) ? 1 : n;
}

// The first character start in [from, to) whose column is at least `lo`
// (`to` when none is): a binary search, so a piece that starts far left of
// the view is not walked character by character.
int64_t first_at_column(Row_Painter& p, int64_t from, int64_t to, float lo) {
  const std::string& line = p.line;
  // start_of moves a byte index back to the start of its character, never below `from`.
  const auto start_of = [&](int64_t b) {
    while (b > from && (static_cast<unsigned char>(line[static_cast<size_t>(b)]) & 0xC0) == 0x80) --b;
    return b;
  };
  int64_t a = from, z = to;  // x(a) < lo, the answer lies in (a, z]
  while (z - a > 1) {
    const int64_t m = start_of(a + (z - a) / 2);
    // When the midpoint backs up onto `a`, at most one character is left between a and z.
    if (m <= a) break;
    if (p.x(m) < lo) a = m;
    else z = m;
  }
  // Finish over the few bytes left (at most one character).
  for (int64_t b = a; b < z; b += utf8_len(line, b))
    if (p.x(b) >= lo) return b;
  return z;
}

// Draws the text bytes [from, to) of a row, each tab-free run at its column,
// with the inlays that stand before its characters; parts outside the
// visible columns are skipped. False once the text has passed the right
// edge.
bool draw_piece(ImDrawList* dl, ImFont* font, float px, Row_Painter& p, int64_t from, int64_t to, ImU32 colour,
                float yt) {
  const std::string& line = p.line;
  int64_t at = from;
  // Only a piece longer than 64 bytes that begins left of the view pays for the binary search;
  // shorter ones are skimmed below.
  if (to - from > 64 && p.x(from) < p.lo) at = first_at_column(p, from, to, p.lo);
  while (at < to) {
    // A run takes one column per character: past this many bytes it has
    // left the view on the right.
    const float room = p.hi - p.x(at) + 2;
    if (room < 0) return false;
    // A character is at most 4 bytes, so 4 bytes per column of room, plus slack, bounds what can
    // still be visible. Example: room 10 gives a limit 44 bytes past `at`.
    const int64_t limit = std::min<int64_t>(to, at + 4 * static_cast<int64_t>(room) + 4);
    int64_t stop = at;
    while (stop < limit && line[static_cast<size_t>(stop)] != '\t') {
      ++stop;
      if (p.inlays != nullptr) {
        bool split = false;
        // A run also ends where an inlay stands, so the next run's x includes the inlay's width.
        for (const Code_Inlay& in : *p.inlays) split |= in.col == stop && stop < to;
        if (split) break;
      }
    }
    if (stop > at) {
      // A tab-free run without inlays inside: one column per character.
      float c = p.x(at);
      if (c > p.hi) return false;
      int64_t a = at;
      while (a < stop && c < p.lo) a += utf8_len(line, a), c += 1;
      int64_t z = a;
      float cz = c;
      while (z < stop && cz <= p.hi) z += utf8_len(line, z), cz += 1;
      z = std::min(z, stop);
      if (z > a) {
        const float sx = GlobalCode.text_origin.x + c * GlobalCode.char_w;
        dl->AddText(font, px, ImVec2(sx, yt), colour, line.data() + a, line.data() + z);
      }
      if (stop == limit && limit < to) return false;  // the rest is right of the view
    }
    at = stop;
    while (at < to && line[static_cast<size_t>(at)] == '\t') ++at;
  }
  return true;
}

// The word at the primary caret: the run of ASCII letters, digits and "_"
// around its column.
std::string caret_word(const Buffer& b) {
  if (b.cursors.empty() || b.lines.empty()) return {};
  // The last caret is the primary one, matching `primary` in code_draw.
  const Cursor& c = b.cursors.back();
  if (c.line < 0 || c.line >= static_cast<int64_t>(b.lines.size())) return {};
  const std::string& line = b.lines[static_cast<size_t>(c.line)];
  const auto word_byte = [](char ch) {
    return ch == '_' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
  };
  // Only ASCII bytes count as word bytes, so a word stops at any multibyte character. Example:
  // "foo_bar(x)" with the caret at column 3 gives "foo_bar".
  size_t from = static_cast<size_t>(std::clamp<int64_t>(c.col, 0, static_cast<int64_t>(line.size()))), to = from;
  while (from > 0 && word_byte(line[from - 1])) --from;
  while (to < line.size() && word_byte(line[to])) ++to;
  return line.substr(from, to - from);
}

// The lines of the caret word's occurrences in the whole document. They are
// searched again when the text or the word changed, one slice of work a
// frame, so a key typed into a large script never waits for the whole
// search; the lines found so far are shown meanwhile (the older ones while
// the same word is searched again after an edit).
const std::vector<int64_t>& word_mark_lines(Code_Doc* doc) {
  Code_Doc::Word_Marks& m = doc->word_marks;
  // The word is cut to 64 bytes, which also bounds the key compared each frame.
  const std::string word = caret_word(doc->buffer).substr(0, 64);
  if (m.version != doc->buffer.version || m.search.word != word) {
    // The old lines are kept as stale only when the word is unchanged and they came from a
    // finished search, or were already stale. A new word clears them at once.
    m.stale = m.search.word == word && (m.done || m.stale);
    if (!m.stale) m.lines.clear();
    m.version = doc->buffer.version;
    m.search = Code_SymbolLines{word};
    // Words under two characters are never searched.
    m.done = word.size() < 2;
    if (m.done) m.lines.clear(), m.stale = false;
  }
  if (!m.done && code_symbol_lines_step(doc, &m.search, CODE_WORD_MARKS_FRAME_WORK)) {
    m.done = true;
    m.stale = false;
    // A word found fewer than twice gets no marks, so a word that occurs only at the caret is not
    // marked.
    m.lines = m.search.count >= 2 ? std::move(m.search.lines) : std::vector<int64_t>{};
    m.search.lines.clear();
  }
  // The static empty list gives a reference that outlives the call.
  static const std::vector<int64_t> none;
  if (m.done || m.stale) return m.lines;
  return m.search.count >= 2 ? m.search.lines : none;
}

void draw_overview(Code_Doc* doc, const Code_Display& d, ImVec2 win, ImVec2 size, const std::vector<Code_Match>& matches,
                   const std::vector<tovek::lsp::Diagnostic>& diags) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 a, b;
  code_overview_rect(win, size, &a, &b);
  const float top = a.y, h = b.y - a.y, mid = a.x + 5;
  // Rows map linearly onto the ruler. Example: 1000 rows, height 500, row 200 gives top + 100. n
  // is at least 1 so an empty display does not divide by zero.
  const float n = static_cast<float>(std::max<size_t>(1, d.rows.size()));
  const auto y_of_row = [&](int64_t r) { return top + static_cast<float>(r) / n * h; };
  const auto y_of_line = [&](int64_t l) { return y_of_row(code_row_of(doc, l, 0)); };
  dl->AddRectFilled(a, b, line_col(0.025f));
  const float scroll = ImGui::GetScrollY(), lh = GlobalCode.line_h;
  // The viewport band: scroll / lh is the first visible row, and scroll plus the area height gives
  // the last.
  dl->AddRectFilled(ImVec2(a.x, top + scroll / lh / n * h), ImVec2(b.x, std::min(b.y, top + h * ((scroll + size.y) / lh / n))),
                    line_col(0.06f));
  for (int64_t line : word_mark_lines(doc))
    dl->AddRectFilled(ImVec2(mid, y_of_line(line)), ImVec2(b.x, y_of_line(line) + 2), line_col(0.30f));
  for (const Code_Match& m : matches)
    dl->AddRectFilled(ImVec2(a.x, y_of_line(m.start_line)), ImVec2(b.x, y_of_line(m.start_line) + 2),
                      ImGui::GetColorU32(ImVec4(0.961f, 0.722f, 0.298f, 0.9f)));
  if (doc->is_lua) {
    const auto it = dbg.breakpoints.find(doc->name);
    if (it != dbg.breakpoints.end())
      for (int64_t line : it->second)
        dl->AddRectFilled(ImVec2(mid, y_of_line(line - 1)), ImVec2(b.x, y_of_line(line - 1) + 3), IM_COL32(235, 77, 74, 255));
  }
  const int64_t lines = static_cast<int64_t>(doc->buffer.lines.size());
  for (const tovek::lsp::Diagnostic& g : diags) {
    const int64_t l = g.range.start.line;
    if (l < 0 || l >= lines) continue;
    dl->AddRectFilled(ImVec2(a.x, y_of_line(l)), ImVec2(b.x, y_of_line(l) + 3), severity_col(g.severity));
  }
  const Cursor& c = doc->buffer.cursors.back();
  dl->AddRectFilled(ImVec2(a.x, y_of_line(c.line)), ImVec2(b.x, y_of_line(c.line) + 2), col(UI_ACCENT));
  Drive_ItemRect("code.overview", false, a, b);
  // Click and drag to scroll.
  static bool dragging = false;
  const ImVec2 m = ImGui::GetMousePos();
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) dragging = false;
  if (in_rect(m, a, b) && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
    // The row under the mouse is clamped into the display so the tooltip reads a real row.
    const int64_t r = std::clamp<int64_t>(static_cast<int64_t>(n * (m.y - top) / h), 0, static_cast<int64_t>(n) - 1);
    ImGui::SetTooltip("Line %lld - click to scroll there",
                      static_cast<long long>(d.rows[static_cast<size_t>(r)].line + 1));
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) dragging = true;
  }
  if (dragging && ImGui::IsMouseDown(ImGuiMouseButton_Left))
    ImGui::SetScrollY(std::max(0.0f, n * std::clamp((m.y - top) / h, 0.0f, 1.0f) * lh - size.y / 2));
}

void draw_gutter(Code_Doc* doc, const Code_Display& d, int64_t first, int64_t last, ImVec2 win, ImVec2 size,
                 float gutter, const std::vector<tovek::lsp::Diagnostic>& diags) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float left = win.x, right = win.x + gutter, lh = GlobalCode.line_h, px = code_font_size();
  dl->AddRectFilled(win, ImVec2(right, win.y + size.y), col(CODE_BG));
  const ImVec2 m = ImGui::GetMousePos();
  const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  const bool over_gutter = hovered && m.x >= left && m.x <= right && m.y >= win.y && m.y <= win.y + size.y;
  const int64_t caret_line = doc->buffer.cursors.back().line;
  // Git change bars along the gutter's left edge; a removal is a wedge at
  // the top of the line that now follows it.
  std::unordered_map<int64_t, const Code_Change_Mark*> changes;
  // The change marks are indexed by line so each visible row finds its mark without a scan.
  for (const Code_Change_Mark& mark : Code_ChangedLines(doc)) changes.emplace(mark.line, &mark);
  for (int64_t r = first; r <= last; ++r) {
    const Code_Row& row = d.rows[static_cast<size_t>(r)];
    const float y = GlobalCode.text_origin.y + static_cast<float>(r) * lh, yt = y + (lh - px) / 2;
    // A wrapped continuation row gets only a small hook; number, fold marker, breakpoint and
    // change bar belong to a line's first row.
    if (row.start != 0) {
      const ImU32 faint = col(UI_TEXT_FAINT);
      dl->AddLine(ImVec2(right - 24, y + 0.3f * lh), ImVec2(right - 24, y + 0.65f * lh), faint);
      dl->AddLine(ImVec2(right - 24, y + 0.65f * lh), ImVec2(right - 18, y + 0.65f * lh), faint);
      continue;
    }
    const int64_t l = row.line;
    char num[24];
    std::snprintf(num, sizeof num, "%lld", static_cast<long long>(l + 1));
    const float w = code_font()->CalcTextSizeA(px, FLT_MAX, 0, num).x;
    // Numbers are right-aligned 18 pixels in from the gutter's right edge, leaving room for the
    // fold marker.
    dl->AddText(code_font(), px, ImVec2(right - 18 - w, yt), l == caret_line ? col(UI_TEXT_DIM) : col(UI_TEXT_FAINT), num);
    // Fold marker.
    const float mid = y + lh / 2;
    const ImVec2 hot_a(right - 14, y), hot_b(right - 2, y + lh);
    const bool hot = hovered && in_rect(m, hot_a, hot_b);
    const ImU32 marker = hot ? col(UI_TEXT) : col(UI_TEXT_DIM);
    // A folded line shows a right-pointing triangle at all times. An unfolded foldable line shows
    // a down-pointing one only while the mouse is over the gutter.
    const bool folded = is_folded(doc, l) && code_foldable_at(doc, l) != nullptr;
    bool marker_shown = folded;
    if (folded) {
      dl->AddTriangleFilled(ImVec2(right - 10.5f, mid - 4), ImVec2(right - 10.5f, mid + 4), ImVec2(right - 5, mid), marker);
    } else if (over_gutter && code_foldable_at(doc, l) != nullptr) {
      marker_shown = true;
      dl->AddTriangleFilled(ImVec2(right - 12, mid - 2.5f), ImVec2(right - 4, mid - 2.5f), ImVec2(right - 8, mid + 3), marker);
    }
    Drive_ItemRect("code.fold:" + std::to_string(l + 1), true, hot_a, hot_b);
    if (hot && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && (marker_shown || code_foldable_at(doc, l) != nullptr))
      code_fold_toggle(doc, l);
    Drive_ItemRect("code.gutter:" + std::to_string(l + 1), true, ImVec2(left, y), ImVec2(right, y + lh));
    // Breakpoints, keyed by the document's name, lines from 1.
    const bool has_breakpoint = doc->is_lua && Debug_HasBreakpoint(doc->name, l + 1);
    // The breakpoint hit area stops 16 pixels short of the right edge, clear of the fold marker,
    // and yields to the lightbulb.
    if (doc->is_lua && hovered && m.x >= left && m.x <= right - 16 && m.y >= y && m.y < y + lh && !Code_LightbulbAt(m)) {
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) Debug_ToggleBreakpoint(doc->name, l + 1);
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Right)) codeCtx.gutter_line = l + 1, codeCtx.gutter_open = true;
      if (has_breakpoint)
        if (const std::string condition = Debug_Condition(doc->name, l + 1); !condition.empty())
          UI_Tooltip("Stops when: " + condition + " (right-click to edit)");
    }
    if (const auto it = changes.find(l); it != changes.end()) {
      const float* c = it->second->colour;
      const ImU32 colour = ImGui::GetColorU32(ImVec4(c[0], c[1], c[2], c[3]));
      if (std::string_view(code_change_kind(*it->second)) == "deleted")
        dl->AddTriangleFilled(ImVec2(left, y - 4), ImVec2(left + 6, y), ImVec2(left, y + 4), colour);
      else
        dl->AddRectFilled(ImVec2(left, y), ImVec2(left + 3, y + lh), colour);
    }
    if (has_breakpoint) {
      const ImVec2 centre(left + 9, yt + px / 2);
      dl->AddCircleFilled(centre, 5, IM_COL32(235, 77, 74, 255));
      // A conditional breakpoint has a light centre.
      if (!Debug_Condition(doc->name, l + 1).empty()) dl->AddCircleFilled(centre, 2, IM_COL32(255, 220, 210, 255));
    }
    // The most severe diagnostic starting on the line.
    int64_t worst = 0;
    for (const tovek::lsp::Diagnostic& g : diags)
      if (g.range.start.line == l && (worst == 0 || g.severity < worst)) worst = std::max<int64_t>(g.severity, 1);
    if (worst != 0) dl->AddCircleFilled(ImVec2(left + 8, yt + px / 2), 3.5f, severity_col(worst));
  }
}

// Underlines of the diagnostics on the visible rows: a zigzag, or a straight
// half-transparent line for code flagged unnecessary.
void draw_diagnostics(Code_Doc* doc, const Code_Display& d, int64_t first, int64_t last,
                      const std::vector<tovek::lsp::Diagnostic>& diags) {
  if (diags.empty()) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const Buffer& b = doc->buffer;
  const float lh = GlobalCode.line_h, cw = GlobalCode.char_w;
  const int64_t first_line = d.rows[static_cast<size_t>(first)].line, last_line = d.rows[static_cast<size_t>(last)].line;
  const auto lines = static_cast<int64_t>(b.lines.size());
  for (const tovek::lsp::Diagnostic& g : diags) {
    // The end line is held to the last buffer line. Diagnostics that miss the visible lines are
    // dropped before the row loop.
    const int64_t from_line = g.range.start.line, to_line = std::min<int64_t>(g.range.end.line, lines - 1);
    if (from_line < 0 || from_line >= lines || to_line < first_line || from_line > last_line) continue;
    const bool zero_width = g.range.start.line == g.range.end.line && g.range.start.character == g.range.end.character;
    const ImU32 colour = severity_col(g.severity);
    for (int64_t r = first; r <= last; ++r) {
      const Code_Row& row = d.rows[static_cast<size_t>(r)];
      const int64_t l = row.line;
      if (l < from_line || l > to_line) continue;
      const std::string& line = b.lines[static_cast<size_t>(l)];
      const auto size = static_cast<int64_t>(line.size());
      // Server positions are UTF-16 code units and are turned into bytes of this line. Middle
      // lines of a range cover the whole line.
      const int64_t s = l == from_line ? tovek::lsp::code_byte_from_u16(line, g.range.start.character) : 0;
      const int64_t e = l == g.range.end.line ? tovek::lsp::code_byte_from_u16(line, g.range.end.character) : size;
      const int64_t row_end = std::min<int64_t>(row.end, size);
      const int64_t a = std::max(s, row.start), z = std::min(e, row_end);
      if (a > z || (a == z && !zero_width)) continue;
      // A range that begins exactly at a wrap point is drawn on the next row, not as a sliver at
      // the end of this one.
      if (a == row_end && row_end != size && !zero_width) continue;
      const auto* inlays = draw_inlays_of(doc, l);
      const Code_ColumnIndex* index = code_column_index(doc, l);
      const float x1 = GlobalCode.text_origin.x + code_row_x(line, row, a, inlays, index) * cw;
      // A zero-width range is still given one column so it stays visible.
      const float x2 = std::max(GlobalCode.text_origin.x + code_row_x(line, row, z, inlays, index) * cw, x1 + cw);
      const float y = GlobalCode.text_origin.y + static_cast<float>(r + 1) * lh - 2;
      if (g.unnecessary) {
        // The mask clears the low seven bits of the alpha byte, so an opaque 0xFF becomes 0x80.
        dl->AddLine(ImVec2(x1, y + 1), ImVec2(x2, y + 1), colour & ~(IM_COL32(0, 0, 0, 0x7F)), 1);
        continue;
      }
      float x = x1;
      bool down = true;
      while (x < x2) {
        // The zigzag alternates 3-pixel segments between y and y + 2.
        const float nx = std::min(x + 3, x2);
        dl->AddLine(ImVec2(x, down ? y : y + 2), ImVec2(nx, down ? y + 2 : y), colour, 1.2f);
        x = nx;
        down = !down;
      }
    }
  }
}

}  // namespace

// Falls back to the current ImGui font when the mono font is not loaded.
ImFont* code_font() { return GlobalFonts[GUI_FONT_MONO] != nullptr ? GlobalFonts[GUI_FONT_MONO] : ImGui::GetFont(); }

float code_font_size() {
  const float size = codeFontOverride > 0 ? codeFontOverride : GlobalSettings.font_size;
  // A positive size is held to 9..32; zero or negative gives 14.
  return size > 0 ? std::clamp(size, 9.0f, 32.0f) : 14.0f;
}

// The ruler is a 10-pixel strip just left of the vertical scroll bar, inset 2 pixels top and
// bottom.
void code_overview_rect(ImVec2 win, ImVec2 size, ImVec2* a, ImVec2* b) {
  const float right = win.x + size.x - ImGui::GetStyle().ScrollbarSize - 1;
  *a = ImVec2(right - 10, win.y + 2);
  *b = ImVec2(right, win.y + 2 + size.y - 4);
}

void code_draw(Code_Doc* doc, bool focused, ImVec2 win, ImVec2 size, float gutter) {
  // The folds are moved to their header lines first, since the display hides lines by them.
  code_reanchor_folds(doc);
  const Code_Display& d = code_display(doc);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImFont* font = code_font();
  const float px = code_font_size(), lh = GlobalCode.line_h, cw = GlobalCode.char_w;
  const Buffer& b = doc->buffer;
  const int64_t rows = static_cast<int64_t>(d.rows.size());
  // text_origin already includes the scroll, so the window top's offset from it, in rows, is the
  // first visible row. Two extra rows cover partly shown rows at both ends.
  const int64_t first = std::clamp<int64_t>(static_cast<int64_t>((win.y - GlobalCode.text_origin.y) / lh), 0, rows - 1);
  const int64_t last = std::min<int64_t>(first + static_cast<int64_t>(size.y / lh) + 2, rows - 1);
  const Cursor& primary = b.cursors.back();
  const Selection_Range psel = selection_range(primary);
  const bool no_selection = !psel.ok || psel.start == psel.end;
  static const std::vector<Code_Match> no_matches;
  const std::vector<Code_Match>& matches = GlobalCode.find.open ? code_find_all(doc, false) : no_matches;
  const float base = (lh - px) / 2;
  // The visible columns, a little wider on both sides.
  const float view_lo = (win.x - GlobalCode.text_origin.x) / cw - 2;
  const float view_hi = (win.x + size.x - GlobalCode.text_origin.x) / cw + 2;
  const int64_t tab = code_tab_width();
  Code_ColumnWalk walk;
  int64_t walk_line = -1;
  const ImU32 text_colour = col(UI_TEXT);
  const ImU32 amber = ImGui::GetColorU32(ImVec4(0.961f, 0.722f, 0.298f, 0.28f));
  // The stopped debugger's selected frame line, in the document of its file.
  // The caret word's occurrences on the visible lines, unless those hold
  // more text than a frame should walk (a line of megabytes).
  const int64_t first_line = d.rows[static_cast<size_t>(first)].line, last_line = d.rows[static_cast<size_t>(last)].line;
  size_t visible_bytes = 0;
  // The byte count of the visible lines limits the occurrence search to 1 MiB of text per frame.
  for (int64_t l = first_line; l <= last_line; ++l) visible_bytes += b.lines[static_cast<size_t>(l)].size();
  const std::vector<Code_Occurrence> occurrences = no_selection && visible_bytes <= (size_t{1} << 20)
                                                       ? code_symbol_occurrences(doc, first_line, last_line)
                                                       : std::vector<Code_Occurrence>{};
  std::string frame_file;
  int64_t frame_line = 0;
  // frame_line counts from 1; 0 means no frame line in this document.
  if (!Debug_SelectedFrame(&frame_file, &frame_line) || frame_file != doc->name) frame_line = 0;
  for (int64_t r = first; r <= last; ++r) {
    const Code_Row& row = d.rows[static_cast<size_t>(r)];
    const int64_t l = row.line;
    const std::string& line = b.lines[static_cast<size_t>(l)];
    const auto* inlays = draw_inlays_of(doc, l);
    const float y = GlobalCode.text_origin.y + static_cast<float>(r) * lh, yt = y + base;
    const int64_t row_end = std::min<int64_t>(row.end, static_cast<int64_t>(line.size()));
    // last_row marks a line's final wrapped row, where selections reach past the text and trailing
    // inlays and the fold chip go.
    const bool last_row = r + 1 >= rows || d.rows[static_cast<size_t>(r + 1)].line != l;
    const Code_ColumnIndex* index = code_column_index(doc, l);
    const auto x_of = [&](int64_t c) { return GlobalCode.text_origin.x + code_row_x(line, row, c, inlays, index) * cw; };
    if (focused && l == primary.line && no_selection)
      dl->AddRectFilled(ImVec2(win.x, y), ImVec2(win.x + size.x, y + lh), line_col(0.035f));
    if (l + 1 == frame_line)
      dl->AddRectFilled(ImVec2(win.x, y), ImVec2(win.x + size.x, y + lh),
                        ImGui::GetColorU32(ImVec4(0.961f, 0.722f, 0.298f, 0.16f)));
    for (const Code_Match& m : matches) {
      if (m.start_line != l || m.end_col < row.start || m.start_col > row_end) continue;
      const float x1 = x_of(std::max(row.start, m.start_col));
      const float x2 = std::max(x_of(std::min(row_end, m.end_col)), x1 + cw);
      dl->AddRectFilled(ImVec2(x1, y + 1), ImVec2(x2, y + lh - 1), amber, 2);
    }
    for (const Code_Occurrence& o : occurrences) {
      if (o.line != l || o.end < row.start || o.start > row_end) continue;
      const float x1 = x_of(std::max(row.start, o.start));
      const float x2 = std::max(x_of(std::min(row_end, o.end)), x1 + cw);
      dl->AddRectFilled(ImVec2(x1, y + 1), ImVec2(x2, y + lh - 1), line_col(0.10f), 2);
    }
    for (const Cursor& c : b.cursors) {
      const Selection_Range s = selection_range(c);
      if (!s.ok || s.start == s.end || l < s.start.line || l > s.end.line) continue;
      // Example: a selection starting at byte 50 on a line wrapped at 40 begins at 40 on the
      // second row.
      const int64_t from = l == s.start.line ? std::max(s.start.col, row.start) : row.start;
      const int64_t to = l == s.end.line ? std::min(s.end.col, row_end) : row_end;
      // A selection that starts past this row's end belongs to a later row of the line.
      if (l == s.start.line && s.start.col > row_end && !last_row) continue;
      if (l == s.end.line && s.end.col < row.start) continue;
      const float x1 = x_of(from);
      float x2 = std::max(x_of(to), x1 + 1);
      // A selection that goes on to a later line is widened by one column on the line's last row
      // to show the line break.
      if (l < s.end.line && last_row) x2 += cw;
      dl->AddRectFilled(ImVec2(x1, y), ImVec2(x2, y + lh), col(UI_ACCENT, 0.3f));
    }
    // Text in token colours, from one walk along the line; tokens right of
    // the view end it and tokens left of it draw nothing.
    const int64_t state = doc->line_states.start.empty() ? 0 : doc->line_states.start[static_cast<size_t>(l)];
    const Token_Lookup tokens = Token_CacheGet(&doc->token_cache, doc->language.tokenize, line, state, b.version);
    // The walk restarts only when the line changes, so the rows of one wrapped line keep walking
    // forward.
    if (walk.text != &line || walk_line != l) walk = Code_ColumnWalk{&line, tab, index}, walk_line = l;
    Row_Painter painter{line, row, inlays, walk, walk.at(row.start), view_lo, view_hi};
    int64_t at = row.start;
    const auto put = [&](int64_t from, int64_t to, ImU32 colour) {
      from = std::max(from, row.start), to = std::min(to, row_end);
      return to <= from || draw_piece(dl, font, px, painter, from, to, colour, yt);
    };
    bool more = true;
    // The tokens before the row, then those left of the view (with the text
    // before them), are passed over by binary search: the columns grow with
    // the bytes.
    const std::span<const Token> all = tokens.tokens;
    // Both binary searches rely on token starts and columns growing with the bytes, which keeps
    // the predicates monotone.
    auto t0 = std::partition_point(all.begin(), all.end(), [&](const Token& t) { return t.end <= row.start; });
    if (painter.x(row.start) < view_lo)
      t0 = std::partition_point(t0, all.end(), [&](const Token& t) {
        return t.start < row_end && painter.x(std::min(t.end, row_end)) < view_lo;
      });
    // When the last token skipped reaches into the row, its rest lies left of the view and is not
    // drawn, so drawing resumes after it.
    if (t0 != all.begin() && std::prev(t0)->end > row.start) at = std::prev(t0)->end;
    for (auto it = t0; it != all.end(); ++it) {
      const Token& t = *it;
      if (t.start >= row_end) break;
      // A false from put means the text has passed the right edge; the later tokens of the row are
      // skipped.
      if (!(more = put(at, t.start, text_colour) && put(t.start, t.end, code_token_colour(t.kind)))) break;
      at = t.end;
    }
    if (more) put(at, row_end, text_colour);
    if (inlays != nullptr)
      for (const Code_Inlay& in : *inlays) {
        // An inlay is drawn on the row holding its character. Inlays at or past the line's end go
        // on the last row.
        const bool here = in.col >= row.start && (in.col < row_end || (last_row && in.col >= row_end));
        if (!here) continue;
        // The x of the character already includes this inlay's width, so subtracting it gives the
        // inlay's own column.
        const int64_t column = static_cast<int64_t>(code_row_x(line, row, in.col, inlays, index)) - code_inlay_width(in);
        code_draw_inlay(dl, column, in, doc, l, GlobalCode.text_origin.x, yt);
      }
    // Fold chip.
    if (last_row && is_folded(doc, l)) {
      if (const Code_Block* block = code_foldable_at(doc, l)) {
        char text[48];
        std::snprintf(text, sizeof text, " \xE2\x80\xA6 %lld lines ", static_cast<long long>(block->end_line - block->start_line - 1));
        // The chip sits one column after the line's end.
        const float x = x_of(static_cast<int64_t>(line.size())) + cw;
        const float w = ImGui::CalcTextSize(text).x;
        const ImVec2 a(x, y + 2), c(x + w, y + lh - 2);
        dl->AddRectFilled(a, c, line_col(0.10f), 4);
        dl->AddText(ImVec2(x, y + (lh - ImGui::GetFontSize()) / 2), col(UI_TEXT_DIM), text);
        Drive_ItemRect("code.fold-chip:" + std::to_string(l + 1), true, a, c);
        if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && in_rect(ImGui::GetMousePos(), a, c)) {
          ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
          if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) code_fold_toggle(doc, l);
        }
      }
    }
  }
  code_draw_inline_values(doc, first, last);
  // The bracket pair at the caret: looked up only when a bracket touches
  // it, so typing elsewhere never waits for the structure.
  const auto bracket_near = [&] {
    // The line index is clamped so a stale caret line still reads a real line.
    const std::string& line = b.lines[static_cast<size_t>(std::clamp<int64_t>(primary.line, 0, static_cast<int64_t>(b.lines.size()) - 1))];
    // The bytes just before and at the caret are checked, so a caret on either side of a bracket
    // finds it.
    for (int64_t k : {primary.col - 1, primary.col}) {
      if (k < 0 || k >= static_cast<int64_t>(line.size())) continue;
      const char ch = line[static_cast<size_t>(k)];
      if (ch == '(' || ch == ')' || ch == '[' || ch == ']' || ch == '{' || ch == '}') return true;
    }
    return false;
  };
  if (no_selection && bracket_near()) {
    if (const Code_BracketPair* p = code_bracket_at(doc, primary.line, primary.col)) {
      for (const Text_Pos& at : {p->open, p->close}) {
        const int64_t r = code_row_of(doc, at.line, at.col);
        // The row of a hidden line is the last row before it, so the line check keeps a box off a
        // fold's header row.
        if (r < first || r > last || d.rows[static_cast<size_t>(r)].line != at.line) continue;
        const Code_Point q = code_screen_pos(doc, at.line, at.col);
        dl->AddRect(ImVec2(q.x - 0.5f, q.y + 1), ImVec2(q.x + cw + 0.5f, q.y + lh - 1), line_col(0.45f), 2);
      }
    }
  }
  const std::vector<tovek::lsp::Diagnostic> diags = GlobalCode.lsp.diagnostics(doc->lsp);
  draw_diagnostics(doc, d, first, last, diags);
  draw_overview(doc, code_display(doc), win, size, matches, diags);
  {
    const Code_Point p = code_screen_pos(doc, primary.line, primary.col);
    Drive_ItemRect("code.caret", false, ImVec2(p.x, p.y), ImVec2(p.x + cw, p.y + lh));
  }
  if (focused) {
    const double t = static_cast<double>(code_now_ns() - GlobalCode.caret_time) / 1e9;
    // The caret stays solid for 0.6 s after caret_time, then blinks with a period of 1/1.8 s.
    // Example: t = 1.0 gives 1 (hidden), t = 1.2 gives 2 (shown).
    if (t < 0.6 || static_cast<int64_t>(t * 1.8) % 2 == 0)
      for (const Cursor& c : b.cursors) {
        const Code_Point p = code_screen_pos(doc, c.line, c.col);
        dl->AddRectFilled(ImVec2(p.x, p.y + 1), ImVec2(p.x + 2, p.y + lh - 1), col(UI_ACCENT));
      }
  }
  // The gutter is painted after the text so text scrolled to the left is covered by it, and sticky
  // lines go last over the top.
  draw_gutter(doc, code_display(doc), first, last, win, size, gutter, diags);
  code_draw_sticky(doc, first, win, size, gutter);
}

void code_view_line(const std::string& line, float indent, int64_t* lua_state) {
  const float line_h = ImGui::GetTextLineHeight() + 3;
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float ty = p.y + (line_h - ImGui::GetFontSize()) / 2;
  const auto put = [&](int64_t from, int64_t to, ImU32 colour) {
    if (to > from)
      dl->AddText(ImVec2(p.x + indent + ImGui::CalcTextSize(line.data(), line.data() + from).x, ty), colour,
                  line.data() + from, line.data() + to);
  };
  int64_t done = 0;
  if (lua_state != nullptr) {
    // The token vector is static and reused, so repeated calls do not allocate each time.
    static std::vector<Token> tokens;
    *lua_state = tokenize_lua_line(line, *lua_state, tokens);
    for (const Token& t : tokens) {
      put(done, t.start, ImGui::GetColorU32(UI_TEXT));
      put(t.start, t.end, code_token_colour(t.kind));
      done = t.end;
    }
  }
  put(done, static_cast<int64_t>(line.size()), ImGui::GetColorU32(UI_TEXT));
  // Space for the line is reserved in the layout, plus the width of two "M" glyphs.
  ImGui::Dummy(ImVec2(indent + ImGui::CalcTextSize(line.c_str()).x + 2 * ImGui::CalcTextSize("M").x, line_h));
}
