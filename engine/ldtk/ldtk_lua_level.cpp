// The level node's Lua methods for levels, worlds, layers, IntGrid cells,
// collisions, triggers, tiles and enums.

#include <lua.hpp>

#include <cmath>
#include <span>

#include "engine/base/numbers.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_lua.h"
#include "engine/ldtk/ldtk_lua_values.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/lua54/lua_args.h"
#include "engine/physics/area_node.h"
#include "engine/script/script_manager.h"

namespace {

// A position in double pixels, used both for the node's local pixels and for a level's own pixels.
struct Point {
  double x = 0;
  double y = 0;
};

// --- Lua values of the model --------------------------------------------------

const char* layer_type_word(LdtkLayerType type) {
  // Every type other than Entities, Tiles and AutoLayer, IntGrid included, is reported as
  // "IntGrid".
  switch (type) {
    case LdtkLayerType::Entities: return "Entities";
    case LdtkLayerType::Tiles: return "Tiles";
    case LdtkLayerType::AutoLayer: return "AutoLayer";
    default: return "IntGrid";
  }
}

bool world_index_valid(const LdtkProject* project, const LdtkLevel* level) {
  // A negative world index fails the first test before the unsigned cast. `level` is dereferenced,
  // so callers must pass a non-null level.
  return project && level->world >= 0 && (uint64_t)level->world < project->worlds.size();
}


void push_neighbours(lua_State* L, LdtkProject* project, const LdtkLevel* level) {
  // Each neighbour table always gets "dir" and "iid". The "level" key is set only when the iid
  // resolves to a level of the project, so scripts must treat it as optional.
  LdtkLua_PushList(L, level->neighbours, [&](const LdtkNeighbour& n) {
    lua_createtable(L, 0, 3);
    LdtkLua_SetText(L, "dir", n.dir);
    LdtkLua_SetText(L, "iid", n.levelIid);
    std::string_view identifier;
    if (LdtkLua_LevelIdentifierOfIid(project, n.levelIid, &identifier)) LdtkLua_SetText(L, "level", identifier);
  });
}

// The identifiers of levels given by their indices in the project.
void push_level_names(lua_State* L, const LdtkProject* project, std::span<const int64_t> indices) {
  // The indices are used without a bounds check, so each must be a valid index into
  // project->levels.
  LdtkLua_PushList(L, indices, [&](int64_t index) { LdtkLua_PushText(L, project->levels[(size_t)index].identifier); });
}

// The "world" key is left out when the level's world index does not name a world of the project.
void push_level(lua_State* L, const LdtkLevelNode* node, const LdtkLevel* level) {
  LdtkProject* project = node->project;
  lua_createtable(L, 0, 15);
  LdtkLua_SetText(L, "identifier", level->identifier);
  LdtkLua_SetText(L, "iid", level->iid);
  LdtkLua_SetInteger(L, "uid", level->uid);
  if (world_index_valid(project, level)) {
    LdtkLua_SetText(L, "world", project->worlds[(size_t)level->world].identifier);
  }
  LdtkLua_SetInteger(L, "world_x", level->worldX);
  LdtkLua_SetInteger(L, "world_y", level->worldY);
  LdtkLua_SetInteger(L, "depth", level->worldDepth);
  LdtkLua_SetInteger(L, "width", level->pxWid);
  LdtkLua_SetInteger(L, "height", level->pxHei);
  double x = 0;
  double y = 0;
  // Position (0, 0) in level pixels is the level's top-left corner. In world mode it includes the
  // level's world offset. Example: node at (100, 50) with scale 2 and worldX 256 gives x = 100 + 2
  // * 256 = 612.
  LdtkLua_ScenePosition(node, level, 0, 0, &x, &y);
  LdtkLua_SetNumber(L, "x", x);
  LdtkLua_SetNumber(L, "y", y);
  LdtkLua_PushColor(L, level->bgColor);
  lua_setfield(L, -2, "bg_color");
  LdtkLua_PushFields(L, level->fields);
  lua_setfield(L, -2, "fields");
  // Layers appear here only as identifiers; lua_ldtk_get_layers gives the full layer tables.
  LdtkLua_PushList(L, level->layers, [L](const LdtkLayerInstance& layer) { LdtkLua_PushText(L, layer.identifier); });
  lua_setfield(L, -2, "layers");
  push_neighbours(L, project, level);
  lua_setfield(L, -2, "neighbours");
}

void push_world(lua_State* L, const LdtkProject* project, const LdtkWorld& world) {
  lua_createtable(L, 0, 6);
  LdtkLua_SetText(L, "identifier", world.identifier);
  LdtkLua_SetText(L, "iid", world.iid);
  LdtkLua_SetText(L, "layout", world.layout);
  LdtkLua_SetInteger(L, "grid_width", world.gridSize.x);
  LdtkLua_SetInteger(L, "grid_height", world.gridSize.y);
  // The world's levels appear as identifiers in the world's own order.
  push_level_names(L, project, world.levels);
  lua_setfield(L, -2, "levels");
}

void push_layer(lua_State* L, const LdtkLayerInstance& layer) {
  lua_createtable(L, 0, 15);
  LdtkLua_SetText(L, "identifier", layer.identifier);
  LdtkLua_SetText(L, "type", layer_type_word(layer.type));
  LdtkLua_SetInteger(L, "grid_size", layer.gridSize);
  LdtkLua_SetInteger(L, "width", layer.cWid);
  LdtkLua_SetInteger(L, "height", layer.cHei);
  LdtkLua_SetBool(L, "visible", layer.visible);
  LdtkLua_SetNumber(L, "opacity", layer.opacity);
  LdtkLua_SetNumber(L, "parallax_x", layer.parallax.x);
  LdtkLua_SetNumber(L, "parallax_y", layer.parallax.y);
  LdtkLua_SetBool(L, "parallax_scaling", layer.parallaxScaling);
  LdtkLua_SetNumber(L, "offset_x", layer.offset.x);
  LdtkLua_SetNumber(L, "offset_y", layer.offset.y);
  // "entities" is a count of entity instances, not the entities themselves.
  LdtkLua_SetInteger(L, "entities", (int64_t)layer.entities.size());
  // Grid tiles and auto-layer tiles are counted together.
  LdtkLua_SetInteger(L, "tiles", (int64_t)(layer.gridTiles.size() + layer.autoLayerTiles.size()));
}

std::string_view tile_custom_data(const LdtkProject* project, int64_t tilesetUid, int64_t tileId) {
  // Linear search in which the first tileset with the uid decides. An unknown uid or a tile id
  // with no custom data gives an empty view.
  for (const LdtkTilesetDef& tileset : project->tilesets) {
    if (tileset.uid != tilesetUid) continue;
    auto found = tileset.customData.find(tileId);
    return found == tileset.customData.end() ? std::string_view() : found->second;
  }
  return {};
}

void push_tile(lua_State* L, LdtkProject* project, const LdtkLayerInstance& layer, const LdtkTileInstance& tile) {
  lua_createtable(L, 0, 6);
  LdtkLua_SetInteger(L, "id", tile.tileId);
  LdtkLua_SetInteger(L, "tileset_uid", layer.tilesetDefUid);
  LdtkLua_SetBool(L, "flip_x", tile.flipX);
  LdtkLua_SetBool(L, "flip_y", tile.flipY);
  // "custom_data" is always set and is an empty string when the tile has none.
  LdtkLua_SetText(L, "custom_data", tile_custom_data(project, layer.tilesetDefUid, tile.tileId));
  LdtkLua_PushTextList(L, Ldtk_GetTileEnumTags(project, layer.tilesetDefUid, tile.tileId));
  lua_setfield(L, -2, "enums");
}

// --- Positions ----------------------------------------------------------------


// A scene position in the node's own pixels.
Point local_of(const LdtkLevelNode* node, Vector2 scene) {
  // A zero scale is treated as 1 to avoid dividing by zero. Example: scene (130, 70), node at
  // (100, 50) with scale 2 gives local (15, 10).
  double sx = node->globalScale.x == 0 ? 1 : node->globalScale.x;
  double sy = node->globalScale.y == 0 ? 1 : node->globalScale.y;
  return {(scene.x - (double)node->globalPosition.x) / sx, (scene.y - (double)node->globalPosition.y) / sy};
}

bool level_holds(const LdtkLevel* level, Point world) {
  double x = world.x - (double)level->worldX;
  double y = world.y - (double)level->worldY;
  // The range is half-open. With worldX 256 and pxWid 256, x = 511.9 is inside and x = 512 is
  // outside.
  return x >= 0 && x < (double)level->pxWid && y >= 0 && y < (double)level->pxHei;
}

// The level under a local position and the position in its pixels: in world
// mode the first active level holding it, else the current level.
LdtkLevel* level_under(const LdtkLevelNode* node, Point local, Point* inLevel) {
  // Outside world mode the local position is already in level pixels, and the result is
  // node->level, which may be null.
  if (!node->worldMode) {
    *inLevel = local;
    return node->level;
  }
  // Overlapping levels are resolved by the order of activeLevels. The result is null when none
  // holds the point, and *inLevel is then left untouched.
  for (LdtkLevel* level : node->activeLevels) {
    if (level_holds(level, local)) {
      *inLevel = {local.x - (double)level->worldX, local.y - (double)level->worldY};
      return level;
    }
  }
  return nullptr;
}

// The layer named by the text argument at index 2 under the scene position at
// 3 and 4, and the position in its level's pixels. Needs a current level.
LdtkLayerInstance* layer_at(lua_State* L, LdtkLevelNode* node, Point* inLevel, LdtkLevel** levelOut = nullptr) {
  std::string_view name;
  // A current level is required even in world mode. On this early return neither *inLevel nor
  // *levelOut is written.
  if (!node->level || !LdtkLua_TextArg(L, 2, &name)) return nullptr;
  // arg_xy reads arguments 3 and 4. The level found may be null and is still passed to the layer
  // lookup.
  LdtkLevel* level = level_under(node, local_of(node, arg_xy(L, 3)), inLevel);
  // *levelOut is written before the layer lookup, so it is set even when the layer is not found.
  if (levelOut) *levelOut = level;
  return Ldtk_GetLayer(level, name);
}

// The cell holding a level position, counted with floor so that the cells
// left of and above the layer are negative; false for a grid size below 1.
bool cell_of(const LdtkLayerInstance* layer, Point at, int64_t* cx, int64_t* cy) {
  // Example: with gridSize 16 and offset 0, x = -1 gives cell -1 and x = 31.9 gives cell 1. The
  // saturated conversion keeps huge positions from overflowing int64.
  if (layer->gridSize < 1) return false;
  double size = (double)layer->gridSize;
  *cx = Float_ToInt64Saturated(std::floor((at.x - (double)layer->offset.x) / size));
  *cy = Float_ToInt64Saturated(std::floor((at.y - (double)layer->offset.y) / size));
  return true;
}

// The stored value of a cell; 0 outside the layer or past the stored cells.
int64_t cell_value(const LdtkLayerInstance* layer, int64_t cx, int64_t cy) {
  size_t index = 0;
  // Ldtk_CellIndex decides whether the cell lies inside the stored grid; when it does not, the
  // value is 0.
  return Ldtk_CellIndex(layer, cx, cy, &index) ? layer->intGrid[index] : 0;
}

int64_t int_grid_at(lua_State* L, LdtkLevelNode* node, LdtkLayerInstance** layerOut) {
  Point at;
  LdtkLayerInstance* layer = layer_at(L, node, &at);
  *layerOut = layer;
  int64_t cx = 0;
  int64_t cy = 0;
  // A result of 0 covers no layer, a grid size below 1 and a cell outside the layer alike.
  if (!layer || !cell_of(layer, at, &cx, &cy)) return 0;
  return cell_value(layer, cx, cy);
}

// The tile under the position of a layer-and-position call.
bool tile_at(lua_State* L, LdtkLevelNode* node, LdtkLayerInstance** layerOut, LdtkTileInstance* tile) {
  Point at;
  LdtkLayerInstance* layer = layer_at(L, node, &at);
  *layerOut = layer;
  // The level position is narrowed to float for the tile lookup.
  return layer && Ldtk_GetTileAt(layer, (float)at.x, (float)at.y, tile);
}

int push_false(lua_State* L) {
  lua_pushboolean(L, false);
  return 1;
}

}  // namespace

// --- Levels and worlds -----------------------------------------------------------

int lua_ldtk_get_levels(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  // Both a missing node and a node without a project give an empty table.
  if (!node || !node->project) return LdtkLua_PushEmptyTable(L);
  LdtkProject* project = node->project;
  std::string_view worldName;
  // With a string second argument only that world's levels are listed, and an unknown world gives
  // an empty table rather than every level. Any other argument lists every level in project order.
  if (LdtkLua_TextArg(L, 2, &worldName)) {
    LdtkWorld* world = Ldtk_GetWorld(project, worldName);
    if (!world) return LdtkLua_PushEmptyTable(L);
    push_level_names(L, project, world->levels);
    return 1;
  }
  LdtkLua_PushList(L, project->levels, [L](const LdtkLevel& level) { LdtkLua_PushText(L, level.identifier); });
  return 1;
}

int lua_ldtk_load_level(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view name;
  if (!node || !node->project || !LdtkLua_TextArg(L, 2, &name)) return push_false(L);
  // Within the shown world first, then anywhere by identifier, then by iid.
  LdtkWorld* world = Ldtk_GetWorld(node->project, node->worldIdentifier);
  LdtkLevel* level = Ldtk_GetLevelInWorld(node->project, world, name);
  if (!level) level = LdtkLua_FindLevel(node->project, name);
  // False both when no level matches and when LdtkLevelNode_SetLevel refuses the level.
  lua_pushboolean(L, level && LdtkLevelNode_SetLevel(node, level));
  return 1;
}

int lua_ldtk_get_level(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  LdtkLevel* level = node ? LdtkLua_LevelArg(L, 2, node) : nullptr;
  if (!level || !node->project) return LdtkLua_PushNil(L);
  push_level(L, node, level);
  return 1;
}

int lua_ldtk_get_neighbours(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  LdtkLevel* level = node ? LdtkLua_LevelArg(L, 2, node) : nullptr;
  if (!level || !node->project) return LdtkLua_PushEmptyTable(L);
  push_neighbours(L, node->project, level);
  return 1;
}

int lua_ldtk_get_level_size(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  // Reports only the current level, with no level argument; the result is 0, 0 when there is none.
  if (!node || !node->level) return Lua_PushPair(L, 0, 0);
  return Lua_PushPair(L, (double)node->level->pxWid, (double)node->level->pxHei);
}

int lua_ldtk_get_level_field(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view name;
  if (!node || !LdtkLua_TextArg(L, 2, &name)) return LdtkLua_PushNil(L);
  // The optional level name is the third argument here, after the field name.
  LdtkLevel* level = LdtkLua_LevelArg(L, 3, node);
  if (!level || !node->project) return LdtkLua_PushNil(L);
  for (const LdtkFieldInstance& field : level->fields) {
    // The first field with the identifier wins. A null field pushes nil, which looks the same as a
    // missing field.
    if (field.identifier != name) continue;
    LdtkLua_PushField(L, field);
    return 1;
  }
  return LdtkLua_PushNil(L);
}

int lua_ldtk_get_level_fields(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  LdtkLevel* level = node ? LdtkLua_LevelArg(L, 2, node) : nullptr;
  if (!level || !node->project) return LdtkLua_PushEmptyTable(L);
  LdtkLua_PushFields(L, level->fields);
  return 1;
}

int lua_ldtk_level_at(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  if (!node) return LdtkLua_PushNil(L);
  Point local = local_of(node, arg_xy(L, 2));
  if (node->worldMode) {
    // In world mode the first active level holding the point, in list order, is named.
    for (LdtkLevel* level : node->activeLevels) {
      if (!level_holds(level, local)) continue;
      LdtkLua_PushText(L, level->identifier);
      return 1;
    }
    return LdtkLua_PushNil(L);
  }
  // Outside world mode the answer comes from the world layout around the
  // shown level: a position past its edge names the level placed there.
  LdtkLevel* current = node->level;
  LdtkProject* project = node->project;
  if (!current || !world_index_valid(project, current)) return LdtkLua_PushNil(L);
  // Example: with current worldX 512 and local x -10, world x is 502, which falls inside a
  // same-depth level spanning 256 to 512.
  Point world{(double)current->worldX + local.x, (double)current->worldY + local.y};
  for (int64_t index : project->worlds[(size_t)current->world].levels) {
    const LdtkLevel& level = project->levels[(size_t)index];
    // Only levels at the current level's depth count. The current level itself matches for
    // positions inside it.
    if (level.worldDepth != current->worldDepth || !level_holds(&level, world)) continue;
    LdtkLua_PushText(L, level.identifier);
    return 1;
  }
  return LdtkLua_PushNil(L);
}

int lua_ldtk_get_worlds(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  if (!node || !node->project) return LdtkLua_PushEmptyTable(L);
  const LdtkProject* project = node->project;
  LdtkLua_PushList(L, project->worlds, [&](const LdtkWorld& world) { push_world(L, project, world); });
  return 1;
}

int lua_ldtk_get_world(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  if (!node) return LdtkLua_PushNil(L);
  // The stored world identifier is pushed as it is, which may be empty.
  LdtkLua_PushText(L, node->worldIdentifier);
  return 1;
}

int lua_ldtk_set_world(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view world;
  if (!node || !node->project || !LdtkLua_TextArg(L, 2, &world)) return push_false(L);
  std::string_view level;
  // The level argument is optional. Any non-string leaves it as an empty view for
  // LdtkLevelNode_SetWorld.
  LdtkLua_TextArg(L, 3, &level);
  lua_pushboolean(L, LdtkLevelNode_SetWorld(node, world, level));
  return 1;
}

int lua_ldtk_set_world_mode(lua_State* L) {
  // lua_toboolean treats nil and false as off and anything else as on. The call gives no results.
  if (LdtkLevelNode* node = LdtkLua_LevelNodeArg(L)) LdtkLevelNode_SetWorldMode(node, lua_toboolean(L, 2));
  return 0;
}

int lua_ldtk_is_world_mode(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  lua_pushboolean(L, node && node->worldMode);
  return 1;
}

// --- Layers, cells, collisions and triggers -------------------------------------

int lua_ldtk_get_layers(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  LdtkLevel* level = node ? LdtkLua_LevelArg(L, 2, node) : nullptr;
  if (!level || !node->project) return LdtkLua_PushEmptyTable(L);
  LdtkLua_PushList(L, level->layers, [L](const LdtkLayerInstance& layer) { push_layer(L, layer); });
  return 1;
}

int lua_ldtk_set_layer_visible(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view name;
  if (!node || !LdtkLua_TextArg(L, 2, &name)) return 0;
  bool visible = lua_toboolean(L, 3);
  // The change applies to a layer of that name in every active level, not only in the current one,
  // and it writes the model's flag that lua_ldtk_is_layer_visible reads.
  for (LdtkLevel* level : node->activeLevels) {
    if (LdtkLayerInstance* layer = Ldtk_GetLayer(level, name)) layer->visible = visible;
  }
  return 0;
}

int lua_ldtk_is_layer_visible(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view name;
  // Only the current level's layer is read.
  LdtkLayerInstance* layer = node && LdtkLua_TextArg(L, 2, &name) ? Ldtk_GetLayer(node->level, name) : nullptr;
  lua_pushboolean(L, layer && layer->visible);
  return 1;
}

int lua_ldtk_get_int_grid(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  LdtkLayerInstance* layer = nullptr;
  // The value of the cell under the scene position in arguments 3 and 4, or 0 when anything is
  // missing.
  lua_pushinteger(L, node ? (lua_Integer)int_grid_at(L, node, &layer) : 0);
  return 1;
}

int lua_ldtk_get_int_grid_name(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  LdtkLayerInstance* layer = nullptr;
  int64_t value = node ? int_grid_at(L, node, &layer) : 0;
  // Value 0 is still looked up. With no definition the result is an empty string.
  const LdtkIntGridValueDef* def = layer ? Ldtk_GetIntGridValueDef(node->project, layer, value) : nullptr;
  LdtkLua_PushText(L, def ? def->identifier : std::string_view());
  return 1;
}

int lua_ldtk_get_int_grid_cell(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view name;
  if (!node || !LdtkLua_TextArg(L, 2, &name)) {
    lua_pushinteger(L, 0);
    return 1;
  }
  // The coordinates address cells directly, with no position conversion, and fall back to 0 when
  // Lua_IntegerArg gives no value. The level is argument 5.
  int64_t cx = Lua_IntegerArg(L, 3, 0).value_or(0);
  int64_t cy = Lua_IntegerArg(L, 4, 0).value_or(0);
  LdtkLevel* level = LdtkLua_LevelArg(L, 5, node);
  LdtkLayerInstance* layer = node->project ? Ldtk_GetLayer(level, name) : nullptr;
  lua_pushinteger(L, layer ? (lua_Integer)cell_value(layer, cx, cy) : 0);
  return 1;
}

int lua_ldtk_get_int_grid_values(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view name;
  if (!node || !node->project || !LdtkLua_TextArg(L, 2, &name)) return LdtkLua_PushEmptyTable(L);
  // Searches layer definitions rather than instances, and the first with the identifier wins. Each
  // value's collision word comes from the node's rule for that layer and value.
  for (const LdtkLayerDef& def : node->project->layerDefs) {
    if (def.identifier != name) continue;
    LdtkLua_PushList(L, def.intGridValues, [&](const LdtkIntGridValueDef& value) {
      lua_createtable(L, 0, 4);
      LdtkLua_SetInteger(L, "value", value.value);
      LdtkLua_SetText(L, "identifier", value.identifier);
      LdtkLua_PushColor(L, value.color);
      lua_setfield(L, -2, "color");
      LdtkLua_SetText(L, "collision",
                      Ldtk_CollisionWord(LdtkLevelNode_CollisionRule(node, def.identifier, value.value).type));
    });
    return 1;
  }
  return LdtkLua_PushEmptyTable(L);
}

int lua_ldtk_world_to_cell(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  Point at;
  LdtkLayerInstance* layer = node ? layer_at(L, node, &at) : nullptr;
  int64_t cx = -1;
  int64_t cy = -1;
  // A real cell left of or above the layer is also -1, so -1 alone does not mean failure.
  if (!layer || !cell_of(layer, at, &cx, &cy)) cx = cy = -1;
  lua_pushinteger(L, (lua_Integer)cx);
  lua_pushinteger(L, (lua_Integer)cy);
  return 2;
}

int lua_ldtk_cell_to_world(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view name;
  if (!node || !node->level || !LdtkLua_TextArg(L, 2, &name)) return Lua_PushPair(L, 0, 0);
  // arg_xy reads cell x and y from arguments 3 and 4, so the level name is argument 5.
  Vector2 cell = arg_xy(L, 3);
  LdtkLevel* level = LdtkLua_LevelArg(L, 5, node);
  // Without the layer, a 16-pixel grid and zero offset are used. The result is the cell centre:
  // with grid 16 and cell (2, 3) it is (40, 56) in level pixels before the scene conversion.
  double grid = 16;
  Point offset;
  if (const LdtkLayerInstance* layer = Ldtk_GetLayer(level, name)) {
    grid = (double)layer->gridSize;
    offset = {layer->offset.x, layer->offset.y};
  }
  double x = 0;
  double y = 0;
  LdtkLua_ScenePosition(node, level, offset.x + grid * cell.x + grid / 2, offset.y + grid * cell.y + grid / 2, &x, &y);
  return Lua_PushPair(L, x, y);
}

int lua_ldtk_get_collision(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  Point at;
  // A current level is required even in world mode, and the position is read from arguments 2 and
  // 3.
  LdtkLevel* level = node && node->level ? level_under(node, local_of(node, arg_xy(L, 2)), &at) : nullptr;
  if (level) {
    // The top-most layer with a rule for its cell decides.
    for (const LdtkLayerInstance& layer : level->layers) {
      int64_t cx = 0;
      int64_t cy = 0;
      if (layer.intGrid.empty() || !cell_of(&layer, at, &cx, &cy)) continue;
      int64_t value = cell_value(&layer, cx, cy);
      if (value == 0) continue;
      LdtkCollisionRule rule = LdtkLevelNode_CollisionRule(node, layer.identifier, value);
      if (rule.type == LdtkCollisionType::None) continue;
      lua_pushstring(L, Ldtk_CollisionWord(rule.type));
      LdtkLua_PushText(L, layer.identifier);
      const LdtkIntGridValueDef* def = Ldtk_GetIntGridValueDef(node->project, &layer, value);
      // The third result is the value's identifier, or the integer value when there is no
      // definition or its identifier is empty.
      if (def && !def->identifier.empty()) {
        LdtkLua_PushText(L, def->identifier);
      } else {
        lua_pushinteger(L, (lua_Integer)value);
      }
      return 3;
    }
  }
  // When no layer decides, the single result is "none".
  lua_pushliteral(L, "none");
  return 1;
}

int lua_ldtk_get_triggers(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  if (!node) return LdtkLua_PushEmptyTable(L);
  // Triggers are keyed by area name, so a later area with the same name replaces an earlier one.
  // Dead areas are skipped.
  lua_createtable(L, 0, (int)node->triggers.size());
  for (AreaNode* area : node->triggers) {
    if (!Node_IsAlive(area)) continue;
    LdtkLua_PushText(L, area->name);
    push_node_userdata(L, area);
    lua_rawset(L, -3);
  }
  return 1;
}

// --- Tiles and enums --------------------------------------------------------------

int lua_ldtk_get_tile(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  LdtkLayerInstance* layer = nullptr;
  LdtkTileInstance tile;
  // Nil when there is no node, no current level, no such layer or no tile under the position.
  if (!node || !tile_at(L, node, &layer, &tile)) return LdtkLua_PushNil(L);
  push_tile(L, node->project, *layer, tile);
  return 1;
}

int lua_ldtk_get_tile_enums(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  LdtkLayerInstance* layer = nullptr;
  LdtkTileInstance tile;
  if (!node || !tile_at(L, node, &layer, &tile)) return LdtkLua_PushEmptyTable(L);
  LdtkLua_PushTextList(L, Ldtk_GetTileEnumTags(node->project, layer->tilesetDefUid, tile.tileId));
  return 1;
}

int lua_ldtk_get_enum(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  std::string_view name;
  if (!node || !node->project || !LdtkLua_TextArg(L, 2, &name)) return LdtkLua_PushNil(L);
  for (const LdtkEnumDef& def : node->project->enums) {
    if (def.identifier != name) continue;
    int64_t index = 0;
    LdtkLua_PushList(L, def.values, [&](const LdtkEnumValue& value) {
      lua_createtable(L, 0, 4);
      LdtkLua_SetText(L, "id", value.id);
      // "index" is the value's 1-based position in the enum.
      LdtkLua_SetInteger(L, "index", ++index);
      LdtkLua_PushColor(L, value.color);
      lua_setfield(L, -2, "color");
      // The "tile" key is set only for values that have a tile.
      if (value.tile.has) {
        LdtkLua_PushTileRect(L, value.tile);
        lua_setfield(L, -2, "tile");
      }
    });
    return 1;
  }
  return LdtkLua_PushNil(L);
}

int lua_ldtk_get_enums(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  if (!node || !node->project) return LdtkLua_PushEmptyTable(L);
  // Each enum identifier maps to its list of value ids, and a later enum with the same identifier
  // replaces an earlier one.
  lua_createtable(L, 0, (int)node->project->enums.size());
  for (const LdtkEnumDef& def : node->project->enums) {
    LdtkLua_PushText(L, def.identifier);
    LdtkLua_PushList(L, def.values, [L](const LdtkEnumValue& value) { LdtkLua_PushText(L, value.id); });
    lua_rawset(L, -3);
  }
  return 1;
}

int lua_node_ldtk_get_level_identifier(lua_State* L) {
  LdtkLevelNode* node = LdtkLua_LevelNodeArg(L);
  if (!node) return LdtkLua_PushNil(L);
  // The node's stored level identifier is pushed as it is.
  LdtkLua_PushText(L, node->levelIdentifier);
  return 1;
}
