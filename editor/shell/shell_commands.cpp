/*
 * Runs the shell's own commands from the action table: saving and reverting the edited scene,
 * zooming and framing the view, focusing docked panels, clearing the selection and stepping scene
 * tabs. Save and revert go through action seams that may be unset, so each seam is either tested
 * or called through Seam_Call. Revert parses the file before it records an undo step, so a file
 * that then fails to rebuild can be rolled back with that same step.
 */
#include "editor/shell/shell_commands.h"

#include <imgui.h>

#include <algorithm>
#include <memory_resource>
#include <string>

#include "editor/settings/project_files.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/actions.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/scene/scene_tabs.h"
#include "editor/scene/shape_editor.h"
#include "editor/shell/status_bar.h"
#include "engine/base/json.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"

// The target is chosen in order: the Level tab first, then a focused code editor with a script
// open, then the scene. Only the scene path marks the project changed and invalidates the project
// file list before it writes.
void Editor_SaveCurrentScene(EditorState* state) {
  if (rootTabs.levelActive) {
    Seam_Call(actionSeams.levelSave, state);
    return;
  }
  if (Editor_HasCode(state) && actionSeams.codeFocused && actionSeams.codeFocused()) {
    if (actionSeams.codeCommand) actionSeams.codeCommand(state, Code_Cmd::Save, 0);
    return;
  }
  Seam_Call(actionSeams.projectChanged, state);
  Editor_InvalidateProjectFiles();
  if (state->scene != nullptr) Editor_SaveSceneDocument(state, state->scene);
}

void Editor_SaveAll(EditorState* state) {
  const int scenes = Editor_SaveModifiedScenes(state);
  // The script count comes from a seam that may be unset; in that case it counts as 0.
  const int scripts = actionSeams.saveModifiedScripts ? actionSeams.saveModifiedScripts(state) : 0;
  Editor_Log(state, Editor_LogLevel::Info, "Saved %d scene(s) and %d script(s)", scenes, scripts);
}

bool Editor_CanRevert(EditorState* state) { return Editor_SceneIsModified(state, state->scene); }

void Editor_RevertScene(EditorState* state) {
  Scene* scene = state->scene;
  if (scene == nullptr || scene->filePath.empty() || state->game == nullptr) return;
  const std::string path = Path_Join(state->projectDir, scene->filePath);
  std::string text;
  if (!File_ReadAll(path, &text)) {
    Editor_Log(state, Editor_LogLevel::Error, "Could not read %s", path.c_str());
    return;
  }
  // The buffer owns the parsed tree and releases it all on return. The tree is used only to check
  // that the file's top level is a JSON object.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  const bool parses = root != nullptr && root->kind == JsonKind::Object;
  // The undo step is recorded only for a parsed object, so the Undo below runs only when this call
  // has a step of its own to take back.
  if (parses) Editor_RecordUndo(state, "Revert");
  if (!parses || !Editor_RebuildScene(scene, text, &state->game->gameContext)) {
    // A broken file changes nothing: a scene already rebuilt goes back.
    Editor_Log(state, Editor_LogLevel::Error, "Could not revert %s: the file does not load", scene->filePath.c_str());
    if (parses) Editor_Undo(state);
    return;
  }
  // After a successful rebuild, the file's text becomes the baseline, so the scene no longer
  // counts as modified; the selection is emptied as well.
  Editor_SetSceneBaseline(state, scene);
  state->selected = nullptr;
  state->selection.clear();
  Editor_Log(state, Editor_LogLevel::Info, "Reverted %s", scene->filePath.c_str());
}

// Each step multiplies or divides by 1.25 and then clamps. From 8.0, zooming in gives min(10, 10)
// = 10, and a further step stays at 10. From 0.11, zooming out gives 0.088, which is clamped to
// 0.1.
void View_ZoomIn(EditorState* state) { state->viewZoom = std::min(state->viewZoom * 1.25f, 10.0f); }
void View_ZoomOut(EditorState* state) { state->viewZoom = std::max(state->viewZoom / 1.25f, 0.1f); }
void View_ResetZoom(EditorState* state) { state->viewZoom = 1.0f; }

bool Editor_HasSelection(EditorState* state) { return state->selected != nullptr; }

void View_FrameSelection(EditorState* state) {
  if (state->selected != nullptr) state->viewTarget = state->selected->globalPosition;
}

namespace {

// Selects the window in its dock leaf, then focuses it through ImGui only when a GUI context
// exists, so the command can run without one.
void focus_panel(const char* window) {
  GlobalDock.space.select(window);
  if (ImGui::GetCurrentContext() != nullptr) ImGui::SetWindowFocus(window);
}

}  // namespace

void View_FocusViewport(EditorState*) { focus_panel(WINDOW_VIEWPORT); }
void View_FocusConsole(EditorState*) { focus_panel(WINDOW_CONSOLE); }

void Editor_Deselect(EditorState* state) {
  // Esc first ends the editing of a body's shapes.
  if (ShapeEdit_Enabled() && ShapeEdit_IsBody(state->selected)) {
    ShapeEdit_SetEnabled(false);
    return;
  }
  state->selection.clear();
  state->selected = nullptr;
}

// Closing is allowed only while two or more tabs are open, so the last tab can never be closed.
bool SceneTabs_CanClose(EditorState*) { return sceneTabs.open.size() > 1; }
void SceneTabs_Next(EditorState* state) { SceneTabs_Step(state, +1); }
void SceneTabs_Prev(EditorState* state) { SceneTabs_Step(state, -1); }
