/*
 * Implements the Lua functions behind the physics node methods. Each one takes the node as
 * argument 1 and casts it to the kind it serves, and when the cast fails it returns a default:
 * nothing, false, zero, a zero vector or an empty table. Dynamic bodies keep cached settings on
 * the node and pass them to the physics world only through usable_world, which first confirms the
 * body handle is still valid. Character mover, area and ray-cast functions read or write fields on
 * the node itself. The exceptions are move_and_slide and cast, which run the movement or the cast
 * immediately.
 */
#include "engine/physics/lua_body.h"

#include <lua.hpp>

#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/raycast_node.h"
#include "engine/script/script_manager.h"

namespace {

// The script manager's game context, or null when the state has no script manager; passed to the
// physics and ray-cast calls that take a context.
GameContext* manager_context(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager ? &manager->context : nullptr;
}

// Each helper casts argument 1 to one node kind; a null result means the argument is not that
// kind, and callers treat it as the signal to do nothing or push a default.
DynamicBodyNode* dynamic_arg(lua_State* L) { return Node_As<DynamicBodyNode>(Lua_NodeArg(L, 1)); }
CharacterMoverNode* mover_arg(lua_State* L) { return Node_As<CharacterMoverNode>(Lua_NodeArg(L, 1)); }
AreaNode* area_arg(lua_State* L) { return Node_As<AreaNode>(Lua_NodeArg(L, 1)); }
RaycastNode* ray_arg(lua_State* L) { return Node_As<RaycastNode>(Lua_NodeArg(L, 1)); }

// The world in which the dynamic body's handle is valid; nil without a
// body (not created yet, or destroyed) or without a node.
PhysicsWorld* usable_world(lua_State* L, const DynamicBodyNode* body) {
  // A default-constructed id marks a node with no body, so it is rejected before any world is
  // asked about it.
  if (!body || body->bodyId == PhysicsBodyId{}) return nullptr;
  PhysicsWorld* physics = Physics_WorldOf(body, manager_context(L));
  // Even with an id, the handle is checked against the world so that a stale id from a destroyed
  // body is never passed to the body calls below.
  return PhysicsBody_IsValid(physics, body->bodyId) ? physics : nullptr;
}

// Returns Lua_PushPair's result, so getters can return it directly as their count of results.
int push_vector(lua_State* L, Vector2 v) { return Lua_PushPair(L, v.x, v.y); }

}  // namespace

// ---- Dynamic bodies ----------------------------------------------------------------

int lua_body_apply_force(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  // The force vector is read from argument 2 onward through arg_xy; nothing happens without a
  // usable body.
  if (PhysicsWorld* physics = usable_world(L, body)) PhysicsBody_ApplyForceToCenter(physics, body->bodyId, arg_xy(L, 2), true);
  return 0;
}

int lua_body_apply_impulse(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  if (PhysicsWorld* physics = usable_world(L, body))
    PhysicsBody_ApplyLinearImpulseToCenter(physics, body->bodyId, arg_xy(L, 2), true);
  return 0;
}

int lua_body_get_linear_velocity(lua_State* L) {
  // Movers are checked first: their velocity is a plain field on the node, not a physics body, so
  // it is read without any world.
  if (CharacterMoverNode* mover = mover_arg(L)) return push_vector(L, mover->velocity);
  DynamicBodyNode* body = dynamic_arg(L);
  PhysicsWorld* physics = usable_world(L, body);
  // A dynamic body without a usable world reports (0, 0) rather than nil.
  return push_vector(L, physics ? PhysicsBody_GetLinearVelocity(physics, body->bodyId) : Vector2{0, 0});
}

int lua_body_set_linear_velocity(lua_State* L) {
  if (CharacterMoverNode* mover = mover_arg(L)) {
    mover->velocity = arg_xy(L, 2);
    return 0;
  }
  DynamicBodyNode* body = dynamic_arg(L);
  if (PhysicsWorld* physics = usable_world(L, body)) {
    PhysicsBody_SetLinearVelocity(physics, body->bodyId, arg_xy(L, 2));
    // Setting the velocity also wakes the body, so a sleeping body does not keep ignoring the new
    // value.
    PhysicsBody_SetAwake(physics, body->bodyId, true);
  }
  return 0;
}

int lua_body_get_angular_velocity(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  PhysicsWorld* physics = usable_world(L, body);
  // 0 when there is no usable body, the same as for any other node.
  lua_pushnumber(L, physics ? PhysicsBody_GetAngularVelocity(physics, body->bodyId) : 0.0);
  return 1;
}

int lua_body_set_angular_velocity(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  if (PhysicsWorld* physics = usable_world(L, body)) {
    PhysicsBody_SetAngularVelocity(physics, body->bodyId, Lua_FloatArg(L, 2));
    PhysicsBody_SetAwake(physics, body->bodyId, true);
  }
  return 0;
}

int lua_body_get_gravity_scale(lua_State* L) {
  Node* node = Lua_NodeArg(L, 1);
  // Defaults to 1 for a node of neither kind; if both casts succeed, the mover's value is returned
  // since it is read last.
  double scale = 1;
  if (auto* body = Node_As<DynamicBodyNode>(node)) scale = body->gravityScale;
  if (auto* mover = Node_As<CharacterMoverNode>(node)) scale = mover->gravityScale;
  lua_pushnumber(L, scale);
  return 1;
}

int lua_body_set_gravity_scale(lua_State* L) {
  float scale = Lua_FloatArg(L, 2);
  // A mover only stores the scale; the function then goes on and returns at the next check unless
  // the node is also a dynamic body.
  if (CharacterMoverNode* mover = mover_arg(L)) mover->gravityScale = scale;
  DynamicBodyNode* body = dynamic_arg(L);
  if (!body) return 0;
  // The cached field is written even when no body exists yet, while the world receives the value
  // only when the handle is valid.
  body->gravityScale = scale;
  if (PhysicsWorld* physics = usable_world(L, body)) PhysicsBody_SetGravityScale(physics, body->bodyId, scale);
  return 0;
}

int lua_body_is_fixed_rotation(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  return Lua_PushBool(L, body && body->fixedRotation);
}

int lua_body_set_fixed_rotation(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  if (!body) return 0;
  // lua_toboolean makes any value other than nil or false true, so a missing argument clears fixed
  // rotation.
  body->fixedRotation = lua_toboolean(L, 2);
  if (PhysicsWorld* physics = usable_world(L, body)) PhysicsBody_SetFixedRotation(physics, body->bodyId, body->fixedRotation);
  return 0;
}

int lua_body_set_linear_damping(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  if (!body) return 0;
  // As with gravity scale, the node keeps the damping whether or not a body exists; only a valid
  // handle gets it forwarded.
  body->linearDamping = Lua_FloatArg(L, 2);
  if (PhysicsWorld* physics = usable_world(L, body)) PhysicsBody_SetLinearDamping(physics, body->bodyId, body->linearDamping);
  return 0;
}

int lua_body_set_angular_damping(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  if (!body) return 0;
  body->angularDamping = Lua_FloatArg(L, 2);
  if (PhysicsWorld* physics = usable_world(L, body))
    PhysicsBody_SetAngularDamping(physics, body->bodyId, body->angularDamping);
  return 0;
}

int lua_body_is_awake(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  PhysicsWorld* physics = usable_world(L, body);
  // False both for a sleeping body and for no usable body at all.
  return Lua_PushBool(L, physics && PhysicsBody_IsAwake(physics, body->bodyId));
}

int lua_body_set_awake(lua_State* L) {
  DynamicBodyNode* body = dynamic_arg(L);
  // A missing argument reads as false and puts the body to sleep.
  if (PhysicsWorld* physics = usable_world(L, body)) PhysicsBody_SetAwake(physics, body->bodyId, lua_toboolean(L, 2));
  return 0;
}

// ---- Character movers --------------------------------------------------------------

int lua_character_move(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  if (!mover) return 0;
  // Argument 2 scales the maximum speed: with maxSpeed 200, an input of -0.5 gives a target of
  // -100.
  mover->targetSpeedX = Lua_FloatArg(L, 2) * mover->maxSpeed;
  // A jump needs a truthy argument 3 and a grounded mover; clearing isGrounded at once keeps a
  // second call from jumping again until isGrounded is set once more.
  if (lua_toboolean(L, 3) && mover->isGrounded) {
    // jumpSpeed 300 sets velocity.y to -300, replacing any vertical speed the mover had.
    mover->velocity.y = -mover->jumpSpeed;
    mover->isGrounded = false;
  }
  return 0;
}

int lua_character_is_grounded(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  return Lua_PushBool(L, mover && mover->isGrounded);
}

int lua_character_get_velocity(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  return push_vector(L, mover ? mover->velocity : Vector2{0, 0});
}

int lua_character_set_velocity(lua_State* L) {
  if (CharacterMoverNode* mover = mover_arg(L)) mover->velocity = arg_xy(L, 2);
  return 0;
}

int lua_character_set_speed(lua_State* L) {
  if (CharacterMoverNode* mover = mover_arg(L)) mover->maxSpeed = Lua_FloatArg(L, 2);
  return 0;
}

int lua_character_set_jump_speed(lua_State* L) {
  if (CharacterMoverNode* mover = mover_arg(L)) mover->jumpSpeed = Lua_FloatArg(L, 2);
  return 0;
}

// Takes the mover over from its built-in movement and moves it now; dt is
// the argument when it is a number, else this frame's delta time.
int lua_character_move_and_slide(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  if (!mover) return Lua_PushBool(L, false);
  // The switch to script control outlasts this call; set_control_mode("builtin") hands the mover
  // back.
  mover->controlMode = CharacterMoverMode::Script;
  // A non-number or missing argument falls back to frameDelta instead of raising an error.
  float dt = lua_type(L, 2) == LUA_TNUMBER ? Lua_FloatArg(L, 2) : mover->frameDelta;
  // Uses the mover's own game context rather than the script manager's; the boolean pushed is
  // whatever MoveAndSlide returns.
  return Lua_PushBool(L, CharacterMoverNode_MoveAndSlide(mover, mover->gameContext, dt));
}

int lua_character_is_on_floor(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  return Lua_PushBool(L, mover && mover->isOnFloor);
}

int lua_character_is_on_wall(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  return Lua_PushBool(L, mover && mover->isOnWall);
}

int lua_character_is_on_ceiling(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  return Lua_PushBool(L, mover && mover->isOnCeiling);
}

int lua_character_get_floor_normal(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  return push_vector(L, mover ? mover->floorNormal : Vector2{0, 0});
}

int lua_character_get_wall_normal(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  return push_vector(L, mover ? mover->wallNormal : Vector2{0, 0});
}

int lua_character_get_last_motion(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  return push_vector(L, mover ? mover->lastMotion : Vector2{0, 0});
}

// The world's gravity as it pulls on this mover.
int lua_character_get_gravity(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  Game* game = Lua_GameOf(L);
  // A missing game, not only a missing mover, yields (0, 0).
  if (!mover || !game) return push_vector(L, Vector2{0, 0});
  Vector2 g = game->physicsWorld.gravity;
  // World gravity (0, 980) with gravityScale 0.5 gives (0, 490).
  return push_vector(L, Vector2{g.x * mover->gravityScale, g.y * mover->gravityScale});
}

int lua_character_set_gravity_scale(lua_State* L) {
  if (CharacterMoverNode* mover = mover_arg(L)) mover->gravityScale = Lua_FloatArg(L, 2);
  return 0;
}

// "builtin" (exactly) hands the mover back to its built-in movement; any
// other text gives it to the script.
int lua_character_set_control_mode(lua_State* L) {
  CharacterMoverNode* mover = mover_arg(L);
  std::string_view mode;
  // A second argument that is not text leaves the mode unchanged.
  if (!mover || !Lua_TextArg(L, 2, &mode)) return 0;
  // The comparison is case-sensitive, so "BuiltIn" selects script control.
  mover->controlMode = mode == "builtin" ? CharacterMoverMode::BuiltIn : CharacterMoverMode::Script;
  return 0;
}

// ---- Areas -------------------------------------------------------------------------

int lua_area_is_overlapping(lua_State* L) {
  AreaNode* area = area_arg(L);
  return Lua_PushBool(L, area && area->hasOverlaps);
}

int lua_area_get_overlap_count(lua_State* L) {
  AreaNode* area = area_arg(L);
  lua_pushinteger(L, area ? area->overlapCount : 0);
  return 1;
}

// The overlapping nodes in list order; a node that has died since leaves its
// index empty, so positions stay as listed.
int lua_area_get_overlapping_nodes(lua_State* L) {
  AreaNode* area = area_arg(L);
  // count stays 0 for a non-area node, so an empty table is returned.
  int count = area ? (int)area->overlappingNodes.size() : 0;
  lua_createtable(L, count, 0);
  for (int i = 0; i < count; ++i) {
    push_node_userdata(L, area->overlappingNodes[(size_t)i]);
    // Lua arrays are 1-based: list entry i goes to table index i + 1.
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}

// ---- Ray casts ---------------------------------------------------------------------

// Casts the ray now in the game's world, without raising the hit events.
int lua_raycast_cast(lua_State* L) {
  RaycastNode* ray = ray_arg(L);
  if (!ray || !Lua_GameOf(L)) return 0;
  // Results land in the node's fields, which the getters below then read.
  RaycastNode_Cast(ray, manager_context(L), true);
  return 0;
}

int lua_raycast_is_colliding(lua_State* L) {
  RaycastNode* ray = ray_arg(L);
  return Lua_PushBool(L, ray && ray->isColliding);
}

int lua_raycast_get_hit_point(lua_State* L) {
  RaycastNode* ray = ray_arg(L);
  return push_vector(L, ray ? ray->hitPoint : Vector2{0, 0});
}

int lua_raycast_get_hit_normal(lua_State* L) {
  RaycastNode* ray = ray_arg(L);
  return push_vector(L, ray ? ray->hitNormal : Vector2{0, 0});
}

int lua_raycast_get_hit_fraction(lua_State* L) {
  RaycastNode* ray = ray_arg(L);
  // Without a ray node the fraction is 1.0 rather than 0.
  lua_pushnumber(L, ray ? ray->hitFraction : 1.0);
  return 1;
}

int lua_raycast_get_hit_node(lua_State* L) {
  RaycastNode* ray = ray_arg(L);
  push_node_userdata(L, ray ? ray->hitNode : nullptr);
  return 1;
}

int lua_raycast_set_direction(lua_State* L) {
  if (RaycastNode* ray = ray_arg(L)) ray->direction = arg_xy(L, 2);
  return 0;
}

int lua_raycast_set_length(lua_State* L) {
  if (RaycastNode* ray = ray_arg(L)) ray->length = Lua_FloatArg(L, 2);
  return 0;
}
