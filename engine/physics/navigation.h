#pragma once
// Grid navigation: blocked/open cell grids built from tile maps, LDtk levels
// and navigation regions, A* path finding without corner cutting, a
// clearance map for agents with a radius, and string-pulled paths.

#include <cstdint>
#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/base/uuid.h"

struct Node;

// The most cells a grid or a region bake holds; larger ones are made coarser,
// with one warning.
inline constexpr int64_t NAV_MAX_CELLS = int64_t(1) << 22;

// The options of one query.
struct NavOptions {
  bool diagonal = true;  // 8 directions, else 4
  bool smooth = true;    // straighten the path by line of sight
  bool hasWalkablePainted = false;
  bool walkablePainted = false;  // tile maps: painted tiles are the floor
  float radius = 0;              // px kept away from walls
};

// The A* open-list entry.
struct Open_Item {
  float f = 0;
  int32_t cell = 0;
};

// Per-cell search state, valid for the current search only when `mark` holds
// its generation (seen) or the generation + 1 (closed).
struct Nav_SearchCell {
  float g = 0;
  int32_t parent = -1;
  uint32_t mark = 0;
};

struct Nav_Grid {
  int64_t cols = 0;
  int64_t rows = 0;
  std::vector<uint8_t> blocked;  // x + y * cols; 0 open, 1 blocked
  Vector2 origin{};              // world corner of cell (0, 0)
  float cellWidth = 0;
  float cellHeight = 0;
  float rotation = 0;  // degrees about the origin
  int64_t version = 0;
  bool built = false;
  std::vector<float> clearance;  // cells to the nearest blocked cell
  int64_t clearanceVersion = 0;  // version + 1 when current
  UUID source;                   // identity of the node the grid was built for
  // Search arrays kept between queries; the generation stamps make them
  // fresh without clearing.
  std::vector<Nav_SearchCell> search;
  std::vector<Open_Item> heap;
  std::vector<int32_t> pathCells;  // the last search's cells, start first
  std::vector<int32_t> wayCells;   // the cells kept as waypoints
  uint32_t generation = 0;
};

// The grid of a tile map, LDtk level or navigation region; nil for no node,
// another kind, or a level with no Solid IntGrid layer.
Nav_Grid* Nav_GridFor(Node* source, const NavOptions& options);
// The cell under a world point, possibly outside the grid.
void Nav_CellAt(const Nav_Grid* grid, Vector2 point, int64_t* cx, int64_t* cy);
// Whether (cx, cy) is inside the grid and open for the threshold (cells):
// not blocked for t <= 0, clearance above t otherwise.
bool Nav_IsOpen(const Nav_Grid* grid, int64_t cx, int64_t cy, float threshold);
// Makes the clearance map current.
void Nav_Clearance(Nav_Grid* grid);
// The open cell nearest to (cx, cy), the cell clamped into the grid first.
bool Nav_NearestOpen(const Nav_Grid* grid, int64_t cx, int64_t cy, float threshold, int64_t* cell);
// A path of world points from start to goal (at least two), its storage from
// `memory`; empty when there is none.
std::pmr::vector<Vector2> Nav_FindPath(Nav_Grid* grid, const NavOptions& options, std::pmr::memory_resource* memory,
                                       Vector2 start, Vector2 goal);
// Whether a world point is walkable for the options' radius; false outside
// the grid or without one.
bool Nav_IsWalkable(Nav_Grid* grid, const NavOptions& options, Vector2 point);
// Frees the source's grid.
void Nav_Forget(Node* source);

// floor(v) as a cell index; NaN and values beyond +-2^62 give an index far
// outside any grid instead of an undefined conversion.
int64_t Nav_Floor(float v);

// A vector turned by `degrees` (clockwise on screen).
Vector2 Nav_Rotate(Vector2 v, float degrees);

// The length of a vector.
float Nav_Length(Vector2 v);

