#pragma once
// The Lua line under the console log: evaluates what is typed in the scene
// simulated inside the editor, or else in the running game over the live
// link, echoing the line and its result into the console log. Main thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;

struct Lua_Console_State {
  char input[512] = {};
  std::vector<std::string> history;  // submitted lines, oldest first
  int64_t historyPos = 0;            // the recalled entry; history.size() when none
  bool refocus = false;              // the field takes the keyboard next frame
};
extern Lua_Console_State lua_console;

enum class LuaConsole_Target { None, Simulate, Game };
// Simulate while the editor simulates the scene, else Game while the live
// link is attached and connected, else None.
LuaConsole_Target LuaConsole_CurrentTarget(const EditorState& state);

// Handles a submitted line (trimmed; an empty one only clears the field):
// history, the echo line and the evaluation in the current target.
void LuaConsole_Submit(EditorState* state, std::string_view text);
// Evaluates one non-empty line in the current target and logs the result.
void LuaConsole_Eval(EditorState* state, std::string_view line);
// The game's "eval" reply: {"ok": bool, "text": "..."}; anything but an
// object is dropped.
void LuaConsole_Reply(EditorState* state, std::string_view payload);
// Up (-1) or Down (+1) through the history; gives whether the recalled
// position moved, and the text the field then holds.
bool LuaConsole_HistoryStep(int direction, std::string* text);

// The label and the field "##lua_console" (automation id "console.lua").
void LuaConsole_Render(EditorState* state);
