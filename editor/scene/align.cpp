/*
 * Moves the selection roots so that their world-space bounding boxes share an edge or a centre, or
 * spreads their centres evenly along one axis. Editor_Align reads every root's box once, before
 * any node moves, and computes one world offset per node. move_by turns each offset into a local
 * position through the node's parent, and transforms are updated only at the end. The eight
 * command functions only choose the mode.
 */
#include "editor/scene/align.h"

#include <algorithm>
#include <string>
#include <vector>

#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"

namespace {

// Indexed by Align_Mode's value, so its order must match the enum's.
constexpr const char* MODE_NAMES[] = {"Left", "CenterX", "Right", "Top", "CenterY", "Bottom", "DistributeX", "DistributeY"};

struct Aligned {
  Node* node;
  Rectangle box;
  float centre(bool yAxis) const { return yAxis ? box.y + box.height / 2 : box.x + box.width / 2; }
};

// Uses globalPosition from before the command; since no root holds another, moving one root leaves
// the others' world positions untouched until Editor_UpdateTransforms runs.
void move_by(Node* node, Vector2 offset) {
  node->position = Editor_WorldToLocal(
      node->parent, Vector2{node->globalPosition.x + offset.x, node->globalPosition.y + offset.y});
}

}  // namespace

void Editor_Align(EditorState* state, Align_Mode mode) {
  const std::vector<Node*> roots = Editor_SelectionRoots(state);
  if (roots.size() < 2) return;
  Editor_RecordUndo(state, std::string("Align ") + MODE_NAMES[int(mode)]);
  // Boxes as the nodes stand before the command: no root holds another.
  std::vector<Aligned> items;
  for (Node* node : roots) items.push_back(Aligned{node, Bounds_Box(Node_Bounds(state, node))});
  if (mode == Align_Mode::DistributeX || mode == Align_Mode::DistributeY) {
    const bool y = mode == Align_Mode::DistributeY;
    // Stable insertion sort by centre: equal centres keep their order.
    for (size_t i = 1; i < items.size(); ++i) {
      for (size_t j = i; j > 0 && items[j].centre(y) < items[j - 1].centre(y); --j) std::swap(items[j], items[j - 1]);
    }
    // Example: centres 0, 10 and 40 give step 20 and targets 0, 20 and 40, so only the middle node
    // moves, by 10. The outer two never move, so with exactly two roots nothing changes.
    const float first = items.front().centre(y), last = items.back().centre(y);
    const float step = (last - first) / float(items.size() - 1);
    for (size_t i = 0; i < items.size(); ++i) {
      const float d = first + float(i) * step - items[i].centre(y);
      move_by(items[i].node, y ? Vector2{0, d} : Vector2{d, 0});
    }
  } else {
    // The union of all boxes, seeded with the first one.
    float x0 = items[0].box.x, y0 = items[0].box.y;
    float x1 = x0 + items[0].box.width, y1 = y0 + items[0].box.height;
    for (const Aligned& a : items) {
      x0 = std::min(x0, a.box.x);
      y0 = std::min(y0, a.box.y);
      x1 = std::max(x1, a.box.x + a.box.width);
      y1 = std::max(y1, a.box.y + a.box.height);
    }
    for (const Aligned& a : items) {
      const Rectangle& b = a.box;
      Vector2 d{0, 0};
      switch (mode) {
        case Align_Mode::Left: d.x = x0 - b.x; break;
        // Example: boxes at x 0 and x 20, each 10 wide, have a union centre of 15; the first box's
        // centre 5 moves by 10, and the second's centre 25 moves by -10.
        case Align_Mode::CenterX: d.x = (x0 + x1) / 2 - (b.x + b.x + b.width) / 2; break;
        case Align_Mode::Right: d.x = x1 - (b.x + b.width); break;
        case Align_Mode::Top: d.y = y0 - b.y; break;
        case Align_Mode::CenterY: d.y = (y0 + y1) / 2 - (b.y + b.y + b.height) / 2; break;
        case Align_Mode::Bottom: d.y = y1 - (b.y + b.height); break;
        default: break;
      }
      move_by(a.node, d);
    }
  }
  Editor_UpdateTransforms(state);
}

bool Editor_CanDistribute(EditorState* state) { return state->selection.size() >= 3; }

void Editor_AlignLeft(EditorState* state) { Editor_Align(state, Align_Mode::Left); }
void Editor_AlignCenterX(EditorState* state) { Editor_Align(state, Align_Mode::CenterX); }
void Editor_AlignRight(EditorState* state) { Editor_Align(state, Align_Mode::Right); }
void Editor_AlignTop(EditorState* state) { Editor_Align(state, Align_Mode::Top); }
void Editor_AlignCenterY(EditorState* state) { Editor_Align(state, Align_Mode::CenterY); }
void Editor_AlignBottom(EditorState* state) { Editor_Align(state, Align_Mode::Bottom); }
void Editor_DistributeX(EditorState* state) { Editor_Align(state, Align_Mode::DistributeX); }
void Editor_DistributeY(EditorState* state) { Editor_Align(state, Align_Mode::DistributeY); }
