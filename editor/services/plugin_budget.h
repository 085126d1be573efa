#pragma once
// What one plugin may take of the editor: the bytes a log line of it keeps
// and the bytes it may log in a frame, the time its drawing may take (its
// panels, overlays and inspectors, and the enabled and checked functions of
// its commands while menus show them) and its event handlers and job
// callbacks, what its overlays may hand the renderer in a frame, and how
// many things of each kind it may register.
// Each plugin has its own drawing time in a GUI frame, so one that is slow
// leaves the others theirs. A frame ends at the plugin upkeep
// (PluginBudget_EndFrame), which judges each plugin's time over the
// editor's last PLUGIN_DRAW_WINDOW_NS and fails a plugin that takes too
// much of it. Times are CPU time of the editor's thread (pluginBudgetClocks):
// a busy machine, which gives the editor less of each second, makes no
// plugin look slower. Main thread only.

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

// The drawing time (steady ns) one plugin may take in a GUI frame. Once it
// has used it up, its further draw calls of the frame are not made, the
// widgets and shapes its running draw adds are left out, and the enabled
// and checked functions of its commands shown in menus are not called (the
// rows show disabled and unchecked).
inline constexpr int64_t PLUGIN_DRAW_FRAME_NS = 30'000'000;
// A plugin's time is judged over this much of the editor's time before
// each frame's end, kept in PLUGIN_DRAW_WINDOW_PARTS equal parts.
inline constexpr int64_t PLUGIN_DRAW_WINDOW_NS = 2'000'000'000;
inline constexpr int PLUGIN_DRAW_WINDOW_PARTS = 20;
// Once the plugins' time in the window passes this (one plugin's alone, or
// all of theirs together), it is judged by the frames of the window: when it
// comes to more than PLUGIN_DRAW_FRAME_NS a frame for one plugin, or
// PLUGIN_DRAW_TOGETHER_NS a frame for all of them, the plugin that took the
// most in it is failed, one a frame. Plugins that keep the editor near its
// frame rate stay, however much of its time that is; together they never
// hold it under about 16 frames a second for long.
inline constexpr int64_t PLUGIN_DRAW_WINDOW_MAX_NS = PLUGIN_DRAW_WINDOW_NS / 2;
inline constexpr int64_t PLUGIN_DRAW_TOGETHER_NS = 2 * PLUGIN_DRAW_FRAME_NS;
// A plugin that used up its time of the frame in more than half of
// the window's frames, and in at least this many, is failed too (however
// slow the editor's own frames are).
inline constexpr int PLUGIN_DRAW_SPENT_FRAMES = 10;

// What one plugin's overlays may hand the renderer in a GUI frame: items
// (lines, circles, rectangles, texts and handles), vertices, and the area
// they cover, in whole draw areas (the viewport). Past any of them the
// further items of the frame are left out, and the plugin's log says so once
// a run. No plugin item is added either once the draw list holds
// PLUGIN_DRAW_LIST_VERTICES: a list indexes at most 65,536 vertices, and the
// editor draws into it after the overlays. A text item keeps
// PLUGIN_DRAW_TEXT_BYTES bytes.
inline constexpr int PLUGIN_DRAW_ITEMS = 4096;
inline constexpr int PLUGIN_DRAW_VERTICES = 16384;
inline constexpr int PLUGIN_DRAW_LIST_VERTICES = 32768;
inline constexpr double PLUGIN_DRAW_AREAS = 2.0;
inline constexpr size_t PLUGIN_DRAW_TEXT_BYTES = 1024;

// What one plugin may register, per kind: a registration that replaces one
// with the same key does not count twice.
inline constexpr size_t PLUGIN_MAX_COMMANDS = 256;
inline constexpr size_t PLUGIN_MAX_PANELS = 32;
inline constexpr size_t PLUGIN_MAX_INSPECTORS = 32;
inline constexpr size_t PLUGIN_MAX_OVERLAYS = 32;
inline constexpr size_t PLUGIN_MAX_IMPORTERS = 32;
inline constexpr size_t PLUGIN_MAX_HANDLERS = 64;

// A plugin's time over the window, one sum per part of it.
struct Plugin_DrawWindow {
  int64_t ns[PLUGIN_DRAW_WINDOW_PARTS] = {};         // drawing and callback time
  int64_t handlerNs[PLUGIN_DRAW_WINDOW_PARTS] = {};  // of which its event handlers' and job callbacks'
  int spent[PLUGIN_DRAW_WINDOW_PARTS] = {};          // frames that used up its time
  int64_t part = -1;                          // the newest part's number (clock / part length)
};

// A plugin's use of the current frame, and its drawing over the window.
struct Plugin_FrameUse {
  int64_t drawNs = 0;        // drawing and callback time since the last frame's end
  int64_t handlerNs = 0;     // of which its event handlers' and job callbacks'
  bool spent = false;        // its time of a GUI frame ran out since then
  size_t loggedBytes = 0;    // this frame's logged bytes
  bool logDropped = false;   // a line was dropped this frame
  bool logWarned = false;    // the console heard of dropped lines (once a run)
  // It had a long draw call (callback) in the last frame: its draw calls
  // (callbacks) read the CPU clock; it had one in this frame.
  bool drawsReadWork = false, longDraw = false;
  bool callbacksReadWork = false, longCallback = false;
  // The GUI frame that `guiNs` and the overlay counts are of.
  int gui = -2;
  int64_t guiNs = 0;         // drawing time in that GUI frame
  bool guiSpent = false;     // that time ran out
  int items = 0;             // overlay items handed to the renderer
  int vertices = 0;
  double area = 0;           // in pixels
  bool capNoted = false;     // the log heard of items left out (once a run)
  Plugin_DrawWindow window;
};

// The clocks (ns) a plugin's time and the window are read from: `work`,
// the CPU time of the editor's thread (Time_ThreadCpuNs), and `wall`, the
// steady clock. The CPU clock costs a system call, the wall clock next to
// nothing: a call is charged its CPU time when its plugin had a call of the
// same kind (drawing, or event handlers and job callbacks) of
// PLUGIN_WORK_READ_NS or more on the wall clock in this frame or the last,
// else its wall time (as much or more). Tests put in their own; a thread's
// CPU time never runs ahead of the wall clock.
struct PluginBudget_Clocks {
  int64_t (*work)();
  int64_t (*wall)();
};
extern PluginBudget_Clocks pluginBudgetClocks;
inline constexpr int64_t PLUGIN_WORK_READ_NS = 1'000'000;

// The line as kept: Editor_LogCut to PLUGIN_LOG_LINE_BYTES.
// `fullSize`, when given, is the length of the whole line of which `line` is
// the start.
std::string PluginLog_Cut(std::string_view line, size_t fullSize = 0);
// Whether the plugin may still log `bytes` this frame; charges them when it
// may. The first line dropped in a frame leaves a note in the plugin's log
// (and, once a run, a warning in the console).
bool PluginLog_Allow(EditorState* state, Plugin* plugin, size_t bytes);

// Whether the drawing plugin's time of this GUI frame is used up (false when
// no draw runs). Inside a draw call the clock is read at every 16th
// question, so a few widgets may follow the end of the time.
bool PluginBudget_Spent();
// Brackets one draw call of the plugin (panel, inspector, overlay, or a
// command's enabled or checked function): false from Begin, and no call to
// make, when the plugin's time of the frame is used up, unless `always` (a
// call the user asked for: a pressed shortcut, a chosen command). End charges
// the time to the plugin that began. A draw inside another is the outer
// one's time.
bool PluginBudget_DrawBegin(Plugin* plugin, bool always = false);
void PluginBudget_DrawEnd();
// Brackets calls of the plugin's event handlers or job callbacks (one or
// several in a row): always made, their time charged like drawing (and told
// apart in a failure's reason).
void PluginBudget_CallbackBegin(Plugin* plugin);
inline void PluginBudget_CallbackEnd() { PluginBudget_DrawEnd(); }
// Whether the drawing plugin's overlay may add one more item covering about
// `area` pixels of a draw area of `drawArea` pixels to a draw list holding
// `listVertices`; counts it when it may. The first item left out in a run
// writes a line in the plugin's log.
bool PluginBudget_TakeItem(double area, double drawArea, int listVertices);
// Counts the vertices the item just taken added.
void PluginBudget_CountVertices(int vertices);
// Ends the frame: each running plugin's time since the last end goes into
// its window, and the window is judged (see PLUGIN_DRAW_WINDOW_MAX_NS and
// PLUGIN_DRAW_SPENT_FRAMES); a plugin that took too much is failed with a
// reason naming the limit. The frame's log counts start again.
void PluginBudget_EndFrame(EditorState* state);
// Forgets the frame's drawing and the window of frames (tests).
void PluginBudget_Reset();

// How many things of a kind the plugin registered; raises "<function>: a
// plugin may register at most <max> <what>" when one more would pass `max`.
void PluginBudget_CheckCount(lua_State* L, size_t have, size_t max, const char* function, const char* what);
