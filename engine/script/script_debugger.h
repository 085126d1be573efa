#pragma once
// The script debugger inside the game: breakpoints (with conditions) and
// stepping over the Lua state's hooks, stops that wait for commands, and the
// locals and watch values of a stopped frame.
//
// No breakpoint and no step: no hook at all. With breakpoints, only call
// events run: entering a function whose file has a breakpoint within its
// lines turns line events on, and they stay on until the thread is entered
// afresh from C by a function without one. While stepping, calls and lines. Coroutines made with the coroutine library get the same hook.
//
// A stop writes "stopped" and then waits inside the hook: the link's next
// command lines run through `command` (the debugger's own verbs), other
// lines go to `hold` for later. Conditions and watches are evaluated on a
// fresh coroutine with an instruction limit of its own, so they can neither
// re-enter the hook nor hang the game. One debugger per process, main
// thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

struct Script_DebugLink {
  // Blocks until the next command line; false once no more will come (the
  // input ended, or the process is asked to stop): the stop is released and
  // the debugger stops no more.
  std::function<bool(std::string* line)> next_line;
  // Runs a line while stopped when it is one of the debugger's commands;
  // false for any other line.
  std::function<bool(std::string_view line)> command;
  // Keeps a line that is not the debugger's, to run once the game goes on.
  std::function<void(std::string_view line)> hold;
  // Writes one reply: a verb and its payload.
  std::function<void(std::string_view verb, std::string_view payload)> reply;
};

enum class Script_DebugResume { Continue, StepOver, StepIn, StepOut };

// Instructions a condition or watch may run before it fails.
inline constexpr int SCRIPT_DEBUG_EVAL_LIMIT = 1'000'000;

// Sets where stops read and write.
void ScriptDebugger_SetLink(Script_DebugLink link);
// Follows a Lua state (nil: none); the hooks move to it. Cheap when the
// state is the one already followed.
void ScriptDebugger_Bind(lua_State* L);
// Stops following a state about to be closed (nothing when it is not the
// one followed).
void ScriptDebugger_Forget(lua_State* L);
// Forgets the state, the link, breakpoints, conditions and any step.
void ScriptDebugger_Reset();

// A file's breakpoint lines (1-based); an empty list removes them. The file
// is matched against a chunk's file when equal, or when the chunk's path
// ends with it after a "/".
void ScriptDebugger_SetBreaks(std::string_view file, std::vector<int> lines);
// A breakpoint's condition, compiled once; an empty text clears it.
void ScriptDebugger_SetCondition(std::string_view file, int line, std::string_view condition);

// Whether a stop is waiting for commands.
bool ScriptDebugger_Stopped();
// While stopped: goes on, or steps. Ignored otherwise.
void ScriptDebugger_Resume(Script_DebugResume how);
// While stopped: replies "locals" with a frame's locals.
void ScriptDebugger_Locals(int level);
// While stopped: replies "watch" with an expression's value in a frame.
void ScriptDebugger_Watch(int level, std::string_view expression);
// While set, no stop happens (the game's own commands run Lua code).
void ScriptDebugger_Inhibit(bool on);
