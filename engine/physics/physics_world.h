#pragma once
// The game's physics world over Box2D 2.4.1.
//
// Box2D works in metres and caps movement at 2 units per step, so every
// position, size and speed crosses this layer scaled by lengthUnitsPerMeter
// (32 pixels per metre, fixed when the world is made): unscaled pixels would
// cap bodies near 120 px/s. Masses keep the pixel scale of the rest of the
// engine (a 40 px box of density 1 weighs 1600), so forces, impulses and
// torques are scaled too. Bodies, shapes, chains and joints are reached
// through generation-checked handles (engine/physics/physics_types.h): a
// handle to an object destroyed by us or by Box2D (a body takes its fixtures
// and joints with it) reads as invalid instead of dangling.
//
// Contacts and sensor overlaps are buffered while the world steps and raised
// as node events after it; a node is touched only while Node_IsAlive says so.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/game_context.h"
#include "engine/physics/physics_types.h"

class b2World;
class b2Body;
struct Node;
struct PhysicsWorldInternals;

// Default world values, in metres and seconds unless said otherwise; the
// scaled ones are multiplied by the length units per metre.
inline constexpr float PHYSICS_LENGTH_UNITS_PER_METER = 32.0f;
inline constexpr float PHYSICS_DEFAULT_RESTITUTION_THRESHOLD = 1.0f;  // m/s, scaled
inline constexpr float PHYSICS_DEFAULT_HIT_EVENT_THRESHOLD = 1.0f;     // m/s, scaled
inline constexpr float PHYSICS_DEFAULT_CONTACT_HERTZ = 30.0f;
inline constexpr float PHYSICS_DEFAULT_CONTACT_DAMPING_RATIO = 10.0f;
inline constexpr float PHYSICS_DEFAULT_MAX_CONTACT_PUSH_SPEED = 3.0f;  // m/s, scaled
inline constexpr float PHYSICS_DEFAULT_MAXIMUM_LINEAR_SPEED = 400.0f;  // m/s, scaled
inline constexpr int PHYSICS_DEFAULT_SUB_STEPS = 4;
inline constexpr int PHYSICS_VELOCITY_ITERATIONS = 8;
inline constexpr int PHYSICS_POSITION_ITERATIONS = 3;
inline constexpr int PHYSICS_LAYER_COUNT = 16;
// Box2D's linear slop in pixels: the overlap contacts and the mover allow.
inline constexpr float PHYSICS_LINEAR_SLOP = 0.005f * PHYSICS_LENGTH_UNITS_PER_METER;

struct PhysicsBodySlot {
  b2Body* body = nullptr;
  uint32_t generation = 0;
  Node* node = nullptr;  // the owning node, or nil
};

struct PhysicsWorld {
  PhysicsWorldId worldId;  // zero when there is no world
  Vector2 gravity{};       // pixels per second squared, y down
  int64_t subStepCount = 0;
  float lengthUnitsPerMeter = 0;
  float restitutionThreshold = 0;
  float hitEventThreshold = 0;  // kept; Box2D 2.4.1 has no hit events
  float contactHertz = 0;       // kept; Box2D 2.4.1 has no contact tuning
  float contactDampingRatio = 0;
  float maxContactPushSpeed = 0;
  float maximumLinearSpeed = 0;  // kept; 2.4.1 caps movement per step instead
  bool enableSleep = false;
  bool enableContinuous = false;
  bool enableWarmStarting = false;
  bool drawPhysicsDebug = false;
  bool paused = false;

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // The length unit the live world was made with; every conversion uses it.
  float scale = PHYSICS_LENGTH_UNITS_PER_METER;
  std::unique_ptr<b2World> world;
  std::vector<PhysicsBodySlot> bodies;  // slot index + 1 is a body handle's index
  std::vector<uint32_t> freeBodies;
  std::unique_ptr<PhysicsWorldInternals> internals;  // shapes, joints, listeners, event buffer
};

// Fills the defaults and creates the world with gravity (0, 300).
void PhysicsWorld_Init(PhysicsWorld* physics);
// Destroys the world when it exists; worldId becomes zero.
void PhysicsWorld_Destroy(PhysicsWorld* physics);
bool PhysicsWorld_IsValid(const PhysicsWorld* physics);
// Pushes the settings Box2D 2.4.1 has into the world (gravity, sleeping,
// continuous collision, warm starting). Nothing without a world.
void PhysicsWorld_SyncSettings(PhysicsWorld* physics);
// One frame: pushes the settings, steps subStepCount times (at least once)
// unless paused or dt <= 1e-5, then raises the buffered contact and sensor
// events with `ctx`.
void PhysicsWorld_Step(PhysicsWorld* physics, GameContext* ctx, float dt);

// --- Bodies (positions in pixels, angles in degrees) ---------------------------

enum class PhysicsBodyType : uint8_t { Static, Kinematic, Dynamic };

struct PhysicsBodyDef {
  PhysicsBodyType type = PhysicsBodyType::Static;
  Vector2 position{};
  float rotation = 0;  // degrees
  Vector2 linearVelocity{};
  float angularVelocity = 0;  // degrees per second
  float linearDamping = 0;
  float angularDamping = 0;
  float gravityScale = 1;
  bool enableSleep = true;
  bool isAwake = true;
  bool fixedRotation = false;
  bool isBullet = false;
  bool isEnabled = true;
  Node* node = nullptr;  // raised events find their node through it
};

PhysicsBodyId PhysicsBody_CreateDef(PhysicsWorld* physics, const PhysicsBodyDef& def);
PhysicsBodyId PhysicsBody_Create(PhysicsWorld* physics, PhysicsBodyType type, Vector2 position, float degrees);
// Destroys the body with its shapes, chains and joints; their handles go invalid.
void PhysicsBody_Destroy(PhysicsWorld* physics, PhysicsBodyId id);
bool PhysicsBody_IsValid(const PhysicsWorld* physics, PhysicsBodyId id);
Node* PhysicsBody_GetNode(const PhysicsWorld* physics, PhysicsBodyId id);
PhysicsBodyType PhysicsBody_GetType(const PhysicsWorld* physics, PhysicsBodyId id);
bool PhysicsBody_IsEnabled(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_Enable(PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_Disable(PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_SetTransform(PhysicsWorld* physics, PhysicsBodyId id, Vector2 position, float degrees);
// Moves a kinematic body to the pose within dt by giving it the matching velocities.
void PhysicsBody_SetTargetTransform(PhysicsWorld* physics, PhysicsBodyId id, Vector2 position, float degrees, float dt);
Vector2 PhysicsBody_GetPosition(const PhysicsWorld* physics, PhysicsBodyId id);
PhysicsRot PhysicsBody_GetRotation(const PhysicsWorld* physics, PhysicsBodyId id);
Vector2 PhysicsBody_GetWorldPoint(const PhysicsWorld* physics, PhysicsBodyId id, Vector2 localPoint);
void PhysicsBody_SetLinearVelocity(PhysicsWorld* physics, PhysicsBodyId id, Vector2 velocity);
Vector2 PhysicsBody_GetLinearVelocity(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_SetAngularVelocity(PhysicsWorld* physics, PhysicsBodyId id, float degreesPerSecond);
float PhysicsBody_GetAngularVelocity(const PhysicsWorld* physics, PhysicsBodyId id);  // degrees per second
void PhysicsBody_SetLinearDamping(PhysicsWorld* physics, PhysicsBodyId id, float damping);
void PhysicsBody_SetAngularDamping(PhysicsWorld* physics, PhysicsBodyId id, float damping);
void PhysicsBody_SetGravityScale(PhysicsWorld* physics, PhysicsBodyId id, float scale);
void PhysicsBody_EnableSleep(PhysicsWorld* physics, PhysicsBodyId id, bool enable);
bool PhysicsBody_IsAwake(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_SetAwake(PhysicsWorld* physics, PhysicsBodyId id, bool awake);
bool PhysicsBody_IsFixedRotation(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_SetFixedRotation(PhysicsWorld* physics, PhysicsBodyId id, bool fixed);
bool PhysicsBody_IsBullet(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_SetBullet(PhysicsWorld* physics, PhysicsBodyId id, bool bullet);
// Mass in pixel units (density x pixel area).
float PhysicsBody_GetMass(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_ApplyMassFromShapes(PhysicsWorld* physics, PhysicsBodyId id);
// Forces in pixel units (mass x px/s²), torques in mass x px²/s² per radian.
void PhysicsBody_ApplyForce(PhysicsWorld* physics, PhysicsBodyId id, Vector2 force, Vector2 point, bool wake);
void PhysicsBody_ApplyForceToCenter(PhysicsWorld* physics, PhysicsBodyId id, Vector2 force, bool wake);
void PhysicsBody_ApplyLinearImpulse(PhysicsWorld* physics, PhysicsBodyId id, Vector2 impulse, Vector2 point, bool wake);
void PhysicsBody_ApplyLinearImpulseToCenter(PhysicsWorld* physics, PhysicsBodyId id, Vector2 impulse, bool wake);
void PhysicsBody_ApplyTorque(PhysicsWorld* physics, PhysicsBodyId id, float torque, bool wake);
void PhysicsBody_ApplyAngularImpulse(PhysicsWorld* physics, PhysicsBodyId id, float impulse, bool wake);
// A circle of the given radius (pixels) on a body, for tests and tools.
void PhysicsBody_AddCircle(PhysicsWorld* physics, PhysicsBodyId id, float radius, float density);

// --- Shapes and chains -----------------------------------------------------------

// Layer bits and group; two shapes collide when each one's category meets the
// other's mask, unless a shared non-zero group says otherwise.
struct PhysicsFilter {
  uint64_t categoryBits = 1;
  uint64_t maskBits = 0xFFFF;
  int32_t groupIndex = 0;
};
// The rule for queries and ray casts: the shape's category meets the query's
// mask and the shape's mask meets the query's category.
inline bool PhysicsFilter_QueryAllows(const PhysicsFilter& shape, const PhysicsFilter& query) {
  return (shape.categoryBits & query.maskBits) != 0 && (shape.maskBits & query.categoryBits) != 0;
}

struct PhysicsShapeDef {
  float density = 1;
  float friction = 0.6f;
  float restitution = 0;
  float tangentSpeed = 0;       // px/s along the surface, applied while solving
  float rollingResistance = 0;  // kept; Box2D 2.4.1 has none
  PhysicsFilter filter;
  bool isSensor = false;
  bool enableSensorEvents = true;
  bool enableContactEvents = true;
  bool enableHitEvents = false;  // kept; Box2D 2.4.1 has no hit events
  bool enablePreSolveEvents = false;
};

// The Box2D kind of a live shape. Capsules and rounded polygons are built from
// several fixtures or a skin radius; they keep their own kind here.
enum class PhysicsGeometryType : uint8_t { None, Circle, Capsule, Segment, Polygon, Chain };

inline constexpr int PHYSICS_MAX_POLYGON_VERTICES = 8;

// A convex polygon in body space (pixels) with a skin radius (rounding).
struct PhysicsPolygon {
  Vector2 vertices[PHYSICS_MAX_POLYGON_VERTICES] = {};
  int count = 0;
  float radius = 0;
};

// The convex hull of up to 8 points, points closer than half a slop welded.
// False (and count 0) when fewer than 3 points remain or the hull has no area.
bool Physics_ComputeHull(std::span<const Vector2> points, PhysicsPolygon* hull);
PhysicsPolygon Physics_MakeOffsetBox(float halfWidth, float halfHeight, Vector2 center, PhysicsRot rot);
PhysicsPolygon Physics_MakeOffsetRoundedBox(float halfWidth, float halfHeight, Vector2 center, PhysicsRot rot,
                                            float radius);
PhysicsPolygon Physics_MakeOffsetPolygon(const PhysicsPolygon& hull, Vector2 center, PhysicsRot rot);

PhysicsShapeId PhysicsShape_CreateCircle(PhysicsWorld* physics, PhysicsBodyId body, const PhysicsShapeDef& def,
                                         Vector2 center, float radius);
PhysicsShapeId PhysicsShape_CreateCapsule(PhysicsWorld* physics, PhysicsBodyId body, const PhysicsShapeDef& def,
                                          Vector2 center1, Vector2 center2, float radius);
PhysicsShapeId PhysicsShape_CreateSegment(PhysicsWorld* physics, PhysicsBodyId body, const PhysicsShapeDef& def,
                                          Vector2 point1, Vector2 point2);
PhysicsShapeId PhysicsShape_CreatePolygon(PhysicsWorld* physics, PhysicsBodyId body, const PhysicsShapeDef& def,
                                          const PhysicsPolygon& polygon);
// Points closer than two slops to the previous one are dropped; none is made
// when fewer than 2 remain (3 for a loop).
PhysicsChainId PhysicsChain_Create(PhysicsWorld* physics, PhysicsBodyId body, const PhysicsShapeDef& def,
                                   std::span<const Vector2> points, bool isLoop);
void PhysicsShape_Destroy(PhysicsWorld* physics, PhysicsShapeId id, bool updateBodyMass);
void PhysicsChain_Destroy(PhysicsWorld* physics, PhysicsChainId id);
// True for a live shape; the shape handles that queries report for a chain
// count as live too.
bool PhysicsShape_IsValid(const PhysicsWorld* physics, PhysicsShapeId id);
bool PhysicsChain_IsValid(const PhysicsWorld* physics, PhysicsChainId id);
PhysicsGeometryType PhysicsShape_GetType(const PhysicsWorld* physics, PhysicsShapeId id);
PhysicsBodyId PhysicsShape_GetBody(const PhysicsWorld* physics, PhysicsShapeId id);
bool PhysicsShape_IsSensor(const PhysicsWorld* physics, PhysicsShapeId id);
PhysicsFilter PhysicsShape_GetFilter(const PhysicsWorld* physics, PhysicsShapeId id);
void PhysicsShape_SetDensity(PhysicsWorld* physics, PhysicsShapeId id, float density);
void PhysicsShape_SetFriction(PhysicsWorld* physics, PhysicsShapeId id, float friction);
void PhysicsShape_SetRestitution(PhysicsWorld* physics, PhysicsShapeId id, float restitution);
void PhysicsShape_SetFilter(PhysicsWorld* physics, PhysicsShapeId id, PhysicsFilter filter);
void PhysicsShape_EnableSensorEvents(PhysicsWorld* physics, PhysicsShapeId id, bool enable);
void PhysicsShape_EnableContactEvents(PhysicsWorld* physics, PhysicsShapeId id, bool enable);
void PhysicsShape_EnableHitEvents(PhysicsWorld* physics, PhysicsShapeId id, bool enable);
void PhysicsShape_EnablePreSolveEvents(PhysicsWorld* physics, PhysicsShapeId id, bool enable);
// Geometry edits rebuild the shape's fixtures under the same handle.
void PhysicsShape_SetCircle(PhysicsWorld* physics, PhysicsShapeId id, Vector2 center, float radius);
void PhysicsShape_SetCapsule(PhysicsWorld* physics, PhysicsShapeId id, Vector2 center1, Vector2 center2, float radius);
void PhysicsShape_SetSegment(PhysicsWorld* physics, PhysicsShapeId id, Vector2 point1, Vector2 point2);
void PhysicsShape_SetPolygon(PhysicsWorld* physics, PhysicsShapeId id, const PhysicsPolygon& polygon);

// --- Queries ---------------------------------------------------------------------

// A ray hit: return -1 to ignore the shape, 0 to stop, the fraction to clip
// the ray to this hit, 1 to go on unclipped.
using PhysicsRayCallback = float (*)(PhysicsShapeId shape, Vector2 point, Vector2 normal, float fraction,
                                     void* context);
// Casts from origin along translation (pixels); shapes the filter's query rule
// rejects are skipped before the callback.
void PhysicsWorld_CastRay(const PhysicsWorld* physics, Vector2 origin, Vector2 translation, PhysicsFilter filter,
                          PhysicsRayCallback callback, void* context);

struct PhysicsRayResult {
  PhysicsShapeId shape;
  Vector2 point{};
  Vector2 normal{};
  float fraction = 0;
  bool hit = false;
};
// The closest hit along the ray, or hit = false.
PhysicsRayResult PhysicsWorld_CastRayClosest(const PhysicsWorld* physics, Vector2 origin, Vector2 translation,
                                             PhysicsFilter filter);

// Every shape whose bounding box meets the box; return false to stop.
using PhysicsOverlapCallback = bool (*)(PhysicsShapeId shape, void* context);
void PhysicsWorld_OverlapAABB(const PhysicsWorld* physics, Rectangle box, PhysicsFilter filter,
                              PhysicsOverlapCallback callback, void* context);

// A moving capsule: two cap centres and a radius, in pixels.
struct PhysicsCapsule {
  Vector2 center1{};
  Vector2 center2{};
  float radius = 0;
};
struct PhysicsPlaneResult {
  Vector2 normal{};  // from the shape toward the capsule
  float offset = 0;  // overlap depth: the capsule must move dot(normal, d) >= offset
  bool hit = false;
};
using PhysicsPlaneCallback = bool (*)(PhysicsShapeId shape, const PhysicsPlaneResult* result, void* context);
// Calls back with a plane for every shape the capsule touches or overlaps.
void PhysicsWorld_CollideMover(const PhysicsWorld* physics, const PhysicsCapsule& mover, PhysicsFilter filter,
                               PhysicsPlaneCallback callback, void* context);
// The fraction of the translation the capsule can travel before it hits a
// shape. Shapes it already touches only stop motion deeper into them.
float PhysicsWorld_CastMover(const PhysicsWorld* physics, const PhysicsCapsule& mover, Vector2 translation,
                             PhysicsFilter filter, PhysicsBodyId ignore);
// The translation closest to `target` that the planes allow, pushes limited.
Vector2 Physics_SolvePlanes(Vector2 target, PhysicsCollisionPlane* planes, int count);
// Removes the parts of the vector that point into pushing, clipping planes.
Vector2 Physics_ClipVector(Vector2 vector, const PhysicsCollisionPlane* planes, int count);

// --- Joints ----------------------------------------------------------------------

bool PhysicsJoint_IsValid(const PhysicsWorld* physics, PhysicsJointId id);
void PhysicsJoint_Destroy(PhysicsWorld* physics, PhysicsJointId id);

// --- Layers, one-way platforms, conversions --------------------------------------

// The display names of the 16 collision layers (index i names layer i + 1).
extern std::string collisionLayerNames[PHYSICS_LAYER_COUNT];
// Replaces the names, each trimmed of surrounding blanks.
void Physics_SetLayerNames(std::span<const std::string> names);
// The 1-based layer whose name is `name`, or 0.
int Physics_LayerByName(std::string_view name);

// Registers (on) or removes a one-way platform node with its world up
// direction; contacts with it are kept only when their normal lies within 60
// degrees of up.
void Physics_SetOneWay(Node* node, bool on, PhysicsWorld* physics, Vector2 up);
bool Physics_IsOneWay(const Node* node);

// Sets the node's parent-relative transform so that its world pose is (p, degrees).
void Physics_SetWorldTransform(Node* node, Vector2 position, float degrees);

// Logs "[Physics] <what>: a value is not a finite number; ignored" (at most
// once a second for each `what`); gives false. Box2D aborts on such values, so
// they never reach it.
bool Physics_Reject(const char* what);

// The physics world that handles resolve against: the current game's.
PhysicsWorld* Physics_Current();
void Physics_SetCurrent(PhysicsWorld* physics);
// The world a node's procedures use: the context's game's, else the node's own
// context's, else the current one.
PhysicsWorld* Physics_WorldOf(const Node* node, const GameContext* ctx);

// Degrees to a rotation {cos, sin}, in single precision; exactly 0 gives {1, 0}.
PhysicsRot DegreesToRot(float degrees);
inline Vector2 PhysicsRot_Apply(PhysicsRot r, Vector2 v) { return Vector2{r.c * v.x - r.s * v.y, r.s * v.x + r.c * v.y}; }
inline constexpr float PHYSICS_DEG_TO_RAD = 0.017453292f;
inline constexpr float PHYSICS_RAD_TO_DEG = 57.29578f;
