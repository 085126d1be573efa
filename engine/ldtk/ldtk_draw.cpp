// Drawing a level node: backgrounds, tile layers (tile by tile, or large ones
// through the tile chunk cache with animated tiles on top), entity pictures
// and debug outlines.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <raylib.h>

#include "engine/render/scene_draw.h"
#include "engine/base/arena.h"
#include "engine/base/numbers.h"
#include "engine/core/game_context.h"
#include "engine/core/scene_run.h"
#include "engine/ldtk/ldtk_draw.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/physics/area_node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/tile_cache.h"

namespace {

// Tiles and layers whose alpha or opacity is at or below this are skipped, both in chunk builds
// and in direct draws.
constexpr float INVISIBLE = 0.001f;
constexpr int64_t CHUNK = TILE_CHUNK_PIXELS;
constexpr Color COLLIDER_COLOR{74, 222, 128, 200};
constexpr Color ONE_WAY_COLOR{96, 165, 250, 200};
constexpr Color TRIGGER_COLOR{236, 72, 153, 200};
constexpr Color ENTITY_COLOR{245, 158, 11, 200};
constexpr Color ENTITY_TEXT_COLOR{254, 240, 138, 255};
constexpr Color HIGHLIGHT_COLOR{92, 141, 255, 230};

// Set through Ldtk_SetAnimationClock; while null, animation frames follow raylib's GetTime.
double (*anim_clock)() = nullptr;

double anim_time() { return anim_clock ? anim_clock() : GetTime(); }

// (a + 1) * g + 511, saturating instead of overflowing.
int64_t chunk_count(int64_t cells, int64_t grid) {
  // Negative sizes give no chunks. On overflow the count saturates at max/CHUNK, so the
  // column-by-row product in cacheable then fails and the layer draws tile by tile. Example with
  // 512-pixel chunks: 100 cells of 16 px give (101 * 16 + 511) / 512 = 2127 / 512 = 4 chunks.
  int64_t span = 0;
  if (cells < 0 || grid < 0) return 0;
  if (__builtin_add_overflow(cells, 1, &span) || __builtin_mul_overflow(span, grid, &span) ||
      __builtin_add_overflow(span, CHUNK - 1, &span)) {
    return std::numeric_limits<int64_t>::max() / CHUNK;
  }
  return span / CHUNK;
}

int64_t clamp_chunk(double v, int64_t count) {
  if (!(v > 0)) return 0;  // also not a number
  // Keeps an index within 0..count, so a view past the layer's edges still yields a valid range
  // end.
  if (v >= (double)count) return count;
  return (int64_t)v;
}

// Edges are inclusive, so a box that only shares an edge with the view still counts as touching.
bool touches(Rectangle a, Rectangle b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// The tile's chunk; tiles far outside any layer fall in no real chunk.
int64_t tile_chunk(float v) {
  return Float_ToInt64Saturated((double)v) / CHUNK;
}

// Checking for an empty map first saves a lookup for every tile of a tileset without animations.
// The returned pointer points into the tileset's map.
const Ldtk_TileAnim* tile_anim(const LdtkTilesetDef* tileset, int64_t tileId) {
  if (tileset->anims.empty()) return nullptr;
  auto found = tileset->anims.find(tileId);
  return found == tileset->anims.end() ? nullptr : &found->second;
}

// Where tile `id` sits in the tileset image.
Vector2 tile_source(const LdtkTilesetDef* tileset, int64_t id) {
  int64_t step = 0;
  if (__builtin_add_overflow(tileset->tileGridSize, tileset->spacing, &step) || step < 1 || id < 0) {
    return Vector2{0, 0};
  }
  int64_t columns = std::max<int64_t>(1, (tileset->pxWid - 2 * tileset->padding + step - 1) / step);
  return Vector2{(float)(tileset->padding + step * (id % columns)), (float)(tileset->padding + step * (id / columns))};
}

// raylib mirrors a source rectangle with a negative width or height, which is how flipped tiles
// are drawn.
Rectangle flipped_source(Vector2 at, const LdtkTileInstance& tile) {
  return Rectangle{at.x, at.y, tile.flipX ? -tile.size.x : tile.size.x, tile.flipY ? -tile.size.y : tile.size.y};
}

// The tile-cache builder: the chunk's still tiles at chunk-local pixels.
void ldtk_chunk_builder(void* data, const Tile_Chunk_Key& key) {
  // `data` is the LdtkChunkSource that prepare_chunks hands to TileCache_Ensure along with this
  // builder.
  ldtk_build_chunk(*static_cast<LdtkChunkSource*>(data), key);
}

}  // namespace

// Passing null goes back to GetTime.
void Ldtk_SetAnimationClock(double (*clock)()) { anim_clock = clock; }

// A tileset matched by uid anywhere in the list wins over one matched by path; within each search
// the first match is returned.
LdtkTilesetDef* ldtk_layer_tileset(LdtkLevelNode* node, const LdtkLayerInstance* layer) {
  if (!node || !node->project || !layer) return nullptr;
  for (LdtkTilesetDef& tileset : node->project->tilesets) {
    if (tileset.uid == layer->tilesetDefUid) return &tileset;
  }
  if (layer->tilesetRelPath.empty()) return nullptr;
  for (LdtkTilesetDef& tileset : node->project->tilesets) {
    if (tileset.relPath == layer->tilesetRelPath) return &tileset;
  }
  return nullptr;
}

bool ldtk_visible_chunks(const LdtkLayerInstance* layer, bool cull, Vector2 position, Vector2 scale, Rectangle view,
                         LdtkChunkRange* range) {
  // The full range is stored before the scale check, so callers get the whole layer even when this
  // returns false.
  int64_t columns = chunk_count(layer->cWid, layer->gridSize), rows = chunk_count(layer->cHei, layer->gridSize);
  *range = LdtkChunkRange{0, 0, columns, rows};
  if (scale.x <= 0 || scale.y <= 0) return false;
  if (!cull) return true;
  // The view is taken back into layer pixels by removing the position and dividing by the scale,
  // then floored and ceiled into chunk indices. Example: position 0, scale 2, view x 1000 with
  // width 1280 give pixels 500..1140, so chunks 0 up to 3 (end exclusive).
  double left = ((double)view.x - position.x) / scale.x, right = ((double)view.x + view.width - position.x) / scale.x;
  double top = ((double)view.y - position.y) / scale.y, bottom = ((double)view.y + view.height - position.y) / scale.y;
  range->x0 = clamp_chunk(std::floor(left / CHUNK), columns);
  range->x1 = clamp_chunk(std::ceil(right / CHUNK), columns);
  range->y0 = clamp_chunk(std::floor(top / CHUNK), rows);
  range->y1 = clamp_chunk(std::ceil(bottom / CHUNK), rows);
  return true;
}

void ldtk_build_chunk(const LdtkChunkSource& source, const Tile_Chunk_Key& key) {
  const LdtkTilesetDef* tileset = source.tileset;
  // The chunk's origin in layer pixels; each tile is drawn shifted by it, so the chunk's image
  // starts at (0, 0).
  float x0 = (float)key.cx * CHUNK, y0 = (float)key.cy * CHUNK;
  // Auto-layer tiles come before grid tiles, the same order in which draw_layer_tiles draws them
  // directly.
  for (const auto* tiles : {&source.layer->autoLayerTiles, &source.layer->gridTiles}) {
    for (const LdtkTileInstance& tile : *tiles) {
      // Animated tiles stay out of the cached image because their frame changes; draw_layer_cached
      // draws them on top.
      if (tile.alpha <= INVISIBLE || tile_anim(tileset, tile.tileId)) continue;
      // The comparisons are strict, so a tile ending exactly on a chunk edge is not drawn into the
      // next chunk. A tile that crosses an edge is drawn into every chunk it overlaps.
      if (!(tile.px.x < x0 + CHUNK && tile.px.x + tile.size.x > x0 && tile.px.y < y0 + CHUNK &&
            tile.px.y + tile.size.y > y0)) {
        continue;
      }
      DrawTexturePro(tileset->texture, flipped_source(tile.src, tile),
                     Rectangle{tile.px.x - x0, tile.px.y - y0, tile.size.x, tile.size.y}, Vector2{0, 0}, 0,
                     ColorAlpha(WHITE, tile.alpha));
    }
  }
}

void ldtk_draw_tiles(std::span<const LdtkTileInstance> tiles, const LdtkTilesetDef* tileset, Color tint,
                     const LdtkChunkSet* chunks, bool animatedOnly, Vector2 position, Vector2 scale, float opacity) {
  if (animatedOnly && tileset->anims.empty()) return;
  // Read once per call, so every tile in one call shows the same moment.
  double clock = anim_time();
  const Rectangle* view = renderView.culling ? &renderView.rect : nullptr;
  for (const LdtkTileInstance& tile : tiles) {
    if (tile.alpha <= INVISIBLE) continue;
    const Ldtk_TileAnim* anim = tile_anim(tileset, tile.tileId);
    if (animatedOnly && !anim) continue;
    // A tile belongs to the chunk of its top-left pixel. The animated pass takes animated tiles of
    // chunks drawn from the cache, and the other pass takes every tile of the remaining chunks, so
    // no tile is drawn twice.
    if (chunks) {
      bool drawn = chunks->contains(LdtkChunkXY{tile_chunk(tile.px.x), tile_chunk(tile.px.y)});
      if (animatedOnly != drawn) continue;
    }
    Rectangle dest{tile.px.x * scale.x + position.x, tile.px.y * scale.y + position.y, tile.size.x * scale.x,
                   tile.size.y * scale.y};
    if (view) {
      // Flipped or negative scales give a negative width or height; the box is turned upright
      // first because touches expects positive extents.
      Rectangle box{dest.width < 0 ? dest.x + dest.width : dest.x, dest.height < 0 ? dest.y + dest.height : dest.y,
                    std::fabs(dest.width), std::fabs(dest.height)};
      if (!touches(box, *view)) continue;
    }
    Vector2 at = tile.src;
    if (anim) {
      int64_t count = (int64_t)anim->frames.size();
      // The frame is elapsed time times fps, modulo the frame count. Example: 10 fps at 2.35 s
      // over 4 frames gives 23 % 4 = 3. A negative product gives a negative remainder, which the
      // next line wraps, so -5 % 4 = -1 becomes 3.
      int64_t frame = count > 0 ? Float_ToInt64Saturated((double)anim->fps * clock) % count : 0;
      if (frame < 0) frame += count;
      // Animation frames are tile ids placed through tile_source, while still tiles use their
      // stored source position.
      at = tile_source(tileset, count > 0 ? anim->frames[(size_t)frame] : 0);
    }
    DrawTexturePro(tileset->texture, flipped_source(at, tile), dest, Vector2{0, 0}, 0,
                   ColorAlpha(tint, tile.alpha * opacity));
  }
}

namespace {

// Where a layer's pixel (0, 0) lands and how large one layer pixel is drawn; the draw calls and
// the chunk preparation all use it.
struct LayerPlacement {
  Vector2 position;
  Vector2 scale;
};

// The point that parallax layers follow; while `on` is false, layers get no parallax shift.
struct Parallax {
  Vector2 reference{};
  bool on = false;
};

Parallax parallax_of(const LdtkLevelNode* node, const GameContext* ctx) {
  // The editor preview follows the editor camera, and its parallax needs both the editor switch
  // and the node's own switch.
  if (node->editorPreview) return Parallax{node->editorCamera, node->editorParallax && node->parallax};
  if (!node->parallax || !ctx || !ctx->camera) return Parallax{};
  return Parallax{ctx->camera->targetPosition, true};
}

// In world mode each level sits at its world coordinates times the node's scale; otherwise every
// active level starts at the node's position.
Vector2 level_origin(const LdtkLevelNode* node, const LdtkLevel* level) {
  Vector2 o = node->globalPosition, s = node->globalScale;
  if (!node->worldMode) return o;
  return Vector2{o.x + (float)level->worldX * s.x, o.y + (float)level->worldY * s.y};
}

LayerPlacement place_layer(const LdtkLevelNode* node, const LdtkLayerInstance& layer, Vector2 origin,
                           const Parallax& parallax) {
  Vector2 s = node->globalScale;
  Vector2 shift{0, 0};
  float t = 1;
  Vector2 f = layer.parallax;
  // The shift is the reference's distance from the level origin, in level pixels, times the
  // layer's factor. Example: reference x 1000, origin 0, scale 1, factor 0.5 give 500. Without
  // parallax scaling, half the layer's size times the factor is then taken off, so a 40-cell layer
  // of 16 px gives 500 - 160 = 340.
  if (parallax.on && (f.x != 0 || f.y != 0)) {
    shift = Vector2{(parallax.reference.x - origin.x) / TileCache_UnitIfZero(s.x) * f.x,
                    (parallax.reference.y - origin.y) / TileCache_UnitIfZero(s.y) * f.y};
    if (layer.parallaxScaling) {
      // With parallax scaling, the offset and the drawn scale shrink by 1 - factor (0.25 gives
      // 0.75), with a floor of 0.01; only the x factor sets this.
      if (f.x != 0) t = std::max(1 - f.x, 0.01f);
    } else {
      float g = (float)layer.gridSize;
      shift.x -= f.x * g * (float)layer.cWid * 0.5f;
      shift.y -= f.y * g * (float)layer.cHei * 0.5f;
    }
  }
  return LayerPlacement{Vector2{(layer.offset.x * t + shift.x) * s.x + origin.x,
                                (layer.offset.y * t + shift.y) * s.y + origin.y},
                        Vector2{t * s.x, t * s.y}};
}

bool drawn_layer(LdtkLevelNode* node, const LdtkLayerInstance& layer) {
  // Opacity is checked first, then visibility by the editor and layer rules in
  // LdtkLevelNode_LayerVisible.
  return layer.opacity > INVISIBLE && LdtkLevelNode_LayerVisible(node, &layer);
}

size_t tile_total(const LdtkLayerInstance& layer) { return layer.autoLayerTiles.size() + layer.gridTiles.size(); }

// Whether the layer goes through the chunk cache when its tileset is loaded.
bool cached_layer(const LdtkLevelNode* node, const LdtkLayerInstance& layer) {
  // A node with a material, an off cache, or a layer with fewer than TILE_CACHE_MIN_CELLS tiles
  // keeps the layer on the tile-by-tile path.
  return !node->material && !TileCache_IsOff() && tile_total(layer) >= (size_t)TILE_CACHE_MIN_CELLS;
}

// More chunks than the cache holds would thrash it (and a layer claiming
// absurd sizes would never finish): such views draw tile by tile.
bool cacheable(const LdtkChunkRange& range) {
  int64_t columns = range.x1 - range.x0, rows = range.y1 - range.y0, count = 0;
  // A column-by-row product that overflows is treated like one over capacity.
  return !__builtin_mul_overflow(columns, rows, &count) && count <= (int64_t)TILE_CACHE_CAPACITY;
}

Tile_Chunk_Key chunk_key(const LdtkLevelNode* node, const LdtkLayerInstance& layer, int64_t cx, int64_t cy) {
  // The project's load id is part of the key, so chunks built from a reloaded project are not
  // matched by the new one. Chunk coordinates are narrowed to 32 bits.
  return Tile_Chunk_Key{node, &layer, (uint64_t)node->project->loadId, (int32_t)cx, (int32_t)cy};
}

// Learns once per layer which tiles animate and whether each list runs row
// by row, so that a frame touches only the tiles it may draw.
const LdtkTileOrder& tile_order(const LdtkLayerInstance& layer, const LdtkTilesetDef* tileset) {
  // The order lives on the layer itself and is filled on the first call; later calls return it as
  // stored.
  LdtkTileOrder& order = layer.drawOrder;
  if (order.known) return order;
  auto learn = [&](const std::pmr::vector<LdtkTileInstance>& tiles, bool* byRow, std::vector<uint32_t>* animated) {
    // A list is row-ordered when each tile's y is not below the previous one's and every tile has
    // the first tile's non-negative height. A NaN y fails the `>=` test and clears the flag, and
    // so does a list larger than UINT32_MAX, whose indices could not be stored.
    bool sorted = tiles.size() <= UINT32_MAX && (tiles.empty() || tiles[0].size.y >= 0);
    for (size_t i = 0; i < tiles.size() && i <= UINT32_MAX; ++i) {
      const LdtkTileInstance& tile = tiles[i];
      if (i > 0 && (!(tile.px.y >= tiles[i - 1].px.y) || tile.size.y != tiles[0].size.y)) sorted = false;
      if (tile_anim(tileset, tile.tileId)) animated->push_back((uint32_t)i);
    }
    *byRow = sorted;
  };
  learn(layer.autoLayerTiles, &order.autoByRow, &order.animatedAuto);
  learn(layer.gridTiles, &order.gridByRow, &order.animatedGrid);
  order.known = true;
  return order;
}

// The tiles of a row-ordered list whose rows meet the render view (the same
// test the tile drawer makes, so nothing it would draw is left out).
std::span<const LdtkTileInstance> rows_in_view(std::span<const LdtkTileInstance> tiles, bool byRow,
                                               const LayerPlacement& at) {
  // Two binary searches find the first tile whose bottom reaches the view's top and then the first
  // tile whose top lies below the view's bottom. They rely on row order and equal heights, which
  // make both tops and bottoms non-decreasing. Without culling, with a scale that is not positive,
  // or with an unordered list, the whole list is returned.
  if (!byRow || !renderView.culling || !(at.scale.y > 0) || tiles.empty()) return tiles;
  const Rectangle& view = renderView.rect;
  float top = view.y, bottom = view.y + view.height;
  auto first = std::partition_point(tiles.begin(), tiles.end(), [&](const LdtkTileInstance& tile) {
    float y = tile.px.y * at.scale.y + at.position.y;
    return y + tile.size.y * at.scale.y < top;
  });
  auto last = std::partition_point(first, tiles.end(), [&](const LdtkTileInstance& tile) {
    return tile.px.y * at.scale.y + at.position.y <= bottom;
  });
  return std::span<const LdtkTileInstance>(first, last);
}

void draw_layer_tiles(const LdtkLayerInstance& layer, const LdtkTilesetDef* tileset, Color tint,
                      const LdtkChunkSet* chunks, bool animatedOnly, const LayerPlacement& at) {
  const LdtkTileOrder& order = tile_order(layer, tileset);
  // Animated tiles are drawn one at a time by their learned indices, so this pass never walks the
  // still tiles.
  if (animatedOnly) {
    for (uint32_t i : order.animatedAuto) {
      ldtk_draw_tiles(std::span(&layer.autoLayerTiles[i], 1), tileset, tint, chunks, true, at.position, at.scale,
                      layer.opacity);
    }
    for (uint32_t i : order.animatedGrid) {
      ldtk_draw_tiles(std::span(&layer.gridTiles[i], 1), tileset, tint, chunks, true, at.position, at.scale,
                      layer.opacity);
    }
    return;
  }
  ldtk_draw_tiles(rows_in_view(layer.autoLayerTiles, order.autoByRow, at), tileset, tint, chunks, false,
                  at.position, at.scale, layer.opacity);
  ldtk_draw_tiles(rows_in_view(layer.gridTiles, order.gridByRow, at), tileset, tint, chunks, false, at.position,
                  at.scale, layer.opacity);
}

void draw_layer_cached(LdtkLevelNode* node, const LdtkLayerInstance& layer, const LdtkTilesetDef* tileset,
                       const LayerPlacement& at) {
  LdtkChunkRange range;
  // If the scale is not positive or there are too many chunks for the cache, every tile is drawn
  // directly, with no chunk set.
  if (!ldtk_visible_chunks(&layer, renderView.culling, at.position, at.scale, renderView.rect, &range) ||
      !cacheable(range)) {
    draw_layer_tiles(layer, tileset, node->tintColor, nullptr, false, at);
    return;
  }
  // Records which chunks came from the cache, in the frame's temporary memory; later passes use it
  // to decide what is left to draw.
  LdtkChunkSet drawn(Temp_Allocator());
  bool missing = false;
  Color tint = node->tintColor;
  tint.a = 255;  // tiles take their alpha from themselves and the layer
  // The texture id serves as the version, the same value prepare_chunks gives TileCache_Ensure.
  uint64_t version = tileset->texture.id;
  float size = (float)CHUNK;
  // The cached chunk images are drawn with premultiplied alpha blending, which is switched back
  // off before any tiles are drawn directly.
  BeginBlendMode(BLEND_ALPHA_PREMULTIPLY);
  for (int64_t cy = range.y0; cy < range.y1; ++cy) {
    for (int64_t cx = range.x0; cx < range.x1; ++cx) {
      Rectangle dest{(float)cx * size * at.scale.x + at.position.x, (float)cy * size * at.scale.y + at.position.y,
                     size * at.scale.x, size * at.scale.y};
      // A chunk for which TileCache_Draw returns false is left out of `drawn`, and its tiles are
      // drawn directly below.
      if (TileCache_Draw(chunk_key(node, layer, cx, cy), version, tint, Rectangle{0, 0, size, size}, dest, 0,
                         layer.opacity)) {
        drawn.insert(LdtkChunkXY{cx, cy});
      } else {
        missing = true;
      }
    }
  }
  EndBlendMode();
  // Animated tiles of the cached chunks are drawn on top of the cached images.
  if (!tileset->anims.empty() && !drawn.empty()) draw_layer_tiles(layer, tileset, node->tintColor, &drawn, true, at);
  // For chunks the cache could not draw, every tile is drawn directly, animated ones included.
  if (missing) draw_layer_tiles(layer, tileset, node->tintColor, &drawn, false, at);
}

void draw_int_grid(LdtkLevelNode* node, const LdtkLayerInstance& layer, const LayerPlacement& at) {
  float g = (float)layer.gridSize;
  // This guard also keeps the modulo and division by cWid below from dividing by zero.
  if (layer.cWid < 1 || layer.gridSize < 1) return;
  int64_t count = Ldtk_CellCount(&layer);
  size_t stored = layer.intGrid.size();
  // Only cells within both the stored grid and the layer's cell count are drawn.
  if (count >= 0 && (uint64_t)count < stored) stored = (size_t)count;
  // A layer without auto tiles shows its cells at up to 170 alpha scaled by opacity; a layer with
  // auto tiles shows them faint at 110 over the tiles.
  unsigned char alpha = layer.autoLayerTiles.empty() ? (unsigned char)std::clamp(layer.opacity * 170, 0.0f, 255.0f)
                                                     : (unsigned char)110;
  for (size_t i = 0; i < stored; ++i) {
    int64_t value = layer.intGrid[i];
    if (value == 0) continue;
    const LdtkIntGridValueDef* def = Ldtk_GetIntGridValueDef(node->project, &layer, value);
    Color c = def ? def->color : WHITE;
    c.a = alpha;
    // Cells are stored row by row; with cWid 40, index 85 is column 5, row 2.
    float column = (float)((int64_t)i % layer.cWid), row = (float)((int64_t)i / layer.cWid);
    DrawRectangleRec(Rectangle{at.position.x + column * g * at.scale.x, at.position.y + row * g * at.scale.y,
                               g * at.scale.x, g * at.scale.y},
                     c);
  }
}

void draw_layer(LdtkLevelNode* node, const LdtkLayerInstance& layer, const LayerPlacement& at) {
  const LdtkTilesetDef* tileset = ldtk_layer_tileset(node, &layer);
  // Tiles are drawn first, then the editor-only overlays on top of them.
  if (tileset && tileset->textureLoaded && tile_total(layer) > 0) {
    if (cached_layer(node, layer)) draw_layer_cached(node, layer, tileset, at);
    else draw_layer_tiles(layer, tileset, node->tintColor, nullptr, false, at);
  }
  if (!node->editorPreview) return;
  if (node->editorShowIntGrid && layer.type == LdtkLayerType::IntGrid) draw_int_grid(node, layer, at);
  if (!node->editorHighlight.empty() && layer.identifier == node->editorHighlight) {
    float g = (float)layer.gridSize;
    // The outline's thickness is 2 divided by the layer's x scale, with the scale floored at 0.01.
    DrawRectangleLinesEx(Rectangle{at.position.x, at.position.y, g * (float)layer.cWid * at.scale.x,
                                   g * (float)layer.cHei * at.scale.y},
                         2 / std::max(at.scale.x, 0.01f), HIGHLIGHT_COLOR);
  }
}

void draw_entities(LdtkLevelNode* node, const LdtkLevel& level, Vector2 origin) {
  if (!node->drawEntityTiles && !node->drawDebugEntities) return;
  Vector2 s = node->globalScale;
  for (const LdtkLayerInstance& layer : level.layers) {
    if (layer.entities.empty() || !LdtkLevelNode_LayerVisible(node, &layer)) continue;
    for (const LdtkEntityInstance& e : layer.entities) {
      // The box is placed around the pivot: px 100 with pivot 0.5 and size 16 starts at 92. Only
      // the node's scale applies, with no parallax.
      Rectangle box{origin.x + (e.px.x - e.pivot.x * e.size.x) * s.x, origin.y + (e.px.y - e.pivot.y * e.size.y) * s.y,
                    e.size.x * s.x, e.size.y * s.y};
      if (node->drawEntityTiles && e.tile.has) {
        // The search stops at the first tileset with a matching uid, whether or not its texture is
        // loaded.
        for (const LdtkTilesetDef& tileset : node->project->tilesets) {
          if (tileset.uid != e.tile.tilesetUid) continue;
          if (tileset.textureLoaded) DrawTexturePro(tileset.texture, e.tile.rect, box, Vector2{0, 0}, 0, node->tintColor);
          break;
        }
      }
      if (node->drawDebugEntities) {
        DrawRectangleLinesEx(box, 1, ENTITY_COLOR);
        std::string label(e.identifier);
        DrawText(label.c_str(), (int)(box.x + 2), (int)(box.y + 2), 10, ENTITY_TEXT_COLOR);
      }
    }
  }
}

void draw_shapes(const Node* owner, std::span<const PhysicsShape> shapes, Color color) {
  for (const PhysicsShape& shape : shapes) {
    PhysicsShape_DrawDebug(shape, color, owner->globalPosition, owner->globalRotation, owner->globalScale);
  }
}

void draw_colliders(LdtkLevelNode* node) {
  // Bodies that are no longer alive are skipped; each collider type gets its own colour.
  if (node->staticBody && Node_IsAlive(node->staticBody)) {
    draw_shapes(node->staticBody, node->staticBody->shapes, COLLIDER_COLOR);
  }
  if (node->oneWayBody && Node_IsAlive(node->oneWayBody)) {
    draw_shapes(node->oneWayBody, node->oneWayBody->shapes, ONE_WAY_COLOR);
  }
  for (AreaNode* area : node->triggers) {
    if (area && Node_IsAlive(area)) draw_shapes(area, area->shapes, TRIGGER_COLOR);
  }
}

// The tile cache's walk for level nodes: the visible chunks of every large
// layer, placed as the render procedure places them.
void prepare_chunks(Node* base, GameContext* ctx, Rectangle view) {
  auto* node = static_cast<LdtkLevelNode*>(base);
  // This must place layers exactly as LdtkLevelNode_Render does (same parallax, origin and
  // placement), so that the chunks it builds are the ones the render asks for.
  if (!node->project || !node->level || TileCache_IsOff()) return;
  if (node->activeLevels.empty()) LdtkLevelNode_RefreshActiveLevels(node);
  Parallax parallax = parallax_of(node, ctx);
  for (LdtkLevel* level : node->activeLevels) {
    Vector2 origin = level_origin(node, level);
    for (const LdtkLayerInstance& layer : level->layers) {
      if (!drawn_layer(node, layer) || !cached_layer(node, layer)) continue;
      const LdtkTilesetDef* tileset = ldtk_layer_tileset(node, &layer);
      if (!tileset || !tileset->textureLoaded) continue;
      LayerPlacement at = place_layer(node, layer, origin, parallax);
      LdtkChunkRange range;
      // Culling always applies here, against the view the cache passes in.
      if (!ldtk_visible_chunks(&layer, true, at.position, at.scale, view, &range) || !cacheable(range)) continue;
      LdtkChunkSource source{&layer, tileset};
      for (int64_t cy = range.y0; cy < range.y1; ++cy) {
        for (int64_t cx = range.x0; cx < range.x1; ++cx) {
          TileCache_Ensure(chunk_key(node, layer, cx, cy), tileset->texture.id, (int32_t)CHUNK, (int32_t)CHUNK,
                           ldtk_chunk_builder, &source);
        }
      }
    }
  }
}

}  // namespace

// Lets the tile cache call prepare_chunks for nodes of the LdtkLevelNode type; factory_ldtk calls
// this for each new node.
void Ldtk_RegisterChunkOwner() { TileCache_RegisterOwner(TypeId_Of<LdtkLevelNode>(), prepare_chunks); }

void LdtkLevelNode_Render(Node* base, GameContext* ctx) {
  auto* node = static_cast<LdtkLevelNode*>(base);
  if (!Game_HasWindow() || !node->project || !node->level) return;
  // The active levels are filled here if nothing has filled them yet.
  if (node->activeLevels.empty()) LdtkLevelNode_RefreshActiveLevels(node);
  Parallax parallax = parallax_of(node, ctx);
  for (LdtkLevel* level : node->activeLevels) {
    Vector2 origin = level_origin(node, level);
    Vector2 s = node->globalScale;
    // Per active level: the background colour when it is not fully transparent, then the
    // background image, the layers, and the entities. Colliders are drawn once, after all levels.
    if (level->bgColor.a != 0) {
      DrawRectangleRec(Rectangle{origin.x, origin.y, (float)level->pxWid * s.x, (float)level->pxHei * s.y},
                       level->bgColor);
    }
    if (node->drawBackground && level->bgLoaded && level->bgPos.has) {
      const LdtkBgPos& bg = level->bgPos;
      DrawTexturePro(level->bgTexture, bg.crop,
                     Rectangle{origin.x + bg.topLeft.x * s.x, origin.y + bg.topLeft.y * s.y,
                               bg.crop.width * bg.scale.x * s.x, bg.crop.height * bg.scale.y * s.y},
                     Vector2{0, 0}, 0, node->tintColor);
    }
    // Layers are walked from last to first, so earlier layers in the list are drawn on top. The
    // `i-- > 0` form also handles an empty list.
    for (size_t i = level->layers.size(); i-- > 0;) {
      const LdtkLayerInstance& layer = level->layers[i];
      if (!drawn_layer(node, layer)) continue;
      draw_layer(node, layer, place_layer(node, layer, origin, parallax));
    }
    draw_entities(node, *level, origin);
  }
  if (node->drawDebugColliders) draw_colliders(node);
}
