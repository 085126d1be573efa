/*
 * Handles selection on the level canvas: hit testing under the mouse, clicks that pick or toggle
 * cells and entities, rectangle selection, move or copy drags, and keyboard actions (select all,
 * copy, cut, paste, duplicate, delete, arrow nudges). Drag flags and their start points live in
 * Level_State across frames; selection_input serves an ongoing entity resize, move drag or
 * rectangle drag before it looks at a new click. Every change to the document goes through an undo
 * checkpoint first, and level_sync_selection then drops selected entries that no longer exist and
 * decides which entity is inspected.
 */
#include "editor/level/level_selection.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/level/level_canvas.h"
#include "editor/level/level_entities.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_paint.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/shell/console_log.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

namespace {

// Rounds toward minus infinity: -1 / 16 gives q = 0 with remainder -1, the signs differ, so q
// becomes -1. A zero divisor gives 0.
int64_t selection_floor_div(int64_t a, int64_t b) {
  if (b == 0) return 0;
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Null when the layer's definition index is out of range.
const Ldtk_LayerDefCache* layer_def_of(const Ldtk_DocLayer& layer) {
  const Ldtk_Doc* doc = lv().doc;
  if (layer.defIndex < 0 || layer.defIndex >= int64_t(doc->layerDefs.size())) return nullptr;
  return &doc->layerDefs[size_t(layer.defIndex)];
}

int64_t active_grid() {
  const Ldtk_LayerDefCache* def = level_active_layer();
  // With no active layer definition, a 16 px grid is used.
  return def ? def->gridSize : 16;
}

bool selection_empty() { return lv().selection.layers.empty() && lv().selection.entities.empty(); }

// One layer of the hit test.
bool try_layer(int64_t index, std::array<float, 2> point, Ldtk_SelCell* cell, Ldtk_SelEntity* entity) {
  const Level_State& l = lv();
  const Ldtk_DocLayer& layer = l.doc->levels[size_t(l.level)].layers[size_t(index)];
  // Hidden layers never hit; a missing "visible" counts as visible.
  if (!ldtk_bool(layer.instance, "visible", true)) return false;
  const Ldtk_LayerDefCache* def = layer_def_of(layer);
  if (!def) return false;
  // A layer other than the active one hits only if its definition allows selecting while inactive
  // (true when unset).
  if (index != l.layer && !ldtk_bool(def->json, "canSelectWhenInactive", true)) return false;
  const std::array<float, 2> origin = layer_origin_of(index);
  // The point is taken relative to the layer's origin and floored to whole pixels before finding
  // the cell.
  const int64_t x = int64_t(std::floor(point[0] - origin[0])), y = int64_t(std::floor(point[1] - origin[1]));
  const int64_t cx = selection_floor_div(x, def->gridSize), cy = selection_floor_div(y, def->gridSize);
  switch (def->type) {
    case LdtkLayerType::IntGrid:
      // An IntGrid cell hits only inside the grid and with a non-zero value.
      if (cx < 0 || cy < 0 || cx >= layer.cWid || cy >= layer.cHei || Ldtk_Doc_GetIntGrid(&layer, cx, cy) == 0)
        return false;
      *cell = {index, cx, cy};
      return true;
    case LdtkLayerType::Tiles:
      if (Ldtk_Doc_TilesAt(&layer, cx, cy).empty()) return false;
      *cell = {index, cx, cy};
      return true;
    case LdtkLayerType::Entities:
      // Entities are tested by pixel position, not by cell.
      if (LdtkJson* found = Ldtk_Doc_EntityAt(l.doc, l.level, index, x, y)) {
        *entity = {index, found};
        return true;
      }
      return false;
    default: return false;
  }
}

void start_move(std::array<float, 2> point) {
  Level_State& l = lv();
  const ImGuiIO& io = ImGui::GetIO();
  l.selMoveDrag = true;
  l.selMoveDragged = false;
  l.selMoveFrom = point;
  // Cmd or Ctrl together with Alt turns the drag into a copy.
  l.selMoveCopy = (io.KeySuper || io.KeyCtrl) && io.KeyAlt;
}

// A move drag in progress.
void move_drag(EditorState* state, std::array<float, 2> point) {
  Level_State& l = lv();
  // The 4-pixel threshold is in screen pixels: at zoom 2, moving 2 world pixels reaches it.
  if (!l.selMoveDragged && std::hypot(point[0] - l.selMoveFrom[0], point[1] - l.selMoveFrom[1]) * l.zoom >= 4)
    l.selMoveDragged = true;
  // While the button is held the drag just continues; release ends it.
  if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) return;
  l.selMoveDrag = false;
  // A click that never passed the threshold ends without changing anything.
  if (!l.selMoveDragged || !has_level()) return;
  const std::array<int64_t, 2> d = sel_delta(point);
  // A zero move is skipped, but a zero-offset copy still goes ahead.
  if (d[0] == 0 && d[1] == 0 && !l.selMoveCopy) return;
  // Checked before the checkpoint, so a refused move leaves no undo step.
  if (!Ldtk_Doc_SelectionCanMove(l.doc, &l.selection, l.level, d[0], d[1])) {
    Editor_Log(state, Editor_LogLevel::Warn, "The selection can't move by %d,%d px: its layers' grids don't line up",
               int(d[0]), int(d[1]));
    return;
  }
  Ldtk_Doc_Checkpoint(l.doc, l.level, l.selMoveCopy ? "Copy Selection" : "Move Selection");
  Ldtk_Doc_MoveSelection(l.doc, &l.selection, l.level, d[0], d[1], l.selMoveCopy);
  level_sync_selection();
}

void rect_release(std::array<float, 2> point) {
  Level_State& l = lv();
  l.selRectDrag = false;
  if (!has_level()) return;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, l.level);
  // Both corners are made relative to the level's position and ordered, so dragging in any
  // direction gives the same rectangle.
  const float ax = l.selRectFrom[0] - float(pos.x), ay = l.selRectFrom[1] - float(pos.y);
  const float bx = point[0] - float(pos.x), by = point[1] - float(pos.y);
  const float x0 = std::min(ax, bx), y0 = std::min(ay, by), x1 = std::max(ax, bx), y1 = std::max(ay, by);
  // Width and height are at least 1, so a release without movement still selects a 1 x 1 area.
  Ldtk_Doc_SelectRect(l.doc, &l.selection, l.level, int64_t(std::floor(x0)), int64_t(std::floor(y0)),
                      std::max<int64_t>(int64_t(x1 - x0), 1), std::max<int64_t>(int64_t(y1 - y0), 1), -1, l.layer,
                      l.selectEmpty);
  level_sync_selection();
}

// A click in selecting mode without Shift on what `element_at` found.
void select_hit(const Ldtk_SelCell& cell, const Ldtk_SelEntity& entity) {
  Level_State& l = lv();
  // The hit's layer becomes the active one before selecting.
  const int64_t layer = entity.entity ? entity.layer : cell.layer;
  if (layer != l.layer) {
    l.layer = layer;
    level_sync_palette();
  }
  if (entity.entity) {
    level_select_entity(entity.layer, entity.entity);
    const int64_t uid = ldtk_int(entity.entity, "defUid", -1);
    // The entity's definition becomes the current one only if it exists in the document.
    if (Ldtk_Doc_EntityDef(l.doc, uid)) l.entityDefUid = uid;
    return;
  }
  Ldtk_Selection_AddCell(&l.selection, cell);
  const Ldtk_DocLayer& record = l.doc->levels[size_t(l.level)].layers[size_t(cell.layer)];
  const int64_t value = Ldtk_Doc_GetIntGrid(&record, cell.x, cell.y);
  // A selected IntGrid cell's non-zero value becomes the current value.
  if (value != 0) l.intGridValue = value;
  const auto tiles = Ldtk_Doc_TilesAt(&record, cell.x, cell.y);
  if (!tiles.empty()) {
    // The last tile at the cell gives the tile selection and its flip.
    const int32_t id = tiles.back().t;
    level_set_tile_sel(std::span<const int32_t>(&id, 1));
    l.tileFlip = tiles.back().f;
  }
  level_sync_selection();
}

// "Move Selection" for a run of arrow presses: one step while nothing else
// changed the document in between.
const char ARROW_RUN = 0;
// The document's change count right after the last arrow move; -1 before any.
int64_t arrowChanges = -1;

}  // namespace

// Called after anything that may have changed the document or the selection, so the selection
// never refers to entries that are gone.
void level_sync_selection() {
  Level_State& l = lv();
  level_pick_sync();  // a pick whose entity or level is gone ends
  level_pick_sync();  // a pick whose field, entity or level is gone ends
  if (!has_level()) {
    // Without a valid level, the selection is cleared.
    level_clear_selection();
    return;
  }
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  const int64_t layers = int64_t(level.layers.size());
  Ldtk_Selection_KeepInside(l.doc, &l.selection, l.level);
  // Entity entries are matched by pointer, so one whose layer is out of range or whose object is
  // no longer in the layer's entity list is dropped.
  std::erase_if(l.selection.entities, [&](const Ldtk_SelEntity& entry) {
    if (entry.layer < 0 || entry.layer >= layers) return true;
    for (const LdtkJson* entity : LdtkJson_Arr(level.layers[size_t(entry.layer)].instance, "entityInstances"))
      if (entity == entry.entity) return false;
    return true;
  });
  l.inspectedEntity = nullptr;
  // An entity is inspected only when the selection is exactly one entity and no cells.
  if (l.selection.entities.size() == 1 && l.selection.layers.empty()) {
    l.inspectedEntity = l.selection.entities[0].entity;
    l.inspectedEntityLayer = l.selection.entities[0].layer;
  }
}

void level_select_entity(int64_t layer, LdtkJson* entity) {
  Level_State& l = lv();
  l.selection.layers.clear();
  l.selection.entities.clear();
  l.inspectedEntity = nullptr;
  l.selMoveDrag = l.selRectDrag = false;
  // A null entity leaves the selection empty.
  if (!entity) return;
  l.selection.entities.push_back({layer, entity});
  l.inspectedEntity = entity;
  l.inspectedEntityLayer = layer;
}

bool element_at(std::array<float, 2> point, Ldtk_SelCell* cell, Ldtk_SelEntity* entity) {
  *cell = {};
  *entity = {};
  if (!has_level()) return false;
  const Level_State& l = lv();
  const int64_t n = int64_t(l.doc->levels[size_t(l.level)].layers.size());
  // The active layer is tried first so its elements win; the others follow in index order, the
  // lowest index winning.
  if (l.layer >= 0 && l.layer < n && try_layer(l.layer, point, cell, entity)) return true;
  for (int64_t i = 0; i < n; ++i)
    if (i != l.layer && try_layer(i, point, cell, entity)) return true;
  *cell = {};
  *entity = {};
  return false;
}

bool over_selection(std::array<float, 2> point) {
  const Level_State& l = lv();
  if (!has_level()) return false;
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  for (const Ldtk_SelLayer& cells : l.selection.layers) {
    if (cells.layer < 0 || cells.layer >= int64_t(level.layers.size())) continue;
    const Ldtk_LayerDefCache* def = layer_def_of(level.layers[size_t(cells.layer)]);
    if (!def || def->gridSize <= 0) continue;
    const std::array<float, 2> o = layer_origin_of(cells.layer);
    const float g = float(def->gridSize);
    // The cell under the point, or a neighbour where rounding decides.
    const int64_t cx = int64_t(std::floor((point[0] - o[0]) / g)), cy = int64_t(std::floor((point[1] - o[1]) / g));
    for (int64_t ny = cy - 1; ny <= cy + 1; ++ny)
      for (int64_t nx = cx - 1; nx <= cx + 1; ++nx) {
        // Only cells of the selection count; the exact bounds test follows.
        if (!cells.Has(nx, ny)) continue;
        const float x = o[0] + float(nx) * g, y = o[1] + float(ny) * g;
        if (point[0] >= x && point[1] >= y && point[0] < x + g && point[1] < y + g) return true;
      }
  }
  for (const Ldtk_SelEntity& entry : l.selection.entities) {
    // Entities are tested against their rectangle, offset by their layer's origin.
    const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(entry.entity);
    const std::array<float, 2> o = layer_origin_of(entry.layer);
    const float x = o[0] + float(r.x), y = o[1] + float(r.y);
    if (point[0] >= x && point[1] >= y && point[0] < x + float(r.w) && point[1] < y + float(r.h)) return true;
  }
  return false;
}

std::array<int64_t, 2> sel_delta(std::array<float, 2> point) {
  const Level_State& l = lv();
  // The step is the largest grid of the active layer and of every layer with selected cells.
  int64_t step = active_grid();
  if (has_level()) {
    const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
    for (const Ldtk_SelLayer& cells : l.selection.layers)
      if (cells.layer >= 0 && cells.layer < int64_t(level.layers.size()))
        if (const Ldtk_LayerDefCache* def = layer_def_of(level.layers[size_t(cells.layer)]))
          step = std::max(step, def->gridSize);
  }
  const float dx = point[0] - l.selMoveFrom[0], dy = point[1] - l.selMoveFrom[1];
  // Shift with only entities selected moves by whole pixels instead of grid steps.
  if (l.selection.layers.empty() && ImGui::GetIO().KeyShift) return {int64_t(std::round(dx)), int64_t(std::round(dy))};
  if (step == 0) return {0, 0};
  const float s = float(step);
  // Rounded to a multiple of the step: with step 16, dx 23 gives 16 and dx 25 gives 32.
  return {step * int64_t(std::round(dx / s)), step * int64_t(std::round(dy / s))};
}

// Returns true when this input was used for selection, false when the active tool should have it.
bool selection_input(EditorState* state, bool leftClicked, std::array<float, 2> point) {
  Level_State& l = lv();
  if (l.entityResizing) {
    entity_resize_drag(point);
    return true;
  }
  if (l.selMoveDrag) {
    move_drag(state, point);
    return true;
  }
  if (l.selRectDrag) {
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) rect_release(point);
    return true;
  }
  if (!leftClicked || !has_level()) return false;
  if (entity_resize_start()) return true;
  const ImGuiIO& io = ImGui::GetIO();
  // A click on the existing selection without Shift starts moving it.
  if (!selection_empty() && !io.KeyShift && over_selection(point)) {
    start_move(point);
    return true;
  }
  Ldtk_SelCell cell;
  Ldtk_SelEntity entity;
  const bool hit = element_at(point, &cell, &entity);
  // Alt makes any tool select for this click.
  const bool selecting = l.tool == Level_Tool::Select || io.KeyAlt;
  // Shift-click: empty space starts a rectangle, an element toggles in or out of the selection.
  if (selecting && io.KeyShift) {
    if (!hit) {
      l.selRectDrag = true;
      l.selRectFrom = point;
    } else if (entity.entity) {
      Ldtk_Selection_ToggleEntity(&l.selection, entity.layer, entity.entity);
    } else {
      Ldtk_Selection_ToggleCell(&l.selection, cell);
    }
    level_sync_selection();
    return true;
  }
  if (selecting) {
    // A plain click replaces the selection; on a hit it also starts a move so the same press can
    // drag.
    level_clear_selection();
    if (!hit) {
      l.selRectDrag = true;
      l.selRectFrom = point;
      return true;
    }
    select_hit(cell, entity);
    start_move(point);
    return true;
  }
  const Ldtk_LayerDefCache* def = level_active_layer();
  // With other tools, only an entity on the active Entities layer is grabbed; anything else falls
  // through to the tool.
  if (def && def->type == LdtkLayerType::Entities && hit && entity.entity && entity.layer == l.layer) {
    level_select_entity(entity.layer, entity.entity);
    start_move(point);
    return true;
  }
  return false;
}

std::array<int64_t, 2> LevelCanvas_PasteAt() {
  const Level_State& l = lv();
  // Without the mouse over a level, paste goes to the clipboard's own origin.
  if (!l.canvasHovered || !has_level()) return {l.clipboard.origin[0], l.clipboard.origin[1]};
  const std::array<float, 2> m = level_mouse_world();
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, l.level);
  const int64_t qx = int64_t(m[0] - float(pos.x)), qy = int64_t(m[1] - float(pos.y));
  const int64_t g = active_grid();
  if (g == 0) return {0, 0};
  // The mouse position in the level is snapped down to the active grid: with a grid of 16, 37
  // gives 32.
  return {g * selection_floor_div(qx, g), g * selection_floor_div(qy, g)};
}

bool level_key_select_all(bool everyLayer) {
  Level_State& l = lv();
  if (!has_level()) return false;
  // Every layer is passed as -1, otherwise the active layer.
  Ldtk_Doc_SelectAll(l.doc, &l.selection, l.level, everyLayer ? -1 : l.layer, l.layer);
  level_sync_selection();
  return true;
}

bool level_key_copy(bool cut) {
  Level_State& l = lv();
  if (selection_empty() || !has_level()) return false;
  // Copying changes no document, so only a cut takes a checkpoint.
  Ldtk_Doc_CopySelection(l.doc, &l.selection, &l.clipboard, l.level);
  if (cut) {
    Ldtk_Doc_Checkpoint(l.doc, l.level, "Cut");
    Ldtk_Doc_DeleteSelection(l.doc, &l.selection, l.level);
    level_sync_selection();
  }
  return true;
}

bool level_key_paste() {
  Level_State& l = lv();
  // Returns false for an empty clipboard so the key can go elsewhere.
  if ((l.clipboard.layers.empty() && l.clipboard.entities.empty()) || !has_level()) return false;
  const std::array<int64_t, 2> at = LevelCanvas_PasteAt();
  Ldtk_Doc_Checkpoint(l.doc, l.level, "Paste");
  Ldtk_Doc_Paste(l.doc, &l.selection, &l.clipboard, l.level, at[0], at[1]);
  level_sync_selection();
  return true;
}

bool level_key_duplicate() {
  Level_State& l = lv();
  if (selection_empty() || !has_level()) return false;
  const int64_t step = active_grid();
  // The copy lands one grid step to the right; when it can't, nothing happens but the key still
  // counts as used.
  if (Ldtk_Doc_SelectionCanMove(l.doc, &l.selection, l.level, step, 0)) {
    Ldtk_Doc_Checkpoint(l.doc, l.level, "Duplicate");
    Ldtk_Doc_MoveSelection(l.doc, &l.selection, l.level, step, 0, true);
    level_sync_selection();
  }
  return true;
}

bool level_key_delete() {
  Level_State& l = lv();
  if (selection_empty() || !has_level()) return false;
  Ldtk_Doc_Checkpoint(l.doc, l.level, "Delete");
  Ldtk_Doc_DeleteSelection(l.doc, &l.selection, l.level);
  level_sync_selection();
  return true;
}

bool level_key_arrow(int64_t dx, int64_t dy) {
  Level_State& l = lv();
  if (selection_empty() || !has_level()) return false;
  const int64_t step = active_grid();
  // A refused move still consumes the key.
  if (!Ldtk_Doc_SelectionCanMove(l.doc, &l.selection, l.level, dx * step, dy * step)) return true;
  // The same run while the last change was this function's own move and nothing was undone; three
  // presses in a row then undo as one "Move Selection".
  const bool sameRun = l.doc->mergeKey == &ARROW_RUN && l.doc->changes == arrowChanges && l.doc->redo.empty();
  if (!sameRun) Ldtk_Doc_Checkpoint(l.doc, l.level, "Move Selection");
  Ldtk_Doc_MoveSelection(l.doc, &l.selection, l.level, dx * step, dy * step, false);
  level_sync_selection();
  // Set after the move so the next press can compare against this change count.
  l.doc->mergeKey = &ARROW_RUN;
  arrowChanges = l.doc->changes;
  return true;
}

// Answers named queries about the level and the inspected entity, for example "3" for
// "level.entities" or "12,8" for "level.selected.size"; unknown keys return false.
bool level_selection_query(std::string_view key, std::string* answer) {
  const Level_State& l = lv();
  const LdtkJson* e = l.inspectedEntity;
  if (key == "level.entities") {
    size_t count = 0;
    if (has_level())
      for (const Ldtk_DocLayer& layer : l.doc->levels[size_t(l.level)].layers)
        count += LdtkJson_Arr(layer.instance, "entityInstances").size();
    *answer = std::to_string(count);
  } else if (key == "level.selected") {
    *answer = e ? std::string(ldtk_text(e, "__identifier")) : "";
  } else if (key == "level.selected.size") {
    *answer = e ? std::to_string(ldtk_int(e, "width", 0)) + "," + std::to_string(ldtk_int(e, "height", 0)) : "";
  } else if (key == "level.selected.px") {
    const auto px = LdtkJson_Arr(e, "px");
    answer->clear();
    // Answers empty unless the entity's "px" holds at least two numbers.
    if (e && px.size() >= 2 && px[0]->kind == LdtkJson_Kind::Number && px[1]->kind == LdtkJson_Kind::Number)
      *answer = std::to_string(int64_t(px[0]->number)) + "," + std::to_string(int64_t(px[1]->number));
  } else {
    return false;
  }
  return true;
}
