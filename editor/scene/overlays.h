#pragma once
// The editing overlays the viewport draws over the scene, in world space with
// the editor camera: light gizmos, visibility-notifier rectangles, path
// curves, navigation regions and agent paths, advanced-camera frames, node
// bounds, collision shapes, camera follow links and the frames of the scene's
// cameras. Sizes that must look alike at every zoom are screen pixels divided
// by the zoom. Main thread, inside the viewport's texture pass.

#include <string_view>

#include <raylib.h>

struct EditorState;
struct CameraNode;

// Every overlay after the scene, in drawing order; nothing without a scene.
void Viewport_DrawOverlays(EditorState* state);
// One camera frame: the rectangle a camera of that unzoomed size and zoom
// shows around `centre`, with corner brackets, a centre mark and a label
// (and, for a camera, its limits and margins).
void draw_camera_frustum(EditorState* state, CameraNode* camera, std::string_view name, bool active, Vector2 centre,
                         float width, float height, float zoom);
// The frames of the scene's cameras ("Default Viewport" without any).
void Viewport_DrawCameraBounds(EditorState* state);
