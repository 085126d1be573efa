#pragma once
// Entities on the canvas: placing them with the Brush, deleting them with
// the right button, and resizing the inspected entity by its handles
// (resizable axes, grid snapping, kept aspect ratio, size limits, the pivot
// kept in place).

#include <array>
#include <cstdint>

#include "editor/level/level_state.h"

struct EditorState;
struct LdtkJson;
struct Ldtk_DocLayer;
struct Ldtk_LayerDefCache;

// One frame of Entities-layer input; `point` is the mouse's world position.
void entities_input(EditorState* state, Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def, bool leftClicked,
                    bool rightClicked, std::array<float, 2> point);
// Whether the entity's definition lets it be resized on either axis.
bool entity_resizable(const LdtkJson* entity);
// Whether the entity has that handle.
bool ent_handle_active(const LdtkJson* entity, Level_Handle handle);
// The handle's screen rectangle around the inspected entity: gives the
// maximum corner, the minimum in `min`.
std::array<float, 2> ent_handle_rect(Level_Handle handle, std::array<float, 2>* min);
// On a left click: starts a resize drag when the mouse is on a handle of the
// inspected entity; true when it did.
bool entity_resize_start();
// One frame of the running resize drag.
void entity_resize_drag(std::array<float, 2> point);
// The handle's name ("Top", "BottomRight", ...).
const char* Level_HandleName(Level_Handle handle);
