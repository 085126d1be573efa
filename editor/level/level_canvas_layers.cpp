/*
 * Draws the per-level parts of the canvas that depend on where a level sits and on the shared
 * GlobalLevel state (document, camera, zoom, active level and layer). It covers guide-grid lines
 * kept inside the level, the parallax of inactive layers as a pushed rlgl matrix, the source
 * rectangle of an animated tile at a given time, and a background image split into source and
 * destination pairs for its placement mode. level_parallax_end must follow only a
 * level_parallax_begin that returned true, since only then was a matrix pushed. level_bg_draws
 * only computes rectangles, and level_draw_bg_image draws them.
 */
#include "editor/level/level_canvas_layers.h"

#include <rlgl.h>

#include <algorithm>
#include <cmath>

#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_level_bg.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"

void level_draw_guide_grid(int64_t level, const LdtkJson* layerDef, float originX, float originY) {
  const Level_State& l = GlobalLevel;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, level), size = Ldtk_Doc_LevelSize(l.doc, level);
  const double left = double(pos.x), top = double(pos.y);
  const double right = left + double(size.x), bottom = top + double(size.y);
  const float thick = 1.0f / l.zoom;
  const Color color{255, 255, 255, 84};
  // The first line at or after the level's edge: k = ceil((edge - origin) / step), at least 0.
  auto first = [](double origin, double edge, double step) {
    // With origin 0, edge 100 and step 32, k is 4 and the line falls at 128; an origin right of
    // the edge gives k 0, the origin itself.
    return origin + std::max(0.0, std::ceil((edge - origin) / step)) * step;
  };
  const LdtkJson* wid = LdtkJson_Get(layerDef, "guideGridWid");
  // Steps below 2 draw nothing, which also keeps a zero step from looping forever; lines start at
  // the lower of the level's top and the origin's row.
  if (wid && wid->kind == LdtkJson_Kind::Number && wid->number >= 2 && right >= originX) {
    const double y0 = std::max(top, double(originY));
    for (double x = first(originX, left, wid->number); x <= right; x += wid->number)
      DrawLineEx(Vector2{float(x), float(y0)}, Vector2{float(x), float(bottom)}, thick, color);
  }
  const LdtkJson* hei = LdtkJson_Get(layerDef, "guideGridHei");
  if (hei && hei->kind == LdtkJson_Kind::Number && hei->number >= 2 && bottom >= originY) {
    const double x0 = std::max(left, double(originX));
    for (double y = first(originY, top, hei->number); y <= bottom; y += hei->number)
      DrawLineEx(Vector2{float(x0), float(y)}, Vector2{float(right), float(y)}, thick, color);
  }
}

float layer_parallax(int64_t level, int64_t layer, float offset[2]) {
  const Level_State& l = GlobalLevel;
  offset[0] = offset[1] = 0;
  // Gives identity (scale 1, no offset) for anything but an inactive layer of the active level,
  // and for bad indices, so the layer being edited shows without parallax.
  if (!l.doc || level != l.level || layer == l.layer || level < 0 || size_t(level) >= l.doc->levels.size()) return 1;
  const Ldtk_DocLevel& entry = l.doc->levels[size_t(level)];
  if (layer < 0 || size_t(layer) >= entry.layers.size()) return 1;
  const int64_t defIndex = entry.layers[size_t(layer)].defIndex;
  if (defIndex < 0 || size_t(defIndex) >= l.doc->layerDefs.size()) return 1;
  const LdtkJson* def = l.doc->layerDefs[size_t(defIndex)].json;
  const double fx = ldtk_num(def, "parallaxFactorX", 0), fy = ldtk_num(def, "parallaxFactorY", 0);
  if (fx == 0 && fy == 0) return 1;
  const bool scaling = ldtk_bool(def, "parallaxScaling", true);
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, level), size = Ldtk_Doc_LevelSize(l.doc, level);
  // The offset is the camera's distance from the level's corner times the factor: camera x 300,
  // level x 100 and factor 0.5 give 100. Without scaling it also moves back half the level's size
  // times the factor.
  double ox = (double(l.camera[0]) - double(pos.x)) * fx, oy = (double(l.camera[1]) - double(pos.y)) * fy;
  if (!scaling) {
    ox += -0.5 * double(size.x) * fx;
    oy += -0.5 * double(size.y) * fy;
  }
  offset[0] = float(ox);
  offset[1] = float(oy);
  // The scale comes from the x factor alone, as 1 - fx floored at 0.01: fx 0.5 halves the layer,
  // and fx 0 keeps 1 even when fy is set.
  return !scaling || fx == 0 ? 1.0f : float(std::max(1 - fx, 0.01));
}

bool level_parallax_begin(int64_t level, int64_t layer) {
  float offset[2];
  const float scale = layer_parallax(level, layer, offset);
  // Pushes nothing for identity, so callers must call level_parallax_end only after a true return.
  if (scale == 1 && offset[0] == 0 && offset[1] == 0) return false;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(GlobalLevel.doc, level);
  const float px = float(pos.x), py = float(pos.y);
  // Vertices take the matrix as they are sent, so batching goes on.
  rlPushMatrix();
  // Maps point p to pos + offset + scale x (p - pos): scaling about the level's corner, then
  // shifting.
  rlTranslatef(px + offset[0], py + offset[1], 0);
  rlScalef(scale, scale, 1);
  rlTranslatef(-px, -py, 0);
  return true;
}

void level_parallax_end() { rlPopMatrix(); }

void level_tile_src(const Ldtk_TilesetCache* tileset, const Ldtk_DocTile& tile, double seconds, int32_t src[2]) {
  src[0] = tile.src[0];
  src[1] = tile.src[1];
  if (!tileset || tileset->anims.empty()) return;
  const Ldtk_TileAnim* anim = Ldtk_Tileset_Anim(tileset, tile.t);
  if (!anim || anim->frames.empty()) return;
  // The frame is the whole frames elapsed, modulo the frame count: fps 8 at 1.3 s gives step 10,
  // which is frame 2 of 4. Non-finite or negative steps use frame 0.
  const double step = std::trunc(seconds * double(anim->fps));
  int64_t frame = std::isfinite(step) ? int64_t(std::fmod(step, double(anim->frames.size()))) : 0;
  if (frame < 0) frame = 0;
  ldtk_tile_src(tileset, anim->frames[size_t(frame)], src);
}

// Without a window the clock reads 0, so animated tiles show their first frame.
double level_anim_seconds() { return IsWindowReady() ? GetTime() : 0.0; }

void level_bg_draws(std::string_view mode, double pivotX, double pivotY, double iw, double ih, double px, double py,
                    double w, double h, std::vector<Level_BgDraw>* out) {
  out->clear();
  // Image sides are taken as at least 1 pixel.
  iw = std::max(iw, 1.0);
  ih = std::max(ih, 1.0);
  const size_t index = Ldtk_BgPosIndex(mode);
  const Ldtk_BgPlacement place = Ldtk_BgPlace(index, pivotX, pivotY, iw, ih, w, h);
  const double cx = place.crop[0], cy = place.crop[1], cw = place.crop[2], ch = place.crop[3];
  // Every mode but Repeat is a single draw: the image's crop, placed at the level position plus
  // the placement's top-left and scaled.
  if (LDTK_BG_POS_NAMES[index] != "Repeat") {
    out->push_back({Rectangle{float(cx), float(cy), float(cw), float(ch)},
                    Rectangle{float(px + place.topLeft[0]), float(py + place.topLeft[1]), float(place.scale[0] * cw),
                              float(place.scale[1] * ch)}});
    return;
  }
  // A crop under a pixel wide or high would make the loops below crawl or never end, so nothing is
  // drawn.
  if (cw < 1 || ch < 1) return;
  // w + floor(-w / cw) x cw is minus the overhang of whole tiles past the level. For w 100 and cw
  // 32 it is -28, so pivot 0.5 starts the tiles at -14 and splits the overhang between both sides;
  // a level an exact number of tiles wide starts at 0.
  const double x0 = (w + std::floor(-w / cw) * cw) * pivotX;
  const double y0 = (h + std::floor(-h / ch) * ch) * pivotY;
  for (double y = y0; y < h; y += ch)
    for (double x = x0; x < w; x += cw) {
      // Each tile is clipped to the level, and its source window moves by the same amount, so the
      // image stays aligned.
      const double tx0 = std::max(x, 0.0), tx1 = std::min(x + cw, w);
      const double ty0 = std::max(y, 0.0), ty1 = std::min(y + ch, h);
      if (tx0 >= tx1 || ty0 >= ty1) continue;
      out->push_back({Rectangle{float(cx + tx0 - x), float(cy + ty0 - y), float(tx1 - tx0), float(ty1 - ty0)},
                      Rectangle{float(px + tx0), float(py + ty0), float(tx1 - tx0), float(ty1 - ty0)}});
    }
}

void level_draw_bg_image(int64_t level, const Texture2D& texture) {
  const Level_State& l = GlobalLevel;
  const LdtkJson* json = l.doc->levels[size_t(level)].level;
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, level), size = Ldtk_Doc_LevelSize(l.doc, level);
  std::vector<Level_BgDraw> draws;
  // When the level's fields are absent, placement defaults to Cover with the pivot at the centre.
  level_bg_draws(ldtk_text(json, "bgPos", "Cover"), ldtk_num(json, "bgPivotX", 0.5), ldtk_num(json, "bgPivotY", 0.5),
                 double(texture.width), double(texture.height), double(pos.x), double(pos.y), double(size.x),
                 double(size.y), &draws);
  for (const Level_BgDraw& draw : draws) DrawTexturePro(texture, draw.src, draw.dst, Vector2{0, 0}, 0, WHITE);
}
