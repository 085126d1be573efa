#include "engine/physics/dynamic_body_node.h"

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/physics/physics_nodes.h"

TOVEK_RECORD(DynamicBodyNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(bodyId, ""),
             TOVEK_FIELD(shapes, ""),
             TOVEK_FIELD(linearVelocity, R"(gui:"true" min:"-1000" max:"1000")"),
             TOVEK_FIELD(angularVelocity, R"(gui:"true" min:"-360" max:"360")"),
             TOVEK_FIELD(linearDamping, R"(gui:"true" min:"0" max:"20")"),
             TOVEK_FIELD(angularDamping, R"(gui:"true" min:"0" max:"20")"),
             TOVEK_FIELD(gravityScale, R"(gui:"true" min:"-5" max:"5")"),
             TOVEK_FIELD(sleepThreshold, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(enableSleep, R"(gui:"true")"),
             TOVEK_FIELD(isAwake, R"(gui:"true")"),
             TOVEK_FIELD(fixedRotation, R"(gui:"true")"),
             TOVEK_FIELD(isBullet, R"(gui:"true")"),
             TOVEK_FIELD(allowFastRotation, R"(gui:"true")"),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(lastSyncedPos, ""),
             TOVEK_FIELD(lastSyncedRot, ""),
             TOVEK_FIELD(lastSyncedVel, ""),
             TOVEK_FIELD(lastSyncedAngVel, ""),
             TOVEK_FIELD(syncedParams, ""),
             TOVEK_FIELD(paramsSynced, ""),
             TOVEK_FIELD(onCollisionStarted, ""),
             TOVEK_FIELD(onCollisionEnded, ""));

DynamicBodyNode* DynamicBodyNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* body = Kind_New<DynamicBodyNode>(scene, name);
  if (!body) return nullptr;
  body->position = Vector2{640, 200};
  body->linearVelocity = Vector2{0, 0};
  body->angularVelocity = 0;
  body->linearDamping = 0.05f;
  body->angularDamping = 0.05f;
  body->gravityScale = 1;
  body->sleepThreshold = 1.5f;
  body->enableSleep = true;
  body->isAwake = true;
  body->fixedRotation = false;
  body->isBullet = false;
  body->allowFastRotation = false;
  body->debugColor = Color{96, 165, 250, 255};
  body->paramsSynced = false;
  body->update = DynamicBodyNode_Update;
  body->render = DynamicBodyNode_Render;
  body->onDestroy = DynamicBodyNode_Destroy;
  EventSubject_Init(&body->onCollisionStarted, body, "collision_started");
  EventSubject_Init(&body->onCollisionEnded, body, "collision_ended");
  Kind_Place(scene, body, parent);
  return body;
}

// Making the body and reading its motion back come with the physics subsystem.
void DynamicBodyNode_Update(Node*, GameContext*, float) {}

// The debug outline comes with the physics subsystem.
void DynamicBodyNode_Render(Node*, GameContext*) {}

// Destroying the body comes with the physics subsystem.
void DynamicBodyNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_dynamic_body(Scene* scene, Node* parent) {
  return DynamicBodyNode_Create(scene, "DynamicBody", parent);
}

constexpr std::string_view KIND_KEYWORDS[] = {"dynamicbody", "dynamic_body"};

}  // namespace

constexpr Node_KindHooks DYNAMIC_BODY_NODE_KIND{
    .factory = factory_dynamic_body,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WriteShapes,
    .readBlock = SceneBlock_ReadShapes,
    .scriptTypeName = "DynamicBodyNode",
    .body = PhysicsNode_Body<DynamicBodyNode>,
};
