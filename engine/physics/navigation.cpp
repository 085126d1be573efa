/*
 * Builds cached blocked/open grids for navigation regions, tile maps and LDtk levels, and runs A*
 * path queries on them. Nav_GridFor picks the builder by node kind. Each builder rebuilds the
 * cells only when its source key or size changes, but refreshes the grid's placement (origin, cell
 * size, rotation) on every call. Nav_FindPath and Nav_IsWalkable compute the clearance map lazily
 * when a radius is asked for. The search reuses generation-stamped arrays stored in the grid.
 * Nav_Forget drops a source's entry, so the next Nav_GridFor starts from scratch.
 */
#include "engine/physics/navigation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <unordered_map>

#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/render/tile_map_node.h"

namespace {

// Cost of a diagonal step, about sqrt(2). It is used both by A* and by the clearance passes.
constexpr float DIAGONAL_COST = 1.4142135f;
// Seed for open cells before the distance passes. If no cell is blocked, every cell keeps this
// value and so passes any radius threshold.
constexpr float OPEN_CLEARANCE = 1e9f;

// Grids by source node, made on first use.
std::unordered_map<Node*, std::unique_ptr<Nav_Grid>>& nav_cache() {
  // Allocated with new and never deleted, so the map stays valid even during static destruction.
  static auto* cache = new std::unordered_map<Node*, std::unique_ptr<Nav_Grid>>();
  return *cache;
}

// The source's grid; a node at the address of a forgotten source gets a fresh one.
Nav_Grid* cache_entry(Node* source) {
  // operator[] creates an empty slot the first time a source is seen.
  std::unique_ptr<Nav_Grid>& slot = nav_cache()[source];
  // Keys are raw pointers, so a new node at a freed node's address would find the old grid.
  // Comparing the stored UUID with source->id catches that case and starts a fresh grid.
  if (!slot || slot->source != source->id) {
    slot = std::make_unique<Nav_Grid>();
    slot->source = source->id;
  }
  return slot.get();
}

// Sizes the cells for a rebuild, all open; the clearance goes stale.
void reset_cells(Nav_Grid* grid, int64_t cols, int64_t rows, int64_t version) {
  grid->cols = cols;
  grid->rows = rows;
  grid->blocked.assign((size_t)(cols * rows), 0);
  grid->version = version;
  // Nav_Clearance treats the map as current only when clearanceVersion is version + 1, so stamping
  // version here forces a recompute.
  grid->clearanceVersion = version;
  grid->built = true;
}

bool needs_cells(const Nav_Grid* grid, int64_t key, int64_t cols, int64_t rows) {
  // Cells are rebuilt when the grid was never built, the source key changed, or the grid
  // dimensions changed.
  return !grid->built || grid->version != key || grid->cols != cols || grid->rows != rows;
}

// Rounds up for positive b; for example ceil_div(5, 2) = 3.
int64_t ceil_div(int64_t a, int64_t b) { return (a + b - 1) / b; }

// A grid of a tile map or level over NAV_MAX_CELLS cells merges k x k of its
// cells into one, the smallest k that fits; a merged cell is blocked when any
// of its cells is. The grid so keeps covering the whole source.
struct Coarse {
  int64_t factor = 1;
  int64_t cols = 0, rows = 0;
};
Coarse coarse_cells(int64_t cols, int64_t rows) {
  // Negative sizes clamp to 0, and empty or small enough grids keep factor 1.
  Coarse c{1, std::max<int64_t>(cols, 0), std::max<int64_t>(rows, 0)};
  if (c.cols == 0 || c.rows == 0 || (double)c.cols * (double)c.rows <= (double)NAV_MAX_CELLS) return c;
  // The square-root estimate can fall short of the needed factor, so the loop raises it until the
  // grid fits. Example: 4096 x 2048 cells is 8,388,608 > 2^22. The estimate sqrt(2) truncates to 1
  // and is lifted to 2, giving 2048 x 1024 = 2,097,152 cells.
  c.factor = std::max<int64_t>(2, (int64_t)std::sqrt((double)c.cols * (double)c.rows / (double)NAV_MAX_CELLS));
  for (;; ++c.factor) {
    int64_t w = ceil_div(c.cols, c.factor), h = ceil_div(c.rows, c.factor);
    if ((double)w * (double)h <= (double)NAV_MAX_CELLS) return Coarse{c.factor, w, h};
  }
}

void warn_coarse(const char* what, int64_t cols, int64_t rows, const Coarse& c) {
  if (c.factor == 1) return;
  Log_Warning("Navigation grid of %s has %lld x %lld cells, more than %lld: %lld x %lld of them make one cell", what,
              (long long)cols, (long long)rows, (long long)NAV_MAX_CELLS, (long long)c.factor, (long long)c.factor);
}

// A zero scale counts as 1, so cell sizes never become zero. Example: a scale of (0, 2) is used as
// (1, 2).
float nonzero(float v) { return v == 0 ? 1.0f : v; }

Nav_Grid* region_grid(NavigationRegionNode* region) {
  // An unbaked region is baked before its cells are read.
  if (!region->baked) NavRegion_Bake(region, nullptr);
  Nav_Grid* grid = cache_entry(region);
  int64_t cols = region->cells[0], rows = region->cells[1];
  if (needs_cells(grid, region->bakeVersion, cols, rows)) {
    reset_cells(grid, cols, rows, region->bakeVersion);
    // A region without a blocked array yields a fully open grid.
    for (size_t i = 0; i < grid->blocked.size(); ++i) grid->blocked[i] = region->blocked && region->blocked[i] ? 1 : 0;
  }
  // Placement is set on every call, even when the cells were kept, because the source may have
  // moved.
  grid->origin = region->bakedAt;
  grid->cellWidth = grid->cellHeight = region->bakedCellSize;
  grid->rotation = 0;
  return grid;
}

Nav_Grid* tile_map_grid(TileMapNode* map, const NavOptions& options) {
  // The map is laid out again when the tile array or built size disagrees with mapSize.
  if ((int64_t)map->tiles.size() != map->mapSize[0] * map->mapSize[1] || map->builtSize[0] != map->mapSize[0] ||
      map->builtSize[1] != map->mapSize[1]) {
    TileMapNode_Layout(map);
  }
  // The option decides whether painted tiles are floor. Without it, the floor is the painted tiles
  // of a non-solid map.
  bool walkable = options.hasWalkablePainted ? options.walkablePainted : !map->solid;
  // The key mixes the cache version, the walkable flag, the chunk count and every chunk version
  // times a fixed 64-bit multiplier. A sum is used so the map's iteration order does not change
  // the result.
  uint64_t key = (uint64_t)map->cacheVersion * 31u + (walkable ? 1u : 0u) + 7u * (uint64_t)map->chunkVer.size();
  for (const auto& [chunk, version] : map->chunkVer) key += (uint64_t)version * 0x9E3779B97F4A7C15ull;
  Nav_Grid* grid = cache_entry(map);
  int64_t cols = map->mapSize[0], rows = map->mapSize[1];
  Coarse c = coarse_cells(cols, rows);
  if (needs_cells(grid, (int64_t)key, c.cols, c.rows)) {
    warn_coarse("tile map", cols, rows, c);
    reset_cells(grid, c.cols, c.rows, (int64_t)key);
    // The loop is bounded by the tiles actually present, so a short array is never overrun.
    const int64_t count = std::min<int64_t>(cols * rows, (int64_t)map->tiles.size());
    for (int64_t i = 0; i < count; ++i) {
      // With walkable set, cells holding a negative tile value are blocked. Otherwise cells
      // holding 0 or more are blocked.
      if (walkable != (map->tiles[(size_t)i] < 0)) continue;
      int64_t x = i % cols, y = i / cols;
      // Example: with factor 2, tile (5, 3) blocks merged cell (2, 1).
      grid->blocked[(size_t)(x / c.factor + y / c.factor * c.cols)] = 1;
    }
  }
  Vector2 scale{nonzero(map->globalScale.x), nonzero(map->globalScale.y)};
  grid->origin = map->globalPosition;
  // Cell size is tile size times factor times scale, so world points map onto merged cells. Only
  // tile maps take a rotation from the node.
  grid->cellWidth = (float)(map->tileSize[0] * c.factor) * scale.x;
  grid->cellHeight = (float)(map->tileSize[1] * c.factor) * scale.y;
  grid->rotation = map->globalRotation;
  return grid;
}

// Whether a layer holds a cell whose value is Solid for the node; `solid`
// memoises the answer per value.
bool is_solid(LdtkLevelNode* node, const LdtkLayerInstance& layer, int64_t value,
              std::unordered_map<int64_t, bool>* solid) {
  if (value == 0) return false;
  auto found = solid->find(value);
  if (found != solid->end()) return found->second;
  bool result = LdtkLevelNode_CollisionRule(node, layer.identifier, value).type == LdtkCollisionType::Solid;
  solid->emplace(value, result);
  return result;
}

Nav_Grid* ldtk_grid(LdtkLevelNode* node) {
  LdtkLevel* level = node->level;
  if (!level) return nullptr;
  const LdtkLayerInstance* chosen = nullptr;
  // The grid follows the finest IntGrid layer that holds any Solid value. On equal sizes the
  // earlier layer is kept, because of the >= test. Layers with no width or no grid size are
  // ignored.
  for (const LdtkLayerInstance& layer : level->layers) {
    if (layer.type != LdtkLayerType::IntGrid || layer.cWid < 1 || layer.gridSize <= 0) continue;
    if (chosen && layer.gridSize >= chosen->gridSize) continue;
    // The memo is per layer, since collision rules are looked up by the layer's identifier.
    std::unordered_map<int64_t, bool> solid;
    bool any = std::any_of(layer.intGrid.begin(), layer.intGrid.end(),
                           [&](int64_t v) { return is_solid(node, layer, v, &solid); });
    if (any) chosen = &layer;
  }
  if (!chosen) return nullptr;
  // The key combines the level's address, the number of collision rules and the project's load id.
  uint64_t key = (uint64_t)(uintptr_t)level + 13u * (uint64_t)node->collisionRules.size() +
                 1000003u * (uint64_t)(node->project ? node->project->loadId : 0);
  Nav_Grid* grid = cache_entry(node);
  Coarse c = coarse_cells(chosen->cWid, chosen->cHei);
  const int64_t cols = c.cols, rows = c.rows;
  const float g = (float)(chosen->gridSize * c.factor);  // the grid's cell in level pixels
  if (needs_cells(grid, (int64_t)key, cols, rows)) {
    warn_coarse("LDtk level", chosen->cWid, chosen->cHei, c);
    reset_cells(grid, cols, rows, (int64_t)key);
    // Every IntGrid layer is rasterised, not only the chosen one. Each Solid cell blocks every
    // grid cell its square overlaps.
    for (const LdtkLayerInstance& layer : level->layers) {
      if (layer.type != LdtkLayerType::IntGrid || layer.cWid < 1) continue;
      std::unordered_map<int64_t, bool> solid;
      float size = (float)layer.gridSize;
      for (size_t k = 0; k < layer.intGrid.size(); ++k) {
        if (!is_solid(node, layer, layer.intGrid[k], &solid)) continue;
        // The position is relative to the chosen layer's offset. floor and ceil then cover partial
        // overlaps, and the min and max clamp to the grid. Example: g = 16 and a 32 px cell at x =
        // 16 give x0 = 1 and x1 = ceil(48 / 16) = 3, blocking columns 1 and 2.
        float x = layer.offset.x + (float)((int64_t)k % layer.cWid) * size - chosen->offset.x;
        float y = layer.offset.y + (float)((int64_t)k / layer.cWid) * size - chosen->offset.y;
        int64_t x0 = std::max<int64_t>(0, (int64_t)std::floor(x / g));
        int64_t x1 = std::min<int64_t>(cols, (int64_t)std::ceil((x + size) / g));
        int64_t y0 = std::max<int64_t>(0, (int64_t)std::floor(y / g));
        int64_t y1 = std::min<int64_t>(rows, (int64_t)std::ceil((y + size) / g));
        for (int64_t cy = y0; cy < y1; ++cy) {
          for (int64_t cx = x0; cx < x1; ++cx) grid->blocked[(size_t)(cx + cy * cols)] = 1;
        }
      }
    }
  }
  // In world mode the level's world position is added to the node's position.
  Vector2 offset = node->worldMode ? Vector2{(float)level->worldX, (float)level->worldY} : Vector2{0, 0};
  Vector2 scale{nonzero(node->globalScale.x), nonzero(node->globalScale.y)};
  grid->origin = Vector2{node->globalPosition.x + (offset.x + chosen->offset.x) * scale.x,
                         node->globalPosition.y + (offset.y + chosen->offset.y) * scale.y};
  grid->cellWidth = g * scale.x;
  grid->cellHeight = g * scale.y;
  grid->rotation = 0;
  return grid;
}

// The world position of a cell's centre.
Vector2 cell_centre(const Nav_Grid* grid, int64_t cx, int64_t cy) {
  // Takes the local centre, rotates it by the grid's rotation, then translates by the origin. This
  // is the inverse of Nav_CellAt.
  Vector2 p = Nav_Rotate(Vector2{((float)cx + 0.5f) * grid->cellWidth, ((float)cy + 0.5f) * grid->cellHeight},
                         grid->rotation);
  return Vector2{p.x + grid->origin.x, p.y + grid->origin.y};
}

// The threshold in cells for a radius in pixels.
float threshold_for(const Nav_Grid* grid, float radius) {
  // A zero, negative or NaN radius gives 0, which means a plain blocked test.
  if (!(radius > 0)) return 0;
  // The radius is measured against the smaller absolute cell side, and the 0.0001 floor avoids
  // division by zero. Example: radius 10 with 16 x 8 cells gives 1.25.
  return radius / std::max(std::min(std::fabs(grid->cellWidth), std::fabs(grid->cellHeight)), 0.0001f);
}

// Tests cells against one threshold.
struct OpenTest {
  const Nav_Grid* grid;
  float threshold;
  bool operator()(int64_t x, int64_t y) const {
    // Cells outside the grid never count as open.
    if (x < 0 || y < 0 || x >= grid->cols || y >= grid->rows) return false;
    size_t i = (size_t)(x + y * grid->cols);
    // A positive threshold reads clearance, so Nav_Clearance must have run for this grid version.
    return threshold > 0 ? grid->clearance[i] > threshold : grid->blocked[i] == 0;
  }
};

// A grid traversal of the segment between two cell centres.
bool line_of_sight(const OpenTest& open, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  if (x0 == x1 && y0 == y1) return true;
  int64_t dx = x1 - x0, dy = y1 - y0;
  // tx and ty are the fractions of the segment at which it next crosses a vertical or horizontal
  // cell border. They start at half a step because the segment starts at a cell centre.
  int64_t stepX = dx > 0 ? 1 : -1, stepY = dy > 0 ? 1 : -1;
  float deltaX = dx != 0 ? 1.0f / (float)std::llabs(dx) : FLT_MAX;
  float deltaY = dy != 0 ? 1.0f / (float)std::llabs(dy) : FLT_MAX;
  float tx = dx != 0 ? deltaX * 0.5f : FLT_MAX;
  float ty = dy != 0 ? deltaY * 0.5f : FLT_MAX;
  int64_t x = x0, y = y0;
  // Reaching the target takes at most |dx| + |dy| moves. The two extra steps absorb float drift,
  // and running out of steps reports no sight.
  for (int64_t steps = std::llabs(dx) + std::llabs(dy) + 2; steps > 0; --steps) {
    // Crossings within the epsilon of each other are treated as passing exactly through a corner.
    if (tx < ty - 0.00001f) {
      x += stepX;
      tx += deltaX;
    } else if (ty < tx - 0.00001f) {
      y += stepY;
      ty += deltaY;
    } else {
      // A corner pass needs both side cells open, which matches the no-corner-cutting rule in
      // find_cells.
      if (!open(x + stepX, y) || !open(x, y + stepY)) return false;
      x += stepX;
      y += stepY;
      tx += deltaX;
      ty += deltaY;
    }
    if (!open(x, y)) return false;
    if (x == x1 && y == y1) return true;
  }
  return false;
}

// Binary min-heap on f, sifting up with a hole instead of swaps. Equal f values are not moved
// above their parent.
void heap_push(std::vector<Open_Item>& heap, Open_Item item) {
  heap.push_back(item);
  size_t i = heap.size() - 1;
  while (i > 0) {
    size_t parent = (i - 1) / 2;
    if (!(item.f < heap[parent].f)) break;
    heap[i] = heap[parent];
    i = parent;
  }
  heap[i] = item;
}

// The heap must be non-empty. The last item is sifted down from the root into the hole.
Open_Item heap_pop(std::vector<Open_Item>& heap) {
  Open_Item top = heap.front();
  Open_Item last = heap.back();
  heap.pop_back();
  size_t n = heap.size();
  if (n == 0) return top;
  size_t i = 0;
  while (true) {
    size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && heap[child + 1].f < heap[child].f) ++child;
    if (!(heap[child].f < last.f)) break;
    heap[i] = heap[child];
    i = child;
  }
  heap[i] = last;
  return top;
}

// A* from cell s to cell g over open cells; fills `cells` with the cell path
// (start first), empty when g cannot be reached.
void find_cells(Nav_Grid* grid, const OpenTest& open, bool diagonal, int32_t s, int32_t g,
                std::vector<int32_t>* cells) {
  cells->clear();
  size_t count = (size_t)(grid->cols * grid->rows);
  // The search array is resized only when the cell count changes, and the generation restarts with
  // it.
  if (grid->search.size() != count) {
    grid->search.assign(count, Nav_SearchCell{});
    grid->generation = 0;
  }
  // Before the counter could wrap, all marks are cleared so that old stamps cannot equal a new
  // generation.
  if (grid->generation >= UINT32_MAX - 4) {
    for (Nav_SearchCell& c : grid->search) c.mark = 0;
    grid->generation = 0;
  }
  // Each search advances the generation by 2, so both seen and closed are values no earlier search
  // used. Example: the first search uses seen 2 and closed 3, and any other mark counts as
  // unvisited.
  grid->generation += 2;
  const uint32_t seen = grid->generation, closed = seen + 1;
  Nav_SearchCell* search = grid->search.data();
  std::vector<Open_Item>& heap = grid->heap;
  heap.clear();
  const int64_t cols = grid->cols;
  const int64_t gx = g % cols, gy = g / cols;
  auto h = [&](int64_t x, int64_t y) {
    float dx = (float)std::llabs(x - gx), dy = (float)std::llabs(y - gy);
    // Octile distance for 8 directions (0.41421357 is sqrt(2) - 1) and Manhattan distance for 4.
    // Neither overestimates the step costs used here.
    return diagonal ? std::max(dx, dy) + 0.41421357f * std::min(dx, dy) : dx + dy;
  };
  static constexpr int OFFSETS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
  const int directions = diagonal ? 8 : 4;
  search[s] = Nav_SearchCell{0, -1, seen};
  heap_push(heap, Open_Item{h(s % cols, s / cols), s});
  bool reached = false;
  while (!heap.empty()) {
    Open_Item item = heap_pop(heap);
    Nav_SearchCell& current = search[item.cell];
    // Stale heap entries for cells already closed are skipped (lazy deletion).
    if (current.mark == closed) continue;
    // The goal is tested when popped, so its cost is final.
    if (item.cell == g) {
      reached = true;
      break;
    }
    current.mark = closed;
    const int64_t x = item.cell % cols, y = item.cell / cols;
    const float base = current.g;
    for (int d = 0; d < directions; ++d) {
      const int64_t nx = x + OFFSETS[d][0], ny = y + OFFSETS[d][1];
      if (!open(nx, ny)) continue;
      // A diagonal step needs both orthogonal neighbours open, so paths never cut corners.
      if (d >= 4 && (!open(nx, y) || !open(x, ny))) continue;
      const int32_t n = (int32_t)(nx + ny * cols);
      Nav_SearchCell& next = search[n];
      if (next.mark == closed) continue;
      const float cost = base + (d >= 4 ? DIAGONAL_COST : 1.0f);
      // A seen cell is updated only by a strictly cheaper cost.
      if (next.mark == seen && !(cost < next.g)) continue;
      next = Nav_SearchCell{cost, item.cell, seen};
      heap_push(heap, Open_Item{cost + h(nx, ny), n});
    }
  }
  // Returns the empty path unless the goal was reached or at least given a cost in this search.
  if (!reached && search[g].mark < seen) return;
  // Follows parents back from the goal until the start's -1.
  for (int32_t c = g; c != -1; c = search[c].parent) cells->push_back(c);
  std::reverse(cells->begin(), cells->end());
}

}  // namespace

int64_t Nav_Floor(float v) {
  constexpr double LIMIT = 4611686018427387904.0;  // 2^62
  double f = std::floor((double)v);
  // NaN fails both comparisons and lands here, giving -2^62. Example of the normal case: -0.5
  // floors to -1.
  if (!(f > -LIMIT)) return -(int64_t(1) << 62);
  if (!(f < LIMIT)) return int64_t(1) << 62;
  return (int64_t)f;
}

float Nav_Length(Vector2 v) { return std::hypot(v.x, v.y); }

Vector2 Nav_Rotate(Vector2 v, float degrees) {
  // A zero angle returns v unchanged, with no trigonometric rounding.
  if (degrees == 0) return v;
  float r = degrees * (float)(M_PI / 180.0);
  float c = std::cos(r), s = std::sin(r);
  return Vector2{v.x * c - v.y * s, v.x * s + v.y * c};
}

Nav_Grid* Nav_GridFor(Node* source, const NavOptions& options) {
  if (!source) return nullptr;
  // Kinds are tried in this order. The options matter only to tile maps.
  if (auto* region = Node_As<NavigationRegionNode>(source)) return region_grid(region);
  if (auto* map = Node_As<TileMapNode>(source)) return tile_map_grid(map, options);
  if (auto* level = Node_As<LdtkLevelNode>(source)) return ldtk_grid(level);
  return nullptr;
}

void Nav_CellAt(const Nav_Grid* grid, Vector2 point, int64_t* cx, int64_t* cy) {
  // Undoes the translation and the rotation, then divides by the cell size. The result may lie
  // outside the grid.
  Vector2 p = Nav_Rotate(Vector2{point.x - grid->origin.x, point.y - grid->origin.y}, -grid->rotation);
  *cx = Nav_Floor(p.x / grid->cellWidth);
  *cy = Nav_Floor(p.y / grid->cellHeight);
}

bool Nav_IsOpen(const Nav_Grid* grid, int64_t cx, int64_t cy, float threshold) {
  return OpenTest{grid, threshold}(cx, cy);
}

void Nav_Clearance(Nav_Grid* grid) {
  size_t count = (size_t)(grid->cols * grid->rows);
  // The map is current when stamped version + 1 and sized for the grid.
  if (grid->clearanceVersion == grid->version + 1 && grid->clearance.size() == count) return;
  grid->clearance.resize(count);
  float* c = grid->clearance.data();
  const int64_t cols = grid->cols, rows = grid->rows;
  // A two-pass chamfer distance follows. Blocked cells start at 0, and each pass takes the minimum
  // over already visited neighbours plus 1 or DIAGONAL_COST. Cells beyond the edges are not
  // treated as blocked. Example: the cells next to a lone blocked cell get 1 orthogonally and
  // 1.414 diagonally.
  for (size_t i = 0; i < count; ++i) c[i] = grid->blocked[i] ? 0.0f : OPEN_CLEARANCE;
  // Forward: from the left, above, above-left and above-right neighbours.
  for (int64_t y = 0; y < rows; ++y) {
    float* row = c + y * cols;
    const float* up = y > 0 ? row - cols : nullptr;
    for (int64_t x = 0; x < cols; ++x) {
      // The row above first: only the last step waits on the cell just done.
      float v = row[x];
      if (up) {
        v = std::min(v, up[x] + 1);
        if (x > 0) v = std::min(v, up[x - 1] + DIAGONAL_COST);
        if (x + 1 < cols) v = std::min(v, up[x + 1] + DIAGONAL_COST);
      }
      if (x > 0) v = std::min(v, row[x - 1] + 1);
      row[x] = v;
    }
  }
  // Backward: from the right, below, below-right and below-left neighbours.
  for (int64_t y = rows - 1; y >= 0; --y) {
    float* row = c + y * cols;
    const float* down = y + 1 < rows ? row + cols : nullptr;
    for (int64_t x = cols - 1; x >= 0; --x) {
      float v = row[x];
      if (down) {
        v = std::min(v, down[x] + 1);
        if (x + 1 < cols) v = std::min(v, down[x + 1] + DIAGONAL_COST);
        if (x > 0) v = std::min(v, down[x - 1] + DIAGONAL_COST);
      }
      if (x + 1 < cols) v = std::min(v, row[x + 1] + 1);
      row[x] = v;
    }
  }
  // Marks the map current for this version.
  grid->clearanceVersion = grid->version + 1;
}

bool Nav_NearestOpen(const Nav_Grid* grid, int64_t cx, int64_t cy, float threshold, int64_t* cell) {
  if (grid->cols <= 0 || grid->rows <= 0) return false;
  // The start cell is clamped into the grid before searching.
  cx = std::clamp<int64_t>(cx, 0, grid->cols - 1);
  cy = std::clamp<int64_t>(cy, 0, grid->rows - 1);
  OpenTest open{grid, threshold};
  if (open(cx, cy)) {
    *cell = cx + cy * grid->cols;
    return true;
  }
  // Rings up to max(cols, rows) - 1 reach every cell from any cell inside the grid.
  int64_t limit = std::max(grid->cols, grid->rows);
  for (int64_t i = 1; i < limit; ++i) {
    int64_t best = -1, bestDistance = 0;
    for (int64_t dy = -i; dy <= i; ++dy) {
      for (int64_t dx = -i; dx <= i; ++dx) {
        // Only cells on the border of the square ring at Chebyshev distance i are tested.
        if (std::llabs(dx) != i && std::llabs(dy) != i) continue;
        if (!open(cx + dx, cy + dy)) continue;
        int64_t distance = dx * dx + dy * dy;
        // Within the first ring that holds an open cell, the smallest squared distance wins. Ties
        // keep the first cell in scan order, which is top row first, left to right.
        if (best < 0 || distance < bestDistance) {
          best = cx + dx + (cy + dy) * grid->cols;
          bestDistance = distance;
        }
      }
    }
    if (best >= 0) {
      *cell = best;
      return true;
    }
  }
  return false;
}

std::pmr::vector<Vector2> Nav_FindPath(Nav_Grid* grid, const NavOptions& options, std::pmr::memory_resource* memory,
                                       Vector2 start, Vector2 goal) {
  std::pmr::vector<Vector2> points(memory);
  // Empty or zero-sized grids give no path.
  if (!grid || grid->cols <= 0 || grid->rows <= 0 || grid->cellWidth == 0 || grid->cellHeight == 0) return points;
  float t = threshold_for(grid, options.radius);
  if (t > 0) Nav_Clearance(grid);
  OpenTest open{grid, t};
  int64_t sx, sy, gx, gy;
  Nav_CellAt(grid, start, &sx, &sy);
  Nav_CellAt(grid, goal, &gx, &gy);
  // With a radius, a start or goal cell that lacks clearance is moved to the nearest cell with
  // enough clearance. Only the goal point is replaced, by that cell's centre, while the start
  // point is kept.
  if (t > 0) {
    int64_t cell = 0;
    if (!open(sx, sy)) {
      if (!Nav_NearestOpen(grid, sx, sy, t, &cell)) return points;
      sx = cell % grid->cols;
      sy = cell / grid->cols;
    }
    if (!open(gx, gy)) {
      if (!Nav_NearestOpen(grid, gx, gy, t, &cell)) return points;
      gx = cell % grid->cols;
      gy = cell / grid->cols;
      goal = cell_centre(grid, gx, gy);
    }
  }
  // Without a radius no snapping happens, so a blocked or outside start or goal gives an empty
  // path.
  if (!open(sx, sy) || !open(gx, gy)) return points;
  // These buffers belong to the grid, so the next search on this grid overwrites them.
  std::vector<int32_t>& cells = grid->pathCells;
  find_cells(grid, open, options.diagonal, (int32_t)(sx + sy * grid->cols), (int32_t)(gx + gy * grid->cols), &cells);
  if (cells.empty()) return points;
  std::vector<int32_t>& kept = grid->wayCells;
  kept.clear();
  kept.push_back(cells.front());
  if (options.smooth) {
    const int64_t cols = grid->cols;
    size_t anchor = 0;
    // String pulling: the scan starts at 2 because cells[1] is adjacent to the anchor. When sight
    // from the anchor to cells[i] fails, cells[i - 1] becomes a waypoint and the new anchor.
    // Example: a straight run of 5 cells keeps only the first and last.
    for (size_t i = 2; i < cells.size(); ++i) {
      if (!line_of_sight(open, cells[anchor] % cols, cells[anchor] / cols, cells[i] % cols, cells[i] / cols)) {
        kept.push_back(cells[i - 1]);
        anchor = i - 1;
      }
    }
    if (cells.size() >= 2) kept.push_back(cells.back());
  } else {
    kept.assign(cells.begin(), cells.end());
  }
  // When the start and goal share a cell, the cell is doubled so the path always has at least two
  // points.
  if (kept.size() == 1) kept.push_back(kept.front());
  points.reserve(kept.size());
  for (int32_t c : kept) points.push_back(cell_centre(grid, c % grid->cols, c / grid->cols));
  // The end points are the exact start and goal positions, not cell centres.
  points.front() = start;
  points.back() = goal;
  return points;
}

bool Nav_IsWalkable(Nav_Grid* grid, const NavOptions& options, Vector2 point) {
  if (!grid || grid->cols <= 0 || grid->rows <= 0 || grid->cellWidth == 0 || grid->cellHeight == 0) return false;
  float t = threshold_for(grid, options.radius);
  // The clearance map is needed only when a radius is given.
  if (t > 0) Nav_Clearance(grid);
  int64_t cx, cy;
  Nav_CellAt(grid, point, &cx, &cy);
  return Nav_IsOpen(grid, cx, cy, t);
}

void Nav_Forget(Node* source) {
  // The next Nav_GridFor for this node builds a fresh grid.
  if (source) nav_cache().erase(source);
}
