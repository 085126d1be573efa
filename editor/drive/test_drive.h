#pragma once
// The test driver: automation hooks that record where interface items were
// drawn, and the driver that runs a script against the editor's own GUI with
// synthetic input, checks, screenshots and a Markdown report.
//
// Hooks: every interactive item calls Drive_Item (or Drive_ItemRect for a
// target drawn by hand, Drive_Window for a whole window) right after it is
// submitted. While no script runs each call is one flag test. While one runs,
// the calls of a frame fill `recording`; TestDrive_EndFrame rotates it into
// `previous`, which the next frame's driver step reads.

#include <absl/container/flat_hash_map.h>
#include <imgui.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/arena.h"

struct EditorState;
struct Editor_Args;

// Where one automation target was drawn, in screen pixels.
struct Drive_Rect {
  ImVec2 min{};
  ImVec2 max{};
  ImVec2 clip_min{};  // the part of the window holding the target that shows
  ImVec2 clip_max{};  // (a child window's rect within its parents' views)
  bool has_clip = false;
  bool inner = false;  // no title bar covers the clip's top
  uint32_t window = 0;  // the GUI window holding the target, for scrolling it into view
  uint32_t root = 0;    // the top-level GUI window (a panel) that window lies in
  bool no_scroll = false;  // never scroll to bring it into view
  // For a target on content that pans (a canvas): moves the content by
  // (dx, dy) screen pixels, so that a point off the view can be brought
  // into it; nil for targets that scroll or stay.
  void (*pan)(float dx, float dy) = nullptr;
};

// A labelled rectangle marked on the next screenshot.
struct Drive_Callout {
  std::string label;
  ImVec2 min{};
  ImVec2 max{};
};

// Identifier -> rectangle; keys point into the arena of their table. An open
// table keeps its slots when cleared, so a steady interface stops allocating.
using Drive_Table = absl::flat_hash_map<std::string_view, Drive_Rect>;

// One row of a tree registered by its parent row and its own name (see
// Drive_TreeItem); `name` points into the arena of its frame.
struct Drive_TreeRow {
  int32_t parent = -1;
  uint16_t prefix = 0;  // index into Drive_State::tree_prefixes
  std::string_view name;
  Drive_Rect rect;
};

enum class Drive_WindowInput { Off, Busy, Idle };

struct Drive_State {
  bool active = false;
  std::string script_path;
  std::string shots_dir;  // absolute
  std::vector<std::string> lines;  // trimmed and substituted, comments included
  int line = 0;
  int phase = 0;  // progress of a command spanning frames; 0 when a line starts
  int wait_frames = 0;
  int tries = 0;  // frames spent waiting or scrolling on the current line
  ImVec2 mouse{-100, -100};
  Drive_Table recording;
  Drive_Table previous;
  std::vector<Drive_TreeRow> tree_recording;  // rotated with the tables
  std::vector<Drive_TreeRow> tree_previous;
  std::vector<std::string> tree_prefixes;     // every prefix seen, kept
  Arena arenas[2];
  int arena_index = 0;
  int passed = 0;
  int failed = 0;
  int shot_count = 0;
  std::vector<std::string> report;
  std::string shot_name;
  std::vector<Drive_Callout> callouts;
  bool finished = false;
  ImVec2 drag_from{};
  ImVec2 drag_to{};
  int drag_steps = 0;
  std::vector<ImGuiKey> release_next;
  std::vector<ImGuiKey> held;
  // The keyboard's modifier keys held through "keyboard" lines (raylib key
  // codes): a key pressed with one of them types no character.
  std::vector<int> keyboard_mods;
  // "frame-clock": the GUI's clock is the script's, moved on by `frame_ns`
  // every frame (0: the system's clock).
  int64_t frame_ns = 0;
  int64_t clock_ns = 0;
  int frames = 0;
  // "window-input": the window system's own input reaches the GUI beside the
  // script's (Busy: the frames keep the script's rate; Idle: they wait for
  // the window's events as an editor left alone does).
  Drive_WindowInput window_input = Drive_WindowInput::Off;
};

extern Drive_State GlobalDrive;

// While set, Drive_Item marks what it records as never to be scrolled (the
// scene viewport and the level canvas set it around their windows).
extern bool driveNoScroll;

// A simulated file drop for the dropped-files handling: the paths and the
// screen point; the handling empties `paths` once it took them.
struct Drive_Drop {
  std::vector<std::string> paths;
  ImVec2 pos{};
};
extern Drive_Drop driveDrop;
// Answers for native file dialogs while a script runs, oldest first; each is
// a list of paths (an empty list cancels).
extern std::deque<std::vector<std::string>> driveDialogAnswers;
// How long an "exec" line waits for its program (120 s; tests shorten it).
extern int driveExecTimeoutMs;
// What the script's "crash-rescan" runs: the crash prompt's rescan of the
// crash folder, set by the prompt (nothing until then).
extern void (*driveCrashRescan)();

// --- Hooks --------------------------------------------------------------------

// Records the GUI's last submitted item under `id`.
void Drive_Item(std::string_view id);
// Records the last item (a property table's label) as the current table
// row, "row:<table id>:<row>", for counting the rows a panel shows.
void Drive_TableRow();
// Records an explicit rectangle; with `clip` the current window clips it.
void Drive_ItemRect(std::string_view id, bool clip, ImVec2 min, ImVec2 max);
// A target on panning content shown in the view rectangle (viewMin,
// viewMax): a click or drag at a point of it (the target plus an offset)
// that lies outside the view first pans the content with `pan` until the
// point is inside.
void Drive_ItemPan(std::string_view id, ImVec2 min, ImVec2 max, ImVec2 viewMin, ImVec2 viewMax,
                   void (*pan)(float dx, float dy));
// Rows of a tree register without building their paths: each names its
// parent row (a handle an earlier call of the same frame gave, or
// DRIVE_NO_ROW for a top row) and its own name. The id "<prefix><path>",
// where the path joins the names from the top row down with "/", finds the
// row; the rows are walked only when the table has no such id. A row gives
// its handle (DRIVE_NO_ROW while no script runs); the last row of a frame
// with an id wins.
constexpr int32_t DRIVE_NO_ROW = -1;
// The item just submitted, clipped by the current window.
int32_t Drive_TreeItem(std::string_view prefix, int32_t parent, std::string_view name);
// An explicit rectangle; with `clip` the current window clips it.
int32_t Drive_TreeRect(std::string_view prefix, int32_t parent, std::string_view name, bool clip, ImVec2 min,
                       ImVec2 max);
// Records the current window as "window:<name>", without clip.
void Drive_Window(std::string_view name);
// The target drawn under `id` in the last complete frame (exact bytes), or
// nullptr.
const Drive_Rect* Drive_Find(std::string_view id);
// Makes `recording` the new `previous` and starts an empty `recording`.
void Drive_Rotate();
// Empty tables, arena 0, hooks recording (TestDrive_Init calls it; tests too).
void Drive_Activate();

// Main-menu helpers that register "menu:<path>" for the menus and their
// entries (path parts joined by "/"; a label's "###id" part names it when
// present, else a "##" suffix is dropped). Menus are never scrolled.
bool Drive_BeginMenu(const char* label, bool enabled = true);
void Drive_EndMenu();
// Registers the item just submitted as an entry of the open menu.
void Drive_MenuEntry(const char* label);
// ImGui::MenuItem with its entry registered.
bool Drive_MenuItem(const char* label, const char* shortcut = nullptr, bool selected = false, bool enabled = true);

// --- Script -------------------------------------------------------------------

// The script's lines: split at line feeds, a final carriage return dropped,
// trimmed, "$SHOTS", "$PROJECT" and "$CRASHDIR" replaced in that order.
std::vector<std::string> Drive_SplitScript(std::string_view text, std::string_view shots, std::string_view project,
                                           std::string_view crashDir);
// "--drive" given: reads the script (unreadable: a line on standard error and
// exit status 2), creates the screenshots folder, activates the driver and
// switches the GUI backend to driven input and no GUI settings file.
void TestDrive_Init(const Editor_Args& args);
// Starts a run of already prepared lines (what TestDrive_Init does after
// reading the file); prints the start line.
void TestDrive_Start(std::string scriptPath, std::string shotsDir, std::vector<std::string> lines);

// A parsed key chord: modifier entries (flag, left key per modifier) and the
// main key.
struct Drive_Chord {
  std::vector<ImGuiKey> mods;
  ImGuiKey key = ImGuiKey_None;
};
bool parse_chord(std::string_view text, Drive_Chord* out);
// "x,y": two numbers with blanks around each allowed.
bool parse_vec2(std::string_view text, ImVec2* out);

// One check expression evaluated against Drive_Query.
struct Drive_Eval {
  bool holds = false;
  std::string value;  // the query's answer (empty when none)
  std::string error;  // "unknown query ..." when it is not answered
};
Drive_Eval drive_eval(std::string_view expression);
// Text in double quotes with JSON escapes (the %q of messages).
std::string drive_quote(std::string_view text);

// Resolves a target to a screen point / a rectangle; false when it does not.
bool drive_target(EditorState* state, std::string_view target, ImVec2* point);
bool drive_target_rect(EditorState* state, std::string_view target, Drive_Rect* rect);
enum class Drive_View { Go, Scrolling, NotFound };
Drive_View drive_scroll_into_view(std::string_view target);

// The per-frame step, after the GUI input hand-off and before the GUI frame.
// True when the run has finished and the frame loop should end.
bool drive_exec(EditorState* state);
// After the GUI is rendered, before the frame is presented: rotates the
// target tables, takes a pending screenshot with its callouts.
void TestDrive_EndFrame();

// --- Results and report -------------------------------------------------------

void drive_pass(std::string_view text);
void drive_fail(std::string_view message);
// Ends the run: the summary line and index.md.
void drive_finish();
// 1 when the run did not finish or a check failed, else 0.
int TestDrive_ExitStatus();
// The callouts file text for a screen of `width` x `height`.
std::string drive_callouts_json(const std::vector<Drive_Callout>& callouts, int width, int height);
// The report text of index.md.
std::string drive_report_text();
// PNG bytes of RGBA pixels (rows top to bottom); empty on failure.
std::string Drive_EncodePng(const uint8_t* rgba, int width, int height);
// Reads the back buffer and writes it as PNG; false when it cannot.
bool Drive_SaveScreenshot(const std::string& path);
