#pragma once
// The editor's command table: every command is one row with a stable id;
// menus, shortcuts, the palette and plugins know commands only by id. The
// built-in rows come first in a fixed order (it settles ties between equal
// shortcut matches), then the rows plugins add.

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Plugin;

enum class Action_Scope : int { Global = 0, Scene = 1, Code = 2 };

// Chord modifier bits: the primary modifier, Shift, Alt and the physical Ctrl.
inline constexpr int CHORD_PRIMARY = 1, CHORD_SHIFT = 2, CHORD_ALT = 4, CHORD_CTRL = 8;

// A shortcut: a GUI key number (0: none) with modifier bits.
struct Chord {
  int key = 0;
  int mods = 0;
};

struct Action {
  std::string id;  // dotted, e.g. "file.quit"
  std::string category;
  std::string label;
  Action_Scope scope = Action_Scope::Global;
  Chord chords[3] = {};  // the first is the one menus show
  bool repeat = false;   // fires again on key repeat
  void (*run)(EditorState*) = nullptr;
  bool (*enabled)(EditorState*) = nullptr;  // none: always enabled
  bool (*checked)(EditorState*) = nullptr;  // none: never checked
  // Plugin rows only: the plugin, its menu placement and the Lua registry
  // references of its run, enabled and checked functions (-2: none).
  Plugin* plugin = nullptr;
  std::string menu;
  int runRef = -2, enabledRef = -2, checkedRef = -2;
};

extern std::vector<Action> GlobalActions;
// The number of built-in rows Actions_Init registers.
inline constexpr size_t ACTIONS_BUILTIN_COUNT = 182;
// Ids of the commands run most recently, newest first, at most 12.
extern std::vector<std::string> recentActions;
inline constexpr size_t RECENT_ACTIONS_MAX = 12;
// The Keyboard Shortcuts window is shown.
extern bool showShortcutsWindow;

// The shared enabled tests of the rows: a script is open in the code editor.
bool Editor_HasCode(EditorState* state);

// A chord as menus show it: "Ctrl+", "Alt+", "Shift+" in that order, then the
// key's name ("Esc", "Del", "=", "Comma", "PageDown", "F5", "K"); empty for
// key 0. The comma key is "Comma" so that chord lists can be split at ",".
std::string Chord_Text(const Chord& chord);

// A chord from text: "+"-separated modifier words ("ctrl", "cmd" and
// "primary" give the primary bit, "shift", "alt"/"opt"), case ignored, then a
// key name as Chord_Text writes it for any keyboard key but the modifiers
// (and "," for the comma key). False and a zero chord when the text is not
// one.
bool Chord_Parse(std::string_view text, Chord* chord);
// The texts of the row's set chords in slot order, joined by "  /  ".
std::string Action_AllShortcutsText(const Action& action);

// The user's shortcut overrides: an action id to its three chords.
using Editor_Keymap = std::map<std::string, std::array<Chord, 3>>;
// Every row's built-in chords, taken when the table is filled, extended by
// plugin rows added later.
extern Editor_Keymap actionDefaults;
// Sets every row's chords from its override, else from `actionDefaults`,
// else empty.
void Actions_ApplyKeymap(const Editor_Keymap& keymap);

// Fills the table once per process; later calls do nothing.
void Actions_Init();
// Adds a plugin's command row ("plugin.<plugin>.<id>") after the built-in
// ones, replacing a row with the same id in its place. Its chords become its
// defaults, and an override in the settings' key map takes their place.
// Gives the row.
Action* Actions_AddPluginCommand(Action row);
// Removes every row the plugin added.
void Actions_RemovePlugin(const Plugin* plugin);
// The row with this id, or nullptr.
Action* Action_Find(const std::string& id);
// Runs the row when it exists and is enabled, after a crash breadcrumb
// "action <id>" and with the id moved to the front of `recentActions`; false
// (nothing recorded) otherwise. A plugin row runs its Lua function only while
// its plugin runs.
bool Action_Run(EditorState* state, Action* action);
bool Action_Run(EditorState* state, const std::string& id);
// Whether a row shown now (a menu item, a palette row) is enabled, and
// checked. Asked only for rows that are drawn: a plugin row's function runs
// on the plugin's drawing time, and once that is used up for the frame the
// row shows disabled and unchecked without asking.
bool Action_Enabled(EditorState* state, const Action& action);
bool Action_Checked(EditorState* state, const Action& action);
// What the shortcut dispatch reads of one frame's keyboard and focus.
struct Shortcut_Frame {
  bool levelTab = false;
  bool textFocus = false;  // a text field takes keyboard input
  bool codeFocus = false;  // the code editor's text area or find bar
  bool findFocus = false;  // the code editor's find bar
  bool graphFocus = false;  // the animation timeline or state-machine graph
  bool ctrl = false, shift = false, alt = false;
  // Whether the key went down this frame (with `repeat`: or repeated).
  bool (*pressed)(int key, bool repeat) = nullptr;
};
// The action the frame's keys choose (highest score, the earlier row on a
// tie), or nullptr. Only rows whose chord is pressed are asked whether they
// are enabled, best first, until one is. A matching chord scores 10, 10 more for the physical Ctrl
// bit with Ctrl held, 5 more in a Code row and 1 more in an enabled debugger
// row, so F8 continues a paused script rather than stopping the game.
Action* Shortcuts_Pick(EditorState* state, const Shortcut_Frame& frame);
// Reads the GUI's keys and runs the chosen action (none while a popup is open).
void Shortcuts_Dispatch(EditorState* state);
// Draws the row as a menu item (under `label` when given) and runs it when
// chosen; a missing id draws nothing.
void Actions_MenuItem(EditorState* state, const std::string& id, const char* label = nullptr);
