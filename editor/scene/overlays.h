#pragma once
// The editing overlays the viewport draws over the scene, in world space with
// the editor camera: light gizmos, visibility-notifier rectangles, path
// curves, onion-skin ghosts, navigation regions and agent paths,
// advanced-camera frames, node bounds, collision shapes, LDtk entities with
// their references, camera follow links and the frames of the scene's
// cameras. Sizes that must look alike at every zoom are screen pixels divided
// by the zoom. Main thread, inside the viewport's texture pass.

#include <cstdint>
#include <string_view>
#include <vector>

#include <raylib.h>

struct EditorState;
struct CameraNode;
struct Animation;
struct Onion_Settings;

// One onion-skin ghost: the source frame, its alpha and its side.
struct Onion_Ghost {
  int64_t frame = 0;
  unsigned char alpha = 0;
  bool before = false;
};
// The ghosts of an animation around its current frame: the frames before,
// nearest first, then those after; out-of-range frames wrap in a looping
// animation (never onto the current one) and are left out otherwise.
std::vector<Onion_Ghost> Onion_Ghosts(const Animation* animation, int64_t current, const Onion_Settings& settings);

// Every overlay after the scene, in drawing order; nothing without a scene.
void Viewport_DrawOverlays(EditorState* state);
// One camera frame: the rectangle a camera of that unzoomed size and zoom
// shows around `centre`, with corner brackets, a centre mark and a label
// (and, for a camera, its limits and margins).
void draw_camera_frustum(EditorState* state, CameraNode* camera, std::string_view name, bool active, Vector2 centre,
                         float width, float height, float zoom);
// The frames of the scene's cameras ("Default Viewport" without any).
void Viewport_DrawCameraBounds(EditorState* state);
