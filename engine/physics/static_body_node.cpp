#include "engine/physics/static_body_node.h"

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/physics/physics_nodes.h"

TOVEK_RECORD(StaticBodyNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(bodyId, ""),
             TOVEK_FIELD(shapes, ""),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(oneWay, R"(gui:"true")"),
             TOVEK_FIELD(oneWayApplied, ""),
             TOVEK_FIELD(lastSyncedPos, ""),
             TOVEK_FIELD(lastSyncedRot, ""),
             TOVEK_FIELD(onCollisionStarted, ""),
             TOVEK_FIELD(onCollisionEnded, ""));

StaticBodyNode* StaticBodyNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* body = Kind_New<StaticBodyNode>(scene, name);
  if (!body) return nullptr;
  body->position = Vector2{640, 620};
  body->debugColor = Color{74, 222, 128, 255};
  body->oneWay = false;
  body->oneWayApplied = false;
  body->update = StaticBodyNode_Update;
  body->render = StaticBodyNode_Render;
  body->onDestroy = StaticBodyNode_Destroy;
  EventSubject_Init(&body->onCollisionStarted, body, "collision_started");
  EventSubject_Init(&body->onCollisionEnded, body, "collision_ended");
  Kind_Place(scene, body, parent);
  return body;
}

// Making the body and keeping it in step with the node come with the physics subsystem.
void StaticBodyNode_Update(Node*, GameContext*, float) {}

// The debug outline comes with the physics subsystem.
void StaticBodyNode_Render(Node*, GameContext*) {}

// Destroying the body comes with the physics subsystem.
void StaticBodyNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_static_body(Scene* scene, Node* parent) { return StaticBodyNode_Create(scene, "StaticBody", parent); }

constexpr std::string_view KIND_KEYWORDS[] = {"staticbody", "static_body"};

}  // namespace

constexpr Node_KindHooks STATIC_BODY_NODE_KIND{
    .factory = factory_static_body,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WriteShapes,
    .readBlock = SceneBlock_ReadShapes,
    .scriptTypeName = "StaticBodyNode",
    .body = PhysicsNode_Body<StaticBodyNode>,
};
