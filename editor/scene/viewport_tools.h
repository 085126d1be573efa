#pragma once
// Where nodes are in the viewport and what the mouse does there: node bounds
// as oriented quads, picking the topmost node under a point, and the input
// pass of the viewport (zoom and pan, the transform gizmo of the tool mode,
// click selection and the rubber band). Main thread only.

#include <cstddef>

#include <raylib.h>

struct EditorState;
struct Node;
struct ImDrawList;

// A node's extent in world space: the node-local rectangle's corners (min.x,
// min.y), (max.x, min.y), (max.x, max.y), (min.x, max.y), rotated by the
// node's global rotation and moved to its global position.
struct Bounds_Quad {
  Vector2 p[4];
};

// The node's quad, measured from what its kind draws or simulates. A kind
// without a measurable extent (or an empty one) gives a square 18 screen
// pixels wide around its position, with `placeholder` set.
Bounds_Quad Node_Bounds(EditorState* state, Node* node, bool* placeholder = nullptr);
// The quad's axis-aligned box.
Rectangle Bounds_Box(const Bounds_Quad& quad);
// The axis-aligned box of the node's quad through a cache kept per place in
// the node list (`slot`): sprites and texts whose transform and drawn
// content are unchanged since the last call give the box they gave then;
// other kinds are measured every time.
Rectangle Node_CachedBox(EditorState* state, Node* node, size_t slot, bool* placeholder = nullptr);
// Whether the point lies inside the quad (on an edge counts). A quad of no
// area (|area| < 1e-6, a zero-sized axis) holds no point.
bool Bounds_Contains(const Bounds_Quad& quad, Vector2 point);
// The topmost pickable node under a world point, in draw order (layer, then
// order within the layer, the later in the node list on a tie); level nodes
// only when nothing else is hit; a hit inside a component instance gives the
// instance's root. Nil when nothing is hit or no scene is edited.
Node* Viewport_PickNode(EditorState* state, Vector2 world);

// The editor camera's mapping between world points and screen points.
Vector2 Viewport_WorldToScreen(const EditorState* state, Vector2 world);
Vector2 Viewport_ScreenToWorld(const EditorState* state, Vector2 screen);

// What the input pass reads of one frame's mouse and modifier keys.
struct Viewport_Mouse {
  Vector2 pos{};    // screen
  Vector2 delta{};  // screen, since the last frame
  float wheel = 0;
  bool leftClicked = false;
  bool leftDoubleClicked = false;  // the press that completes a double click
  bool leftDown = false;
  bool rightClicked = false;
  bool rightDown = false;
  bool middleDown = false;
  bool shift = false, ctrl = false, super = false, alt = false;
};
// The GUI's mouse of this frame.
Viewport_Mouse Viewport_ReadMouse();

// The viewport's input pass with the GUI's mouse, drawing on the current
// window's draw list; nothing without one.
void Viewport_HandleInputAndGizmos(EditorState* state);
// The pass itself: view, gizmo, click selection and rubber band; draws on
// `draw` when given.
void Viewport_HandleInput(EditorState* state, const Viewport_Mouse& mouse, ImDrawList* draw);
// The rubber band released from `start` to `end` (world): selects the
// pickable nodes whose bounds' box overlaps it (touching counts), after
// emptying the selection unless `additive`. A band no more than 2 screen
// pixels wide and high selects nothing.
void Viewport_BoxSelect(EditorState* state, Vector2 start, Vector2 end, bool additive);
