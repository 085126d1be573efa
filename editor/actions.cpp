#include "editor/actions.h"

#include <imgui.h>

#include "editor/editor_state.h"
#include "editor/settings.h"

std::vector<Action> GlobalActions;

namespace {

void run_quit(EditorState* state) { Editor_RequestQuit(state); }
// The scene history is not wired to the shell yet.
bool no_history(EditorState*) { return false; }
void run_nothing(EditorState*) {}
void run_tab_bars(EditorState*) { GlobalSettings.show_tab_bars = !GlobalSettings.show_tab_bars; }
bool tab_bars_shown(EditorState*) { return GlobalSettings.show_tab_bars; }

}  // namespace

void Actions_Init() {
  if (!GlobalActions.empty()) return;
  GlobalActions = {
      {"file.quit", "File", "Quit", Action_Scope::Global, run_quit, nullptr, nullptr},
      {"edit.undo", "Edit", "Undo", Action_Scope::Scene, run_nothing, no_history, nullptr},
      {"edit.redo", "Edit", "Redo", Action_Scope::Scene, run_nothing, no_history, nullptr},
      {"view.tab_bars", "View", "Show Tab Bars", Action_Scope::Global, run_tab_bars, nullptr, tab_bars_shown},
  };
}

Action* Action_Find(const std::string& id) {
  for (Action& a : GlobalActions)
    if (a.id == id) return &a;
  return nullptr;
}

bool Action_Enabled(EditorState* state, const Action& action) { return !action.enabled || action.enabled(state); }

bool Action_Checked(EditorState* state, const Action& action) { return action.checked && action.checked(state); }

bool Action_Run(EditorState* state, const std::string& id) {
  Action* a = Action_Find(id);
  if (!a || !a->run || !Action_Enabled(state, *a)) return false;
  a->run(state);
  return true;
}

void Actions_MenuItem(EditorState* state, const std::string& id, const char* label) {
  Action* a = Action_Find(id);
  if (!a) return;
  if (ImGui::MenuItem(label ? label : a->label.c_str(), nullptr, Action_Checked(state, *a), Action_Enabled(state, *a)))
    Action_Run(state, id);
}
