/*
 * Implements the Physics table for Lua, working on the physics world of the game the Lua state
 * belongs to. Getters and setters touch world fields directly, and the gravity setter also syncs
 * the world settings. raycast casts once with a filter that accepts every layer. It gathers the
 * nearest solid hit in a RayRecord through world_raycast_callback and turns it into a result
 * table.
 */
#include "engine/physics/lua_physics.h"

#include <lua.hpp>

#include <cmath>

#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/lua54/lua_args.h"
#include "engine/physics/navigation.h"
#include "engine/physics/physics_world.h"
#include "engine/script/script_manager.h"

namespace {

// Null when the state has no game, which every function turns into its neutral result.
PhysicsWorld* world_of(lua_State* L) {
  Game* game = Lua_GameOf(L);
  return game ? &game->physicsWorld : nullptr;
}

// Filled by world_raycast_callback during one cast; hit stays false and fraction stays 1 when
// nothing solid is struck.
struct RayRecord {
  const PhysicsWorld* physics = nullptr;
  bool hit = false;
  Vector2 point{};
  Vector2 normal{};
  float fraction = 1;
  Node* node = nullptr;
};

// Keeps the closest solid hit: sensors are passed through, and returning the
// fraction clips the ray to each hit so that the last one recorded is nearest.
float world_raycast_callback(PhysicsShapeId shape, Vector2 point, Vector2 normal, float fraction, void* context) {
  auto* record = static_cast<RayRecord*>(context);
  // A shape that is no longer valid is passed over without clipping the ray.
  if (!PhysicsShape_IsValid(record->physics, shape)) return 1;
  if (PhysicsShape_IsSensor(record->physics, shape)) return -1;
  record->hit = true;
  record->point = point;
  record->normal = normal;
  record->fraction = fraction;
  PhysicsBodyId body = PhysicsShape_GetBody(record->physics, shape);
  // The node is looked up through the owning body and left null if that body is invalid.
  record->node = PhysicsBody_IsValid(record->physics, body) ? PhysicsBody_GetNode(record->physics, body) : nullptr;
  return fraction;
}

// Sets field key on the table at the top of the stack.
void set_number(lua_State* L, const char* key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}



}  // namespace

int lua_physics_get_gravity(lua_State* L) {
  PhysicsWorld* physics = world_of(L);
  if (!physics) return Lua_PushPair(L, 0, 0);
  return Lua_PushPair(L, physics->gravity.x, physics->gravity.y);
}

int lua_physics_set_gravity(lua_State* L) {
  PhysicsWorld* physics = world_of(L);
  if (!physics) return 0;
  physics->gravity = arg_xy(L, 1);
  // The sync follows the field write so that the new gravity is carried into the world's settings.
  PhysicsWorld_SyncSettings(physics);
  return 0;
}

int lua_physics_set_debug_draw(lua_State* L) {
  if (PhysicsWorld* physics = world_of(L)) physics->drawPhysicsDebug = lua_toboolean(L, 1);
  return 0;
}

int lua_physics_get_debug_draw(lua_State* L) {
  PhysicsWorld* physics = world_of(L);
  lua_pushboolean(L, physics && physics->drawPhysicsDebug);
  return 1;
}

int lua_physics_is_paused(lua_State* L) {
  PhysicsWorld* physics = world_of(L);
  lua_pushboolean(L, physics && physics->paused);
  return 1;
}

// The world's own pause, apart from the game-wide one of Engine.set_paused.
int lua_physics_set_paused(lua_State* L) {
  if (PhysicsWorld* physics = world_of(L)) physics->paused = lua_toboolean(L, 1);
  return 0;
}

int lua_physics_raycast(lua_State* L) {
  PhysicsWorld* physics = world_of(L);
  // A world object that exists but is not valid is treated the same as no world.
  if (!physics || !PhysicsWorld_IsValid(physics)) {
    lua_pushnil(L);
    return 1;
  }
  Vector2 from = arg_xy(L, 1);
  Vector2 to = arg_xy(L, 3);
  // Every category and every mask: layers never hide a shape from scripts.
  PhysicsFilter all{~uint64_t(0), ~uint64_t(0), 0};
  RayRecord record;
  record.physics = physics;
  // The cast takes a translation, not an end point: from (10, 0) to (110, 0) gives (100, 0), and a
  // hit at fraction 0.25 lies at (35, 0).
  PhysicsWorld_CastRay(physics, from, Vector2{to.x - from.x, to.y - from.y}, all, world_raycast_callback, &record);
  if (!record.hit) {
    lua_pushnil(L);
    return 1;
  }
  // Preallocates 7 hash slots, one for each field set below.
  lua_createtable(L, 0, 7);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "hit");
  set_number(L, "point_x", record.point.x);
  set_number(L, "point_y", record.point.y);
  set_number(L, "normal_x", record.normal.x);
  set_number(L, "normal_y", record.normal.y);
  set_number(L, "fraction", record.fraction);
  // The node field is left out when the hit shape has no live node, so it reads as nil in Lua.
  if (record.node && Node_IsAlive(record.node)) {
    push_node_userdata(L, record.node);
    lua_setfield(L, -2, "node");
  }
  return 1;
}

int lua_physics_layer_name(lua_State* L) {
  int exact = 0;
  // A non-integral number such as 2.5 leaves exact at 0 and gives "".
  lua_Integer n = lua_type(L, 1) == LUA_TNUMBER ? lua_tointegerx(L, 1, &exact) : 0;
  if (!exact || n < 1 || n > PHYSICS_LAYER_COUNT) {
    lua_pushliteral(L, "");
    return 1;
  }
  Lua_PushText(L, collisionLayerNames[n - 1]);
  return 1;
}

