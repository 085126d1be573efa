/*
 * Handles Entities-layer input on the canvas. A right click removes the entity under the mouse,
 * and a Brush left click places the selected definition, snapped to the layer grid unless Shift is
 * held. Placing takes a snapshot first and pushes it only when an instance was placed; the
 * snapshot covers the whole project when the definition's count limit is per world. Resizing
 * starts with entity_resize_start on a left click over a handle, then goes on through
 * entity_resize_drag until the left button is up. The drag state lives in lv()'s entityResizing,
 * entityResized and entityHandle, and a drag's first real size change makes its one undo
 * checkpoint.
 */
#include "editor/level/level_entities.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/level/level_editor.h"
#include "editor/level/level_canvas.h"
#include "editor/level/level_selection.h"
#include "editor/shell/console_log.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

namespace {

const Ldtk_EntityDefCache* entity_def_of(const LdtkJson* entity) {
  // Null for a null entity or when no document is open; an entity without "defUid" is looked up as
  // uid -1.
  return entity && lv().doc ? Ldtk_Doc_EntityDef(lv().doc, ldtk_int(entity, "defUid", -1)) : nullptr;
}

// The two numbers of an array key, (0, 0) when it holds fewer.
std::array<double, 2> pair_of(const LdtkJson* entity, std::string_view key) {
  const auto items = LdtkJson_Arr(entity, key);
  // Also (0, 0) when either of the first two items is not a number.
  if (items.size() < 2 || items[0]->kind != LdtkJson_Kind::Number || items[1]->kind != LdtkJson_Kind::Number)
    return {0, 0};
  return {items[0]->number, items[1]->number};
}

// A level step (a project step for level -1) taken before an edit whose
// outcome is not known yet: pushed only when the edit changed something, so
// a refused edit leaves the undo and redo stacks as they were.
Ldtk_UndoEntry level_snapshot(Ldtk_Doc* doc, int64_t level, std::string_view label) {
  Ldtk_Doc_FinishRules(doc);  // the snapshot holds the finished tiles
  Ldtk_UndoEntry entry(doc->baseAllocator);
  entry.label = label;
  entry.level = level;
  // A level index snapshots only that level's texts; -1 snapshots the project's texts, for edits
  // that can reach other levels.
  if (level >= 0) {
    entry.kind = Ldtk_UndoKind::Level;
    ldtk_level_texts(doc, level, &entry.texts);
  } else {
    entry.kind = Ldtk_UndoKind::Project;
    ldtk_project_texts(doc, &entry.texts);
  }
  return entry;
}

// Whether placing the definition can take an instance from another level: a
// count limit over the whole world.
bool limit_beyond_level(const Ldtk_EntityDefCache& def) {
  // A missing or zero "maxCount" means no limit, and "limitScope" defaults to "PerLevel", so only
  // an explicit "PerWorld" with a positive count qualifies.
  return ldtk_int(def.json, "maxCount", 0) > 0 && ldtk_text(def.json, "limitScope", "PerLevel") == "PerWorld";
}

void place(EditorState* state, Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def, int64_t px, int64_t py) {
  Level_State& l = lv();
  const Ldtk_EntityDefCache* entityDef = Ldtk_Doc_EntityDef(l.doc, l.entityDefUid);
  // Refused when no definition is selected or the pixel lies outside the layer's area: with grid
  // 16 and cWid 10, px must be in 0..159.
  if (l.entityDefUid < 0 || !entityDef || px < 0 || py < 0 || px >= def->gridSize * layer->cWid ||
      py >= def->gridSize * layer->cHei)
    return;
  int64_t x = px, y = py;
  // Snaps to the cell's top-left corner plus the pivot's share of a cell. With grid 16, px 37 and
  // pivotX 0.5, x = 37 - 5 + 8 = 40. Shift or a zero grid size keeps the raw pixel.
  if (!ImGui::GetIO().KeyShift && def->gridSize > 0) {
    x = px - px % def->gridSize + int64_t(entityDef->pivotX * double(def->gridSize));
    y = py - py % def->gridSize + int64_t(entityDef->pivotY * double(def->gridSize));
  }
  // Kept as an owned string for the notices written after the edit.
  const std::string identifier(entityDef->identifier);
  Ldtk_UndoEntry step = level_snapshot(l.doc, limit_beyond_level(*entityDef) ? -1 : l.level, "Add Entity");
  LdtkJson* placed = nullptr;
  const bool moved = Ldtk_Doc_PlaceEntity(l.doc, l.level, l.layer, l.entityDefUid, x, y, &placed);
  // No placed instance means the limit refused it, so the unpushed step is freed and the undo
  // stacks stay as they were.
  if (!placed) {
    ldtk_undo_free(l.doc, &step);
    Level_Notice(state, Editor_LogLevel::Info, "%s: its limit is reached (Entities tab > Max count)", identifier.c_str());
    return;
  }
  ldtk_undo_push(l.doc, std::move(step));
  // Moved means the limit was reached and an existing instance was relocated instead of a new one
  // being added.
  if (moved)
    Level_Notice(state, Editor_LogLevel::Info, "%s: its limit is reached - the last one moved here", identifier.c_str());
  // Finds which layer of the level holds the placed instance, so the selection gets the right
  // layer index; the search stops at the first match.
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  for (size_t i = 0; i < level.layers.size(); ++i)
    for (const LdtkJson* entity : LdtkJson_Arr(level.layers[i].instance, "entityInstances"))
      if (entity == placed) return level_select_entity(int64_t(i), placed);
}

// A corner handle counts for two sides, so it resizes both axes.
bool left_side(Level_Handle h) {
  return h == Level_Handle::Left || h == Level_Handle::TopLeft || h == Level_Handle::BottomLeft;
}
bool right_side(Level_Handle h) {
  return h == Level_Handle::Right || h == Level_Handle::TopRight || h == Level_Handle::BottomRight;
}
bool top_side(Level_Handle h) { return h == Level_Handle::Top || h == Level_Handle::TopLeft || h == Level_Handle::TopRight; }
bool bottom_side(Level_Handle h) {
  return h == Level_Handle::Bottom || h == Level_Handle::BottomLeft || h == Level_Handle::BottomRight;
}

// Halves away from zero, in 32-bit floating point.
int64_t snap(int64_t v, int64_t grid) {
  // Rounds v/grid to the nearest whole count, at least one cell, then multiplies back. For grid
  // 16: 25 gives 1.56, then 2, then 32; 5 gives 0.31, then 0, raised to 1, then 16.
  const float g = float(grid);
  return grid * std::max<int64_t>(int64_t(std::round(float(v) / g)), 1);
}

void end_resize() {
  // entityResized is left as is; entity_resize_start clears it at the next drag.
  lv().entityResizing = false;
  lv().entityHandle = Level_Handle::None;
}

}  // namespace

const char* Level_HandleName(Level_Handle handle) {
  static const char* const NAMES[] = {"None", "Top", "Bottom", "Left", "Right", "TopLeft", "TopRight", "BottomLeft",
                                      "BottomRight"};
  // Indexed by the handle's numeric value; % 9 keeps any value inside the nine names.
  return NAMES[size_t(handle) % 9];
}

void entities_input(EditorState* state, Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def, bool leftClicked,
                    bool rightClicked, std::array<float, 2> point) {
  Level_State& l = lv();
  const std::array<float, 2> origin = layer_origin();
  // Converts to layer-local whole pixels by flooring: 10.7 gives 10, and -0.3 gives -1, which
  // place refuses as outside.
  const int64_t px = int64_t(std::floor(point[0] - origin[0])), py = int64_t(std::floor(point[1] - origin[1]));
  // A right click wins over a left click in the same frame. A checkpoint is made only when an
  // entity lies under the mouse.
  if (rightClicked) {
    if (LdtkJson* entity = Ldtk_Doc_EntityAt(l.doc, l.level, l.layer, px, py)) {
      Ldtk_Doc_Checkpoint(l.doc, l.level, "Delete Entity");
      Ldtk_Doc_RemoveEntity(l.doc, l.level, l.layer, entity);
      level_sync_selection();
    }
    return;
  }
  // A left click places only with the Brush tool; other tools do nothing here.
  if (leftClicked && l.tool == Level_Tool::Brush) place(state, layer, def, px, py);
}

bool entity_resizable(const LdtkJson* entity) {
  const Ldtk_EntityDefCache* def = entity_def_of(entity);
  return def && (ldtk_bool(def->json, "resizableX", false) || ldtk_bool(def->json, "resizableY", false));
}

bool ent_handle_active(const LdtkJson* entity, Level_Handle handle) {
  const Ldtk_EntityDefCache* def = entity_def_of(entity);
  // Left and Right need resizableX, Top and Bottom need resizableY, and corners need both.
  if (!def || handle == Level_Handle::None) return false;
  const bool x = ldtk_bool(def->json, "resizableX", false), y = ldtk_bool(def->json, "resizableY", false);
  switch (handle) {
    case Level_Handle::Left:
    case Level_Handle::Right: return x;
    case Level_Handle::Top:
    case Level_Handle::Bottom: return y;
    default: return x && y;
  }
}

std::array<float, 2> ent_handle_rect(Level_Handle handle, std::array<float, 2>* min) {
  const Level_State& l = lv();
  const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(l.inspectedEntity);
  const std::array<float, 2> o = layer_origin_of(l.inspectedEntityLayer);
  const std::array<float, 2> a = level_to_screen({o[0] + float(r.x), o[1] + float(r.y)});
  const std::array<float, 2> b = level_to_screen({o[0] + float(r.x + r.w), o[1] + float(r.y + r.h)});
  const float cx = (a[0] + b[0]) / 2, cy = (a[1] + b[1]) / 2;
  float x = cx, y = cy;
  // A handle's centre sits 6 pixels outside its side(s) and at the middle of any other axis, boxed
  // 8x8. For a screen rectangle (100,100)-(132,116), TopRight centres at (138,94), giving the box
  // (134,90)-(142,98).
  if (left_side(handle)) x = a[0] - 6;
  if (right_side(handle)) x = b[0] + 6;
  if (top_side(handle)) y = a[1] - 6;
  if (bottom_side(handle)) y = b[1] + 6;
  *min = {x - 4, y - 4};
  return {x + 4, y + 4};
}

bool entity_resize_start() {
  Level_State& l = lv();
  if (!l.inspectedEntity || !entity_resizable(l.inspectedEntity)) return false;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  for (Level_Handle handle : LEVEL_HANDLES) {
    if (!ent_handle_active(l.inspectedEntity, handle)) continue;
    std::array<float, 2> min;
    const std::array<float, 2> max = ent_handle_rect(handle, &min);
    // Each box is grown by 2 pixels on every side for the hit test. The first active handle in
    // LEVEL_HANDLES order that contains the mouse wins.
    if (mouse.x >= min[0] - 2 && mouse.y >= min[1] - 2 && mouse.x < max[0] + 2 && mouse.y < max[1] + 2) {
      l.entityResizing = true;
      // Cleared so that this drag's first real change makes its own checkpoint.
      l.entityResized = false;
      l.entityHandle = handle;
      return true;
    }
  }
  return false;
}

void entity_resize_drag(std::array<float, 2> point) {
  Level_State& l = lv();
  LdtkJson* entity = l.inspectedEntity;
  // Ends the drag when the entity, the document or a valid level is missing.
  if (!entity || !l.doc || l.level < 0 || l.level >= int64_t(l.doc->levels.size())) return end_resize();
  const std::array<float, 2> o = layer_origin_of(l.inspectedEntityLayer);
  const double lx = double(point[0] - o[0]), ly = double(point[1] - o[1]);
  // 16 is used when the inspected layer or its definition index does not resolve.
  int64_t grid = 16;
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  if (l.inspectedEntityLayer >= 0 && l.inspectedEntityLayer < int64_t(level.layers.size())) {
    const int64_t index = level.layers[size_t(l.inspectedEntityLayer)].defIndex;
    if (index >= 0 && index < int64_t(l.doc->layerDefs.size())) grid = l.doc->layerDefs[size_t(index)].gridSize;
  }
  const std::array<double, 2> p = pair_of(entity, "px"), v = pair_of(entity, "__pivot");
  const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(entity);
  const Level_Handle h = l.entityHandle;
  int64_t w = r.w, ht = r.h, dirX = 0, dirY = 0;
  // The pivot stays put, so the width is the mouse's distance from the pivot divided by the
  // pivot's share on that side. With pivot 0.5 at px 40 and the mouse at 24: (40 - 24) / 0.5 = 32.
  // A pivot of 0 has no share on the left, so the right edge is the anchor instead.
  if (left_side(h)) {
    w = int64_t(v[0] > 0 ? (p[0] - lx) / v[0] : double(r.x + r.w) - lx);
    dirX = -1;
  } else if (right_side(h)) {
    // Mirrors the left case. A pivot of 1 anchors the left edge at r.x.
    w = int64_t(v[0] < 1 ? (lx - p[0]) / (1 - v[0]) : lx - double(r.x));
    dirX = 1;
  }
  if (top_side(h)) {
    ht = int64_t(v[1] > 0 ? (p[1] - ly) / v[1] : double(r.y + r.h) - ly);
    dirY = -1;
  } else if (bottom_side(h)) {
    ht = int64_t(v[1] < 1 ? (ly - p[1]) / (1 - v[1]) : ly - double(r.y));
    dirY = 1;
  }
  // Only the axes being dragged are snapped.
  if (!ImGui::GetIO().KeyShift && grid > 0) {
    if (dirX != 0) w = snap(w, grid);
    if (dirY != 0) ht = snap(ht, grid);
  }
  if (const Ldtk_EntityDefCache* def = entity_def_of(entity)) {
    const LdtkJson* json = def->json;
    // Applies only when both axes are resizable and the definition's width is positive. A Top or
    // Bottom handle derives the width from the height, and every other handle derives the height
    // from the width. For a 16x32 definition (ratio 2), a width of 24 gives a height of 48.
    if (ldtk_bool(json, "keepAspectRatio", false) && ldtk_bool(json, "resizableX", false) &&
        ldtk_bool(json, "resizableY", false) && def->width > 0) {
      const double ratio = double(def->height) / double(def->width);
      if (dirX == 0) w = int64_t(std::round(double(ht) / ratio));
      else ht = int64_t(std::round(ratio * double(w)));
    }
    auto limit = [&](const char* key, int64_t* value, bool lower) {
      const LdtkJson* n = LdtkJson_Get(json, key);
      if (!n || n->kind != LdtkJson_Kind::Number) return;
      // The min clamp runs before the max clamp, so a max below the min wins.
      const int64_t bound = int64_t(n->number);
      *value = lower ? std::max(*value, bound) : std::min(*value, bound);
    };
    limit("minWidth", &w, true);
    limit("maxWidth", &w, false);
    limit("minHeight", &ht, true);
    limit("maxHeight", &ht, false);
  }
  // Forces at least 1 pixel after the limits.
  w = std::max<int64_t>(w, 1);
  ht = std::max<int64_t>(ht, 1);
  // An unchanged size leaves the document untouched.
  if (w != r.w || ht != r.h) {
    if (!l.entityResized) {
      Ldtk_Doc_Checkpoint(l.doc, l.level, "Resize Entity");
      l.entityResized = true;
    }
    // Passes the new size with the dragged direction on each axis (-1, 0 or 1).
    Ldtk_Doc_ResizeEntityAround(l.doc, l.level, l.inspectedEntityLayer, entity, w, ht, dirX, dirY);
  }
  // This frame's size is applied before the release ends the drag.
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) end_resize();
}
