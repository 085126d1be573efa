// The kind block of the four body kinds: their "shapes".

#include <algorithm>
#include <cctype>
#include <new>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/node_property.h"
#include "engine/physics/physics_nodes.h"
#include "engine/physics/physics_shape.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/scene_files/scene_blocks_internal.h"
#include "engine/scene_files/scene_file.h"

namespace {

// Writes the points as one JSON array with ", " between entries and nothing after the last, so
// zero points give [].
void write_points(Json_Writer* w, const Vector2* points, size_t count) {
  w->builder.push_back('[');
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) w->builder.append(", ");
    Json_Vec2(w, points[i]);
  }
  w->builder.push_back(']');
}

void write_shape(Json_Writer* w, PhysicsShape& shape) {
  w->builder.push_back('{');
  // Each reflected property of PhysicsShape is written under its own name, which lets read_shape
  // match it back by key.
  Node_PropertyList props = Struct_CollectProperties(TypeId_Of<PhysicsShape>(), &shape, Temp_Allocator());
  bool first = true;
  for (const Node_Property& prop : props) {
    if (!first) w->builder.append(", ");
    first = false;
    Json_String(w, prop.name);
    w->builder.append(": ");
    Property_WriteJSON(w, prop);
  }
  // Polygon vertices are written only up to PHYSICS_SHAPE_MAX_VERTICES, the same cap read_shape
  // applies, so a stored count above it still gives a list the reader can hold.
  if (shape.type == PhysicsShapeType::Polygon && shape.vertexCount > 0) {
    w->builder.append(", \"vertices\": ");
    write_points(w, shape.vertices, (size_t)std::min<int64_t>(shape.vertexCount, PHYSICS_SHAPE_MAX_VERTICES));
  }
  // Chain points are written for any shape type that has them, not only for polygons.
  if (!shape.chainPoints.empty()) {
    w->builder.append(", \"chain_points\": ");
    write_points(w, shape.chainPoints.data(), shape.chainPoints.size());
  }
  w->builder.push_back('}');
}

void write_shapes(Json_Writer* w, std::pmr::vector<PhysicsShape>& shapes, bool* first) {
  // An empty list writes no "shapes" key at all, and read_body_shapes then leaves the node's list
  // as it was.
  if (shapes.empty()) return;
  Json_Key(w, "shapes", first);
  Json_LineArray(w, shapes, write_shape);
}

// The shape type of a file's "type" text, compared without regard to case
// with the member names; Box when none matches.
PhysicsShapeType shape_type_of(std::string_view text) {
  return Enum_ParseOr(text, PhysicsShapeType::Box);
}

// Accepts an array of two or more items and reads the first two as x and y; extra items are
// ignored and anything shorter is rejected.
bool point_of(const JsonValue& item, Vector2* out) {
  if (item.kind != JsonKind::Array || item.count < 2) return false;
  *out = Vector2{Float_Narrow(sb_number_at(&item, 0)), Float_Narrow(sb_number_at(&item, 1))};
  return true;
}

void read_shape(Node* node, std::pmr::vector<PhysicsShape>& shapes, const JsonValue* object) {
  // The shape starts from the defaults of its type, sized 40 by 40, and the record overrides only
  // what it names.
  PhysicsShape shape = PhysicsShape_Default(&node->allocator, shape_type_of(sj_string(object, "type", "box")),
                                            Vector2{40, 40});
  Node_PropertyList props = Struct_CollectProperties(TypeId_Of<PhysicsShape>(), &shape, Temp_Allocator());
  // Members are matched to properties by exact key; keys with no matching property are ignored.
  for (uint32_t i = 0; i < object->count; ++i) {
    const JsonMember& member = object->Members()[i];
    for (const Node_Property& prop : props) {
      if (prop.name != member.key) continue;
      Property_ReadJSON(node, prop, &member.value);
      break;
    }
  }
  if (const JsonValue* vertices = sj_arr(object, "vertices")) {
    // A "vertices" array replaces the default vertices outright; malformed points are skipped
    // without taking a slot, and reading stops once the cap is reached.
    shape.vertexCount = 0;
    for (const JsonValue& item : *vertices) {
      if (shape.vertexCount >= PHYSICS_SHAPE_MAX_VERTICES) break;
      Vector2 point;
      if (point_of(item, &point)) shape.vertices[shape.vertexCount++] = point;
    }
  }
  try {
    if (const JsonValue* chain = sj_arr(object, "chain_points")) {
      // Chain points are gathered in the node's allocator and moved into the shape only once the
      // whole list has been read.
      std::pmr::vector<Vector2> points(&node->allocator);
      for (const JsonValue& item : *chain) {
        Vector2 point;
        if (point_of(item, &point)) points.push_back(point);
      }
      shape.chainPoints = std::move(points);
    }
    // If an allocation fails anywhere in this block, the whole shape is left out rather than added
    // in part.
    shapes.push_back(std::move(shape));
  } catch (const std::bad_alloc&) {
    // Out of node memory: the shape is left out.
  }
}

}  // namespace

void SceneBlock_WriteShapes(Json_Writer* w, Node* node, bool* first) {
  if (std::pmr::vector<PhysicsShape>* shapes = Node_PhysicsShapes(node)) write_shapes(w, *shapes, first);
}

// The context is unused; shapes need only the node and its record.
void SceneBlock_ReadShapes(Node* node, const JsonValue* record, GameContext*) { read_body_shapes(node, record); }

void read_body_shapes(Node* node, const JsonValue* record) {
  std::pmr::vector<PhysicsShape>* shapes = Node_PhysicsShapes(node);
  // Nothing changes when the node kind has no shape list or the record has no "shapes" array;
  // otherwise the old shapes are cleared and rebuilt, and non-object items are skipped.
  const JsonValue* list = shapes ? sj_arr(record, "shapes") : nullptr;
  if (!list) return;
  shapes->clear();
  for (const JsonValue& item : *list) {
    if (item.kind == JsonKind::Object) read_shape(node, *shapes, &item);
  }
}
