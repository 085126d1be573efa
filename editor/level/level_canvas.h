#pragma once
// The canvas: the active world of the open project drawn into an off-screen
// texture (levels by depth, backgrounds, layers with tiles and IntGrid
// colours, the active layer's grid), shown as an image; wheel zoom about the
// mouse, panning, and the clicks handed to the painting tools.

#include <array>
#include <cstdint>

struct EditorState;

// One frame of the canvas, inside the current window.
void LevelCanvas_Render(EditorState* state);
// The active layer's origin in world pixels (the level position alone for a
// bad layer index).
std::array<float, 2> layer_origin();
// The origin of layer `layer` of the active level in world pixels.
std::array<float, 2> layer_origin_of(int64_t layer);
// The mouse's world position in the canvas view.
std::array<float, 2> level_mouse_world();
// A world point in screen pixels.
std::array<float, 2> level_to_screen(std::array<float, 2> world);
// The zoom after `notches` wheel notches from `zoom` (0.1 .. 16).
float level_wheel_zoom(float zoom, float notches);
// Frames the active level in a canvas of that size.
void level_fit(float width, float height);
// Unloads the canvas texture (exit).
void LevelCanvas_Shutdown();
