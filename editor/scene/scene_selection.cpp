/*
 * Edits the editor state's raw selection and the selected nodes. It covers single and additive
 * picking, select all, and the selection roots: the selected nodes with no selected ancestor, in
 * node-list order. On top of that come lock and hide toggles, the rename popup and arrow-key
 * nudges. Each change to nodes records one undo step first, and nudges that follow each other
 * within 600 ms share one step. The rename prompt lives across frames: Editor_BeginRename fills it
 * and sets openPending, and Rename_Render opens the modal and confirms through Editor_RenameNode.
 * Editor_RenameNode wraps the name change in NodeRefs_Capture and NodeRefs_AfterChange.
 */
#include "editor/scene/scene_selection.h"

#include <imgui.h>
#include <raymath.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include <absl/container/flat_hash_set.h>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/node_refs.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"

Rename_Prompt renamePrompt;

namespace {

// 600 ms, in nanoseconds.
constexpr int64_t NUDGE_JOIN_NS = 600'000'000;

// The last nudge, in nanoseconds of the raw monotonic clock; 0 at start.
int64_t lastNudge = 0;

int64_t raw_clock_ns() {
  timespec ts{};
  // The raw monotonic clock never steps back and clock adjustments do not change it, so the gap
  // between nudges stays meaningful.
  clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
  return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void toggle_flag(EditorState* state, bool Node::*flag, const char* label) {
  const std::vector<Node*> roots = Editor_SelectionRoots(state);
  if (roots.empty()) return;
  Editor_RecordUndo(state, label);
  // The first root's flag decides for all of them, so a mixed selection becomes uniform. Example:
  // roots locked and unlocked both end unlocked.
  const bool value = !(roots.front()->*flag);
  for (Node* node : roots) node->*flag = value;
}

}  // namespace

// --- Selecting ----------------------------------------------------------------------

void Editor_SelectNode(EditorState* state, Node* node, bool additive) {
  std::vector<Node*>& selection = state->selection;
  // An additive pick toggles the node; removing it makes the last remaining node primary.
  // Otherwise the selection is replaced, and nil clears it.
  if (additive && node) {
    auto it = std::find(selection.begin(), selection.end(), node);
    if (it != selection.end()) {
      selection.erase(it);
      state->selected = selection.empty() ? nullptr : selection.back();
    } else {
      selection.push_back(node);
      state->selected = node;
    }
    return;
  }
  selection.clear();
  state->selected = node;
  if (node) selection.push_back(node);
}

bool Editor_InsideComponent(const Node* node) {
  for (const Node* at = node; at; at = at->parent) {
    // Only a strict ancestor with a component path counts, so the instance root itself gives false
    // and its descendants give true.
    if (!at->componentPath.empty()) return at != node;
  }
  return false;
}

void Editor_SelectAllNodes(EditorState* state) {
  if (!state->scene || !state->scene->manager) return;
  state->selection.clear();
  for (Node* node : state->scene->manager->nodes) {
    // Skips the root, transient nodes and nodes inside components; the last kept node in manager
    // order becomes primary.
    if (!node || node == state->scene->rootNode || node->transient || Editor_InsideComponent(node)) continue;
    state->selection.push_back(node);
  }
  state->selected = state->selection.empty() ? nullptr : state->selection.back();
}

std::vector<Node*> Editor_SelectionRoots(EditorState* state) {
  std::vector<Node*> roots;
  if (!state->scene || !state->scene->manager) return roots;
  const std::vector<Node*>& nodes = state->scene->manager->nodes;
  // Walks the selection, not the node list: the living selected nodes of this
  // scene's list, each once, put in list order by their place in it.
  std::vector<std::pair<int64_t, Node*>> placed;
  for (Node* node : state->selection) {
    if (!Node_IsAlive(node) || node == state->scene->rootNode) continue;
    // managerIndex is 1-based; the slot check drops nodes from another scene's list and stale
    // indices.
    const int64_t at = node->managerIndex - 1;
    if (at < 0 || at >= int64_t(nodes.size()) || nodes[size_t(at)] != node) continue;
    placed.emplace_back(at, node);
  }
  std::sort(placed.begin(), placed.end());
  // Sorting by list place and removing duplicates keeps a node selected twice from becoming two
  // roots.
  placed.erase(std::unique(placed.begin(), placed.end()), placed.end());
  const absl::flat_hash_set<const Node*> selected(state->selection.begin(), state->selection.end());
  for (const auto& [at, node] : placed) {
    // The root is never a selection root, so a selected root does not hide
    // the selected nodes below it.
    bool ancestorSelected = false;
    // Example: selecting A, its child B and C gives roots A and C, so B is not moved or toggled
    // twice.
    for (const Node* up = node->parent; up && up != state->scene->rootNode && !ancestorSelected; up = up->parent) {
      ancestorSelected = selected.contains(up);
    }
    if (!ancestorSelected) roots.push_back(node);
  }
  return roots;
}

bool Editor_HasMultiSelection(EditorState* state) { return state->selection.size() > 1; }

bool Editor_HasScene(EditorState* state) { return state->scene != nullptr; }

bool Editor_CanModify(EditorState* state) {
  return state->scene && state->selected && state->selected != state->scene->rootNode;
}

// --- Lock and hide ------------------------------------------------------------------

void Editor_ToggleViewLock(EditorState* state) { toggle_flag(state, &Node::editorLocked, "Toggle lock"); }
void Editor_ToggleViewHidden(EditorState* state) {
  toggle_flag(state, &Node::editorHidden, "Toggle hidden in editor");
}
bool Editor_PrimaryLocked(EditorState* state) { return state->selected && state->selected->editorLocked; }
bool Editor_PrimaryHidden(EditorState* state) { return state->selected && state->selected->editorHidden; }

// --- Rename ---------------------------------------------------------------------------

void Editor_BeginRename(EditorState* state) {
  if (!state->selected) return;
  // Held as a handle, so a node deleted before confirming resolves to nil and Editor_RenameNode
  // refuses it.
  renamePrompt.target = NodeRef_Make(state->selected);
  std::memset(renamePrompt.text, 0, sizeof renamePrompt.text);
  const std::string_view name = state->selected->name;
  // The buffer is zeroed and at most its size less one byte is copied, so the text always ends in
  // a NUL; longer names are cut.
  std::memcpy(renamePrompt.text, name.data(), std::min(name.size(), sizeof renamePrompt.text - 1));
  renamePrompt.openPending = true;
}

bool Rename_Confirm(EditorState* state) {
  return Editor_RenameNode(state, NodeRef_Resolve(&renamePrompt.target), renamePrompt.text);
}

bool Editor_RenameNode(EditorState* state, Node* node, std::string_view name) {
  const std::string text(Text_Trim(name));
  // A trimmed name that is empty or unchanged returns false before any undo step is recorded.
  if (!node || text.empty() || text == node->name) return false;
  Editor_RecordUndo(state, "Rename");
  NodeRefs_Record references;
  NodeRefs_Capture(state, &references);
  // Unique among siblings other than the node. Example: with siblings "Enemy" and "Enemy2",
  // "Enemy" becomes "Enemy3".
  Node_SetName(node, Editor_UniqueChildName(state, node->parent, text, node));
  NodeRefs_AfterChange(state, references);
  return true;
}

void Rename_Render(EditorState* state) {
  const bool appearing = renamePrompt.openPending;
  if (appearing) {
    // OpenPopup runs once per request, and the modal stays open across frames until
    // CloseCurrentPopup; the "###" part keeps its id fixed.
    ImGui::OpenPopup("Rename Node###RenameNode");
    renamePrompt.openPending = false;
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  }
  if (!ImGui::BeginPopupModal("Rename Node###RenameNode", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  if (appearing) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(360);
  const bool enter = ImGui::InputText("##rename", renamePrompt.text, sizeof renamePrompt.text,
                                      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll);
  Drive_Item("rename.input");
  ImGui::Dummy(ImVec2(0, 6));
  bool close = false;
  // Enter in the field confirms like the button, and the popup closes even when the rename is
  // refused.
  if (UI_PrimaryButton("Rename", "rename.ok", ImVec2(96, 0)) || enter) {
    Rename_Confirm(state);
    close = true;
  }
  ImGui::SameLine();
  if (UI_Button("Cancel", "rename.cancel", ImVec2(96, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  if (close) {
    // The handle is dropped so a closed prompt points at no node.
    renamePrompt.target = NodeRef{};
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

// --- Nudging --------------------------------------------------------------------------

Vector2 Editor_WorldToLocal(const Node* parent, Vector2 world) {
  // Undoes the parent's transform: subtract its world position, rotate back by its angle in
  // degrees, divide by its scale, with a zero axis read as 1. Example: parent at (100,0), 90°,
  // scale 2; world (100,20) gives (0,20), then (20,0), then local (10,0).
  if (!parent) return world;
  Vector2 d{world.x - parent->globalPosition.x, world.y - parent->globalPosition.y};
  if (parent->globalRotation != 0) d = Vector2Rotate(d, -parent->globalRotation * DEG2RAD);
  const float sx = parent->globalScale.x == 0 ? 1 : parent->globalScale.x;
  const float sy = parent->globalScale.y == 0 ? 1 : parent->globalScale.y;
  return Vector2{d.x / sx, d.y / sy};
}

void Editor_UpdateTransforms(EditorState* state) {
  if (state->scene && state->scene->rootNode) Node_SetGlobalPositions(state->scene->rootNode, {0, 0}, {1, 1}, 0);
}

void Editor_NudgeSelectionAt(EditorState* state, Vector2 direction, bool shift, int64_t nowNs) {
  const std::vector<Node*> roots = Editor_SelectionRoots(state);
  if (roots.empty()) return;
  // One unit without shift; with shift the grid size, or 16 when there is no grid.
  const float step = !shift ? 1.0f : state->gridSize > 0 ? state->gridSize : 16.0f;
  // A nudge joins the step of the one before it when it comes soon enough
  // and that step is still the edited scene's newest (nothing was done or
  // undone in between); the time alone would also join a nudge of another
  // editor state or after an undo.
  const std::vector<Undo_Entry>& undo = state->history.undoStack;
  const bool joins = nowNs - lastNudge <= NUDGE_JOIN_NS && !undo.empty() && undo.back().label == "Nudge" &&
                     undo.back().scene == state->scene && state->history.redoStack.empty();
  if (!joins) Editor_RecordUndo(state, "Nudge");
  // Updated even when joining, so a held key keeps one step while each gap stays within 600 ms.
  lastNudge = nowNs;
  for (Node* node : roots) {
    const Vector2 target{node->globalPosition.x + direction.x * step, node->globalPosition.y + direction.y * step};
    // The target is worked out in world space and converted, so the node moves exactly one step on
    // screen under a rotated or scaled parent.
    node->position = Editor_WorldToLocal(node->parent, target);
  }
  // Refreshes the world positions that the next nudge reads.
  Editor_UpdateTransforms(state);
}

void Editor_NudgeSelection(EditorState* state, Vector2 direction) {
  // No ImGui context, as in tests, counts as shift not held.
  const bool shift = ImGui::GetCurrentContext() && ImGui::GetIO().KeyShift;
  Editor_NudgeSelectionAt(state, direction, shift, raw_clock_ns());
}

void Editor_NudgeLeft(EditorState* state) { Editor_NudgeSelection(state, {-1, 0}); }
void Editor_NudgeRight(EditorState* state) { Editor_NudgeSelection(state, {1, 0}); }
void Editor_NudgeUp(EditorState* state) { Editor_NudgeSelection(state, {0, -1}); }
void Editor_NudgeDown(EditorState* state) { Editor_NudgeSelection(state, {0, 1}); }
