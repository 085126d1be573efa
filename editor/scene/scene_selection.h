#pragma once
// The scene editor's selection: which nodes of the edited scene are selected
// (`EditorState::selection`, in the order they were selected) and which is the
// primary one (`EditorState::selected`), with the operations that change it
// without making or destroying nodes: select, select all, selection roots,
// lock and hide in the editor, rename, and nudging with the arrow keys.
// Main thread only.

#include <cstdint>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/node.h"

struct EditorState;

// Select by click: additive toggles the node in the selection (the last one
// left becomes the primary); otherwise the node alone (nothing for nil).
void Editor_SelectNode(EditorState* state, Node* node, bool additive);
// Every node of the edited scene except the root, transient nodes and nodes
// inside a component instance; the primary is the last one taken.
void Editor_SelectAllNodes(EditorState* state);
// The selected nodes without a selected ancestor, the root left out, in the
// order of the scene's node list.
std::vector<Node*> Editor_SelectionRoots(EditorState* state);
bool Editor_HasMultiSelection(EditorState* state);

// Whether the node lies inside a component instance: the nearest node with a
// component path, walking up from the node itself, is a proper ancestor.
bool Editor_InsideComponent(const Node* node);

// Set every selection root's flag to the opposite of the first root's, under
// one undo step.
void Editor_ToggleViewLock(EditorState* state);
void Editor_ToggleViewHidden(EditorState* state);
bool Editor_PrimaryLocked(EditorState* state);
bool Editor_PrimaryHidden(EditorState* state);

// The rename prompt: the node it renames (a handle, so a node freed meanwhile
// by undo or delete is never touched), its text and the request to open it.
struct Rename_Prompt {
  NodeRef target;
  char text[128] = {};
  bool openPending = false;
};
extern Rename_Prompt renamePrompt;

// Opens the rename prompt for the primary selection, prefilled with at most
// 127 bytes of its name.
void Editor_BeginRename(EditorState* state);
// Renames the prompt's node to the trimmed text (made unique among its
// siblings) under an undo step "Rename"; false when the node is gone or the
// text is empty or the node's name already.
bool Rename_Confirm(EditorState* state);
// Renames the node to the trimmed text, made unique among its siblings, under
// an undo step "Rename", updating the references to it; false (nothing done)
// for nil, an empty text or the node's name already.
bool Editor_RenameNode(EditorState* state, Node* node, std::string_view name);
// Draws the modal "Rename Node" each frame while it is open.
void Rename_Render(EditorState* state);

// Moves the selection roots by `direction` in world units (by the grid size,
// or 16 without a grid, with `shift`). Presses closer than 0.6 s to the last
// one (`nowNs` of the raw monotonic clock) join its undo step.
void Editor_NudgeSelectionAt(EditorState* state, Vector2 direction, bool shift, int64_t nowNs);
// The command's form: the GUI's Shift state and the clock.
void Editor_NudgeSelection(EditorState* state, Vector2 direction);
void Editor_NudgeLeft(EditorState* state);
void Editor_NudgeRight(EditorState* state);
void Editor_NudgeUp(EditorState* state);
void Editor_NudgeDown(EditorState* state);

// A world point in the local space of a child of `parent` (the point itself
// without a parent); rotation 0 is skipped and a scale axis of 0 counts as 1.
Vector2 Editor_WorldToLocal(const Node* parent, Vector2 world);
// Recomputes the edited scene's world transforms from its root.
void Editor_UpdateTransforms(EditorState* state);

// The enabled tests the node commands share: a scene is edited; and a
// primary node other than the root is selected in it.
bool Editor_HasScene(EditorState* state);
bool Editor_CanModify(EditorState* state);
