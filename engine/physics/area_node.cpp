#include "engine/physics/area_node.h"

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/physics/physics_nodes.h"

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

// Overlap bookkeeping and the body come with the physics subsystem.
void AreaNode_Update(Node*, GameContext*, float) {}

// The debug outline comes with the physics subsystem.
void AreaNode_Render(Node*, GameContext*) {}

// Destroying the body comes with the physics subsystem.
void AreaNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_area(Scene* scene, Node* parent) { return AreaNode_Create(scene, "Area", parent); }

constexpr std::string_view KIND_KEYWORDS[] = {"area"};

}  // namespace

constexpr Node_KindHooks AREA_NODE_KIND{
    .factory = factory_area,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WriteShapes,
    .readBlock = SceneBlock_ReadShapes,
    .scriptTypeName = "AreaNode",
    .body = PhysicsNode_Body<AreaNode, true>,
};
