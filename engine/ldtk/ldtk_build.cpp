// What a level node builds for the levels it shows: box colliders, one-way
// platforms and trigger areas merged from IntGrid cells, and the spawned
// entity nodes with their EntityRef links; and taking all of it down again.

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/game_context.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/osx/files.h"
#include "engine/physics/area_node.h"
#include "engine/physics/physics_shape.h"
#include "engine/physics/static_body_node.h"
#include "engine/project/asset_manager.h"
#include "engine/scene_files/component.h"
#include "engine/script/script_manager.h"

namespace {

// Picks the scene to build into: the node's own scene first, then its game context's scene, then
// the passed context's scene. It returns null when none is set. Callers that pass no context, such
// as clearing and link resolution, rely on the first two alone.
Scene* node_scene(LdtkLevelNode* node, GameContext* ctx) {
  if (node->scene) return node->scene;
  if (node->gameContext && node->gameContext->scene) return node->gameContext->scene;
  return ctx ? ctx->scene : nullptr;
}

// --- Colliders -------------------------------------------------------------------

// Cells merge only within one class.
struct CollisionClass {
  // triggerValue holds the IntGrid value only for trigger classes and is -1 otherwise. Each
  // trigger value therefore stays its own class and gets its own area, while solid or one-way
  // cells of different values with equal friction and restitution share a class and merge.
  LdtkCollisionType type = LdtkCollisionType::None;
  float friction = 0;
  float restitution = 0;
  int64_t triggerValue = -1;
  std::string_view layer;
  // The defaulted equality compares all five fields; build_layer relies on it in std::find to give
  // cells with identical settings one class index.
  bool operator==(const CollisionClass&) const = default;
};

}  // namespace

// Merges a row-major grid of class indices into rectangles, which are half-open in both axes. Each
// row is cut into runs of one non-negative class. A run grows a rectangle from the row above only
// if that rectangle has the same x span and class and ends exactly at this row. Example with 3
// columns and cells {0,0,-1, 0,0,-1}: row 0 makes {0,0,2,1,0} and row 1 raises its y1 to 2, giving
// one 2x2 box.
std::pmr::vector<LdtkCellRect> Ldtk_MergeCells(std::span<const int32_t> classes, int64_t columns,
                                               std::pmr::memory_resource* allocator) {
  std::pmr::vector<LdtkCellRect> rects(allocator);
  // A non-positive column count or an empty grid yields no rectangles.
  if (columns < 1 || classes.empty()) return rects;
  // open lists the rectangles touched by the previous row and current those touched by this row.
  // They are swapped at the end of the row, so only rectangles that reached the row just above can
  // be extended.
  std::pmr::vector<size_t> open(allocator), current(allocator);
  int64_t stored = (int64_t)classes.size();
  // Only the stored cells are walked: a row past them has no cells.
  for (int64_t y = 0; y * columns < stored && y <= stored; ++y) {
    current.clear();
    int64_t rowStart = y * columns;
    // When the cell count is not a multiple of columns, the last row is clipped to the cells that
    // exist.
    int64_t rowLength = std::min(columns, stored - rowStart);
    const int32_t* row = classes.data() + rowStart;
    for (int64_t x = 0; x < rowLength;) {
      int32_t c = row[x];
      // Negative classes mark empty cells that belong to no rectangle.
      if (c < 0) {
        ++x;
        continue;
      }
      int64_t e = x + 1;
      while (e < rowLength && row[e] == c) ++e;
      // found starts at one past the end, meaning no rectangle above matched.
      size_t found = rects.size();
      for (size_t index : open) {
        const LdtkCellRect& r = rects[index];
        // Checking r.y1 == y keeps a rectangle from jumping over a row where its run was broken.
        if (r.x0 == x && r.x1 == e && r.cls == c && r.y1 == y) {
          found = index;
          break;
        }
      }
      if (found < rects.size()) {
        rects[found].y1 = y + 1;
      } else {
        rects.push_back(LdtkCellRect{x, y, e, y + 1, c});
      }
      // On a new rectangle found still equals the old size, which is exactly the index push_back
      // just used.
      current.push_back(found);
      x = e;
    }
    open.swap(current);
  }
  return rects;
}

namespace {

// Makes a box shape of the given size from the rule's friction and restitution. build_layer passes
// the box centre as offset, and the shape is allocated from temp memory.
PhysicsShape cell_box(const CollisionClass& cls, Vector2 offset, Vector2 size) {
  PhysicsShape shape = PhysicsShape_Default(Temp_Allocator(), PhysicsShapeType::Box, size);
  shape.offset = offset;
  shape.friction = cls.friction;
  shape.restitution = cls.restitution;
  return shape;
}

// Creates the static body for one collider kind on first use and stores it in the slot, so every
// later rectangle of that kind adds its shape to the same body. The body is a transient child of
// the level node at the origin, because the shapes already carry the level and layer offsets.
StaticBodyNode* ensure_body(LdtkLevelNode* node, StaticBodyNode** slot, const char* suffix, bool oneWay,
                            Scene* scene, GameContext* bodyCtx) {
  if (*slot) return *slot;
  char name[320];
  // The name is clipped to 256 characters so that the name plus the suffix fits the 320-byte
  // buffer.
  std::snprintf(name, sizeof name, "%.*s%s", (int)std::min<size_t>(node->name.size(), 256), node->name.data(),
                suffix);
  StaticBodyNode* body = StaticBodyNode_Create(scene, name, node);
  // On failure the slot stays null, so the next rectangle of this kind tries to create the body
  // again.
  if (!body) return nullptr;
  body->position = Vector2{0, 0};
  body->transient = true;
  body->oneWay = oneWay;
  body->gameContext = bodyCtx;
  *slot = body;
  return body;
}

// Triggers are grouped by the name Ldtk_TriggerName gives for the layer and value. An area with
// that name already in node->triggers is reused, and each merged rectangle adds one more sensor
// shape to it.
void add_trigger(LdtkLevelNode* node, std::string_view layer, int64_t value, const PhysicsShape& shape, Scene* scene,
                 GameContext* bodyCtx) {
  std::pmr::string name = Ldtk_TriggerName(node, layer, value, Temp_Allocator());
  AreaNode* area = nullptr;
  for (AreaNode* existing : node->triggers) {
    if (existing && existing->name == name) {
      area = existing;
      break;
    }
  }
  if (!area) {
    area = AreaNode_Create(scene, name, node);
    if (!area) return;
    Node_SetName(area, name);
    area->position = Vector2{0, 0};
    area->transient = true;
    area->gameContext = bodyCtx;
    node->triggers.push_back(area);
  }
  // The shape is copied and marked as a sensor that reports events.
  PhysicsShape sensor = shape;
  sensor.isSensor = true;
  sensor.enableSensorEvents = true;
  AreaNode_AddShape(area, sensor, bodyCtx);
  // The area's body is ensured only when there is a context to create it in.
  if (bodyCtx) AreaNode_EnsureBody(area, bodyCtx);
}

// Turns one layer's IntGrid values into class indices and emits one box per merged rectangle. The
// memo caches the class for each distinct value, so the collision rule is looked up once per
// value. Values whose rule is None map to -1 and are left out of the merge.
void build_layer(LdtkLevelNode* node, LdtkLayerInstance& layer, Vector2 levelOffset, Scene* scene,
                 GameContext* bodyCtx) {
  std::pmr::memory_resource* temp = Temp_Allocator();
  int64_t count = Ldtk_CellCount(&layer);
  size_t stored = layer.intGrid.size();
  // A non-negative cell count smaller than the stored data limits how much of it is read.
  if (count >= 0 && (uint64_t)count < stored) stored = (size_t)count;
  std::pmr::vector<CollisionClass> classes(temp);
  std::pmr::unordered_map<int64_t, int32_t> memo(temp);
  std::pmr::vector<int32_t> grid(stored, -1, temp);
  for (size_t i = 0; i < stored; ++i) {
    int64_t value = layer.intGrid[i];
    auto found = memo.find(value);
    if (found == memo.end()) {
      LdtkCollisionRule rule = LdtkLevelNode_CollisionRule(node, layer.identifier, value);
      int32_t index = -1;
      if (rule.type != LdtkCollisionType::None) {
        CollisionClass cls{rule.type, rule.friction, rule.restitution,
                           rule.type == LdtkCollisionType::Trigger ? value : -1, layer.identifier};
        auto same = std::find(classes.begin(), classes.end(), cls);
        // This gives the index of the matching class, or the size before the push, which is the
        // new class's index.
        index = (int32_t)(same - classes.begin());
        if (same == classes.end()) classes.push_back(cls);
      }
      found = memo.emplace(value, index).first;
    }
    grid[i] = found->second;
  }
  // A layer with no collision classes builds nothing and leaves solidLayerName untouched.
  if (classes.empty()) return;
  // When several layers have colliders, the last one processed is the one remembered.
  node->solidLayerName = layer.identifier;
  float g = (float)layer.gridSize;
  for (const LdtkCellRect& r : Ldtk_MergeCells(grid, layer.cWid, temp)) {
    const CollisionClass& cls = classes[(size_t)r.cls];
    // Worked example with a grid of 16 and a rectangle x 2..5, y 1..2. The size is 48x16, and the
    // centre is 32+24=56 across and 16+8=24 down before the layer and level offsets are added.
    Vector2 size{(float)(r.x1 - r.x0) * g, (float)(r.y1 - r.y0) * g};
    Vector2 offset{(float)r.x0 * g + layer.offset.x + levelOffset.x + size.x * 0.5f,
                   (float)r.y0 * g + layer.offset.y + levelOffset.y + size.y * 0.5f};
    PhysicsShape shape = cell_box(cls, offset, size);
    switch (cls.type) {
      case LdtkCollisionType::Solid:
        if (StaticBodyNode* body = ensure_body(node, &node->staticBody, "_Colliders", false, scene, bodyCtx)) {
          StaticBodyNode_AddShape(body, shape, bodyCtx);
        }
        break;
      case LdtkCollisionType::OneWay:
        if (StaticBodyNode* body = ensure_body(node, &node->oneWayBody, "_OneWay", true, scene, bodyCtx)) {
          StaticBodyNode_AddShape(body, shape, bodyCtx);
        }
        break;
      case LdtkCollisionType::Trigger: add_trigger(node, cls.layer, cls.triggerValue, shape, scene, bodyCtx); break;
      default: break;
    }
  }
}

// Bodies get the passed context when there is one, else the node's own context.
void build_colliders(LdtkLevelNode* node, GameContext* ctx) {
  Scene* scene = node_scene(node, ctx);
  if (!scene) return;
  GameContext* bodyCtx = ctx ? ctx : node->gameContext;
  for (LdtkLevel* level : node->activeLevels) {
    // In world mode each level sits at its world coordinates; otherwise every level is built at
    // the origin.
    Vector2 levelOffset = node->worldMode ? Vector2{(float)level->worldX, (float)level->worldY} : Vector2{0, 0};
    for (LdtkLayerInstance& layer : level->layers) {
      // Only IntGrid and AutoLayer layers carry IntGrid cells.
      if (layer.type != LdtkLayerType::IntGrid && layer.type != LdtkLayerType::AutoLayer) continue;
      // A grid size below one pixel makes no boxes.
      if (layer.intGrid.empty() || layer.cWid < 1 || layer.cHei < 1 || layer.gridSize < 1) continue;
      build_layer(node, layer, levelOffset, scene, bodyCtx);
    }
  }
}

// --- Entities --------------------------------------------------------------------

// The grid size of the entity's layer among the shown levels, else 16.
float entity_grid(LdtkLevelNode* node, const LdtkEntityInstance* entity) {
  // Returns the first shown layer whose iid matches the entity's layer and whose grid size is
  // positive.
  for (LdtkLevel* level : node->activeLevels) {
    for (const LdtkLayerInstance& layer : level->layers) {
      if (layer.iid == entity->layerIid && layer.gridSize > 0) return (float)layer.gridSize;
    }
  }
  return 16;
}

// The field as the script property kind its LDtk type maps to.
ScriptValue field_value(const LdtkFieldInstance& field, const ScriptValue& current, float grid) {
  ScriptValue value;
  if (field.typeName == "Float") {
    value.type = ScriptPropertyType::Float;
    value.valFloat = field.valueFloat;
  } else if (field.typeName == "Int") {
    if (current.type == ScriptPropertyType::Float) {
      value.type = ScriptPropertyType::Float;
      value.valFloat = (float)field.valueInt;
    } else {
      value.type = ScriptPropertyType::Int;
      value.valInt = field.valueInt;
    }
  } else if (field.typeName == "Bool") {
    value.type = ScriptPropertyType::Boolean;
    value.valBool = field.valueBool;
  } else if (field.typeName == "Color") {
    value.type = ScriptPropertyType::Color;
    value.valColor[0] = field.valueColor.r / 255.0f;
    value.valColor[1] = field.valueColor.g / 255.0f;
    value.valColor[2] = field.valueColor.b / 255.0f;
    value.valColor[3] = field.valueColor.a / 255.0f;
  } else if (field.typeName == "Point") {
    value.type = ScriptPropertyType::Vector2;
    value.valVec2[0] = field.valuePoint.x * grid + grid * 0.5f;
    value.valVec2[1] = field.valuePoint.y * grid + grid * 0.5f;
  } else {
    value.type = ScriptPropertyType::String;
    value.valString.assign(field.valueString);
  }
  return value;
}


// Whether the identifier could name a file outside "components/".
bool unsafe_identifier(std::string_view identifier) {
  // Rejects empty identifiers and any identifier containing a slash, a backslash, "..", or a NUL.
  return identifier.empty() || identifier.find('/') != std::string_view::npos ||
         identifier.find('\\') != std::string_view::npos || identifier.find("..") != std::string_view::npos ||
         identifier.find('\0') != std::string_view::npos;
}

// This is the fallback node used when no component is found or when one fails to instantiate.
Node* plain_node(Scene* scene, Node* parent) { return Node_CreateByTypeName(scene, "Node", parent); }

}  // namespace

// Only fields whose identifier matches a property already on the spawned node's script instance
// are applied. Array and null fields are skipped, and a node without a script instance gets
// nothing.
void LdtkLevelNode_GiveFields(LdtkLevelNode* node, Node* spawned, const LdtkEntityInstance* entity, GameContext* ctx) {
  if (!node || !spawned || !entity) return;
  auto* instance = static_cast<ScriptInstance*>(spawned->scriptInstance);
  if (!instance) return;
  float grid = entity_grid(node, entity);
  ScriptManager* scripts = ctx ? ctx->scriptManager : nullptr;
  for (const LdtkFieldInstance& field : entity->fields) {
    if (field.isArray || field.isNull) continue;
    auto found = instance->properties.find(std::string(field.identifier));
    if (found == instance->properties.end()) continue;
    ScriptInstance_SetProperty(instance, field.identifier, field_value(field, found->second, grid), scripts);
  }
}

// Returns the first mapping for the identifier; without one, the entity is treated as Auto with no
// component.
LdtkEntityMapping LdtkLevelNode_EntityMapping(LdtkLevelNode* node, std::string_view identifier) {
  if (node) {
    for (const LdtkEntityMapping& mapping : node->entityMappings) {
      if (mapping.entity == identifier) return mapping;
    }
  }
  return LdtkEntityMapping{identifier, LdtkSpawnMode::Auto, {}};
}

// The first mapping with the same entity has its mode and component replaced; otherwise a new
// mapping is appended. Strings are copied through Node_CopyString so the node does not keep the
// caller's views.
void LdtkLevelNode_SetEntityMapping(LdtkLevelNode* node, const LdtkEntityMapping& mapping) {
  if (!node) return;
  for (LdtkEntityMapping& existing : node->entityMappings) {
    if (existing.entity != mapping.entity) continue;
    existing.mode = mapping.mode;
    existing.component = Node_CopyString(node, mapping.component);
    return;
  }
  node->entityMappings.push_back(LdtkEntityMapping{Node_CopyString(node, mapping.entity), mapping.mode,
                                                   Node_CopyString(node, mapping.component)});
}

// A Component mapping returns its component path, and any mode other than Auto returns empty.
// Auto, or no mapping at all, looks for components/<identifier>.component.json, first through the
// asset manager and then on disk. The path is returned only if the file is found.
std::string_view LdtkLevelNode_EntityComponent(LdtkLevelNode* node, std::string_view identifier, GameContext* ctx) {
  if (!node) return {};
  for (const LdtkEntityMapping& mapping : node->entityMappings) {
    if (mapping.entity != identifier) continue;
    if (mapping.mode == LdtkSpawnMode::Component) return mapping.component;
    if (mapping.mode != LdtkSpawnMode::Auto) return {};
    // Only the first mapping for the identifier counts.
    break;
  }
  if (unsafe_identifier(identifier)) return {};
  std::pmr::string path("components/", Temp_Allocator());
  path.append(identifier);
  path.append(".component.json");
  std::string bytes;
  Game* game = ctx ? ctx->game : nullptr;
  bool found = (game && AssetManager_ReadFileBytes(&game->assetManager, path, &bytes)) ||
               File_ReadAll(std::string(path), &bytes);
  if (!found) return {};
  // path's storage is released by its destructor, so the returned view points at a separate copy
  // in temp memory. That copy is valid only as long as the temp memory is.
  auto* text = static_cast<char*>(Temp_Allocator()->allocate(path.size() + 1, 1));
  std::copy(path.begin(), path.end(), text);
  text[path.size()] = '\0';
  return std::string_view(text, path.size());
}

// Parents the entity under the level node, or under the scene root when there is no level node. A
// None mapping spawns nothing. Otherwise the spawner tries the component and falls back to a plain
// Node, then names and positions it at the entity's pixel position plus spawnOffset and applies
// its fields.
Node* LdtkLevelNode_DefaultSpawner(LdtkLevelNode* node, LdtkEntityInstance* entity, Scene* scene, GameContext* ctx) {
  if (!entity || !scene) return nullptr;
  Node* parent = node ? static_cast<Node*>(node) : scene->rootNode;
  if (node && LdtkLevelNode_EntityMapping(node, entity->identifier).mode == LdtkSpawnMode::None) return nullptr;
  std::string_view component = LdtkLevelNode_EntityComponent(node, entity->identifier, ctx);
  Node* spawned = nullptr;
  if (!component.empty()) {
    // The component is instantiated with an empty JSON object as its instance data.
    const JsonValue* empty = Json_Parse("{}", Temp_Allocator(), nullptr);
    spawned = read_component_instance(scene, component, empty, parent, ctx);
    if (!spawned) {
      Log_Warning("[LDtk] %.*s: component %.*s could not be instantiated", (int)entity->identifier.size(),
                  entity->identifier.data(), (int)component.size(), component.data());
    }
  }
  if (!spawned) spawned = plain_node(scene, parent);
  if (!spawned) return nullptr;
  Node_SetName(spawned, entity->identifier);
  Vector2 offset = node ? node->spawnOffset : Vector2{0, 0};
  spawned->position = Vector2{entity->px.x + offset.x, entity->px.y + offset.y};
  spawned->gameContext = ctx;
  LdtkLevelNode_GiveFields(node, spawned, entity, ctx);
  return spawned;
}

namespace {

// Uses the node's spawner or the default one. spawnOffset is set per level so the spawner can read
// it, and it is reset afterwards. Each spawned node is recorded in the list, in the iid map and in
// the reverse map that resolve_links needs, and then the spawn listeners are notified.
void spawn_entities(LdtkLevelNode* node, GameContext* ctx) {
  Scene* scene = node_scene(node, ctx);
  if (!scene) return;
  if (node->activeLevels.empty()) LdtkLevelNode_RefreshActiveLevels(node);
  LdtkEntitySpawner spawner = node->entitySpawner ? node->entitySpawner : LdtkLevelNode_DefaultSpawner;
  for (LdtkLevel* level : node->activeLevels) {
    node->spawnOffset = node->worldMode ? Vector2{(float)level->worldX, (float)level->worldY} : Vector2{0, 0};
    for (LdtkLayerInstance& layer : level->layers) {
      for (LdtkEntityInstance& entity : layer.entities) {
        Node* spawned = spawner(node, &entity, scene, ctx);
        if (!spawned) continue;
        spawned->transient = true;
        node->spawnedEntities.push_back(spawned);
        // A repeated iid overwrites the earlier entry, so links resolve to the last node spawned
        // for it.
        node->spawnedByIid[entity.iid] = spawned;
        node->entityOfNode[spawned] = &entity;
        Notify(&node->onEntitySpawned, node, EventValue(spawned), ctx);
      }
    }
  }
  node->spawnOffset = Vector2{0, 0};
}

bool is_ancestor(const Node* maybe, const Node* of) {
  // The walk starts at of's parent, so a node is never its own ancestor.
  for (const Node* at = of ? of->parent : nullptr; at; at = at->parent) {
    if (at == maybe) return true;
  }
  return false;
}

// Position summed up to the nearest level node above (or the root).
Vector2 level_position(const Node* node) {
  Vector2 sum = node->position;
  // Summing stops below the first level node, so positions compare within that level's frame.
  for (const Node* at = node->parent; at && !Node_IsKind(at, TypeId_Of<LdtkLevelNode>()); at = at->parent) {
    sum.x += at->position.x;
    sum.y += at->position.y;
  }
  return sum;
}

void reparent(Scene* scene, Node* parent, Node* child) {
  // Skips parenting a node to itself, re-adding a child to the parent it already has, and moves
  // that would make a cycle.
  if (parent == child || child->parent == parent || is_ancestor(child, parent)) return;
  Vector2 childAt = level_position(child), parentAt = level_position(parent);
  AddChild(scene->manager, parent, child);
  // The child's level-relative position is kept: a child at (100,50) under a parent at (40,10)
  // ends up at local (60,40).
  child->position = Vector2{childAt.x - parentAt.x, childAt.y - parentAt.y};
}

// Adds a connection from the rule's signal to the rule's method on the target. It needs both names
// and skips a connection that already reaches the same target.
void connect_signal(Node* source, Node* target, const LdtkLinkRule& rule) {
  if (rule.signal.empty() || rule.method.empty()) return;
  for (Signal_Connection& c : source->signalConnections) {
    if (c.signal == rule.signal && c.method == rule.method && NodeRef_Resolve(&c.node) == target) return;
  }
  source->signalConnections.push_back(Signal_Connection{Node_CopyString(source, rule.signal), {},
                                                        Node_CopyString(source, rule.method), NodeRef_Make(target)});
}

// Rebuilds links from scratch. Every EntityRef is recorded, with a null target when the referenced
// entity was not spawned. Rules apply only when the scene has a manager and both nodes are alive,
// and every rule matching the entity identifier and field runs.
void resolve_links(LdtkLevelNode* node) {
  node->links.clear();
  Scene* scene = node_scene(node, nullptr);
  // Without a node manager re-parenting cannot happen, so rules are skipped but links are still
  // recorded.
  if (scene && !scene->manager) scene = nullptr;
  // By index: re-parenting leaves the list as it is, but rules run user code paths.
  for (size_t i = 0; i < node->spawnedEntities.size(); ++i) {
    Node* source = node->spawnedEntities[i];
    auto owner = node->entityOfNode.find(source);
    if (owner == node->entityOfNode.end()) continue;
    const LdtkEntityInstance* entity = owner->second;
    for (const LdtkFieldRef& ref : Ldtk_EntityRefs(entity, Temp_Allocator())) {
      auto found = node->spawnedByIid.find(ref.ref.entityIid);
      Node* target = found == node->spawnedByIid.end() ? nullptr : found->second;
      node->links.push_back(Ldtk_Link{source, target, entity->iid, ref.ref.entityIid, ref.field, ref.index});
      if (!scene || !target || !Node_IsAlive(source) || !Node_IsAlive(target)) continue;
      for (const LdtkLinkRule& rule : node->linkRules) {
        if (rule.entity != entity->identifier || rule.field != ref.field) continue;
        switch (rule.action) {
          case LdtkLinkAction::Signal: connect_signal(source, target, rule); break;
          case LdtkLinkAction::ParentTargetToSource: reparent(scene, source, target); break;
          case LdtkLinkAction::ParentSourceToTarget: reparent(scene, target, source); break;
        }
      }
    }
  }
}

// Parks a pooled node, removes any other with its subtree; a node the game
// already removed is skipped.
void release_built(Scene* scene, Node* built) {
  if (built && Node_IsAlive(built)) SceneRemoveNode(scene, built);
}

}  // namespace

// Removes every built node when a scene with a manager is found; otherwise only the pointers are
// dropped. Either way the flags are reset, so Build can run again.
void LdtkLevelNode_ClearBuilt(LdtkLevelNode* node) {
  if (!node) return;
  Scene* scene = node_scene(node, nullptr);
  if (scene && scene->manager) {
    release_built(scene, node->staticBody);
    release_built(scene, node->oneWayBody);
    for (AreaNode* area : node->triggers) release_built(scene, area);
    for (Node* spawned : node->spawnedEntities) release_built(scene, spawned);
  }
  node->triggers.clear();
  node->spawnedEntities.clear();
  node->staticBody = nullptr;
  node->oneWayBody = nullptr;
  node->spawnedByIid.clear();
  node->entityOfNode.clear();
  node->links.clear();
  node->built = false;
  node->pendingLoaded = false;
}

// built is set before any work, so a build that runs out of memory partway is not repeated until
// LdtkLevelNode_ClearBuilt resets it. Only std::bad_alloc is caught here. pendingLoaded is set
// whether the build finished or not.
void LdtkLevelNode_Build(LdtkLevelNode* node, GameContext* ctx) {
  if (!node || !node->level || node->built) return;
  if (node->activeLevels.empty()) LdtkLevelNode_RefreshActiveLevels(node);
  node->built = true;
  try {
    if (node->enablePhysics) build_colliders(node, ctx);
    if (node->spawnEntities) {
      spawn_entities(node, ctx);
      resolve_links(node);
    }
  } catch (const std::bad_alloc&) {
    Log_Error("[LDtk] %.*s: out of memory building the level", (int)node->name.size(), node->name.data());
  }
  node->pendingLoaded = true;
}

// The first explicit rule turns the current effective rule of every IntGrid layer value into an
// explicit rule, with node-owned layer names. After that the rule for the same layer and value is
// updated, or a copy is appended.
void LdtkLevelNode_SetCollisionRule(LdtkLevelNode* node, const LdtkCollisionRule& rule) {
  if (!node) return;
  if (node->collisionRules.empty() && node->project) {
    // The older setting becomes explicit rules first, so it is not dropped.
    std::pmr::vector<LdtkCollisionRule> carried(Temp_Allocator());
    for (const LdtkLayerDef& def : node->project->layerDefs) {
      if (def.type != LdtkLayerType::IntGrid) continue;
      for (const LdtkIntGridValueDef& value : def.intGridValues) {
        // collisionRules is still empty at this point, so this lookup returns the rules in effect
        // before any explicit ones existed.
        LdtkCollisionRule older = LdtkLevelNode_CollisionRule(node, def.identifier, value.value);
        if (older.type == LdtkCollisionType::None) continue;
        older.layer = Node_CopyString(node, def.identifier);
        carried.push_back(older);
      }
    }
    node->collisionRules.assign(carried.begin(), carried.end());
  }
  for (LdtkCollisionRule& existing : node->collisionRules) {
    if (existing.layer != rule.layer || existing.value != rule.value) continue;
    existing.type = rule.type;
    existing.friction = rule.friction;
    existing.restitution = rule.restitution;
    return;
  }
  LdtkCollisionRule copy = rule;
  copy.layer = Node_CopyString(node, rule.layer);
  node->collisionRules.push_back(copy);
}
