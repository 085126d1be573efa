/*
 * Draws the level editor's canvas into an offscreen render texture each frame and routes mouse
 * input over it. LevelCanvas_Render sizes the texture to the space available and runs a pending
 * fit. canvas_draw then prepares chunk images and draws every level of the current world in depth
 * order; each level's layers go from last to first, with tiles, IntGrid cells, entities and grid
 * lines. The texture is then shown as an ImGui image, and input handles zoom, panning, picks,
 * level ops, level switching, selection and painting in that order, each step returning early when
 * it used the click. Everything reads and writes the shared Level_State from lv(), and world and
 * screen positions are linked through a camera centred on the canvas and the zoom.
 */
#include "editor/level/level_canvas.h"

#include <imgui.h>
#include <raylib.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_level_ops.h"
#include "editor/level/level_canvas_entities.h"
#include "editor/level/level_entities.h"
#include "editor/level/level_labels.h"
#include "editor/level/level_canvas_layers.h"
#include "editor/level/level_canvas_chunks.h"
#include "editor/level/level_canvas_cull.h"
#include "editor/level/level_paint.h"
#include "editor/level/level_project.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// The fallback is passed on to Ldtk_ParseHexColor and defaults to black.
Color hex(std::string_view text, Color fallback = BLACK) { return Ldtk_ParseHexColor(text, fallback); }

// A layer's origin is the level's world position plus the layer's total pixel offset, and with no
// layer only the level position counts. For example, a level at (512, 0) with offset (8, -4) gives
// (520, -4).
std::array<float, 2> origin_of(int64_t level, const Ldtk_DocLayer* layer) {
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(lv().doc, level);
  std::array<float, 2> origin{float(pos.x), float(pos.y)};
  if (layer) {
    origin[0] += float(int64_t(ldtk_num(layer->instance, "__pxTotalOffsetX", 0)));
    origin[1] += float(int64_t(ldtk_num(layer->instance, "__pxTotalOffsetY", 0)));
  }
  return origin;
}

void draw_tile(const Texture2D& texture, const Ldtk_TilesetCache* tileset, const Ldtk_DocTile& tile,
               std::array<float, 2> origin, float g, float o, double seconds) {
  int32_t src[2];
  level_tile_src(tileset, tile, seconds, src);
  // Bit 0 of f flips the tile horizontally and bit 1 flips it vertically, by giving the source
  // rectangle a negative width or height.
  const Rectangle source{float(src[0]), float(src[1]), (tile.f & 1) ? -g : g, (tile.f & 2) ? -g : g};
  const Rectangle dest{origin[0] + float(tile.px[0]), origin[1] + float(tile.px[1]), g, g};
  // Layer opacity times the tile's own alpha, scaled to 0..255 and clamped; for example, o 0.5
  // with a 1 gives 127.
  const unsigned char alpha = (unsigned char)std::clamp(o * float(tile.a) * 255.0f, 0.0f, 255.0f);
  DrawTexturePro(texture, source, dest, Vector2{0, 0}, 0, Color{255, 255, 255, alpha});
}

void draw_layer(int64_t levelIndex, int64_t index) {
  Level_State& l = lv();
  const Ldtk_DocLevel& level = l.doc->levels[size_t(levelIndex)];
  const Ldtk_DocLayer& layer = level.layers[size_t(index)];
  if (!ldtk_bool(layer.instance, "visible", true)) return;
  // A layer whose definition index is out of range is skipped entirely.
  if (layer.defIndex < 0 || layer.defIndex >= int64_t(l.doc->layerDefs.size())) return;
  const Ldtk_LayerDefCache& def = l.doc->layerDefs[size_t(layer.defIndex)];
  const bool activeLevel = levelIndex == l.level;
  // Only layers of the level being edited can be inactive; layers of other levels draw at their
  // display opacity.
  const bool inactive = activeLevel && index != l.layer;
  float o = def.displayOpacity;
  if (inactive) {
    const LdtkJson* inactiveOpacity = LdtkJson_Get(def.json, "inactiveOpacity");
    // An inactiveOpacity of zero or less hides the active level's other layers outright.
    if (inactiveOpacity && inactiveOpacity->kind == LdtkJson_Kind::Number && inactiveOpacity->number <= 0) return;
    o *= float(ldtk_num(def.json, "inactiveOpacity", 1));
    // Single-layer mode dims the other layers further; for example, an inactiveOpacity of 0.6
    // becomes 0.12.
    if (l.singleLayer) o *= 0.2f;
  }
  // All early returns come before this point, so a true result always reaches the
  // level_parallax_end call at the bottom.
  const bool parallax = level_parallax_begin(levelIndex, index);
  const std::array<float, 2> origin = origin_of(levelIndex, &layer);
  const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(l.doc, &layer);
  const Texture2D* texture = tileset ? level_texture_ptr(tileset->uid) : nullptr;
  // What lies in the view, in this layer's own coordinates.
  const Level_ViewRect view = level_view_through_parallax(levelIndex, index, level_view_rect());
  // Chunk images are tried first; when chunks don't apply at this zoom or chunk drawing fails, the
  // visible tiles are drawn one by one.
  if (texture && level_chunks_apply(tileset, l.zoom) && level_chunks_draw(levelIndex, index, origin, view, o)) {
    // Zoomed out: the chunk images stand for the tiles.
  } else if (texture) {
    const float g = float(tileset->tileGridSize);
    const double seconds = level_anim_seconds();
    // static, so the vector's capacity is reused from frame to frame; level_tiles_in_view refills
    // it with indexes into the tile list passed in.
    static std::vector<uint32_t> shown;
    const std::array<int64_t, 2> extent{layer.cWid * def.gridSize, layer.cHei * def.gridSize};
    // Auto tiles are drawn before grid tiles, so grid tiles end up on top.
    if (!l.autoTilesHidden) {
      level_tiles_in_view(l.doc, levelIndex, index, Level_TileList::Auto, layer.autoTiles, g, extent, origin, view,
                          &shown);
      for (uint32_t i : shown) draw_tile(*texture, tileset, layer.autoTiles[i], origin, g, o, seconds);
    }
    level_tiles_in_view(l.doc, levelIndex, index, Level_TileList::Grid, layer.gridTiles, g, extent, origin, view,
                        &shown);
    for (uint32_t i : shown) draw_tile(*texture, tileset, layer.gridTiles[i], origin, g, o, seconds);
  }
  if (def.type == LdtkLayerType::Entities) level_draw_entities(layer, origin, o);
  const float gs = float(def.gridSize);
  if (def.type == LdtkLayerType::IntGrid) {
    float factor = 0;
    // Cells draw at layer opacity only when there is no tileset or auto tiles are hidden. Over
    // auto tiles they draw at 0.35, and only on the active layer of the active level with
    // intGridOverAuto set. Otherwise factor stays 0 and no cells are drawn.
    if (!tileset || l.autoTilesHidden) factor = o;
    else if (l.intGridOverAuto && activeLevel && !inactive) factor = 0.35f;
    if (factor > 0 && level_cells_apply(gs, l.zoom) && level_cells_draw(levelIndex, index, origin, factor)) {
      // Zoomed out: one image of the values.
    } else if (factor > 0 && layer.intGrid.size() >= size_t(layer.cWid * layer.cHei)) {
      const Level_CellRange cells = level_cells_in_view(view, origin, gs, layer.cWid, layer.cHei);
      for (int64_t y = cells.y0; y < cells.y1; ++y)
        for (int64_t x = cells.x0; x < cells.x1; ++x) {
          // Values are stored row by row: cell (x, y) is at y*cWid + x, and value 0 is empty.
          const int32_t v = layer.intGrid[size_t(y * layer.cWid + x)];
          if (v == 0) continue;
          Color color = WHITE;
          // The last matching definition wins, and a value with no definition draws white.
          for (const Ldtk_IntGridValueCache& value : def.intGridValues)
            if (value.value == v) color = value.color;
          color.a = (unsigned char)std::clamp(float(color.a) * factor, 0.0f, 255.0f);
          DrawRectangleRec(Rectangle{origin[0] + float(x) * gs, origin[1] + float(y) * gs, gs, gs}, color);
        }
    }
  }
  // Grid lines appear only when a cell spans at least 6 screen pixels; for example, grid size 16
  // at zoom 0.5 gives 8, so lines show.
  if (activeLevel && !inactive && l.showGrid && def.type != LdtkLayerType::Entities && l.zoom * gs >= 6) {
    // 1/zoom world units is one screen pixel at any zoom.
    const float thick = 1.0f / l.zoom;
    const Color line{255, 255, 255, 22};
    // The lines in view, cut to it: lines 0 .. cWid and 0 .. cHei, each
    // as long as the part of the layer the view shows.
    const Level_CellRange cells = level_cells_in_view(view, origin, gs, layer.cWid, layer.cHei);
    const float top = origin[1] + float(cells.y0) * gs, bottom = origin[1] + float(cells.y1) * gs;
    const float left = origin[0] + float(cells.x0) * gs, right = origin[0] + float(cells.x1) * gs;
    if (cells.x1 > cells.x0 && cells.y1 > cells.y0) {
      // The <= bound draws both outer edges, so n cells in view get n+1 lines.
      for (int64_t x = cells.x0; x <= cells.x1; ++x)
        DrawLineEx(Vector2{origin[0] + float(x) * gs, top}, Vector2{origin[0] + float(x) * gs, bottom}, thick, line);
      for (int64_t y = cells.y0; y <= cells.y1; ++y)
        DrawLineEx(Vector2{left, origin[1] + float(y) * gs}, Vector2{right, origin[1] + float(y) * gs}, thick, line);
    }
  }
  if (activeLevel && !inactive) level_draw_guide_grid(levelIndex, def.json, origin[0], origin[1]);
  if (parallax) level_parallax_end();
}

void draw_level(int64_t index) {
  Level_State& l = lv();
  const Ldtk_DocLevel& level = l.doc->levels[size_t(index)];
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, index), size = Ldtk_Doc_LevelSize(l.doc, index);
  const Rectangle rect{float(pos.x), float(pos.y), float(size.x), float(size.y)};
  const LdtkJson* bg = LdtkJson_Get(level.level, "__bgColor");
  const LdtkJson* fallback = LdtkJson_Get(l.doc->root, "defaultLevelBgColor");
  DrawRectangleRec(rect, hex(bg && bg->kind == LdtkJson_Kind::String           ? bg->text
                             : fallback && fallback->kind == LdtkJson_Kind::String ? fallback->text
                                                                                   : "#696A79"));
  const std::string_view bgPath = ldtk_text(level.level, "bgRelPath");
  if (!bgPath.empty()) {
    const Texture2D texture = level_bg_texture(bgPath);
    if (texture.id != 0) level_draw_bg_image(index, texture);
  }
  // Drawing from the last layer to the first puts the first layer in the list on top.
  for (int64_t i = int64_t(level.layers.size()) - 1; i >= 0; --i) draw_layer(index, i);
  // Other levels are darkened lightly (alpha 90) at the active level's worldDepth and more
  // strongly (alpha 175) at any other depth.
  if (index != l.level) {
    const double depth = ldtk_num(level.level, "worldDepth", 0);
    const double active = ldtk_num(l.doc->levels[size_t(l.level)].level, "worldDepth", 0);
    DrawRectangleRec(rect, Color{0, 0, 0, (unsigned char)(depth == active ? 90 : 175)});
    DrawRectangleLinesEx(rect, 1.0f / l.zoom, Color{0, 0, 0, 120});
  } else {
    DrawRectangleLinesEx(rect, 2.0f / l.zoom, Color{255, 255, 255, 200});
  }
}

// Brings the chunk images of the layers drawn from them up to date, before
// the canvas draws into its texture (each image is a texture of its own).
void prepare_chunks() {
  Level_State& l = lv();
  // Makes the same visibility, definition and chunk checks as draw_layer, for every level of the
  // current world, so the chunk images draw_layer asks for are ready.
  if (!l.doc) return;
  level_chunks_begin_frame();
  const Level_ViewRect view = level_view_rect();
  for (size_t i = 0; i < l.doc->levels.size(); ++i) {
    const Ldtk_DocLevel& level = l.doc->levels[i];
    if (level.world != l.world) continue;
    for (size_t j = 0; j < level.layers.size(); ++j) {
      const Ldtk_DocLayer& layer = level.layers[j];
      if (!ldtk_bool(layer.instance, "visible", true)) continue;
      if (layer.defIndex < 0 || layer.defIndex >= int64_t(l.doc->layerDefs.size())) continue;
      const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(l.doc, &layer);
      const Texture2D* texture = tileset ? level_texture_ptr(tileset->uid) : nullptr;
      if (!texture || !level_chunks_apply(tileset, l.zoom)) continue;
      level_chunks_prepare(int64_t(i), int64_t(j), *texture, tileset, origin_of(int64_t(i), &layer),
                           level_view_through_parallax(int64_t(i), int64_t(j), view));
    }
  }
}

void canvas_draw() {
  Level_State& l = lv();
  prepare_chunks();
  BeginTextureMode(l.canvasTarget);
  // Clears to the document's bgColor, which defaults to "#40465B", or to a fixed dark colour when
  // no document is loaded.
  ClearBackground(l.doc ? hex(ldtk_text(l.doc->root, "bgColor", "#40465B")) : Color{23, 26, 33, 255});
  if (!l.doc || l.doc->levels.empty()) {
    // Texture mode is ended before returning, so it is always closed.
    EndTextureMode();
    return;
  }
  Camera2D camera{};
  // With the offset at the canvas centre, camera.target is the world point shown at that centre.
  camera.offset = Vector2{l.canvasSize[0] / 2, l.canvasSize[1] / 2};
  camera.target = Vector2{l.camera[0], l.camera[1]};
  camera.zoom = l.zoom;
  BeginMode2D(camera);
  std::vector<int64_t> order;
  for (size_t i = 0; i < l.doc->levels.size(); ++i)
    if (l.doc->levels[i].world == l.world) order.push_back(int64_t(i));
  auto after = [&](int64_t a, int64_t b) {
    const double da = ldtk_num(l.doc->levels[size_t(a)].level, "worldDepth", 0);
    const double db = ldtk_num(l.doc->levels[size_t(b)].level, "worldDepth", 0);
    // after(a, b) is true when a must be drawn after b: higher worldDepth draws later, and at
    // equal depth the active level goes last, on top of its depth group.
    return da > db || (da == db && a == l.level);
  };
  // This insertion sort is stable, so levels of equal depth keep document order, apart from the
  // active one.
  for (size_t i = 1; i < order.size(); ++i)
    for (size_t j = i; j > 0 && after(order[j - 1], order[j]); --j) std::swap(order[j - 1], order[j]);
  for (int64_t index : order) draw_level(index);
  if (!l.detailsHidden) level_draw_field_geometry();
  level_draw_highlights();
  level_ops_draw_spot(level_mouse_world());
  EndMode2D();
  EndTextureMode();
}

void status_line() {
  Level_State& l = lv();
  Ldtk_DocLayer* layer = nullptr;
  const Ldtk_LayerDefCache* def = level_active_layer(&layer);
  // Called only from LevelCanvas_Render, which first checks that the document has levels.
  std::string text = Text_Format("%s  %s", std::string(ldtk_text(l.doc->levels[size_t(l.level)].level, "identifier")).c_str(),
                                 def ? std::string(def->identifier).c_str() : "");
  const Level_Cell cell = mouse_cell();
  if (def && l.canvasHovered && layer) {
    text = Text_Format("%s   cell %d,%d", text.c_str(), int(cell.x), int(cell.y));
    if (def->type == LdtkLayerType::IntGrid) {
      const int64_t v = Ldtk_Doc_GetIntGrid(layer, cell.x, cell.y);
      std::string suffix;
      for (const Ldtk_IntGridValueCache& value : def->intGridValues)
        if (value.value == v && !value.identifier.empty()) suffix = " (" + std::string(value.identifier) + ")";
      text = Text_Format("%s   value %d%s", text.c_str(), int(v), suffix.c_str());
    }
  }
  if (def && def->type == LdtkLayerType::AutoLayer)
    text = Text_Format("%s   (auto layer: paint its source IntGrid layer)", text.c_str());
  if (Ldtk_Doc_RulesPending(l.doc))
    text = Text_Format("%s   auto-layer rules %d%%", text.c_str(), int(Ldtk_Doc_RulesProgress(l.doc) * 100));
  // Each later assignment replaces the whole text, so the notice outranks the pick status, which
  // outranks the adding-level prompt, which outranks the cell readout.
  if (l.addingLevel) text = "Click where the new level goes (Esc or right click cancels)";
  if (const std::string pick = level_pick_status(); !pick.empty()) text = pick;
  if (!l.notice.empty()) text = l.notice;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const float lineHeight = ImGui::GetTextLineHeight();
  // The text sits 8 pixels in from the canvas's bottom-left corner, on a translucent rounded box 4
  // pixels wider and 2 pixels taller on each side.
  const ImVec2 at(l.canvasPos[0] + 8, l.canvasPos[1] + l.canvasSize[1] - lineHeight - 8);
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  draw->AddRectFilled(ImVec2(at.x - 4, at.y - 2), ImVec2(at.x + size.x + 4, at.y + lineHeight + 2),
                      ImGui::GetColorU32(ImVec4(0, 0, 0, 0.55f)), 3);
  draw->AddText(at, ImGui::GetColorU32(UI_TEXT), text.c_str());
}

// The mouse's world position.
std::array<float, 2> mouse_world(float zoom, std::array<float, 2> camera) {
  const Level_State& l = lv();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // The inverse of level_to_screen: the pointer's offset from the canvas centre, divided by zoom,
  // plus the camera.
  return {(mouse.x - l.canvasPos[0] - l.canvasSize[0] / 2) / zoom + camera[0],
          (mouse.y - l.canvasPos[1] - l.canvasSize[1] / 2) / zoom + camera[1]};
}

// Moves what the canvas shows by (dx, dy) screen pixels.
void canvas_pan(float dx, float dy) {
  Level_State& l = lv();
  // Dragging right by dx moves the camera left by dx/zoom, so the content follows the pointer.
  l.camera[0] -= dx / l.zoom;
  l.camera[1] -= dy / l.zoom;
}

void input(EditorState* state) {
  Level_State& l = lv();
  const ImGuiIO& io = ImGui::GetIO();
  // Taken before zooming so the point under the pointer can be kept in place; it is also reused as
  // the click position below.
  const std::array<float, 2> before = mouse_world(l.zoom, l.camera);
  if (l.canvasHovered && io.MouseWheel != 0) {
    // The camera shifts by the change so the same world point stays under the pointer. For
    // example, going from zoom 1 to 2 with the pointer 100 pixels right of centre and camera x 0,
    // the point moves from 100 to 50 and the camera moves to x 50.
    l.zoom = level_wheel_zoom(l.zoom, io.MouseWheel);
    const std::array<float, 2> after = mouse_world(l.zoom, l.camera);
    l.camera[0] += before[0] - after[0];
    l.camera[1] += before[1] - after[1];
  }
  // A middle click, or a left click with Space held, starts a pan. The pan lasts until both
  // buttons are up and takes all input meanwhile.
  if (l.canvasHovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Middle) ||
                          (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsKeyDown(ImGuiKey_Space))))
    l.panning = true;
  if (l.panning) {
    l.camera[0] -= io.MouseDelta.x / l.zoom;
    l.camera[1] -= io.MouseDelta.y / l.zoom;
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Middle) && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) l.panning = false;
    return;
  }
  const bool left = l.canvasHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const bool right = l.canvasHovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right);
  if (left || right) l.notice.clear();
  // A chain where each handler returns true when it used the input, which stops the rest.
  if (level_pick_input(&GlobalEditor, left, right, before[0], before[1])) return;
  if (level_ops_input(&GlobalEditor, before, left, right)) return;
  if (l.tool == Level_Tool::Move_Level) return;
  // Outside a stroke, a click on another level of this world only switches to that level; nothing
  // is painted on that click.
  if ((left || right) && !l.stroke) {
    const int64_t at = Ldtk_Doc_LevelAt(l.doc, l.world, int64_t(std::floor(before[0])), int64_t(std::floor(before[1])));
    if (at >= 0 && at != l.level) {
      LevelEditor_SetLevel(at);
      return;
    }
  }
  Ldtk_DocLayer* layer = nullptr;
  const Ldtk_LayerDefCache* def = level_active_layer(&layer);
  // Outside a stroke, selection gets the first try, and without an active layer nothing further
  // happens.
  if (!l.stroke && (selection_input(state, left, before) || !layer)) return;
  if (!layer || !def || l.tool == Level_Tool::Select) return;
  if (def->type == LdtkLayerType::IntGrid || def->type == LdtkLayerType::Tiles) cells_input(layer, def, left, right);
  else if (def->type == LdtkLayerType::Entities) entities_input(state, layer, def, left, right, before);
}

}  // namespace

std::array<float, 2> level_mouse_world() { return mouse_world(lv().zoom, lv().camera); }

// Each wheel notch scales the zoom by 15%, clamped to 0.1..16; for example, zoom 1 with 2 notches
// gives 1.3 and with -2 gives 0.7.
float level_wheel_zoom(float zoom, float notches) { return std::clamp(zoom * (1 + 0.15f * notches), 0.1f, 16.0f); }

std::array<float, 2> layer_origin_of(int64_t layer) {
  const Level_State& l = lv();
  // A layer index out of range leaves record null, so the result is the level's own position with
  // no layer offset.
  if (!l.doc || l.level < 0 || l.level >= int64_t(l.doc->levels.size())) return {0, 0};
  const Ldtk_DocLayer* record = nullptr;
  if (l.doc && l.level >= 0 && l.level < int64_t(l.doc->levels.size()) && layer >= 0 &&
      layer < int64_t(l.doc->levels[size_t(l.level)].layers.size()))
    record = &l.doc->levels[size_t(l.level)].layers[size_t(layer)];
  return origin_of(l.level, record);
}

std::array<float, 2> level_to_screen(std::array<float, 2> world) {
  const Level_State& l = lv();
  return {l.canvasPos[0] + l.canvasSize[0] / 2 + (world[0] - l.camera[0]) * l.zoom,
          l.canvasPos[1] + l.canvasSize[1] / 2 + (world[1] - l.camera[1]) * l.zoom};
}

std::array<float, 2> layer_origin() {
  Ldtk_DocLayer* layer = nullptr;
  level_active_layer(&layer);
  return origin_of(lv().level, layer);
}

void level_fit(float width, float height) {
  Level_State& l = lv();
  if (!l.doc || l.doc->levels.empty()) return;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, l.level), size = Ldtk_Doc_LevelSize(l.doc, l.level);
  l.camera = {float(pos.x) + float(size.x) * 0.5f, float(pos.y) + float(size.y) * 0.5f};
  // Sizes under 2 count as 1, so the divisions below stay finite.
  const float lw = size.x < 2 ? 1.0f : float(size.x), lh = size.y < 2 ? 1.0f : float(size.y);
  // Leaves 40 pixels of margin in total on each axis.
  const float zx = (width - 40) / lw, zy = (height - 40) / lh;
  // A NaN horizontal zoom falls back to the vertical one.
  const float z = std::isnan(zx) ? zy : std::min(zx, zy);
  // Zooms of 1 or more are cut to a whole number (for example, 3.7 becomes 3), and smaller ones
  // are clamped to 0.1..1.
  if (z >= 1) {
    const float whole = std::trunc(z);
    if (whole != 0 && !std::isinf(whole)) l.zoom = whole;
  } else {
    l.zoom = std::clamp(z, 0.1f, 1.0f);
  }
}

void LevelCanvas_Render(EditorState* state) {
  Level_State& l = lv();
  driveNoScroll = true;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // At least 64 pixels each way, with NaN treated as 64.
  const int w = int(std::isnan(avail.x) ? 64 : std::max(avail.x, 64.0f));
  const int h = int(std::isnan(avail.y) ? 64 : std::max(avail.y, 64.0f));
  // The render texture is recreated whenever the available size changes, and only once the raylib
  // window exists.
  if (IsWindowReady() && (l.canvasTarget.id == 0 || l.canvasTarget.texture.width != w ||
                          l.canvasTarget.texture.height != h)) {
    if (l.canvasTarget.id != 0) UnloadRenderTexture(l.canvasTarget);
    l.canvasTarget = LoadRenderTexture(w, h);
  }
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Stored before drawing and input, because mouse_world and level_to_screen read canvasPos and
  // canvasSize.
  l.canvasPos = {pos.x, pos.y};
  l.canvasSize = {float(w), float(h)};
  // The fit runs once per request, using this frame's size.
  if (l.fitPending) {
    l.fitPending = false;
    level_fit(float(w), float(h));
  }
  if (l.canvasTarget.id != 0) canvas_draw();
  // The UVs (0,1) to (1,0) flip the image vertically, since raylib render textures are stored
  // upside down.
  ImGui::Image(ImTextureRef(ImTextureID(l.canvasTarget.texture.id)), ImVec2(float(w), float(h)), ImVec2(0, 1),
               ImVec2(1, 0));
  Drive_Item("level.canvas");
  l.canvasHovered = ImGui::IsItemHovered();
  // Hovering anywhere in the window, child windows included, sets the help topic to the current
  // tool's topic.
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) lref.areaTopic = LEVEL_TOOL_INFO[int(l.tool)].topic;
  if (l.doc && !l.doc->levels.empty()) {
    const std::array<float, 2> origin = layer_origin();
    // The same mapping as level_to_screen, applied to the active layer's origin.
    const ImVec2 screen(l.canvasPos[0] + l.canvasSize[0] / 2 + (origin[0] - l.camera[0]) * l.zoom,
                        l.canvasPos[1] + l.canvasSize[1] / 2 + (origin[1] - l.camera[1]) * l.zoom);
    Drive_ItemPan("level.origin", screen, ImVec2(screen.x + 1, screen.y + 1), pos,
                  ImVec2(pos.x + float(w), pos.y + float(h)), canvas_pan);
    // input runs after the image is submitted, so canvasHovered is already this frame's value.
    input(state);
    level_ops_overlay(level_mouse_world());
    if (!l.detailsHidden) level_draw_labels();
    level_draw_entity_handles();
    status_line();
  }
  driveNoScroll = false;
}

void LevelCanvas_Shutdown() {
  Level_State& l = lv();
  level_chunks_reset();
  // The texture is unloaded only while the window is ready; the target is reset either way, so a
  // later render loads a fresh one.
  if (l.canvasTarget.id != 0 && IsWindowReady()) UnloadRenderTexture(l.canvasTarget);
  l.canvasTarget = RenderTexture2D{};
}
