/*
 * Ties scene nodes to the physics world: a node's body handle and shape list come from the body
 * callback on its type-info row, and the functions here enable, disable and pool those bodies,
 * including a whole subtree for pooling. The shared helpers let body, area and mover kinds build a
 * static body at the node's global transform, attach or resync every shape with the node's global
 * scale, follow the node when it moves past a threshold, and destroy the body. The rest turns a
 * node's shapes into the "shapes" block of a scene file and back, matching JSON keys to the
 * shape's reflected properties, and builds one shape from an older single "shape" object.
 */
#include "engine/physics/physics_nodes.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/physics_world.h"
#include "engine/base/arena.h"
#include "engine/base/text_case.h"
#include "engine/scene_files/node_property.h"
#include "engine/scene_files/scene_blocks.h"

// Returns null for nodes with no type row or no body callback; an area's body is returned only
// when includeAreas is set.
PhysicsBodyId* Node_PhysicsBody(Node* node, bool includeAreas) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  if (!row || !row->body) return nullptr;
  Node_Body parts = row->body(node);
  return includeAreas || !parts.area ? parts.body : nullptr;
}

std::pmr::vector<PhysicsShape>* Node_PhysicsShapes(Node* node) {
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row && row->body ? row->body(node).shapes : nullptr;
}

// Area bodies are never touched here, and a node that is no longer alive skips its own body but
// its children are still walked.
void Physics_PoolBodies(Node* node, bool taken) {
  if (!node) return;
  PhysicsWorld* physics = Physics_Current();
  PhysicsBodyId* body = Node_IsAlive(node) ? Node_PhysicsBody(node, false) : nullptr;
  if (body && PhysicsBody_IsValid(physics, *body)) {
    if (taken) {
      // Taking a node from the pool moves its body onto the node's current transform and stops it,
      // so it does not keep the motion it had when it was put away.
      PhysicsBody_SetTransform(physics, *body, node->globalPosition, node->globalRotation);
      PhysicsBody_SetLinearVelocity(physics, *body, Vector2{0, 0});
      PhysicsBody_SetAngularVelocity(physics, *body, 0);
      if (auto* d = Node_As<DynamicBodyNode>(node)) {
        // The node's cached velocities and last-synced pose are reset too, so the next sync does
        // not take the old values for a change to push into the body.
        d->linearVelocity = Vector2{0, 0};
        d->angularVelocity = 0;
        d->lastSyncedVel = Vector2{0, 0};
        d->lastSyncedAngVel = 0;
        d->lastSyncedPos = node->globalPosition;
        d->lastSyncedRot = node->globalRotation;
      }
      // A paused body stays disabled even when taken from the pool.
      if (!node->bodyPaused) PhysicsBody_Enable(physics, *body);
    } else {
      PhysicsBody_Disable(physics, *body);
    }
  }
  for (Node* child : node->children) Physics_PoolBodies(child, taken);
}

// Areas count here; enabling needs both the request and the node's own enabled flag, anything else
// disables the body, and each call is made only when the state actually changes.
void Node_SetPhysicsEnabled(Node* node, bool enabled) {
  PhysicsBodyId* body = Node_PhysicsBody(node, true);
  PhysicsWorld* physics = Physics_Current();
  if (!body || !PhysicsBody_IsValid(physics, *body)) return;
  if (enabled && node->enabled) {
    if (!PhysicsBody_IsEnabled(physics, *body)) PhysicsBody_Enable(physics, *body);
  } else if (PhysicsBody_IsEnabled(physics, *body)) {
    PhysicsBody_Disable(physics, *body);
  }
}

// --- What the body, area and mover kinds share ----------------------------------

void PhysicsNode_SetBodyEnabled(PhysicsWorld* physics, PhysicsBodyId body, bool enabled) {
  if (!PhysicsBody_IsValid(physics, body)) return;
  if (PhysicsBody_IsEnabled(physics, body) == enabled) return;
  if (enabled) PhysicsBody_Enable(physics, body);
  else PhysicsBody_Disable(physics, body);
}

PhysicsBodyId PhysicsNode_CreateBody(PhysicsWorld* physics, PhysicsBodyType type, Node* node) {
  PhysicsBodyDef def;
  def.type = type;
  def.position = node->globalPosition;
  def.rotation = node->globalRotation;
  def.node = node;
  return PhysicsBody_CreateDef(physics, def);
}

// The same threshold bounds both the distance in pixels and the rotation change. Example: with a
// threshold of 0.01, a move of (0.006, 0.008) is exactly 0.01 and nothing is sent; the last pose
// is not updated then, so small steps add up until one goes past the threshold. Returns whether
// the body was moved.
bool PhysicsNode_FollowNode(PhysicsWorld* physics, PhysicsBodyId body, Node* node, Vector2* lastPos, float* lastRot,
                            float threshold) {
  float dx = node->globalPosition.x - lastPos->x, dy = node->globalPosition.y - lastPos->y;
  if (std::sqrt(dx * dx + dy * dy) <= threshold && std::fabs(node->globalRotation - *lastRot) <= threshold) {
    return false;
  }
  PhysicsBody_SetTransform(physics, body, node->globalPosition, node->globalRotation);
  *lastPos = node->globalPosition;
  *lastRot = node->globalRotation;
  return true;
}

void PhysicsNode_AttachShapes(PhysicsWorld* physics, PhysicsBodyId body, Node* node,
                              std::pmr::vector<PhysicsShape>& shapes) {
  for (PhysicsShape& shape : shapes) PhysicsShape_AttachToBody(&shape, physics, body, node, node->globalScale);
}

void PhysicsNode_SyncShapes(PhysicsWorld* physics, PhysicsBodyId body, Node* node,
                            std::pmr::vector<PhysicsShape>& shapes) {
  for (PhysicsShape& shape : shapes) PhysicsShape_SyncToBox2D(&shape, physics, body, node, node->globalScale);
}

// Returns true at once if the body already exists, and false without creating one when there is no
// game or no valid world.
bool PhysicsNode_EnsureStaticBody(Node* node, GameContext* ctx, PhysicsBodyId* body,
                                  std::pmr::vector<PhysicsShape>& shapes, Vector2* lastPos, float* lastRot) {
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (PhysicsBody_IsValid(physics, *body)) return true;
  if (!ctx || !ctx->game || !PhysicsWorld_IsValid(physics)) return false;
  *body = PhysicsNode_CreateBody(physics, PhysicsBodyType::Static, node);
  *lastPos = node->globalPosition;
  *lastRot = node->globalRotation;
  PhysicsNode_AttachShapes(physics, *body, node, shapes);
  // False when the world did not give back a valid body.
  return PhysicsBody_IsValid(physics, *body);
}

// With a live body only the new shape is attached; with none the `ensure` callback runs instead,
// and with neither a body nor a context nothing happens.
void PhysicsNode_AttachAdded(Node* node, GameContext* ctx, PhysicsBodyId body, PhysicsShape* added,
                             bool (*ensure)(Node* node, GameContext* ctx)) {
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (PhysicsBody_IsValid(physics, body)) {
    PhysicsShape_AttachToBody(added, physics, body, node, node->globalScale);
  } else if (ctx) {
    ensure(node, ctx);
  }
}

// A missing context or game counts as not hidden.
bool PhysicsNode_DebugHidden(const GameContext* ctx) {
  return ctx && ctx->game && !ctx->game->physicsWorld.drawPhysicsDebug;
}

void PhysicsNode_DrawShapes(const std::pmr::vector<PhysicsShape>& shapes, Color color, const Node* node) {
  for (const PhysicsShape& shape : shapes) {
    PhysicsShape_DrawDebug(shape, color, node->globalPosition, node->globalRotation, node->globalScale);
  }
}

// The handle is reset even when it was already stale, so the node never keeps an id that could be
// reused.
void PhysicsNode_DestroyBody(Node* node, GameContext* ctx, PhysicsBodyId* body) {
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (PhysicsBody_IsValid(physics, *body)) PhysicsBody_Destroy(physics, *body);
  *body = PhysicsBodyId{};
}

// --- The "shapes" block ---------------------------------------------------------

namespace {

void write_points(Json_Writer* w, const Vector2* points, size_t count) {
  w->builder.push_back('[');
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) w->builder.append(", ");
    Json_Vec2(w, points[i]);
  }
  w->builder.push_back(']');
}

// The reflected properties are written first; polygon vertices and chain points, which are not
// written as properties, follow as arrays of points.
void write_shape(Json_Writer* w, PhysicsShape& shape) {
  w->builder.push_back('{');
  Node_PropertyList props = Struct_CollectProperties(TypeId_Of<PhysicsShape>(), &shape, Temp_Allocator());
  bool first = true;
  for (const Node_Property& prop : props) {
    if (!first) w->builder.append(", ");
    first = false;
    Json_String(w, prop.name);
    w->builder.append(": ");
    Property_WriteJSON(w, prop);
  }
  if (shape.type == PhysicsShapeType::Polygon && shape.vertexCount > 0) {
    w->builder.append(", \"vertices\": ");
    // The count is capped at the array's size so a bad vertexCount never reads past the fixed
    // vertex array.
    write_points(w, shape.vertices, (size_t)std::min<int64_t>(shape.vertexCount, PHYSICS_SHAPE_MAX_VERTICES));
  }
  if (!shape.chainPoints.empty()) {
    w->builder.append(", \"chain_points\": ");
    write_points(w, shape.chainPoints.data(), shape.chainPoints.size());
  }
  w->builder.push_back('}');
}

void write_shapes(Json_Writer* w, std::pmr::vector<PhysicsShape>& shapes, bool* first) {
  // No "shapes" key is written at all for a node without shapes.
  if (shapes.empty()) return;
  Json_Key(w, "shapes", first);
  Json_LineArray(w, shapes, write_shape);
}

// The shape type of a file's "type" text, compared without regard to case
// with the member names; Box when none matches.
PhysicsShapeType shape_type_of(std::string_view text) {
  return Enum_ParseOr(text, PhysicsShapeType::Box);
}

// Needs an array of at least two entries; entries after the second are ignored and each number is
// narrowed to float.
bool point_of(const JsonValue& item, Vector2* out) {
  if (item.kind != JsonKind::Array || item.count < 2) return false;
  *out = Vector2{Float_Narrow(sb_number_at(&item, 0)), Float_Narrow(sb_number_at(&item, 1))};
  return true;
}

void read_shape(Node* node, std::pmr::vector<PhysicsShape>& shapes, const JsonValue* object) {
  // Starts from the default shape of the named type (a 40 by 40 size) so keys missing from the
  // file keep their defaults.
  PhysicsShape shape = PhysicsShape_Default(&node->allocator, shape_type_of(sj_string(object, "type", "box")),
                                            Vector2{40, 40});
  Node_PropertyList props = Struct_CollectProperties(TypeId_Of<PhysicsShape>(), &shape, Temp_Allocator());
  for (uint32_t i = 0; i < object->count; ++i) {
    const JsonMember& member = object->Members()[i];
    for (const Node_Property& prop : props) {
      // Keys that match no property are ignored; the first matching property reads the value.
      if (prop.name != member.key) continue;
      Property_ReadJSON(node, prop, &member.value);
      break;
    }
  }
  if (const JsonValue* vertices = sj_arr(object, "vertices")) {
    // Vertices in the file replace the default ones; malformed points are skipped and reading
    // stops at PHYSICS_SHAPE_MAX_VERTICES.
    shape.vertexCount = 0;
    for (const JsonValue& item : *vertices) {
      if (shape.vertexCount >= PHYSICS_SHAPE_MAX_VERTICES) break;
      Vector2 point;
      if (point_of(item, &point)) shape.vertices[shape.vertexCount++] = point;
    }
  }
  try {
    if (const JsonValue* chain = sj_arr(object, "chain_points")) {
      // The chain points are allocated from the node's own allocator, which can throw bad_alloc.
      std::pmr::vector<Vector2> points(&node->allocator);
      for (const JsonValue& item : *chain) {
        Vector2 point;
        if (point_of(item, &point)) points.push_back(point);
      }
      shape.chainPoints = std::move(points);
    }
    shapes.push_back(std::move(shape));
  } catch (const std::bad_alloc&) {
    // Out of node memory: the shape is left out.
  }
}

}  // namespace

void PhysicsNode_WriteShapes(Json_Writer* w, Node* node, bool* first) {
  if (std::pmr::vector<PhysicsShape>* shapes = Node_PhysicsShapes(node)) write_shapes(w, *shapes, first);
}

// The context is not used; reading goes through read_body_shapes.
void PhysicsNode_ReadShapes(Node* node, const JsonValue* record, GameContext*) { read_body_shapes(node, record); }

void read_body_shapes(Node* node, const JsonValue* record) {
  std::pmr::vector<PhysicsShape>* shapes = Node_PhysicsShapes(node);
  // The node's shapes are cleared only when the node has a shape list and the record has a
  // "shapes" array, so a record without one leaves the existing shapes as they are.
  const JsonValue* list = shapes ? sj_arr(record, "shapes") : nullptr;
  if (!list) return;
  shapes->clear();
  for (const JsonValue& item : *list) {
    // Items that are not objects are skipped.
    if (item.kind == JsonKind::Object) read_shape(node, *shapes, &item);
  }
}

namespace {

// One complete shape from an older shape object: a circle or a box with the
// engine's defaults for everything the object does not name.
PhysicsShape legacy_shape(Node* node, const JsonValue* object, bool isSensor, Vector2 defaultSize) {
  // Any type other than "circle", in any case, gives a box.
  bool circle = Text_EqualFold(sj_string(object, "type", "box"), "circle");
  PhysicsShape shape = PhysicsShape_Default(&node->allocator, circle ? PhysicsShapeType::Circle : PhysicsShapeType::Box,
                                            Vector2{40, 40});
  // Only the size field that matches the type is read: a radius of 16 by default for circles, or
  // the caller's defaultSize for boxes.
  if (circle) shape.radius = sj_float(object, "radius", 16);
  else shape.size = sj_vec2(object, "size", defaultSize);
  shape.density = sj_float(object, "density", 1);
  shape.friction = sj_float(object, "friction", 0.3f);
  shape.restitution = sj_float(object, "restitution", 0);
  shape.isSensor = isSensor;
  return shape;
}

}  // namespace

void PhysicsNode_AppendLegacyShape(Node* node, std::pmr::vector<PhysicsShape>& shapes, const JsonValue* block,
                                   bool isSensor, Vector2 defaultSize) {
  const JsonValue* object = Json_Get(block, "shape");
  // A missing "shape" key, or one that is not an object, adds nothing.
  if (!object || object->kind != JsonKind::Object) return;
  try {
    // On bad_alloc the list is left without the legacy shape.
    shapes.push_back(legacy_shape(node, object, isSensor, defaultSize));
  } catch (const std::bad_alloc&) {
  }
}
