#include "engine/physics/joint_node.h"

#include <cmath>

#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_file.h"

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

TOVEK_RECORD(JointNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(joint, R"(gui:"true")"),
             TOVEK_FIELD(bodyA, ""),
             TOVEK_FIELD(bodyB, ""),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(synced, ""));

namespace {

float degrees(float radians) { return radians * (float)(180.0 / M_PI); }

}  // namespace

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

// Destroying the live joint in the physics world comes with the physics
// subsystem; until then there never is one.
void joint_drop_live(JointNode*) {}

}  // namespace

void JointNode_SetBodies(JointNode* node, std::string_view bodyA, std::string_view bodyB) {
  if (!node) return;
  bool changed = bodyA != node->bodyA || bodyB != node->bodyB;
  if (bodyA != node->bodyA) node->bodyA = Node_CopyString(node, bodyA);
  if (bodyB != node->bodyB) node->bodyB = Node_CopyString(node, bodyB);
  if (changed) joint_drop_live(node);
}

// Building and driving the joint come with the physics subsystem.
void JointNode_Update(Node*, GameContext*, float) {}

// The debug drawing comes with the physics subsystem.
void JointNode_Render(Node*, GameContext*) {}

// Destroying the live joint comes with the physics subsystem.
void JointNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_joint(Scene* scene, Node* parent) {
  auto* node = Kind_New<JointNode>(scene, "Joint");
  if (!node) return nullptr;
  PhysicsJoint& j = node->joint;
  j = PhysicsJoint_LibraryDefaults();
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

void read_joint(Node* node, const JsonValue* record, GameContext*) {
  const JsonValue* block = Json_Get(record, "joint");
  if (block && block->kind == JsonKind::Object) {
    JointNode_SetBodies(static_cast<JointNode*>(node), sj_string(block, "a", ""), sj_string(block, "b", ""));
  }
}

constexpr std::string_view KIND_KEYWORDS[] = {"joint", "physicsjoint"};

}  // namespace

constexpr Node_KindHooks JOINT_NODE_KIND{
    .factory = factory_joint,
    .keywords = KIND_KEYWORDS,
    .writeBlock = write_joint,
    .readBlock = read_joint,
    .scriptTypeName = "JointNode",
};
