#pragma once
// The script debugger's state as the editor keeps it while the game runs in
// its player, and the debugger block at the top of the Game tab: where the
// game stopped, Continue and the step commands, the call stack, the locals of
// the chosen frame and the watch expressions. Every action is a command on
// the live link; the game's replies fill this state. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

struct Debug_Frame {
  int64_t level = 0;  // 0: innermost
  std::string name;   // "?" when the game sent none
  std::string file;   // project-relative
  int64_t line = 0;   // 1-based
};

struct Debug_Local {
  std::string name, value, type;
};

struct Debug_Watch {
  std::string expr;
  std::string text;  // the value, or the error; empty until the game answers
  bool ok = false;
};

struct Code_Debug_State {
  bool paused = false;   // the game is stopped in a script
  std::string file;      // where it stopped
  int64_t line = 0;
  std::string reason;  // may be empty
  std::vector<Debug_Frame> stack;
  int64_t selectedLevel = 0;  // the frame whose locals are shown
  std::vector<Debug_Local> locals;
  std::vector<Debug_Watch> watches;
  char watchInput[256] = {};
};
extern Code_Debug_State dbg;

// Adds a watch (trimmed; nothing when empty or already watched) and, while
// stopped, asks the game for its value.
void Debug_AddWatch(std::string_view expression);
// Removes a watch, keeping the order of the others.
void Debug_RemoveWatch(size_t index);
// Asks the game for a frame's locals and opens the frame's script line.
void Debug_ChooseFrame(EditorState* state, const Debug_Frame& frame);

// "debug-stopped", "debug-reason", "debug-line", "debug-stack",
// "debug-watch:<expr>", "debug-local:<name>"; false for other keys.
bool Debug_Query(std::string_view key, std::string* answer);

// The debugger block: drawn by the Game tab while the game is stopped.
void Debug_Panel(EditorState* state);
