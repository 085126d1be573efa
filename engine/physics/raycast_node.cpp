#include "engine/physics/raycast_node.h"

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

TOVEK_RECORD(RaycastNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(direction, R"(gui:"true" min:"-1" max:"1")"),
             TOVEK_FIELD(length, R"(gui:"true" min:"1" max:"2000")"),
             TOVEK_FIELD(collideWithSensors, R"(gui:"true")"),
             TOVEK_FIELD(categoryLayers, R"(gui:"true")"),
             TOVEK_FIELD(maskLayers, R"(gui:"true")"),
             TOVEK_FIELD(isColliding, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(hitFraction, R"(gui:"true" min:"0" max:"1" save:"false")"),
             TOVEK_FIELD(hitPoint, R"(gui:"true" min:"0" max:"1280" save:"false")"),
             TOVEK_FIELD(hitNormal, R"(gui:"true" min:"-1" max:"1" save:"false")"),
             TOVEK_FIELD(hitShapeId, ""),
             TOVEK_FIELD(hitNode, ""),
             TOVEK_FIELD(excludeNode, ""),
             TOVEK_FIELD(rayColor, R"(gui:"true")"),
             TOVEK_FIELD(hitColor, R"(gui:"true")"),
             TOVEK_FIELD(onHitStarted, ""),
             TOVEK_FIELD(onHitEnded, ""));

RaycastNode* RaycastNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* ray = Kind_New<RaycastNode>(scene, name);
  if (!ray) return nullptr;
  ray->position = Vector2{450, 260};
  ray->direction = Vector2{1, 0.5f};
  ray->length = 450;
  ray->collideWithSensors = false;
  ray->categoryLayers = {};
  ray->categoryLayers.Set(CollisionLayer::Layer1);
  ray->maskLayers.bits = COLLISION_ALL_LAYERS;
  ray->isColliding = false;
  ray->rayColor = Color{56, 189, 248, 255};
  ray->hitColor = Color{248, 113, 113, 255};
  ray->update = RaycastNode_Update;
  ray->render = RaycastNode_Render;
  ray->onDestroy = RaycastNode_Destroy;
  EventSubject_Init(&ray->onHitStarted, ray, "hit_started");
  EventSubject_Init(&ray->onHitEnded, ray, "hit_ended");
  Kind_Place(scene, ray, parent);
  return ray;
}

// Casting the ray comes with the physics subsystem.
void RaycastNode_Update(Node*, GameContext*, float) {}

// The debug line comes with the physics subsystem.
void RaycastNode_Render(Node*, GameContext*) {}

// Nothing of the physics world to release yet; the hit events come with the physics subsystem.
void RaycastNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_raycast(Scene* scene, Node* parent) { return RaycastNode_Create(scene, "Raycast", parent); }

constexpr std::string_view KIND_KEYWORDS[] = {"raycast"};

}  // namespace

constexpr Node_KindHooks RAYCAST_NODE_KIND{
    .factory = factory_raycast,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "RaycastNode",
};
