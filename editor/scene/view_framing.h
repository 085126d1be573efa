#pragma once
// Framing the editor camera: the whole scene, the selection, or the game's
// screen as the scene's camera sees it fits the viewport. Each sets the view's
// centre and zoom at once, without an undo step. Main thread only.

#include <raylib.h>

struct EditorState;

// The project's virtual resolution: the hosted game's, else the project's.
Vector2 Editor_VirtualSize(const EditorState* state);
// The world box around the bounds of the edited scene's nodes other than the
// root and the cameras: the selected ones, or the enabled and renderable
// ones. False (and a zero box) when none qualifies.
bool nodes_bounds(EditorState* state, bool selectedOnly, Vector2* min, Vector2* max);
// Centres the view on the box and zooms so that it fills `margin` of the
// available view (800x450 before the viewport was shown), within 0.1..10. A
// box that is a single point changes nothing.
void Viewport_FitBox(EditorState* state, Vector2 min, Vector2 max, float margin);
void Viewport_FitScene(EditorState* state);
void Viewport_FitSelection(EditorState* state);
void Viewport_FitGameView(EditorState* state);
