/*
 * Defines the one Level tab state record and the constant tables that the toolbar and Level Panel
 * index by enum value: tool rows, tool names, panel tab names, reference topics and tips. Each
 * table is sized by its count constant and laid out in its enum's order, so a new tool or tab
 * needs the enum, the count and every matching table extended together. The file also holds small
 * helpers that read the shell's root-tab flag, queue a panel tab request, and parse a whole number
 * with an optional base prefix.
 */
#include "editor/level/level_state.h"

#include <charconv>

#include "editor/shell/status_bar.h"

Level_State GlobalLevel;
const char* const LAYER_TYPE_NAME[4] = {"IntGrid", "Entities", "Tiles", "Auto"};

const Level_ToolInfo LEVEL_TOOL_INFO[LEVEL_TOOL_COUNT] = {
    {"\uF1FC", "Brush", "B", "Paint the picked value / tiles, place the picked entity. Right button erases.",
     "tool.brush"},
    {"\uF5CB", "Rectangle", "R", "Drag a rectangle to fill it (right button: erase it).", "tool.rect"},
    {"\uF12D", "Erase", "E", "Erase IntGrid values and tiles.", "tool.erase"},
    {"\uF576", "Fill", "F", "Fill the connected area of equal cells.", "tool.fill"},
    {"\uF1FB", "Pick", "I", "Pick the value or tile under the mouse.", "tool.pick"},
    {"\uF245", "Select", "V", "Select cells and entities, move, copy, delete them. Also: hold Alt with any tool.",
     "tool.select"},
    {"\uF047", "Move levels", "M", "Drag levels around the world.", "tool.movelevel"},
};

std::string_view Level_ToolName(Level_Tool tool) {
  static constexpr const char* NAMES[LEVEL_TOOL_COUNT] = {"Brush", "Rect", "Erase", "Fill",
                                                          "Pick",  "Select", "Move_Level"};
  const int index = int(tool);
  // Level_Tool is a uint8_t, so the index is never negative; a value past the last tool gives an
  // empty name rather than reading outside NAMES.
  return index < LEVEL_TOOL_COUNT ? NAMES[index] : "";
}

const char* const LEVEL_TAB_NAME[LEVEL_PANEL_TAB_COUNT] = {"World", "Level",  "Tilesets", "Entities",
                                                           "Enums", "Layers", "Rules",    "Project"};
const char* const LEVEL_TAB_TOPIC[LEVEL_PANEL_TAB_COUNT] = {"tab.world", "tab.level",  "tab.tilesets", "tab.entities",
                                                            "tab.enums", "tab.layers", "tab.rules",    "tab.project"};
const char* const LEVEL_TAB_TIP[LEVEL_PANEL_TAB_COUNT] = {
    "World layout and grid, a map of the levels",
    "The active level's values and fields - or the selected entity's",
    "Tilesets: images, tile size, per-tile data, animations, tags",
    "Entity definitions and their fields",
    "Enumerations for fields and tile tags",
    "Layer settings and IntGrid values",
    "Auto-layer rules and terrains",
    "Project defaults, JSON options, level fields",
};

bool Level_TabShown() { return rootTabs.levelActive; }

void Level_RequestPanelTab(Level_Panel_Tab tab) {
  GlobalLevel.panelTabRequest = tab;
  GlobalLevel.panelTabPending = true;
}

// Example: " -0x1F" loses the blank, sets negative, sees the "0x" prefix and switches to base 16,
// reads "1F" as 31 and returns -31.
int64_t level_read_int(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  // The sign is stripped here because the base prefix check below expects the text to start with
  // "0".
  if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
  int base = 10;
  // A lone "0" keeps base 10 because the prefix test needs at least two characters.
  if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'o' || text[1] == 'b')) {
    base = text[1] == 'x' ? 16 : text[1] == 'o' ? 8 : 2;
    text.remove_prefix(2);
  }
  int64_t value = 0;
  // from_chars leaves value untouched on no digits or overflow, which is what makes those cases
  // return 0.
  std::from_chars(text.data(), text.data() + text.size(), value, base);
  return negative ? -value : value;
}
