#pragma once
// The operations that change the shape of the edited scene's tree: create a
// node of a kind, name it uniquely among its siblings, duplicate, move under
// another parent, delete the selection and attach a script. Each records one
// undo step before it changes anything. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>
#include <raylib.h>

struct EditorState;
struct Node;

// Takes the edited scene's queued node additions and removals and
// recomputes its world transforms.
void Editor_FlushScene(EditorState* state);
// A new node of the kind named `typeName` under the primary selection (else
// the root), named after `baseName` without spaces (the kind name when
// empty), placed at the view's centre (grid-rounded when snapping) and
// selected; a body kind gets its default collision shape. Nil with no scene
// or an unknown kind.
Node* Editor_CreateNode(EditorState* state, std::string_view typeName, std::string_view baseName);
// `name`, or its stem (trailing digits dropped) followed by the smallest of
// 2, 3, ... that gives a free name, when a child of `parent` other than
// `self` already has it. One pass over the children.
std::string Editor_UniqueChildName(EditorState* state, const Node* parent, std::string_view name, const Node* self);
// The same names for many new children of one parent in a row (a paste, a
// duplicate of many nodes): the children's names are read once, so naming k
// nodes among n children costs about n + k, not n for each.
class Editor_ChildNames {
 public:
  // Reads the names of the parent's children now (none for a null parent).
  explicit Editor_ChildNames(const Node* parent);
  // The unique name for `name` among the names read and those given so far;
  // from then on it counts as taken.
  std::string Take(std::string_view name);

 private:
  absl::flat_hash_set<std::string> taken_;
  absl::flat_hash_map<std::string, int64_t> next_;  // per stem, the first number left to try
};
// A copy of the node and its subtree beside it, moved by the grid size (16
// without a grid) and selected; nil for nil, the root or no scene.
Node* Editor_DuplicateNode(EditorState* state, Node* node);
// Moves the node under `newParent` keeping its world position; false when
// refused (same node, a cycle, already there, or inside a component).
bool Editor_ReparentNode(EditorState* state, Node* node, Node* newParent);
// The move itself, unchecked and without an undo step: the node goes last
// under `newParent`, keeps its world position and takes a unique name there.
void Editor_MoveUnder(EditorState* state, Node* node, Node* newParent);
// Deletes the selection roots (pooled nodes go back to their pool) under one
// undo step; returns how many.
int Editor_DeleteSelection(EditorState* state);
// The "Delete" and "Duplicate" commands, with their log lines.
void SceneHierarchy_DeleteSelected(EditorState* state);
void SceneHierarchy_DuplicateSelected(EditorState* state);
// Attaches the script at the project-relative path; true (nothing recorded)
// when the node already has that script.
bool Editor_AttachScript(EditorState* state, Node* node, std::string_view path);

// The JSON array text of the nodes, each with its subtree and followed by a
// line feed.
std::string Editor_SerializeNodes(EditorState* state, const std::vector<Node*>& nodes);
// Instantiates every element of a JSON array text beside the primary
// selection (never inside a component instance) and selects them: element i
// goes to worldPositions[i] when given, else moves by `offset`. Returns how
// many are selected afterwards.
int Editor_InstantiateNodes(EditorState* state, std::string_view text, const std::vector<Vector2>& worldPositions,
                            Vector2 offset);
