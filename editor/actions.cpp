/*
 * Keeps one global table of editor commands, each with an id, menu, label, scope, key chords and
 * run, enabled and checked callbacks, filled once by Actions_Init. Menu items look an action up by
 * id, show its checked and enabled state, and run it when chosen. Each frame, Shortcuts_Dispatch
 * gathers focus and modifier keys into a Shortcut_Frame. Shortcuts_Pick then chooses the
 * best-scoring pressed chord among actions in scope, and Action_Run executes it. Dispatch does
 * nothing before Actions_Init or while any popup is open.
 */
#include "editor/actions.h"

#include <imgui.h>

#include <cstring>

#include "editor/dock_layout.h"
#include "editor/editor_state.h"
#include "editor/scene_history.h"
#include "editor/settings.h"
#include "editor/status_bar.h"
#include "editor/crash_prompt.h"
#include "editor/test_drive.h"

std::vector<Action> GlobalActions;

namespace {

void run_quit(EditorState* state) { Editor_RequestQuit(state); }
void run_tab_bars(EditorState*) {
  GlobalSettings.show_tab_bars = !GlobalSettings.show_tab_bars;
  if (!GlobalSettings.show_tab_bars) {
    // Hiding sets the flag on every dock node. Showing again does not clear these flags here.
    for (auto& [id, node] : GlobalDock.space.nodes) node.flags |= DOCK_NODE_HIDDEN_TAB_BAR;
  }
  Editor_SaveSettings();
}
bool tab_bars_shown(EditorState*) { return GlobalSettings.show_tab_bars; }
void show_game_tab(EditorState*) { rootTabs.levelActive = false; }
void show_level_tab(EditorState*) { rootTabs.levelActive = true; }
bool game_tab_shown(EditorState*) { return !rootTabs.levelActive; }
bool level_tab_shown(EditorState*) { return rootTabs.levelActive; }

}  // namespace

void Actions_Init() {
  // A second call keeps the existing table instead of rebuilding it.
  if (!GlobalActions.empty()) return;
  GlobalActions = {
      {"file.quit", "File", "Quit", Action_Scope::Global, {{ImGuiKey_Q, CHORD_PRIMARY}}, false, run_quit},
      {"edit.undo", "Edit", "Undo", Action_Scope::Global, {{ImGuiKey_Z, CHORD_PRIMARY}}, true, Editor_Undo,
       Editor_CanUndo},
      {"edit.redo", "Edit", "Redo", Action_Scope::Global,
       {{ImGuiKey_Z, CHORD_PRIMARY | CHORD_SHIFT}, {ImGuiKey_Y, CHORD_PRIMARY}}, true, Editor_Redo, Editor_CanRedo},
      {"view.tab_bars", "View", "Show Tab Bars", Action_Scope::Global, {}, false, run_tab_bars, nullptr,
       tab_bars_shown},
      {"help.report_bug", "Help", "Report a Bug...", Action_Scope::Global, {}, false, CrashReports_ReportBug},
      {"help.crash_folder", "Help", "Open Crash Reports Folder", Action_Scope::Global, {}, false,
       CrashReports_OpenCrashFolder},
      {"view.tab_game", "View", "Game Tab", Action_Scope::Global, {{ImGuiKey_1, CHORD_PRIMARY | CHORD_SHIFT}}, false,
       show_game_tab, nullptr, game_tab_shown},
      {"view.tab_level", "View", "Level Tab (LDtk level editor)", Action_Scope::Global,
       {{ImGuiKey_2, CHORD_PRIMARY | CHORD_SHIFT}}, false, show_level_tab, nullptr, level_tab_shown},
  };
}

// Linear search that returns the first action with that id. The pointer points into the vector, so
// it stays valid only until GlobalActions is reassigned or grows.
Action* Action_Find(const std::string& id) {
  for (Action& a : GlobalActions)
    if (a.id == id) return &a;
  return nullptr;
}

// An action without an enabled callback is always enabled. One without a checked callback is never
// checked.
bool Action_Enabled(EditorState* state, const Action& action) { return !action.enabled || action.enabled(state); }

bool Action_Checked(EditorState* state, const Action& action) { return action.checked && action.checked(state); }

bool Action_Run(EditorState* state, const std::string& id) {
  Action* a = Action_Find(id);
  // Returns false for an unknown id, a missing run callback or a disabled action.
  if (!a || !a->run || !Action_Enabled(state, *a)) return false;
  a->run(state);
  return true;
}

void Actions_MenuItem(EditorState* state, const std::string& id, const char* label) {
  Action* a = Action_Find(id);
  if (!a) return;
  // The given label overrides the action's own. Running goes through Action_Run, which checks
  // enablement again.
  if (Drive_MenuItem(label ? label : a->label.c_str(), nullptr, Action_Checked(state, *a), Action_Enabled(state, *a)))
    Action_Run(state, id);
}

namespace {

// The only code actions allowed while the find field has focus.
bool code_find_action(const std::string& id) {
  for (const char* allowed : {"code.find", "code.find_next", "code.find_prev", "code.replace", "code.save"})
    if (id == allowed) return true;
  return false;
}

// Whether the row may take part in this frame's dispatch.
bool in_scope(const Action& a, const Shortcut_Frame& f) {
  const bool sceneBlocked = f.textFocus || f.codeFocus;
  // Text input blocks global actions unless that input is the code editor.
  const bool globalAllowed = !f.textFocus || f.codeFocus;
  // On the level tab only global actions apply, minus the four ids below.
  if (f.levelTab) {
    if (a.scope != Action_Scope::Global || !globalAllowed) return false;
    for (const char* held : {"view.code", "file.revert", "file.save_as", "view.viewport"})
      if (a.id == held) return false;
    return true;
  }
  switch (a.scope) {
    case Action_Scope::Code: return f.codeFocus && (!f.findFocus || code_find_action(a.id));
    // rfind at position 0 tests for the "node." prefix, so graph focus blocks node actions only.
    case Action_Scope::Scene: return !sceneBlocked && !(f.graphFocus && a.id.rfind("node.", 0) == 0);
    case Action_Scope::Global: return globalAllowed;
  }
  return false;
}

bool gui_pressed(int key, bool repeat) { return ImGui::IsKeyPressed(ImGuiKey(key), repeat); }

}  // namespace

// Modifiers must match exactly, so a Ctrl+Z chord does not fire on Ctrl+Shift+Z. A chord scores
// 10, or 20 when it names CHORD_CTRL and Ctrl is held, plus 5 for code scope. A code action on
// Ctrl+F (15) thus beats a global one (10). The strict `>` keeps the earliest action on ties.
Action* Shortcuts_Pick(EditorState* state, const Shortcut_Frame& f) {
  Action* best = nullptr;
  int bestScore = 0;
  for (Action& a : GlobalActions) {
    if (!in_scope(a, f) || !Action_Enabled(state, a)) continue;
    for (const Chord& c : a.chords) {
      // Key 0 marks an unbound chord. Without a pressed callback nothing can match.
      if (c.key == 0 || !f.pressed || !f.pressed(c.key, a.repeat)) continue;
      const bool ctrlWanted = (c.mods & (CHORD_PRIMARY | CHORD_CTRL)) != 0;
      if (f.shift != ((c.mods & CHORD_SHIFT) != 0) || f.alt != ((c.mods & CHORD_ALT) != 0) || f.ctrl != ctrlWanted)
        continue;
      int score = ((c.mods & CHORD_CTRL) && f.ctrl) ? 20 : 10;
      if (a.scope == Action_Scope::Code) score += 5;
      if (score > bestScore) best = &a, bestScore = score;
    }
  }
  return best;
}

void Shortcuts_Dispatch(EditorState* state) {
  if (GlobalActions.empty() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    return;
  const ImGuiIO& io = ImGui::GetIO();
  Shortcut_Frame f;
  // The code editor, the level tab and the graph panels report their focus
  // here once they exist.
  f.textFocus = io.WantTextInput;
  f.levelTab = rootTabs.levelActive;
  // Ctrl is read from the left and right keys directly, and CHORD_PRIMARY is compared against it.
  f.ctrl = ImGui::IsKeyDown(ImGuiKey_LeftCtrl) || ImGui::IsKeyDown(ImGuiKey_RightCtrl);
  f.shift = io.KeyShift;
  f.alt = io.KeyAlt;
  f.pressed = gui_pressed;
  if (Action* a = Shortcuts_Pick(state, f)) Action_Run(state, a->id);
}
