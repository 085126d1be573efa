/*
 * Runs Rename Symbol over several frames through the shared rename_state. Code_CmdRename takes the
 * identifier under the last caret and raises request; code_draw_rename then opens the name box,
 * and Enter hands the name to code_rename_send, which records the client's edit generation and
 * sets pending. code_rename_reply does nothing until that generation moves, then turns the
 * returned edits into one before/after line per changed source line and raises open_request. In
 * the preview, Apply passes the edits to code_apply_edit_list with rename_refusal judging each
 * file, and Cancel clears them.
 */
#include "editor/code/code_rename.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_lsp_host.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/script/script_text.h"
#include "text_editor/lsp/protocol.h"

Code_Rename rename_state;

namespace {

// Only ASCII letters, digits and "_" count, so any byte of a multi-byte UTF-8 character ends an
// identifier.
bool rename_ident_byte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An all-whitespace string gives an empty result; otherwise find_last_not_of is sure to find a
// byte at or after `a`.
std::string rename_trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A stored document pointer may outlive its document, so it is compared by address with the
// documents still open before it is used.
bool rename_doc_alive(const Code_Doc* doc) {
  return std::any_of(GlobalCode.docs.begin(), GlobalCode.docs.end(), [&](const auto& d) { return d.get() == doc; });
}

// Counts runs of the same file in consecutive preview lines; this equals the distinct files
// because Code_RenamePreviewOpen adds each file's lines together (files a, a, b give 2).
int file_count() {
  int n = 0;
  for (size_t i = 0; i < rename_state.lines.size(); ++i)
    if (i == 0 || rename_state.lines[i].file != rename_state.lines[i - 1].file) ++n;
  return n;
}

void clear_preview() {
  rename_state.edits.clear();
  rename_state.lines.clear();
  rename_state.new_name.clear();
}

}  // namespace

// Returns silently for a null or non-Lua document and when the caret touches no identifier byte.
void Code_CmdRename(EditorState* state, Code_Doc* doc) {
  if (doc == nullptr || !doc->is_lua) return;
  const Cursor& c = doc->buffer.cursors.back();
  const std::string& line = doc->buffer.lines[static_cast<size_t>(c.line)];
  // The column is clamped to the line's length, then `a` walks left and `e` right over identifier
  // bytes: in "local foo = 1" with the caret at column 8, `a` stops at 6 and `e` at 9, giving
  // "foo".
  int64_t a = std::min<int64_t>(c.col, static_cast<int64_t>(line.size())), e = a;
  while (a > 0 && rename_ident_byte(line[static_cast<size_t>(a - 1)])) --a;
  while (e < static_cast<int64_t>(line.size()) && rename_ident_byte(line[static_cast<size_t>(e)])) ++e;
  if (a == e) return;
  // Only the language server renames: without it the box would take a name
  // for nothing, so this says so at once.
  if (const tovek::lsp::LspState server = GlobalCode.lsp.state; server != tovek::lsp::LspState::Ready) {
    Editor_Log(state, Editor_LogLevel::Warn, "%s",
               server == tovek::lsp::LspState::Starting ? "Rename needs the language server, which is still starting"
                                                        : "Rename needs the language server, which is not running");
    return;
  }
  // The identifier seeds the name box and is cut to 127 bytes so it fits the 128-byte input buffer
  // with its terminator.
  rename_state.text = line.substr(static_cast<size_t>(a), static_cast<size_t>(std::min<int64_t>(e - a, 127)));
  rename_state.line = c.line;
  // The position sent to the server is the identifier's start, not the caret.
  rename_state.col = a;
  rename_state.doc = doc;
  rename_state.request = true;
}

// Fails without sending when the target document was closed or the server is not ready.
bool code_rename_send(const std::string& new_name) {
  tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
  if (rename_state.doc == nullptr || !rename_doc_alive(rename_state.doc) || lsp.state != tovek::lsp::LspState::Ready)
    return false;
  // Recorded before the request, so a later change of edits_generation marks the server's answer
  // to this rename.
  rename_state.generation = lsp.client.edits_generation;
  lsp.request_rename(rename_state.doc->lsp, {rename_state.line, rename_state.col}, new_name);
  rename_state.pending = true;
  return true;
}

void code_rename_reply(EditorState* state) {
  tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
  // Returns while nothing is pending, while the server is not ready, or until the client's
  // generation differs from the recorded one.
  if (!rename_state.pending || lsp.state != tovek::lsp::LspState::Ready ||
      lsp.client.edits_generation == rename_state.generation)
    return;
  // Cleared first, so one answer builds one preview.
  rename_state.pending = false;
  if (lsp.client.edits.empty()) Editor_Log(state, Editor_LogLevel::Info, "Nothing to rename here");
  else Code_RenamePreviewOpen(lsp.client.edits);
}

void Code_RenamePreviewOpen(const std::vector<tovek::lsp::TextEdit>& edits) {
  clear_preview();
  rename_state.edits = edits;
  // The first edit's text only titles the preview.
  if (!edits.empty()) rename_state.new_name = edits.front().newText;
  std::vector<std::string> files;
  // Distinct files in the order of their first edit, so the preview lists a file's lines together.
  for (const auto& e : edits)
    if (std::find(files.begin(), files.end(), e.key) == files.end()) files.push_back(e.key);
  for (const std::string& file : files) {
    const std::vector<std::string> lines = code_file_lines(file);
    std::vector<int64_t> starts;
    for (const auto& e : edits)
      if (e.key == file) starts.push_back(e.range.start.line);
    std::sort(starts.begin(), starts.end());
    // A line with several edits is listed once.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (int64_t l : starts) {
      // Edits naming a line beyond the file are left out of the preview.
      if (l < 0 || l >= static_cast<int64_t>(lines.size())) continue;
      std::vector<const tovek::lsp::TextEdit*> here;
      for (const auto& e : edits)
        if (e.key == file && e.range.start.line == l && e.range.end.line == l) here.push_back(&e);
      // Applied from the rightmost start leftward, so replacing one edit never moves the byte
      // offsets of the edits still to come: in "foo(foo)" the one at 4 is replaced before the one
      // at 0.
      std::sort(here.begin(), here.end(), [](const auto* a, const auto* b) { return a->range.start.character > b->range.start.character; });
      std::string after = lines[static_cast<size_t>(l)];
      for (const auto* e : here) {
        const int64_t from = tovek::lsp::code_byte_from_u16(after, e->range.start.character);
        // The end is clamped to the start, so a reversed range inserts the new text and removes
        // nothing.
        const int64_t to = std::max(from, tovek::lsp::code_byte_from_u16(after, e->range.end.character));
        after.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), e->newText);
      }
      // Both versions are trimmed for display only; the edits keep their own positions.
      rename_state.lines.push_back({file, l, rename_trimmed(lines[static_cast<size_t>(l)]), rename_trimmed(after)});
    }
  }
  // Consumed by code_draw_rename, which opens the preview popup.
  rename_state.open_request = true;
}

// An empty result means the name may be used.
std::string code_rename_name_refusal(std::string_view name) {
  if (Script_IsLuaName(name)) return {};
  return "Not renamed: \"" + std::string(name) +
         "\" is not a Lua name (letters, digits and _, not beginning with a digit, not a keyword)";
}

namespace {

// Why a rename's edits of one file may not be made: a new name that is not a
// Lua name, or a result that runs differently from the file with the name
// changed (the new name already stands for another variable there).
std::string rename_refusal(const std::vector<std::string>& lines, const std::vector<std::string>& renamed,
                           const std::vector<tovek::lsp::TextEdit>& edits) {
  std::string from, to;
  for (const tovek::lsp::TextEdit& e : edits) {
    // Multi-line edits and those naming a line outside the file are not checked here.
    if (e.range.start.line != e.range.end.line || e.range.start.line < 0 ||
        e.range.start.line >= static_cast<int64_t>(lines.size()))
      continue;
    const std::string& line = lines[static_cast<size_t>(e.range.start.line)];
    const int64_t a = tovek::lsp::code_byte_from_u16(line, e.range.start.character);
    const int64_t b = std::max(a, tovek::lsp::code_byte_from_u16(line, e.range.end.character));
    const std::string old_text = line.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
    if (!Script_IsLuaName(old_text)) continue;  // a quoted key or another form: the parse check covers it
    // One edit with a new text that is not a Lua name refuses the whole file.
    if (const std::string why = code_rename_name_refusal(e.newText); !why.empty()) return why;
    // The first edit of a plain name gives the old and new names the compare uses.
    if (from.empty()) from = old_text, to = e.newText;
  }
  // With no plain-name edit there is nothing to compare.
  if (from.empty()) return {};
  std::string before, after;
  // Each line ends with "\n", the last included, so both texts are joined alike.
  for (const std::string& l : lines) (before += l) += "\n";
  for (const std::string& l : renamed) (after += l) += "\n";
  // The same code (most renames) means both parse, so they are compiled
  // again only when it differs: a result that does not parse is the parse
  // check's to refuse.
  if (Script_SameCodeRenamed(before, after, from, to) || !Script_Parses(before) || !Script_Parses(after)) return {};
  return "Not renamed: " + to + " already stands for something else where " + from +
         " is used, so the script would do something else";
}

}  // namespace

void code_rename_apply(EditorState* state) {
  // The refusal runs per file; the count logged below is the size of the whole edit list.
  const int files = code_apply_edit_list(state, rename_state.edits, nullptr, rename_refusal);
  if (files > 0)
    Editor_Log(state, Editor_LogLevel::Info, "Renamed %d occurrence(s) in %d file(s)",
               static_cast<int>(rename_state.edits.size()), files);
  // The preview is cleared whether or not the edits were made.
  clear_preview();
  GlobalCode.focus_request = true;
}

void code_draw_rename(EditorState* state) {
  // Forgetting a closed document keeps its screen position from being read and lets the send
  // report that the script was closed.
  if (rename_state.doc != nullptr && !rename_doc_alive(rename_state.doc)) rename_state.doc = nullptr;
  // The popup.
  static char input[128];
  if (rename_state.request) {
    rename_state.request = false;
    // snprintf cuts a longer identifier to the buffer and always terminates it.
    std::snprintf(input, sizeof input, "%s", rename_state.text.c_str());
    if (rename_state.doc != nullptr) {
      const Code_Point p = code_screen_pos(rename_state.doc, rename_state.line, rename_state.col);
      // Places the box just under the identifier, one line height plus 2 pixels below its top.
      ImGui::SetNextWindowPos(ImVec2(p.x, p.y + GlobalCode.line_h + 2));
    }
    ImGui::OpenPopup("Rename Symbol###CodeRename");
  }
  if (ImGui::BeginPopup("Rename Symbol###CodeRename")) {
    // Focus goes to the field only on the popup's first frame, so the name can be typed at once.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(240);
    const bool enter = ImGui::InputText("##code_rename", input, sizeof input,
                                        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
    Drive_Item("code.rename-input");
    // The name is checked only on Enter; a refused one is logged and the box stays open.
    const std::string bad_name = enter ? code_rename_name_refusal(input) : std::string();
    if (!bad_name.empty()) {
      // The box stays open for a name that Lua takes.
      Editor_Log(state, Editor_LogLevel::Info, "%s", bad_name.c_str());
    } else if (enter) {
      // A language server that stopped while the box was open cannot
      // answer: the box closes and says so instead of waiting on the screen.
      if (!code_rename_send(input))
        Editor_Log(state, Editor_LogLevel::Warn, "%s",
                   GlobalCode.lsp.state != tovek::lsp::LspState::Ready
                       ? "Rename needs the language server, which is not running"
                       : "Nothing to rename: the script was closed");
      // Returns keyboard focus to the editor however the send went.
      GlobalCode.focus_request = true;
      ImGui::CloseCurrentPopup();
    } else if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
      GlobalCode.focus_request = true;
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
  // The preview.
  if (rename_state.open_request) {
    rename_state.open_request = false;
    ImGui::OpenPopup("Rename Preview###RenamePreview");
  }
  ImGui::SetNextWindowSize(ImVec2(720, 440), ImGuiCond_Appearing);
  ImGui::SetNextWindowPos(ImVec2(ImGui::GetIO().DisplaySize.x * 0.5f, ImGui::GetIO().DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                          ImVec2(0.5f, 0.5f));
  // Returns here on every frame the preview is not open.
  if (!ImGui::BeginPopupModal("Rename Preview###RenamePreview", nullptr, ImGuiWindowFlags_NoTitleBar)) return;
  UI_PanelTitle("\uF304", "Rename to \"" + rename_state.new_name + "\"", "", 0);
  ImGui::SameLine(0, 8);
  ImGui::TextDisabled("%d change(s) on %d line(s) in %d file(s)", static_cast<int>(rename_state.edits.size()),
                      static_cast<int>(rename_state.lines.size()), file_count());
  // The list leaves 44 pixels at the bottom for the buttons.
  ImGui::BeginChild("##rp_list", ImVec2(0, ImGui::GetContentRegionAvail().y - 44), ImGuiChildFlags_Borders);
  for (size_t i = 0; i < rename_state.lines.size(); ++i) {
    const Code_RenameLine& l = rename_state.lines[i];
    // A file heading starts each run of lines from a new file.
    if (i == 0 || l.file != rename_state.lines[i - 1].file) {
      std::string shown = l.file;
      // Paths inside the project folder are shown relative to it.
      if (!state->projectDir.empty() && shown.starts_with(state->projectDir + "/"))
        shown = shown.substr(state->projectDir.size() + 1);
      ImGui::TextColored(UI_ACCENT, "\uF1C9  %s", shown.c_str());
    }
    ImGui::PushFont(code_font(), 0);
    // Stored lines are 0-based; the display adds one.
    ImGui::TextColored(UI_TEXT_FAINT, "  %4lld ", static_cast<long long>(l.line + 1));
    ImGui::SameLine(0, 0);
    ImGui::TextColored(UI_DANGER, "- %s", l.before.c_str());
    ImGui::TextColored(UI_TEXT_FAINT, "       ");
    ImGui::SameLine(0, 0);
    ImGui::TextColored(UI_SUCCESS, "+ %s", l.after.c_str());
    ImGui::PopFont();
    Drive_Item("rename.line:" + std::to_string(i));
  }
  ImGui::EndChild();
  // Right-aligns the buttons: 90 + 8 + 120 = 218 pixels plus a margin of 16.
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - 234);
  const bool cancel = UI_Button("Cancel", "rename.cancel", ImVec2(90, 30)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
  ImGui::SameLine(0, 8);
  const bool apply = UI_PrimaryButton("Apply", "rename.apply", ImVec2(120, 30)) || ImGui::IsKeyPressed(ImGuiKey_Enter, false);
  // Cancel is checked first, so Escape wins if both fire in one frame.
  if (cancel) {
    clear_preview();
    GlobalCode.focus_request = true;
    ImGui::CloseCurrentPopup();
  } else if (apply) {
    code_rename_apply(state);
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
