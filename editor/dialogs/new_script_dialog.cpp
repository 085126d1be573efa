/*
 * A modal dialog that creates a Lua script from a template, optionally attached to a node. Open
 * resets the single static dialog state and seeds the name and template from the node. Render runs
 * every frame, reopening the popup while the state says open, and calls Create on Enter, a
 * double-click or the Create button. Create turns the typed text into a name, makes the script and
 * attaches it only if the node still resolves. Editor_NewScriptForNode also serves callers without
 * the dialog, picking a template by id or by node type.
 */
#include "editor/dialogs/new_script_dialog.h"

#include <imgui.h>

#include <cstdio>

#include "editor/code/new_script.h"
#include "editor/shell/icons.h"
#include "editor/dialogs/script_templates.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/osx/files.h"
#include "engine/physics/character_mover_node.h"
#include "lib/text/paths.h"

namespace {

// name holds 63 characters plus the terminator. node is a NodeRef, so a node deleted while the
// dialog is open resolves to null. focus is a one-shot request for the next frame.
struct NewScript_Dialog {
  bool open = false;
  char name[64] = {};
  int templateIndex = 0;
  NodeRef node;
  bool focus = false;
};
NewScript_Dialog scriptDlg;

std::string node_script_name(const Node* node) {
  std::string name = Text_SnakeCase(node->name);
  if (name.empty()) name = "new_script";
  // 63 bytes leaves room for the terminator in the 64-byte name buffer.
  return name.substr(0, 63);
}

std::string script_replace_all(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Whether the character is refused in the name field: blanks.
int refuse_blanks(ImGuiInputTextCallbackData* data) {
  // A nonzero return makes ImGui discard the character, so spaces and tabs cannot be typed.
  return data->EventChar == ' ' || data->EventChar == '\t' ? 1 : 0;
}

}  // namespace

void NewScriptDialog_Open(EditorState* state, Node* node) {
  (void)state;
  // The reset drops the previous node, template index and name, so nothing carries over from an
  // earlier opening.
  scriptDlg = {};
  scriptDlg.open = true;
  scriptDlg.focus = true;
  if (node != nullptr) {
    scriptDlg.node = NodeRef_Make(node);
    std::snprintf(scriptDlg.name, sizeof scriptDlg.name, "%s", node_script_name(node).c_str());
    scriptDlg.templateIndex = ScriptTemplate_DefaultFor(Node_TypeName(node));
  } else {
    std::snprintf(scriptDlg.name, sizeof scriptDlg.name, "%s", "new_script");
  }
}

bool NewScriptDialog_IsOpen() { return scriptDlg.open; }
void NewScriptDialog_SetName(std::string_view name) {
  // %.*s is needed because a string_view need not be terminated. Anything past 63 bytes is cut.
  std::snprintf(scriptDlg.name, sizeof scriptDlg.name, "%.*s", int(name.size()), name.data());
}
void NewScriptDialog_SetTemplate(int index) {
  // An out-of-range index is ignored, so script_templates is always indexed in range.
  if (index >= 0 && index < int(SCRIPT_TEMPLATE_COUNT)) scriptDlg.templateIndex = index;
}

std::string newscript_effective_name(std::string_view typed) {
  std::string_view name = Text_Trim(typed);
  // Trimming runs first, so "player.lua " gives "player". Only one suffix is removed: "a.lua.lua"
  // gives "a.lua".
  if (name.ends_with(".lua")) name.remove_suffix(4);
  return std::string(name);
}

std::string Editor_NewScriptForNode(EditorState* state, Node* node, std::string_view templateId, std::string_view name) {
  std::string scriptName(name);
  if (scriptName.empty()) scriptName = node_script_name(node);
  int index = templateId.empty() ? ScriptTemplate_DefaultFor(Node_TypeName(node)) : ScriptTemplate_Find(templateId);
  // An unknown template id falls back to the first template.
  if (index < 0) index = 0;
  const Script_Template& t = script_templates[index];
  const std::string path = Editor_NewScript(state, scriptName, t.text);
  // An empty path means no script was made; it is returned as is.
  if (path.empty()) return path;
  // Only a CharacterMoverNode given the top_down or platformer template is switched to script
  // control.
  if (auto* mover = Node_As<CharacterMoverNode>(node); mover && (t.id == "top_down" || t.id == "platformer")) {
    mover->controlMode = CharacterMoverMode::Script;
    Editor_Log(state, Editor_LogLevel::Info, "%s uses the %.*s template; %s now moves by script", path.c_str(),
               int(t.label.size()), t.label.data(), std::string(node->name).c_str());
  }
  return path;
}

bool NewScriptDialog_Create(EditorState* state) {
  const std::string name = newscript_effective_name(scriptDlg.name);
  // An empty name returns before the dialog is closed, so it stays open.
  if (name.empty()) return false;
  // The dialog closes before creation, so it also closes when Editor_NewScript fails.
  scriptDlg.open = false;
  const Script_Template& t = script_templates[scriptDlg.templateIndex];
  Node* node = NodeRef_Resolve(&scriptDlg.node);
  // Without a live node the script is made but not attached. True is returned whatever the path.
  if (node == nullptr) {
    Editor_NewScript(state, name, t.text);
    return true;
  }
  const std::string path = Editor_NewScriptForNode(state, node, t.id, name);
  if (!path.empty()) Editor_AttachScript(state, node, path);
  return true;
}

void NewScriptDialog_Render(EditorState* state) {
  constexpr const char* POPUP = "New Script###NewScriptDialog";
  // Position and size are forced only on the frame the popup is opened, so it reappears centred
  // and at a fixed size.
  if (scriptDlg.open && !ImGui::IsPopupOpen(POPUP)) {
    ImGui::OpenPopup(POPUP);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(820, 520), ImGuiCond_Always);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 14));
  // Passing &scriptDlg.open lets ImGui clear the flag when the modal is closed.
  const bool shown =
      ImGui::BeginPopupModal(POPUP, &scriptDlg.open, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar);
  ImGui::PopStyleVar();
  if (!shown) return;
  Drive_Window("newscript");
  Node* node = NodeRef_Resolve(&scriptDlg.node);

  // Header.
  UI_PanelTitle(ICON_FILE_SCRIPT, "New Script", "", 0);
  if (node != nullptr) {
    ImGui::SameLine(0, 8);
    UI_DimText(Text_Format("attached to %s", std::string(node->name).c_str()));
  }
  ImGui::Dummy(ImVec2(0, 4));

  // Name row.
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("scripts/");
  ImGui::SameLine(0, 2);
  // Focus is taken only once, so later clicks elsewhere are not pulled back into the name field.
  if (scriptDlg.focus) {
    ImGui::SetKeyboardFocusHere();
    scriptDlg.focus = false;
  }
  ImGui::SetNextItemWidth(260);
  ImGui::InputText("##newscript_name", scriptDlg.name, sizeof scriptDlg.name,
                   ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_AutoSelectAll, refuse_blanks);
  Drive_Item("newscript.name");
  ImGui::SameLine(0, 2);
  ImGui::TextUnformatted(".lua");
  const std::string name = newscript_effective_name(scriptDlg.name);
  // The check looks for scripts/<name>.lua under the project folder, using the same trimmed name
  // that Create will use.
  if (!name.empty() && Path_Exists(Path_Join(state->projectDir, "scripts/" + name + ".lua"))) {
    ImGui::SameLine(0, 8);
    UI_DimText(Text_Format("exists - creates %s_2.lua", name.c_str()));
  }
  ImGui::Dummy(ImVec2(0, 6));
  constexpr int COUNT = static_cast<int>(SCRIPT_TEMPLATE_COUNT);
  // The arrow keys wrap in both directions. With 5 templates, up from 0 gives (0 + 5 - 1) % 5 = 4.
  if (ImGui::IsKeyPressed(ImGuiKey_DownArrow, true)) scriptDlg.templateIndex = (scriptDlg.templateIndex + 1) % COUNT;
  if (ImGui::IsKeyPressed(ImGuiKey_UpArrow, true)) scriptDlg.templateIndex = (scriptDlg.templateIndex + COUNT - 1) % COUNT;

  // Templates and the preview.
  bool create = false;
  // 44 pixels are left below the two panes for the button row.
  const float height = ImGui::GetContentRegionAvail().y - 44;
  const std::string_view kind = node != nullptr ? std::string_view(Node_TypeName(node)) : std::string_view();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, UI_BG_APP);
  if (ImGui::BeginChild("##templates", ImVec2(250, height))) {
    for (int i = 0; i < COUNT; ++i) {
      const Script_Template& t = script_templates[i];
      const bool made = !kind.empty() && ScriptTemplate_MadeFor(t, kind);
      const std::string star = made ? std::string("  ") + ICON_STAR : std::string();
      // The part after ### is the template id, so adding the star does not change the widget's
      // identity.
      const std::string label = Text_Format("   %s  %.*s%s###tpl_%.*s", ICON_FILE_SCRIPT, int(t.label.size()),
                                            t.label.data(), star.c_str(), int(t.id.size()), t.id.data());
      if (ImGui::Selectable(label.c_str(), scriptDlg.templateIndex == i, ImGuiSelectableFlags_AllowDoubleClick,
                            ImVec2(0, 28))) {
        scriptDlg.templateIndex = i;
        // A double-click both selects the template and creates the script.
        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) create = true;
      }
      Drive_Item("newscript.template:" + std::string(t.id));
      if (made && ImGui::IsItemHovered()) UI_Tooltip("Made for this node's type");
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::SameLine(0, 16);
  if (ImGui::BeginChild("##template_detail", ImVec2(0, height))) {
    const Script_Template& t = script_templates[scriptDlg.templateIndex];
    ImGui::PushFont(GlobalFonts[GUI_FONT_BOLD]);
    ImGui::TextColored(UI_ACCENT, "%.*s", int(t.label.size()), t.label.data());
    ImGui::PopFont();
    ImGui::TextWrapped("%.*s", int(t.description.size()), t.description.data());
    ImGui::Dummy(ImVec2(0, 4));
    // The class name falls back to "new_script" while the name is empty, but $NAME$ is replaced
    // with the empty name.
    const std::string shownName = name.empty() ? "new_script" : name;
    const std::string preview =
        script_replace_all(script_replace_all(std::string(t.text), "$CLASS$", script_class_name(shownName)), "$NAME$", name);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, UI_BG_APP);
    if (ImGui::BeginChild("##template_preview", ImVec2(0, 0), ImGuiChildFlags_Borders,
                          ImGuiWindowFlags_HorizontalScrollbar)) {
      if (GlobalFonts[GUI_FONT_MONO] != nullptr) ImGui::PushFont(GlobalFonts[GUI_FONT_MONO]);
      ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
      ImGui::TextUnformatted(preview.c_str(), preview.c_str() + preview.size());
      ImGui::PopStyleColor();
      if (GlobalFonts[GUI_FONT_MONO] != nullptr) ImGui::PopFont();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
  }
  ImGui::EndChild();

  // Buttons.
  ImGui::Dummy(ImVec2(0, 6));
  if (ImGui::IsKeyPressed(ImGuiKey_Enter, true) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, true)) create = true;
  // Right-aligns the buttons: 16 padding, 120 and 90 for the buttons, and the 8-pixel gap between
  // them.
  ImGui::SetCursorPosX(ImGui::GetWindowWidth() - (16 + 120 + 90 + 8));
  if (UI_Button("Cancel", "newscript.cancel", ImVec2(90, 30))) scriptDlg.open = false;
  ImGui::SameLine(0, 8);
  if (UI_PrimaryButton("Create", "newscript.create", ImVec2(120, 30))) create = true;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) scriptDlg.open = false;
  // Create may refuse an empty name, in which case open stays true and the dialog remains.
  if (create) NewScriptDialog_Create(state);
  // Covers every way the flag was cleared: Cancel, Escape, a successful Create, or ImGui itself.
  if (!scriptDlg.open) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
