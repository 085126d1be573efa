#pragma once
// For tests of code that opens pages or folders: an opener that records its
// targets, one that cannot start, and the console log as "<Level> <message>"
// lines.

#include <string>
#include <vector>

#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"

inline std::vector<std::string> openedTargets;

inline bool OpenerTest_Record(const std::string& target, std::string*) {
  openedTargets.push_back(target);
  return true;
}

inline bool OpenerTest_Fail(const std::string&, std::string* error) {
  *error = "spawn: No such file or directory";
  return false;
}

inline std::vector<std::string> LogTest_Lines(const EditorState& state) {
  std::vector<std::string> out;
  for (const LogEntry& e : state.log) out.push_back(std::string(Editor_LogLevelName(e.level)) + " " + e.message);
  return out;
}
