/*
 * Implements a grid tile layer node whose cells hold tile indices into a tileset texture, negative
 * for empty, stored row by row in node memory. Every read, edit, draw and save first goes through
 * TileMapNode_Layout, which re-fits the cell vector when mapSize changed. Drawing places each
 * visible cell with DrawTexturePro or, for large visible areas without a material, draws
 * tile-cache chunks prepared earlier in the frame by TileMapNode_PrepareChunks, versioned from
 * cacheVersion, the per-chunk edit counters in chunkVer, the tile size and the tileset texture id.
 * The tileset comes from an image path or from a tilemap layer of an Aseprite file, re-read when
 * the resource's version changes. Solid maps get a static body of box colliders, and the kind
 * hooks save and load the grid as run-length pairs.
 */
#include "engine/render/tile_map_node.h"
#include "engine/render/scene_draw.h"
#include "engine/physics/navigation.h"

#include <algorithm>
#include <new>

#include <cmath>
#include <cstdio>

#include "engine/base/log.h"
#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/physics/static_body_node.h"
#include "engine/project/project_apply.h"
#include "engine/render/tile_cache.h"
#include "engine/resources/resource_manager.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/aseprite_resource.h"
#include "engine/sprites/aseprite_tilemap.h"

// Lists the fields reflection exposes; only solid, tint and asepriteLayer carry the gui attribute.
TOVEK_RECORD(TileMapNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(tilesetPath, ""),
             TOVEK_FIELD(tileset, ""),
             TOVEK_FIELD(tileSize, ""),
             TOVEK_FIELD(mapSize, ""),
             TOVEK_FIELD(solid, R"(gui:"true")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(asepriteLayer, R"(gui:"true")"),
             TOVEK_FIELD(aseRes, ""),
             TOVEK_FIELD(aseVersion, ""),
             TOVEK_FIELD(tiles, ""),
             TOVEK_FIELD(staticBody, ""),
             TOVEK_FIELD(builtSize, ""),
             TOVEK_FIELD(cacheVersion, ""),
             TOVEK_FIELD(chunkVer, ""));

// Each side is forced into 1..TILEMAP_MAX_SIDE, then the row count is cut so the total stays
// within TILEMAP_MAX_CELLS while the width is kept.
void TileMapNode_ClampMapSize(int64_t size[2]) {
  size[0] = std::clamp<int64_t>(size[0], 1, TILEMAP_MAX_SIDE);
  size[1] = std::clamp<int64_t>(size[1], 1, TILEMAP_MAX_SIDE);
  // Both sides are at most 2^14 here, so the product cannot overflow.
  if (size[0] * size[1] > TILEMAP_MAX_CELLS) size[1] = TILEMAP_MAX_CELLS / size[0];
}

void TileMapNode_Layout(TileMapNode* map) {
  if (!map) return;
  TileMapNode_ClampMapSize(map->mapSize);
  int64_t width = map->mapSize[0], height = map->mapSize[1];
  if (map->builtSize[0] == width && map->builtSize[1] == height && (int64_t)map->tiles.size() == width * height) {
    return;  // laid out already: every chunk stays valid
  }
  // The layout the present cells were made for: the recorded one when it
  // covers them, else rows as wide as the new map.
  int64_t oldWidth = map->builtSize[0], oldHeight = map->builtSize[1];
  int64_t oldCells = 0;
  // When builtSize does not describe the cells (a fresh node, loaded data or an earlier failed
  // layout), they are read as rows of the new width. Example: 50 cells and a new width of 20 give
  // oldHeight 3, the last row holding 10 cells.
  if (oldWidth <= 0 || oldHeight <= 0 || __builtin_mul_overflow(oldWidth, oldHeight, &oldCells) ||
      oldCells != (int64_t)map->tiles.size()) {
    oldWidth = width;
    oldHeight = map->tiles.empty() ? 0 : ((int64_t)map->tiles.size() + width - 1) / width;
  }
  try {
    // The new grid starts all empty and only the overlapping top-left rectangle is copied, so each
    // cell keeps its column and row. Example: widening 3 x 2 to 4 x 2 moves the cell at row 1,
    // column 0 from index 3 to index 4.
    std::pmr::vector<int32_t> cells((size_t)(width * height), -1, &map->allocator);
    for (int64_t row = 0; row < std::min(height, oldHeight); ++row) {
      for (int64_t column = 0; column < std::min(width, oldWidth); ++column) {
        size_t from = (size_t)(row * oldWidth + column);
        // The bound check covers the partly filled last row of a guessed layout.
        if (from < map->tiles.size()) cells[(size_t)(row * width + column)] = map->tiles[from];
      }
    }
    map->tiles.swap(cells);
  } catch (const std::bad_alloc&) {
    return;  // out of node memory: the cells stay as they were
  }
  map->builtSize[0] = width;
  map->builtSize[1] = height;
  // Bumping the map-wide counter changes every chunk's version, so all of them are redrawn.
  ++map->cacheVersion;
}

namespace {

// Gives the tileset texture back to the resource manager (which unloads it
// once nothing holds it).
void release_tileset(TileMapNode* map, Game* game) {
  // Without a game, the reference count is only decremented, never below zero, and nothing is
  // unloaded here.
  if (!map->tileset) return;
  if (game) ResourceManager_ReleaseTexture(&game->resourceManager, map->tileset);
  else if (map->tileset->refs > 0) --map->tileset->refs;
  map->tileset = nullptr;
}

}  // namespace

void TileMapNode_SetTileset(TileMapNode* map, std::string_view path, GameContext* ctx) {
  if (!map) return;
  if (!ctx) ctx = map->gameContext;
  Game* game = ctx ? ctx->game : nullptr;
  release_tileset(map, game);
  // A new path drops the Aseprite resource; the same path keeps it and its version.
  if (path != map->tilesetPath && map->aseRes) {
    Ase_ReleaseResource(map->aseRes);
    map->aseRes = nullptr;
  }
  if (path != map->tilesetPath) map->aseVersion = 0;  // a new file is read again
  map->tilesetPath = Node_CopyString(map, path);
  // Bumped whether or not the load below succeeds, since the old texture is already gone.
  ++map->cacheVersion;
  if (path.empty() || !game || !Game_HasWindow()) return;
  ResourceManager* resources = &game->resourceManager;
  if (!resources->loadTexture) return;
  SharedTexture* texture = nullptr;
  if (!resources->loadTexture(resources, Project_ResolveAssetPath(ctx, map->tilesetPath), &texture)) return;
  map->tileset = texture;
}

// Lays the grid out first, so reads after a mapSize change see the re-fitted cells; coordinates
// outside the map read as -1, the same as an empty cell.
int32_t TileMapNode_Get(TileMapNode* map, int64_t column, int64_t row) {
  if (!map) return -1;
  TileMapNode_Layout(map);
  if (column < 0 || row < 0 || column >= map->mapSize[0] || row >= map->mapSize[1]) return -1;
  return map->tiles[(size_t)(row * map->mapSize[0] + column)];
}

void TileMapNode_Set(TileMapNode* map, int64_t column, int64_t row, int32_t tile) {
  if (!map) return;
  TileMapNode_Layout(map);
  if (column < 0 || row < 0 || column >= map->mapSize[0] || row >= map->mapSize[1]) return;
  int32_t& cell = map->tiles[(size_t)(row * map->mapSize[0] + column)];
  // Writing the value a cell already holds changes no version, so no chunk is redrawn.
  if (cell == tile) return;
  cell = tile;
  int64_t cw, ch;
  tilemap_chunk_cells(map, &cw, &ch);
  try {
    // Only the chunk holding the cell is invalidated. Example: with 32-pixel tiles a chunk holds
    // 16 x 16 cells, so the cell at column 40, row 5 bumps chunk (2, 0).
    ++map->chunkVer[TileMap_ChunkKey((int32_t)(column / cw), (int32_t)(row / ch))];
  } catch (const std::bad_alloc&) {
    ++map->cacheVersion;  // no room for the counter: every chunk is redrawn instead
  }
}

void TileMapNode_Fill(TileMapNode* map, int64_t column, int64_t row, int32_t tile) {
  if (!map) return;
  TileMapNode_Layout(map);
  int64_t columns = map->mapSize[0], rows = map->mapSize[1];
  if (column < 0 || row < 0 || column >= columns || row >= rows) return;
  int32_t target = map->tiles[(size_t)(row * columns + column)];
  if (target == tile) return;
  // Four-neighbour flood fill with an explicit stack from the temporary allocator, so large
  // regions add no call depth. Cells are tested when popped, so one pushed twice is skipped once
  // it has changed; the fill ends because every changed cell no longer equals target.
  std::pmr::vector<int64_t> stack(Temp_Allocator());
  stack.push_back(row * columns + column);
  while (!stack.empty()) {
    int64_t at = stack.back();
    stack.pop_back();
    if (map->tiles[(size_t)at] != target) continue;
    int64_t c = at % columns, r = at / columns;
    // Set per cell so the edit counter of each touched chunk is bumped.
    TileMapNode_Set(map, c, r, tile);
    if (c > 0) stack.push_back(at - 1);
    if (r > 0) stack.push_back(at - columns);
    if (c + 1 < columns) stack.push_back(at + 1);
    if (r + 1 < rows) stack.push_back(at + columns);
  }
}

// --- Geometry -------------------------------------------------------------------

namespace {

// A node-space point (pixels of the unscaled grid) in the world.
Vector2 grid_to_world(const TileMapNode* map, float x, float y) {
  // Scales first, with zero read as 1, then rotates by the node's rotation in degrees, then adds
  // the node's position.
  Vector2 s{TileCache_UnitIfZero(map->globalScale.x), TileCache_UnitIfZero(map->globalScale.y)};
  float px = x * s.x, py = y * s.y;
  if (map->globalRotation != 0) {
    float r = map->globalRotation * (float)(M_PI / 180.0);
    float c = std::cos(r), sn = std::sin(r);
    float rx = px * c - py * sn, ry = px * sn + py * c;
    px = rx;
    py = ry;
  }
  return Vector2{map->globalPosition.x + px, map->globalPosition.y + py};
}

}  // namespace

// Cells per chunk along each axis, at least one. Example: 48-pixel tiles give 10 cells (480
// pixels); tiles wider than 512 pixels give 1 cell.
void tilemap_chunk_cells(const TileMapNode* map, int64_t* cw, int64_t* ch) {
  int64_t tw = std::max<int64_t>(map->tileSize[0], 1), th = std::max<int64_t>(map->tileSize[1], 1);
  *cw = std::max<int64_t>(TILE_CHUNK_PIXELS / tw, 1);
  *ch = std::max<int64_t>(TILE_CHUNK_PIXELS / th, 1);
}

// Columns of tiles in the tileset texture; without a texture, 1.
int64_t tilemap_tileset_columns(const TileMapNode* map) {
  if (!map->tileset) return 1;
  int64_t width = (int64_t)SharedTexture_Size(map->tileset).x;
  return std::max<int64_t>(width / std::max<int64_t>(map->tileSize[0], 1), 1);
}

// Folds everything that changes a chunk's pixels into one number: the map-wide counter, the tile
// size, this chunk's edit count (0 when never edited) and the tileset's GPU id.
uint64_t tilemap_chunk_version(const TileMapNode* map, int32_t cx, int32_t cy) {
  auto found = map->chunkVer.find(TileMap_ChunkKey(cx, cy));
  uint64_t edits = found == map->chunkVer.end() ? 0 : (uint64_t)found->second;
  uint64_t textureId = map->tileset ? map->tileset->gpu.id : 0;
  return (uint64_t)map->cacheVersion * 1000003u + (uint64_t)map->tileSize[0] * 131u + (uint64_t)map->tileSize[1] +
         edits * 0x9E3779B97F4A7C15ull + textureId * 7919u;
}

TileMap_Cells tilemap_visible_cells(const TileMapNode* map, const Rectangle* view) {
  int64_t columns = map->mapSize[0], rows = map->mapSize[1];
  TileMap_Cells all{0, 0, columns, rows};
  Vector2 s{TileCache_UnitIfZero(map->globalScale.x), TileCache_UnitIfZero(map->globalScale.y)};
  // Without a view, with rotation or with a flipped axis, the whole grid counts as visible.
  if (!view || map->globalRotation != 0 || s.x < 0 || s.y < 0) return all;
  double cellW = (double)map->tileSize[0] * s.x, cellH = (double)map->tileSize[1] * s.y;
  if (cellW <= 0 || cellH <= 0) return all;
  double ox = map->globalPosition.x, oy = map->globalPosition.y;
  auto clamp_to = [](double v, int64_t hi) { return (int64_t)std::clamp(v, 0.0, (double)hi); };
  TileMap_Cells out;
  // The range is half-open. Example: origin 0, 32-pixel cells and a view at x 100, width 200 give
  // c0 = floor(3.125) = 3 and c1 = ceil(9.375) = 10, both clamped to the map.
  out.c0 = clamp_to(std::floor((view->x - ox) / cellW), columns);
  out.r0 = clamp_to(std::floor((view->y - oy) / cellH), rows);
  out.c1 = clamp_to(std::ceil((view->x + view->width - ox) / cellW), columns);
  out.r1 = clamp_to(std::ceil((view->y + view->height - oy) / cellH), rows);
  return out;
}

// World mode places cells with the node's scale, rotation and tint. ChunkLocal mode draws them
// unscaled, untinted and unrotated, at pixels relative to the chunk's first cell; the tint is then
// applied once when the chunk is drawn.
void draw_cells(const TileMapNode* map, int64_t columns, const TileMap_Cells& cells, TileMap_DrawMode mode,
                int64_t chunkColumn, int64_t chunkRow) {
  if (!map->tileset) return;
  Texture2D texture = map->tileset->gpu;
  Vector2 base = SharedTexture_SourcePosition(map->tileset);
  float tw = (float)map->tileSize[0], th = (float)map->tileSize[1];
  int64_t n = std::max<int64_t>(columns, 1);
  int64_t width = map->mapSize[0];
  bool world = mode == TileMap_DrawMode::World;
  Vector2 s{TileCache_UnitIfZero(map->globalScale.x), TileCache_UnitIfZero(map->globalScale.y)};
  Vector2 size = world ? Vector2{tw * s.x, th * s.y} : Vector2{tw, th};
  Color tint = world ? map->tint : WHITE;
  float rotation = world ? map->globalRotation : 0;
  for (int64_t row = cells.r0; row < cells.r1; ++row) {
    // Rows are indexed with the map width, so cells must lie inside mapSize.
    const int32_t* line = map->tiles.data() + row * width;
    for (int64_t column = cells.c0; column < cells.c1; ++column) {
      int32_t t = line[column];
      if (t < 0) continue;
      // Tile t sits at column t % n, row t / n of the tileset. Example: 8 columns and t = 19 give
      // column 3, row 2.
      Rectangle source{base.x + (float)(t % n) * tw, base.y + (float)(t / n) * th, tw, th};
      Vector2 at = world ? grid_to_world(map, (float)column * tw, (float)row * th)
                         : Vector2{(float)(column - chunkColumn) * tw, (float)(row - chunkRow) * th};
      DrawTexturePro(texture, source, Rectangle{at.x, at.y, size.x, size.y}, Vector2{0, 0}, rotation, tint);
    }
  }
}

// --- Chunks and drawing -----------------------------------------------------------

namespace {

// Owner and layer are both the map and the load generation is 0, so a map's keys differ only by
// chunk coordinates.
Tile_Chunk_Key chunk_key(const TileMapNode* map, int64_t cx, int64_t cy) {
  return Tile_Chunk_Key{map, map, 0, (int32_t)cx, (int32_t)cy};
}

// The builder handed to the chunk cache: the chunk's cells at chunk-local pixels.
void tile_map_chunk_builder(void* data, const Tile_Chunk_Key& key) {
  auto* map = static_cast<TileMapNode*>(data);
  int64_t cw, ch;
  tilemap_chunk_cells(map, &cw, &ch);
  // A chunk at the map edge may be partial: cells stop at the edge and the rest of the texture
  // stays transparent.
  int64_t c0 = (int64_t)key.cx * cw, r0 = (int64_t)key.cy * ch;
  TileMap_Cells cells{c0, r0, std::min(c0 + cw, map->mapSize[0]), std::min(r0 + ch, map->mapSize[1])};
  draw_cells(map, tilemap_tileset_columns(map), cells, TileMap_DrawMode::ChunkLocal, c0, r0);
}

// A texture with id 0 counts as no tileset.
bool has_tileset(const TileMapNode* map) { return map->tileset && map->tileset->gpu.id != 0; }

}  // namespace

void TileMapNode_PrepareChunks(TileMapNode* map, Rectangle view) {
  if (!map || !has_tileset(map)) return;
  TileMapNode_Layout(map);
  TileMap_Cells cells = tilemap_visible_cells(map, &view);
  // Small visible areas are left to direct drawing; TileMapNode_Render applies the same threshold
  // to its own view before asking for chunks.
  if (cells.Count() < TILE_CACHE_MIN_CELLS) return;
  int64_t cw, ch;
  tilemap_chunk_cells(map, &cw, &ch);
  // Every texture has the full chunk size even at the map edge, so a rebuild finds the size
  // unchanged and reuses the texture.
  int32_t width = (int32_t)(cw * map->tileSize[0]), height = (int32_t)(ch * map->tileSize[1]);
  // Example: visible rows 10 to 39 with 16 rows per chunk cover chunk rows 10 / 16 = 0 through 39
  // / 16 = 2.
  for (int64_t cy = cells.r0 / ch; cy <= (cells.r1 - 1) / ch; ++cy) {
    for (int64_t cx = cells.c0 / cw; cx <= (cells.c1 - 1) / cw; ++cx) {
      TileCache_Ensure(chunk_key(map, cx, cy), tilemap_chunk_version(map, (int32_t)cx, (int32_t)cy), width, height,
                       tile_map_chunk_builder, map);
    }
  }
}

void TileMapNode_Render(Node* node, GameContext* ctx) {
  auto* map = static_cast<TileMapNode*>(node);
  TileMapNode_SyncAseprite(map, ctx);
  if (!node->renderable || !has_tileset(map) || !Game_HasWindow()) return;
  TileMapNode_Layout(map);
  // With culling off no view is passed, so the whole grid counts as visible.
  TileMap_Cells visible = tilemap_visible_cells(map, renderView.culling ? &renderView.rect : nullptr);
  if (visible.Count() == 0) return;
  int64_t columns = tilemap_tileset_columns(map);
  // A material or a small visible area draws cell by cell; the preparation skips both, so no
  // chunks exist for them.
  if (node->material || visible.Count() < TILE_CACHE_MIN_CELLS) {
    draw_cells(map, columns, visible, TileMap_DrawMode::World);
    return;
  }
  int64_t cw, ch;
  tilemap_chunk_cells(map, &cw, &ch);
  float tw = (float)map->tileSize[0], th = (float)map->tileSize[1];
  Vector2 s{TileCache_UnitIfZero(node->globalScale.x), TileCache_UnitIfZero(node->globalScale.y)};
  std::pmr::vector<TileMap_Cells> missed(Temp_Allocator());
  // Chunks hold premultiplied colour, so they need the premultiplied blend mode.
  BeginBlendMode(BLEND_ALPHA_PREMULTIPLY);
  for (int64_t cy = visible.r0 / ch; cy <= (visible.r1 - 1) / ch; ++cy) {
    for (int64_t cx = visible.c0 / cw; cx <= (visible.c1 - 1) / cw; ++cx) {
      int64_t c0 = cx * cw, r0 = cy * ch;
      // An edge chunk is drawn only as far as the map reaches, from the matching top-left part of
      // its texture.
      float cols = (float)std::min(cw, map->mapSize[0] - c0), rows = (float)std::min(ch, map->mapSize[1] - r0);
      Vector2 at = grid_to_world(map, (float)c0 * tw, (float)r0 * th);
      Rectangle dest{at.x, at.y, cols * tw * s.x, rows * th * s.y};
      if (TileCache_Draw(chunk_key(map, cx, cy), tilemap_chunk_version(map, (int32_t)cx, (int32_t)cy), map->tint,
                         Rectangle{0, 0, cols * tw, rows * th}, dest, node->globalRotation, 1.0f)) {
        continue;
      }
      // A refused chunk is kept clipped to the visible range and drawn cell by cell after the
      // blend mode ends, because single cells are not premultiplied.
      missed.push_back(TileMap_Cells{std::max(c0, visible.c0), std::max(r0, visible.r0),
                                     std::min(c0 + cw, visible.c1), std::min(r0 + ch, visible.r1)});
    }
  }
  EndBlendMode();
  for (const TileMap_Cells& cells : missed) draw_cells(map, columns, cells, TileMap_DrawMode::World);
}

// --- Colliders, Aseprite layers, lifecycle -----------------------------------------

void TileMapNode_BuildColliders(TileMapNode* map, GameContext* ctx) {
  if (!map) return;
  // The context's scene is preferred, else the scene of the node's own context.
  Scene* scene = ctx && ctx->scene ? ctx->scene : map->gameContext ? map->gameContext->scene : nullptr;
  if (!scene || !scene->manager) return;
  TileMapNode_Layout(map);
  // The previous body is removed and the queues are processed at once, so it is gone before the
  // new body is created.
  if (map->staticBody && Node_IsAlive(map->staticBody) && !map->staticBody->removing) {
    SceneRemoveNode(scene, map->staticBody);
    ProcessNodeQueues(scene->manager, ctx);
  }
  map->staticBody = nullptr;
  char name[256];
  // The name is cut to 200 bytes so the suffix fits the buffer.
  std::snprintf(name, sizeof name, "%.*s_Colliders", (int)std::min<size_t>(map->name.size(), 200), map->name.data());
  StaticBodyNode* body = StaticBodyNode_Create(scene, name, map);
  if (!body) return;
  body->position = Vector2{0, 0};
  body->transient = true;
  if (ctx) body->gameContext = ctx;
  map->staticBody = body;
  float tw = (float)map->tileSize[0], th = (float)map->tileSize[1];
  int64_t columns = map->mapSize[0];
  try {
    for (int64_t row = 0; row < map->mapSize[1]; ++row) {
      const int32_t* line = map->tiles.data() + row * columns;
      // Each horizontal run of non-empty cells becomes one box centred on the run. Example:
      // 32-pixel tiles and cells 2 to 4 of row 1 filled give a 96 x 32 box at offset (112, 48).
      for (int64_t c0 = 0; c0 < columns;) {
        if (line[c0] < 0) {
          ++c0;
          continue;
        }
        int64_t c1 = c0 + 1;
        while (c1 < columns && line[c1] >= 0) ++c1;
        float runWidth = (float)(c1 - c0) * tw;
        PhysicsShape box = PhysicsShape_Default(&body->allocator, PhysicsShapeType::Box, Vector2{runWidth, th});
        box.offset = Vector2{(float)c0 * tw + runWidth / 2, (float)row * th + th / 2};
        body->shapes.push_back(std::move(box));
        c0 = c1;
      }
    }
  } catch (const std::bad_alloc&) {
    // The body keeps the boxes added before the allocation failed.
    Log_Error("TileMap %.*s: out of memory building colliders", (int)map->name.size(), map->name.data());
  }
}

namespace {

// The file's layer into the map; true when the grid changed.
bool sync_aseprite_layer(TileMapNode* map, GameContext* ctx) {
  // The resource is loaded once per path. A failed load is remembered in aseVersion so it is not
  // retried every frame; a fresh resource gets -1 so its current version is read below.
  Game* game = ctx->game;
  if (!map->aseRes) {
    if (map->aseVersion == TILEMAP_ASE_LOAD_FAILED) return false;  // reported once; a new path tries again
    map->aseRes = ResourceManager_LoadAseprite(&game->resourceManager, Project_ResolveAssetPath(ctx, map->tilesetPath));
    if (!map->aseRes) {
      map->aseVersion = TILEMAP_ASE_LOAD_FAILED;
      return false;
    }
    map->aseVersion = -1;
  }
  if (map->aseVersion == map->aseRes->version) return false;
  map->aseVersion = map->aseRes->version;
  // Copied into std::string for the null-terminated %s formatting below.
  std::string name(map->name), path(map->tilesetPath), layer(map->asepriteLayer);
  Ase_TilemapGrid grid;
  const char* error = nullptr;
  if (!Ase_TilemapLayerGrid(map->aseRes->doc, layer, &grid, &error)) {
    if (error) Log_Error("TileMap %s: %s: %s", name.c_str(), path.c_str(), error);
    else Script_Problem(SCRIPT_WARNING, "TileMap %s: %s has no tilemap layer \"%s\"", name.c_str(), path.c_str(), layer.c_str());
    return false;
  }
  // The old tileset is released only after the grid was read, so a failed read keeps the current
  // tiles and picture.
  release_tileset(map, game);
  char key[1024];
  // The key holds path, layer and resource version, so each version of the file gets its own key.
  std::snprintf(key, sizeof key, "%s#tileset:%s:%lld", path.c_str(), layer.c_str(), (long long)map->aseRes->version);
  map->tileset = ResourceManager_TextureFromImage(&game->resourceManager, key, grid.image);
  // Point filtering keeps hard pixel edges when tiles are scaled.
  if (map->tileset && map->tileset->gpu.id != 0) SetTextureFilter(map->tileset->gpu, TEXTURE_FILTER_POINT);
  UnloadImage(grid.image);

  map->tileSize[0] = grid.tileW;
  map->tileSize[1] = grid.tileH;
  // The map spans the layer's cels shifted by their offset; an empty layer gives a side of one
  // cell.
  map->mapSize[0] = grid.celColumns > 0 ? grid.celColumns + grid.offsetColumn : 1;
  map->mapSize[1] = grid.celRows > 0 ? grid.celRows + grid.offsetRow : 1;
  map->tiles.clear();  // laid out afresh: every cell empty
  // Cleared cells and a zero builtSize make Layout build an all-empty grid of the new size.
  map->builtSize[0] = map->builtSize[1] = 0;
  TileMapNode_Layout(map);
  for (int64_t row = 0; row < grid.celRows; ++row) {
    for (int64_t column = 0; column < grid.celColumns; ++column) {
      int64_t c = column + grid.offsetColumn, r = row + grid.offsetRow;
      if (c >= map->mapSize[0] || r >= map->mapSize[1]) continue;  // beyond the largest map
      map->tiles[(size_t)(r * map->mapSize[0] + c)] = grid.cells[(size_t)(row * grid.celColumns + column)];
    }
  }
  ++map->cacheVersion;
  return true;
}

}  // namespace

void TileMapNode_SyncAseprite(TileMapNode* map, GameContext* ctx) {
  // Acts only for a named layer on a path ending in .aseprite or .ase, case ignored, with a window
  // and a game.
  if (!map || map->asepriteLayer.empty() || !Game_HasWindow()) return;
  if (!ctx) ctx = map->gameContext;
  if (!ctx || !ctx->game) return;
  if (!Text_EndsWithFold(map->tilesetPath, ".aseprite") && !Text_EndsWithFold(map->tilesetPath, ".ase")) return;
  if (!sync_aseprite_layer(map, ctx)) return;
  // Rebuilt here only once the node is ready; before that, TileMapNode_Ready builds the colliders
  // itself.
  if (map->solid && map->isReady) TileMapNode_BuildColliders(map, ctx);
}

void TileMapNode_Ready(Node* node, GameContext* ctx) {
  auto* map = static_cast<TileMapNode*>(node);
  TileMapNode_SyncAseprite(map, ctx);
  if (map->solid) TileMapNode_BuildColliders(map, ctx);
}

void TileMapNode_Destroy(Node* node, GameContext* ctx) {
  auto* map = static_cast<TileMapNode*>(node);
  if (!ctx) ctx = node->gameContext;
  // Chunks are evicted first because their keys hold this map's address.
  TileCache_Evict(map);
  Nav_Forget(map);  // the navigation grid baked from this map
  release_tileset(map, ctx ? ctx->game : nullptr);
  if (map->aseRes) Ase_ReleaseResource(map->aseRes);
  map->aseRes = nullptr;
  // The collider body is only forgotten here, not removed.
  map->staticBody = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

// Starts as a 20 x 12 grid of 32-pixel tiles, laid out at once so the grid holds 240 empty cells
// before any hook runs.
Node* factory_tilemap(Scene* scene, Node* parent) {
  auto* node = Kind_New<TileMapNode>(scene, "TileMap");
  if (!node) return nullptr;
  node->tileSize[0] = 32;
  node->tileSize[1] = 32;
  node->mapSize[0] = 20;
  node->mapSize[1] = 12;
  node->tint = KIND_WHITE;
  TileMapNode_Layout(node);
  node->render = TileMapNode_Render;
  node->ready = TileMapNode_Ready;
  node->onDestroy = TileMapNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

bool tile_map_bounds(Node* node, Rectangle* out) {
  auto* m = static_cast<TileMapNode*>(node);
  Vector2 s = node->globalScale;
  float sx = s.x == 0 ? 1 : s.x, sy = s.y == 0 ? 1 : s.y;
  // A negative scale gives a negative width or height, which the anchor below accounts for.
  float w = (float)m->mapSize[0] * (float)m->tileSize[0] * sx, h = (float)m->mapSize[1] * (float)m->tileSize[1] * sy;
  // The (0, 0) corner in node space sits at the position; a flipped axis
  // extends the other way.
  Vector2 anchor{w < 0 ? std::fabs(w) : 0, h < 0 ? std::fabs(h) : 0};
  *out = Kind_TurnedBox(node->globalPosition, std::fabs(w), std::fabs(h), anchor, node->globalRotation);
  return true;
}

constexpr std::string_view TILE_MAP_KEYWORDS[] = {"tilemap"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "tilemap": the tileset, the sizes and the cells as runs of equal values.

namespace {

// Cells are written as [count, value] pairs of equal neighbours in row order. Example: -1, -1, -1,
// 5, 5 become [[3, -1], [2, 5]].
void write_tile_map(Json_Writer* w, Node* node, bool* first) {
  auto* map = static_cast<TileMapNode*>(node);
  // Laid out first so the written cells match map_size.
  TileMapNode_Layout(map);
  Json_Key(w, "tilemap", first);
  w->builder.append("{\"tileset\": ");
  Json_String(w, asset_rel(map, map->tilesetPath));
  w->builder.append(", \"tile_size\": ");
  sb_write_int_pair(w, map->tileSize);
  w->builder.append(", \"map_size\": ");
  sb_write_int_pair(w, map->mapSize);
  w->builder.append(", \"data\": [");
  const std::pmr::vector<int32_t>& cells = map->tiles;
  for (size_t at = 0; at < cells.size();) {
    size_t end = at + 1;
    while (end < cells.size() && cells[end] == cells[at]) ++end;
    if (at > 0) w->builder.append(", ");
    w->builder.push_back('[');
    sb_write_int(w, (int64_t)(end - at));
    w->builder.append(", ");
    sb_write_int(w, cells[at]);
    w->builder.push_back(']');
    at = end;
  }
  w->builder.append("]}");
}

// Rebuilds the grid from scratch: tile sides of at least 1, the map size clamped, an all-empty
// grid, the tileset, then the runs.
void read_tile_map(Node* node, const JsonValue* record, GameContext* ctx) {
  auto* map = static_cast<TileMapNode*>(node);
  const JsonValue* block = Json_Get(record, "tilemap");
  if (!block || block->kind != JsonKind::Object) return;
  int64_t tileSize[2], mapSize[2];
  sb_int_pair(block, "tile_size", map->tileSize, tileSize);
  sb_int_pair(block, "map_size", map->mapSize, mapSize);
  map->tileSize[0] = std::max<int64_t>(tileSize[0], 1);
  map->tileSize[1] = std::max<int64_t>(tileSize[1], 1);
  // The grid is capped before anything is allocated for it.
  TileMapNode_ClampMapSize(mapSize);
  map->mapSize[0] = mapSize[0];
  map->mapSize[1] = mapSize[1];
  map->builtSize[0] = 0;
  map->builtSize[1] = 0;
  map->tiles.clear();
  TileMapNode_Layout(map);
  std::string_view tileset = sj_string(block, "tileset", "");
  if (!tileset.empty()) TileMapNode_SetTileset(map, tileset, ctx);
  if (const JsonValue* data = sj_arr(block, "data")) {
    int64_t cellCount = (int64_t)map->tiles.size();
    int64_t index = 0;
    for (const JsonValue& run : *data) {
      // Malformed runs and non-positive lengths are skipped and use no cells; values outside the
      // int32 range are clamped to it.
      if (run.kind != JsonKind::Array || run.count < 2) continue;
      int64_t length = sb_int_at(&run, 0);
      if (length <= 0) continue;
      int32_t value = (int32_t)std::clamp<int64_t>(sb_int_at(&run, 1), INT32_MIN, INT32_MAX);
      // A run longer than the cells left stops at the end of the grid; comparing against the
      // remaining count keeps index + length from overflowing for a huge length.
      int64_t stop = length >= cellCount - index ? cellCount : index + length;
      std::fill(map->tiles.begin() + index, map->tiles.begin() + stop, value);
      index = stop;
      // Once the grid is full, later runs have nowhere to go.
      if (index >= cellCount) break;
    }
    // Bumped so every chunk is redrawn from the loaded cells.
    ++map->cacheVersion;
  }
}

}  // namespace

// Connects the tile map kind to the registry: creation, bounds, and the "tilemap" block of scene
// files.
constexpr Node_KindHooks TILE_MAP_NODE_KIND{
    .factory = factory_tilemap,
    .keywords = TILE_MAP_KEYWORDS,
    .bounds = tile_map_bounds,
    .writeBlock = write_tile_map,
    .readBlock = read_tile_map,
    .scriptTypeName = "TileMapNode",
};
