/*
 * Copy, cut and paste for code documents, with a clipboard history picker and copy-path and
 * Markdown commands. code_clipboard_set writes the system clipboard, remembers the last text and
 * whether it was whole lines, and keeps non-blank texts most recent first without duplicates.
 * code_paste_text uses that memory to insert whole lines above the caret's line while the
 * clipboard still holds a whole-line copy, gives each caret its own line when the line and caret
 * counts match, and re-indents multi-line text pasted after only blanks. Copy and paste walk
 * carets in the same sorted order, so a multi-caret copy pastes back line for line.
 */
#include "editor/code/code_clipboard.h"

#include <imgui.h>

#include <algorithm>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_find_bar.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/console_log.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/line_commands.h"

Code_Clip clip;

namespace {

// True for empty text too, so an empty copy never enters the history.
bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

bool any_selection(const Buffer& b) {
  for (const Cursor& c : b.cursors) {
    const Selection_Range r = selection_range(c);
    if (r.ok && r.start != r.end) return true;
  }
  return false;
}

// Lines between the ends are copied whole and joined by newlines, with none after the last.
std::string range_text(const Buffer& b, Text_Pos s, Text_Pos e) {
  std::string out;
  for (int64_t l = s.line; l <= e.line; ++l) {
    const std::string& line = b.lines[static_cast<size_t>(l)];
    const size_t from = l == s.line ? static_cast<size_t>(s.col) : 0;
    const size_t to = l == e.line ? static_cast<size_t>(e.col) : line.size();
    if (to > from) out.append(line, from, to - from);
    if (l < e.line) out += '\n';
  }
  return out;
}

std::vector<std::string_view> clip_lines(std::string_view text) {
  // One trailing newline is dropped first, so "a\nb\n" gives two lines, not three; empty text
  // gives one empty line.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::string_view> out;
  size_t at = 0;
  for (;;) {
    const size_t nl = text.find('\n', at);
    out.push_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  return out;
}

// The text re-indented for a caret preceded by `indent` only.
std::string reindent(std::string_view text, std::string_view indent) {
  std::vector<std::string_view> lines;
  size_t at = 0;
  for (;;) {
    const size_t nl = text.find('\n', at);
    lines.push_back(text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at));
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  // The common indent is the least leading-blank count over non-blank lines, or 0 when every line
  // is blank.
  size_t m = SIZE_MAX;
  for (std::string_view l : lines)
    if (!blank(l)) m = std::min(m, leading_blanks(l).size());
  if (m == SIZE_MAX) m = 0;
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view l = lines[i];
    // Blank lines may hold fewer blanks than `m`, hence the min.
    l.remove_prefix(std::min(m, leading_blanks(l).size()));
    // The first line gets no indent because the caret already follows it: with a tab as indent, "
    // a\n    b" becomes "a", a newline, a tab and "  b".
    if (i > 0) {
      out += '\n';
      if (!blank(l)) out += indent;
    }
    out += l;
  }
  return out;
}

}  // namespace

void code_clipboard_set(std::string_view text, bool whole_line) {
  const std::string copy(text);
  ImGui::SetClipboardText(copy.c_str());
  clip.last_text = copy;
  clip.last_whole_line = whole_line;
  // Blank text still becomes the clipboard and the last copied text, but never a history entry.
  if (blank(copy)) return;
  auto& h = clip.history;
  // An equal older entry is removed, so the text moves to the front instead of showing twice.
  h.erase(std::remove_if(h.begin(), h.end(), [&](const Code_ClipEntry& e) { return e.text == copy; }), h.end());
  h.insert(h.begin(), Code_ClipEntry{copy, whole_line});
  if (h.size() > CODE_CLIP_HISTORY) h.resize(CODE_CLIP_HISTORY);
}

void code_paste_text(Code_Doc* doc, std::string_view text) {
  Buffer* b = &doc->buffer;
  const std::vector<std::string_view> lines = clip_lines(text);
  Caret_Edits ed(b, buffer_begin_group(b));
  const std::vector<int> order = buffer_sorted_cursor_indices(b);  // last in the text first
  // Each caret gets its own line only with two or more carets and exactly as many lines.
  const bool per_caret = b->cursors.size() >= 2 && lines.size() == b->cursors.size();
  // Whole-line paste needs the clipboard to still hold the text last copied as whole lines and no
  // caret to have a selection.
  const bool whole = clip.last_whole_line && text == clip.last_text && !any_selection(*b);
  for (size_t k = 0; k < order.size(); ++k) {
    const int i = order[k];
    Cursor* c = &b->cursors[static_cast<size_t>(i)];
    if (whole) {
      // Per-caret lines lost their newline in clip_lines, so it is put back.
      const std::string piece = per_caret ? std::string(lines[k]) + "\n" : std::string(text);
      const int64_t col = c->col, line = c->line;
      // The text goes in at column 0 of the caret's line, pushing that line down; the caret
      // follows it to end.line and keeps its column.
      const Text_Pos end = ed.insert(i, {line, 0}, piece);
      c = &b->cursors[static_cast<size_t>(i)];
      c->line = end.line, c->col = col, c->has_selection = false;
      c->anchor_line = c->line, c->anchor_col = c->col;
      ed.done(i);
      continue;
    }
    const Selection_Range r = selection_range(*c);
    if (r.ok && r.start != r.end) {
      ed.erase(i, r.start, r.end);
      c = &b->cursors[static_cast<size_t>(i)];
      c->line = r.start.line, c->col = r.start.col;
    }
    c->has_selection = false;
    std::string piece = per_caret ? std::string(lines[k]) : std::string(text);
    // Only text pasted whole, spanning lines, is re-indented, and only when nothing but blanks
    // precede the caret.
    if (!per_caret && piece.find('\n') != std::string::npos) {
      const std::string& line = b->lines[static_cast<size_t>(c->line)];
      const std::string_view before(line.data(), static_cast<size_t>(c->col));
      if (leading_blanks(before).size() == before.size()) piece = reindent(piece, before);
    }
    const Text_Pos end = ed.insert(i, {c->line, c->col}, piece);
    c = &b->cursors[static_cast<size_t>(i)];
    c->line = c->anchor_line = end.line;
    c->col = c->anchor_col = end.col;
    ed.done(i);
  }
  b->typing_group = 0;
}

void Code_CmdCopy(Code_Doc* doc, bool cut) {
  Buffer* b = &doc->buffer;
  // With no selection anywhere, each caret copies its whole line and the copy is marked
  // whole-line.
  const bool whole = !any_selection(*b);
  std::string text;
  const std::vector<int> order = buffer_sorted_cursor_indices(b);
  for (size_t k = 0; k < order.size(); ++k) {
    // Carets without a selection still add an empty line between the others when some caret has
    // one.
    if (k > 0) text += '\n';
    const Cursor& c = b->cursors[static_cast<size_t>(order[k])];
    if (whole) {
      text += b->lines[static_cast<size_t>(c.line)];
    } else {
      const Selection_Range r = selection_range(c);
      if (r.ok && r.start != r.end) text += range_text(*b, r.start, r.end);
    }
  }
  // The trailing newline makes the copy a run of complete lines, which clip_lines strips again on
  // paste.
  if (whole) text += '\n';
  code_clipboard_set(text, whole);
  if (!cut) return;
  if (whole) {
    buffer_delete_lines(b);
  } else {
    Caret_Edits ed(b, buffer_begin_group(b));
    // Order puts the last caret in the text first, so erasing later text first leaves the earlier
    // carets' positions valid.
    for (int i : order) {
      const Selection_Range r = selection_range(b->cursors[static_cast<size_t>(i)]);
      if (r.ok && r.start != r.end) {
        ed.erase(i, r.start, r.end);
        Cursor& c = b->cursors[static_cast<size_t>(i)];
        c.line = c.anchor_line = r.start.line;
        c.col = c.anchor_col = r.start.col;
      }
      b->cursors[static_cast<size_t>(i)].has_selection = false;
      ed.done(i);
    }
  }
}

void Code_CmdPaste(Code_Doc* doc) {
  const char* got = ImGui::GetClipboardText();
  if (got == nullptr || *got == 0) return;
  std::string text(got);
  // Each CRLF becomes LF by erasing its carriage return; a lone carriage return stays.
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  code_paste_text(doc, text);
}

void Code_CmdClipboardHistory(Code_Doc* doc) {
  if (doc == nullptr || clip.history.empty()) return;
  clip.picker_open = true;
  clip.picker_index = 0;
}

void Code_CmdCopyPath(EditorState* state, Code_Doc* doc, int kind) {
  std::string text = kind == 1 ? doc->path : doc->name;
  // Kind 2 appends the first caret's line, counted from 1.
  if (kind == 2) text += ":" + std::to_string(doc->buffer.cursors.front().line + 1);
  ImGui::SetClipboardText(text.c_str());
  Editor_Log(state, Editor_LogLevel::Info, "Copied %s", text.c_str());
}

void Code_CmdCopyMarkdown(Code_Doc* doc) {
  std::string text = code_selection_text(doc);
  if (text.empty()) return;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Marked not whole-line, so pasting it inserts at the caret.
  code_clipboard_set("```" + std::string(doc->is_lua ? "lua" : "") + "\n" + text + "\n```\n", false);
}

std::string code_clip_label(std::string_view text) {
  const size_t from = text.find_first_not_of(" \t\r\n\f\v");
  std::string_view t = from == std::string_view::npos ? std::string_view() : text.substr(from);
  const size_t to = t.find_last_not_of(" \t\r\n\f\v");
  t = to == std::string_view::npos ? std::string_view() : t.substr(0, to + 1);
  std::string first(t.substr(0, t.find('\n')));
  // First lines of 71 bytes or more are cut to 68 bytes plus a three-byte suffix.
  if (first.size() >= 71) first = first.substr(0, 68) + "\xE2\x80\xA6";
  std::string_view body = text;
  // A trailing newline is not counted: "a\nb\nc\n" is labelled "a   (+2 lines)".
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  const auto more = std::count(body.begin(), body.end(), '\n');
  if (more > 0) first += "   (+" + std::to_string(more) + " lines)";
  return first;
}

void code_draw_clip_picker(Code_Doc* doc) {
  // `picker_open` is a one-shot request: the popup is placed just below the first caret's line and
  // opened once.
  if (clip.picker_open) {
    clip.picker_open = false;
    const Cursor& c = doc->buffer.cursors.front();
    const Code_Point p = code_screen_pos(doc, c.line, c.col);
    ImGui::SetNextWindowPos(ImVec2(p.x, p.y + GlobalCode.line_h + 2));
    ImGui::OpenPopup("##clip_history");
  }
  ImGui::SetNextWindowSizeConstraints(ImVec2(320, 0), ImVec2(560, 420));
  if (!ImGui::BeginPopup("##clip_history")) return;
  ImGui::TextDisabled("\xEF\x83\xAA  Clipboard history - Enter pastes");
  const int n = static_cast<int>(clip.history.size());
  if (n > 0) {
    // Arrow keys wrap, so Up from 0 goes to n - 1.
    if (ImGui::IsKeyPressed(ImGuiKey_DownArrow)) clip.picker_index = (clip.picker_index + 1) % n;
    if (ImGui::IsKeyPressed(ImGuiKey_UpArrow)) clip.picker_index = (clip.picker_index + n - 1) % n;
  }
  int chosen = -1;
  ImGui::PushFont(code_font(), 0);
  for (int i = 0; i < n; ++i) {
    // The "##clip" suffix gives each row its own ImGui id even when two labels read the same.
    const std::string label = code_clip_label(clip.history[static_cast<size_t>(i)].text) + "##clip" + std::to_string(i);
    if (ImGui::Selectable(label.c_str(), i == clip.picker_index)) chosen = i;
    Drive_Item("clip.item:" + std::to_string(i));
    // Scrolls so the highlighted row stays visible while the keys move it.
    if (i == clip.picker_index && !ImGui::IsItemVisible()) ImGui::SetScrollHereY(0.5f);
  }
  ImGui::PopFont();
  if (n > 0 && (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter)))
    chosen = clip.picker_index;
  if (chosen >= 0 && chosen < n) {
    // The entry is copied out because code_clipboard_set erases and reinserts history entries,
    // which would move it under a reference.
    const Code_ClipEntry entry = clip.history[static_cast<size_t>(chosen)];
    // Setting it again moves it to the front and makes it the last copied text, so a whole-line
    // entry pastes as whole lines.
    code_clipboard_set(entry.text, entry.whole_line);
    code_paste_text(doc, entry.text);
    code_merge_cursors(doc);
    doc->reveal_caret = true;
    ImGui::CloseCurrentPopup();
  } else if (ImGui::IsKeyPressed(ImGuiKey_Escape)) {
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
