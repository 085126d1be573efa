/*
 * Runs the Code window's find bar over one cached search of the bar's query, kept in
 * GlobalCode.find.found. code_find_all restarts that search whenever the document, its text, the
 * query or the options change. It advances the search by one budgeted slice per GUI frame, or to
 * the end on request. Step, Replace and Replace All need the complete list: while the search runs
 * they are recorded as pending, tagged with its run count. Code_DrawFindBar carries them out in
 * the frame that ends it.
 */
#include "editor/code/code_find_bar.h"

#include <imgui.h>

#include <algorithm>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/console_log.h"
#include "text_editor/buffer/cursor.h"

namespace {

Code_FindOptions bar_options() {
  const Code_Find& f = GlobalCode.find;
  return {f.match_case, f.whole_word, f.use_regex};
}

// Reads the last caret; an empty selection counts as none, so a bare caret is never taken for a
// match.
Selection_Range primary_selection(const Code_Doc* doc) {
  const Cursor& c = doc->buffer.cursors.back();
  Selection_Range r = selection_range(c);
  if (r.ok && r.start == r.end) r.ok = false;
  return r;
}

// Replaces every caret with one selection from the match's start (anchor) to its end (caret), so
// current_match finds it afterwards.
void select_match(Code_Doc* doc, const Code_Match& m) {
  Cursor c{};
  c.anchor_line = m.start_line;
  c.anchor_col = m.start_col;
  c.line = m.end_line;
  c.col = m.end_col;
  c.has_selection = true;
  doc->buffer.cursors.assign(1, c);
  doc->reveal_caret = true;
}

// The index of the match whose span equals the selection exactly, found by a linear scan; -1 when
// there is no selection or it covers anything else.
int current_match(const Code_Doc* doc, const std::vector<Code_Match>& matches) {
  const Selection_Range r = primary_selection(doc);
  if (!r.ok) return -1;
  for (size_t i = 0; i < matches.size(); ++i) {
    const Code_Match& m = matches[i];
    if (Text_Pos{m.start_line, m.start_col} == r.start && Text_Pos{m.end_line, m.end_col} == r.end)
      return static_cast<int>(i);
  }
  return -1;
}

std::string replacement_for(const Code_Doc* doc, const Code_Match& m) {
  // The whole line is passed so that anchors and \b see the text around the match.
  const std::string& line = doc->buffer.lines[static_cast<size_t>(m.start_line)];
  return code_replacement_text(GlobalCode.find.query, bar_options(), line, static_cast<size_t>(m.start_col),
                               static_cast<size_t>(m.end_col), GlobalCode.find.replace_text);
}

}  // namespace

const std::vector<Code_Match>& code_find_all(Code_Doc* doc, bool whole) {
  Code_Find& f = GlobalCode.find;
  Code_Find::Found& c = f.found;
  const Code_FindOptions options = bar_options();
  const Buffer& b = doc->buffer;
  // Any change discards the cached matches and starts a new search. runs is bumped so that
  // commands waiting on the old search are dropped, and frame = -1 lets the next call run a slice
  // at once.
  if (c.doc != doc || c.path != doc->path || c.version != b.version || c.line_count != b.lines.size() ||
      c.query != f.query || c.options.match_case != options.match_case ||
      c.options.whole_word != options.whole_word || c.options.regex != options.regex) {
    c.doc = doc;
    c.path = doc->path;
    c.version = b.version;
    c.line_count = b.lines.size();
    c.query = f.query;
    c.options = options;
    c.matches.clear();
    c.invalid = c.cut = false;
    c.cut_lines = 0;
    c.search = std::make_shared<Code_FindSearch>(f.query, options);
    c.done = false;
    c.frame = -1;
    ++c.runs;
  }
  // -2 stands for the frame when there is no ImGui context.
  const int frame = ImGui::GetCurrentContext() != nullptr ? ImGui::GetFrameCount() : -2;
  // Outside whole mode, at most one slice runs per GUI frame, however often this is called.
  if (!c.done && (whole || c.frame != frame)) {
    c.frame = frame;
    Code_FindResult r;
    // The matches are moved into the result and back, so each slice appends without copying the
    // list. cut_lines is seeded so that step's count adds up across slices, and cut stays set once
    // any slice was cut.
    r.matches = std::move(c.matches);
    r.cut_lines = c.cut_lines;
    c.done = c.search->step(b.lines, whole ? UINT64_MAX : f.frame_work, &r);
    c.matches = std::move(r.matches);
    c.invalid = r.invalid;
    c.cut = c.cut || r.cut;
    c.cut_lines = r.cut_lines;
    // A finished search is released; after that code_find_searching is false and next_line is not
    // read.
    if (c.done) c.search.reset();
  }
  f.regex_invalid = c.invalid;
  f.regex_cut = c.cut;
  return c.matches;
}

bool code_find_searching() { return !GlobalCode.find.found.done; }

namespace {

// This frame's slice of the bar's search; true when the search has ended
// and its matches are all there. Otherwise `kind` waits for it: the frame
// whose slice ends the search carries it out (run_pending).
bool search_ended_or_wait(Code_Doc* doc, Code_Find::Pending kind, int direction) {
  Code_Find& f = GlobalCode.find;
  code_find_all(doc, false);
  if (f.found.done) return true;
  // Only one command waits at a time: a later request replaces an earlier one.
  f.pending = {kind, direction, doc, f.found.runs};
  return false;
}

void run_pending(EditorState* state, Code_Doc* doc) {
  Code_Find& f = GlobalCode.find;
  const Code_Find::Waiting w = f.pending;
  if (w.kind == Code_Find::Pending::None) return;
  if (w.doc != doc || w.runs != f.found.runs) {
    f.pending = {};  // another search began: what waited for the old one is dropped
    return;
  }
  if (!f.found.done) return;
  // Cleared before dispatch because the command may record a new wait. For example, Replace edits
  // the text, and its follow-up step starts a new search and waits for it.
  f.pending = {};
  switch (w.kind) {
    case Code_Find::Pending::Step: Code_CmdFindStep(doc, w.direction); break;
    case Code_Find::Pending::Replace: Code_CmdReplaceCurrent(doc); break;
    case Code_Find::Pending::ReplaceAll: Code_ReplaceAll(state, doc); break;
    case Code_Find::Pending::None: break;
  }
}

}  // namespace

std::string code_selection_text(const Code_Doc* doc) {
  // Reads the first caret, while the bar's commands use the last. from is clamped to the line and
  // a reversed span copies nothing: (0,2)-(1,3) over "abcd","efgh" gives "cd\nefg".
  const Selection_Range r = selection_range(doc->buffer.cursors.front());
  if (!r.ok || r.start == r.end) return {};
  std::string out;
  for (int64_t l = r.start.line; l <= r.end.line; ++l) {
    const std::string& line = doc->buffer.lines[static_cast<size_t>(l)];
    const size_t from = l == r.start.line ? static_cast<size_t>(r.start.col) : 0;
    const size_t to = l == r.end.line ? static_cast<size_t>(r.end.col) : line.size();
    if (l > r.start.line) out += '\n';
    out.append(line, std::min(from, line.size()), to > from ? to - from : 0);
  }
  return out;
}

void Code_CmdFind(Code_Doc* doc, bool replace) {
  Code_Find& f = GlobalCode.find;
  f.open = true;
  f.replace_shown = replace;
  f.focus = true;
  if (doc == nullptr) return;
  const Cursor& c = doc->buffer.cursors.back();
  const Selection_Range r = primary_selection(doc);
  std::string taken;
  // A selection inside one line is taken as it is. Otherwise, including a multi-line selection,
  // the run of word bytes around the last caret is taken: a caret inside "foo_bar" gives
  // "foo_bar".
  if (r.ok && r.start.line == r.end.line) {
    taken = doc->buffer.lines[static_cast<size_t>(r.start.line)].substr(
        static_cast<size_t>(r.start.col), static_cast<size_t>(r.end.col - r.start.col));
  } else {
    const std::string& line = doc->buffer.lines[static_cast<size_t>(c.line)];
    size_t a = std::min(static_cast<size_t>(c.col), line.size()), e = a;
    while (a > 0 && is_word_byte(static_cast<unsigned char>(line[a - 1]))) --a;
    while (e < line.size() && is_word_byte(static_cast<unsigned char>(line[e]))) ++e;
    taken = line.substr(a, e - a);
  }
  // When there is nothing to take, the old query stays. The 255-byte cut keeps the query within
  // the bar's 256-byte input buffer.
  if (taken.empty()) return;
  f.query = taken.substr(0, 255);
}

void Code_CmdFindStep(Code_Doc* doc, int direction) {
  if (doc == nullptr) return;
  // An empty query is first filled from the caret; if it is still empty, nothing happens.
  if (GlobalCode.find.query.empty()) {
    Code_CmdFind(doc, false);
    if (GlobalCode.find.query.empty()) return;
  }
  GlobalCode.find.open = true;
  if (!search_ended_or_wait(doc, Code_Find::Pending::Step, direction)) return;
  const std::vector<Code_Match> matches = code_find_all(doc);
  if (matches.empty()) return;
  const Cursor& c = doc->buffer.cursors.back();
  Text_Pos ref{c.line, c.col};
  // With a selection, a forward step starts from its end and a backward one from its start, so the
  // selected match itself is skipped.
  if (const Selection_Range r = primary_selection(doc); r.ok) ref = direction > 0 ? r.end : r.start;
  const Code_Match* pick = nullptr;
  if (direction > 0) {
    // Forward picks the first match starting at or after ref, wrapping to the first; backward
    // picks the last match starting before ref, wrapping to the last. With matches at columns 2, 8
    // and 14 and [8,11) selected, Next gives 14 and Prev gives 2.
    for (const Code_Match& m : matches)
      if (Text_Pos{m.start_line, m.start_col} >= ref) {
        pick = &m;
        break;
      }
    if (pick == nullptr) pick = &matches.front();
  } else {
    for (auto it = matches.rbegin(); it != matches.rend(); ++it)
      if (Text_Pos{it->start_line, it->start_col} < ref) {
        pick = &*it;
        break;
      }
    if (pick == nullptr) pick = &matches.back();
  }
  select_match(doc, *pick);
}

void Code_CmdReplaceCurrent(Code_Doc* doc) {
  if (doc == nullptr) return;
  if (!search_ended_or_wait(doc, Code_Find::Pending::Replace, +1)) return;
  const std::vector<Code_Match> matches = code_find_all(doc);
  // Only a selection that is exactly a match is replaced; otherwise the command just steps to the
  // next match.
  if (const int i = current_match(doc, matches); i >= 0) {
    const Code_Match& m = matches[static_cast<size_t>(i)];
    // The text is worked out before the deletion, since it reads the line being changed.
    const std::string text = replacement_for(doc, m);
    Buffer* b = &doc->buffer;
    const int64_t group = buffer_begin_group(b);
    buffer_delete_range(b, {m.start_line, m.start_col}, {m.end_line, m.end_col}, group);
    const Text_Pos end = buffer_insert_text(b, m.start_line, m.start_col, text, group);
    code_set_single_cursor(doc, end);
  }
  // Steps on from the caret after the inserted text. The edit changed the version, so this step
  // may wait for a new search.
  Code_CmdFindStep(doc, +1);
}

void Code_ReplaceAll(EditorState* state, Code_Doc* doc) {
  if (doc == nullptr) return;
  if (!search_ended_or_wait(doc, Code_Find::Pending::ReplaceAll, +1)) return;
  const std::vector<Code_Match> matches = code_find_all(doc);
  if (matches.empty()) return;
  std::vector<std::string> texts;
  texts.reserve(matches.size());
  // Every replacement is computed before any edit, since each reads its line as it was searched.
  for (const Code_Match& m : matches) texts.push_back(replacement_for(doc, m));
  Buffer* b = &doc->buffer;
  const int64_t group = buffer_begin_group(b);
  // Applied from the last match back so that earlier columns stay valid. Take 3-byte matches at
  // columns 2 and 8 of one line, each replaced by 5 bytes: doing column 2 first would move the
  // other to column 10.
  for (size_t i = matches.size(); i-- > 0;) {
    const Code_Match& m = matches[i];
    buffer_delete_range(b, {m.start_line, m.start_col}, {m.end_line, m.end_col}, group);
    buffer_insert_text(b, m.start_line, m.start_col, texts[i], group);
  }
  code_set_single_cursor(doc, {matches.front().start_line, matches.front().start_col});
  doc->reveal_caret = true;
  if (state != nullptr)
    Editor_Log(state, Editor_LogLevel::Info, "Replaced %d occurrence(s)", static_cast<int>(matches.size()));
}

std::string code_match_count(int count) { return std::to_string(count) + (count == 1 ? " match" : " matches"); }

void Code_DrawFindBar(EditorState* state, Code_Doc* doc) {
  Code_Find& f = GlobalCode.find;
  if (!f.open || doc == nullptr) {
    f.active = false;
    f.pending = {};  // closing the bar cancels what waited for its search
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(8, 5));
  ImGui::SetCursorPosX(8);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
  // This frame's slice comes first, so a pending command runs in the frame that ends the search.
  // The list is fetched again afterwards because the command may have edited the text and
  // restarted the search.
  code_find_all(doc, false);
  run_pending(state, doc);
  const std::vector<Code_Match>& matches = code_find_all(doc, false);
  const int current = current_match(doc, matches);
  if (f.focus) {
    f.focus = false;
    ImGui::SetKeyboardFocusHere();
  }
  bool any_active = false;
  char query[256];
  // The query goes through a fixed buffer each frame and is written back after the field, so
  // typing changes f.query and the next code_find_all starts a new search.
  std::snprintf(query, sizeof query, "%s", f.query.c_str());
  ImGui::SetNextItemWidth(260);
  if (ImGui::InputTextWithHint("##code_find", "Find", query, sizeof query, ImGuiInputTextFlags_EnterReturnsTrue)) {
    // Enter steps to the next match, or to the previous one with Shift, and keeps focus in the
    // field for repeated presses.
    Code_CmdFindStep(doc, ImGui::GetIO().KeyShift ? -1 : +1);
    f.focus = true;
  }
  f.query = query;
  any_active |= ImGui::IsItemActive();
  Drive_Item("code.find-input");
  const auto toggle = [](const char* label, const char* id, const char* tip, bool* on) {
    ImGui::SameLine(0, 2);
    // The click flips the option after the colour is pushed: the pop
    // follows what was pushed, not the new state.
    const bool lit = *on;
    if (lit) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
    char full[64];
    std::snprintf(full, sizeof full, "%s##%s", label, id);
    if (ImGui::Button(full, ImVec2(26, 0))) *on = !*on;
    if (lit) ImGui::PopStyleColor();
    Drive_Item(id);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tip);
  };
  ImGui::SameLine(0, 4);
  ImGui::Dummy(ImVec2(0, 0));
  toggle("Aa", "code.find-case", "Match case", &f.match_case);
  toggle("ab", "code.find-word", "Whole word", &f.whole_word);
  toggle(".*", "code.find-regex", "Regular expression", &f.use_regex);
  ImGui::SameLine(0, 8);
  ImGui::AlignTextToFramePadding();
  // Shows the first case that applies: invalid expression, empty query, progress while searching
  // (the search is still held then), cut lines, the current match's position, the count, or no
  // results.
  if (f.regex_invalid) ImGui::TextColored(ImVec4(0.93f, 0.33f, 0.33f, 1), "Invalid regex");
  else if (f.query.empty()) ImGui::TextUnformatted("");
  else if (code_find_searching())
    ImGui::TextDisabled("Searching... %d found (line %d of %d)", static_cast<int>(matches.size()),
                        static_cast<int>(f.found.search->next_line()), static_cast<int>(doc->buffer.lines.size()));
  else if (f.regex_cut)
    ImGui::TextColored(ImVec4(0.95f, 0.75f, 0.3f, 1), "%d found, search cut short on %d line(s): the regex is too costly",
                       static_cast<int>(matches.size()), static_cast<int>(f.found.cut_lines));
  else if (!matches.empty() && current >= 0)
    ImGui::TextDisabled("%d of %d", current + 1, static_cast<int>(matches.size()));
  else if (!matches.empty()) ImGui::TextDisabled("%s", code_match_count(static_cast<int>(matches.size())).c_str());
  else ImGui::TextColored(ImVec4(0.95f, 0.75f, 0.3f, 1), "No results");
  ImGui::SameLine(0, 8);
  if (ImGui::Button("Prev##code.find-prev")) Code_CmdFindStep(doc, -1);
  Drive_Item("code.find-prev");
  ImGui::SameLine(0, 2);
  if (ImGui::Button("Next##code.find-next")) Code_CmdFindStep(doc, +1);
  Drive_Item("code.find-next");
  toggle("R", "code.find-toggle-replace", "Replace", &f.replace_shown);
  ImGui::SameLine(0, 2);
  bool closed = false;
  if (ImGui::Button("x##code.find-close")) closed = true;
  Drive_Item("code.find-close");
  if (f.replace_shown) {
    ImGui::SetCursorPosX(8);
    char repl[256];
    std::snprintf(repl, sizeof repl, "%s", f.replace_text.c_str());
    ImGui::SetNextItemWidth(260);
    if (ImGui::InputTextWithHint("##code_replace", "Replace", repl, sizeof repl,
                                 ImGuiInputTextFlags_EnterReturnsTrue))
      Code_CmdReplaceCurrent(doc);
    f.replace_text = repl;
    any_active |= ImGui::IsItemActive();
    Drive_Item("code.replace-input");
    ImGui::SameLine(0, 4);
    if (ImGui::Button("Replace##code.replace-one")) Code_CmdReplaceCurrent(doc);
    Drive_Item("code.replace-one");
    ImGui::SameLine(0, 4);
    if (ImGui::Button("Replace All##code.replace-all")) Code_ReplaceAll(state, doc);
    Drive_Item("code.replace-all");
  }
  ImGui::PopStyleVar();
  // Escape closes the bar while one of its fields is being edited, or while the window is focused
  // but its text is not. Closing asks for text focus back.
  const bool escape_here = any_active || (GlobalCode.window_focused && !GlobalCode.text_focused);
  if (escape_here && ImGui::IsKeyPressed(ImGuiKey_Escape, false)) closed = true;
  if (closed) {
    f.open = false;
    GlobalCode.focus_request = true;
  }
  // true only while a field of the bar is being edited and the bar is not closing this frame.
  f.active = any_active && !closed;
  ImGui::Dummy(ImVec2(0, 2));
}
