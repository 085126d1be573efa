#pragma once
// The loaded LDtk records that the level node's neighbours read: a project's
// load number, a level's place in the world and its layers with their IntGrid
// cells.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/ldtk/ldtk_level_node.h"

enum class LdtkLayerType : int64_t { IntGrid, Entities, Tiles, AutoLayer };

// One layer of one level.
struct LdtkLayerInstance {
  std::string_view identifier;
  LdtkLayerType type = LdtkLayerType::IntGrid;
  int64_t cWid = 0;  // size in cells
  int64_t cHei = 0;
  int64_t gridSize = 0;  // cell size in pixels
  Vector2 offset{};      // total pixel offset of the layer
  std::pmr::vector<int64_t> intGrid;  // row by row from the top-left; 0 is empty
};

struct LdtkLevel {
  std::string_view identifier;
  int64_t worldX = 0;  // top-left corner in the world, pixels
  int64_t worldY = 0;
  std::pmr::vector<LdtkLayerInstance> layers;
};

struct LdtkProject {
  int64_t loadId = 0;  // changes on every load
};

// The rule for one IntGrid value of one layer: the node's explicit rules when
// it has any, else the older `collisionLayer` / `solidValues` setting. Value 0
// is never a collider.
LdtkCollisionRule LdtkLevelNode_CollisionRule(LdtkLevelNode* node, std::string_view layer, int64_t value);
