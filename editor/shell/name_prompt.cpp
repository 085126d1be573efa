/*
 * Keeps one global prompt record and draws it as a modal. Prompt_Open only fills that record: the
 * kind, the prefilled text and a pending flag. The next Prompt_Render opens the popup from that
 * flag, centres it and focuses the input. Enter or OK passes the trimmed text to Prompt_Confirm,
 * which runs the operation of the prompt's kind. The popup closes, and the kind returns to None,
 * only when that confirmation accepted a non-empty value, or on Cancel or Escape.
 */
#include "editor/shell/name_prompt.h"

#include <imgui.h>

#include <cstring>
#include <string>

#include "editor/assets/asset_actions.h"
#include "editor/assets/asset_move.h"
#include "editor/dialogs/new_plugin.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/components.h"
#include "editor/settings/file_ops.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/workspaces.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"

Name_Prompt prompt;

namespace {

constexpr const char* ICON_FLOPPY = "\xef\x83\x87";  // floppy-disk, U+F0C7

struct Kind_Text {
  const char* title;
  const char* hint;
};

// Gives the title and the input hint for each kind. None gives two empty strings, which draw a
// prompt with no title and no hint.
Kind_Text kind_text(Prompt_Kind kind) {
  switch (kind) {
    case Prompt_Kind::SaveSceneAs: return {"Save Scene As", "scenes/<name>.scene.json"};
    case Prompt_Kind::SaveScriptAs: return {"Save Script As", "scripts/<name>.lua"};
    case Prompt_Kind::SaveComponent: return {"Save as New Component", "Component name"};
    case Prompt_Kind::NewProject: return {"New Project", "Folder for the new project"};
    case Prompt_Kind::RenameAsset: return {"Rename Asset", "New file name"};
    case Prompt_Kind::SaveWorkspace: return {"Save Workspace", "Workspace name"};
    case Prompt_Kind::NewPlugin: return {"New Plugin", "Plugin name"};
    case Prompt_Kind::None: break;
  }
  return {"", ""};
}

}  // namespace

void Prompt_Open(Prompt_Kind kind, const char* text) {
  prompt.kind = kind;
  prompt.openPending = true;
  // Cleared so that a node named by an earlier Save as New Component does not carry over into this
  // prompt.
  prompt.componentNode = {};
  // Zeroing the whole buffer keeps it terminated: strncpy copies at most 255 bytes and adds no
  // terminator when it truncates, so the last byte stays zero. A 300-byte text keeps its first 255
  // bytes.
  std::memset(prompt.text, 0, sizeof prompt.text);
  std::strncpy(prompt.text, text, sizeof prompt.text - 1);
}

bool Prompt_Confirm(EditorState* state, Dock_Editor* dock) {
  // A value of only blanks trims to empty, so nothing runs and Prompt_Render keeps the popup open.
  const std::string value(Text_Trim(prompt.text));
  if (value.empty()) return false;
  // The other kinds' operations join here with the services they call.
  if (prompt.kind == Prompt_Kind::SaveWorkspace) Workspace_Save(state, dock, value);
  if (prompt.kind == Prompt_Kind::SaveSceneAs) Editor_SaveSceneAs(state, value);
  if (prompt.kind == Prompt_Kind::SaveScriptAs) Editor_SaveScriptAs(state, value);
  if (prompt.kind == Prompt_Kind::NewProject) Editor_NewProjectAt(state, value);
  if (prompt.kind == Prompt_Kind::NewPlugin) Plugins_Create(state, value);
  if (prompt.kind == Prompt_Kind::RenameAsset) Asset_Rename(state, pendingRename, value);
  if (prompt.kind == Prompt_Kind::SaveComponent) {
    // The node the opener named, else the selection outside a component
    // document; a component document is saved whole as a new one.
    Node* node = NodeRef_Resolve(&prompt.componentNode);
    // The selection is used only outside a component document; inside one, a null node falls
    // through to saving the whole document.
    if (node == nullptr && !Editor_IsComponentDoc(state, state->scene)) node = state->selected;
    if (node != nullptr) Editor_SaveComponent(state, node, value);
    else Editor_SaveComponentDocAs(state, value);
  }
  return true;
}

void Prompt_Render(EditorState* state, Dock_Editor* dock) {
  // Read before the flag is cleared, so that centring and keyboard focus happen only in the frame
  // that opens the popup.
  const bool appearing = prompt.openPending;
  if (prompt.openPending) {
    ImGui::OpenPopup("##NamePrompt");
    prompt.openPending = false;
  }
  if (appearing) {
    // The 0.5 pivot puts the window's centre, not its corner, on the viewport's centre.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  // Returns when the popup is not open, so the call costs little on frames without a prompt.
  if (!ImGui::BeginPopupModal("##NamePrompt", nullptr,
                              ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) {
    return;
  }
  const Kind_Text text = kind_text(prompt.kind);
  UI_PanelTitle(ICON_FLOPPY, text.title, "", 0);
  ImGui::Dummy(ImVec2(0, 4));
  // Focus goes to the next item, the input; together with AutoSelectAll, the prefilled text starts
  // selected.
  if (appearing) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(420);
  const bool enter = ImGui::InputTextWithHint("##prompt", text.hint, prompt.text, sizeof prompt.text,
                                              ImGuiInputTextFlags_EnterReturnsTrue |
                                                  ImGuiInputTextFlags_AutoSelectAll);
  Drive_Item("prompt.input");
  ImGui::Dummy(ImVec2(0, 6));
  const bool ok = UI_PrimaryButton("OK", "prompt.ok", ImVec2(96, 0));
  // Prompt_Confirm runs only on OK or Enter. A false result leaves close unset, so an empty entry
  // keeps the prompt open.
  bool close = (ok || enter) && Prompt_Confirm(state, dock);
  ImGui::SameLine();
  if (UI_Button("Cancel", "prompt.cancel", ImVec2(96, 0))) close = true;
  // Repeat is off, so holding Escape counts as a single press.
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  if (close) {
    prompt.kind = Prompt_Kind::None;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}
