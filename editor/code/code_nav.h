#pragma once
// Navigation history and jumps: the places the caret left by a long jump
// (another file, or more than 10 lines), Go Back and Go Forward over them,
// Next and Previous Problem, and script locations written in log lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Code_Doc;
struct EditorState;

struct Code_Nav_Entry {
  std::string path;
  int64_t line = 0, col = 0;
};

struct Code_Nav {
  std::vector<Code_Nav_Entry> back, forward;  // newest last, at most CODE_NAV_MAX
  std::string last_path;
  int64_t last_line = 0, last_col = 0;
  bool suppress = false;  // the next move comes from Back or Forward
};

inline constexpr size_t CODE_NAV_MAX = 100;

extern Code_Nav nav;

// Appends a place unless the newest entry is near it (same path, at most 10
// lines apart); drops the oldest past CODE_NAV_MAX.
void nav_push(std::vector<Code_Nav_Entry>* list, const std::string& path, int64_t line, int64_t col);

// Once per frame after the Code window: records the previous place when the
// primary caret jumped.
void Code_NavTrack();

void Code_CmdNavBack(EditorState* state);
void Code_CmdNavForward(EditorState* state);

// One caret at the clamped place, the view following it.
void code_goto(Code_Doc* doc, int64_t line, int64_t col);

// Opens a script at a place (0-based line, byte column, clamped).
Code_Doc* code_open_at(EditorState* state, const std::string& path, int64_t line, int64_t col);

// The next (+1) or previous (-1) diagnostic of the active document, wrapping.
void Code_CmdNextDiagnostic(int direction);

struct Code_Location {
  bool found = false;
  std::string file;
  int64_t line = 0;  // 1-based, as written
};
// The first "<file>.lua:<line>" in a text.
Code_Location Code_ParseLocation(std::string_view text);
