#pragma once
// Local history: every save of a script in a project keeps a copy of the
// saved text under <project>/.tovek/history/<name with "/" as "__">/, the
// newest 30 per script; the Local History window lists them, shows one and
// restores it into the document as one undoable edit.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Code_Doc;
struct EditorState;

inline constexpr size_t CODE_HISTORY_KEEP = 30;

struct Code_History {
  bool open_request = false;
  Code_Doc* doc = nullptr;
  std::vector<std::string> entries;  // newest first
  int selected = 0;
  std::string loaded_text;
  int loaded_index = -1;
  bool loaded_ok = false;  // the loaded snapshot could be read
};

extern Code_History hist;

std::string history_dir(std::string_view project_dir, std::string_view name);
// The snapshot names of a folder (longer than 3 bytes, ending ".lua"),
// newest first.
std::vector<std::string> history_list(const std::string& folder);
// "YYYYMMDD-HHMMSS-mmm.lua" of a UTC time in milliseconds.
std::string history_file_name(int64_t unix_ms);
// "YYYY-MM-DD  HH:MM:SS" of a snapshot name (15 bytes or more), else the name.
std::string history_label(std::string_view name);

// Writes a snapshot of a saved document and keeps the newest 30; failures
// are silent. Nothing without a project folder.
void code_history_snapshot(const EditorState* state, const Code_Doc* doc);

void Code_CmdLocalHistory(EditorState* state, Code_Doc* doc);
// Selects entry `index` and loads its text.
void code_history_select(const EditorState* state, int index);
// Restores the loaded snapshot; false (nothing changes) when it could not be
// read.
bool code_history_restore(EditorState* state);
void Code_HistoryRender(EditorState* state);

// Replaces the whole text in one undo group, the carets kept where they
// still fit.
void code_replace_text(Code_Doc* doc, std::string_view text);
