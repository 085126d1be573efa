/*
 * Draws, in world pixels, the entities of a level and what the editor lays over them.
 * level_draw_entities draws each entity's shape and, where its def asks, its tile.
 * level_draw_field_geometry turns point, radius and reference fields into marks and links, with
 * link shapes built by level_link_shape, whose triangles pass through level_triangle_winding.
 * level_draw_highlights stacks the rule preview, selection, hover and pick previews in that order.
 * All of them read the shared state from lv(): the document, the active level and layer, and the
 * zoom that line widths are divided by. level_draw_entity_handles instead draws on the ImGui
 * window's draw list in screen space, for the inspected entity only.
 */
#include "editor/level/level_canvas_entities.h"

#include <imgui.h>
#include <raymath.h>

#include <algorithm>
#include <cmath>
#include <memory_resource>

#include "editor/drive/test_drive.h"
#include "editor/level/level_canvas.h"
#include "editor/level/level_entities.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_labels.h"
#include "editor/level/level_paint.h"
#include "editor/level/level_rules.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/ui_style.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"
#include "engine/ldtk_doc/ldtk_rules_wizard.h"

namespace {

// Clamps before the cast, so an alpha product above 255 or below 0 saturates instead of wrapping.
unsigned char alpha(float value) { return (unsigned char)std::clamp(value, 0.0f, 255.0f); }

Color color_with_alpha(Color c, float a) { return Color{c.r, c.g, c.b, alpha(a)}; }

Vector2 mul(Vector2 a, float s) { return {a.x * s, a.y * s}; }
// Turns v a quarter turn: (1, 0) becomes (0, 1), so with y pointing down a rightward link's normal
// points downward.
Vector2 perp(Vector2 v) { return {-v.y, v.x}; }

// Arrowhead with its tip on b, its base 5 pixels back along the unit direction e and 3 pixels to
// each side. It is wound through level_triangle_winding, so it fills whichever way e points.
void end_arrowhead(Vector2 b, Vector2 e, Link_Shape* out) {
  out->triangles.push_back(
      level_triangle_winding(b, Vector2Add(Vector2Subtract(b, mul(e, 5)), mul(perp(e), -3)), Vector2Add(Vector2Subtract(b, mul(e, 5)), mul(perp(e), 3))));
}

// The pivot pair of an entity, or false when "px" does not hold two numbers.
bool px_of(const LdtkJson* entity, Vector2* out) {
  // Both entries must be numbers; a short or mixed array leaves out untouched, and callers then
  // skip the entity.
  const auto items = LdtkJson_Arr(entity, "px");
  if (items.size() < 2 || items[0]->kind != LdtkJson_Kind::Number || items[1]->kind != LdtkJson_Kind::Number)
    return false;
  *out = {float(items[0]->number), float(items[1]->number)};
  return true;
}

// A missing pair, or an entry that is not a number, falls back to 0.5, the centre.
std::array<double, 2> pivot_of(const LdtkJson* entity) {
  const auto items = LdtkJson_Arr(entity, "__pivot");
  if (items.size() < 2) return {0.5, 0.5};
  return {items[0]->kind == LdtkJson_Kind::Number ? items[0]->number : 0.5,
          items[1]->kind == LdtkJson_Kind::Number ? items[1]->number : 0.5};
}

// Draws the entity's tile image; false when its tileset has no texture
// (not loaded, or the built-in icon atlas that has no image file).
bool draw_tile(const LdtkJson* entity, const LdtkJson* def, std::string_view mode, Vector2 P, Vector2 S, float o) {
  // The tile's pixel rectangle in its tileset comes from __tile. Missing fields give 0, and a
  // missing tilesetUid gives -1.
  const LdtkJson* tile = LdtkJson_Get(entity, "__tile");
  const Texture2D* texture = level_texture_ptr(ldtk_int(tile, "tilesetUid", -1));
  if (!texture) return false;
  const float tx = float(ldtk_int(tile, "x", 0)), ty = float(ldtk_int(tile, "y", 0));
  const float tw = float(ldtk_int(tile, "w", 0)), th = float(ldtk_int(tile, "h", 0));
  // Tint alpha is the def's tileOpacity times the layer opacity o, and alpha() saturates the
  // product at 255.
  const Color tint = color_with_alpha(WHITE, float(ldtk_num(def, "tileOpacity", 1)) * o * 255);
  auto blit = [&](Rectangle src, Rectangle dst) { DrawTexturePro(*texture, src, dst, Vector2{0, 0}, 0, tint); };
  const Rectangle whole{tx, ty, tw, th};
  // Outside "Tile" mode (the caller passes only Ellipse or Rectangle here), the whole tile is
  // fitted inside the entity at one scale and centred. The max with 1 keeps a zero-sized tile from
  // dividing by zero.
  if (mode != "Tile") {
    float s = std::min(S.x / std::max(tw, 1.0f), S.y / std::max(th, 1.0f));
    if (std::isnan(S.x / std::max(tw, 1.0f))) s = S.y / std::max(th, 1.0f);
    const Vector2 size{tw * s, th * s};
    const Vector2 at = Vector2Add(P, mul(Vector2Subtract(S, size), 0.5f));
    blit(whole, Rectangle{at.x, at.y, size.x, size.y});
    return true;
  }
  // Tile mode places the tile by the entity's pivot: each placement below offsets by the free
  // space times the pivot, so pivot 0 pins the tile left or top and pivot 1 pins it right or
  // bottom.
  const std::array<double, 2> pv = pivot_of(entity);
  const float px = float(pv[0]), py = float(pv[1]);
  const std::string_view render = ldtk_text(def, "tileRenderMode", "FitInside");
  // Cover scales until both sides are filled and crops the tile instead. A 16x16 tile on a 32x16
  // entity gives s = max(2, 1) = 2 and a 16x8 source window, moved down (16 - 8) x 0.5 = 4 pixels
  // at pivot 0.5. A 0/0 width ratio is NaN, and then the height ratio is used.
  if (render == "Cover") {
    float s = std::max(S.x / tw, S.y / th);
    if (std::isnan(S.x / tw)) s = S.y / th;
    const Vector2 size{S.x / s, S.y / s};
    blit(Rectangle{tx + (tw - size.x) * px, ty + (th - size.y) * py, size.x, size.y}, Rectangle{P.x, P.y, S.x, S.y});
  } else if (render == "Stretch") {
    blit(whole, Rectangle{P.x, P.y, S.x, S.y});
  } else if (render == "FullSizeUncropped") {
    // Draws the tile at its own size, which may reach past the entity's edges: a 16-pixel tile in
    // a 32-pixel entity at pivot 0.5 sits 8 pixels in.
    blit(whole, Rectangle{P.x + (S.x - tw) * px, P.y + (S.y - th) * py, tw, th});
  } else if (render == "FullSizeCropped") {
    // Cuts the tile down to what fits, taking the kept part from the tile at the same pivot share
    // as its place in the entity.
    const float cw = std::min(S.x, tw), ch = std::min(S.y, th);
    blit(Rectangle{tx + (tw - cw) * px, ty + (th - ch) * py, cw, ch},
         Rectangle{P.x + (S.x - cw) * px, P.y + (S.y - ch) * py, cw, ch});
  } else if (render == "Repeat") {
    // With a zero or negative tile size the loops below would never advance, so nothing is drawn,
    // though the call still reports the tile as drawn.
    if (tw <= 0 || th <= 0) return true;
    for (float oy = 0; oy < S.y; oy += th)
      for (float ox = 0; ox < S.x; ox += tw) {
        // The last column and row are cut short, taking the tile's top-left part rather than
        // scaling it.
        const float w = std::min(S.x - ox, tw), h = std::min(S.y - oy, th);
        blit(Rectangle{tx, ty, w, h}, Rectangle{P.x + ox, P.y + oy, w, h});
      }
  } else if (render == "NineSlice") {
    // NPatchInfo takes left, top, right, bottom, so the borders array is read as top, right,
    // bottom, left; absent entries count as 0.
    const auto borders = LdtkJson_Arr(def, "nineSliceBorders");
    auto border = [&](size_t i) { return i < borders.size() ? int(borders[i]->number) : 0; };
    const NPatchInfo info{whole, border(3), border(0), border(1), border(2), NPATCH_NINE_PATCH};
    DrawTextureNPatch(*texture, info, Rectangle{P.x, P.y, S.x, S.y}, Vector2{0, 0}, 0, tint);
  } else {
    // Any other render mode (FitInside by default) fits the whole tile at one scale and places it
    // by the pivot rather than centring it.
    float s = std::min(S.x / tw, S.y / th);
    if (std::isnan(S.x / tw)) s = S.y / th;
    const Vector2 size{tw * s, th * s};
    blit(whole, Rectangle{P.x + (S.x - size.x) * px, P.y + (S.y - size.y) * py, size.x, size.y});
  }
  return true;
}

void draw_link(Vector2 a, Vector2 b, std::string_view style, Color color) {
  // Static so its vectors keep their capacity from link to link; level_link_shape clears it, and
  // it is read only before the next call.
  static Link_Shape shape;
  level_link_shape(a, b, style, &shape);
  // Width is divided by the zoom, as throughout this file, so it shrinks in world pixels as the
  // view zooms in.
  const float thick = 1.5f / lv().zoom;
  for (const auto& line : shape.lines) DrawLineEx(line[0], line[1], thick, color);
  for (const auto& t : shape.triangles) DrawTriangle(t[0], t[1], t[2], color);
}

void rule_preview() {
  Level_State& l = lv();
  // levelRulePreview holds a rule uid, with 0 meaning no preview.
  if (levelRulePreview == 0) return;
  const Ldtk_RuleFound found = Ldtk_Doc_FindRule(l.doc, levelRulePreview);
  // A uid that finds no rule is cleared, so later frames return at once.
  if (!found.rule) {
    levelRulePreview = 0;
    return;
  }
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  for (size_t i = 0; i < level.layers.size(); ++i) {
    const Ldtk_DocLayer& layer = level.layers[i];
    // Only the first layer instance whose def owns the rule is previewed; the return below ends
    // the loop there.
    if (layer.defIndex < 0 || l.doc->layerDefs[size_t(layer.defIndex)].uid != found.layerUid) continue;
    const std::array<float, 2> o = layer_origin_of(int64_t(i));
    const float g = float(l.doc->layerDefs[size_t(layer.defIndex)].gridSize);
    // Holds the match list's allocations for this layer only, and they are all released together
    // when it leaves scope.
    std::pmr::monotonic_buffer_resource scratch;
    for (const Ldtk_Cell& cell : Ldtk_Doc_RuleMatchCells(l.doc, l.level, levelRulePreview, &scratch)) {
      const Rectangle r{o[0] + float(cell.x) * g, o[1] + float(cell.y) * g, g, g};
      DrawRectangleRec(r, Color{80, 220, 120, 60});
      DrawRectangleLinesEx(r, 1.0f / l.zoom, Color{80, 220, 120, 200});
    }
    return;
  }
}

void selection_highlight() {
  Level_State& l = lv();
  const float t = 1.5f / l.zoom;
  std::array<float, 2> off{0, 0};
  // Once a move drag has actually moved, every outline is shifted by sel_delta's offset and also
  // filled, showing where the selection would land.
  if (l.selMoveDrag && l.selMoveDragged) {
    const std::array<int64_t, 2> d = sel_delta(level_mouse_world());
    off = {float(d[0]), float(d[1])};
  }
  const bool moved = off[0] != 0 || off[1] != 0;
  const Color fill{255, 220, 80, 70}, line{255, 220, 80, 255};
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  for (const Ldtk_SelLayer& cells : l.selection.layers) {
    if (cells.layer < 0 || cells.layer >= int64_t(level.layers.size())) continue;
    const int64_t index = level.layers[size_t(cells.layer)].defIndex;
    if (index < 0) continue;
    const float g = float(l.doc->layerDefs[size_t(index)].gridSize);
    const std::array<float, 2> o = layer_origin_of(cells.layer);
    // Walks the selection's bounding box and outlines only the cells Has reports, so a
    // non-rectangular selection shows cell by cell.
    for (int64_t y = cells.y; y < cells.y + cells.h; ++y)
      for (int64_t x = cells.x; x < cells.x + cells.w; ++x) {
        if (!cells.Has(x, y)) continue;
        const Rectangle r{o[0] + off[0] + float(x) * g, o[1] + off[1] + float(y) * g, g, g};
        if (moved) DrawRectangleRec(r, fill);
        DrawRectangleLinesEx(r, t, line);
      }
  }
  for (const Ldtk_SelEntity& entry : l.selection.entities) {
    const Ldtk_EntityRect e = Ldtk_Doc_EntityRect(entry.entity);
    const std::array<float, 2> o = layer_origin_of(entry.layer);
    const Rectangle r{o[0] + off[0] + float(e.x), o[1] + off[1] + float(e.y), float(e.w), float(e.h)};
    if (moved) DrawRectangleRec(r, fill);
    // Entity outlines are drawn 1.3 times thicker than cell outlines.
    DrawRectangleLinesEx(r, 1.3f * t, line);
  }
  if (l.selRectDrag) {
    const std::array<float, 2> m = level_mouse_world();
    // Normalises the drag so either corner may be the start: dragging from (50, 40) to (10, 60)
    // gives x 10, y 40, width 40 and height 20.
    const Rectangle r{std::min(m[0], l.selRectFrom[0]), std::min(m[1], l.selRectFrom[1]),
                      std::fabs(m[0] - l.selRectFrom[0]), std::fabs(m[1] - l.selRectFrom[1])};
    DrawRectangleRec(r, Color{120, 170, 255, 40});
    DrawRectangleLinesEx(r, t, Color{120, 170, 255, 230});
  }
}

void hover_preview() {
  Level_State& l = lv();
  // Shown while the canvas is hovered, and also during a rectangle stroke when it is not, so the
  // rectangle keeps showing.
  if (!l.rectActive && !l.canvasHovered) return;
  if (l.tool == Level_Tool::Select || l.tool == Level_Tool::Move_Level) return;
  Ldtk_DocLayer* layer = nullptr;
  const Ldtk_LayerDefCache* def = level_active_layer(&layer);
  // Only IntGrid and Tiles layers get the preview.
  if (!def || !layer || (def->type != LdtkLayerType::IntGrid && def->type != LdtkLayerType::Tiles)) return;
  const std::array<float, 2> o = layer_origin();
  const float g = float(def->gridSize);
  const Level_Cell cell = mouse_cell();
  Color color = l.tool == Level_Tool::Erase ? Color{240, 90, 90, 230} : Color{255, 220, 80, 230};
  int64_t x = cell.x, y = cell.y, w = 1, h = 1;
  // The rectangle spans both corner cells inclusively: a start of 2 and a mouse cell of 5 give x 2
  // and width 4. It turns red whenever the stroke erases, whatever the tool.
  if (l.rectActive) {
    x = std::min(l.rectStartX, cell.x);
    y = std::min(l.rectStartY, cell.y);
    w = std::abs(cell.x - l.rectStartX) + 1;
    h = std::abs(cell.y - l.rectStartY) + 1;
    if (l.strokeErase) color = Color{240, 90, 90, 230};
  } else if (def->type == LdtkLayerType::Tiles && l.tool == Level_Tool::Brush && !l.tileSel.empty()) {
    const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(l.doc, layer);
    std::vector<Stamp_Tile> stamp;
    // level_stamp writes the stamp's width to w and returns its height; in random mode the outline
    // shrinks to one cell.
    h = level_stamp(tileset, &stamp, &w);
    if (l.tileRandom) w = h = 1;
    const Texture2D* texture = tileset ? level_texture_ptr(tileset->uid) : nullptr;
    if (texture) {
      const float tg = float(tileset->tileGridSize);
      auto source = [&](int32_t id) {
        if (tileset->cWid <= 0) return Vector2{-1, -1};
        // Converts a tile id to its pixel position in the tileset, row by row over cWid columns.
        // With cWid 8, id 10, grid 16, spacing 1 and padding 2, the tile sits at column 2, row 1,
        // pixel (36, 19). A tileset with no columns gives (-1, -1) rather than dividing by zero.
        return Vector2{float(tileset->padding + (id % tileset->cWid) * (tileset->tileGridSize + tileset->spacing)),
                       float(tileset->padding + (id / tileset->cWid) * (tileset->tileGridSize + tileset->spacing))};
      };
      auto blit = [&](int32_t id, int64_t dx, int64_t dy) {
        const Vector2 s = source(id);
        // A negative source width or height mirrors the blit, so bit 0 of tileFlip flips in x and
        // bit 1 in y.
        const Rectangle src{s.x, s.y, (l.tileFlip & 1) ? -tg : tg, (l.tileFlip & 2) ? -tg : tg};
        // Each tile is drawn at the tileset's tile size, from the mouse cell plus the stamp
        // entry's cell offset, at alpha 150 as a ghost.
        const Rectangle dst{o[0] + float(cell.x + dx) * g, o[1] + float(cell.y + dy) * g, tg, tg};
        DrawTexturePro(*texture, src, dst, Vector2{0, 0}, 0, Color{255, 255, 255, 150});
      };
      // Random mode previews only the first selected tile.
      if (l.tileRandom) blit(l.tileSel[0], 0, 0);
      else
        for (const Stamp_Tile& entry : stamp) blit(entry.tile, entry.dx, entry.dy);
    }
  }
  DrawRectangleLinesEx(Rectangle{o[0] + float(x) * g, o[1] + float(y) * g, float(w) * g, float(h) * g},
                       1.5f / l.zoom, color);
}

// The cell or entity a field pick would take.
void pick_preview() {
  Level_State& l = lv();
  if (!levelPick.active) return;
  const std::array<float, 2> m = level_mouse_world();
  const float thick = 2.0f / l.zoom;
  const Color color{120, 255, 160, 255};
  if (levelPick.kind == Ldtk_FieldKind::Point) {
    // The grid stays 16 unless pick_grid writes another size.
    int64_t g = 16;
    double origin[2];
    pick_grid(l.doc, &g, origin);
    // The inner floor snaps the mouse to a whole pixel. The outer one gives the cell, rounding
    // down also left of or above the origin, so -1 pixel falls in cell -1.
    const double cx = std::floor(std::floor(double(m[0]) - origin[0]) / double(g));
    const double cy = std::floor(std::floor(double(m[1]) - origin[1]) / double(g));
    DrawRectangleLinesEx(Rectangle{float(origin[0] + cx * double(g)), float(origin[1] + cy * double(g)), float(g),
                                   float(g)},
                         thick, color);
    return;
  }
  Ldtk_SelCell cell;
  Ldtk_SelEntity entity;
  // Outlines only an entity; a cell under the mouse, or nothing, draws nothing here.
  if (!element_at(m, &cell, &entity) || !entity.entity) return;
  const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(entity.entity);
  const std::array<float, 2> o = layer_origin_of(entity.layer);
  DrawRectangleLinesEx(Rectangle{o[0] + float(r.x), o[1] + float(r.y), float(r.w), float(r.h)}, thick, color);
}

}  // namespace

std::array<Vector2, 3> level_triangle_winding(Vector2 a, Vector2 b, Vector2 c) {
  // This is twice the signed area, the cross product of b - a and c - a. A positive value swaps b
  // and c, so the result is never positive, and a triangle of area 0 is returned as given.
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (area > 0) return {a, c, b};
  return {a, b, c};
}

void level_link_shape(Vector2 a, Vector2 b, std::string_view style, Link_Shape* out) {
  // Cleared first, so a reused shape holds only this link.
  out->lines.clear();
  out->triangles.clear();
  const Vector2 d = Vector2Subtract(b, a);
  const float L = std::sqrt(d.x * d.x + d.y * d.y);
  // Points under a pixel apart draw nothing, which also keeps the 1 / L below away from zero.
  if (L < 1) return;
  const Vector2 dir = mul(d, 1 / L), n = perp(dir);
  if (style == "DashedLine") {
    // Dashes are 6 pixels long every 12, with the last cut at b: L 30 gives 0-6, 12-18 and 24-30.
    for (float t = 0; t < L; t += 12) out->lines.push_back({Vector2Add(a, mul(dir, t)), Vector2Add(a, mul(dir, std::min(t + 6, L)))});
  } else if (style == "ArrowsLine") {
    out->lines.push_back({a, b});
    const Vector2 m = Vector2Add(a, mul(d, 0.5f));
    // A single arrowhead at the midpoint, pointing toward b, with its tip 4 pixels ahead and its
    // base 3 behind.
    out->triangles.push_back(level_triangle_winding(Vector2Add(m, mul(dir, 4)), Vector2Add(Vector2Subtract(m, mul(dir, 3)), mul(n, -3)),
                                                    Vector2Add(Vector2Subtract(m, mul(dir, 3)), mul(n, 3))));
  } else if (style == "CurvedArrow") {
    // The quadratic Bezier's control point is the midpoint pushed sideways along n by a fifth of
    // the length, so longer links bow further.
    const Vector2 c = Vector2Add(Vector2Add(a, mul(d, 0.5f)), mul(n, L * 0.2f));
    Vector2 prev = a;
    for (int k = 1; k <= 16; ++k) {
      const float t = float(k) / 16, u = 1 - t;
      // The curve is sampled at 16 even steps of t and joined with straight segments.
      const Vector2 q = Vector2Add(Vector2Add(mul(a, u * u), mul(c, 2 * u * t)), mul(b, t * t));
      out->lines.push_back({prev, q});
      prev = q;
    }
    // At t = 1 the curve's tangent runs from c to b, so the arrowhead follows the curve's end, not
    // the chord; the 0.001 floor avoids a zero divide.
    const Vector2 e = Vector2Subtract(b, c);
    const float len = std::max(std::sqrt(e.x * e.x + e.y * e.y), 0.001f);
    end_arrowhead(b, mul(e, 1 / len), out);
  } else if (style == "ZigZag") {
    // One segment per 8 pixels of length; any count below 3 becomes 2.
    int64_t m = int64_t(L * 0.125f);
    if (m < 3) m = 2;
    Vector2 prev = a;
    for (int64_t k = 1; k <= m; ++k) {
      // Odd points swing 3 pixels along n, even points 3 the other way, and the last lies on b. L
      // 40 gives 5 segments with offsets +3, -3, +3, -3, 0.
      const float z = k == m ? 0.0f : (k % 2 ? 3.0f : -3.0f);
      const Vector2 q = Vector2Add(Vector2Add(a, mul(d, float(k) / float(m))), mul(n, z));
      out->lines.push_back({prev, q});
      prev = q;
    }
    end_arrowhead(b, dir, out);
  } else {
    // Any other style, including the StraightArrow default, gives a straight line with an
    // arrowhead at b.
    out->lines.push_back({a, b});
    end_arrowhead(b, dir, out);
  }
}

void level_draw_entities(const Ldtk_DocLayer& layer, std::array<float, 2> origin, float o) {
  const Level_State& l = lv();
  const float zoom = l.zoom;
  // Entities are drawn in array order, so later ones cover earlier ones.
  for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
    const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(entity);
    const Vector2 P{float(r.x) + origin[0], float(r.y) + origin[1]}, S{float(r.w), float(r.h)};
    const Color C = Ldtk_ParseHexColor(ldtk_text(entity, "__smartColor", "#94D9B3"), BLACK);
    const Ldtk_EntityDefCache* cached = Ldtk_Doc_EntityDef(l.doc, ldtk_int(entity, "defUid", -1));
    const Rectangle rect{P.x, P.y, S.x, S.y};
    // An entity whose def is not found keeps only a thin outline, so it can still be seen.
    if (!cached) {
      DrawRectangleLinesEx(rect, 1 / zoom, C);
      continue;
    }
    const LdtkJson* def = cached->json;
    const std::string_view mode = ldtk_text(def, "renderMode", "Rectangle");
    const LdtkJson* tile = LdtkJson_Get(entity, "__tile");
    const bool hasTile = tile && tile->kind == LdtkJson_Kind::Object;
    const bool tileDrawn =
        hasTile && (mode == "Tile" || mode == "Ellipse" || mode == "Rectangle") && draw_tile(entity, def, mode, P, S, o);
    // Fill alpha is the colour's alpha times fillOpacity times layer opacity. Line alpha uses
    // lineOpacity times layer opacity, floored at 0.3 so outlines of faint layers stay visible:
    // opacity 0.1 still gives 0.3.
    const float A = float(C.a), fillOpacity = float(ldtk_num(def, "fillOpacity", 0.08));
    const float line = std::max(float(ldtk_num(def, "lineOpacity", 1)) * o, 0.3f);
    const bool hollow = ldtk_bool(def, "hollow", false);
    if (mode == "Ellipse") {
      // DrawEllipse takes an integer centre, so the centre is truncated.
      const int cx = int(P.x + S.x * 0.5f), cy = int(P.y + S.y * 0.5f);
      if (!hollow) DrawEllipse(cx, cy, S.x * 0.5f, S.y * 0.5f, color_with_alpha(C, A * fillOpacity * o));
      DrawEllipseLines(cx, cy, S.x * 0.5f, S.y * 0.5f, color_with_alpha(C, A * line));
    } else if (mode == "Cross") {
      DrawLineEx(P, Vector2Add(P, S), 2 / zoom, color_with_alpha(C, A * line));
      DrawLineEx(Vector2{P.x + S.x, P.y}, Vector2{P.x, P.y + S.y}, 2 / zoom, color_with_alpha(C, A * line));
    } else if (mode == "Tile" && !hasTile) {
      // A Tile-mode entity with no tile gets a faint outline at 0.6 of its colour's alpha, not
      // scaled by layer opacity.
      DrawRectangleLinesEx(rect, 1 / zoom, color_with_alpha(C, A * 0.6f));
    } else if (mode != "Tile" || !tileDrawn) {
      // A tile that cannot be drawn leaves the entity's rectangle, so that
      // it can still be seen and clicked.
      if (!hollow) DrawRectangleRec(rect, color_with_alpha(C, A * fillOpacity * o));
      DrawRectangleLinesEx(rect, 1 / zoom, color_with_alpha(C, A * line));
    }
  }
}

void level_draw_field_geometry() {
  const Level_State& l = lv();
  if (!l.doc || l.level < 0 || l.level >= int64_t(l.doc->levels.size())) return;
  const Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  const float thick = 1.5f / l.zoom;
  for (size_t k = 0; k < level.layers.size(); ++k) {
    const Ldtk_DocLayer& layer = level.layers[k];
    if (layer.defIndex < 0 || layer.defIndex >= int64_t(l.doc->layerDefs.size())) continue;
    const Ldtk_LayerDefCache& def = l.doc->layerDefs[size_t(layer.defIndex)];
    // Only visible Entities layers are drawn; "visible" counts as true when absent.
    if (def.type != LdtkLayerType::Entities || !ldtk_bool(layer.instance, "visible", true)) continue;
    // Layers other than the active one are skipped when their def hides fields while inactive.
    if (int64_t(k) != l.layer && ldtk_bool(def.json, "hideFieldsWhenInactive", false)) continue;
    const std::array<float, 2> O = layer_origin_of(int64_t(k));
    const float g = float(def.gridSize);
    for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
      Vector2 pv;
      // An entity without a numeric pivot pair has no anchor for its shapes.
      if (!px_of(entity, &pv)) continue;
      const Level_FieldLabels& labels = level_field_labels(entity, true);
      if (labels.shown.empty()) continue;
      pv = Vector2Add(pv, Vector2{O[0], O[1]});
      const Ldtk_EntityRect r = Ldtk_Doc_EntityRect(entity);
      const Vector2 ce{float(r.x) + float(r.w) * 0.5f + O[0], float(r.y) + float(r.h) * 0.5f + O[1]};
      for (const Shown_Field& f : labels.shown) {
        const Color K = f.color;
        const int64_t n = Ldtk_Doc_FieldArrayLen(l.doc, f.field);
        const std::string_view mode = f.mode;
        // Point values are cell coordinates, each marked at the cell centre by a square 0.4 cells
        // wide: (3, 2) on a 16-pixel grid sits at (56, 40) past the layer origin.
        if (mode == "Points" || mode == "PointPath" || mode == "PointPathLoop" || mode == "PointStar") {
          // prev starts at the pivot, so a path runs from the entity to its first point.
          Vector2 prev = pv, first{}, last{};
          int drawn = 0;
          const Color lineColor = color_with_alpha(K, float(K.a) * 0.8f);
          for (int64_t i = 0; i < n; ++i) {
            const Ldtk_FieldText value = Ldtk_Doc_FieldText(l.doc, f.field, i);
            if (value.null) continue;
            const std::vector<std::string_view> parts = ldtk_field_parts(value.text);
            // A value must split into exactly two parts. strtol with base 0 also reads hex and
            // octal prefixes, and a part with no leading number skips the value without breaking
            // the path.
            if (parts.size() != 2) continue;
            char* end = nullptr;
            const std::string xs(parts[0]), ys(parts[1]);
            const long cx = std::strtol(xs.c_str(), &end, 0);
            if (end == xs.c_str()) continue;
            const long cy = std::strtol(ys.c_str(), &end, 0);
            if (end == ys.c_str()) continue;
            const Vector2 q{(float(cx) + 0.5f) * g + O[0], (float(cy) + 0.5f) * g + O[1]};
            if (mode == "PointPath" || mode == "PointPathLoop") DrawLineEx(prev, q, thick, lineColor);
            else if (mode == "PointStar") DrawLineEx(pv, q, thick, lineColor);
            DrawRectangleRec(Rectangle{q.x - 0.2f * g, q.y - 0.2f * g, 0.4f * g, 0.4f * g}, K);
            if (drawn++ == 0) first = q;
            last = prev = q;
          }
          // The loop closes from the last drawn point back to the first; null and unparsable
          // values were already skipped.
          if (mode == "PointPathLoop" && n >= 2 && drawn > 0) DrawLineEx(last, first, thick, lineColor);
        } else if (mode == "RadiusPx" || mode == "RadiusGrid") {
          // Only the first value gives the radius, and RadiusGrid counts it in cells of the
          // layer's grid.
          const Ldtk_FieldText value = Ldtk_Doc_FieldText(l.doc, f.field, 0);
          if (value.null) continue;
          const std::string text(value.text);
          char* end = nullptr;
          double radius = std::strtod(text.c_str(), &end);
          if (end == text.c_str()) continue;
          if (mode == "RadiusGrid") radius *= g;
          // The circle is drawn around the entity's centre, not its pivot; a zero or negative
          // radius draws nothing.
          if (radius > 0) DrawCircleLinesV(ce, float(radius), K);
        } else if (mode == "RefLinkBetweenPivots" || mode == "RefLinkBetweenCenters") {
          const bool centres = mode == "RefLinkBetweenCenters";
          const std::string_view style = ldtk_text(f.def, "editorLinkStyle", "StraightArrow");
          for (int64_t i = 0; i < n; ++i) {
            const Ldtk_FieldText value = Ldtk_Doc_FieldText(l.doc, f.field, i);
            if (value.null) continue;
            int64_t targetLevel = -1, targetLayer = 0;
            // Links reach only entities found in the active level; targets elsewhere draw nothing.
            const LdtkJson* target = level_entity_by_iid(value.text, &targetLevel, &targetLayer);
            if (!target || targetLevel != l.level) continue;
            const std::array<float, 2> O2 = layer_origin_of(targetLayer);
            Vector2 end;
            if (centres) {
              const Ldtk_EntityRect tr = Ldtk_Doc_EntityRect(target);
              end = {O2[0] + float(tr.x) + float(tr.w) * 0.5f, O2[1] + float(tr.y) + float(tr.h) * 0.5f};
            } else {
              if (!px_of(target, &end)) continue;
              end = Vector2Add(end, Vector2{O2[0], O2[1]});
            }
            // Centre links run from centre to centre, pivot links from pivot to pivot.
            draw_link(centres ? ce : pv, end, style, K);
          }
        }
      }
    }
  }
}

void level_draw_highlights() {
  const Level_State& l = lv();
  if (!l.doc || l.level < 0 || l.level >= int64_t(l.doc->levels.size())) return;
  // Drawn in this order, so each later highlight covers the ones before it.
  rule_preview();
  selection_highlight();
  hover_preview();
  pick_preview();
}

void level_draw_entity_handles() {
  Level_State& l = lv();
  // Only the inspected entity, and only when it can be resized, shows handles.
  if (!l.inspectedEntity || !entity_resizable(l.inspectedEntity)) return;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  // Walks every handle from Top to BottomRight inclusive, skipping those ent_handle_active
  // rejects.
  for (int i = int(Level_Handle::Top); i <= int(Level_Handle::BottomRight); ++i) {
    const Level_Handle handle = Level_Handle(i);
    if (!ent_handle_active(l.inspectedEntity, handle)) continue;
    std::array<float, 2> min;
    const std::array<float, 2> max = ent_handle_rect(handle, &min);
    // A 2-pixel margin on each side makes a small handle easier to catch.
    const bool hovered =
        mouse.x >= min[0] - 2 && mouse.y >= min[1] - 2 && mouse.x < max[0] + 2 && mouse.y < max[1] + 2;
    // The handle being dragged stays accented even when the mouse leaves it.
    const bool active = hovered || (l.entityResizing && l.entityHandle == handle);
    draw->AddRectFilled(ImVec2(min[0], min[1]), ImVec2(max[0], max[1]),
                        ImGui::GetColorU32(active ? UI_ACCENT : UI_WARNING), 1);
    // Registers each handle's rectangle with the test drive under a name built from the handle.
    Drive_ItemRect(std::string("level.entity.resize:") + Level_HandleName(handle), true, ImVec2(min[0], min[1]),
                   ImVec2(max[0], max[1]));
    // Cursor and tooltip appear only over the canvas, and not while a resize is in progress.
    if (hovered && l.canvasHovered && !l.entityResizing) {
      static const ImGuiMouseCursor CURSORS[] = {ImGuiMouseCursor_ResizeNESW, ImGuiMouseCursor_ResizeNS,
                                                 ImGuiMouseCursor_ResizeNS,   ImGuiMouseCursor_ResizeEW,
                                                 ImGuiMouseCursor_ResizeEW,   ImGuiMouseCursor_ResizeNWSE,
                                                 ImGuiMouseCursor_ResizeNESW, ImGuiMouseCursor_ResizeNESW,
                                                 ImGuiMouseCursor_ResizeNWSE};
      // CURSORS is indexed by the handle's enum value, so its order must follow Level_Handle's.
      ImGui::SetMouseCursor(CURSORS[i]);
      ImGui::SetTooltip("%s", "Drag to resize (snaps to the grid; Shift: free; the pivot stays put)\n\nF1: more");
      lref.hoverTopic = "palette.entities";
    }
  }
}
