/*
 * Keeps one physics joint in the physics world in step with a joint node's settings. The node
 * holds a settings block for every joint type side by side, plus a type selector. Each update
 * compares those settings with the copy last applied and pushes changes through the adapter's
 * setters when it can; otherwise it destroys the joint and rebuilds it between the bodies of two
 * nodes found by path. Before a joint is built, any live joint of another type is swept away.
 * Render draws the live joint's world anchors, or the anchors the settings would give, and the
 * registry row creates, saves and loads nodes of this kind.
 */
#include "engine/physics/joint_node.h"

#include <cmath>

#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/physics/physics_nodes.h"

// Registers the eight joint types in the same order as the enum declaration in the header.
TOVEK_ENUM(PhysicsJointType, TOVEK_MEMBER(PhysicsJointType, Distance), TOVEK_MEMBER(PhysicsJointType, Filter),
           TOVEK_MEMBER(PhysicsJointType, Motor), TOVEK_MEMBER(PhysicsJointType, Mouse),
           TOVEK_MEMBER(PhysicsJointType, Prismatic), TOVEK_MEMBER(PhysicsJointType, Revolute),
           TOVEK_MEMBER(PhysicsJointType, Weld), TOVEK_MEMBER(PhysicsJointType, Wheel))

#define ANCHORS_A_B                                                  \
  TOVEK_FIELD(localAnchorA, R"(gui:"true" min:"-500" max:"500")"),  \
      TOVEK_FIELD(localAnchorB, R"(gui:"true" min:"-500" max:"500")")
#define JOINT_IDS TOVEK_FIELD(jointId, ""), TOVEK_FIELD(bodyIdA, ""), TOVEK_FIELD(bodyIdB, "")

TOVEK_RECORD(DistanceJoint,
             JOINT_IDS,
             ANCHORS_A_B,
             TOVEK_FIELD(length, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(enableSpring, R"(gui:"true")"),
             TOVEK_FIELD(hertz, R"(gui:"true" min:"0" max:"60")"),
             TOVEK_FIELD(dampingRatio, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(enableLimit, R"(gui:"true")"),
             TOVEK_FIELD(minLength, R"(gui:"true" min:"0" max:"1000")"),
             TOVEK_FIELD(maxLength, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(enableMotor, R"(gui:"true")"),
             TOVEK_FIELD(maxMotorForce, R"(gui:"true" min:"0" max:"100000000")"),
             TOVEK_FIELD(motorSpeed, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(collideConnected, R"(gui:"true")"));

// The filter block has no settings beyond the live joint and its two bodies, so it has no tag
// string and no fields to edit.
TOVEK_RECORD(FilterJoint, JOINT_IDS);

TOVEK_RECORD(MotorJoint,
             JOINT_IDS,
             TOVEK_FIELD(linearOffset, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(angularOffset, R"(gui:"true" min:"0" max:"360")"),
             TOVEK_FIELD(maxForce, R"(gui:"true" min:"0" max:"100000000")"),
             TOVEK_FIELD(maxTorque, R"(gui:"true" min:"0" max:"100000000")"),
             TOVEK_FIELD(correctionFactor, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(collideConnected, R"(gui:"true")"));

TOVEK_RECORD(MouseJoint,
             JOINT_IDS,
             TOVEK_FIELD(target, R"(gui:"true" min:"0" max:"1280")"),
             TOVEK_FIELD(hertz, R"(gui:"true" min:"0.1" max:"60")"),
             TOVEK_FIELD(dampingRatio, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(maxForce, R"(gui:"true" min:"0" max:"50000")"),
             TOVEK_FIELD(collideConnected, R"(gui:"true")"));

TOVEK_RECORD(PrismaticJoint,
             JOINT_IDS,
             ANCHORS_A_B,
             TOVEK_FIELD(localAxisA, R"(gui:"true" min:"-1" max:"1")"),
             TOVEK_FIELD(referenceAngle, R"(gui:"true" min:"0" max:"360")"),
             TOVEK_FIELD(targetTranslation, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(enableSpring, R"(gui:"true")"),
             TOVEK_FIELD(hertz, R"(gui:"true" min:"0" max:"60")"),
             TOVEK_FIELD(dampingRatio, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(enableLimit, R"(gui:"true")"),
             TOVEK_FIELD(lowerTranslation, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(upperTranslation, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(enableMotor, R"(gui:"true")"),
             TOVEK_FIELD(maxMotorForce, R"(gui:"true" min:"0" max:"100000000")"),
             TOVEK_FIELD(motorSpeed, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(collideConnected, R"(gui:"true")"));

TOVEK_RECORD(RevoluteJoint,
             JOINT_IDS,
             ANCHORS_A_B,
             TOVEK_FIELD(referenceAngle, R"(gui:"true" min:"0" max:"360")"),
             TOVEK_FIELD(targetAngle, R"(gui:"true" min:"-360" max:"360")"),
             TOVEK_FIELD(enableSpring, R"(gui:"true")"),
             TOVEK_FIELD(hertz, R"(gui:"true" min:"0" max:"60")"),
             TOVEK_FIELD(dampingRatio, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(enableLimit, R"(gui:"true")"),
             TOVEK_FIELD(lowerAngle, R"(gui:"true" min:"-360" max:"360")"),
             TOVEK_FIELD(upperAngle, R"(gui:"true" min:"-360" max:"360")"),
             TOVEK_FIELD(enableMotor, R"(gui:"true")"),
             TOVEK_FIELD(maxMotorTorque, R"(gui:"true" min:"0" max:"100000000")"),
             TOVEK_FIELD(motorSpeed, R"(gui:"true" min:"-50" max:"50")"),
             TOVEK_FIELD(collideConnected, R"(gui:"true")"));

TOVEK_RECORD(WeldJoint,
             JOINT_IDS,
             ANCHORS_A_B,
             TOVEK_FIELD(referenceAngle, R"(gui:"true" min:"0" max:"360")"),
             TOVEK_FIELD(linearHertz, R"(gui:"true" min:"0" max:"60")"),
             TOVEK_FIELD(angularHertz, R"(gui:"true" min:"0" max:"60")"),
             TOVEK_FIELD(linearDampingRatio, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(angularDampingRatio, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(collideConnected, R"(gui:"true")"));

TOVEK_RECORD(WheelJoint,
             JOINT_IDS,
             ANCHORS_A_B,
             TOVEK_FIELD(localAxisA, R"(gui:"true" min:"-1" max:"1")"),
             TOVEK_FIELD(enableSpring, R"(gui:"true")"),
             TOVEK_FIELD(hertz, R"(gui:"true" min:"0" max:"60")"),
             TOVEK_FIELD(dampingRatio, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(enableLimit, R"(gui:"true")"),
             TOVEK_FIELD(lowerTranslation, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(upperTranslation, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(enableMotor, R"(gui:"true")"),
             TOVEK_FIELD(maxMotorTorque, R"(gui:"true" min:"0" max:"100000000")"),
             TOVEK_FIELD(motorSpeed, R"(gui:"true" min:"-50" max:"50")"),
             TOVEK_FIELD(collideConnected, R"(gui:"true")"));

#undef ANCHORS_A_B
#undef JOINT_IDS

// The selector and all eight blocks are kept together, so switching `type` keeps the other types'
// settings for a later switch back. The filter block is the one left without a gui tag.
TOVEK_RECORD(PhysicsJoint,
             TOVEK_FIELD(type, R"(gui:"true")"),
             TOVEK_FIELD(distance, R"(gui:"true")"),
             TOVEK_FIELD(filter, ""),
             TOVEK_FIELD(motor, R"(gui:"true")"),
             TOVEK_FIELD(mouse, R"(gui:"true")"),
             TOVEK_FIELD(prismatic, R"(gui:"true")"),
             TOVEK_FIELD(revolute, R"(gui:"true")"),
             TOVEK_FIELD(weld, R"(gui:"true")"),
             TOVEK_FIELD(wheel, R"(gui:"true")"));

// The body paths and `synced` carry empty tag strings, so only the joint settings and the debug
// colour are tagged for the gui.
TOVEK_RECORD(JointNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(joint, R"(gui:"true")"),
             TOVEK_FIELD(bodyA, ""),
             TOVEK_FIELD(bodyB, ""),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(synced, ""));

namespace {

// Converts the library's radian values to the degrees that the settings blocks store; for example,
// π gives 180.
float degrees(float radians) { return radians * (float)(180.0 / M_PI); }

}  // namespace

// Starts from the library's defaults but in this engine's units: each angle goes through
// `degrees`, which here is always zero, so it stays zero. Fields not set here keep the zero or
// false that the structs declare. Their live and body ids stay empty until an update builds a
// joint.
PhysicsJoint PhysicsJoint_LibraryDefaults() {
  PhysicsJoint j;
  j.distance.length = B2_DEFAULT_DISTANCE_LENGTH;
  j.distance.maxLength = B2_DEFAULT_DISTANCE_MAX_LENGTH;
  j.motor.maxForce = B2_DEFAULT_MOTOR_MAX_FORCE;
  j.motor.maxTorque = B2_DEFAULT_MOTOR_MAX_TORQUE;
  j.motor.correctionFactor = B2_DEFAULT_MOTOR_CORRECTION_FACTOR;
  j.motor.angularOffset = degrees(0.0f);
  j.mouse.hertz = B2_DEFAULT_MOUSE_HERTZ;
  j.mouse.dampingRatio = B2_DEFAULT_MOUSE_DAMPING_RATIO;
  j.mouse.maxForce = B2_DEFAULT_MOUSE_MAX_FORCE;
  j.prismatic.localAxisA = B2_DEFAULT_PRISMATIC_AXIS;
  j.prismatic.referenceAngle = degrees(0.0f);
  j.revolute.referenceAngle = degrees(0.0f);
  j.revolute.targetAngle = degrees(0.0f);
  j.revolute.lowerAngle = degrees(0.0f);
  j.revolute.upperAngle = degrees(0.0f);
  j.weld.referenceAngle = degrees(0.0f);
  j.wheel.localAxisA = B2_DEFAULT_WHEEL_AXIS;
  j.wheel.enableSpring = B2_DEFAULT_WHEEL_ENABLE_SPRING;
  j.wheel.hertz = B2_DEFAULT_WHEEL_HERTZ;
  j.wheel.dampingRatio = B2_DEFAULT_WHEEL_DAMPING_RATIO;
  return j;
}

namespace {

// Exact float comparison: any change in an editor value, however small, counts as a change that
// must be synced.
bool eq(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }

// None of these comparisons include the live joint or body ids. So `synced`, which keeps the ids
// of its copy, still equals `joint` when only the settings are the same.
bool eq(const DistanceJoint& a, const DistanceJoint& b) {
  return eq(a.localAnchorA, b.localAnchorA) && eq(a.localAnchorB, b.localAnchorB) && a.length == b.length &&
         a.enableSpring == b.enableSpring && a.hertz == b.hertz && a.dampingRatio == b.dampingRatio &&
         a.enableLimit == b.enableLimit && a.minLength == b.minLength && a.maxLength == b.maxLength &&
         a.enableMotor == b.enableMotor && a.maxMotorForce == b.maxMotorForce && a.motorSpeed == b.motorSpeed &&
         a.collideConnected == b.collideConnected;
}
bool eq(const MotorJoint& a, const MotorJoint& b) {
  return eq(a.linearOffset, b.linearOffset) && a.angularOffset == b.angularOffset && a.maxForce == b.maxForce &&
         a.maxTorque == b.maxTorque && a.correctionFactor == b.correctionFactor &&
         a.collideConnected == b.collideConnected;
}
bool eq(const MouseJoint& a, const MouseJoint& b) {
  return eq(a.target, b.target) && a.hertz == b.hertz && a.dampingRatio == b.dampingRatio &&
         a.maxForce == b.maxForce && a.collideConnected == b.collideConnected;
}
bool eq(const PrismaticJoint& a, const PrismaticJoint& b) {
  return eq(a.localAnchorA, b.localAnchorA) && eq(a.localAnchorB, b.localAnchorB) && eq(a.localAxisA, b.localAxisA) &&
         a.referenceAngle == b.referenceAngle && a.targetTranslation == b.targetTranslation &&
         a.enableSpring == b.enableSpring && a.hertz == b.hertz && a.dampingRatio == b.dampingRatio &&
         a.enableLimit == b.enableLimit && a.lowerTranslation == b.lowerTranslation &&
         a.upperTranslation == b.upperTranslation && a.enableMotor == b.enableMotor &&
         a.maxMotorForce == b.maxMotorForce && a.motorSpeed == b.motorSpeed && a.collideConnected == b.collideConnected;
}
bool eq(const RevoluteJoint& a, const RevoluteJoint& b) {
  return eq(a.localAnchorA, b.localAnchorA) && eq(a.localAnchorB, b.localAnchorB) &&
         a.referenceAngle == b.referenceAngle && a.targetAngle == b.targetAngle && a.enableSpring == b.enableSpring &&
         a.hertz == b.hertz && a.dampingRatio == b.dampingRatio && a.enableLimit == b.enableLimit &&
         a.lowerAngle == b.lowerAngle && a.upperAngle == b.upperAngle && a.enableMotor == b.enableMotor &&
         a.maxMotorTorque == b.maxMotorTorque && a.motorSpeed == b.motorSpeed &&
         a.collideConnected == b.collideConnected;
}
bool eq(const WeldJoint& a, const WeldJoint& b) {
  return eq(a.localAnchorA, b.localAnchorA) && eq(a.localAnchorB, b.localAnchorB) &&
         a.referenceAngle == b.referenceAngle && a.linearHertz == b.linearHertz && a.angularHertz == b.angularHertz &&
         a.linearDampingRatio == b.linearDampingRatio && a.angularDampingRatio == b.angularDampingRatio &&
         a.collideConnected == b.collideConnected;
}
bool eq(const WheelJoint& a, const WheelJoint& b) {
  return eq(a.localAnchorA, b.localAnchorA) && eq(a.localAnchorB, b.localAnchorB) && eq(a.localAxisA, b.localAxisA) &&
         a.enableSpring == b.enableSpring && a.hertz == b.hertz && a.dampingRatio == b.dampingRatio &&
         a.enableLimit == b.enableLimit && a.lowerTranslation == b.lowerTranslation &&
         a.upperTranslation == b.upperTranslation && a.enableMotor == b.enableMotor &&
         a.maxMotorTorque == b.maxMotorTorque && a.motorSpeed == b.motorSpeed && a.collideConnected == b.collideConnected;
}

// The live joint of each type's settings block.
PhysicsJointId* joint_id(PhysicsJoint& j, PhysicsJointType type) {
  switch (type) {
    case PhysicsJointType::Distance: return &j.distance.jointId;
    case PhysicsJointType::Filter: return &j.filter.jointId;
    case PhysicsJointType::Motor: return &j.motor.jointId;
    case PhysicsJointType::Mouse: return &j.mouse.jointId;
    case PhysicsJointType::Prismatic: return &j.prismatic.jointId;
    case PhysicsJointType::Revolute: return &j.revolute.jointId;
    case PhysicsJointType::Weld: return &j.weld.jointId;
    case PhysicsJointType::Wheel: return &j.wheel.jointId;
  }
  // Reached only for a value outside the eight enum members; it falls back to the distance block
  // rather than returning null.
  return &j.distance.jointId;
}

// Records the resolved bodies in the selected block only; the other blocks keep whatever ids they
// held.
void set_bodies(PhysicsJoint& j, PhysicsJointType type, PhysicsBodyId a, PhysicsBodyId b) {
  auto put = [&](auto& record) {
    record.bodyIdA = a;
    record.bodyIdB = b;
  };
  switch (type) {
    case PhysicsJointType::Distance: put(j.distance); break;
    case PhysicsJointType::Filter: put(j.filter); break;
    case PhysicsJointType::Motor: put(j.motor); break;
    case PhysicsJointType::Mouse: put(j.mouse); break;
    case PhysicsJointType::Prismatic: put(j.prismatic); break;
    case PhysicsJointType::Revolute: put(j.revolute); break;
    case PhysicsJointType::Weld: put(j.weld); break;
    case PhysicsJointType::Wheel: put(j.wheel); break;
  }
}

// Every joint type, so that sweeps over the live ids reach each block whatever `type` is selected.
constexpr PhysicsJointType JOINT_TYPES[] = {PhysicsJointType::Distance, PhysicsJointType::Filter,
                                            PhysicsJointType::Motor,    PhysicsJointType::Mouse,
                                            PhysicsJointType::Prismatic, PhysicsJointType::Revolute,
                                            PhysicsJointType::Weld,     PhysicsJointType::Wheel};

// Destroys every live joint of the node and clears the ids.
void joint_drop_live(JointNode* node, PhysicsWorld* physics) {
  // Clears each id even when it was already invalid, so that no stale id outlives a world that has
  // dropped its joint.
  for (PhysicsJointType type : JOINT_TYPES) {
    PhysicsJointId* id = joint_id(node->joint, type);
    if (PhysicsJoint_IsValid(physics, *id)) PhysicsJoint_Destroy(physics, *id);
    *id = {};
  }
}

// The body of a live static, dynamic or mover node; none for other nodes.
PhysicsBodyId body_of(Node* node, PhysicsWorld* physics) {
  // A dead node yields the empty id. So does a node that has no physics body, or whose body the
  // world no longer knows. Callers treat the empty id as "do not build".
  if (!Node_IsAlive(node)) return {};
  PhysicsBodyId* body = Node_PhysicsBody(node, false);
  return body && PhysicsBody_IsValid(physics, *body) ? *body : PhysicsBodyId{};
}

// Body A defaults to the node's parent when its path is empty. Body B has no default, so an empty
// `bodyB` always yields false. Also false without a context, scene or node manager.
bool resolve_nodes(JointNode* node, GameContext* ctx, Node** a, Node** b) {
  if (!ctx || !ctx->scene || !ctx->scene->manager) return false;
  NodeManager* manager = ctx->scene->manager;
  *a = node->bodyA.empty() ? node->parent : Node_ResolvePath(manager, node, node->bodyA);
  *b = node->bodyB.empty() ? nullptr : Node_ResolvePath(manager, node, node->bodyB);
  return *a && *b;
}

// Turns a local anchor into world space: rotates it by the node's global rotation, then offsets it
// by the node's global position. Example: a node at (100, 50) with rotation 0 and local anchor
// (10, 0) gives (110, 50).
Vector2 node_anchor(Node* n, Vector2 local) {
  Vector2 r = PhysicsRot_Apply(DegreesToRot(n->globalRotation), local);
  return Vector2{n->globalPosition.x + r.x, n->globalPosition.y + r.y};
}

}  // namespace

// The filter block is skipped because it holds nothing but ids.
bool PhysicsJoint_Equal(const PhysicsJoint& a, const PhysicsJoint& b) {
  return a.type == b.type && eq(a.distance, b.distance) && eq(a.motor, b.motor) && eq(a.mouse, b.mouse) &&
         eq(a.prismatic, b.prismatic) && eq(a.revolute, b.revolute) && eq(a.weld, b.weld) && eq(a.wheel, b.wheel);
}

// Copies a path into the node's own storage only when it differs. The live joints are then dropped
// on every call, changed or not, and no game context is passed for the world lookup.
void JointNode_SetBodies(JointNode* node, std::string_view bodyA, std::string_view bodyB) {
  if (!node) return;
  if (bodyA != node->bodyA) node->bodyA = Node_CopyString(node, bodyA);
  if (bodyB != node->bodyB) node->bodyB = Node_CopyString(node, bodyB);
  joint_drop_live(node, Physics_WorldOf(node, nullptr));
}

// Runs each frame. A disabled node destroys its joints and builds nothing until it is enabled
// again.
void JointNode_Update(Node* n, GameContext* ctx, float) {
  auto* node = static_cast<JointNode*>(n);
  // Falls back to the context the node keeps, for callers that pass none.
  GameContext* context = ctx ? ctx : node->gameContext;
  PhysicsWorld* physics = Physics_WorldOf(node, context);
  if (!node->enabled) {
    joint_drop_live(node, physics);
    return;
  }
  PhysicsJointType type = node->joint.type;
  PhysicsJointId* live = joint_id(node->joint, type);
  // With a live joint of the selected type, unchanged settings cost nothing. Changed settings are
  // pushed through the adapter; `synced` is updated only if that push succeeds.
  if (PhysicsJoint_IsValid(physics, *live)) {
    if (PhysicsJoint_Equal(node->joint, node->synced)) return;
    if (PhysicsJoint_Apply(physics, *live, node->joint, node->synced)) {
      node->synced = node->joint;
      return;
    }
    // No setter for what changed: the joint is built anew below.
    PhysicsJoint_Destroy(physics, *live);
    *live = {};
  }
  // No live joint of the selected type: a changed type leaves another one behind.
  for (PhysicsJointType other : JOINT_TYPES) {
    // Reached when there is no live joint of the selected type, either from the start or after a
    // rebuild teardown. A joint left from a previously selected type is destroyed so that only one
    // type is ever built.
    if (other == type) continue;
    PhysicsJointId* id = joint_id(node->joint, other);
    if (PhysicsJoint_IsValid(physics, *id)) PhysicsJoint_Destroy(physics, *id);
    *id = {};
  }
  // Past this point every missing piece returns early with no joint built, so the whole check
  // repeats each frame until the bodies and world are ready.
  if (!context || !context->game || !context->scene) return;
  Node *a = nullptr, *b = nullptr;
  // A joint whose two paths resolve to the same node is never built.
  if (!resolve_nodes(node, context, &a, &b) || a == b) return;
  PhysicsBodyId bodyA = body_of(a, physics), bodyB = body_of(b, physics);
  // Both nodes must carry a body that the world knows, for example a node placed before its body
  // exists waits here.
  if (bodyA == PhysicsBodyId{} || bodyB == PhysicsBodyId{} || !PhysicsWorld_IsValid(physics)) return;
  // A guard before building; on the paths above the selected id is already invalid or has just
  // been cleared.
  if (PhysicsJoint_IsValid(physics, *live)) PhysicsJoint_Destroy(physics, *live);
  // The bodies are written into the block before `synced` is copied, so the copy holds the same
  // ids as the joint it describes.
  set_bodies(node->joint, type, bodyA, bodyB);
  *live = PhysicsJoint_CreateFrom(physics, node->joint, bodyA, bodyB);
  node->synced = node->joint;
}

// Draws nothing when no window is open or physics debug drawing is hidden for this context.
void JointNode_Render(Node* n, GameContext* ctx) {
  auto* node = static_cast<JointNode*>(n);
  if (!IsWindowReady() || PhysicsNode_DebugHidden(ctx)) return;
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  Vector2 a, b;
  // A live joint is drawn from the world anchors reported by the physics world, in fixed colours
  // rather than the node's `debugColor`.
  if (PhysicsJoint_Anchors(physics, *joint_id(node->joint, node->joint.type), &a, &b)) {
    DrawLineEx(a, b, 2, Color{255, 203, 0, 255});
    DrawCircleV(a, 4, Color{255, 161, 0, 255});
    DrawCircleV(b, 4, Color{255, 161, 0, 255});
    return;
  }
  // Without a live joint, the anchors the settings would give are drawn in `debugColor`, as long
  // as both bodies resolve.
  Node *na = nullptr, *nb = nullptr;
  if (!resolve_nodes(node, ctx ? ctx : node->gameContext, &na, &nb)) return;
  Vector2 la{0, 0}, lb{0, 0};
  const PhysicsJoint& j = node->joint;
  // Filter, motor and mouse joints have no local anchors, so their line runs between the two
  // nodes' global positions.
  switch (j.type) {
    case PhysicsJointType::Distance: la = j.distance.localAnchorA, lb = j.distance.localAnchorB; break;
    case PhysicsJointType::Prismatic: la = j.prismatic.localAnchorA, lb = j.prismatic.localAnchorB; break;
    case PhysicsJointType::Revolute: la = j.revolute.localAnchorA, lb = j.revolute.localAnchorB; break;
    case PhysicsJointType::Weld: la = j.weld.localAnchorA, lb = j.weld.localAnchorB; break;
    case PhysicsJointType::Wheel: la = j.wheel.localAnchorA, lb = j.wheel.localAnchorB; break;
    default: break;
  }
  a = node_anchor(na, la);
  b = node_anchor(nb, lb);
  DrawLineEx(a, b, 2, node->debugColor);
  DrawCircleV(a, 4, node->debugColor);
  DrawCircleV(b, 4, node->debugColor);
}

// Destroys the node's live joints when the node goes away, so that none stay attached to its
// bodies.
void JointNode_Destroy(Node* n, GameContext* ctx) {
  auto* node = static_cast<JointNode*>(n);
  joint_drop_live(node, Physics_WorldOf(node, ctx));
}

// --- Registry row -------------------------------------------------------------

namespace {

// Starts a new node from the library defaults, selects the revolute type, and overrides values per
// type. The update, render and destroy hooks are set before `Kind_Place` adds the node to the
// scene.
Node* factory_joint(Scene* scene, Node* parent) {
  auto* node = Kind_New<JointNode>(scene, "Joint");
  if (!node) return nullptr;
  PhysicsJoint& j = node->joint;
  j = PhysicsJoint_LibraryDefaults();
  // Example: a fresh revolute joint limits rotation to ±45 degrees once its limit is enabled; the
  // limit flag itself stays off.
  j.type = PhysicsJointType::Revolute;
  j.distance.length = 100;
  j.distance.hertz = 4;
  j.distance.dampingRatio = 0.5f;
  j.distance.minLength = 20;
  j.distance.maxLength = 200;
  j.distance.maxMotorForce = 100000;
  j.motor.maxForce = 100000;
  j.motor.maxTorque = 5000000;
  j.mouse.maxForce = 1000;
  j.prismatic.hertz = 4;
  j.prismatic.dampingRatio = 0.5f;
  j.prismatic.lowerTranslation = -100;
  j.prismatic.upperTranslation = 100;
  j.prismatic.maxMotorForce = 100000;
  j.revolute.hertz = 4;
  j.revolute.dampingRatio = 0.5f;
  j.revolute.lowerAngle = -45;
  j.revolute.upperAngle = 45;
  j.revolute.maxMotorTorque = 5000000;
  j.wheel.lowerTranslation = -50;
  j.wheel.upperTranslation = 50;
  j.wheel.maxMotorTorque = 5000000;
  node->debugColor = Color{250, 204, 21, 255};
  node->update = JointNode_Update;
  node->render = JointNode_Render;
  node->onDestroy = JointNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

// The "joint" block: the paths of the two bodies, {"a": ..., "b": ...}.
void write_joint(Json_Writer* w, Node* node, bool* first) {
  auto* joint = static_cast<JointNode*>(node);
  Json_Key(w, "joint", first);
  w->builder.append("{\"a\": ");
  Json_String(w, joint->bodyA);
  w->builder.append(", \"b\": ");
  Json_String(w, joint->bodyB);
  w->builder.push_back('}');
}

// A record without an object `joint` block leaves the paths as they are. A block missing a key
// sets that path empty, which leaves body B unresolved and blocks the joint.
void read_joint(Node* node, const JsonValue* record, GameContext*) {
  const JsonValue* block = Json_Get(record, "joint");
  if (block && block->kind == JsonKind::Object) {
    // Goes through `JointNode_SetBodies`, so loading also drops any live joint and the next update
    // builds it from the loaded paths.
    JointNode_SetBodies(static_cast<JointNode*>(node), sj_string(block, "a", ""), sj_string(block, "b", ""));
  }
}

constexpr std::string_view JOINT_KEYWORDS[] = {"joint", "physicsjoint"};

}  // namespace

// The row supplies creation and the save and load of the body paths; the per-frame hooks come from
// the factory.
constexpr Node_KindHooks JOINT_NODE_KIND{
    .factory = factory_joint,
    .keywords = JOINT_KEYWORDS,
    .writeBlock = write_joint,
    .readBlock = read_joint,
    .scriptTypeName = "JointNode",
};
