/*
 * Bakes a region's grid of blocked cells from the scene and lets scripts block and reopen cells
 * over it. NavRegion_Bake picks the cell size through bake_cell_size, allocates a fresh zeroed
 * byte grid, carries script-blocked cells over when the column and row counts are unchanged, then
 * walks the scene's nodes and marks cells under solid tile maps, LDtk Solid IntGrid cells and
 * static body shapes as BAKED. Tile and LDtk cells go through region_block_rect, which selects
 * cells by their centres, while static bodies test each candidate cell centre against the shape in
 * the shape's own frame. Each bake and each NavRegion_SetBlocked call raises bakeVersion. The
 * Ready hook bakes once, the Destroy hook frees the grid, and the registry row's factory sets the
 * defaults.
 */
#include "engine/physics/navigation_region_node.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/base/log.h"
#include "engine/core/node_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/physics/navigation.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/script/script_manager.h"

// Registers the node's fields with the type system; the five settings carry editor tags with their
// bounds, while the baked state below them carries an empty tag.
TOVEK_RECORD(NavigationRegionNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(size, R"(gui:"true" min:"16" max:"20000")"),
             TOVEK_FIELD(cellSize, R"(gui:"true" min:"2" max:"256")"),
             TOVEK_FIELD(usePhysics, R"(gui:"true")"),
             TOVEK_FIELD(useTileMaps, R"(gui:"true")"),
             TOVEK_FIELD(useLdtk, R"(gui:"true")"),
             TOVEK_FIELD(cells, ""),
             TOVEK_FIELD(blocked, ""),
             TOVEK_FIELD(baked, ""),
             TOVEK_FIELD(bakeVersion, ""),
             TOVEK_FIELD(bakedAt, ""),
             TOVEK_FIELD(bakedCellSize, ""));

// The node managers keep these nodes in a list of their own.
static const bool navigation_region_node_listed =
    (NodeManager_RegisterListKind(TypeId_Of<NavigationRegionNode>(), NodeManager_List::NavRegions), true);

namespace {

// The two nonzero markers let a rebake keep what a script blocked, and let NavRegion_SetBlocked
// reopen only its own cells and never a baked wall.
constexpr uint8_t BAKED = 1;
constexpr uint8_t SCRIPTED = 2;

// Projects p onto the segment, clamps the parameter to [0, 1] and measures to that point; a
// zero-length segment measures to a. Example: p (5, 3), a (0, 0), b (10, 0) gives t 0.5 and
// distance 3.
float segment_distance(Vector2 p, Vector2 a, Vector2 b) {
  Vector2 ab{b.x - a.x, b.y - a.y};
  float len2 = ab.x * ab.x + ab.y * ab.y;
  float t = len2 > 0 ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
  return Nav_Length(Vector2{p.x - a.x - ab.x * t, p.y - a.y - ab.y * t});
}

// Crossing-number test against the outline.
bool inside_outline(Vector2 p, const Vector2* v, int64_t count) {
  bool inside = false;
  for (int64_t i = 0, j = count - 1; i < count; j = i++) {
    // Toggles for each edge that straddles the horizontal line through p and crosses it to the
    // right of p; the straddle test guarantees the two y values differ, so the division is never
    // by zero. A count of 0 runs no edge and gives false.
    if ((v[i].y > p.y) != (v[j].y > p.y) && p.x < (v[j].x - v[i].x) * (p.y - v[i].y) / (v[j].y - v[i].y) + v[i].x) {
      inside = !inside;
    }
  }
  return inside;
}

// The cell index range [lo, hi] of a world span along one axis, clamped.
void cell_span(float lo, float hi, float origin, float cell, int64_t count, int64_t* first, int64_t* last) {
  *first = std::max<int64_t>(0, Nav_Floor((lo - origin) / cell));
  *last = std::min<int64_t>(count - 1, Nav_Floor((hi - origin) / cell));
}

// Whether a point in the shape's own frame lies in the shape.
bool shape_hits(const PhysicsShape& shape, Vector2 p, float cell) {
  // p has already been rotated and divided by the body's scale, so radii and sizes are compared
  // unscaled. Segments and chains have no area and count as hit within half a cell, and a rounded
  // box is tested as its plain box.
  switch (shape.type) {
    case PhysicsShapeType::Circle: return Nav_Length(p) <= shape.radius;
    case PhysicsShapeType::Capsule: return segment_distance(p, shape.point1, shape.point2) <= shape.radius;
    case PhysicsShapeType::Polygon:
      return inside_outline(p, shape.vertices, std::clamp<int64_t>(shape.vertexCount, 0, PHYSICS_SHAPE_MAX_VERTICES));
    case PhysicsShapeType::Segment: return segment_distance(p, shape.point1, shape.point2) <= cell / 2;
    case PhysicsShapeType::Chain: {
      const auto& points = shape.chainPoints;
      for (size_t i = 0; i + 1 < points.size(); ++i) {
        if (segment_distance(p, points[i], points[i + 1]) <= cell / 2) return true;
      }
      return shape.isLoop && points.size() > 2 && segment_distance(p, points.back(), points.front()) <= cell / 2;
    }
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: return std::fabs(p.x) <= shape.size.x / 2 && std::fabs(p.y) <= shape.size.y / 2;
  }
  return false;
}

// Half the extent of a box around the shape's centre that holds it.
float shape_extent(const PhysicsShape& shape, Vector2 s, float cell) {
  // Taking the larger scale axis over-covers non-uniformly scaled round shapes, so the span is
  // never too small; boxes use their exact scaled half-diagonal instead.
  float m = std::max(s.x, s.y);
  switch (shape.type) {
    case PhysicsShapeType::Circle: return m * shape.radius;
    case PhysicsShapeType::Capsule:
      return m * (std::max(Nav_Length(shape.point1), Nav_Length(shape.point2)) + shape.radius);
    case PhysicsShapeType::Polygon: {
      float e = 0;
      for (int64_t i = 0; i < std::clamp<int64_t>(shape.vertexCount, 0, PHYSICS_SHAPE_MAX_VERTICES); ++i) {
        e = std::max(e, Nav_Length(shape.vertices[i]));
      }
      return m * e;
    }
    case PhysicsShapeType::Segment: return m * std::max(Nav_Length(shape.point1), Nav_Length(shape.point2)) + cell / 2;
    case PhysicsShapeType::Chain: {
      float e = 0;
      for (Vector2 p : shape.chainPoints) e = std::max(e, Nav_Length(p));
      return m * e + cell / 2;
    }
    case PhysicsShapeType::Box:
    case PhysicsShapeType::RoundedBox: return Nav_Length(Vector2{shape.size.x * s.x, shape.size.y * s.y}) / 2;
  }
  return 0;
}

// Marks every open cell whose centre falls inside one of the body's shapes. Each shape's centre c
// is its offset, mirrored by the signed scale and rotated by the body's rotation, plus the body
// position; shape_extent bounds the square of cells to test. Each candidate centre is moved into
// the shape's frame by subtracting c, rotating by minus the combined angle and dividing by the
// scale's magnitude.
void block_static_body(NavigationRegionNode* region, StaticBodyNode* body) {
  float cell = region->bakedCellSize;
  Vector2 s{std::fabs(body->globalScale.x), std::fabs(body->globalScale.y)};
  // A zero scale axis is treated as 1 so the division by s below never divides by zero.
  if (s.x == 0) s.x = 1;
  if (s.y == 0) s.y = 1;
  Vector2 signedScale{body->globalScale.x == 0 ? 1 : body->globalScale.x,
                      body->globalScale.y == 0 ? 1 : body->globalScale.y};
  for (const PhysicsShape& shape : body->shapes) {
    Vector2 local =
        Nav_Rotate(Vector2{shape.offset.x * signedScale.x, shape.offset.y * signedScale.y}, body->globalRotation);
    Vector2 c{body->globalPosition.x + local.x, body->globalPosition.y + local.y};
    float angle = body->globalRotation + shape.rotation;
    float e = shape_extent(shape, s, cell);
    int64_t x0, x1, y0, y1;
    cell_span(c.x - e, c.x + e, region->bakedAt.x, cell, region->cells[0], &x0, &x1);
    cell_span(c.y - e, c.y + e, region->bakedAt.y, cell, region->cells[1], &y0, &y1);
    for (int64_t y = y0; y <= y1; ++y) {
      for (int64_t x = x0; x <= x1; ++x) {
        uint8_t& value = region->blocked[x + y * region->cells[0]];
        // Cells already marked are skipped, which keeps SCRIPTED markers and saves the shape test.
        if (value != 0) continue;
        Vector2 centre{region->bakedAt.x + ((float)x + 0.5f) * cell - c.x,
                       region->bakedAt.y + ((float)y + 0.5f) * cell - c.y};
        Vector2 p = Nav_Rotate(centre, -angle);
        if (shape_hits(shape, Vector2{p.x / s.x, p.y / s.y}, cell)) value = BAKED;
      }
    }
  }
}

// Tiles are stored row-major with mapSize[0] columns (at least 1); a negative entry is an empty
// tile, and entries past mapSize[1] rows end the walk. Example: with 4 columns, entry 5 is column
// 1, row 1. Only the tile's corner is rotated; the tile itself is blocked as an axis-aligned
// rectangle, and min/max order the corners when the scale is negative.
void block_tile_map(NavigationRegionNode* region, TileMapNode* map) {
  int64_t cols = std::max<int64_t>(1, map->mapSize[0]);
  float sx = map->globalScale.x == 0 ? 1 : map->globalScale.x;
  float sy = map->globalScale.y == 0 ? 1 : map->globalScale.y;
  Vector2 size{(float)map->tileSize[0] * sx, (float)map->tileSize[1] * sy};
  for (size_t i = 0; i < map->tiles.size(); ++i) {
    if (map->tiles[i] < 0) continue;
    int64_t col = (int64_t)i % cols, row = (int64_t)i / cols;
    if (row >= map->mapSize[1]) break;
    Vector2 corner = Nav_Rotate(Vector2{(float)col * size.x, (float)row * size.y}, map->globalRotation);
    corner = Vector2{map->globalPosition.x + corner.x, map->globalPosition.y + corner.y};
    Vector2 far{corner.x + size.x, corner.y + size.y};
    region_block_rect(region, Vector2{std::min(corner.x, far.x), std::min(corner.y, far.y)},
                      Vector2{std::max(corner.x, far.x), std::max(corner.y, far.y)});
  }
}

// Each active level is placed at its world coordinates in world mode, else at the node's origin,
// scaled and offset by the node's position; no rotation is applied. Only IntGrid layers count, and
// only nonzero values whose collision rule is Solid block. Example: with cWid 10, entry 23 is
// column 3, row 2, at layer.offset plus (3g, 2g) before scaling.
void block_ldtk(NavigationRegionNode* region, LdtkLevelNode* node) {
  Vector2 scale = node->globalScale;
  for (LdtkLevel* level : node->activeLevels) {
    if (!level) continue;
    Vector2 offset = node->worldMode ? Vector2{(float)level->worldX, (float)level->worldY} : Vector2{0, 0};
    Vector2 base{offset.x * scale.x + node->globalPosition.x, offset.y * scale.y + node->globalPosition.y};
    for (const LdtkLayerInstance& layer : level->layers) {
      if (layer.type != LdtkLayerType::IntGrid || layer.cWid < 1 || layer.intGrid.empty()) continue;
      float g = (float)layer.gridSize;
      for (size_t k = 0; k < layer.intGrid.size(); ++k) {
        int64_t value = layer.intGrid[k];
        if (value == 0) continue;
        if (LdtkLevelNode_CollisionRule(node, layer.identifier, value).type != LdtkCollisionType::Solid) continue;
        Vector2 corner{scale.x * (layer.offset.x + g * (float)((int64_t)k % layer.cWid)) + base.x,
                       scale.y * (layer.offset.y + g * (float)((int64_t)k / layer.cWid)) + base.y};
        Vector2 far{corner.x + g * scale.x, corner.y + g * scale.y};
        region_block_rect(region, Vector2{std::min(corner.x, far.x), std::min(corner.y, far.y)},
                          Vector2{std::max(corner.x, far.x), std::max(corner.y, far.y)});
      }
    }
  }
}

// The cell size a bake uses: `cellSize`, grown until the region holds at
// most NAV_MAX_CELLS cells (one warning when it has to grow).
float bake_cell_size(NavigationRegionNode* region, int64_t* cols, int64_t* rows) {
  // Sizes and cells from a file may be anything; keep them finite and positive.
  float c = std::isfinite(region->cellSize) ? std::max(region->cellSize, 1.0f) : 1.0f;
  // Sizes are clamped to [0, 1e7] px; a zero size still gets one column and one row from count,
  // and a cell size below 1 or not finite becomes 1.
  float w = std::isfinite(region->size.x) ? std::clamp(region->size.x, 0.0f, 1e7f) : 0.0f;
  float h = std::isfinite(region->size.y) ? std::clamp(region->size.y, 0.0f, 1e7f) : 0.0f;
  auto count = [&](float cell) {
    *cols = std::max<int64_t>(1, (int64_t)std::ceil(w / cell));
    *rows = std::max<int64_t>(1, (int64_t)std::ceil(h / cell));
  };
  count(c);
  if (*cols * *rows <= NAV_MAX_CELLS) return c;
  int64_t asked[2] = {*cols, *rows};
  // The cell count falls with the square of the cell size, so growing by the square root of the
  // excess lands close: four times too many cells doubles the cell. Rounding up in count can still
  // leave too many, so the loop grows the cell by 1% until the grid fits.
  float grown = c * std::sqrt((float)(*cols * *rows) / (float)NAV_MAX_CELLS);
  for (count(grown); *cols * *rows > NAV_MAX_CELLS; count(grown)) grown *= 1.01f;
  Log_Warning("Navigation region %s: %lld x %lld cells of %g px are more than %lld; cells of %g px are used",
              Node_Describe(region).c_str(), (long long)asked[0], (long long)asked[1], (double)c,
              (long long)NAV_MAX_CELLS, (double)grown);
  return grown;
}

}  // namespace

// Before the first bake the grid is null and nothing happens. cell_span floors both bounds, so it
// can include cells whose centre lies outside the rectangle; the centre checks drop them. Example:
// cell 16, bakedAt.x 0, min.x 10, max.x 20 spans cells 0 and 1, whose centres 8 and 24 are both
// outside, so no cell is blocked. A rectangle wholly outside the grid gives an empty span.
void region_block_rect(NavigationRegionNode* region, Vector2 min, Vector2 max) {
  if (!region->blocked) return;
  float cell = region->bakedCellSize;
  int64_t x0, x1, y0, y1;
  cell_span(min.x, max.x, region->bakedAt.x, cell, region->cells[0], &x0, &x1);
  cell_span(min.y, max.y, region->bakedAt.y, cell, region->cells[1], &y0, &y1);
  for (int64_t y = y0; y <= y1; ++y) {
    float cy = region->bakedAt.y + ((float)y + 0.5f) * cell;
    if (cy < min.y || cy > max.y) continue;
    for (int64_t x = x0; x <= x1; ++x) {
      float cx = region->bakedAt.x + ((float)x + 0.5f) * cell;
      uint8_t& value = region->blocked[x + y * region->cells[0]];
      if (value == 0 && cx >= min.x && cx <= max.x) value = BAKED;
    }
  }
}

void NavRegion_Bake(NavigationRegionNode* region, GameContext* ctx) {
  if (!region) return;
  int64_t cols = 0, rows = 0;
  float cell = bake_cell_size(region, &cols, &rows);
  // The new grid is value-initialised to all open; a failed allocation leaves the previous grid
  // and its size untouched.
  auto* cells = new (std::nothrow) uint8_t[(size_t)(cols * rows)]();
  if (!cells) {
    Log_Warning("Navigation region %s: no memory for %lld cells; the old grid is kept",
                Node_Describe(region).c_str(), (long long)(cols * rows));
    return;
  }
  // Script blocks carry over only when the column and row counts match, since a cell index would
  // otherwise name another cell.
  if (region->blocked && region->cells[0] == cols && region->cells[1] == rows) {
    for (size_t i = 0; i < (size_t)(cols * rows); ++i) {
      if (region->blocked[i] == SCRIPTED) cells[i] = SCRIPTED;
    }
  }
  // The old grid is freed only after its script blocks have been copied into the new one; the size
  // fields are set here because the blocking helpers below read them.
  delete[] region->blocked;
  region->blocked = cells;
  region->cells[0] = cols;
  region->cells[1] = rows;
  region->bakedCellSize = cell;
  // Without a scene or node manager the grid stays all open (apart from carried script blocks) and
  // is based at the node's cached global position.
  GameContext* context = ctx ? ctx : region->gameContext;
  Scene* scene = context ? Script_SceneOf(context) : nullptr;
  region->bakedAt = scene && scene->manager ? Node_ComputeWorldPosition(region) : region->globalPosition;
  if (scene && scene->manager) {
    for (Node* node : scene->manager->nodes) {
      // Disabled nodes and nodes being removed do not block; a tile map blocks only when marked
      // solid.
      if (!node || !node->enabled || node->removing) continue;
      if (auto* map = Node_As<TileMapNode>(node)) {
        if (region->useTileMaps && map->solid) block_tile_map(region, map);
      } else if (auto* level = Node_As<LdtkLevelNode>(node)) {
        if (region->useLdtk) block_ldtk(region, level);
      } else if (auto* body = Node_As<StaticBodyNode>(node)) {
        if (region->usePhysics) block_static_body(region, body);
      }
    }
  }
  // The version rises on every bake, even when the grid's contents come out the same.
  region->baked = true;
  ++region->bakeVersion;
}

void NavRegion_SetBlocked(NavigationRegionNode* region, Rectangle rect, bool blocked) {
  if (!region) return;
  // A first call bakes on demand; the bake can fail to allocate and leave no grid, which the next
  // check handles.
  if (!region->baked) NavRegion_Bake(region, nullptr);
  if (!region->blocked) return;
  float cell = region->bakedCellSize;
  int64_t x0, x1, y0, y1;
  // Taking 0.001 px off the far edges makes them exclusive: x 0, width 32, cell 16 selects cells 0
  // and 1 but not cell 2. Unlike region_block_rect, any cell the span touches is selected,
  // whatever its centre: x 10, width 4 selects cell 0, centred at 8.
  cell_span(rect.x, rect.x + rect.width - 0.001f, region->bakedAt.x, cell, region->cells[0], &x0, &x1);
  cell_span(rect.y, rect.y + rect.height - 0.001f, region->bakedAt.y, cell, region->cells[1], &y0, &y1);
  for (int64_t y = y0; y <= y1; ++y) {
    for (int64_t x = x0; x <= x1; ++x) {
      uint8_t& value = region->blocked[x + y * region->cells[0]];
      // A wall's cells stay the bake's, so opening the door again leaves them shut.
      if (blocked && value == 0) value = SCRIPTED;
      else if (!blocked && value == SCRIPTED) value = 0;
    }
  }
  // The version rises even when no cell changed.
  ++region->bakeVersion;
}

// The outline follows the node's current position and size, but the cells are drawn from bakedAt
// and bakedCellSize, so they show the last bake's grid even after the node has moved or resized;
// baked and scripted cells get different tints.
void NavigationRegionNode_DrawBounds(Node* node, GameContext*) {
  auto* region = static_cast<NavigationRegionNode*>(node);
  DrawRectangleLinesEx(Rectangle{node->globalPosition.x, node->globalPosition.y, region->size.x, region->size.y}, 1,
                       Color{96, 165, 250, 200});
  if (!region->baked || !region->blocked) return;
  float cell = region->bakedCellSize;
  for (int64_t y = 0; y < region->cells[1]; ++y) {
    for (int64_t x = 0; x < region->cells[0]; ++x) {
      uint8_t value = region->blocked[x + y * region->cells[0]];
      if (value == 0) continue;
      DrawRectangleRec(Rectangle{region->bakedAt.x + (float)x * cell, region->bakedAt.y + (float)y * cell, cell, cell},
                       value == BAKED ? Color{239, 68, 68, 60} : Color{250, 204, 21, 90});
    }
  }
}

// The grid is baked once when the node becomes ready; later scene changes need another
// NavRegion_Bake.
void NavigationRegionNode_Ready(Node* node, GameContext* ctx) {
  NavRegion_Bake(static_cast<NavigationRegionNode*>(node), ctx);
}

// Clearing baked means a later NavRegion_SetBlocked on this node would bake again before blocking.
void NavigationRegionNode_Destroy(Node* node, GameContext*) {
  auto* region = static_cast<NavigationRegionNode*>(node);
  delete[] region->blocked;
  region->blocked = nullptr;
  region->baked = false;
  Nav_Forget(node);
}

// --- Registry row -------------------------------------------------------------

namespace {

// With these defaults, a 1280 by 720 region of 16 px cells bakes 80 by 45, or 3600, cells. The
// hooks and settings are set before Kind_Place puts the node into the scene.
Node* factory_nav_region(Scene* scene, Node* parent) {
  auto* node = Kind_New<NavigationRegionNode>(scene, "NavigationRegion");
  if (!node) return nullptr;
  node->size = Vector2{1280, 720};
  node->cellSize = 16;
  node->usePhysics = true;
  node->useTileMaps = true;
  node->useLdtk = true;
  node->renderable = true;
  node->drawBounds = NavigationRegionNode_DrawBounds;
  node->ready = NavigationRegionNode_Ready;
  node->onDestroy = NavigationRegionNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

// Search words for this kind in the registry.
constexpr std::string_view NAVIGATION_REGION_KEYWORDS[] = {"navigation", "nav region", "navmesh", "pathfinding"};

}  // namespace

// The registry row: the factory above, its keywords, and the name scripts use for the type.
constexpr Node_KindHooks NAVIGATION_REGION_NODE_KIND{
    .factory = factory_nav_region,
    .keywords = NAVIGATION_REGION_KEYWORDS,
    .scriptTypeName = "NavigationRegionNode",
};
