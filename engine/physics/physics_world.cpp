#include "engine/physics/physics_world.h"

#include <box2d/box2d.h>

#include <cmath>

namespace {

PhysicsWorld* currentPhysics = nullptr;
uint32_t nextWorldGeneration = 0;

b2Vec2 to_metres(const PhysicsWorld* p, Vector2 v) {
  return b2Vec2(v.x / p->lengthUnitsPerMeter, v.y / p->lengthUnitsPerMeter);
}

Vector2 to_pixels(const PhysicsWorld* p, b2Vec2 v) {
  return Vector2{v.x * p->lengthUnitsPerMeter, v.y * p->lengthUnitsPerMeter};
}

b2Body* body_of(const PhysicsWorld* p, PhysicsBodyId id) {
  if (!p || !p->world || id.index == 0 || id.index > p->bodies.size()) return nullptr;
  const PhysicsBodySlot& slot = p->bodies[id.index - 1];
  return slot.generation == id.generation ? slot.body : nullptr;
}

}  // namespace

PhysicsWorld::PhysicsWorld() = default;
PhysicsWorld::~PhysicsWorld() = default;

float DegreesToRot(float degrees) { return degrees * (float)(M_PI / 180.0); }

PhysicsWorld* Physics_Current() { return currentPhysics; }
void Physics_SetCurrent(PhysicsWorld* physics) { currentPhysics = physics; }

void PhysicsWorld_Init(PhysicsWorld* p) {
  p->lengthUnitsPerMeter = PHYSICS_LENGTH_UNITS_PER_METER;
  p->gravity = Vector2{0, 300};
  p->subStepCount = PHYSICS_DEFAULT_SUB_STEPS;
  p->restitutionThreshold = PHYSICS_DEFAULT_RESTITUTION_THRESHOLD * p->lengthUnitsPerMeter;
  p->hitEventThreshold = PHYSICS_DEFAULT_HIT_EVENT_THRESHOLD * p->lengthUnitsPerMeter;
  p->contactHertz = PHYSICS_DEFAULT_CONTACT_HERTZ;
  p->contactDampingRatio = PHYSICS_DEFAULT_CONTACT_DAMPING_RATIO;
  p->maxContactPushSpeed = PHYSICS_DEFAULT_MAX_CONTACT_PUSH_SPEED * p->lengthUnitsPerMeter;
  p->maximumLinearSpeed = PHYSICS_DEFAULT_MAXIMUM_LINEAR_SPEED * p->lengthUnitsPerMeter;
  p->enableSleep = true;
  p->enableContinuous = true;
  p->enableWarmStarting = true;
  p->drawPhysicsDebug = true;
  p->paused = false;
  p->world = std::make_unique<b2World>(to_metres(p, p->gravity));
  p->world->SetAllowSleeping(p->enableSleep);
  p->world->SetContinuousPhysics(p->enableContinuous);
  p->world->SetWarmStarting(p->enableWarmStarting);
  p->worldId = PhysicsWorldId{1, ++nextWorldGeneration};
  if (!currentPhysics) currentPhysics = p;
}

void PhysicsWorld_Destroy(PhysicsWorld* p) {
  if (!p) return;
  p->world.reset();  // destroys every body and joint with it
  p->bodies.clear();
  p->freeBodies.clear();
  p->worldId = PhysicsWorldId{};
  if (currentPhysics == p) currentPhysics = nullptr;
}

bool PhysicsWorld_IsValid(const PhysicsWorld* p) { return p && p->world && p->worldId.index != 0; }

void PhysicsWorld_Step(PhysicsWorld* p, GameContext*, float dt) {
  if (!PhysicsWorld_IsValid(p) || p->paused || !(dt > 0)) return;
  p->world->SetGravity(to_metres(p, p->gravity));
  p->world->SetWarmStarting(p->enableWarmStarting);
  int steps = p->subStepCount > 0 ? p->subStepCount : 1;
  float h = dt / (float)steps;
  for (int i = 0; i < steps; ++i) p->world->Step(h, PHYSICS_VELOCITY_ITERATIONS, PHYSICS_POSITION_ITERATIONS);
}

PhysicsBodyId PhysicsBody_Create(PhysicsWorld* p, PhysicsBodyType type, Vector2 position, float degrees) {
  if (!PhysicsWorld_IsValid(p)) return {};
  b2BodyDef def;
  def.type = type == PhysicsBodyType::Static ? b2_staticBody : type == PhysicsBodyType::Kinematic ? b2_kinematicBody : b2_dynamicBody;
  def.position = to_metres(p, position);
  def.angle = DegreesToRot(degrees);
  b2Body* body = p->world->CreateBody(&def);
  uint32_t index;
  if (!p->freeBodies.empty()) {
    index = p->freeBodies.back();
    p->freeBodies.pop_back();
  } else {
    index = (uint32_t)p->bodies.size();
    p->bodies.push_back({});
  }
  PhysicsBodySlot& slot = p->bodies[index];
  slot.body = body;
  ++slot.generation;
  return PhysicsBodyId{index + 1, slot.generation};
}

void PhysicsBody_Destroy(PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  if (!body) return;
  p->world->DestroyBody(body);
  PhysicsBodySlot& slot = p->bodies[id.index - 1];
  slot.body = nullptr;
  ++slot.generation;  // old handles read as invalid
  p->freeBodies.push_back(id.index - 1);
}

bool PhysicsBody_IsValid(const PhysicsWorld* p, PhysicsBodyId id) { return body_of(p, id) != nullptr; }

bool PhysicsBody_IsEnabled(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body && body->IsEnabled();
}

void PhysicsBody_Enable(PhysicsWorld* p, PhysicsBodyId id) {
  if (b2Body* body = body_of(p, id)) body->SetEnabled(true);
}

void PhysicsBody_Disable(PhysicsWorld* p, PhysicsBodyId id) {
  if (b2Body* body = body_of(p, id)) body->SetEnabled(false);
}

void PhysicsBody_SetTransform(PhysicsWorld* p, PhysicsBodyId id, Vector2 position, float degrees) {
  if (b2Body* body = body_of(p, id)) body->SetTransform(to_metres(p, position), DegreesToRot(degrees));
}

Vector2 PhysicsBody_GetPosition(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body ? to_pixels(p, body->GetPosition()) : Vector2{0, 0};
}

void PhysicsBody_SetLinearVelocity(PhysicsWorld* p, PhysicsBodyId id, Vector2 velocity) {
  if (b2Body* body = body_of(p, id)) body->SetLinearVelocity(to_metres(p, velocity));
}

Vector2 PhysicsBody_GetLinearVelocity(const PhysicsWorld* p, PhysicsBodyId id) {
  b2Body* body = body_of(p, id);
  return body ? to_pixels(p, body->GetLinearVelocity()) : Vector2{0, 0};
}

void PhysicsBody_SetAngularVelocity(PhysicsWorld* p, PhysicsBodyId id, float degreesPerSecond) {
  if (b2Body* body = body_of(p, id)) body->SetAngularVelocity(DegreesToRot(degreesPerSecond));
}

void PhysicsBody_AddCircle(PhysicsWorld* p, PhysicsBodyId id, float radius, float density) {
  b2Body* body = body_of(p, id);
  if (!body) return;
  b2CircleShape circle;
  circle.m_radius = radius / p->lengthUnitsPerMeter;
  body->CreateFixture(&circle, density);
}
