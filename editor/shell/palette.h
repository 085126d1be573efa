#pragma once
// The command palette's state and what its popup relies on: the openers of
// its four modes, the fuzzy score that ranks candidates, the project's file
// list and how a chosen file opens, the list of code locations and the short
// display form of code paths. The popup itself is drawn by the frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

enum class Palette_Mode : int { Commands = 0, Files = 1, Line = 2, Locations = 3 };

// One row of the location list (line and column 0-based).
struct Palette_Location {
  std::string path;
  int64_t line = 0;
  int64_t column = 0;
  std::string text;    // a symbol name or the line's text
  std::string detail;  // e.g. "<path>:<line>" or a symbol kind
};

struct Palette_State {
  bool open = false;
  bool focusRequest = false;  // the popup takes the keyboard; cleared by it
  Palette_Mode mode = Palette_Mode::Commands;
  char query[256] = {};
  int64_t selected = 0;
  std::string title;  // above the location list
  std::vector<Palette_Location> locations;
  std::vector<std::string> files;  // project-relative, byte order
};

extern Palette_State pal;

// Opens the palette in `mode` with `query` (at most 255 bytes) and no row
// selected.
void Palette_Open(Palette_Mode mode, std::string_view query = {});
// The "palette.commands" and "palette.files" rows.
void Palette_OpenCommands(EditorState* state);
void Palette_OpenFiles(EditorState* state);
// Shows `items` (copied) under `title` in the locations mode.
void Palette_ShowList(std::string title, const std::vector<Palette_Location>& items);
void palette_clear_locations();

// How well `query` matches `candidate`, higher is better; -1: no match. ASCII
// letters match either case; a match right after the previous one or after a
// blank, ".", "/", ":" or "_" scores more; the first byte matched at the start
// scores most. Allocates nothing; linear in the candidate's length.
int fuzzy_score(std::string_view candidate, std::string_view query);
// A command's score in the commands mode: the fuzzy score of
// "<category>: <label>", or with an empty query 1000 - p for the command at
// position p of the recent list and 0 for the rest.
int Palette_CommandScore(std::string_view id, std::string_view candidate, std::string_view query);

// Rebuilds `pal.files`: the project's scripts, data, levels, images, sounds and
// packages (".lua", ".json", ".ldtk", ".png", ".jpg", ".wav", ".ogg", ".mp3",
// ".tovek", ".qiv", any case) up to six folders deep, hidden names skipped,
// symbolic links not followed into, sorted by bytes.
void palette_project_files(const std::string& projectDir);
// Opens a project-relative path by its kind: scenes, components and scripts
// in their editors, a level as a level node at the view's centre, anything
// else selected in the asset browser.
void palette_open_file(EditorState* state, const std::string& path);
// The short form of a code file's path: project-relative inside the project,
// "." for an empty path, else its last element.
std::string code_display_path(std::string_view projectDir, std::string_view path);
