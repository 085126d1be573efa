// Blocks of the older scene layout, which kept some settings of physics,
// camera, ray-cast, character and particle nodes in per-kind blocks. They are
// read before "properties" and the current blocks, so newer values win;
// nothing writes them any more.

#include <cctype>
#include <cmath>
#include <new>

#include "engine/physics/area_node.h"
#include "engine/render/camera_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/raycast_node.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/scene_files/scene_blocks_internal.h"
#include "engine/scene_files/scene_file.h"
#include "engine/physics/static_body_node.h"
#include "engine/base/text_case.h"

namespace {

// One complete shape from an older shape object: a circle or a box with the
// engine's defaults for everything the object does not name.
PhysicsShape legacy_shape(Node* node, const JsonValue* object, bool isSensor, Vector2 defaultSize) {
  // Any "type" other than "circle" in any letter case, a missing one included, gives a box.
  bool circle = Text_EqualFold(sj_string(object, "type", "box"), "circle");
  PhysicsShape shape = PhysicsShape_Default(&node->allocator, circle ? PhysicsShapeType::Circle : PhysicsShapeType::Box,
                                            Vector2{40, 40});
  // Only the field of the chosen type is read: a circle takes "radius" (16 when absent), a box
  // takes "size" with the caller's per-kind fallback, e.g. 32 by 32 on a dynamic body, 64 by 64 on
  // a static body or an area.
  if (circle) shape.radius = sj_float(object, "radius", 16);
  else shape.size = sj_vec2(object, "size", defaultSize);
  shape.density = sj_float(object, "density", 1);
  shape.friction = sj_float(object, "friction", 0.3f);
  shape.restitution = sj_float(object, "restitution", 0);
  // The sensor flag comes from the caller, not the file: true only for area blocks.
  shape.isSensor = isSensor;
  return shape;
}

void append_shape(Node* node, std::pmr::vector<PhysicsShape>& shapes, const JsonValue* block, bool isSensor,
                  Vector2 defaultSize) {
  const JsonValue* object = Json_Get(block, "shape");
  // A missing "shape", or one that is not an object, adds no shape and leaves the node's other
  // shapes as they are.
  if (!object || object->kind != JsonKind::Object) return;
  // A failed allocation leaves this shape out instead of ending the read; the block's other
  // settings still apply.
  try {
    shapes.push_back(legacy_shape(node, object, isSensor, defaultSize));
  } catch (const std::bad_alloc&) {
  }
}

// Sets the field only when the key holds a number (or a boolean, or a pair).
void set_number(const JsonValue* block, std::string_view key, float* field) {
  const JsonValue* value = Json_Get(block, key);
  if (value && value->IsNumber()) *field = Float_Narrow(value->number);
}

void set_bool(const JsonValue* block, std::string_view key, bool* field) {
  const JsonValue* value = Json_Get(block, key);
  // Only a JSON boolean changes the field; a number such as 1 leaves it as it was.
  if (value && value->kind == JsonKind::Bool) *field = value->boolean;
}

const JsonValue* block_of(const JsonValue* record, std::string_view key) {
  const JsonValue* block = Json_Get(record, key);
  // A key present with another JSON kind counts as absent, so the node keeps its values.
  return block && block->kind == JsonKind::Object ? block : nullptr;
}

}  // namespace

void read_legacy_blocks(Node* node, const JsonValue* record) {
  if (!node) return;
  // At most one branch runs: the first kind the node matches, in this order, and only that kind's
  // block is read.
  if (auto* body = Node_As<DynamicBodyNode>(node)) {
    const JsonValue* block = block_of(record, "physics");
    if (!block) return;
    set_number(block, "gravity_scale", &body->gravityScale);
    set_bool(block, "fixed_rotation", &body->fixedRotation);
    set_number(block, "linear_damping", &body->linearDamping);
    set_number(block, "angular_damping", &body->angularDamping);
    // The legacy shape is appended after any shapes the node already holds.
    append_shape(node, body->shapes, block, false, Vector2{32, 32});
  } else if (auto* wall = Node_As<StaticBodyNode>(node)) {
    if (const JsonValue* block = block_of(record, "physics")) {
      append_shape(node, wall->shapes, block, false, Vector2{64, 64});
    }
  } else if (auto* area = Node_As<AreaNode>(node)) {
    if (const JsonValue* block = block_of(record, "area")) append_shape(node, area->shapes, block, true, Vector2{64, 64});
  } else if (auto* camera = Node_As<CameraNode>(node)) {
    const JsonValue* block = block_of(record, "camera");
    if (!block) return;
    float zoom = sj_float(block, "zoom", 1);
    // NaN would pass both clamps unchanged, since every comparison with NaN is false, so it
    // becomes 1 first.
    if (std::isnan(zoom)) zoom = 1;
    // The maximum is applied before the minimum: with minZoom 0.5 and maxZoom 4, a stored 10
    // becomes 4 and 0.1 becomes 0.5.
    if (zoom > camera->maxZoom) zoom = camera->maxZoom;
    if (zoom < camera->minZoom) zoom = camera->minZoom;
    camera->targetZoom = zoom;
    // With smoothZoom only the target changes; otherwise zoom, current zoom and its velocity are
    // set together, so nothing moves toward the old value.
    if (!camera->smoothZoom) {
      camera->zoom = zoom;
      camera->currentZoom = zoom;
      camera->currentZoomVelocity = 0;
    }
  } else if (auto* ray = Node_As<RaycastNode>(node)) {
    const JsonValue* block = block_of(record, "raycast");
    if (!block) return;
    Vector2 direction;
    // The direction changes only when the key holds a pair.
    if (sj_pair(Json_Get(block, "direction"), &direction)) ray->direction = direction;
    set_number(block, "length", &ray->length);
  } else if (auto* mover = Node_As<CharacterMoverNode>(node)) {
    const JsonValue* block = block_of(record, "character");
    if (!block) return;
    // The older key "speed" sets maxSpeed.
    set_number(block, "speed", &mover->maxSpeed);
    set_number(block, "jump_speed", &mover->jumpSpeed);
    set_number(block, "radius", &mover->radius);
    set_number(block, "height", &mover->height);
  } else if (auto* particles = Node_As<ParticleEmitterNode>(node)) {
    const JsonValue* block = block_of(record, "particles");
    if (!block) return;
    ParticleEmitter& emitter = particles->emitter;
    // The current amount is the default, so a missing key leaves it unchanged, as the set_ helpers
    // do.
    emitter.amount = sj_int(block, "amount", emitter.amount);
    set_number(block, "lifetime", &emitter.lifetime);
    set_bool(block, "emitting", &emitter.emitting);
    set_bool(block, "continuous", &emitter.continuous);
    set_number(block, "velocity", &emitter.velocity);
  }
}
