/*
 * Builds the area node kind: a static physics body whose shapes are forced to sensors, drawn in
 * its active colour while anything overlaps. Create sets the defaults and the hooks. Update drops
 * dead nodes from the overlap list, sending an empty body_exited for each, then disables the body
 * or creates it, follows the node's transform and syncs the shapes. overlapCount and hasOverlaps
 * are derived from overlappingNodes by refresh rather than stored on their own. The registry row
 * ties the factory, the shape reading and writing and the older "area" block into the node-kind
 * registry.
 */
#include "engine/physics/area_node.h"

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/physics/physics_nodes.h"

// The two derived overlap fields are tagged save:"false", because refresh recomputes them from the
// overlap list on every update.
TOVEK_RECORD(AreaNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(bodyId, ""),
             TOVEK_FIELD(shapes, ""),
             TOVEK_FIELD(overlappingNodes, ""),
             TOVEK_FIELD(overlapCount, R"(gui:"true" min:"0" max:"100" save:"false")"),
             TOVEK_FIELD(hasOverlaps, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(onBodyEntered, ""),
             TOVEK_FIELD(onBodyExited, ""),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(activeColor, R"(gui:"true")"),
             TOVEK_FIELD(lastSyncedPos, ""),
             TOVEK_FIELD(lastSyncedRot, ""));

AreaNode* AreaNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* area = Kind_New<AreaNode>(scene, name);
  if (!area) return nullptr;
  area->position = Vector2{640, 460};
  area->overlapCount = 0;
  area->hasOverlaps = false;
  area->debugColor = Color{168, 85, 247, 255};
  area->activeColor = Color{236, 72, 153, 255};
  area->update = AreaNode_Update;
  area->render = AreaNode_Render;
  area->onDestroy = AreaNode_Destroy;
  EventSubject_Init(&area->onBodyEntered, area, "body_entered");
  EventSubject_Init(&area->onBodyExited, area, "body_exited");
  Kind_Place(scene, area, parent);
  return area;
}

namespace {

void make_sensor(PhysicsShape& shape) {
  shape.isSensor = true;
  shape.enableSensorEvents = true;
}

void refresh(AreaNode* area) {
  area->overlapCount = (int64_t)area->overlappingNodes.size();
  area->hasOverlaps = area->overlapCount > 0;
}

}  // namespace

bool AreaNode_EnsureBody(AreaNode* node, GameContext* ctx) {
  if (!node) return false;
  // Shapes are made sensors only when a body is about to be made, so the fixtures it attaches are
  // sensors from the start; shapes added or edited later are handled by AddShape and Update.
  if (!PhysicsBody_IsValid(Physics_WorldOf(node, ctx), node->bodyId)) {
    for (PhysicsShape& shape : node->shapes) make_sensor(shape);
  }
  return PhysicsNode_EnsureStaticBody(node, ctx, &node->bodyId, node->shapes, &node->lastSyncedPos,
                                      &node->lastSyncedRot);
}

namespace {
// Adapts the Node* callback form that PhysicsNode_AttachAdded takes to the area's own EnsureBody.
bool ensure_area_body(Node* node, GameContext* ctx) { return AreaNode_EnsureBody(static_cast<AreaNode*>(node), ctx); }
}  // namespace

bool AreaNode_AddShape(AreaNode* node, const PhysicsShape& shape, GameContext* ctx) {
  if (!node) return false;
  // Append can fail and return null; then nothing is attached and the call reports false.
  PhysicsShape* added = PhysicsShape_Append(node, node->shapes, shape);
  if (!added) return false;
  // The sensor flags are set on the stored copy before it is attached, so the caller's shape is
  // left as it was.
  make_sensor(*added);
  PhysicsNode_AttachAdded(node, ctx, node->bodyId, added, ensure_area_body);
  return true;
}

void AreaNode_Update(Node* n, GameContext* ctx, float) {
  auto* node = static_cast<AreaNode*>(n);
  // Nodes destroyed while inside leave with an empty value.
  for (size_t i = node->overlappingNodes.size(); i-- > 0;) {
    // A handler run by Notify may change the list, so the index is checked against the current
    // size before use.
    if (i >= node->overlappingNodes.size() || Node_IsAlive(node->overlappingNodes[i])) continue;
    node->overlappingNodes[i] = node->overlappingNodes.back();
    node->overlappingNodes.pop_back();
    // The count is refreshed before notifying, so handlers already see the reduced overlap count.
    refresh(node);
    Notify(&node->onBodyExited, node, EventValue{}, ctx);
    // A handler may destroy the area itself; nothing more of it is touched then.
    if (!Node_IsAlive(node)) return;
  }
  // Runs even when nothing was removed, so the count matches the list however it changed since the
  // last frame.
  refresh(node);
  PhysicsWorld* physics = Physics_WorldOf(node, ctx);
  if (!node->enabled) {
    PhysicsNode_SetBodyEnabled(physics, node->bodyId, false);
    return;
  }
  // Without a world there is no body, and the frame ends before any sync.
  if (!AreaNode_EnsureBody(node, ctx)) return;
  PhysicsNode_SetBodyEnabled(physics, node->bodyId, true);
  PhysicsNode_FollowNode(physics, node->bodyId, node, &node->lastSyncedPos, &node->lastSyncedRot, 0.01f);
  // The flags are forced again each frame, so any edit that cleared them is undone before the
  // shapes are synced.
  for (PhysicsShape& shape : node->shapes) make_sensor(shape);
  PhysicsNode_SyncShapes(physics, node->bodyId, node, node->shapes);
  refresh(node);
}

void AreaNode_Render(Node* n, GameContext* ctx) {
  auto* node = static_cast<AreaNode*>(n);
  if (PhysicsNode_DebugHidden(ctx)) return;
  // Drawn in activeColor while hasOverlaps is set, else in debugColor.
  PhysicsNode_DrawShapes(node->shapes, node->hasOverlaps ? node->activeColor : node->debugColor, node);
}

void AreaNode_Destroy(Node* n, GameContext* ctx) {
  auto* node = static_cast<AreaNode*>(n);
  DestroySubject(&node->onBodyEntered);
  DestroySubject(&node->onBodyExited);
  PhysicsNode_DestroyBody(node, ctx, &node->bodyId);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_area(Scene* scene, Node* parent) { return AreaNode_Create(scene, "Area", parent); }

constexpr std::string_view AREA_KEYWORDS[] = {"area"};

}  // namespace

// --- Older scene files ----------------------------------------------------------

namespace {

// The "area" block: one sensor shape.
void read_legacy_area_block(Node* node, const JsonValue* record) {
  if (const JsonValue* block = sb_block_of(record, "area")) {
    // Appends one shape built from the block, with a default size of 64 by 64.
    PhysicsNode_AppendLegacyShape(node, static_cast<AreaNode*>(node)->shapes, block, true, Vector2{64, 64});
  }
}

}  // namespace

// Registers the area kind's factory, search keywords, shape block writer and readers, and script
// type name.
constexpr Node_KindHooks AREA_NODE_KIND{
    .factory = factory_area,
    .keywords = AREA_KEYWORDS,
    .writeBlock = PhysicsNode_WriteShapes,
    .readBlock = PhysicsNode_ReadShapes,
    .readLegacyBlock = read_legacy_area_block,
    .scriptTypeName = "AreaNode",
    .body = PhysicsNode_Body<AreaNode, true>,
};
