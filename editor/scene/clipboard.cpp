/*
 * Moves nodes between scenes and processes as prefixed JSON text. Copy serializes the selection
 * roots, keeps the source scene and the roots' world positions in file-local state, and writes the
 * prefixed text to the system clipboard. Paste reads the system clipboard first and adopts its
 * payload as the editor's copy, dropping the remembered origin when the payload differs. It then
 * instantiates the nodes, either at their kept world positions or shifted by a grid offset.
 */
#include "editor/scene/clipboard.h"

#include <imgui.h>

#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/shell/editor_state.h"
#include "engine/base/text_case.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/scene_files/scene_file.h"

namespace {

// The editor's own copy: the array text of the last copy (or of the last
// paste from the system clipboard), the scene it was copied from (empty when
// unknown) and the copied roots' world positions in copy order.
std::string nodeClipboard;
std::string nodeClipboardScene;
std::vector<Vector2> nodeClipboardWorld;

// The system clipboard of a process without a GUI context.
std::string headlessClipboard;

}  // namespace

std::string NodeClipboard_SystemText() {
  if (!ImGui::GetCurrentContext()) return headlessClipboard;
  const char* text = ImGui::GetClipboardText();
  return text ? std::string(text) : std::string();
}

void NodeClipboard_SetSystemText(std::string_view text) {
  if (!ImGui::GetCurrentContext()) {
    headlessClipboard = std::string(text);
    return;
  }
  // ImGui needs a zero-terminated string, which a string_view need not be.
  const std::string zeroTerminated(text);
  ImGui::SetClipboardText(zeroTerminated.c_str());
}

std::vector<std::string_view> split_json_array(std::string_view text) {
  std::vector<std::string_view> elements;
  text = Text_Trim(text);
  // At least one byte must lie between the brackets, so "[]" and "" give nothing.
  if (text.size() <= 2 || text.front() != '[') return elements;
  // The last byte closes the array; the bytes between are scanned.
  bool inString = false;
  int depth = 0;
  size_t start = 0;
  // Example: [{"a":1}, 7, ["}"]] gives two views, the object and the inner array; the brace inside
  // the string is passed over while inString is set.
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // A backslash skips the escaped byte, so \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (depth++ == 0) start = i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      if (--depth == 0) elements.push_back(text.substr(start, i - start + 1));
    }
  }
  return elements;
}

void Editor_CopySelection(EditorState* state) {
  const std::vector<Node*> roots = Editor_SelectionRoots(state);
  if (roots.empty()) return;
  nodeClipboard = Editor_SerializeNodes(state, roots);
  nodeClipboardScene = state->scenePath;
  nodeClipboardWorld.clear();
  for (const Node* node : roots) nodeClipboardWorld.push_back(node->globalPosition);
  // The prefix lets a paste tell node text from any other clipboard content.
  NodeClipboard_SetSystemText(std::string(NODE_CLIPBOARD_PREFIX) + nodeClipboard);
  Editor_Log(state, Editor_LogLevel::Info, "Copied %d node(s)", (int)roots.size());
}

void Editor_CutSelection(EditorState* state) {
  Editor_CopySelection(state);
  Editor_DeleteSelection(state);
}

void Editor_PasteNodes(EditorState* state) {
  const std::string system = NodeClipboard_SystemText();
  // A prefixed system clipboard wins over the editor's own copy; any other system text leaves the
  // own copy in use.
  if (std::string_view(system).starts_with(NODE_CLIPBOARD_PREFIX)) {
    const std::string_view payload = std::string_view(system).substr(NODE_CLIPBOARD_PREFIX.size());
    if (payload != nodeClipboard) {
      // Copied by another process, or changed since: the origin is unknown.
      nodeClipboardScene.clear();
      nodeClipboardWorld.clear();
    }
    nodeClipboard = std::string(payload);
    // An empty prefixed payload empties the own copy and pastes nothing.
    if (payload.empty()) return;
  } else if (nodeClipboard.empty()) {
    return;
  }
  if (!state->scene) return;
  Editor_RecordUndo(state, "Paste");
  int count = 0;
  // World positions are kept only when the source scene is known and differs from this one.
  // Otherwise the nodes are offset; for example, a grid size of 0 gives an offset of (16, 16).
  if (!nodeClipboardScene.empty() && nodeClipboardScene != state->scenePath) {
    count = Editor_InstantiateNodes(state, nodeClipboard, nodeClipboardWorld, Vector2{0, 0});
  } else {
    const float d = state->gridSize > 0 ? state->gridSize : 16.0f;
    count = Editor_InstantiateNodes(state, nodeClipboard, {}, Vector2{d, d});
  }
  Editor_Log(state, Editor_LogLevel::Info, "Pasted %d node(s)", count);
}

void Editor_PasteNodesInto(EditorState* state, Node* parent) {
  // Reads only the editor's own copy, never the system clipboard.
  if (nodeClipboard.empty() || !state->scene || !parent) return;
  Editor_RecordUndo(state, "Paste as child");
  state->selection.clear();
  state->selected = nullptr;
  Editor_ChildNames names(parent);
  // Each top-level element is one root, and one that fails to instantiate is skipped; the last
  // root that succeeds becomes the primary selection.
  for (std::string_view element : split_json_array(nodeClipboard)) {
    Node* node = Scene_InstantiateNodeFromJSON(state->scene, element, parent, Editor_GameContext(state));
    if (!node) continue;
    Node_SetName(node, names.Take(node->name));
    node->position = Vector2{0, 0};
    state->selection.push_back(node);
    state->selected = node;
  }
  ProcessNodeQueues(state->scene->manager, Editor_GameContext(state));
  Editor_UpdateTransforms(state);
}

bool Editor_NodeClipboardFull() { return !nodeClipboard.empty(); }

// Tests the editor's own copy only, not the system clipboard.
bool Editor_CanPaste(EditorState* state) { return state->scene && !nodeClipboard.empty(); }

void Editor_ClearNodeClipboard() {
  nodeClipboard.clear();
  nodeClipboardScene.clear();
  nodeClipboardWorld.clear();
  headlessClipboard.clear();
}
