/*
 * Drives Find All References and Peek Definition/References for Lua documents through the
 * language-server client. The commands send a request, and Code_CmdPeek also notes the client's
 * locations_generation. Each frame, Palette_ShowLocations and Code_PeekUpdate wait for that
 * generation to change, then read each returned line from disk to build palette entries or peek
 * locations. Code_PeekRender opens the popup on open_request, handles keys and the selection,
 * loads the selected file's lines and shows them with the target line highlighted. Opening a
 * location closes the popup and moves the caret there. All peek state lives in the global `peek`.
 */
#include "editor/code/code_peek.h"

#include <imgui.h>

#include <algorithm>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_nav.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/palette.h"
#include "editor/shell/ui_style.h"
#include "engine/osx/files.h"
#include "text_editor/lsp/protocol.h"

// This is the one peek shared by the command, the update step and the popup.
Code_Peek peek;

namespace {

// The commands do nothing unless the document is Lua and the server is Ready.
bool usable(const Code_Doc* doc) {
  return doc != nullptr && doc->is_lua && GlobalCode.lsp.state == tovek::lsp::LspState::Ready;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  // "a\nb\n" gives "a", "b" and a final empty line, and empty text gives one empty line; a
  // trailing '\r' is dropped from each.
  while (at <= text.size()) {
    const size_t nl = text.find('\n', at);
    std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return out;
}

// A failed read gives no lines and sets *ok to false.
std::vector<std::string> disk_lines(const std::string& path, bool* ok) {
  std::string text;
  *ok = File_ReadAll(path, &text);
  return *ok ? split_lines(text) : std::vector<std::string>();
}

std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

std::string shown_path(const EditorState* state, const std::string& path) { return code_doc_name(state->projectDir, path); }

// code_open_at places the caret at column 0. When it landed on the requested line and that line
// exists, the server's UTF-16 character offset is turned into a byte column, with the anchor set
// equal so no selection remains.
void open_location(EditorState* state, const Code_PeekLocation& loc, int64_t line) {
  Code_Doc* doc = code_open_at(state, loc.path, line, 0);
  if (doc == nullptr) return;
  Cursor& c = doc->buffer.cursors.front();
  if (c.line == line && line < static_cast<int64_t>(doc->buffer.lines.size()))
    c.col = c.anchor_col = tovek::lsp::code_byte_from_u16(doc->buffer.lines[static_cast<size_t>(line)], loc.character);
}

}  // namespace

void Code_CmdReferences(Code_Doc* doc) {
  if (!usable(doc)) return;
  GlobalCode.lsp.request_references(doc->lsp);
}

void Code_CmdPeek(Code_Doc* doc, bool references) {
  if (!usable(doc)) return;
  // The generation is taken before the request is sent, so Code_PeekUpdate treats any later change
  // of the counter as the answer.
  peek.generation = GlobalCode.lsp.client.locations_generation;
  GlobalCode.lsp.peek(doc->lsp, references);
  peek.pending = true;
  peek.references = references;
  const Cursor& c = doc->buffer.cursors.back();
  // The popup starts 8 px inside the area's left edge, one line below the last caret, and spans
  // the area width less 24.
  peek.x = GlobalCode.area_min.x + 8;
  peek.y = code_screen_pos(doc, c.line, c.col).y + GlobalCode.line_h + 2;
  peek.width = GlobalCode.area_max.x - GlobalCode.area_min.x - 24;
}

void Palette_ShowLocations(EditorState* state) {
  tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
  // Nothing happens until a references answer is awaited and the generation differs from the one
  // stored at request time. Clearing the flag below shows each answer only once.
  if (!lsp.references_awaited || lsp.client.locations_generation == lsp.references_generation_at_request) return;
  lsp.references_awaited = false;
  palette_clear_locations();
  std::vector<Palette_Location> items;
  for (const auto& loc : lsp.client.locations) {
    bool ok = false;
    // Every location reads its file from disk again, even when several share one file.
    const std::vector<std::string> lines = disk_lines(loc.key, &ok);
    const int64_t l = loc.range.start.line;
    const bool has = ok && l >= 0 && l < static_cast<int64_t>(lines.size());
    Palette_Location p;
    p.path = loc.key;
    p.line = l;
    // When the line was read, the UTF-16 offset becomes a byte column; otherwise the raw character
    // value is kept.
    p.column = has ? tovek::lsp::code_byte_from_u16(lines[static_cast<size_t>(l)], loc.range.start.character)
                   : loc.range.start.character;
    p.text = has ? trimmed(lines[static_cast<size_t>(l)]) : std::string();
    // The shown line number is one-based.
    p.detail = shown_path(state, loc.key) + ":" + std::to_string(l + 1);
    items.push_back(std::move(p));
  }
  if (items.empty()) Editor_Log(state, Editor_LogLevel::Info, "No %s found", "references");
  else Palette_ShowList("References", items);
}

void Code_PeekUpdate(EditorState* state) {
  const auto& client = GlobalCode.lsp.client;
  // This uses the same generation guard as the palette step, with its own stored counter.
  if (!peek.pending || client.locations_generation == peek.generation) return;
  peek.pending = false;
  peek.locations.clear();
  // Clearing loaded_path makes the popup reload the lines for the new result.
  peek.loaded_path.clear();
  peek.loaded_lines.clear();
  for (const auto& loc : client.locations) {
    bool ok = false;
    const std::vector<std::string> lines = disk_lines(loc.key, &ok);
    const int64_t l = loc.range.start.line;
    const std::string text = ok && l >= 0 && l < static_cast<int64_t>(lines.size()) ? trimmed(lines[static_cast<size_t>(l)]) : "";
    peek.locations.push_back({loc.key, l, loc.range.start.character,
                              shown_path(state, loc.key) + ":" + std::to_string(l + 1) + "  " + text});
  }
  // With no locations, the popup is not opened; `pending` is already cleared, so the message is
  // logged once.
  if (peek.locations.empty()) {
    Editor_Log(state, Editor_LogLevel::Info, "No %s found", peek.references ? "references" : "definition");
    return;
  }
  peek.selected = 0;
  peek.open_request = true;
  peek.scroll_request = true;
}

void Code_PeekRender(EditorState* state) {
  // OpenPopup is called once per request, while position and size are set every frame.
  if (peek.open_request) {
    peek.open_request = false;
    ImGui::OpenPopup("##peek");
  }
  // 17 is a fallback for when the line height is not yet measured.
  const float line_h = GlobalCode.line_h > 0 ? GlobalCode.line_h : 17;
  ImGui::SetNextWindowPos(ImVec2(peek.x, peek.y));
  // The popup is at least 400 px wide and 13 lines plus 40 px tall.
  ImGui::SetNextWindowSize(ImVec2(std::max(peek.width, 400.0f), 13 * line_h + 40));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, CODE_BG);
  ImGui::PushStyleColor(ImGuiCol_Border, UI_ACCENT_SOFT);
  ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1.5f);
  const bool open = ImGui::BeginPopup("##peek");
  // The style pushes are popped straight after BeginPopup, so they balance whether or not the
  // popup is open.
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  if (!open) return;
  Drive_ItemRect("code.peek", false, ImGui::GetWindowPos(),
                 ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(), ImGui::GetWindowPos().y + ImGui::GetWindowHeight()));
  const int n = static_cast<int>(peek.locations.size());
  if (n == 0) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  // Escape closes the popup and hands focus back to the text; the rest of this frame is still
  // drawn inside the popup.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    ImGui::CloseCurrentPopup();
    GlobalCode.focus_request = true;
  }
  // Up and Down wrap around. For example, with n = 3, Down from 2 goes to 0 and Up from 0 goes to
  // 2.
  if (ImGui::IsKeyPressed(ImGuiKey_DownArrow)) peek.selected = (peek.selected + 1) % n, peek.scroll_request = true;
  if (ImGui::IsKeyPressed(ImGuiKey_UpArrow)) peek.selected = (peek.selected + n - 1) % n, peek.scroll_request = true;
  // The index is clamped so a stale selection cannot read past the list.
  const Code_PeekLocation loc = peek.locations[static_cast<size_t>(std::clamp(peek.selected, 0, n - 1))];
  int64_t open_line = -1;
  if (ImGui::IsKeyPressed(ImGuiKey_Enter) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter)) open_line = loc.line;
  ImGui::TextColored(UI_ACCENT, "\uF06E  %s:%lld", std::string(Path_Base(loc.path)).c_str(),
                     static_cast<long long>(loc.line + 1));
  ImGui::SameLine();
  const std::string what = peek.references ? std::to_string(n) + " references" : std::string("definition");
  ImGui::TextDisabled("%s - Enter opens, Esc closes", what.c_str());
  // The side list appears only for two or more locations. The "##pl" suffix keeps duplicate labels
  // distinct to ImGui.
  if (n >= 2) {
    ImGui::BeginChild("##peek_list", ImVec2(260, 0), ImGuiChildFlags_Borders);
    for (int i = 0; i < n; ++i) {
      const std::string label = peek.locations[static_cast<size_t>(i)].label + "##pl" + std::to_string(i);
      if (ImGui::Selectable(label.c_str(), i == peek.selected, ImGuiSelectableFlags_AllowDoubleClick)) {
        peek.selected = i;
        peek.scroll_request = true;
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) open_line = peek.locations[static_cast<size_t>(i)].line;
      }
      Drive_Item("code.peek-loc:" + std::to_string(i));
      // The selected entry is centred in the list only on frames that ask for scrolling.
      if (i == peek.selected && peek.scroll_request) ImGui::SetScrollHereY(0.5f);
    }
    ImGui::EndChild();
    ImGui::SameLine();
  }
  // Lines are reloaded only when the selected path changes. An open document's buffer takes
  // precedence over the file on disk, and a failed read leaves no lines.
  if (peek.loaded_path != loc.path) {
    peek.loaded_path = loc.path;
    peek.loaded_lines.clear();
    bool from_doc = false;
    for (const auto& d : GlobalCode.docs)
      if (d->path == loc.path) peek.loaded_lines = d->buffer.lines, from_doc = true;
    bool ok = false;
    if (!from_doc) peek.loaded_lines = disk_lines(loc.path, &ok);
  }
  ImGui::BeginChild("##peek_code", ImVec2(0, 0), ImGuiChildFlags_None, ImGuiWindowFlags_HorizontalScrollbar);
  ImGui::PushFont(code_font(), code_font_size());
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  const bool lua = loc.path.ends_with(".lua");
  // Highlight state runs from line to line, so constructs spanning lines colour correctly; only
  // .lua paths get it.
  int64_t lua_state = 0;
  // The text starts six 'M' widths in, leaving room for the "%4zu  " gutter.
  const float cw = ImGui::CalcTextSize("M").x;
  for (size_t i = 0; i < peek.loaded_lines.size(); ++i) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight() + 3;
    if (static_cast<int64_t>(i) == loc.line) {
      // The extra 2000 px keeps the target line's band under horizontally scrolled text.
      ImGui::GetWindowDrawList()->AddRectFilled(p, ImVec2(p.x + ImGui::GetWindowWidth() + 2000, p.y + h),
                                                ImGui::GetColorU32(ImVec4(UI_ACCENT.x, UI_ACCENT.y, UI_ACCENT.z, 0.18f)));
      // The target line is scrolled to 30% from the top.
      if (peek.scroll_request) ImGui::SetScrollHereY(0.3f);
    }
    char num[32];
    std::snprintf(num, sizeof num, "%4zu  ", i + 1);
    ImGui::GetWindowDrawList()->AddText(ImVec2(p.x, p.y + (h - ImGui::GetFontSize()) / 2), ImGui::GetColorU32(UI_TEXT_FAINT), num);
    code_view_line(peek.loaded_lines[i], 6 * cw, lua ? &lua_state : nullptr);
    // Double-clicking a code line opens that line of the shown file.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) open_line = static_cast<int64_t>(i);
  }
  ImGui::PopStyleVar();
  ImGui::PopFont();
  ImGui::EndChild();
  // The request is consumed only after both the list and the code view had the chance to scroll.
  peek.scroll_request = false;
  // Closing and opening happen after the content is drawn, and EndPopup is still reached.
  if (open_line >= 0) {
    ImGui::CloseCurrentPopup();
    open_location(state, loc, open_line);
  }
  ImGui::EndPopup();
}
