/*
 * Lets the mouse paint a selected tile map in the viewport. Each frame draws the map's outline and
 * the hovered cell, then finds the cell under the mouse by undoing the map's global position,
 * rotation and scale. Held buttons write tile values into that cell. GlobalTiles keeps the chosen
 * mode and tile between frames, along with the stroke state. The first frame of a stroke records
 * one undo step and remembers the cell. Later frames set every cell on the line from the
 * remembered cell to the current one, so a fast drag leaves no gaps.
 */
#include "editor/scene/tile_painter.h"

#include <imgui.h>
#include <raylib.h>
#include <raymath.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/view_helpers.h"
#include "editor/scene/viewport_tools.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/render/tile_map_node.h"

Tile_Tool GlobalTiles;

namespace {

// A point of the map's unscaled, unturned space on the screen.
Vector2 map_to_screen(const EditorState* state, const TileMapNode* map, Vector2 local) {
  // The order is scale, then rotation, then translation, which is the reverse of the order cell_at
  // undoes them in. This way a cell corner lands where the map draws it.
  const Vector2 scaled{local.x * map->globalScale.x, local.y * map->globalScale.y};
  const Vector2 p = rotate_deg(scaled, map->globalRotation);
  return Viewport_WorldToScreen(state, Vector2{p.x + map->globalPosition.x, p.y + map->globalPosition.y});
}

// The cell under a world point (it may lie outside the map).
void cell_at(const TileMapNode* map, Vector2 world, int64_t* col, int64_t* row) {
  Vector2 p = rotate_deg(Vector2{world.x - map->globalPosition.x, world.y - map->globalPosition.y}, -map->globalRotation);
  // A zero scale on an axis counts as 1, so the division stays finite.
  p.x /= map->globalScale.x != 0 ? map->globalScale.x : 1;
  p.y /= map->globalScale.y != 0 ? map->globalScale.y : 1;
  // Floor, not truncation, puts points left of or above the origin in negative cells. For example,
  // x = -3 with 16-wide tiles gives column -1, which valid_cell then rejects.
  const float tw = float(std::max<int64_t>(map->tileSize[0], 1)), th = float(std::max<int64_t>(map->tileSize[1], 1));
  *col = int64_t(std::floor(p.x / tw));
  *row = int64_t(std::floor(p.y / th));
}

bool valid_cell(const TileMapNode* map, int64_t col, int64_t row) {
  return col >= 0 && col < map->mapSize[0] && row >= 0 && row < map->mapSize[1];
}

void outline(ImDrawList* draw, const EditorState* state, const TileMapNode* map, Vector2 a, Vector2 b, ImU32 color,
             float thickness) {
  const Vector2 corners[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
  ImVec2 points[4];
  for (int i = 0; i < 4; ++i) {
    const Vector2 s = map_to_screen(state, map, corners[i]);
    points[i] = ImVec2(s.x, s.y);
  }
  draw->AddPolyline(points, 4, color, ImDrawFlags_Closed, thickness);
}

}  // namespace

bool TilePainter_Applies(Node* primary) { return Node_As<TileMapNode>(primary) && GlobalTiles.mode != 0; }

void Viewport_TilePaint(EditorState* state, const Viewport_Mouse& mouse, ImDrawList* draw) {
  auto* map = Node_As<TileMapNode>(state->selected);
  if (!map) return;
  Tile_Tool& tool = GlobalTiles;
  TileMapNode_Layout(map);
  const float tw = float(map->tileSize[0]), th = float(map->tileSize[1]);
  if (draw) {
    outline(draw, state, map, {0, 0}, {tw * float(map->mapSize[0]), th * float(map->mapSize[1])},
            IM_COL32(255, 255, 255, 89), 1);
  }
  int64_t col = 0, row = 0;
  cell_at(map, Viewport_ScreenToWorld(state, mouse.pos), &col, &row);
  const bool valid = valid_cell(map, col, row);
  // The right button erases whichever mode is chosen.
  const bool erasing = tool.mode == 2 || mouse.rightDown;
  if (draw && state->viewHovered && valid) {
    const Vector2 a{float(col) * tw, float(row) * th};
    outline(draw, state, map, a, {a.x + tw, a.y + th}, ImGui::GetColorU32(erasing ? UI_DANGER : UI_ACCENT), 2);
  }
  const bool down = mouse.leftDown || mouse.rightDown;
  // Releasing both buttons ends the stroke, so the next press records a new undo step.
  if (!down) {
    tool.painting = false;
    return;
  }
  // A stroke must start over the viewport, but it goes on while the cursor is off the image.
  // Frames outside the map paint nothing and leave lastCol and lastRow alone, so coming back draws
  // a line from the last cell inside.
  if ((!tool.painting && !state->viewHovered) || !valid) return;
  if (!tool.painting) {
    Editor_RecordUndo(state, "Paint tiles");
    tool.painting = true;
    tool.lastCol = col;
    tool.lastRow = row;
    // Fill mode floods from the pressed cell once. A right press in fill mode falls through to
    // erasing instead.
    if (tool.mode == 3 && !mouse.rightDown) {
      TileMapNode_Fill(map, col, row, tool.tile);
      return;
    }
  }
  int32_t value = tool.tile;
  if (erasing) {
    value = -1;
  } else if (tool.mode != 1) {
    return;  // a fill paints on its first frame only
  }
  const int64_t dc = col - tool.lastCol, dr = row - tool.lastRow;
  // n is the larger of the two distances, and n + 1 cells are set by rounded interpolation. From
  // (2,2) to (5,3), n = 3 and f = 0, 1/3, 2/3, 1 give (2,2), (3,2), (4,3), (5,3). On the first
  // frame n is 0, so only the pressed cell is set.
  const int64_t n = std::max(std::llabs(dc), std::llabs(dr));
  for (int64_t k = 0; k <= n; ++k) {
    const double f = double(k) / double(std::max<int64_t>(n, 1));
    TileMapNode_Set(map, tool.lastCol + int64_t(std::round(double(dc) * f)), tool.lastRow + int64_t(std::round(double(dr) * f)),
                    value);
  }
  tool.lastCol = col;
  tool.lastRow = row;
}

void TileTools_Toggle(int mode) { GlobalTiles.mode = GlobalTiles.mode == mode ? 0 : mode; }
