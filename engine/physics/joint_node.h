#pragma once
// The joint node: one physics joint between two body nodes, named by path,
// with the settings of every joint type kept side by side.

#include <cstdint>
#include <string_view>

#include <raylib.h>

#include "engine/core/node.h"
#include "engine/physics/physics_types.h"

enum class PhysicsJointType : int64_t { Distance, Filter, Motor, Mouse, Prismatic, Revolute, Weld, Wheel };
TOVEK_DECLARE_TYPE(PhysicsJointType);

// The physics library's default joint definitions (Box2D 3.1's
// b2Default*JointDef), which a new joint node starts from. Every field not
// named here defaults to zero or false there. Angles are given in radians, as
// the library keeps them.
inline constexpr float B2_DEFAULT_LENGTH_UNITS_PER_METER = 1.0f;
inline constexpr float B2_DEFAULT_HUGE = 100000.0f * B2_DEFAULT_LENGTH_UNITS_PER_METER;
inline constexpr float B2_DEFAULT_DISTANCE_LENGTH = 1.0f;
inline constexpr float B2_DEFAULT_DISTANCE_MAX_LENGTH = B2_DEFAULT_HUGE;
inline constexpr float B2_DEFAULT_MOTOR_MAX_FORCE = 1.0f;
inline constexpr float B2_DEFAULT_MOTOR_MAX_TORQUE = 1.0f;
inline constexpr float B2_DEFAULT_MOTOR_CORRECTION_FACTOR = 0.3f;
inline constexpr float B2_DEFAULT_MOUSE_HERTZ = 4.0f;
inline constexpr float B2_DEFAULT_MOUSE_DAMPING_RATIO = 1.0f;
inline constexpr float B2_DEFAULT_MOUSE_MAX_FORCE = 1.0f;
inline constexpr Vector2 B2_DEFAULT_PRISMATIC_AXIS = {1.0f, 0.0f};
inline constexpr Vector2 B2_DEFAULT_WHEEL_AXIS = {0.0f, 1.0f};
inline constexpr bool B2_DEFAULT_WHEEL_ENABLE_SPRING = true;
inline constexpr float B2_DEFAULT_WHEEL_HERTZ = 1.0f;
inline constexpr float B2_DEFAULT_WHEEL_DAMPING_RATIO = 0.7f;

// Every settings block begins with the live joint and its two bodies.
struct DistanceJoint {
  PhysicsJointId jointId;
  PhysicsBodyId bodyIdA;
  PhysicsBodyId bodyIdB;
  Vector2 localAnchorA{};
  Vector2 localAnchorB{};
  float length = 0;
  bool enableSpring = false;
  float hertz = 0;
  float dampingRatio = 0;
  bool enableLimit = false;
  float minLength = 0;
  float maxLength = 0;
  bool enableMotor = false;
  float maxMotorForce = 0;
  float motorSpeed = 0;
  bool collideConnected = false;
};

struct FilterJoint {
  PhysicsJointId jointId;
  PhysicsBodyId bodyIdA;
  PhysicsBodyId bodyIdB;
};

struct MotorJoint {
  PhysicsJointId jointId;
  PhysicsBodyId bodyIdA;
  PhysicsBodyId bodyIdB;
  Vector2 linearOffset{};
  float angularOffset = 0;  // degrees
  float maxForce = 0;
  float maxTorque = 0;
  float correctionFactor = 0;
  bool collideConnected = false;
};

struct MouseJoint {
  PhysicsJointId jointId;
  PhysicsBodyId bodyIdA;
  PhysicsBodyId bodyIdB;
  Vector2 target{};  // world pixels
  float hertz = 0;
  float dampingRatio = 0;
  float maxForce = 0;
  bool collideConnected = false;
};

struct PrismaticJoint {
  PhysicsJointId jointId;
  PhysicsBodyId bodyIdA;
  PhysicsBodyId bodyIdB;
  Vector2 localAnchorA{};
  Vector2 localAnchorB{};
  Vector2 localAxisA{};
  float referenceAngle = 0;  // degrees
  float targetTranslation = 0;
  bool enableSpring = false;
  float hertz = 0;
  float dampingRatio = 0;
  bool enableLimit = false;
  float lowerTranslation = 0;
  float upperTranslation = 0;
  bool enableMotor = false;
  float maxMotorForce = 0;
  float motorSpeed = 0;
  bool collideConnected = false;
};

struct RevoluteJoint {
  PhysicsJointId jointId;
  PhysicsBodyId bodyIdA;
  PhysicsBodyId bodyIdB;
  Vector2 localAnchorA{};
  Vector2 localAnchorB{};
  float referenceAngle = 0;  // degrees
  float targetAngle = 0;     // degrees
  bool enableSpring = false;
  float hertz = 0;
  float dampingRatio = 0;
  bool enableLimit = false;
  float lowerAngle = 0;  // degrees
  float upperAngle = 0;  // degrees
  bool enableMotor = false;
  float maxMotorTorque = 0;
  float motorSpeed = 0;  // radians per second
  bool collideConnected = false;
};

struct WeldJoint {
  PhysicsJointId jointId;
  PhysicsBodyId bodyIdA;
  PhysicsBodyId bodyIdB;
  Vector2 localAnchorA{};
  Vector2 localAnchorB{};
  float referenceAngle = 0;  // degrees
  float linearHertz = 0;
  float angularHertz = 0;
  float linearDampingRatio = 0;
  float angularDampingRatio = 0;
  bool collideConnected = false;
};

struct WheelJoint {
  PhysicsJointId jointId;
  PhysicsBodyId bodyIdA;
  PhysicsBodyId bodyIdB;
  Vector2 localAnchorA{};
  Vector2 localAnchorB{};
  Vector2 localAxisA{};
  bool enableSpring = false;
  float hertz = 0;
  float dampingRatio = 0;
  bool enableLimit = false;
  float lowerTranslation = 0;
  float upperTranslation = 0;
  bool enableMotor = false;
  float maxMotorTorque = 0;
  float motorSpeed = 0;  // radians per second
  bool collideConnected = false;
};

TOVEK_DECLARE_TYPE(DistanceJoint);
TOVEK_DECLARE_TYPE(FilterJoint);
TOVEK_DECLARE_TYPE(MotorJoint);
TOVEK_DECLARE_TYPE(MouseJoint);
TOVEK_DECLARE_TYPE(PrismaticJoint);
TOVEK_DECLARE_TYPE(RevoluteJoint);
TOVEK_DECLARE_TYPE(WeldJoint);
TOVEK_DECLARE_TYPE(WheelJoint);

struct PhysicsJoint {
  PhysicsJointType type = PhysicsJointType::Distance;
  DistanceJoint distance;
  FilterJoint filter;
  MotorJoint motor;
  MouseJoint mouse;
  PrismaticJoint prismatic;
  RevoluteJoint revolute;
  WeldJoint weld;
  WheelJoint wheel;
};
TOVEK_DECLARE_TYPE(PhysicsJoint);

// The library's default definitions of every joint type, angles in degrees.
PhysicsJoint PhysicsJoint_LibraryDefaults();

struct JointNode : Node {
  PhysicsJoint joint;
  std::string_view bodyA;  // node paths
  std::string_view bodyB;
  Color debugColor{};
  PhysicsJoint synced;  // `joint` as last applied to the physics world
};
TOVEK_DECLARE_TYPE(JointNode);

// Stores both body paths; a changed path drops the live joint so that the
// next update builds it again.
void JointNode_SetBodies(JointNode* node, std::string_view bodyA, std::string_view bodyB);

struct PhysicsWorld;
// Whether two joint settings are equal field by field (the live ids aside).
bool PhysicsJoint_Equal(const PhysicsJoint& a, const PhysicsJoint& b);
// The adapter's side of joints (engine/physics/physics_joints.cpp): builds the
// selected type's joint between two bodies; pushes a live joint's settings
// through the setters Box2D has and wakes its bodies, false (nothing pushed)
// when a change needs the joint built anew; the world anchors of a live joint.
PhysicsJointId PhysicsJoint_CreateFrom(PhysicsWorld* physics, const PhysicsJoint& joint, PhysicsBodyId a,
                                       PhysicsBodyId b);
bool PhysicsJoint_Apply(PhysicsWorld* physics, PhysicsJointId id, const PhysicsJoint& now, const PhysicsJoint& before);
bool PhysicsJoint_Anchors(const PhysicsWorld* physics, PhysicsJointId id, Vector2* anchorA, Vector2* anchorB);

void JointNode_Update(Node* node, GameContext* ctx, float dt);
void JointNode_Render(Node* node, GameContext* ctx);
void JointNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks JOINT_NODE_KIND;
