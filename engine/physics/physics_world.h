#pragma once
// The game's physics world over Box2D 2.4.1.
//
// Box2D works in metres and caps movement at 2 units per step, so every
// position, size and speed crosses this layer scaled by lengthUnitsPerMeter
// (32 pixels per metre): unscaled pixels would cap bodies near 120 px/s.
// Bodies, shapes and joints are reached through generation-checked handles
// (engine/physics_types.h) so that a handle to a destroyed object reads as
// invalid instead of dangling.

#include <cstdint>
#include <memory>
#include <vector>

#include <raylib.h>

#include "engine/core/game_context.h"
#include "engine/physics/physics_types.h"

class b2World;
class b2Body;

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

struct PhysicsBodySlot {
  b2Body* body = nullptr;
  uint32_t generation = 0;
};

struct PhysicsWorld {
  float lengthUnitsPerMeter = 0;
  Vector2 gravity{};  // pixels per second squared, y down
  int subStepCount = 0;
  float restitutionThreshold = 0;
  float hitEventThreshold = 0;
  float contactHertz = 0;
  float contactDampingRatio = 0;
  float maxContactPushSpeed = 0;
  float maximumLinearSpeed = 0;
  bool enableSleep = false;
  bool enableContinuous = false;
  bool enableWarmStarting = false;
  bool drawPhysicsDebug = false;
  bool paused = false;
  PhysicsWorldId worldId;  // zero when there is no world

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  std::unique_ptr<b2World> world;
  std::vector<PhysicsBodySlot> bodies;  // slot index + 1 is a body handle's index
  std::vector<uint32_t> freeBodies;
};

// Fills the defaults and creates the world with gravity (0, 300).
void PhysicsWorld_Init(PhysicsWorld* physics);
// Destroys the world when it exists; worldId becomes zero.
void PhysicsWorld_Destroy(PhysicsWorld* physics);
bool PhysicsWorld_IsValid(const PhysicsWorld* physics);
// One step of dt seconds with the world's gravity.
void PhysicsWorld_Step(PhysicsWorld* physics, GameContext* ctx, float dt);

// Bodies. Positions in pixels, angles in degrees.
enum class PhysicsBodyType : uint8_t { Static, Kinematic, Dynamic };
PhysicsBodyId PhysicsBody_Create(PhysicsWorld* physics, PhysicsBodyType type, Vector2 position, float degrees);
void PhysicsBody_Destroy(PhysicsWorld* physics, PhysicsBodyId id);
bool PhysicsBody_IsValid(const PhysicsWorld* physics, PhysicsBodyId id);
bool PhysicsBody_IsEnabled(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_Enable(PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_Disable(PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_SetTransform(PhysicsWorld* physics, PhysicsBodyId id, Vector2 position, float degrees);
Vector2 PhysicsBody_GetPosition(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_SetLinearVelocity(PhysicsWorld* physics, PhysicsBodyId id, Vector2 velocity);
Vector2 PhysicsBody_GetLinearVelocity(const PhysicsWorld* physics, PhysicsBodyId id);
void PhysicsBody_SetAngularVelocity(PhysicsWorld* physics, PhysicsBodyId id, float degreesPerSecond);
// A circle of the given radius (pixels) on a body, mainly for tests until the
// shape records are built into bodies.
void PhysicsBody_AddCircle(PhysicsWorld* physics, PhysicsBodyId id, float radius, float density);

// The physics world that handles resolve against: the current game's.
PhysicsWorld* Physics_Current();
void Physics_SetCurrent(PhysicsWorld* physics);

// Degrees to radians, the rotation Box2D takes.
float DegreesToRot(float degrees);
