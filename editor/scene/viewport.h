#pragma once
// The scene viewport: the docked window in which the edited scene is shown
// through the editor camera, simulated on request and edited with the mouse.
// Main thread, once per editor frame while the window is visible.

#include <cstdint>

#include <raylib.h>

struct EditorState;

// Light, ambient and post-effect preview (the toolbar's switch).
extern bool viewportLighting;
// Particle emitters run in the viewport while the scene is not simulated.
extern bool particlePreview;
// The colour-vision preview: 0 off, 1 protanopia, 2 deuteranopia, 3 tritanopia.
extern uint8_t viewportVision;

// The editor camera: the view's centre at the middle of the image.
Camera2D Viewport_Camera(const EditorState* state);
// The window's contents, between the panel's begin and end: the render
// texture kept at the window's size, the scene advanced (and simulated), drawn
// with the grid, the preview effects, the image, the asset drop target, the
// input pass and the empty-scene hint.
void Viewport_UpdateAndRender(EditorState* state);
// The grid lines and the world axes over the visible part of the world
// (inside BeginMode2D with the editor camera).
void Viewport_DrawGridAndAxes(const EditorState* state);
// The colour-vision commands: set the mode, or turn it off when it is set.
void Viewport_ToggleVision(uint8_t mode);
