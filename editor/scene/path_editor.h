#pragma once
// The path editor in the viewport: a selected path node's points and curve
// handles shown and dragged, points added, inserted on the curve and removed,
// each gesture one undo step. Main thread only.

#include <raylib.h>

struct EditorState;
struct PathNode;
struct Viewport_Mouse;
struct ImDrawList;

// A world point in the path's space: minus its global position, turned back
// by its global rotation, divided by its global scale (a 0 axis left as is).
Vector2 path_world_to_local(const PathNode* path, Vector2 world);
// A point of the path's space in world space.
Vector2 path_local_to_world(const PathNode* path, Vector2 local);
// Splits the segment nearest to the point (65 samples a segment) there, the
// curve keeping its shape, under the undo step "Insert path point", when the
// curve passes within 10 screen pixels and not at an existing point; the new
// point becomes the selected one. False when nothing was inserted.
bool path_insert_at(EditorState* state, PathNode* path, Vector2 local);

// One frame of the editor on the primary node (a path): handles and points
// drawn on `draw` when given, clicks and drags. True when it took the mouse
// this frame (the gizmo and the selection then leave it alone).
bool Viewport_PathEdit(EditorState* state, const Viewport_Mouse& mouse, ImDrawList* draw);
// The selected point's index, -1 for none.
int PathEdit_SelectedPoint();
// Forgets the edited path: no drag, nothing selected.
void PathEdit_Reset();
