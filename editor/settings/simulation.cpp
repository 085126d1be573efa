// Simulate in Editor: the edited scene runs in the viewport from a snapshot
// that is put back, together with the script globals, when it stops.

#include <string>

#include "editor/code/code_runtime.h"
#include "editor/panels/state_machine_graph.h"
#include "editor/scene/scene_history.h"
#include "editor/settings/toolbar.h"
#include "editor/shell/editor_state.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"
#include "engine/scene_files/scene_file.h"
#include "engine/script/script_globals.h"
#include "engine/script/script_hot_reload.h"

namespace {

std::string simSnapshot;  // the scene as it was when the simulation started

}  // namespace

void Editor_ToggleSimulation(EditorState* state) {
  Game* game = state->game;
  Scene* scene = state->scene;
  if (!state->simulating) {
    if (scene == nullptr || game == nullptr) return;
    CodeRuntime_Clear({});
    simSnapshot = Scene_SerializeToJSON(scene);
    ScriptManager* scripts = &game->scriptManager;
    // A script reloaded while the scene runs no longer shows what its old
    // code raised.
    scripts->onReloaded = [state](std::string_view file) { CodeRuntime_FileReloaded(state->projectDir, file); };
    if (scripts->L != nullptr) ScriptManager_SaveGlobals(scripts);
    scripts->suspended = false;
    StateGraph_PrepareSimulation(state, scene);
    if (scripts->isReady) Globals_CallReady(scripts);
    if (scene->rootNode != nullptr) Scene_CallReady(scene, scene->rootNode, &game->gameContext);
    state->simulating = true;
    state->simPaused = false;
    Editor_Log(state, Editor_LogLevel::Info, "Simulation started. Scene snapshot saved.");
    return;
  }
  state->simulating = false;
  state->simPaused = false;
  if (game == nullptr) return;
  game->scriptManager.suspended = true;
  if (scene == nullptr || simSnapshot.empty()) return;
  Scene_Unload(scene, &game->gameContext);
  ScriptManager_RestoreGlobals(&game->scriptManager);
  Editor_RebuildScene(scene, simSnapshot, &game->gameContext);
  simSnapshot.clear();
  state->selected = nullptr;
  state->selection.clear();
  Editor_Log(state, Editor_LogLevel::Info, "Simulation stopped. Scene restored to pre-simulation snapshot.");
}
