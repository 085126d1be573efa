#pragma once
// Smart snapping and pivot moves. While nodes are dragged with the move
// gizmo, the dragged box snaps to the edges and centres of the other nodes
// and to the scene's ruler guides when it comes within 7 screen pixels; the
// lines it snapped to are shown. The same drag with Alt held on the gizmo's
// centre moves the primary node's origin instead, compensating what the node
// draws and owns so nothing moves on screen. Main thread only.

#include <cstdint>
#include <vector>

#include <raylib.h>

struct EditorState;
struct Node;

// The candidate lines of the drag in progress, rebuilt when it starts.
struct Smart_Snap {
  std::vector<float> xs;  // vertical lines (world x), in collection order
  std::vector<float> ys;  // horizontal lines (world y)
  Vector2 boxMin{}, boxMax{};  // the dragged box at the drag's start
  float guideX = 0, guideY = 0;  // the lines the last snap chose
  bool showX = false, showY = false;  // snapped on that axis this frame
};
extern Smart_Snap smartSnap;
// The current gizmo drag moves the primary node's pivot.
extern bool pivotDrag;

inline constexpr uint16_t SNAP_X = 0x0001, SNAP_Y = 0x0100, SNAP_BOTH = SNAP_X | SNAP_Y;

// Collects the candidate lines and the dragged box at a drag's start.
void SmartSnap_Begin(EditorState* state);
// Snaps the dragged position on the asked axes (`axes`: SNAP_X, SNAP_Y or
// both) given where the drag started: the smallest offset within the
// threshold wins. Returns the axes that snapped.
uint16_t SmartSnap_Apply(EditorState* state, Vector2* position, uint16_t axes, Vector2 start);
// Puts the node's origin at the world point: its children and its content
// (drawable pivot, path and line points, collision shapes) are moved back so
// nothing moves on screen.
void Pivot_MoveTo(EditorState* state, Node* node, Vector2 target);
