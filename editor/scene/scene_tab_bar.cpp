/*
 * Shows one ImGui tab per document in `sceneTabs.open` and turns the user's actions into requests
 * that run only after EndTabBar. Clicking a tab activates its scene; a close button, middle click
 * or "Close" requests a close; "Close Others" queues unmodified tabs in `pendingClose`.
 * `sceneTabs.lastActive`, the edited scene at the end of the previous pass, tells a switch made
 * elsewhere from one made by clicking. The list is resynced with the loaded scenes first and saved
 * whenever the edited scene changed.
 */
#include "editor/scene/scene_tab_bar.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/scene/components.h"
#include "editor/scene/scene_tabs.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/scene.h"
#include "engine/osx/files.h"

namespace {

// Documents whose close was asked for while the bar was drawn.
std::vector<Scene*> pendingClose;

// Removes the suffix only when it is present, so a series of calls peels suffixes off in turn.
void strip(std::string_view* name, std::string_view suffix) {
  if (name->ends_with(suffix)) name->remove_suffix(suffix.size());
}

bool modified(EditorState* state, const Scene* scene) { return Editor_SceneIsModified(state, scene); }

}  // namespace

// Each suffix is tried once, in this order: "a.scene.json" gives "a", but "a.json.scene" keeps
// "a.json", because ".json" is no longer at the end when it is tried.
std::string SceneTab_ShortName(std::string_view path) {
  std::string_view name = Path_Base(path);
  strip(&name, ".json");
  strip(&name, ".scene");
  strip(&name, ".component");
  return std::string(name);
}

void SceneTabs_TrackEdited(EditorState* state) {
  auto& open = sceneTabs.open;
  // Walks backward so that erasing entry i leaves the indices still to visit unchanged.
  for (size_t i = open.size(); i-- > 0;) {
    if (!open[i]->isLoaded) open.erase(open.begin() + std::ptrdiff_t(i));
  }
  Scene* scene = state->scene;
  // With no edited scene, or one already listed, nothing more happens; an untitled scene (empty
  // file path) is never added.
  if (!scene || std::find(open.begin(), open.end(), scene) != open.end()) return;
  if (scene->isLoaded && !scene->filePath.empty()) {
    open.push_back(scene);
    SceneTabs_Save(state);
  }
}

void SceneTabs_RequestClose(EditorState* state, Scene* scene) {
  // The last tab can never close, so the editor always keeps one document open.
  if (!scene || sceneTabs.open.size() < 2) return;
  if (state->simulating) {
    Editor_Log(state, Editor_LogLevel::Warn, "Stop simulating to close scenes");
    return;
  }
  // An untitled document closes without the prompt, even when it was edited.
  if (!scene->filePath.empty() && modified(state, scene)) sceneTabs.closePrompt = scene;
  else scene_tabs_close(state, scene);
}

void SceneTabs_CloseOthers(EditorState* state, Scene* keep) {
  // A copy, because scene_tabs_close erases from `sceneTabs.open` while this loop runs.
  const std::vector<Scene*> others = sceneTabs.open;
  for (Scene* scene : others) {
    if (scene != keep && !modified(state, scene)) scene_tabs_close(state, scene);
  }
}

void SceneTabBar_Draw(EditorState* state) {
  SceneTabs_TrackEdited(state);
  std::vector<Scene*>& open = sceneTabs.open;
  if (open.empty()) return;
  Scene* edited = state->scene;
  Scene* last = sceneTabs.lastActive;
  Scene* activate = nullptr;
  Scene* closeRequest = nullptr;
  // With a single tab, no close-button flag is passed (nullptr) and the close menu items are
  // disabled.
  const bool closable = open.size() >= 2;
  const ImGuiTabBarFlags barFlags =
      ImGuiTabBarFlags_Reorderable | ImGuiTabBarFlags_TabListPopupButton | ImGuiTabBarFlags_FittingPolicyScroll;
  // The bar sits at the window's top edge and never scrolls.
  const bool noScroll = driveNoScroll;
  // Restored at the end of the bar from `noScroll`, so the setting only covers the bar's own
  // items.
  driveNoScroll = true;
  if (ImGui::BeginTabBar("##scene_tabs", barFlags)) {
    const std::vector<Scene*> docs = open;  // the list is not changed while it is drawn
    for (Scene* doc : docs) {
      const bool isModified = modified(state, doc);
      const std::string label =
          Text_Format("%s  %s###scenetab_%p", Editor_IsComponentDoc(state, doc) ? ICON_CUBES : ICON_FILM,
                      SceneTab_ShortName(doc->filePath).c_str(), static_cast<const void*>(doc));
      ImGuiTabItemFlags flags = isModified ? ImGuiTabItemFlags_UnsavedDocument : 0;
      // The edited tab is forced selected only when the edited scene changed since the last pass
      // without a click on the bar, for example through a command.
      if (doc == edited && edited != last) flags |= ImGuiTabItemFlags_SetSelected;
      bool keep = true;
      // ImGui sets `keep` to false when the tab's close button is clicked.
      const bool selected = ImGui::BeginTabItem(label.c_str(), closable ? &keep : nullptr, flags);
      Drive_Item("scenetab:" + doc->filePath);
      if (ImGui::IsItemHovered()) {
        UI_Tooltip(doc->filePath + (isModified ? " (unsaved changes)" : ""));
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) closeRequest = doc;
      }
      // Like the label's "###" part, the popup id comes from the scene's address, so it stays the
      // same across renames and reorders.
      const std::string menu = Text_Format("##scenetab_ctx_%p", static_cast<const void*>(doc));
      if (ImGui::BeginPopupContextItem(menu.c_str())) {
        if (ImGui::MenuItem("Close", "Ctrl+W", false, closable)) closeRequest = doc;
        Drive_Item("ctx:scenetab-close");
        if (ImGui::MenuItem("Close Others", nullptr, false, closable)) {
          for (Scene* other : docs) {
            // Queued rather than closed at once: closing now would change the list and the edited
            // scene while the bar is still being drawn.
            if (other != doc && !modified(state, other)) pendingClose.push_back(other);
          }
        }
        Drive_Item("ctx:scenetab-close-others");
        ImGui::Separator();
        if (ImGui::MenuItem("Copy Path")) ImGui::SetClipboardText(doc->filePath.c_str());
        ImGui::EndPopup();
      }
      if (selected) {
        // A selected tab that is not the edited one means the user clicked it. This is skipped in
        // a pass where the edited scene changed elsewhere, because that scene's tab is being
        // forced selected instead.
        if (edited == last && doc != edited) activate = doc;
        ImGui::EndTabItem();
      }
      if (!keep) closeRequest = doc;
    }
    ImGui::EndTabBar();
  }
  driveNoScroll = noScroll;
  // Acted on only after the bar ends; activation comes before the close so that the close sees the
  // new edited scene.
  if (activate) SceneTabs_Activate(state, activate);
  if (closeRequest) SceneTabs_RequestClose(state, closeRequest);
  if (edited != last) SceneTabs_Save(state);
  // Recorded after the activation, so a switch made by clicking matches on the next pass and is
  // not forced again.
  sceneTabs.lastActive = state->scene;
  while (!pendingClose.empty()) {
    Scene* scene = pendingClose.back();
    pendingClose.pop_back();
    // Checked for each queued close, so the last tab always stays open.
    if (sceneTabs.open.size() >= 2) scene_tabs_close(state, scene);
  }
}
