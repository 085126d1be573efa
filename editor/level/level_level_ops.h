#pragma once
// Levels changed by hand on the canvas: a new level put where the user
// clicks (add-level mode), a level dragged with the Move_Level tool (snapped
// to the world grid or the project's grid), and the active level resized by
// eight handles around it (snapped to the active layer's grid, or the world
// grid in GridVania worlds).

#include <array>
#include <cstdint>
#include <utility>

#include <imgui.h>

#include "editor/level/level_state.h"

struct EditorState;

// The step of a level move: the world grid in GridVania worlds, else the
// project's default grid (each at least 1).
std::pair<int64_t, int64_t> level_snap();
// The undo scope of a level move: the whole project (-1) when a level of the
// active world names itself automatically, else the active level.
int64_t level_move_scope();
// A handle's 10 x 10 screen rectangle around the active level.
std::pair<ImVec2, ImVec2> handle_rect(Level_Handle handle);
// The resize's new bounds for the mouse at `mouse` (world pixels), relative
// to the active level's top-left corner.
struct Level_Bounds {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};
Level_Bounds resize_bounds(std::array<float, 2> mouse);
// The handle under the screen point, None when none.
Level_Handle level_handle_at(ImVec2 point);
// Resizes the active level to the bounds (relative to its top-left corner):
// one project undo step; refused below one grid step `unit`. The selection is
// emptied and entities left outside are reported.
void level_apply_resize(EditorState* state, Level_Bounds bounds, int64_t unit);

// The canvas input of add-level mode, a level resize, the level handles and
// the Move_Level tool, with the mouse at `mouse` (world pixels) and this
// frame's clicks over the canvas; true when one of them took the frame.
bool level_ops_input(EditorState* state, std::array<float, 2> mouse, bool left, bool right);
// The handles and the resize preview over the canvas (window draw list).
void level_ops_overlay(std::array<float, 2> mouse);
// The add-level spot under the mouse, drawn into the world (inside the
// canvas's 2D camera).
void level_ops_draw_spot(std::array<float, 2> mouse);
