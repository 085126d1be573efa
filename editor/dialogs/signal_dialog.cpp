/*
 * Connects a node's signal to a method on a target node's script through a modal, and asks whether
 * to delete handler code when a connection is removed. Signals_OpenConnectDialog seeds the
 * file-scope connectDlg from Signals_ConnectProposal and raises its open flag. The next
 * Signals_Render opens the popup, which lists scene nodes as targets, checks the method name and,
 * on Connect, calls Signals_Connect. That function records undo, creates and attaches a script if
 * the target has none, stores the connection under the source-relative path and adds a handler to
 * the script. The remove modal follows the same one-shot open flag, through the shared
 * Signals_RemoveRequest prompt.
 */
#include "editor/dialogs/signal_dialog.h"

#include <imgui.h>

#include <array>
#include <cstdio>

#include "editor/shell/icons.h"
#include "editor/dialogs/new_script_dialog.h"
#include "editor/dialogs/signal_handlers.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/inspector/inspector_signals.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/physics/character_mover_node.h"
#include "engine/script/script_manager.h"

namespace {

// Holds the dialog's state between frames. The nodes are kept as NodeRefs and resolved each frame,
// so a deleted node resolves to null instead of a dangling pointer.
struct Connect_Dialog {
  bool open = false;
  NodeRef source;
  std::string signal;
  NodeRef target;
  char method[128] = {};
  char filter[64] = {};
};
Connect_Dialog connectDlg;

// A method named like one of these Lua keywords is rejected, since it could not be a function name
// in the script.
constexpr std::array<std::string_view, 22> LUA_RESERVED = {
    "and", "break", "do",  "else", "elseif", "end",    "false", "for",  "function", "goto", "if",
    "in",  "local", "nil", "not",  "or",     "repeat", "return", "then", "true",     "until", "while"};

bool has_script(const Node* node) { return node != nullptr && node->scriptInstance != nullptr; }

// The project-relative path of a node's script.
std::string script_of(const EditorState* state, const Node* node) {
  // Returns an empty path when the node has no script instance.
  const auto* instance = static_cast<const ScriptInstance*>(node->scriptInstance);
  return instance != nullptr ? std::string(asset_rel_editor(state, instance->modulePath)) : std::string();
}

void draw_targets(Node* node, int depth, const std::string& filter) {
  // Returning before the child loop hides a transient node together with its whole subtree.
  if (node->transient) return;
  const std::string name(node->name);
  // A node whose name fails the filter is still recursed into, so its matching descendants stay
  // listed.
  if (filter.empty() || Text_Lower(name).find(filter) != std::string::npos) {
    const bool scripted = has_script(node);
    const std::string icon(scripted ? std::string_view(ICON_CODE) : Editor_NodeIcon(node));
    char id[32];
    // The pointer text after "###" gives each row its own ImGui ID, so two nodes with the same
    // name stay separate items. The label indents three spaces per depth, so depth 2 gives six
    // spaces.
    std::snprintf(id, sizeof id, "%p", static_cast<void*>(node));
    const std::string label = Text_Format("%*s%s  %s%s###t%s", depth * 3, "", icon.c_str(), name.c_str(),
                                          scripted ? "  (script)" : "", id);
    if (ImGui::Selectable(label.c_str(), NodeRef_Resolve(&connectDlg.target) == node)) connectDlg.target = NodeRef_Make(node);
    Drive_Item("signal.target:" + name);
  }
  for (int32_t i = 0; i < node->children.len; ++i) draw_targets(node->children[i], depth + 1, filter);
}

void connect_modal(EditorState* state) {
  constexpr const char* POPUP = "Connect Signal###ConnectSignal";
  if (connectDlg.open) {
    // The flag is cleared at once, so OpenPopup runs only on the first frame after the dialog was
    // requested.
    connectDlg.open = false;
    ImGui::OpenPopup(POPUP);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(460, 0), ImGuiCond_Always);
  }
  if (!ImGui::BeginPopupModal(POPUP, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) return;
  Drive_Window("signal");
  Node* source = NodeRef_Resolve(&connectDlg.source);
  // The source may have been deleted or the scene unloaded while the popup was open; in that case
  // the popup closes instead of drawing.
  if (source == nullptr || state->scene == nullptr || state->scene->rootNode == nullptr) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  UI_PanelTitle(ICON_BOLT, Text_Format("Connect %s.%s", std::string(source->name).c_str(), connectDlg.signal.c_str()), "",
                0);
  UI_DimText("Call a method on this node's script:");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##sig_filter", "Filter nodes", connectDlg.filter, sizeof connectDlg.filter);
  if (ImGui::BeginChild("##sig_targets", ImVec2(0, 220), ImGuiChildFlags_Borders)) {
    const std::string filter = Text_Lower(connectDlg.filter);
    Node* root = state->scene->rootNode;
    // The root itself is not offered as a target; only its descendants are.
    for (int32_t i = 0; i < root->children.len; ++i) draw_targets(root->children[i], 0, filter);
  }
  ImGui::EndChild();
  UI_DimText("Method");
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputText("##sig_method", connectDlg.method, sizeof connectDlg.method);
  Drive_Item("signal.method");
  Node* target = NodeRef_Resolve(&connectDlg.target);
  // This is only a warning: Connect stays enabled, and Signals_Connect creates the script.
  if (target != nullptr && !has_script(target)) {
    ImGui::PushStyleColor(ImGuiCol_Text, UI_WARNING);
    ImGui::TextWrapped("%s has no script: a new one will be created and attached.", std::string(target->name).c_str());
    ImGui::PopStyleColor();
  }
  const bool valid = target != nullptr && signal_method_valid(connectDlg.method);
  ImGui::BeginDisabled(!valid);
  const bool connect = UI_PrimaryButton("Connect", "signal.connect", ImVec2(110, 0));
  ImGui::EndDisabled();
  ImGui::SameLine();
  bool close = UI_Button("Cancel", "signal.cancel", ImVec2(110, 0));
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  if (connect && valid) {
    // The method is trimmed, so "  on_hit " is stored as "on_hit".
    const std::string signal = connectDlg.signal, method(Text_Trim(connectDlg.method));
    Signals_Connect(state, source, signal, target, method);
    close = true;
  }
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

void remove_modal(EditorState* state) {
  constexpr const char* POPUP = "Remove Handler###RemoveHandler";
  Signals_RemovePrompt& request = Signals_RemoveRequest();
  // This uses the same one-shot open flag as the connect modal; whatever code asks for the prompt
  // fills in request.path and request.method.
  if (request.open) {
    request.open = false;
    ImGui::OpenPopup(POPUP);
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal(POPUP, nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize)) return;
  Drive_Window("signal.remove");
  UI_PanelTitle(ICON_TRIANGLE_EXCLAMATION, "Delete the handler too?", "", 0);
  ImGui::Text("%s in %s contains code.", request.method.c_str(), request.path.c_str());
  bool close = false;
  if (UI_PrimaryButton("Delete Function", "signal.remove-code")) {
    Code_RemoveSignalHandler(state, request.path, request.method, true);
    close = true;
  }
  ImGui::SameLine();
  // Keeping the function only closes the prompt and leaves the script text as it is.
  if (UI_Button("Keep Function", "signal.keep-code")) close = true;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  if (close) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace

bool signal_method_valid(std::string_view method) {
  const std::string_view name = Text_Trim(method);
  // Examples: "on_hit" passes; "2x" fails on its leading digit, "on-hit" fails on the hyphen, and
  // "end" fails as a reserved word.
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  for (std::string_view word : LUA_RESERVED)
    if (name == word) return false;
  return true;
}

void Signals_OpenConnectDialog(EditorState*, Node* node, std::string_view signal) {
  const Signal_ConnectProposal proposal = Signals_ConnectProposal(node, signal);
  // Resetting first clears the previous filter and any earlier typed method.
  connectDlg = {};
  connectDlg.open = true;
  connectDlg.source = NodeRef_Make(proposal.source);
  connectDlg.signal = proposal.signal;
  connectDlg.target = NodeRef_Make(proposal.target);
  // A proposed method longer than 127 characters is truncated to fit the buffer.
  std::snprintf(connectDlg.method, sizeof connectDlg.method, "%s", proposal.method.c_str());
}

void Signals_Connect(EditorState* state, Node* source, std::string_view signal, Node* target, std::string_view typed) {
  const std::string method(Text_Trim(typed));
  // A null node or an invalid name returns without logging anything and without recording undo.
  if (source == nullptr || target == nullptr || !signal_method_valid(method)) return;
  const std::string sig(signal), sourceName(source->name), targetName(target->name);
  // Undo is recorded before any change, including the script creation below.
  Editor_RecordUndo(state, "Connect " + sig);
  if (!has_script(target)) {
    // A CharacterMoverNode target gets the "platformer" template; any other node gets "empty".
    const bool mover = Node_As<CharacterMoverNode>(target) != nullptr;
    const std::string path = Editor_NewScriptForNode(state, target, mover ? "platformer" : "empty", "");
    // If creating or attaching the script fails, no connection or handler is added.
    if (path.empty()) return;
    if (!Editor_AttachScript(state, target, path)) return;
  }
  // The buffer backs the relative path string and is released when the function returns.
  std::pmr::monotonic_buffer_resource memory;
  const std::pmr::string relative = Node_RelativePath(source, target, &memory);
  // False means the same connection already exists; this is logged, and the handler step and the
  // final log still run.
  if (!Node_AddConnection(source, sig, relative, method)) {
    Editor_Log(state, Editor_LogLevel::Info, "%s.%s is already connected to %s", sourceName.c_str(), sig.c_str(),
               method.c_str());
  }
  // The signal's argument and description are passed on to Code_AddSignalHandler with the handler.
  const Event_Description event = Event_Describe(sig);
  Code_AddSignalHandler(state, {script_of(state, target), method, sig, sourceName, std::string(event.argument),
                                std::string(event.description)});
  Editor_Log(state, Editor_LogLevel::Info, "Connected %s.%s to %s:%s", sourceName.c_str(), sig.c_str(),
             targetName.c_str(), method.c_str());
}

void Signals_Render(EditorState* state) {
  // Both modals are drawn every frame; each one returns early unless its popup is open.
  connect_modal(state);
  remove_modal(state);
}

void Signals_SetMethod(std::string_view method) {
  // "%.*s" copies exactly method.size() bytes, so the view needs no terminator; longer names are
  // cut to 127 characters.
  std::snprintf(connectDlg.method, sizeof connectDlg.method, "%.*s", int(method.size()), method.data());
}
std::string Signals_Method() { return connectDlg.method; }
Node* Signals_Target() { return NodeRef_Resolve(&connectDlg.target); }
