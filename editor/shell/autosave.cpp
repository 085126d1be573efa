#include "editor/shell/autosave.h"

#include "editor/shell/editor_state.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/settings.h"

int64_t lastAutosave = 0;

void Editor_Autosave(EditorState* state, int64_t now) {
  const int minutes = GlobalSettings.autosave_minutes;
  if (minutes <= 0 || state->simulating) {
    lastAutosave = now;
    return;
  }
  if (lastAutosave == 0) lastAutosave = now;
  if (now - lastAutosave < int64_t(minutes) * 60 * 1000000000) return;
  lastAutosave = now;
  // Open scripts join here once the code editor exists.
  if (Editor_UnsavedSceneCount(state, false) == 0) return;  // scenes without a file wait for Save As
  const int saved = Editor_SaveModifiedScenes(state);
  Editor_Log(state, Editor_LogLevel::Info, "Autosaved %d scene(s) and %d script(s)", saved, 0);
}
