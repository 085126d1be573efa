/*
 * Draws the Console tab as three stacked parts: a header row of level toggles with counts, a
 * filter box, an auto-scroll checkbox and a clear button; the scrolling log list; and the Lua
 * line. consoleShow and consoleFilterBuf keep the toggles and filter text across frames, and
 * Console_LineShown applies both to each line. A line's context menu only sets clearRequested, and
 * the next frame's header_row does the clear, so the log is never emptied while log_view is still
 * looping over it. Code_ParseLocation finds a "name.lua:N" location in a line, and the hover,
 * double-click or menu opens it through Panel_OpenScriptAt.
 */
#include "editor/panels/console_panel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include <imgui.h>

#include "editor/code/code_nav.h"
#include "editor/drive/test_drive.h"
#include "editor/panels/lua_console.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "lib/text/paths.h"

// Indexed by the integer value of Editor_LogLevel, as are LEVEL_ICONS and the header's counts, so
// every level's value must be 0, 1 or 2.
bool consoleShow[3] = {true, true, true};
// ImGui's input keeps the text within 127 characters plus its terminator.
char consoleFilterBuf[128] = {};

namespace {

// A clear asked for by a line's menu, done at the next frame's header.
bool clearRequested = false;

constexpr const char* LEVEL_ICONS[3] = {ICON_CIRCLE_INFO, ICON_TRIANGLE_WARN, ICON_CIRCLE_XMARK};

// Warn and Error get their own colours; Info and any other value fall back to faint text.
ImVec4 level_color(Editor_LogLevel level) {
  switch (level) {
    case Editor_LogLevel::Warn: return UI_WARNING;
    case Editor_LogLevel::Error: return UI_DANGER;
    default: return UI_TEXT_FAINT;
  }
}

// The cast to unsigned char matters because std::tolower is undefined for negative values, which
// bytes of UTF-8 text give when char is signed.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

void header_row(EditorState* state) {
  int64_t counts[3] = {};
  // Every level is counted on every frame, including hidden ones, so a button shows its level's
  // full count even while that level is hidden.
  for (const LogEntry& e : state->log) counts[static_cast<int>(e.level)] += 1;
  for (int level = 0; level < 3; ++level) {
    if (level > 0) ImGui::SameLine(0, 4);
    const auto lv = static_cast<Editor_LogLevel>(level);
    const char* name = Editor_LogLevelName(lv);
    const bool shown = consoleShow[level];
    ImGui::PushStyleColor(ImGuiCol_Button, shown ? UI_BG_ACTIVE : ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Text, shown ? level_color(lv) : UI_TEXT_FAINT);
    char label[96];
    // The part after "##" fixes the button's ID, so it stays the same widget while its count
    // changes.
    std::snprintf(label, sizeof label, "%s %lld##lvl%s", LEVEL_ICONS[level], static_cast<long long>(counts[level]),
                  name);
    if (ImGui::Button(label)) consoleShow[level] = !shown;
    ImGui::PopStyleColor(2);
    Drive_Item(std::string("console.filter:") + name);
  }
  ImGui::SameLine(0, 8);
  ImGui::SetNextItemWidth(220);
  const std::string hint = std::string(ICON_MAGNIFIER) + "  Filter";
  ImGui::InputTextWithHint("##consolefilter", hint.c_str(), consoleFilterBuf, sizeof consoleFilterBuf);
  Drive_Item("console.search");
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 150);
  ImGui::Checkbox("Auto-scroll", &state->consoleAutoScroll);
  Drive_Item("console.autoscroll");
  ImGui::SameLine();
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool clear = ImGui::Button((std::string(ICON_TRASH_CAN) + "##console.clear").c_str(), ImVec2(26, 26));
  ImGui::PopStyleColor(3);
  Drive_Item("console.clear");
  if (ImGui::IsItemHovered()) UI_Tooltip("Clear console");
  // Also handles a clear asked for by a line's menu on the previous frame; because the header runs
  // before log_view, the log is emptied before it is iterated.
  if (clear || clearRequested) {
    clearRequested = false;
    Console_Clear(state);
  }
}

// Log locations are 1-based and the opener takes 0-based lines, so "main.lua:12" opens line index
// 11.
void open_location(EditorState* state, const std::string& file, int64_t line) {
  Panel_OpenScriptAt(state, file, line - 1, 0);
}

void line_menu(EditorState* state, const LogEntry& e) {
  char id[48];
  // The ID comes from the address of the entry's message text, so two entries with the same text
  // still get separate popups.
  std::snprintf(id, sizeof id, "##logctx%p", static_cast<const void*>(e.message.data()));
  std::string file;
  int64_t line = 0;
  // The hover and the context menu attach to the last item drawn, which is the message text that
  // log_view has just drawn.
  const bool located = Code_ParseLocation(e.message, &file, &line);
  if (located && ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    UI_Tooltip("Double-click to open " + file + ":" + std::to_string(line));
    if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) open_location(state, file, line);
  }
  if (!ImGui::BeginPopupContextItem(id)) return;
  if (ImGui::MenuItem((std::string(ICON_COPY_TEXT) + "  Copy Message").c_str())) ImGui::SetClipboardText(Editor_LogText(e).c_str());
  Drive_Item("ctx:copy-log");
  if (ImGui::MenuItem((std::string(ICON_COPY_TEXT) + "  Copy All").c_str()))
    ImGui::SetClipboardText(Console_AllText(*state).c_str());
  Drive_Item("ctx:copy-all-log");
  if (located) {
    const std::string label = std::string(ICON_SCRIPT) + "  Open " + file + ":" + std::to_string(line);
    if (ImGui::MenuItem(label.c_str())) open_location(state, file, line);
  }
  ImGui::Separator();
  // Only sets a flag; clearing here would empty the log while log_view is still iterating it.
  if (ImGui::MenuItem((std::string(ICON_TRASH_CAN) + "  Clear Console").c_str())) clearRequested = true;
  ImGui::EndPopup();
}

void log_view(EditorState* state) {
  const std::string filter = lower(consoleFilterBuf);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, UI_BG_APP);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 3));
  // The list takes what the Lua line below leaves, down to nothing in a low
  // panel: the line stays in view.
  const float height = std::floor(ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeightWithSpacing());
  // Below 1 pixel no child is begun: ImGui treats a zero or negative child height as filling the
  // rest, which would push the Lua line out of view.
  const bool open = height >= 1 && ImGui::BeginChild("##ConsoleLogScroll", ImVec2(0, height), ImGuiChildFlags_None,
                                                     ImGuiWindowFlags_HorizontalScrollbar);
  if (open) {
    ImGui::Dummy(ImVec2(0, 2));
    if (state->log.empty()) {
      ImGui::Indent(6);
      UI_DimText("No messages. Editor, build and game output appear here.");
      ImGui::Unindent(6);
    }
    // Counts every entry, including filtered ones, so a line's automation id is its 1-based
    // position in the log; if the third entry is hidden, the fourth is still console.line:4.
    int64_t index = 0;
    for (const LogEntry& e : state->log) {
      ++index;
      if (!Console_LineShown(e, filter)) continue;
      const ImVec4 color = level_color(e.level);
      ImGui::Indent(6);
      ImGui::TextColored(color, "%s", LEVEL_ICONS[static_cast<int>(e.level)]);
      ImGui::SameLine();
      ImGui::TextColored(UI_TEXT_FAINT, "%s", e.time.c_str());
      ImGui::SameLine();
      ImGui::PushStyleColor(ImGuiCol_Text, e.level == Editor_LogLevel::Info ? UI_TEXT : color);
      ImGui::TextUnformatted(Editor_LogText(e).c_str());
      ImGui::PopStyleColor();
      if (GlobalDrive.active) Drive_Item("console.line:" + std::to_string(index));
      ImGui::Unindent(6);
      line_menu(state, e);
    }
    // Follows new lines only while the view is at its end.
    if (state->consoleAutoScroll && ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 4) ImGui::SetScrollHereY(1.0f);
  }
  // Matched to the height test rather than to BeginChild's result, because ImGui needs EndChild
  // for every BeginChild, even one that returns false.
  if (height >= 1) ImGui::EndChild();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
}

// Characters at which the backward scan for a file name stops.
bool location_start(char ch) {
  return ch == ' ' || ch == '"' || ch == '\'' || ch == '(' || ch == '[' || ch == '<' || ch == '\t';
}

}  // namespace

bool Console_LineShown(const LogEntry& entry, std::string_view lowerFilter) {
  if (!consoleShow[static_cast<int>(entry.level)]) return false;
  // An empty filter shows every line of a shown level; otherwise the lower-cased message must
  // contain the filter, which the caller lowers once per frame.
  return lowerFilter.empty() || lower(entry.message).find(lowerFilter) != std::string::npos;
}

std::string Console_AllText(const EditorState& state) {
  std::string out;
  for (const LogEntry& e : state.log) out += e.time + " " + Editor_LogText(e) + "\n";
  return out;
}

void Console_Clear(EditorState* state) { state->log.clear(); }

// For "at scripts/player.lua:42: bad", it reads 42 after ".lua:", scans back to the blank, and
// gives "scripts/player.lua" and 42. An occurrence with no digits, or with nothing before ".lua",
// is skipped, and the search resumes one character past it. Only 9 digits are read, which keeps
// the number well within int64_t.
bool Code_ParseLocation(std::string_view text, std::string* file, int64_t* line) {
  size_t from = 0;
  while (true) {
    const size_t dot = text.find(".lua:", from);
    if (dot == std::string_view::npos) return false;
    from = dot + 1;
    size_t digits = dot + 5;
    int64_t number = 0;
    size_t end = digits;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])) && end - digits < 9)
      number = number * 10 + (text[end++] - '0');
    if (end == digits) continue;
    size_t start = dot;
    while (start > 0 && !location_start(text[start - 1])) --start;
    if (start == dot) continue;  // ".lua" alone names no file
    *file = std::string(text.substr(start, dot + 4 - start));
    *line = number;
    return true;
  }
}

void Panel_OpenScriptAt(EditorState* state, const std::string& path, int64_t line, int64_t column) {
  // Only a path starting with '/' is taken as absolute; any other path is joined to the project
  // directory.
  code_open_at(state, path.starts_with('/') ? path : Path_Join(state->projectDir, path), line, column);
}

// This is the Console row's minHeight in the bottom panel's tab table, so the tab lays its content
// out in the panel's height and scrolls only below this.
float Console_MinHeight(const EditorState&) {
  // The header row and the Lua line; the list between them shrinks.
  return 2 * ImGui::GetFrameHeightWithSpacing();
}

float Console_ReadableHeight() {
  // A line's text and the log's 3-pixel spacing, and the 2-pixel gap above
  // the first line.
  const float line = ImGui::GetTextLineHeight() + 3;
  // For example, with a text line of 13 and a frame height with spacing of 23: the line is 16, and
  // the result is 2*23 + 2 + 5*16 = 128.
  return std::ceil(2 * ImGui::GetFrameHeightWithSpacing() + 2 + CONSOLE_READABLE_LINES * line);
}

// The order matters: the header applies a pending clear before the list iterates, and the list
// leaves one framed row for the Lua line drawn after it.
void BottomPanel_RenderConsole(EditorState* state) {
  header_row(state);
  log_view(state);
  LuaConsole_Render(state);
}
