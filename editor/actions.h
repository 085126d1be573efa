#pragma once
// The editor's command table: every command is one row with a stable id;
// menus and shortcuts know commands only by id. Holds the rows the shell
// needs so far; the rest of the built-in commands are appended here.

#include <string>
#include <vector>

struct EditorState;

enum class Action_Scope : int { Global = 0, Scene = 1, Code = 2 };

struct Action {
  std::string id;  // dotted, e.g. "file.quit"
  std::string category;
  std::string label;
  Action_Scope scope = Action_Scope::Global;
  void (*run)(EditorState*) = nullptr;
  bool (*enabled)(EditorState*) = nullptr;  // none: always enabled
  bool (*checked)(EditorState*) = nullptr;  // none: never checked
};

extern std::vector<Action> GlobalActions;

// Fills the table once per process; later calls do nothing.
void Actions_Init();
// The row with this id, or nullptr.
Action* Action_Find(const std::string& id);
// Runs the row when it exists and is enabled; false otherwise.
bool Action_Run(EditorState* state, const std::string& id);
bool Action_Enabled(EditorState* state, const Action& action);
bool Action_Checked(EditorState* state, const Action& action);
// Draws the row as a menu item (under `label` when given) and runs it when
// chosen; a missing id draws nothing.
void Actions_MenuItem(EditorState* state, const std::string& id, const char* label = nullptr);
