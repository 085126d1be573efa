#pragma once
// The viewport's rulers along its top and left edges, marked in world units,
// and the scene's ruler guides: horizontal and vertical lines at fixed world
// coordinates, saved with the scene, that dragged nodes snap to. A guide is
// made by dragging from a ruler into the view, moved by dragging it, and
// removed by dragging it back onto a ruler or out of the view. Main thread.

#include <string>

#include <raylib.h>

struct EditorState;
struct ImDrawList;
struct Viewport_Mouse;

inline constexpr float RULER_THICKNESS = 18;

// The guide drag in progress (all zero when none): the dragged guide's index
// in the scene's guides, or -1 for a new one, and its current coordinate.
struct Guide_Drag {
  bool active = false;
  bool vertical = false;
  int index = -1;
  float pos = 0;
};
extern Guide_Drag guideDrag;

// The rulers' spacing at a zoom: the labelled step (a whole 1, 2 or 5 times a
// power of ten of at least 70 pixels) and the minor tick step.
void Ruler_Steps(float zoom, float* major, float* minor);
// A ruler label: the whole number when the coordinate is within 0.001 of
// one, else one decimal.
std::string ruler_label(float x);

// Draws the guides, the smart-snap lines of a gizmo drag, the rulers and a
// guide being dragged on the viewport's draw list (when given), and handles
// the mouse for them (its world point taken before this frame's zoom and pan). True when they take the mouse this frame (a guide is
// under it, it is over a ruler, or a guide drag is in progress). With
// `mouseFree` false another tool has the mouse (a tile brush, a shape or path
// handle): the guides and rulers are only drawn, and no new guide drag starts.
bool Viewport_Guides(EditorState* state, ImDrawList* draw, const Viewport_Mouse& mouse, Vector2 mouseWorld,
                     bool mouseFree = true);
// "Clear Guides": removes every guide of the edited scene under one undo
// step; nothing without guides.
void Editor_ClearGuides(EditorState* state);
bool Editor_HasGuides(EditorState* state);
