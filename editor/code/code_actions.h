#pragma once
// Quick fixes for the primary caret of the active script: the editor's own
// fixes (a node name the open scene lacks, an input action the project does
// not define) and the language server's code actions, offered in one popup
// under the caret; and the lightbulb in the gutter that marks a line where a
// fix is likely. Main thread only.

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

struct Code_Doc;
struct EditorState;

enum class Code_Fix_Kind : int { Pick_Node = 0, Add_Input_Action = 1 };

struct Code_Fix {
  std::string title;
  Code_Fix_Kind kind = Code_Fix_Kind::Pick_Node;
  int64_t start_line = 0, start_col = 0;  // first byte inside the quotes
  int64_t end_line = 0, end_col = 0;      // the closing quote
  std::string text;                        // the literal's content
};

struct Code_Actions_State {
  bool open_requested = false;
  // A code-action request is out and its answer not taken yet; `asked`: the
  // last run sent one (without it only the editor's own fixes show).
  bool waiting = false;
  bool asked = false;
  int64_t answer_generation = 0;
  std::vector<Code_Fix> fixes;
  int selection = 0;
  bool picking = false;
  int pick_index = 0;
  char filter[64] = {};
  bool filter_active = false;  // the filter field had the keyboard last frame
  float position[2] = {};
  // The document the fixes were found in (compared, never read): the popup
  // closes when another tab becomes active.
  const Code_Doc* doc = nullptr;
};

extern Code_Actions_State acts;

// The quoted string literal around a caret column, read as Lua reads the
// line (escaped quotes stay inside it): found from just after its opening
// quote up to its closing quote.
struct Code_Literal {
  bool found = false;
  std::string content;
  int64_t start = 0, end = 0;  // content columns: after the opening quote, the closing quote
  std::string prefix;          // the line before the opening quote, trailing blanks removed
  std::string suffix;          // the line after the closing quote, blanks around removed
};
// `lines` are read from the first; a document's line is read through its
// token cache in the state the line starts in.
Code_Literal code_literal_at(const std::vector<std::string>& lines, int64_t line, int64_t col);
Code_Literal code_literal_at(Code_Doc* doc, int64_t line, int64_t col);

// Whether `prefix` (the line before a string literal, blanks after it
// removed) ends in a call of a function of the engine's Input table whose
// first parameter is an input action, as "Input.is_action_pressed(": only
// functions the table has, so the literal names an action.
bool code_input_action_call(std::string_view prefix);

// Whether the project defines the input action (the built-in ones when it
// defines none of its own); exact and case-sensitive.
bool code_project_has_action(const EditorState* state, const std::string& name);

// Appends the editor's own fixes for the caret to `acts.fixes`.
void code_engine_fixes(EditorState* state, Code_Doc* doc, int64_t line, int64_t col);

// Code Actions (Quick Fix): collects the fixes and opens the popup.
void Code_CmdCodeActions(EditorState* state);

// Draws and runs the popup; once per frame for the active document.
void Code_ActionsRender(EditorState* state, Code_Doc* doc);

// The lightbulb on the primary caret's line: `Code_LightbulbUpdate` (before
// the gutter handles its clicks) decides whether it shows, keeps its
// rectangle for the frame and runs the command on a click on it;
// `Code_LightbulbDraw` (after the gutter is drawn) draws it.
void Code_LightbulbUpdate(EditorState* state, Code_Doc* doc, ImVec2 win);
void Code_LightbulbDraw();
// Whether a point lies on the lightbulb shown this frame: the gutter leaves
// such clicks alone.
bool Code_LightbulbAt(ImVec2 point);

void acts_clear();
// Frees the fix list at editor shutdown.
void Code_ActionsShutdown();
