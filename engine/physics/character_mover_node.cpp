/*
 * Implements the character mover, a kinematic capsule that collects the planes it touches through
 * a world query, solves its motion against them, casts the solved motion to cut it short at the
 * first hit, and moves the node. It also carries itself along with a moving floor it stood on.
 * Update either runs built-in platformer control (input axis, jump, acceleration, gravity) and
 * then MoveAndSlide, or in Script mode only stores the frame delta and returns. SyncShape keeps
 * the radius and height fields in agreement with the first round shape; the capsule builder, the
 * block writer and drawing all go through it. The proxy body is made lazily, and after each move
 * its target transform follows the node.
 */
#include "engine/physics/character_mover_node.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include <raylib.h>
#include <raymath.h>

#include "engine/core/game.h"
#include "engine/physics/physics_world.h"
#include "engine/input/input.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/physics/physics_nodes.h"

TOVEK_ENUM(CharacterMoverMode, TOVEK_MEMBER(CharacterMoverMode, BuiltIn), TOVEK_MEMBER(CharacterMoverMode, Script))

TOVEK_RECORD(CharacterMoverNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(bodyId, ""),
             TOVEK_FIELD(shapes, ""),
             TOVEK_FIELD(radius, R"(gui:"true" min:"2" max:"200")"),
             TOVEK_FIELD(height, R"(gui:"true" min:"2" max:"400")"),
             TOVEK_FIELD(velocity, R"(gui:"true" min:"-1000" max:"1000" save:"false")"),
             TOVEK_FIELD(targetSpeedX, R"(gui:"true" min:"-600" max:"600" save:"false")"),
             TOVEK_FIELD(maxSpeed, R"(gui:"true" min:"10" max:"1000")"),
             TOVEK_FIELD(acceleration, R"(gui:"true" min:"10" max:"5000")"),
             TOVEK_FIELD(jumpSpeed, R"(gui:"true" min:"10" max:"1200")"),
             TOVEK_FIELD(gravityScale, R"(gui:"true" min:"0" max:"5")"),
             TOVEK_FIELD(pushLimit, R"(gui:"true" min:"0" max:"1000")"),
             TOVEK_FIELD(clipVelocity, R"(gui:"true")"),
             TOVEK_FIELD(enableKeyboardInput, R"(gui:"true")"),
             TOVEK_FIELD(isGrounded, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(categoryLayers, R"(gui:"true")"),
             TOVEK_FIELD(maskLayers, R"(gui:"true")"),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(controlMode, R"(gui:"true")"),
             TOVEK_FIELD(isOnFloor, ""),
             TOVEK_FIELD(isOnWall, ""),
             TOVEK_FIELD(isOnCeiling, ""),
             TOVEK_FIELD(floorNormal, ""),
             TOVEK_FIELD(wallNormal, ""),
             TOVEK_FIELD(lastMotion, ""),
             TOVEK_FIELD(floorNode, ""),
             TOVEK_FIELD(floorLastPos, ""),
             TOVEK_FIELD(floorShape, ""),
             TOVEK_FIELD(frameDelta, ""),
             TOVEK_FIELD(collisionPlanes, ""),
             TOVEK_FIELD(planeCount, ""),
             TOVEK_FIELD(onCollisionStarted, ""),
             TOVEK_FIELD(onCollisionEnded, ""));

CharacterMoverNode* CharacterMoverNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* mover = Kind_New<CharacterMoverNode>(scene, name);
  if (!mover) return nullptr;
  mover->position = Vector2{540, 300};
  mover->radius = 14;
  mover->height = 28;
  mover->velocity = Vector2{0, 0};
  mover->targetSpeedX = 0;
  mover->maxSpeed = 240;
  mover->acceleration = 1200;
  mover->jumpSpeed = 320;
  mover->gravityScale = 1;
  mover->pushLimit = 500;
  mover->clipVelocity = true;
  mover->enableKeyboardInput = true;
  mover->isGrounded = false;
  mover->categoryLayers = {};
  mover->categoryLayers.Set(CollisionLayer::Layer1);
  mover->maskLayers.bits = COLLISION_ALL_LAYERS;
  mover->debugColor = Color{250, 204, 21, 255};
  mover->controlMode = CharacterMoverMode::BuiltIn;
  // The default capsule is 2 * radius wide and height tall: with radius 14 and height 28 its size
  // is {28, 28}, and its radius is set to 14.
  PhysicsShape capsule = PhysicsShape_Default(&mover->allocator, PhysicsShapeType::Capsule,
                                              Vector2{2 * mover->radius, mover->height});
  capsule.radius = mover->radius;
  try {
    mover->shapes.push_back(std::move(capsule));
  } catch (const std::bad_alloc&) {
    // Out of node memory: the mover starts without a shape.
  }
  mover->update = CharacterMoverNode_Update;
  mover->render = CharacterMoverNode_Render;
  mover->onDestroy = CharacterMoverNode_Destroy;
  EventSubject_Init(&mover->onCollisionStarted, mover, "collision_started");
  EventSubject_Init(&mover->onCollisionEnded, mover, "collision_ended");
  Kind_Place(scene, mover, parent);
  return mover;
}

namespace {

Vector2 mul(Vector2 a, float k) { return Vector2{a.x * k, a.y * k}; }

bool round_shape(const PhysicsShape& shape) {
  return shape.type == PhysicsShapeType::Circle || shape.type == PhysicsShapeType::Capsule;
}

// The mover's capsule in world pixels; the first shape, when round, gives
// its size and offset (kept the same as the node's fields).
PhysicsCapsule mover_capsule(CharacterMoverNode* node) {
  // Syncing first means a field edit reaches the shape before the capsule is measured.
  CharacterMoverNode_SyncShape(node);
  // Radius and height are clamped to at least 1 px, so a zero or negative field still gives a
  // capsule.
  float r = std::max(1.0f, node->radius), h = std::max(1.0f, node->height);
  Vector2 offset{0, 0};
  if (!node->shapes.empty() && round_shape(node->shapes.front())) offset = node->shapes.front().offset;
  Vector2 s = node->globalScale;
  // A scale of exactly zero on both axes counts as 1; when only one axis is zero, that axis still
  // scales its part of the capsule to zero.
  if (s.x == 0 && s.y == 0) s = Vector2{1, 1};
  float radius = r * std::fabs(s.x);
  float half = h * std::fabs(s.y) * 0.5f;
  // The shape offset is scaled per axis and then rotated with the node.
  offset = Vector2{offset.x * s.x, offset.y * s.y};
  PhysicsRot rot = DegreesToRot(node->globalRotation);
  // Worked case: radius 14, height 28, scale (1, 1), rotation 0, node at (540, 300) and no offset
  // gives radius 14, half 14 and cap centres (540, 286) and (540, 314).
  Vector2 c = Vector2Add(node->globalPosition, PhysicsRot_Apply(rot, offset));
  Vector2 a = PhysicsRot_Apply(rot, Vector2{0, half});
  return PhysicsCapsule{Vector2Subtract(c, a), Vector2Add(c, a), radius};
}

void apply_layers(CharacterMoverNode* node) {
  for (PhysicsShape& shape : node->shapes) {
    // Every shape takes the node's layers, replacing whatever layers were set on the shape itself.
    shape.categoryLayers = node->categoryLayers;
    shape.maskLayers = node->maskLayers;
  }
}

}  // namespace

void CharacterMoverNode_SyncShape(CharacterMoverNode* node) {
  // Only a circle or capsule as the first shape is kept in step; otherwise the fields are left
  // alone.
  if (!node || node->shapes.empty() || !round_shape(node->shapes.front())) return;
  PhysicsShape& first = node->shapes.front();
  // After the first agreement, a field that differs from its synced value wins. For example,
  // synced radius 14 and a field set to 20 make the shape's radius 20, and a capsule's width 40.
  if (node->shapeSynced) {
    if (node->radius != node->syncedRadius) {
      first.radius = std::max(1.0f, node->radius);
      if (first.type == PhysicsShapeType::Capsule) first.size.x = 2 * first.radius;
    }
    if (node->height != node->syncedHeight) first.size.y = std::max(1.0f, node->height);
  }
  // When the fields did not change, this takes the shape's (possibly edited) size into them. On
  // the first call, shapeSynced is false, so the shape wins outright.
  node->radius = node->syncedRadius = std::max(1.0f, first.radius);
  node->height = node->syncedHeight = std::max(1.0f, first.size.y);
  node->shapeSynced = true;
}

void CharacterMoverNode_EnsureProxyBody(CharacterMoverNode* node, PhysicsWorld* physics) {
  // Does nothing when a body already exists or the world is not valid, so it is cheap to call
  // every frame.
  if (!node || PhysicsBody_IsValid(physics, node->bodyId) || !PhysicsWorld_IsValid(physics)) return;
  node->bodyId = PhysicsNode_CreateBody(physics, PhysicsBodyType::Kinematic, node);
  // Layers are copied before attaching, so the fixtures are made with the mover's filter.
  apply_layers(node);
  PhysicsNode_AttachShapes(physics, node->bodyId, node, node->shapes);
}

bool CharacterMover_PlaneResultCallback(PhysicsShapeId shape, const PhysicsPlaneResult* result, void* context) {
  auto* node = static_cast<CharacterMoverNode*>(context);
  // Returning true always lets the query go on; a result with no hit is simply skipped.
  if (!node || !result || !result->hit) return true;
  PhysicsWorld* physics = Physics_WorldOf(node, nullptr);
  if (PhysicsShape_IsSensor(physics, shape)) return true;
  // Sensor shapes and shapes on the mover's own proxy body are skipped, so the mover never
  // collides with itself.
  if (node->bodyId != PhysicsBodyId{} && PhysicsShape_GetBody(physics, shape) == node->bodyId) return true;
  // Planes beyond CHARACTER_MAX_PLANES are dropped, and the query still goes on.
  if (node->planeCount >= CHARACTER_MAX_PLANES) return true;
  CharacterCollisionPlane& plane = node->collisionPlanes[node->planeCount++];
  plane.normal = result->normal;
  plane.offset = result->offset;
  // A pushLimit of 0 or less means no limit, which is stored as FLT_MAX.
  plane.pushLimit = node->pushLimit > 0 ? node->pushLimit : FLT_MAX;
  plane.push = 0;
  plane.clipVelocity = node->clipVelocity;
  // Up is negative y, since a jump sets a negative y velocity, so a unit normal with y below -0.5
  // is a floor sloped under 60 degrees. The last such plane found gives floorShape.
  if (result->normal.y < -0.5f) node->floorShape = shape;
  return true;
}

bool CharacterMoverNode_MoveAndSlide(CharacterMoverNode* node, GameContext* ctx, float dt) {
  // The check is written as !(dt > 0.00001f) so that a NaN dt is refused as well as a zero or
  // negative one.
  if (!node || !ctx || !ctx->game || !(dt > 0.00001f)) return false;
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (!PhysicsWorld_IsValid(physics) || physics->paused) return false;
  CharacterMoverNode_EnsureProxyBody(node, physics);
  if (!std::isfinite(node->velocity.x) || !std::isfinite(node->velocity.y) ||
      !std::isfinite(node->globalPosition.x) || !std::isfinite(node->globalPosition.y)) {
    // A non-finite velocity or position stops the move, and the result of Physics_Reject is
    // returned.
    return Physics_Reject("character mover");
  }
  PhysicsFilter filter{node->categoryLayers.bits, node->maskLayers.bits, 0};

  // Ride the floor stood on, unless it jumped too far to be followed.
  if (node->floorNode) {
    Node* floor = node->floorNode;
    if (Node_IsAlive(floor) && !floor->removing) {
      Vector2 d = Vector2Subtract(floor->globalPosition, node->floorLastPos);
      float lsq = d.x * d.x + d.y * d.y;
      if (lsq > 0 && lsq < 65536.0f) {
        Physics_SetWorldTransform(node, Vector2Add(node->globalPosition, d), node->globalRotation);
      }
    } else {
      // A floor node that died or is being removed is forgotten.
      node->floorNode = nullptr;
    }
  }

  // The capsule is built after the floor carry, so the query sees the carried position.
  PhysicsCapsule capsule = mover_capsule(node);
  // The callback appends planes, so the count and floor shape are cleared before each query.
  node->planeCount = 0;
  node->floorShape = {};
  PhysicsWorld_CollideMover(physics, capsule, filter, CharacterMover_PlaneResultCallback, node);
  int count = (int)node->planeCount;
  // The frame's motion, velocity * dt, is solved against the collected planes.
  Vector2 solved = Physics_SolvePlanes(mul(node->velocity, dt), node->collisionPlanes, count);

  node->isOnFloor = node->isOnWall = node->isOnCeiling = false;
  node->floorNormal = node->wallNormal = Vector2{0, 0};
  // Each plane is sorted by its normal: (0, -1) is a floor, (0, 1) a ceiling, (1, 0) a wall, and
  // (0.8, -0.6) still a floor. The last floor and the last wall normal are kept.
  for (int i = 0; i < count; ++i) {
    Vector2 n = node->collisionPlanes[i].normal;
    if (n.y < -0.5f) {
      node->isOnFloor = true;
      node->floorNormal = n;
    } else if (n.y > 0.5f) {
      node->isOnCeiling = true;
    } else {
      node->isOnWall = true;
      node->wallNormal = n;
    }
  }
  node->isGrounded = node->isOnFloor;
  // The floor node is cleared and set again only when grounded on a valid floor shape.
  // floorLastPos is taken now, so the next frame's difference is the floor's own movement.
  node->floorNode = nullptr;
  if (node->isGrounded && PhysicsShape_IsValid(physics, node->floorShape)) {
    Node* floor = PhysicsBody_GetNode(physics, PhysicsShape_GetBody(physics, node->floorShape));
    if (Node_IsAlive(floor)) {
      node->floorNode = floor;
      node->floorLastPos = floor->globalPosition;
    }
  }
  // With clipVelocity on, the stored velocity is clipped against the planes; this frame's motion
  // was already solved from the unclipped velocity above.
  if (count > 0 && node->clipVelocity) node->velocity = Physics_ClipVector(node->velocity, node->collisionPlanes, count);

  // The cast, which leaves out the mover's own body, gives the fraction of the solved motion that
  // is free, and that fraction of it is applied.
  float fraction = PhysicsWorld_CastMover(physics, capsule, solved, filter, node->bodyId);
  node->lastMotion = mul(solved, fraction);
  Physics_SetWorldTransform(node, Vector2Add(node->globalPosition, node->lastMotion), node->globalRotation);

  if (PhysicsBody_IsValid(physics, node->bodyId)) {
    // The kinematic body is told to reach the node's new transform over dt, then the layers and
    // shapes are synced to it.
    PhysicsBody_SetTargetTransform(physics, node->bodyId, node->globalPosition, node->globalRotation, dt);
    apply_layers(node);
    PhysicsNode_SyncShapes(physics, node->bodyId, node, node->shapes);
  }
  // Reports whether any plane was touched, not whether the mover actually moved.
  return count > 0;
}

void CharacterMoverNode_Update(Node* n, GameContext* ctx, float dt) {
  auto* node = static_cast<CharacterMoverNode*>(n);
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (!node->enabled) {
    PhysicsNode_SetBodyEnabled(physics, node->bodyId, false);
    return;
  }
  // Under these conditions the body keeps its enabled state and nothing moves.
  if (!(dt > 0.00001f) || !ctx || !ctx->game || !PhysicsWorld_IsValid(physics) || physics->paused) return;
  CharacterMoverNode_EnsureProxyBody(node, physics);
  PhysicsNode_SetBodyEnabled(physics, node->bodyId, true);
  // frameDelta is stored before the Script return, so a script driving MoveAndSlide has the
  // frame's dt.
  node->frameDelta = dt;
  if (node->controlMode == CharacterMoverMode::Script) return;

  float target = node->targetSpeedX;
  if (node->enableKeyboardInput) {
    const InputSystem& input = ctx->game->input;
    // Right minus left, clamped to [-1, 1]: right 1 and left 0.3 give 0.7, and with maxSpeed 240 a
    // target of 168.
    float axis = input.states[(int)InputAction::MoveRight].value - input.states[(int)InputAction::MoveLeft].value;
    axis = std::clamp(axis, -1.0f, 1.0f);
    // With no input, the target stays targetSpeedX.
    if (axis != 0) target = axis * node->maxSpeed;
    // A jump needs isGrounded from the previous move. Clearing it here keeps a second jump from
    // starting before the next move sets it again.
    if (input.states[(int)InputAction::Jump].pressed && node->isGrounded) {
      node->velocity.y = -node->jumpSpeed;
      node->isGrounded = false;
    }
  }
  // velocity.x moves toward the target by at most acceleration * dt: with 1200 and dt 1/60 the
  // step is 20, so from 0 toward 240 it becomes 20.
  float step = node->acceleration * dt;
  float dx = target - node->velocity.x;
  node->velocity.x = std::fabs(dx) <= step ? target : node->velocity.x + (dx > 0 ? step : -step);
  // Gravity is scaled by gravityScale and added after the acceleration step, to both axes.
  node->velocity.x += dt * node->gravityScale * physics->gravity.x;
  node->velocity.y += dt * node->gravityScale * physics->gravity.y;
  CharacterMoverNode_MoveAndSlide(node, ctx, dt);
}

void CharacterMoverNode_Render(Node* n, GameContext* ctx) {
  auto* node = static_cast<CharacterMoverNode*>(n);
  // Drawing is skipped when no window exists or physics debug drawing is hidden.
  if (!IsWindowReady() || PhysicsNode_DebugHidden(ctx)) return;
  PhysicsCapsule c = mover_capsule(node);
  Color fill = node->debugColor;
  // The fill is a translucent copy of debugColor (alpha 70), and the outline keeps the full
  // colour.
  fill.a = 70;
  DrawCircleV(c.center1, c.radius, fill);
  DrawCircleV(c.center2, c.radius, fill);
  DrawLineEx(c.center1, c.center2, 2 * c.radius, fill);
  DrawCircleLinesV(c.center1, c.radius, node->debugColor);
  DrawCircleLinesV(c.center2, c.radius, node->debugColor);
  // The radius is rotated with the node to give the offsets of the two straight sides joining the
  // caps.
  Vector2 side = PhysicsRot_Apply(DegreesToRot(node->globalRotation), Vector2{c.radius, 0});
  DrawLineV(Vector2Add(c.center1, side), Vector2Add(c.center2, side), node->debugColor);
  DrawLineV(Vector2Subtract(c.center1, side), Vector2Subtract(c.center2, side), node->debugColor);
}

// The event subjects are destroyed before the body.
void CharacterMoverNode_Destroy(Node* n, GameContext* ctx) {
  auto* node = static_cast<CharacterMoverNode*>(n);
  DestroySubject(&node->onCollisionStarted);
  DestroySubject(&node->onCollisionEnded);
  PhysicsNode_DestroyBody(node, ctx, &node->bodyId);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_character(Scene* scene, Node* parent) {
  return CharacterMoverNode_Create(scene, "CharacterMover", parent);
}

constexpr std::string_view CHARACTER_MOVER_KEYWORDS[] = {"charactermover", "character_mover"};

// The shapes as the fields last set them: a radius typed in and saved before
// any frame drew the mover is written into its capsule too.
void write_mover_block(Json_Writer* w, Node* node, bool* first) {
  CharacterMoverNode_SyncShape(static_cast<CharacterMoverNode*>(node));
  PhysicsNode_WriteShapes(w, node, first);
}

}  // namespace

// --- Older scene files ----------------------------------------------------------

namespace {

// The "character" block: speeds and the capsule's size.
void read_legacy_mover_block(Node* node, const JsonValue* record) {
  auto* mover = static_cast<CharacterMoverNode*>(node);
  const JsonValue* block = sb_block_of(record, "character");
  if (!block) return;
  // The older keys "speed" and "jump_speed" map to maxSpeed and jumpSpeed; radius and height go
  // into the fields, and SyncShape later carries them into the capsule.
  sb_set_number(block, "speed", &mover->maxSpeed);
  sb_set_number(block, "jump_speed", &mover->jumpSpeed);
  sb_set_number(block, "radius", &mover->radius);
  sb_set_number(block, "height", &mover->height);
}

}  // namespace

// Registers the mover's factory, keywords, block writer (which syncs first) and readers, and
// script type name.
constexpr Node_KindHooks CHARACTER_MOVER_NODE_KIND{
    .factory = factory_character,
    .keywords = CHARACTER_MOVER_KEYWORDS,
    .writeBlock = write_mover_block,
    .readBlock = PhysicsNode_ReadShapes,
    .readLegacyBlock = read_legacy_mover_block,
    .scriptTypeName = "CharacterMoverNode",
    .body = PhysicsNode_Body<CharacterMoverNode>,
};
