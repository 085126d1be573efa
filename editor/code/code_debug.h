#pragma once
// The script debugger as the editor keeps it: breakpoints and their
// conditions by script, where the game stopped, its call stack, the locals
// of the chosen frame and the watch expressions, and the command lines the
// editor writes to the game over the live link and the replies it reads
// back. Files are the scripts' display names (project-relative); lines are
// 1-based here and on the link. The debugger block of the Game tab draws
// this state (editor/panels/debug_panel.h). Main thread only.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct JsonValue;

struct Debug_Frame {
  int64_t level = 0;  // 0: innermost
  std::string name;   // "?" when the game sent none
  std::string file;
  int64_t line = 0;   // 1-based
};

struct Debug_Local {
  std::string name, value, type;
};

struct Debug_Watch {
  std::string expr;
  std::string value;  // the value, or the error; empty until the game answers
  bool ok = false;
};

struct Code_Debug_State {
  // Ascending 1-based lines by file; a file keeps its (maybe empty) entry.
  std::map<std::string, std::vector<int64_t>> breakpoints;
  bool stopped = false;
  std::string stopFile;
  int64_t stopLine = 0;
  std::vector<Debug_Frame> stack;
  std::vector<Debug_Local> locals;  // of the frame below
  int64_t frame = 0;
  std::string reason;
  // Trimmed, non-empty conditions by file and line.
  std::map<std::string, std::map<int64_t, std::string>> conditions;
  std::vector<Debug_Watch> watches;
  char watchInput[256] = {};
  // The breakpoint the condition popup edits.
  std::string conditionFile;
  int64_t conditionLine = 0;
  char conditionInput[256] = {};
  bool conditionOpenRequest = false;
  // Run to Here's temporary breakpoint; line 0: none pending.
  std::string runToFile;
  int64_t runToLine = 0;
};
extern Code_Debug_State dbg;

// Adds or removes a breakpoint, and sends the file's breakpoints.
void Debug_ToggleBreakpoint(std::string_view file, int64_t line);
bool Debug_HasBreakpoint(std::string_view file, int64_t line);
// Sets (trimmed, non-empty) or clears a line's condition; with
// `addBreakpoint` a line without a breakpoint gets one.
void Debug_SetCondition(std::string_view file, int64_t line, std::string_view text, bool addBreakpoint);
// A line's condition; empty when none.
std::string Debug_Condition(std::string_view file, int64_t line);
// Sends a file's breakpoints, then its conditions, while a game is connected.
void debug_send(std::string_view file);
// Sends "watch" for every watch while stopped.
void debug_request_watches();
// Replaces the locals from a JSON array of [name, value, type] arrays.
void debug_set_locals(const JsonValue* value);

// The game's "stopped", "running", "locals" and "watch" replies.
void Debug_HandleReply(EditorState* state, std::string_view verb, std::string_view payload);
// The game said hello: every file's breakpoints go to it again.
void Debug_ResendAll();
// The link was dropped: no stop, stack or locals remain.
void Debug_Detach();

// Adds a watch (trimmed; nothing when empty or already watched) and, while
// stopped, asks the game for its value.
void Debug_AddWatch(std::string_view expression);
// Removes a watch, keeping the order of the others.
void Debug_RemoveWatch(size_t index);
// Asks the game for a frame's locals and opens the frame's script line.
void Debug_ChooseFrame(EditorState* state, const Debug_Frame& frame);
// While stopped: continues to the line, with a breakpoint there until the
// next stop when it had none.
void Debug_RunTo(std::string_view file, int64_t line);
// Prepares the condition popup for a breakpoint.
void Debug_EditCondition(std::string_view file, int64_t line);
// While stopped: the file and 1-based line of the selected frame (the stop
// itself for frame 0, else the stack entry of that level); false otherwise.
bool Debug_SelectedFrame(std::string* file, int64_t* line);
// Sends a command while stopped ("continue", "step-over", ...).
void Debug_SendWhileStopped(std::string_view command);

// "debug-stopped", "debug-reason", "debug-line", "debug-stack",
// "debug-watch:<expr>", "debug-condition:<file>:<line>",
// "debug-local:<name>"; false for other keys.
bool Debug_Query(std::string_view key, std::string* answer);

// The condition popup, drawn by the code editor's text area each frame.
void Debug_ConditionPopup();
// The debugger's entries of the gutter menu of a Lua document's line.
void Debug_GutterMenuItems(std::string_view file, int64_t line);

// Reads the live link's debugger replies, tells the editor whether a
// script is stopped, and forgets the stop when the link drops.
void Debug_InstallLink();
