#pragma once
// Editing several selected nodes at once: the living selection, the same
// property on the other selected nodes, and the pair that brackets every
// property widget. The widget edits the primary node only; multi_begin tells
// it whether the selected values differ and multi_end copies what it changed
// to the other nodes. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene_files/node_property.h"

struct EditorState;
struct Node;

// One other selected node and the property designating the same field on it.
struct Multi_Target {
  Node* node = nullptr;
  Node_Property prop;
};

// The state between multi_begin and multi_end.
struct Multi_Edit {
  Node* node = nullptr;
  Node_Property prop;
  std::vector<Multi_Target> targets;
  bool mixed = false;   // the values differ (a vector: the x components)
  bool mixedY = false;  // a vector's y components differ
  unsigned char saved[64] = {};  // the primary's value before the widget
  std::string savedText;         // the same for a text property
};

// The selected nodes still alive, in selection order.
std::vector<Node*> multi_selection(const EditorState* state);
// The other selected nodes that have the property: empty unless two or more
// living nodes are selected and `primary` is the primary selected node. Base
// record fields are matched by their place in the record, others by name and
// identical type.
std::vector<Multi_Target> multi_others(const EditorState* state, Node* primary, const Node_Property& prop);
// Call right before the widget that edits the property.
Multi_Edit multi_begin(const EditorState* state, Node* primary, const Node_Property& prop);
// The same with the targets multi_others gave already.
Multi_Edit multi_begin_with(Node* primary, const Node_Property& prop, std::vector<Multi_Target> targets);
// The field of `prop` (a field of `from`'s record) on another node of the
// same kind: the same place in its record; false when `prop` lies outside
// the record or the kinds differ.
bool Property_OnSameKind(const Node* from, const Node_Property& prop, const Node* to, Node_Property* out);
// Call right after the widget: copies what changed on the primary to every
// target (vectors by component, bit sets by bit, texts as each node's own copy).
void multi_end(const Multi_Edit& edit);
