/*
 * Saves every scene of the running game that has a file path and unsaved changes, once the
 * interval set in global settings has passed. `now` is compared in nanoseconds.
 */
#include "editor/autosave.h"

#include <vector>

#include "editor/editor_state.h"
#include "editor/scene_tabs.h"
#include "editor/settings.h"
#include "engine/core/game.h"
#include "engine/core/scene.h"

int64_t lastAutosave = 0;

void Editor_Autosave(EditorState* state, int64_t now) {
  const int minutes = GlobalSettings.autosave_minutes;
  // While autosave is off or the game is simulating, the clock keeps restarting, so a full
  // interval must pass after either ends.
  if (minutes <= 0 || state->simulating) {
    lastAutosave = now;
    return;
  }
  if (lastAutosave == 0) lastAutosave = now;
  // Example: 5 minutes is 5*60*1000000000 = 300000000000 ns; the int64_t cast keeps this product
  // from overflowing int.
  if (now - lastAutosave < int64_t(minutes) * 60 * 1000000000) return;
  lastAutosave = now;
  // The clock restarts even with no game, so the next try waits a full interval.
  if (state->game == nullptr) return;
  std::vector<Scene*> modified;
  for (const auto& [name, scene] : state->game->sceneManager.scenes) {
    if (scene != nullptr && !scene->filePath.empty() && Editor_SceneIsModified(state, scene)) modified.push_back(scene);
  }
  // Open scripts join here once the code editor exists.
  if (modified.empty()) return;
  int saved = 0;
  for (Scene* scene : modified) saved += Editor_SaveSceneDocument(state, scene) ? 1 : 0;
  Editor_Log(state, Editor_LogLevel::Info, "Autosaved %d scene(s) and %d script(s)", saved, 0);
}
