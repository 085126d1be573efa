// Joints of the physics adapter: a joint node's settings turned into a Box2D
// 2.4.1 joint (pixels to metres, degrees to radians, pixel-scale forces and
// torques down to Box2D's), and live edits pushed through the setters Box2D
// has. A change that no setter covers (anchors, axes, reference angles,
// collide-connected) makes the caller build the joint anew. A friction joint
// with no force stands in for a filter joint: it only keeps the two bodies
// from colliding. Springs are given in hertz and damping ratio and turned into
// stiffness through b2LinearStiffness / b2AngularStiffness.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/physics/joint_node.h"
#include "engine/physics/physics_internal.h"

namespace {

// Converts a force given at pixel scale to Box2D's by dividing by the scale cubed: with a scale of
// 32, a force of 32768 becomes 1.
float rad(float degrees) { return degrees * PHYSICS_DEG_TO_RAD; }
float force_m(const PhysicsWorld* p, float f) { return f / (p->scale * p->scale * p->scale); }
// A torque carries one more length than a force, so it is divided by the scale a fourth time: with
// a scale of 32, a torque of 1048576 becomes 1.
float torque_m(const PhysicsWorld* p, float t) { return force_m(p, t) / p->scale; }

// Gives a unit axis from an editor vector, or `fallback` when the vector is too short to point
// anywhere.
b2Vec2 axis_or(Vector2 axis, b2Vec2 fallback) {
  b2Vec2 a(axis.x, axis.y);
  // A squared length of at most 0.0001 (a length of 0.01 or less, including (0, 0)) keeps
  // Normalize from dividing by a near-zero length; (3, 4) instead becomes (0.6, 0.8).
  if (a.LengthSquared() <= 0.0001f) return fallback;
  a.Normalize();
  return a;
}

// Lower and upper limits in order, in metres or radians.
struct Limits {
  float lower, upper;
};
// Puts the two limits in order before converting, so swapped editor values still give lower <=
// upper: with a scale of 32, (50, -10) gives lower -0.3125 and upper 1.5625.
Limits translation_limits(const PhysicsWorld* p, float a, float b) {
  return Limits{phys_len_m(p, std::min(a, b)), phys_len_m(p, std::max(a, b))};
}
Limits angle_limits(float a, float b) { return Limits{rad(std::min(a, b)), rad(std::max(a, b))}; }
// A distance joint's range. With its spring off the joint is a rigid rod, so
// the range closes on `length` (Box2D 2.4.1 leaves a stiffness-free joint
// loose anywhere inside an open range). A spring works inside the limit when
// that is on, else over any length.
Limits distance_range(const PhysicsWorld* p, const DistanceJoint& s) {
  // A length of 0 or less is raised to b2_linearSlop so the rod keeps a positive length, and both
  // ends of the range sit on it.
  if (!s.enableSpring) {
    float length = std::max(phys_len_m(p, s.length), b2_linearSlop);
    return Limits{length, length};
  }
  // With the spring on, the limit values are converted as given and are not reordered; with the
  // limit off the range is 0 to FLT_MAX.
  return s.enableLimit ? Limits{phys_len_m(p, s.minLength), phys_len_m(p, s.maxLength)} : Limits{0.0f, FLT_MAX};
}

bool same(Vector2 a, Vector2 b) { return a.x == b.x && a.y == b.y; }

// Stiffness and damping are zeroed first, so a spring that is off or has a frequency of 0 or less
// leaves the joint with no spring; b2LinearStiffness works them out from the two bodies' masses.
void linear_spring(bool on, float hertz, float ratio, b2Body* a, b2Body* b, float* k, float* d) {
  *k = 0;
  *d = 0;
  if (on && hertz > 0) b2LinearStiffness(*k, *d, hertz, ratio, a, b);
}

// Fills what every definition shares (bodies, collide-connected, and local
// anchors, axis and reference angle where the type has them) and makes the joint.
template <typename Def, typename Settings>
b2Joint* make_joint(PhysicsWorld* p, Def& def, b2Body* a, b2Body* b, const Settings& s) {
  def.bodyA = a;
  def.bodyB = b;
  def.collideConnected = s.collideConnected;
  // The requires-expressions are checked at compile time, so settings types without local anchors
  // or a reference angle skip those fields and the Def keeps Box2D's defaults.
  if constexpr (requires { s.localAnchorA; }) {
    def.localAnchorA = phys_m(p, s.localAnchorA);
    def.localAnchorB = phys_m(p, s.localAnchorB);
  }
  if constexpr (requires { s.referenceAngle; }) def.referenceAngle = rad(s.referenceAngle);
  // Box2D copies the definition, so `def` may be a local of the caller.
  return p->world->CreateJoint(&def);
}

// Whether a change touches what only a new joint can take: anchors, axis,
// reference angle, collide-connected.
template <typename Settings>
bool needs_rebuild(const Settings& s, const Settings& o) {
  // Compares with exact equality, so any change at all, however small, to these fields asks for a
  // new joint.
  bool changed = s.collideConnected != o.collideConnected;
  if constexpr (requires { s.localAnchorA; }) {
    changed = changed || !same(s.localAnchorA, o.localAnchorA) || !same(s.localAnchorB, o.localAnchorB);
  }
  if constexpr (requires { s.localAxisA; }) changed = changed || !same(s.localAxisA, o.localAxisA);
  if constexpr (requires { s.referenceAngle; }) changed = changed || s.referenceAngle != o.referenceAngle;
  return changed;
}

// Whether every number of the selected type's settings is finite.
bool settings_finite(const PhysicsJoint& j) {
  switch (j.type) {
    case PhysicsJointType::Distance: {
      const DistanceJoint& s = j.distance;
      // Every number that goes into Box2D is checked here, because Box2D aborts on values that are
      // not finite.
      return phys_all_finite(s.localAnchorA, s.localAnchorB, s.length, s.hertz, s.dampingRatio, s.minLength,
                             s.maxLength, s.maxMotorForce, s.motorSpeed);
    }
    // The filter joint takes no numbers from its settings.
    case PhysicsJointType::Filter: return true;
    case PhysicsJointType::Motor: {
      const MotorJoint& s = j.motor;
      return phys_all_finite(s.linearOffset, s.angularOffset, s.maxForce, s.maxTorque, s.correctionFactor);
    }
    case PhysicsJointType::Mouse: {
      const MouseJoint& s = j.mouse;
      return phys_all_finite(s.target, s.hertz, s.dampingRatio, s.maxForce);
    }
    case PhysicsJointType::Prismatic: {
      const PrismaticJoint& s = j.prismatic;
      return phys_all_finite(s.localAnchorA, s.localAnchorB, s.localAxisA, s.referenceAngle, s.targetTranslation,
                             s.hertz, s.dampingRatio, s.lowerTranslation, s.upperTranslation, s.maxMotorForce,
                             s.motorSpeed);
    }
    case PhysicsJointType::Revolute: {
      const RevoluteJoint& s = j.revolute;
      return phys_all_finite(s.localAnchorA, s.localAnchorB, s.referenceAngle, s.targetAngle, s.hertz,
                             s.dampingRatio, s.lowerAngle, s.upperAngle, s.maxMotorTorque, s.motorSpeed);
    }
    case PhysicsJointType::Weld: {
      const WeldJoint& s = j.weld;
      return phys_all_finite(s.localAnchorA, s.localAnchorB, s.referenceAngle, s.linearHertz, s.angularHertz,
                             s.linearDampingRatio, s.angularDampingRatio);
    }
    case PhysicsJointType::Wheel: {
      const WheelJoint& s = j.wheel;
      return phys_all_finite(s.localAnchorA, s.localAnchorB, s.localAxisA, s.hertz, s.dampingRatio,
                             s.lowerTranslation, s.upperTranslation, s.maxMotorTorque, s.motorSpeed);
    }
  }
  // Reached only for a type value outside the listed cases, which then counts as not finite.
  return false;
}

}  // namespace

// Returns an empty id when either body handle is gone, both handles name the same body, or the
// world is in the middle of a step (Box2D cannot create joints then), and rejects settings with
// numbers that are not finite.
PhysicsJointId PhysicsJoint_CreateFrom(PhysicsWorld* p, const PhysicsJoint& j, PhysicsBodyId idA, PhysicsBodyId idB) {
  b2Body* a = PhysicsInternal_Body(p, idA);
  b2Body* b = PhysicsInternal_Body(p, idB);
  if (!a || !b || a == b || p->world->IsLocked()) return {};
  // The comma operator reports the rejection and still returns an empty id.
  if (!settings_finite(j)) return Physics_Reject("joint"), PhysicsJointId{};
  b2Joint* joint = nullptr;
  switch (j.type) {
    case PhysicsJointType::Distance: {
      const DistanceJoint& s = j.distance;
      b2DistanceJointDef def;
      // Same floor as in distance_range, so the rest length never falls below b2_linearSlop.
      def.length = std::max(phys_len_m(p, s.length), b2_linearSlop);
      Limits range = distance_range(p, s);
      def.minLength = range.lower;
      def.maxLength = range.upper;
      linear_spring(s.enableSpring, s.hertz, s.dampingRatio, a, b, &def.stiffness, &def.damping);
      joint = make_joint(p, def, a, b, s);
      break;
    }
    case PhysicsJointType::Filter: {
      b2FrictionJointDef def;
      // The friction joint is placed at body A's centre and, with no force and no torque, never
      // holds the bodies; collideConnected is forced off so the joint only keeps the two bodies
      // from colliding.
      def.Initialize(a, b, a->GetWorldCenter());
      def.maxForce = 0;
      def.maxTorque = 0;
      def.collideConnected = false;
      joint = p->world->CreateJoint(&def);
      break;
    }
    case PhysicsJointType::Motor: {
      const MotorJoint& s = j.motor;
      b2MotorJointDef def;
      def.linearOffset = phys_m(p, s.linearOffset);
      def.angularOffset = rad(s.angularOffset);
      // Forces and torques go through the scale conversions above; the correction factor is passed
      // on unchanged here.
      def.maxForce = force_m(p, s.maxForce);
      def.maxTorque = torque_m(p, s.maxTorque);
      def.correctionFactor = s.correctionFactor;
      joint = make_joint(p, def, a, b, s);
      break;
    }
    case PhysicsJointType::Mouse: {
      const MouseJoint& s = j.mouse;
      b2MouseJointDef def;
      def.target = phys_m(p, s.target);
      def.maxForce = force_m(p, s.maxForce);
      // The mouse joint's spring is always on; a frequency of 0 or less still leaves stiffness and
      // damping at 0.
      linear_spring(true, s.hertz, s.dampingRatio, a, b, &def.stiffness, &def.damping);
      joint = make_joint(p, def, a, b, s);
      break;
    }
    case PhysicsJointType::Prismatic: {
      const PrismaticJoint& s = j.prismatic;
      b2PrismaticJointDef def;
      // An axis too short to use falls back to +x here and to +y for the wheel joint below.
      def.localAxisA = axis_or(s.localAxisA, b2Vec2(1, 0));
      def.enableLimit = s.enableLimit;
      Limits limits = translation_limits(p, s.lowerTranslation, s.upperTranslation);
      def.lowerTranslation = limits.lower;
      def.upperTranslation = limits.upper;
      def.enableMotor = s.enableMotor;
      def.maxMotorForce = force_m(p, s.maxMotorForce);
      // The prismatic motor speed is converted by the scale like a length, while the revolute and
      // wheel motor speeds below are passed unchanged.
      def.motorSpeed = phys_len_m(p, s.motorSpeed);
      joint = make_joint(p, def, a, b, s);
      break;
    }
    case PhysicsJointType::Revolute: {
      const RevoluteJoint& s = j.revolute;
      b2RevoluteJointDef def;
      def.enableLimit = s.enableLimit;
      Limits limits = angle_limits(s.lowerAngle, s.upperAngle);
      def.lowerAngle = limits.lower;
      def.upperAngle = limits.upper;
      def.enableMotor = s.enableMotor;
      def.maxMotorTorque = torque_m(p, s.maxMotorTorque);
      def.motorSpeed = s.motorSpeed;
      joint = make_joint(p, def, a, b, s);
      break;
    }
    case PhysicsJointType::Weld: {
      const WeldJoint& s = j.weld;
      b2WeldJointDef def;
      // Only the angular frequency and damping ratio are read for the weld joint; with an angular
      // frequency of 0 or less the weld keeps Box2D's default stiffness.
      if (s.angularHertz > 0) b2AngularStiffness(def.stiffness, def.damping, s.angularHertz, s.angularDampingRatio, a, b);
      joint = make_joint(p, def, a, b, s);
      break;
    }
    case PhysicsJointType::Wheel: {
      const WheelJoint& s = j.wheel;
      b2WheelJointDef def;
      def.localAxisA = axis_or(s.localAxisA, b2Vec2(0, 1));
      linear_spring(s.enableSpring, s.hertz, s.dampingRatio, a, b, &def.stiffness, &def.damping);
      def.enableLimit = s.enableLimit;
      Limits limits = translation_limits(p, s.lowerTranslation, s.upperTranslation);
      def.lowerTranslation = limits.lower;
      def.upperTranslation = limits.upper;
      def.enableMotor = s.enableMotor;
      def.maxMotorTorque = torque_m(p, s.maxMotorTorque);
      def.motorSpeed = s.motorSpeed;
      joint = make_joint(p, def, a, b, s);
      break;
    }
  }
  return PhysicsInternal_AddJoint(p, joint);
}

// Pushes the settings in `now` into the live joint through Box2D's setters and returns false when
// the caller has to build the joint anew: the handle is stale, the type changed, or needs_rebuild
// finds a change in anchors, axis, reference angle or collide-connected.
bool PhysicsJoint_Apply(PhysicsWorld* p, PhysicsJointId id, const PhysicsJoint& now, const PhysicsJoint& before) {
  b2Joint* joint = PhysicsInternal_Joint(p, id);
  if (!joint || now.type != before.type) return false;
  if (!settings_finite(now)) return !Physics_Reject("joint");  // the live joint keeps its settings
  b2Body* a = joint->GetBodyA();
  b2Body* b = joint->GetBodyB();
  // Start at 0 so a spring that is off, or a weld with no angular frequency, clears the stiffness
  // and damping the joint had.
  float k = 0, d = 0;
  switch (now.type) {
    case PhysicsJointType::Distance: {
      const DistanceJoint &s = now.distance, &o = before.distance;
      if (needs_rebuild(s, o)) return false;
      auto* j = static_cast<b2DistanceJoint*>(joint);
      j->SetLength(std::max(phys_len_m(p, s.length), b2_linearSlop));
      Limits range = distance_range(p, s);
      // Example: a rod at 2 m made 3 m long has an old range of (2, 2); setting the minimum of 3
      // first would be clamped to the old maximum of 2, so the maximum is opened first and set for
      // real afterwards.
      j->SetMaxLength(FLT_MAX);  // Box2D clamps a new minimum under the old maximum
      j->SetMinLength(range.lower);
      j->SetMaxLength(range.upper);
      linear_spring(s.enableSpring, s.hertz, s.dampingRatio, a, b, &k, &d);
      j->SetStiffness(k);
      j->SetDamping(d);
      break;
    }
    case PhysicsJointType::Filter: break;
    case PhysicsJointType::Motor: {
      const MotorJoint &s = now.motor, &o = before.motor;
      if (needs_rebuild(s, o)) return false;
      auto* j = static_cast<b2MotorJoint*>(joint);
      j->SetLinearOffset(phys_m(p, s.linearOffset));
      j->SetAngularOffset(rad(s.angularOffset));
      j->SetMaxForce(force_m(p, s.maxForce));
      j->SetMaxTorque(torque_m(p, s.maxTorque));
      // Clamped to 0..1 before Box2D gets it.
      j->SetCorrectionFactor(std::clamp(s.correctionFactor, 0.0f, 1.0f));
      break;
    }
    case PhysicsJointType::Mouse: {
      const MouseJoint &s = now.mouse, &o = before.mouse;
      if (needs_rebuild(s, o)) return false;
      auto* j = static_cast<b2MouseJoint*>(joint);
      j->SetTarget(phys_m(p, s.target));
      linear_spring(true, s.hertz, s.dampingRatio, a, b, &k, &d);
      j->SetStiffness(k);
      j->SetDamping(d);
      j->SetMaxForce(force_m(p, s.maxForce));
      break;
    }
    case PhysicsJointType::Prismatic: {
      const PrismaticJoint &s = now.prismatic, &o = before.prismatic;
      if (needs_rebuild(s, o)) return false;
      auto* j = static_cast<b2PrismaticJoint*>(joint);
      // Only the limits and motor can change here; the axis lives in the joint and a change to it
      // has already returned false above.
      j->EnableLimit(s.enableLimit);
      Limits limits = translation_limits(p, s.lowerTranslation, s.upperTranslation);
      j->SetLimits(limits.lower, limits.upper);
      j->EnableMotor(s.enableMotor);
      j->SetMaxMotorForce(force_m(p, s.maxMotorForce));
      j->SetMotorSpeed(phys_len_m(p, s.motorSpeed));
      break;
    }
    case PhysicsJointType::Revolute: {
      const RevoluteJoint &s = now.revolute, &o = before.revolute;
      if (needs_rebuild(s, o)) return false;
      auto* j = static_cast<b2RevoluteJoint*>(joint);
      j->EnableLimit(s.enableLimit);
      Limits limits = angle_limits(s.lowerAngle, s.upperAngle);
      j->SetLimits(limits.lower, limits.upper);
      j->EnableMotor(s.enableMotor);
      j->SetMaxMotorTorque(torque_m(p, s.maxMotorTorque));
      j->SetMotorSpeed(s.motorSpeed);
      break;
    }
    case PhysicsJointType::Weld: {
      const WeldJoint &s = now.weld, &o = before.weld;
      if (needs_rebuild(s, o)) return false;
      auto* j = static_cast<b2WeldJoint*>(joint);
      // k and d stay 0 when the angular frequency is 0 or less, so a live edit turns the weld
      // rigid, while creation keeps Box2D's default stiffness in that case.
      if (s.angularHertz > 0) b2AngularStiffness(k, d, s.angularHertz, s.angularDampingRatio, a, b);
      j->SetStiffness(k);
      j->SetDamping(d);
      break;
    }
    case PhysicsJointType::Wheel: {
      const WheelJoint &s = now.wheel, &o = before.wheel;
      if (needs_rebuild(s, o)) return false;
      auto* j = static_cast<b2WheelJoint*>(joint);
      linear_spring(s.enableSpring, s.hertz, s.dampingRatio, a, b, &k, &d);
      j->SetStiffness(k);
      j->SetDamping(d);
      j->EnableLimit(s.enableLimit);
      Limits limits = translation_limits(p, s.lowerTranslation, s.upperTranslation);
      j->SetLimits(limits.lower, limits.upper);
      j->EnableMotor(s.enableMotor);
      j->SetMaxMotorTorque(torque_m(p, s.maxMotorTorque));
      j->SetMotorSpeed(s.motorSpeed);
      break;
    }
  }
  // Both bodies are woken so that a sleeping body responds to the new limits, motor or spring at
  // the next step.
  a->SetAwake(true);
  b->SetAwake(true);
  return true;
}

// Reads both world anchors in pixels; the outputs are left untouched and false is returned when
// the handle is stale.
bool PhysicsJoint_Anchors(const PhysicsWorld* p, PhysicsJointId id, Vector2* anchorA, Vector2* anchorB) {
  b2Joint* joint = PhysicsInternal_Joint(p, id);
  if (!joint) return false;
  *anchorA = phys_px(p, joint->GetAnchorA());
  *anchorB = phys_px(p, joint->GetAnchorB());
  return true;
}
