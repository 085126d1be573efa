/*
 * Builds, ranks and draws the command palette. Each frame, Palette_Render reads the typed text
 * through palette_query, which may switch pal.mode. It then rebuilds the rows of that mode into
 * one static Palette_Rows, has palette_sort order them, and draws only the visible rows through a
 * list clipper. Rows are string_views into GlobalActions, pal.files, pal.locations or the rows'
 * own texts, so they hold only until the next rebuild. Enter or a click ends the popup and hands a
 * copy of the chosen row to palette_activate, which runs a command, opens a file, or moves the
 * caret of a script.
 */
#include "editor/dialogs/palette_popup.h"

#include <imgui.h>

#include <algorithm>
#include <cstdlib>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"

namespace {

// Fixed row height, shared by the clipper, the selectables and the list box height.
constexpr float ROW_HEIGHT = 28;
// The list box grows up to this many rows; longer lists scroll.
constexpr int MAX_ROWS = 12;

// The line and column of a Line query (":12:5" or "12:5"); 0 for a missing
// or unreadable number.
void line_target(std::string_view query, long long* line, long long* column) {
  // Only one leading colon is dropped.
  if (!query.empty() && query[0] == ':') query.remove_prefix(1);
  const size_t colon = query.find(':');
  const std::string first(query.substr(0, colon));
  const std::string second = colon == std::string_view::npos ? std::string() : std::string(query.substr(colon + 1));
  char* end = nullptr;
  *line = first.empty() ? 0 : std::strtoll(first.c_str(), &end, 0);
  if (end != nullptr && *end != '\0') *line = 0;
  end = nullptr;
  *column = second.empty() ? 0 : std::strtoll(second.c_str(), &end, 0);
  if (end != nullptr && *end != '\0') *column = 0;
}

// The text after the last '/'; a path without a slash is returned whole.
std::string_view base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Files switches to Commands on '>' and then to Line on ':'; Commands switches to Line on ':'. The
// mode is written through the pointer, so pal.mode keeps it on later frames. Example: typed ">:12"
// in Files gives Commands, then Line, and the query ":12", whose colon line_target drops. Typed ">
// save" gives Commands and "save".
std::string palette_query(Palette_Mode* mode, std::string_view typed) {
  std::string_view text = typed;
  if (*mode == Palette_Mode::Files && !text.empty() && text[0] == '>') {
    *mode = Palette_Mode::Commands;
  }
  if (*mode == Palette_Mode::Commands) {
    if (!text.empty() && text[0] == '>') text.remove_prefix(1);
    if (!text.empty() && text[0] == ':') *mode = Palette_Mode::Line;
  } else if (*mode == Palette_Mode::Files && !text.empty() && text[0] == ':') {
    *mode = Palette_Mode::Line;
  }
  return std::string(Text_Trim(text));
}

void palette_sort(std::vector<Palette_Item>* items) {
  // Empty and single-row lists are already in order.
  if (items->size() < 2) return;
  const auto [lo, hi] = std::minmax_element(items->begin(), items->end(),
                                            [](const Palette_Item& a, const Palette_Item& b) { return a.score < b.score; });
  // The range is computed in 64 bits, so even scores spanning the whole int range can't overflow.
  const int64_t low = lo->score, range = int64_t(hi->score) - low + 1;
  // When the score range is wide compared with the row count, a counting array would be mostly
  // empty. Example: 10 rows scoring 0 to 5000 give a range of 5001, above 10*4+1024 = 1064, so
  // stable_sort runs instead.
  if (range > int64_t(items->size()) * 4 + 1024) {
    std::stable_sort(items->begin(), items->end(),
                     [](const Palette_Item& a, const Palette_Item& b) { return a.score > b.score; });
    return;
  }
  // Counting sort, highest score first: each score's rows start after the
  // rows of every higher score, in build order.
  std::vector<uint32_t> start(size_t(range) + 1, 0);
  // Counts the rows of each score, offset by the lowest score.
  for (const Palette_Item& item : *items) ++start[size_t(int64_t(item.score) - low)];
  uint32_t at = 0;
  // Turns the counts into start positions from the highest score down. Example: scores {3,1,3}
  // give low 1, range 3 and counts [1,0,2]; score 3 starts at 0, score 2 at 2, and score 1 at 2.
  for (int64_t s = range - 1; s >= 0; --s) {
    const uint32_t n = start[size_t(s)];
    start[size_t(s)] = at;
    at += n;
  }
  std::vector<Palette_Item> sorted(items->size());
  // Each placement advances its score's start, so equal scores keep their build order. In the
  // example above the result is 3, 3, 1.
  for (const Palette_Item& item : *items) sorted[start[size_t(int64_t(item.score) - low)]++] = item;
  items->swap(sorted);
}

void palette_file_rows(std::span<const std::string> files, std::string_view query, Palette_Rows* rows) {
  rows->items.clear();
  for (size_t i = 0; i < files.size(); ++i) {
    // A negative score means no match. The row's label views the base name inside files[i], so the
    // list must outlive the rows.
    const int score = fuzzy_score(files[i], query);
    if (score < 0) continue;
    rows->items.push_back({base_name(files[i]), files[i], {}, score, int(i), false});
  }
}

void palette_rows(EditorState* state, Palette_Mode mode, std::string_view query, Palette_Rows* rows) {
  rows->items.clear();
  rows->texts.clear();
  switch (mode) {
    case Palette_Mode::Commands: {
      // Every text is made first: the rows point into the finished list.
      rows->texts.reserve(GlobalActions.size() * 2);
      for (const Action& a : GlobalActions) {
        rows->texts.push_back(a.category + ": " + a.label);
        rows->texts.push_back(Action_AllShortcutsText(a));
      }
      for (size_t i = 0; i < GlobalActions.size(); ++i) {
        const Action& a = GlobalActions[i];
        const std::string& text = rows->texts[i * 2];
        if (fuzzy_score(text, query) < 0) continue;
        // A plugin's row is asked whether it is enabled where it is drawn
        // (Palette_Render), not for every match every frame.
        rows->items.push_back({text, {}, rows->texts[i * 2 + 1], Palette_CommandScore(a.id, text, query), int(i),
                               a.plugin == nullptr && !Action_Enabled(state, a)});
      }
      break;
    }
    // pal.files is gathered by palette_project_files when the palette opens in Files mode.
    case Palette_Mode::Files: palette_file_rows(pal.files, query, rows); break;
    case Palette_Mode::Line: {
      const Code_Doc* doc = Code_ActiveDoc();
      // Without an active script, the only row is a disabled hint.
      if (doc == nullptr) {
        rows->texts.push_back("Open a script to go to a line");
        rows->items.push_back({rows->texts.back(), {}, {}, 0, 0, true});
        break;
      }
      long long line = 0, column = 0;
      line_target(query, &line, &column);
      const int64_t count = buffer_line_count(&doc->buffer);
      if (line >= 1) {
        rows->texts.push_back(Text_Format("Go to line %lld of %lld", std::min<long long>(line, count), (long long)count));
        rows->items.push_back({rows->texts.back(), {}, {}, 0, 0, false});
      } else {
        rows->texts.push_back(Text_Format("Type a line number (1-%lld)", (long long)count));
        rows->items.push_back({rows->texts.back(), {}, {}, 0, 0, true});
      }
      break;
    }
    case Palette_Mode::Locations: {
      rows->texts.reserve(pal.locations.size());
      // Matching runs on the text and the detail together, while the row shows them as separate
      // views into pal.locations.
      for (const Palette_Location& l : pal.locations) rows->texts.push_back(l.text + " " + l.detail);
      for (size_t i = 0; i < pal.locations.size(); ++i) {
        const int score = fuzzy_score(rows->texts[i], query);
        if (score < 0) continue;
        rows->items.push_back({pal.locations[i].text, pal.locations[i].detail, {}, score, int(i), false});
      }
      break;
    }
  }
  // With an empty query, Files and Locations keep their list order; Commands are always ranked.
  if (!query.empty() || mode == Palette_Mode::Commands) palette_sort(&rows->items);
}

bool palette_activate(EditorState* state, Palette_Mode mode, std::string_view query, const Palette_Item& item) {
  // Returns before pal.open is cleared, so a disabled row leaves the palette open.
  if (item.disabled) return false;
  // Cleared before the row runs, so an action that opens the palette again leaves it open.
  pal.open = false;
  switch (mode) {
    case Palette_Mode::Commands:
      if (item.index >= 0 && size_t(item.index) < GlobalActions.size()) {
        return Action_Run(state, &GlobalActions[size_t(item.index)]);
      }
      return false;
    case Palette_Mode::Files:
      if (item.index >= 0 && size_t(item.index) < pal.files.size()) {
        const std::string path = pal.files[size_t(item.index)];
        palette_open_file(state, path);
        return true;
      }
      return false;
    case Palette_Mode::Line: {
      Code_Doc* doc = Code_ActiveDoc();
      long long line = 0, column = 0;
      line_target(query, &line, &column);
      if (doc == nullptr || line < 1) return false;
      // The script is opened again by its path, and only the pointer this returns is used from
      // here on. Example: ":500:3" in 120 lines puts the caret on line index 119 at the byte
      // column of character 2.
      doc = Editor_OpenScript(state, doc->path);
      if (doc == nullptr) return false;
      const int64_t last = buffer_line_count(&doc->buffer) - 1;
      const int64_t at = std::min<int64_t>(line - 1, last);
      int64_t col = 0;
      // The typed column counts characters from 1; code_byte_col turns it into a byte offset in
      // that line. A column below 1 means the start of the line.
      if (column >= 1) col = code_byte_col(doc->buffer.lines[size_t(at)], column - 1);
      code_set_single_cursor(doc, {at, col});
      doc->reveal_caret = true;
      return true;
    }
    case Palette_Mode::Locations: {
      if (item.index < 0 || size_t(item.index) >= pal.locations.size()) return false;
      // Copied, so the path, line and column don't depend on pal.locations while the script opens.
      const Palette_Location l = pal.locations[size_t(item.index)];
      Code_Doc* doc = Editor_OpenScript(state, l.path);
      if (doc == nullptr) return false;
      code_set_single_cursor(doc, {l.line, l.column});
      doc->reveal_caret = true;
      return true;
    }
  }
  return false;
}

void Palette_Render(EditorState* state) {
  constexpr const char* POPUP = "##CommandPalette";
  if (!pal.open) return;
  // The first frame after opening opens the popup, gathers the file list in Files mode, and later
  // focuses the input field.
  const bool first = pal.focusRequest;
  if (first) {
    ImGui::OpenPopup(POPUP);
    if (pal.mode == Palette_Mode::Files) palette_project_files(state->projectDir);
  }
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  // At most 640 wide with a 20-pixel margin on each side, centred horizontally 60 pixels below the
  // top.
  const float width = std::min(viewport->Size.x - 40, 640.0f);
  ImGui::SetNextWindowPos(ImVec2(viewport->Pos.x + (viewport->Size.x - width) / 2, viewport->Pos.y + 60));
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  const bool shown = ImGui::BeginPopup(POPUP, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                  ImGuiWindowFlags_NoMove);
  ImGui::PopStyleVar();
  // A popup that ImGui closed, for example by a click outside it, closes the palette too.
  if (!shown) {
    pal.open = false;
    return;
  }
  Drive_Window("palette");
  if (first) {
    ImGui::SetKeyboardFocusHere();
    pal.focusRequest = false;
  }
  // The Locations mode shows its own title as the hint.
  const char* hint = pal.mode == Palette_Mode::Commands ? "Type a command"
                     : pal.mode == Palette_Mode::Files  ? "Search files  ( > commands,  : line )"
                     : pal.mode == Palette_Mode::Line   ? ":line[:column]"
                                                        : pal.title.c_str();
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##palette", hint, pal.query, sizeof pal.query, ImGuiInputTextFlags_AutoSelectAll);
  Drive_Item("palette.input");
  const std::string query = palette_query(&pal.mode, pal.query);
  // Static, so both vectors keep their capacity between frames; their contents are rebuilt each
  // frame.
  static Palette_Rows rows;
  palette_rows(state, pal.mode, query, &rows);
  const int64_t count = int64_t(rows.items.size());
  // Keeps the selection inside the rows; an empty list pins it at 0.
  const auto clamp = [count](int64_t v) { return count == 0 ? 0 : std::clamp<int64_t>(v, 0, count - 1); };
  pal.selected = clamp(pal.selected);
  bool moved = false, activate = false;
  const struct {
    ImGuiKey key;
    int step;
  } keys[] = {{ImGuiKey_DownArrow, 1}, {ImGuiKey_UpArrow, -1}, {ImGuiKey_PageDown, 10}, {ImGuiKey_PageUp, -10}};
  for (const auto& k : keys) {
    // Key repeat is on, so holding a key keeps moving the selection.
    if (ImGui::IsKeyPressed(k.key, true)) {
      pal.selected = clamp(pal.selected + k.step);
      moved = true;
    }
  }
  if (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)) activate = true;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    // Leaving Line mode with Escape gives the focus back to the script.
    if (pal.mode == Palette_Mode::Line && Code_ActiveDoc() != nullptr) GlobalCode.focus_request = true;
    pal.open = false;
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  // At least one row tall, so "No matches" has room.
  const int shownRows = std::clamp<int>(int(count), 1, MAX_ROWS);
  if (ImGui::BeginChild("##palette_rows", ImVec2(0, float(shownRows) * ROW_HEIGHT + 4))) {
    if (count == 0) UI_DimText("  No matches");
    ImGuiListClipper clipper;
    clipper.Begin(int(count), ROW_HEIGHT);
    // Forces the selected row to be submitted even when it is off screen, so SetScrollHereY below
    // can scroll to it.
    if (moved) clipper.IncludeItemByIndex(int(pal.selected));
    while (clipper.Step()) {
      for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
        Palette_Item& item = rows.items[size_t(i)];
        if (pal.mode == Palette_Mode::Commands && size_t(item.index) < GlobalActions.size() &&
            GlobalActions[size_t(item.index)].plugin != nullptr)
          item.disabled = !Action_Enabled(state, GlobalActions[size_t(item.index)]);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
        // The selectable has no visible label, only an ID from the row index; the texts are drawn
        // onto it below.
        if (ImGui::Selectable(Text_Format("##pal%d", i).c_str(), pal.selected == i, 0, ImVec2(0, ROW_HEIGHT))) {
          pal.selected = i;
          activate = true;
        }
        ImGui::PopStyleVar();
        Drive_Item("palette:" + std::string(item.label));
        // After a keyboard move, the selected row is scrolled to the middle of the list.
        if (moved && pal.selected == i) ImGui::SetScrollHereY(0.5f);
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const float y = at.y + (ROW_HEIGHT - ImGui::GetFontSize()) / 2;
        const ImU32 text = ImGui::GetColorU32(item.disabled ? UI_TEXT_FAINT : UI_TEXT);
        draw->AddText(ImVec2(at.x + 8, y), text, item.label.data(), item.label.data() + item.label.size());
        if (!item.detail.empty()) {
          const float w = ImGui::CalcTextSize(item.label.data(), item.label.data() + item.label.size()).x;
          // The detail starts 10 pixels after the label's end (label at 8, detail at 18 + label
          // width).
          draw->AddText(ImVec2(at.x + 18 + w, y), ImGui::GetColorU32(UI_TEXT_DIM), item.detail.data(),
                        item.detail.data() + item.detail.size());
        }
        if (!item.shortcut.empty()) {
          const float w = ImGui::CalcTextSize(item.shortcut.data(), item.shortcut.data() + item.shortcut.size()).x;
          const float right = at.x + ImGui::GetContentRegionAvail().x;
          // The shortcut is right-aligned 10 pixels from the row's right edge.
          draw->AddText(ImVec2(right - 10 - w, y), ImGui::GetColorU32(UI_ACCENT), item.shortcut.data(),
                        item.shortcut.data() + item.shortcut.size());
        }
      }
    }
  }
  ImGui::EndChild();
  // The row and the mode are copied, and the popup ended, before the row runs. A disabled
  // selection falls through and leaves the palette open.
  if (activate && count > 0) {
    const Palette_Item item = rows.items[size_t(pal.selected)];
    const Palette_Mode mode = pal.mode;
    if (!item.disabled) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      palette_activate(state, mode, query, item);
      return;
    }
  }
  ImGui::EndPopup();
}
