#pragma once
// Node pickers of the advanced-camera editor: a row that picks a node of the
// scene tree (or takes one dropped from the Scene panel) and stores its path
// relative to the camera. Main thread only, inside an inspector table.

#include <functional>
#include <string_view>

struct EditorState;
struct Node;

using AdvPick_Choose = std::function<void(EditorState* state, Node* camera, Node* chosen)>;

// Lists the children of `node` and, recursively, theirs as combo entries
// "<indent><icon>  <name>" (two blanks per depth), skipping empty slots,
// transient nodes and the camera itself (its children are listed), marking
// `current`; a choice calls `choose`.
void adv_walk(EditorState* state, Node* camera, Node* current, Node* node, int depth, const AdvPick_Choose& choose);
// "Camera target" undo step, then `*field` holds the path from the camera to
// `node` (empty for none), copied with the camera's allocator.
void adv_set(EditorState* state, Node* camera, std::string_view* field, Node* node);
// A label row and a node combo over the scene tree for a path field;
// `kind` (empty: any) is the kind a chosen or dropped node must be.
void adv_pick(EditorState* state, Node* camera, std::string_view label, std::string_view id, std::string_view* field,
              std::string_view kind);
