#pragma once
// The command palette's popup: the query field, the rows of its mode ranked
// by the fuzzy score, keyboard navigation and running the chosen row (a
// command, a file, a line of the active script or a code location).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/shell/palette.h"

struct EditorState;

// One row: views into the action table, the file list, the location list or
// the rows' own texts.
struct Palette_Item {
  std::string_view label;
  std::string_view detail;
  std::string_view shortcut;
  int score = 0;
  int index = 0;  // position in the action table, file list or location list
  bool disabled = false;
};

struct Palette_Rows {
  std::vector<std::string> texts;  // texts the rows point into
  std::vector<Palette_Item> items;
};

// Reads the prefixes of the typed text ("> " for commands, ":" for a line),
// switching `mode` as they say, and gives the query trimmed.
std::string palette_query(Palette_Mode* mode, std::string_view typed);
// The rows of a mode for a query, sorted as the list shows them. A plugin
// command's row is not asked whether it is enabled here: the popup asks the
// rows it draws.
void palette_rows(EditorState* state, Palette_Mode mode, std::string_view query, Palette_Rows* rows);
// The Files rows of a path list: file name, path and fuzzy score, matches
// only.
void palette_file_rows(std::span<const std::string> files, std::string_view query, Palette_Rows* rows);
// Sorts by score, highest first, equal scores in build order: a counting
// sort over the scores' range, std::stable_sort when the range is wide.
void palette_sort(std::vector<Palette_Item>* items);
// Runs the row (closing the palette first); a disabled row does nothing and
// keeps it open. False when nothing ran.
bool palette_activate(EditorState* state, Palette_Mode mode, std::string_view query, const Palette_Item& item);
// Draws the popup while the palette is open.
void Palette_Render(EditorState* state);
