/*
 * Turns mouse input over the level canvas into edits of the active layer's cells. cells_input runs
 * every frame. A click starts a fill, a rectangle or a brush stroke; the rectangle and stroke stay
 * open through Level_State's stroke, rectActive and strokeLast fields. continue_stroke then
 * extends a brush stroke along a line each frame and, once the buttons are up, applies a pending
 * rectangle and ends the cell step begun by begin_cells. Edits collect the boxes whose auto rules
 * must run again and run them in one call.
 */
#include "editor/level/level_paint.h"

#include <imgui.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// One generator for the program, seeded once from std::random_device on first use.
std::mt19937_64& rng() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

// Uniform pick among the picked tiles; -1 when none are picked, which put_tile treats as nothing
// to paint.
int64_t random_tile() {
  const auto& sel = lv().tileSel;
  if (sel.empty()) return -1;
  std::uniform_int_distribution<size_t> pick(0, sel.size() - 1);
  return sel[pick(rng())];
}

const Ldtk_TilesetCache* active_tileset() {
  Ldtk_DocLayer* layer = nullptr;
  level_active_layer(&layer);
  return layer ? Ldtk_Doc_LayerTileset(lv().doc, layer) : nullptr;
}

bool erase_tile(int64_t x, int64_t y) {
  Level_State& l = lv();
  // Without stacking the cell is set to tile -1, the value this file uses to erase; with stacking
  // only the top tile is removed.
  if (!l.tileStack) return Ldtk_Doc_SetTile(l.doc, l.level, l.layer, x, y, -1, 0, false);
  return Ldtk_Doc_RemoveTopTile(l.doc, l.level, l.layer, x, y);
}

void apply_rules(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  Ldtk_Doc_ApplyRules(lv().doc, lv().level, lv().layer, x0, y0, x1, y1);
}

// The cells a stroke's frame empties of their tiles, emptied at once (and
// the rules run again around those that had tiles).
struct Stroke_Clear {
  std::vector<std::array<int64_t, 2>> cells;
  // All queued cells are cleared in one call; only those reported back in cleared become 1x1 boxes
  // for the rule rerun. The list is emptied so a second apply does nothing.
  void apply(std::vector<Ldtk_CellBox>* rerun) {
    if (cells.empty()) return;
    std::vector<std::array<int64_t, 2>> cleared;
    Ldtk_Doc_ClearTiles(lv().doc, lv().level, lv().layer, cells, &cleared);
    for (const auto& cell : cleared) rerun->push_back({cell[0], cell[1], cell[0], cell[1]});
    cells.clear();
  }
};

// Paints one cell of a stroke; the rectangles whose rules are to run again
// go to `rerun` (the caller runs them once for all the cells it painted).
// With `clear`, a cell to empty of its tiles (without stacking) goes there
// instead. The cells are painted in turn but for those.
void paint_cell(const Ldtk_LayerDefCache* def, int64_t x, int64_t y, bool erase, std::vector<Ldtk_CellBox>* rerun,
                Stroke_Clear* clear = nullptr) {
  Level_State& l = lv();
  bool changed = false;
  // IntGrid cells take the current value, or 0 when erasing.
  if (def->type == LdtkLayerType::IntGrid) {
    changed = Ldtk_Doc_SetIntGrid(l.doc, l.level, l.layer, x, y, erase ? 0 : l.intGridValue);
  } else if ((erase || l.tileSel.empty()) && clear && !l.tileStack) {
    clear->cells.push_back({x, y});
    return;
  } else if (erase || l.tileSel.empty()) {
    changed = erase_tile(x, y);
  } else if (l.tileRandom) {
    // Random mode puts one random picked tile in each cell.
    changed = Ldtk_Doc_AddGridTile(l.doc, l.level, l.layer, x, y, random_tile(), l.tileFlip, l.tileStack);
  } else {
    // Stamp mode places the whole block with its top-left at (x, y) and always queues the block's
    // box, even when no tile changed.
    std::vector<Stamp_Tile> stamp;
    int64_t width = 1;
    const int64_t height = level_stamp(active_tileset(), &stamp, &width);
    for (const Stamp_Tile& tile : stamp)
      Ldtk_Doc_AddGridTile(l.doc, l.level, l.layer, x + tile.dx, y + tile.dy, tile.tile, l.tileFlip, l.tileStack);
    rerun->push_back({x, y, x + width - 1, y + height - 1});
    return;
  }
  // Only a cell that actually changed queues a rerun box.
  if (changed) rerun->push_back({x, y, x, y});
}

// The rules after a stroke's cells: one run over what each cell's would
// remake.
void apply_rules_after(const std::vector<Ldtk_CellBox>& rerun) {
  Ldtk_Doc_ApplyRulesBoxes(lv().doc, lv().level, lv().layer, rerun);
}

// One cell of a rectangle or fill: the stamp repeats from (ox, oy).
bool put_tile(int64_t x, int64_t y, int64_t ox, int64_t oy, bool erase) {
  Level_State& l = lv();
  if (erase) return erase_tile(x, y);
  int64_t tile = -1;
  if (l.tileRandom) {
    tile = random_tile();
  } else {
    if (l.tileSel.empty()) return false;
    std::vector<Stamp_Tile> stamp;
    int64_t w = 1;
    const int64_t h = level_stamp(active_tileset(), &stamp, &w);
    // The stamp repeats from the origin (ox, oy); the double modulo keeps the offset in 0..w-1
    // left of or above it: w 3 and x - ox = -1 gives ((-1 % 3) + 3) % 3 = 2.
    const int64_t dx = ((x - ox) % w + w) % w, dy = ((y - oy) % h + h) % h;
    for (const Stamp_Tile& entry : stamp)
      if (entry.dx == dx && entry.dy == dy) tile = entry.tile;
  }
  // When no stamp entry sits at that offset (a selection that is not a full rectangle), tile stays
  // -1 and the cell is left alone.
  if (tile < 0) return false;
  return Ldtk_Doc_AddGridTile(l.doc, l.level, l.layer, x, y, tile, l.tileFlip, l.tileStack);
}

// A cell's value for the fill: the IntGrid value, or the top tile (-1 empty).
int64_t fill_value(const Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def, int64_t x, int64_t y) {
  if (def->type == LdtkLayerType::IntGrid) return Ldtk_Doc_GetIntGrid(layer, x, y);
  const auto tiles = Ldtk_Doc_TilesAt(layer, x, y);
  return tiles.empty() ? -1 : tiles.back().t;
}

void begin_cells(const char* label) {
  Ldtk_Doc_BeginCells(lv().doc, lv().level, lv().layer, label);
}

void fill(Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def, int64_t cx, int64_t cy, bool erase) {
  Level_State& l = lv();
  begin_cells("Fill");
  const int64_t write = erase ? 0 : l.intGridValue;
  // An IntGrid seed that already holds the value to write would flood its region with no change,
  // so the step is closed at once.
  if (def->type == LdtkLayerType::IntGrid && fill_value(layer, def, cx, cy) == write) {
    Ldtk_Doc_EndCells(l.doc);
    return;
  }
  Level_FillArea area;
  if (def->type == LdtkLayerType::IntGrid && layer->intGrid.size() == size_t(layer->cWid * layer->cHei)) {
    // The flood asks for cells inside the layer only: read them in place.
    const int32_t* cells = layer->intGrid.data();
    const int64_t width = layer->cWid;
    level_flood_area(layer->cWid, layer->cHei, cx, cy, [&](int64_t x, int64_t y) { return cells[y * width + x]; },
                     &area);
  } else {
    level_flood_area(layer->cWid, layer->cHei, cx, cy,
                     [&](int64_t x, int64_t y) { return fill_value(layer, def, x, y); }, &area);
  }
  // IntGrid writes the masked box in one call; other layers go cell by cell, with the stamp
  // anchored at the clicked cell.
  if (def->type == LdtkLayerType::IntGrid) {
    Ldtk_Doc_SetIntGridArea(l.doc, l.level, l.layer, area.x0, area.y0, area.x1, area.y1, write, area.mask.data());
  } else {
    for (int64_t y = area.y0; y <= area.y1; ++y)
      for (int64_t x = area.x0; x <= area.x1; ++x)
        if (area.mask[size_t(y * layer->cWid + x)]) put_tile(x, y, cx, cy, erase);
  }
  // x1 < x0 marks an empty area, so no rules run then.
  if (area.x1 >= area.x0) apply_rules(area.x0, area.y0, area.x1, area.y1);
  Ldtk_Doc_EndCells(l.doc);
}

// Takes the top tile of a Tiles cell together with its flip and switches to the Brush; on IntGrid
// the value 0 is not taken, so picking an empty cell keeps the current value.
void pick(Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def, const Level_Cell& cell) {
  Level_State& l = lv();
  if (!cell.inside) return;
  if (def->type == LdtkLayerType::Tiles) {
    const auto tiles = Ldtk_Doc_TilesAt(layer, cell.x, cell.y);
    if (tiles.empty()) return;
    const int32_t id = tiles.back().t;
    l.tileFlip = tiles.back().f;
    level_set_tile_sel(std::span<const int32_t>(&id, 1));
    l.tool = Level_Tool::Brush;
  } else if (def->type == LdtkLayerType::IntGrid) {
    const int64_t value = Ldtk_Doc_GetIntGrid(layer, cell.x, cell.y);
    if (value != 0) l.intGridValue = value;
  }
}

void continue_stroke(Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def) {
  Level_State& l = lv();
  const Level_Cell cell = mouse_cell();
  const bool held = ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseDown(ImGuiMouseButton_Right);
  // The stroke covers every cell from the last painted one to the one under the mouse, so a fast
  // move leaves no gaps; a rectangle in progress skips this.
  if (!l.rectActive && (l.tool == Level_Tool::Brush || l.tool == Level_Tool::Erase) &&
      (cell.x != l.strokeLastX || cell.y != l.strokeLastY)) {
    // The cells of the frame's line are painted first and their rules run
    // once after (the tiles are those of a run after each cell).
    std::vector<Ldtk_CellBox> rerun;
    Stroke_Clear clear;
    int64_t x = l.strokeLastX, y = l.strokeLastY;
    const int64_t dx = std::abs(cell.x - x), dy = std::abs(cell.y - y);
    const int64_t sx = cell.x > x ? 1 : -1, sy = cell.y > y ? 1 : -1;
    // Bresenham's line: err measures the drift from the ideal line and steps x, y or both. From
    // (0,0) to (3,1) (dx 3, dy 1) it paints (1,0), (2,1), (3,1); the start cell is not painted
    // again, since each pass steps before painting.
    int64_t err = dx - dy;
    while (x != cell.x || y != cell.y) {
      const int64_t e2 = 2 * err;
      if (e2 >= -dy) {
        err -= dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
      paint_cell(def, x, y, l.strokeErase, &rerun, &clear);
    }
    clear.apply(&rerun);
    apply_rules_after(rerun);
    l.strokeLastX = cell.x;
    l.strokeLastY = cell.y;
  }
  // While either button is held the stroke stays open; the rest runs on the first frame both are
  // up.
  if (held) return;
  if (l.rectActive) {
    // The end cell is clamped into the layer since the mouse may leave it; the max with 0 keeps
    // the upper bound valid for a layer with no cells.
    const int64_t ex = std::clamp<int64_t>(cell.x, 0, std::max<int64_t>(layer->cWid - 1, 0));
    const int64_t ey = std::clamp<int64_t>(cell.y, 0, std::max<int64_t>(layer->cHei - 1, 0));
    const int64_t x0 = std::min(l.rectStartX, ex), x1 = std::max(l.rectStartX, ex);
    const int64_t y0 = std::min(l.rectStartY, ey), y1 = std::max(l.rectStartY, ey);
    // Tiles layers repeat the stamp from the rectangle's top-left corner; other types get the
    // IntGrid area write.
    if (def->type == LdtkLayerType::Tiles) {
      for (int64_t y = y0; y <= y1; ++y)
        for (int64_t x = x0; x <= x1; ++x) put_tile(x, y, x0, y0, l.strokeErase);
    } else {
      Ldtk_Doc_SetIntGridArea(l.doc, l.level, l.layer, x0, y0, x1, y1, l.strokeErase ? 0 : l.intGridValue);
    }
    apply_rules(x0, y0, x1, y1);
    l.rectActive = false;
  }
  // Closes the cell step begun by begin_cells for a brush stroke or a rectangle, so either becomes
  // one undo step.
  Ldtk_Doc_EndCells(l.doc);
  l.stroke = false;
}

}  // namespace

Level_Cell mouse_cell() {
  Level_State& l = lv();
  Ldtk_DocLayer* layer = nullptr;
  const Ldtk_LayerDefCache* def = level_active_layer(&layer);
  // Without an active layer a default cell (0, 0, not inside) is returned.
  if (!def || !layer) return {};
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The camera is the world point at the canvas centre, so the mouse's offset from that centre is
  // divided by zoom and added to it.
  const float wx = l.camera[0] + (mouse.x - l.canvasPos[0] - 0.5f * l.canvasSize[0]) / l.zoom;
  const float wy = l.camera[1] + (mouse.y - l.canvasPos[1] - 0.5f * l.canvasSize[1]) / l.zoom;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, l.level);
  // The level's position and the layer's total pixel offset are removed before dividing by the
  // grid size.
  const float ox = float(pos.x) + float(int64_t(ldtk_num(layer->instance, "__pxTotalOffsetX", 0)));
  const float oy = float(pos.y) + float(int64_t(ldtk_num(layer->instance, "__pxTotalOffsetY", 0)));
  const float grid = float(std::max<int64_t>(def->gridSize, 1));
  Level_Cell cell;
  // floor keeps positions left of or above the layer in negative cells: -3 px on a 16 px grid is
  // cell -1, not 0.
  cell.x = int32_t(std::floor((wx - ox) / grid));
  cell.y = int32_t(std::floor((wy - oy) / grid));
  cell.inside = cell.x >= 0 && cell.y >= 0 && cell.x < layer->cWid && cell.y < layer->cHei;
  return cell;
}

void cells_input(Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def, bool leftClicked, bool rightClicked) {
  Level_State& l = lv();
  const Level_Cell cell = mouse_cell();
  const bool clicked = leftClicked || rightClicked;
  // Pick acts on any click and never starts a stroke.
  if (clicked && l.tool == Level_Tool::Pick) {
    pick(layer, def, cell);
    return;
  }
  // New actions start only on a cell inside the layer and while no stroke is open; a right click
  // always erases.
  if (clicked && cell.inside && !l.stroke) {
    l.strokeErase = rightClicked || l.tool == Level_Tool::Erase;
    const bool shift = ImGui::GetIO().KeyShift;
    // Shift turns the Brush or Erase into a rectangle.
    const bool rect = l.tool == Level_Tool::Rect || ((l.tool == Level_Tool::Brush || l.tool == Level_Tool::Erase) && shift);
    if (l.tool == Level_Tool::Fill) {
      fill(layer, def, cell.x, cell.y, l.strokeErase);
    } else if (rect) {
      begin_cells("Rectangle");
      l.stroke = l.rectActive = true;
      l.rectStartX = cell.x;
      l.rectStartY = cell.y;
    } else if (l.tool == Level_Tool::Brush || l.tool == Level_Tool::Erase) {
      begin_cells("Paint");
      l.stroke = true;
      l.strokeLastX = cell.x;
      l.strokeLastY = cell.y;
      std::vector<Ldtk_CellBox> rerun;
      // The first cell is painted at once and without the batch clear, so it is erased by itself.
      paint_cell(def, cell.x, cell.y, l.strokeErase, &rerun);
      apply_rules_after(rerun);
    }
    return;
  }
  // Frames without a new click only extend or finish an open stroke.
  if (l.stroke) continue_stroke(layer, def);
}

int64_t level_stamp(const Ldtk_TilesetCache* tileset, std::vector<Stamp_Tile>* tiles, int64_t* width) {
  const Level_State& l = lv();
  tiles->clear();
  // No picked tiles gives a 1x1 stamp with no entries.
  if (l.tileSel.empty()) {
    *width = 1;
    return 1;
  }
  // Ids count row by row across the tileset's columns; without a tileset the very large column
  // count puts every id below it in row 0.
  const int64_t columns = tileset ? std::max<int64_t>(tileset->cWid, 1) : 1048576;
  int64_t minC = INT64_MAX, maxC = INT64_MIN, minR = INT64_MAX, maxR = INT64_MIN;
  for (int32_t id : l.tileSel) {
    minC = std::min(minC, id % columns);
    maxC = std::max(maxC, id % columns);
    minR = std::min(minR, id / columns);
    maxR = std::max(maxR, id / columns);
  }
  for (int32_t id : l.tileSel) {
    const int64_t c = id % columns, r = id / columns;
    // Offsets are measured from the selection's bounding box; flip bit 1 mirrors columns and bit 2
    // rows. In 8 columns, ids 9 and 10 are columns 1 and 2 of row 1, a 2x1 stamp; with flip X, id
    // 10 gets offset 0.
    tiles->push_back({id, (l.tileFlip & 1) ? maxC - c : c - minC, (l.tileFlip & 2) ? maxR - r : r - minR});
  }
  *width = maxC - minC + 1;
  return maxR - minR + 1;
}

void level_set_tile_sel(std::span<const int32_t> ids) {
  Level_State& l = lv();
  l.tileSel.assign(ids.begin(), ids.end());
  std::vector<Stamp_Tile> stamp;
  int64_t width = 1;
  // The stamp size is cached in stampWid and stampHei; without a document no tileset is looked up.
  l.stampHei = level_stamp(l.doc ? active_tileset() : nullptr, &stamp, &width);
  l.stampWid = width;
}
