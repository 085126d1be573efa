#include "editor/shell/unsaved_prompts.h"

#include <imgui.h>

#include <string>

#include "editor/code/code_docs.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/name_prompt.h"
#include "editor/scene/scene_tabs.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/ui_style.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"

namespace {

constexpr const char* ICON_WARNING = "\xef\x81\xb1";  // triangle-exclamation, U+F071

// Opens the modal (the GUI ignores repeated opening), centred on the main
// viewport every frame; gives whether it is being drawn.
bool begin_modal(const char* name) {
  ImGui::OpenPopup(name);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  return ImGui::BeginPopupModal(name, nullptr,
                                ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                    ImGuiWindowFlags_AlwaysAutoResize);
}

enum Prompt_Choice { CHOICE_NONE, CHOICE_SAVE, CHOICE_DISCARD, CHOICE_CANCEL };

// The prompts' button row: the primary save button, "Don't Save" and
// "Cancel" (Escape too), each with its automation id.
Prompt_Choice prompt_buttons(const char* saveLabel, const char* saveId, const char* discardId, const char* cancelId) {
  Prompt_Choice choice = CHOICE_NONE;
  if (UI_PrimaryButton(saveLabel, saveId)) choice = CHOICE_SAVE;
  ImGui::SameLine();
  if (UI_Button("Don't Save", discardId)) choice = CHOICE_DISCARD;
  ImGui::SameLine();
  if (UI_Button("Cancel", cancelId)) choice = CHOICE_CANCEL;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) choice = CHOICE_CANCEL;
  return choice;
}

// Open scripts whose text differs from their file.
int modified_scripts() {
  int count = 0;
  for (const auto& doc : GlobalCode.docs) count += code_doc_modified(*doc) ? 1 : 0;
  return count;
}

}  // namespace

namespace {

// The open level document's path when it has unsaved changes.
bool level_modified(std::string_view* path) {
  bool modified = false;
  return actionSeams.levelDocument && actionSeams.levelDocument(path, &modified) && modified;
}

// "Save All and Quit" saved the level through its before-save commands: the
// prompt stays until that save ran.
bool quitWaitsForLevel = false;

// After the saves: quits when nothing is left modified.
void quit_if_saved(EditorState* state) {
  std::string_view path;
  if (Editor_UnsavedCount(state) == 0 && !level_modified(&path)) state->quitConfirmed = true;
}

}  // namespace

int Editor_UnsavedCount(EditorState* state) {
  std::string_view path;
  return Editor_UnsavedSceneCount(state) + modified_scripts() + (level_modified(&path) ? 1 : 0);
}

void QuitPrompt_SaveAll(EditorState* state) {
  Editor_SaveModifiedScenes(state);
  if (actionSeams.saveModifiedScripts) actionSeams.saveModifiedScripts(state);
  std::string_view levelPath;
  if (level_modified(&levelPath)) {
    Seam_Call(actionSeams.levelSave, state);
    // A save deferred until the project's commands ran keeps the prompt up.
    if (Seam_Ask(actionSeams.levelSaving, state)) {
      quitWaitsForLevel = true;
      return;
    }
  }
  state->quitPromptOpen = false;
  // A scene that never had a file is saved under a name the user gives; the
  // quit waits for another request.
  if (Scene* untitled = Editor_EditedUntitledScene(state)) {
    if (state->scene != untitled) SceneTabs_Activate(state, untitled);
    Prompt_Open(Prompt_Kind::SaveSceneAs, untitled->name.c_str());
    return;
  }
  quit_if_saved(state);
}

bool QuitPrompt_WaitingForLevel() { return quitWaitsForLevel; }

void QuitPrompt_Discard(EditorState* state) {
  quitWaitsForLevel = false;
  state->quitPromptOpen = false;
  state->quitConfirmed = true;
}

void QuitPrompt_Cancel(EditorState* state) {
  quitWaitsForLevel = false;
  state->quitPromptOpen = false;
  state->pendingProject.clear();  // a project switch asked for is called off too
}

void QuitPrompt_Render(EditorState* state) {
  if (!state->quitPromptOpen) return;
  if (quitWaitsForLevel) {
    // The level's before-save commands run (their windows show meanwhile);
    // the quit follows their save, and a save that failed ends the prompt.
    if (Seam_Ask(actionSeams.levelSaving, state)) return;
    quitWaitsForLevel = false;
    state->quitPromptOpen = false;
    quit_if_saved(state);
    return;
  }
  if (!begin_modal("Unsaved Changes###QuitPrompt")) return;
  UI_PanelTitle(ICON_WARNING, "Quit with unsaved changes?", "", 0);
  ImGui::Dummy(ImVec2(0, 4));
  if (const int scenes = Editor_UnsavedSceneCount(state); scenes > 0) {
    ImGui::Text("%d scene(s) have unsaved changes.", scenes);
  }
  if (const int scripts = modified_scripts(); scripts > 0) ImGui::Text("%d script(s) have unsaved changes.", scripts);
  std::string_view levelPath;
  if (level_modified(&levelPath)) {
    ImGui::Text("The level %.*s has unsaved changes.", int(levelPath.size()), levelPath.data());
  }
  ImGui::Dummy(ImVec2(0, 8));
  switch (prompt_buttons("Save All and Quit", "quit.save", "quit.discard", "quit.cancel")) {
    case CHOICE_NONE: break;
    case CHOICE_SAVE: QuitPrompt_SaveAll(state); break;
    case CHOICE_DISCARD: QuitPrompt_Discard(state); break;
    case CHOICE_CANCEL: QuitPrompt_Cancel(state); break;
  }
  if (!state->quitPromptOpen) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void SceneTabPrompt_Save(EditorState* state) {
  Scene* scene = sceneTabs.closePrompt;
  sceneTabs.closePrompt = nullptr;
  if (scene != nullptr && Editor_SaveSceneDocument(state, scene)) scene_tabs_close(state, scene);
}

void SceneTabPrompt_Discard(EditorState* state) {
  Scene* scene = sceneTabs.closePrompt;
  sceneTabs.closePrompt = nullptr;
  if (scene != nullptr) scene_tabs_close(state, scene);
}

void SceneTabPrompt_Cancel(EditorState*) { sceneTabs.closePrompt = nullptr; }

void SceneTabPrompt_Render(EditorState* state) {
  Scene* scene = sceneTabs.closePrompt;
  if (scene == nullptr) return;
  if (!begin_modal("Unsaved Changes###SceneTabClose")) return;
  const std::string title = "Save changes to " + std::string(Path_Base(scene->filePath)) + "?";
  UI_PanelTitle(ICON_WARNING, title, "", 0);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::TextUnformatted("Your changes are lost if you don't save them.");
  ImGui::Dummy(ImVec2(0, 8));
  switch (prompt_buttons("Save", "scenetab.save", "scenetab.discard", "scenetab.cancel")) {
    case CHOICE_NONE: break;
    case CHOICE_SAVE: SceneTabPrompt_Save(state); break;
    case CHOICE_DISCARD: SceneTabPrompt_Discard(state); break;
    case CHOICE_CANCEL: SceneTabPrompt_Cancel(state); break;
  }
  if (sceneTabs.closePrompt == nullptr) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
