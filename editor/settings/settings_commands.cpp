/*
 * Fills the shared action seams. Commands defined elsewhere can then toggle simulation and, when
 * the project changes, mark thumbnails, project files and Lua types for refresh.
 */
#include "editor/settings/settings_commands.h"

#include "editor/services/frame_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/settings/toolbar.h"
#include "editor/shell/action_seams.h"

namespace {

void project_changed(EditorState*) {
  assetThumbsStale = true;
  Editor_InvalidateProjectFiles();
  Lua_MarkProjectTypesDirty();
}

}  // namespace

void Settings_InstallCommands() {
  Action_Seams& s = actionSeams;
  s.toggleSimulation = Editor_ToggleSimulation;
  s.projectChanged = project_changed;
}
