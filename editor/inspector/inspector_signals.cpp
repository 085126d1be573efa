/*
 * Draws the inspector's Signals section and the helpers behind it. Inspector_Signals lists each
 * event of the node with a connect button, a dim line when the node's script defines the implicit
 * handler, and the stored connections of that event through `connections`, whose buttons call
 * Signals_OpenHandler or Signals_Disconnect. Disconnecting records undo, erases the connection,
 * and removes the target's generated handler only when method_still_called finds no other
 * connection in the scene tree calling that method on that node. Implicit handlers are cached per
 * absolute script path and rescanned only when the cached script's version changes.
 */
#include "editor/inspector/inspector_signals.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/code/code_docs.h"
#include "editor/code/code_item_drag.h"
#include "editor/dialogs/signal_dialog.h"
#include "editor/dialogs/signal_handlers.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/inspector/inspector_script.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/script/script_manager.h"
#include "engine/script/script_text.h"
#include "text_editor/buffer/buffer.h"

namespace {

// The project-relative script path of a node's script instance; empty when
// it has none.
std::string script_path(const EditorState* state, const Node* node) {
  const auto* instance = static_cast<const ScriptInstance*>(node->scriptInstance);
  if (instance == nullptr) return {};
  return std::string(asset_rel_editor(state, instance->modulePath));
}

// Joins a relative path to the project directory and returns an absolute one unchanged;
// "scripts/a" with projectDir "/p" gives "/p/scripts/a".
std::string absolute(const EditorState* state, const std::string& rel) {
  const std::filesystem::path path(rel);
  return path.is_absolute() ? rel : (std::filesystem::path(state->projectDir) / path).string();
}

// Without a scene, Node_ResolvePath is handed a null manager.
NodeManager* signals_manager_of(const EditorState* state) { return state->scene ? state->scene->manager : nullptr; }

// A transparent 24-pixel icon button in the row.
bool small_button(const char* icon, const std::string& id, const char* tooltip, bool enabled = true) {
  // The three colours pushed here are popped together after the button, and Drive_Item registers
  // the button under `id`.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  ImGui::BeginDisabled(!enabled);
  // The "##" suffix gives each icon button its own ImGui id while showing only the icon.
  const bool clicked = ImGui::Button((std::string(icon) + "##" + id).c_str(), ImVec2(24, 24));
  ImGui::EndDisabled();
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  // AllowWhenDisabled keeps the tooltip on a disabled button.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", tooltip);
  return clicked;
}

// Depth-first over `node` and its descendants, true at the first connection with the method whose
// target path, resolved from the node that stores it, is `target`; paths resolve relative to their
// owner, so equal path strings on different nodes can mean different targets.
bool called_below(EditorState* state, Node* node, Node* target, const std::string& method) {
  for (const Signal_Connection& c : node->signalConnections)
    if (c.method == method && Node_ResolvePath(signals_manager_of(state), node, c.target) == target) return true;
  for (int32_t i = 0; i < node->children.len; ++i)
    if (called_below(state, node->children[i], target, method)) return true;
  return false;
}

// Whether any node of the edited scene has a connection calling `method` on `target`.
bool method_still_called(EditorState* state, Node* target, const std::string& method) {
  // A scene without a root counts as having no remaining caller.
  return state->scene != nullptr && state->scene->rootNode != nullptr &&
         called_below(state, state->scene->rootNode, target, method);
}

// The connections of one event; true when one was disconnected (the
// caller draws nothing more this frame).
bool connections(EditorState* state, Node* node, std::string_view event) {
  // Rows whose target path does not resolve show the path plus " (missing)" in the danger colour,
  // and their open button does nothing.
  for (const Signal_Connection& c : node->signalConnections) {
    if (c.signal != event) continue;
    Node* target = Node_ResolvePath(signals_manager_of(state), node, c.target);
    const std::string method(c.method);
    const std::string name = target ? std::string(target->name) : std::string(c.target) + " (missing)";
    ImGui::Indent(22);
    const std::string text = std::string(ICON_LINK) + "  " + name + " :: " + method;
    // Leaves 58 pixels at the right for the two buttons, never less than 20 pixels of text; the
    // clip rect cuts long text there so it does not run under the buttons.
    const float width = std::max(ImGui::GetContentRegionAvail().x - 58, 20.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::PushClipRect(at, ImVec2(at.x + width, at.y + 30), true);
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(target ? UI_ACCENT : UI_DANGER, "%s", text.c_str());
    ImGui::PopClipRect();
    Drive_Item("insp.signal:" + std::string(event) + ":" + method);
    if (ImGui::IsItemHovered())
      ImGui::SetTooltip("%s -> %s:%s(value, source)", std::string(event).c_str(), std::string(c.target).c_str(),
                        method.c_str());
    ImGui::Unindent(22);
    const float right = ImGui::GetWindowContentRegionMax().x;
    // Two 24-pixel buttons with 2 pixels between them take 50 of the 52 pixels left at the right
    // edge.
    ImGui::SameLine(right - 52);
    const std::string key = std::string(event) + ":" + method;
    if (small_button(ICON_CODE, "insp.signal-open:" + key, "Open the handler") && target) Signals_OpenHandler(state, target, method);
    ImGui::SameLine(0, 2);
    if (small_button(ICON_LINK_SLASH, "insp.signal-disconnect:" + key, "Disconnect (removes the generated handler)")) {
      // The connection is copied because Signals_Disconnect erases the element `c` refers to;
      // returning at once stops the loop over the changed vector.
      const Signal_Connection copy = c;
      Signals_Disconnect(state, node, copy);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string Signal_HandlerName(std::string_view nodeName, std::string_view event) {
  return "on_" + Text_SnakeCase(nodeName) + "_" + std::string(event);
}

int64_t Signal_HandlerLine(std::string_view text, std::string_view method) {
  // An empty method finds nothing without scanning.
  if (method.empty()) return -1;
  std::vector<std::string> lines;
  // Splits on '\n' and keeps a trailing empty line: "a\nb\n" gives "a", "b", ""; an empty text
  // gives one empty line.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The class the script returns first; a script without that last line
  // ("return Player") still finds a method of any class.
  const std::string klass = Script_ClassName(text);
  Script_Method found = klass.empty() ? Script_Method{} : Script_FindMethod(lines, klass, method);
  if (!found.found) found = Script_FindMethod(lines, "", method);
  // `first` is the 0-based line of the definition.
  return found.found ? found.first : -1;
}

bool Signal_HasImplicitHandler(std::string_view text, std::string_view event) {
  // A plain substring test: ":on_<event>(" anywhere in the text counts.
  return text.find(":on_" + std::string(event) + "(") != std::string_view::npos;
}

std::vector<std::string> Signal_ImplicitHandlers(std::string_view text) {
  // An event name holds no "(" and no line break, so each ":on_" names at
  // most one event: the text up to the next "(" on its line.
  constexpr size_t LONGEST = 256;
  std::vector<std::string> events;
  // Each search restarts one byte past the last match.
  for (size_t at = text.find(":on_"); at != std::string_view::npos; at = text.find(":on_", at + 1)) {
    const size_t start = at + 4;
    // At most LONGEST + 1 bytes after ":on_" are looked at, so the "(" must come within the first
    // 257 bytes; a match reaching a line break or that limit first is skipped.
    const std::string_view rest = text.substr(start, LONGEST + 1);
    const size_t end = rest.find_first_of("(\n");
    if (end == std::string_view::npos || rest[end] != '(') continue;
    events.emplace_back(rest.substr(0, end));
  }
  // Sorted and deduplicated so Inspector_Signals can binary_search the list.
  std::sort(events.begin(), events.end());
  events.erase(std::unique(events.begin(), events.end()), events.end());
  return events;
}

void Signals_OpenHandler(EditorState* state, Node* target, std::string_view method) {
  const std::string rel = script_path(state, target);
  if (rel.empty()) return;
  const std::string path = absolute(state, rel);
  Code_Doc* doc = Editor_OpenScript(state, path);
  if (doc == nullptr) return;
  // The line is searched in the open document's buffer, so unsaved edits count.
  const int64_t line = Signal_HandlerLine(buffer_to_string(&doc->buffer), method);
  if (line >= 0) Editor_OpenScriptAt(state, path, line + 1, 4);
}

Signal_ConnectProposal Signals_ConnectProposal(Node* node, std::string_view event) {
  Signal_ConnectProposal proposal;
  proposal.source = node;
  proposal.signal = std::string(event);
  proposal.target = node;
  // Walks from the node up through its parents and stops at the first with a script instance.
  for (Node* n = node; n; n = n->parent) {
    if (n->scriptInstance) {
      proposal.target = n;
      break;
    }
  }
  proposal.method = Signal_HandlerName(node->name, event).substr(0, 127);
  return proposal;
}

void Signals_Disconnect(EditorState* state, Node* node, const Signal_Connection& connection) {
  // Copied first because `connection` may be an element of the list the erase below shifts.
  const std::string signal(connection.signal), target(connection.target), method(connection.method);
  // Recorded before the list changes.
  Editor_RecordUndo(state, "Disconnect " + signal);
  auto& list = node->signalConnections;
  const auto found = std::find_if(list.begin(), list.end(), [&](const Signal_Connection& c) {
    return c.signal == signal && c.target == target && c.method == method;
  });
  // Only the first equal entry goes; any duplicate stays.
  if (found != list.end()) list.erase(found);
  // The generated handler goes too unless another connection of the scene
  // still calls that method on the same node.
  if (Node* to = Node_ResolvePath(signals_manager_of(state), node, target); to != nullptr) {
    // Runs after the erase, so the removed connection no longer counts as a caller.
    if (!method_still_called(state, to, method) && to->scriptInstance != nullptr) {
      Code_RemoveSignalHandler(state, script_path(state, to), method, false);
    }
  }
  Editor_Log(state, Editor_LogLevel::Info, "Disconnected %s.%s from %s", std::string(node->name).c_str(),
             signal.c_str(), method.c_str());
}

void Inspector_Signals(EditorState* state, Node* node) {
  if (!UI_SectionHeader("Signals", true)) return;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 3));
  // The implicit handlers of the node's script, found once per version of
  // its text rather than searched for every event in every frame.
  struct Handlers {
    uint64_t version = 0;
    std::vector<std::string> events;
  };
  // Static, so the cache lives across frames; keyed by absolute path, and entries are never
  // removed.
  static std::map<std::string, Handlers> handlersByScript;
  const std::string rel = script_path(state, node);
  const std::vector<std::string>* handlers = nullptr;
  if (!rel.empty()) {
    const std::string path = absolute(state, rel);
    const Script_Text& script = Script_CachedScript(path);
    Handlers& known = handlersByScript[path];
    // A new entry has version 0, so it is filled on first use unless the script also reports
    // version 0.
    if (known.version != script.version) known = {script.version, Signal_ImplicitHandlers(script.text)};
    handlers = &known.events;
  }
  // The event list comes from the frame's temporary allocator.
  for (const Event_Description& event : Node_EventNames(node, Temp_Allocator())) {
    const std::string name(event.name);
    // The event name scopes widget ids, so equal button ids of different events stay apart.
    ImGui::PushID(name.c_str());
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(UI_WARNING, "%s", ICON_BOLT);
    ImGui::SameLine(0, 6);
    ImGui::TextUnformatted(name.c_str());
    Drive_Item("insp.signal-event:" + name);
    // SourceAllowNullID lets the id-less event text act as a drag source.
    code_item_drag(CODE_ITEM_EVENT, name, node, ImGuiDragDropFlags_SourceAllowNullID);
    if (!event.argument.empty()) {
      ImGui::SameLine(0, 4);
      UI_DimText("(" + std::string(event.argument) + ")");
    }
    if (!event.description.empty()) UI_Tooltip(event.description);
    // 26 pixels from the right edge fit the single 24-pixel connect button.
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 26);
    if (small_button(ICON_PLUS, "insp.signal-connect:" + name, "Connect to a script method...")) {
      Signals_OpenConnectDialog(state, node, name);
    }
    // Nodes without a script have no handler list and skip this line.
    if (handlers && std::binary_search(handlers->begin(), handlers->end(), name)) {
      ImGui::Indent(22);
      UI_DimText("self:on_" + name + "()");
      ImGui::Unindent(22);
    }
    const bool stop = connections(state, node, name);
    // PopID runs before the break so the id stack stays balanced after a disconnect.
    ImGui::PopID();
    if (stop) break;
  }
  ImGui::PopStyleVar();
}
