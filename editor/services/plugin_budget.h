#pragma once
// What one plugin may take of the editor: the bytes a log line of it keeps
// and the bytes it may log in a frame, the time the plugins' panels,
// overlays and inspectors share in a frame, and how many things of each kind
// it may register. A frame ends at the plugin upkeep (PluginBudget_EndFrame);
// a plugin whose drawing keeps using up the frame's time is failed there.
// Each GUI frame starts with the whole drawing time.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct EditorState;
struct Plugin;
struct lua_State;

// A log line keeps at most this many bytes (the plugin's log and the
// console); a longer one is cut, with a marker saying how much was left out
// (the marker within the bytes).
inline constexpr size_t PLUGIN_LOG_LINE_BYTES = 8192;
// The bytes one plugin may log in a frame (Editor.log, warn, error, notify,
// print); the lines past it in that frame are dropped.
inline constexpr size_t PLUGIN_LOG_FRAME_BYTES = 32768;

// The drawing time (steady ns) all plugin panels, overlays and inspectors
// share in one frame. Once used up, the frame's remaining plugin draws are
// skipped and widgets drawn by the running one are left out.
inline constexpr int64_t PLUGIN_DRAW_FRAME_NS = 30'000'000;
// The plugin that used the most of a frame whose drawing time ran out is
// over it for that frame; over it this many frames in a row, or for this
// much drawing time in a row, it is failed.
inline constexpr int PLUGIN_DRAW_OVER_FRAMES = 30;
inline constexpr int64_t PLUGIN_DRAW_OVER_NS = 2'000'000'000;

// What one plugin may register, per kind: a registration that replaces one
// with the same key does not count twice.
inline constexpr size_t PLUGIN_MAX_COMMANDS = 256;
inline constexpr size_t PLUGIN_MAX_PANELS = 32;
inline constexpr size_t PLUGIN_MAX_INSPECTORS = 32;
inline constexpr size_t PLUGIN_MAX_OVERLAYS = 32;
inline constexpr size_t PLUGIN_MAX_IMPORTERS = 32;
inline constexpr size_t PLUGIN_MAX_HANDLERS = 64;

// A plugin's use of the current frame and its run of frames over the drawing
// time.
struct Plugin_FrameUse {
  int64_t drawNs = 0;        // this frame's drawing time
  size_t loggedBytes = 0;    // this frame's logged bytes
  bool logDropped = false;   // a line was dropped this frame
  bool logWarned = false;    // the console heard of dropped lines (once a run)
  int overFrames = 0;        // frames in a row over the drawing time
  int64_t overNs = 0;        // their drawing time
};

// The steady clock (ns) the drawing time is read from; tests put in their own.
using PluginBudget_ClockProc = int64_t (*)();
extern PluginBudget_ClockProc pluginBudgetClock;

// The line as kept: Editor_LogCut to PLUGIN_LOG_LINE_BYTES.
// `fullSize`, when given, is the length of the whole line of which `line` is
// the start.
std::string PluginLog_Cut(std::string_view line, size_t fullSize = 0);
// Whether the plugin may still log `bytes` this frame; charges them when it
// may. The first line dropped in a frame leaves a note in the plugin's log
// (and, once a run, a warning in the console).
bool PluginLog_Allow(EditorState* state, Plugin* plugin, size_t bytes);

// Whether this frame's drawing time is used up (a draw call then is not
// made, and widgets are left out). Inside a draw call the clock is read at
// every 16th question, so a few widgets may follow the end of the time.
bool PluginBudget_Spent();
// Brackets one draw call of the plugin (panel, inspector or overlay);
// false from Begin when the call is not to be made. End charges the time.
bool PluginBudget_DrawBegin();
void PluginBudget_DrawEnd(Plugin* plugin);
// Ends the frame: the plugin that used most of a frame whose time ran out
// counts it; one over for PLUGIN_DRAW_OVER_FRAMES frames or
// PLUGIN_DRAW_OVER_NS in a row is failed with a reason naming the limit.
// Every plugin's frame use starts again.
void PluginBudget_EndFrame(EditorState* state);
// Forgets the frame's drawing time (tests).
void PluginBudget_Reset();

// How many things of a kind the plugin registered; raises "<function>: a
// plugin may register at most <max> <what>" when one more would pass `max`.
void PluginBudget_CheckCount(lua_State* L, size_t have, size_t max, const char* function, const char* what);
