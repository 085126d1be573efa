/*
 * Keeps a timestamped copy of each saved script and offers a modal window to browse and restore
 * the copies. code_history_snapshot writes the copy into a per-script folder and prunes the
 * oldest. Code_CmdLocalHistory lists that folder into the global hist and asks for the window.
 * Code_HistoryRender draws the list and the selected copy each frame, loading text through
 * code_history_select, which reads a file only when the selection changes. Restore goes through
 * code_replace_text, which swaps in the text as one undo group covering only the part that
 * differs; hist.doc is checked against the open documents before each use.
 */
#include "editor/code/code_history.h"

#include <dirent.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/osx/files.h"

// The one Local History window's state, shared by every function here; it holds one document's
// history at a time.
Code_History hist;

namespace {

int64_t wall_ms() {
  // When GlobalCode.wall_ms is set, it replaces the system clock.
  if (GlobalCode.wall_ms) return GlobalCode.wall_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool doc_alive(const Code_Doc* doc) {
  return std::any_of(GlobalCode.docs.begin(), GlobalCode.docs.end(), [&](const auto& d) { return d.get() == doc; });
}

void hist_clear() {
  hist.entries.clear();
  hist.loaded_text.clear();
  // -1 makes the next code_history_select read its file, even for index 0.
  hist.loaded_index = -1;
  hist.loaded_ok = false;
}

}  // namespace

std::string history_dir(std::string_view project_dir, std::string_view name) {
  std::string flat;
  // Each "/" becomes "__": "ui/menu.lua" is kept in "<project>/.tovek/history/ui__menu.lua".
  for (char c : name) flat += c == '/' ? std::string("__") : std::string(1, c);
  return std::string(project_dir) + "/.tovek/history/" + flat;
}

std::vector<std::string> history_list(const std::string& folder) {
  std::vector<std::string> out;
  DIR* d = opendir(folder.c_str());
  // A missing folder gives an empty list.
  if (d == nullptr) return out;
  while (const dirent* e = readdir(d)) {
    const std::string_view n = e->d_name;
    if (n.size() > 3 && n.ends_with(".lua")) out.emplace_back(n);
  }
  closedir(d);
  // The names are fixed-width digit fields, so byte order is time order, and descending order puts
  // the newest first.
  std::sort(out.begin(), out.end(), std::greater<>());
  return out;
}

std::string history_file_name(int64_t unix_ms) {
  // Seconds and milliseconds come from the same value: 1234 ms gives a seconds field of 01 and the
  // suffix "-234". Two snapshots in one millisecond share a name, so the later replaces the
  // earlier.
  const std::time_t secs = static_cast<std::time_t>(unix_ms / 1000);
  std::tm t{};
  gmtime_r(&secs, &t);
  char name[48];
  std::snprintf(name, sizeof name, "%04d%02d%02d-%02d%02d%02d-%03d.lua", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(unix_ms % 1000));
  return name;
}

std::string history_label(std::string_view n) {
  // Reads fixed offsets of "YYYYMMDD-HHMMSS...": year, month and day, then hour, minute and second
  // after the '-' at byte 8; the milliseconds are not shown.
  if (n.size() < 15) return std::string(n);
  return std::string(n.substr(0, 4)) + "-" + std::string(n.substr(4, 2)) + "-" + std::string(n.substr(6, 2)) + "  " +
         std::string(n.substr(9, 2)) + ":" + std::string(n.substr(11, 2)) + ":" + std::string(n.substr(13, 2));
}

void code_history_snapshot(const EditorState* state, const Code_Doc* doc) {
  if (state == nullptr || state->projectDir.empty()) return;
  // The folder is keyed by the document's name, the same key Code_CmdLocalHistory and
  // code_history_select look up.
  const std::string folder = history_dir(state->projectDir, doc->name);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string error;
  // A failed write is not reported.
  File_WriteAtomic(folder + "/" + history_file_name(wall_ms()), buffer_to_string(&doc->buffer), &error);
  const std::vector<std::string> names = history_list(folder);
  // The list is read again after the write, so the new copy counts among the newest kept; the
  // names past CODE_HISTORY_KEEP, the oldest, are removed.
  for (size_t i = CODE_HISTORY_KEEP; i < names.size(); ++i) std::remove((folder + "/" + names[i]).c_str());
}

void Code_CmdLocalHistory(EditorState* state, Code_Doc* doc) {
  if (doc == nullptr) return;
  // Cleared first, so a stale list or text never shows for another document.
  hist_clear();
  if (!state->projectDir.empty()) hist.entries = history_list(history_dir(state->projectDir, doc->name));
  if (hist.entries.empty()) {
    Editor_Log(state, Editor_LogLevel::Info, "No local history for %s yet (it is kept when you save)", doc->name.c_str());
    return;
  }
  hist.doc = doc;
  hist.selected = 0;
  hist.open_request = true;
  // Loads the newest copy before the window first draws.
  code_history_select(state, 0);
}

void code_history_select(const EditorState* state, int index) {
  const int n = static_cast<int>(hist.entries.size());
  if (n == 0 || hist.doc == nullptr) return;
  // Wraps both ways: with 5 entries, -1 selects 4 and 5 selects 0, so Up on the first entry goes
  // to the last.
  hist.selected = ((index % n) + n) % n;
  if (hist.loaded_index == hist.selected) return;
  // Set before reading, so a file that fails to read is not read again every frame.
  hist.loaded_index = hist.selected;
  hist.loaded_text.clear();
  const std::string path = history_dir(state->projectDir, hist.doc->name) + "/" + hist.entries[static_cast<size_t>(hist.selected)];
  hist.loaded_ok = File_ReadAll(path, &hist.loaded_text);
  if (!hist.loaded_ok) hist.loaded_text.clear();
}

bool code_history_restore(EditorState* state) {
  // A snapshot that could not be read restores nothing: emptying the
  // document would lose its text.
  if (hist.doc == nullptr || !doc_alive(hist.doc) || !hist.loaded_ok || hist.loaded_index < 0) return false;
  // One undo group; the document is left unsaved.
  code_replace_text(hist.doc, hist.loaded_text);
  Editor_Log(state, Editor_LogLevel::Info, "Restored %s from %s (not saved; Undo goes back)", hist.doc->name.c_str(),
             hist.entries[static_cast<size_t>(hist.loaded_index)].c_str());
  GlobalCode.focus_request = true;
  return true;
}

namespace {

// The text position of byte `offset` of the buffer's joined text.
Text_Pos pos_of_offset(const Buffer* b, std::string_view joined, size_t offset) {
  int64_t line = 0;
  size_t start = 0;
  for (size_t i = 0; i < offset; ++i)
    if (joined[i] == '\n') ++line, start = i + 1;
  return buffer_clamp(b, {line, static_cast<int64_t>(offset - start)});
}

// Whether a cut at `at` would split a UTF-8 character or a CR LF pair.
bool inside_character(std::string_view text, size_t at) {
  if (at == 0 || at >= text.size()) return false;
  // A UTF-8 continuation byte (10xxxxxx), or an LF right after a CR; for example, a cut between
  // the two bytes of a two-byte character falls inside it.
  return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80 || (text[at] == '\n' && text[at - 1] == '\r');
}

}  // namespace

void code_replace_text(Code_Doc* doc, std::string_view text) {
  Buffer* b = &doc->buffer;
  // Saved before the edit moves them and put back afterwards.
  const std::vector<Cursor> carets = b->cursors;
  // Only the part between the common beginning and the common end is
  // replaced, so that Undo brings the carets back to the change and not to
  // the end of the document.
  const std::string old = buffer_to_string(b);
  // The common beginning is stepped back to a character boundary in both texts, and so is the
  // common end below.
  size_t head = 0;
  const size_t shorter = std::min(old.size(), text.size());
  while (head < shorter && old[head] == text[head]) ++head;
  while (head > 0 && (inside_character(old, head) || inside_character(text, head))) --head;
  size_t tail = 0;
  while (tail < shorter - head && old[old.size() - 1 - tail] == text[text.size() - 1 - tail]) ++tail;
  while (tail > 0 && (inside_character(old, old.size() - tail) || inside_character(text, text.size() - tail))) --tail;
  // Equal texts make no edit and no undo group.
  if (head == old.size() && head == text.size()) return;
  const int64_t group = buffer_begin_group(b);
  // Both ends are found in the old text before deleting; from lies before the deleted range, so it
  // still holds for the insert.
  const Text_Pos from = pos_of_offset(b, old, head), to = pos_of_offset(b, old, old.size() - tail);
  if (from != to) buffer_delete_range(b, from, to, group);
  const std::string_view middle = text.substr(head, text.size() - tail - head);
  if (!middle.empty()) buffer_insert_text(b, from.line, from.col, middle, group);
  // Carets keep their old line and column, clamped into the new text; the change does not shift
  // them.
  b->cursors = carets;
  for (Cursor& c : b->cursors) {
    const Text_Pos p = buffer_clamp(b, {c.line, c.col}), a = buffer_clamp(b, {c.anchor_line, c.anchor_col});
    c.line = p.line, c.col = p.col, c.anchor_line = a.line, c.anchor_col = a.col;
  }
}

void Code_HistoryRender(EditorState* state) {
  // Opened here, in the same ID scope as BeginPopupModal below, which ImGui requires for the two
  // to match.
  if (hist.open_request) {
    hist.open_request = false;
    ImGui::OpenPopup("Local History###LocalHistory");
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowSize(ImVec2(820, 500), ImGuiCond_Appearing);
  ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Local History###LocalHistory", nullptr, ImGuiWindowFlags_NoTitleBar)) return;
  // Closes itself when the document was closed or the list is empty.
  if (hist.doc == nullptr || hist.entries.empty() || !doc_alive(hist.doc)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  UI_PanelTitle("\uF2EA", "Local History - " + hist.doc->name, "", 0);
  ImGui::SameLine(0, 8);
  ImGui::TextDisabled("%d saved version(s)", static_cast<int>(hist.entries.size()));
  if (ImGui::IsKeyPressed(ImGuiKey_DownArrow)) code_history_select(state, hist.selected + 1);
  if (ImGui::IsKeyPressed(ImGuiKey_UpArrow)) code_history_select(state, hist.selected - 1);
  const float list_h = ImGui::GetContentRegionAvail().y - 44;
  ImGui::BeginChild("##hist_list", ImVec2(230, list_h), ImGuiChildFlags_Borders);
  for (size_t i = 0; i < hist.entries.size(); ++i) {
    const std::string label = history_label(hist.entries[i]) + "##h" + std::to_string(i);
    if (ImGui::Selectable(label.c_str(), static_cast<int>(i) == hist.selected)) code_history_select(state, static_cast<int>(i));
    Drive_Item("history.item:" + std::to_string(i));
  }
  ImGui::EndChild();
  ImGui::SameLine();
  // Does nothing unless the selection differs from the loaded index.
  code_history_select(state, hist.selected);
  ImGui::BeginChild("##hist_text", ImVec2(0, list_h), ImGuiChildFlags_Borders, ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PushFont(code_font(), code_font_size());
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  if (!hist.loaded_ok) {
    ImGui::TextColored(UI_WARNING, "This saved version cannot be read.");
  } else {
    // code_view_line hands this state from one line to the next, so the lines are drawn in order.
    int64_t lua_state = 0;
    const std::string& text = hist.loaded_text;
    size_t at = 0;
    // `<=` lets the empty text after a final newline draw as a last empty line; an empty text
    // draws one empty line.
    while (at <= text.size()) {
      const size_t nl = text.find('\n', at);
      std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      code_view_line(line, 6, &lua_state);
      if (nl == std::string::npos) break;
      at = nl + 1;
    }
  }
  ImGui::PopStyleVar();
  ImGui::PopFont();
  ImGui::EndChild();
  // Leaves room at the right edge for the 90- and 120-wide buttons and the 8-wide gap between
  // them.
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 234);
  const bool close = UI_Button("Close", "history.close", ImVec2(90, 30)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  ImGui::SameLine(0, 8);
  ImGui::BeginDisabled(!hist.loaded_ok);
  const bool restore = UI_PrimaryButton("Restore", "history.restore", ImVec2(120, 30));
  ImGui::EndDisabled();
  // A failed restore keeps the window open.
  if (close) ImGui::CloseCurrentPopup();
  else if (restore && code_history_restore(state)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
