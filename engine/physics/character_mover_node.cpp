#include "engine/physics/character_mover_node.h"

#include <new>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"
#include "engine/physics/physics_nodes.h"

TOVEK_ENUM(CharacterMoverMode, TOVEK_MEMBER(CharacterMoverMode, BuiltIn), TOVEK_MEMBER(CharacterMoverMode, Script))

TOVEK_RECORD(CharacterMoverNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(bodyId, ""),
             TOVEK_FIELD(shapes, ""),
             TOVEK_FIELD(radius, R"(gui:"true" min:"2" max:"200")"),
             TOVEK_FIELD(height, R"(gui:"true" min:"2" max:"400")"),
             TOVEK_FIELD(velocity, R"(gui:"true" min:"-1000" max:"1000" save:"false")"),
             TOVEK_FIELD(targetSpeedX, R"(gui:"true" min:"-600" max:"600" save:"false")"),
             TOVEK_FIELD(maxSpeed, R"(gui:"true" min:"10" max:"1000")"),
             TOVEK_FIELD(acceleration, R"(gui:"true" min:"10" max:"5000")"),
             TOVEK_FIELD(jumpSpeed, R"(gui:"true" min:"10" max:"1200")"),
             TOVEK_FIELD(gravityScale, R"(gui:"true" min:"0" max:"5")"),
             TOVEK_FIELD(pushLimit, R"(gui:"true" min:"0" max:"1000")"),
             TOVEK_FIELD(clipVelocity, R"(gui:"true")"),
             TOVEK_FIELD(enableKeyboardInput, R"(gui:"true")"),
             TOVEK_FIELD(isGrounded, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(categoryLayers, R"(gui:"true")"),
             TOVEK_FIELD(maskLayers, R"(gui:"true")"),
             TOVEK_FIELD(debugColor, R"(gui:"true")"),
             TOVEK_FIELD(controlMode, R"(gui:"true")"),
             TOVEK_FIELD(isOnFloor, ""),
             TOVEK_FIELD(isOnWall, ""),
             TOVEK_FIELD(isOnCeiling, ""),
             TOVEK_FIELD(floorNormal, ""),
             TOVEK_FIELD(wallNormal, ""),
             TOVEK_FIELD(lastMotion, ""),
             TOVEK_FIELD(floorNode, ""),
             TOVEK_FIELD(floorLastPos, ""),
             TOVEK_FIELD(floorShape, ""),
             TOVEK_FIELD(frameDelta, ""),
             TOVEK_FIELD(collisionPlanes, ""),
             TOVEK_FIELD(planeCount, ""),
             TOVEK_FIELD(onCollisionStarted, ""),
             TOVEK_FIELD(onCollisionEnded, ""));

CharacterMoverNode* CharacterMoverNode_Create(Scene* scene, std::string_view name, Node* parent) {
  auto* mover = Kind_New<CharacterMoverNode>(scene, name);
  if (!mover) return nullptr;
  mover->position = Vector2{540, 300};
  mover->radius = 14;
  mover->height = 28;
  mover->velocity = Vector2{0, 0};
  mover->targetSpeedX = 0;
  mover->maxSpeed = 240;
  mover->acceleration = 1200;
  mover->jumpSpeed = 320;
  mover->gravityScale = 1;
  mover->pushLimit = 500;
  mover->clipVelocity = true;
  mover->enableKeyboardInput = true;
  mover->isGrounded = false;
  mover->categoryLayers = {};
  mover->categoryLayers.Set(CollisionLayer::Layer1);
  mover->maskLayers.bits = COLLISION_ALL_LAYERS;
  mover->debugColor = Color{250, 204, 21, 255};
  mover->controlMode = CharacterMoverMode::BuiltIn;
  PhysicsShape capsule = PhysicsShape_Default(&mover->allocator, PhysicsShapeType::Capsule,
                                              Vector2{2 * mover->radius, mover->height});
  capsule.radius = mover->radius;
  try {
    mover->shapes.push_back(std::move(capsule));
  } catch (const std::bad_alloc&) {
    // Out of node memory: the mover starts without a shape.
  }
  mover->update = CharacterMoverNode_Update;
  mover->render = CharacterMoverNode_Render;
  mover->onDestroy = CharacterMoverNode_Destroy;
  EventSubject_Init(&mover->onCollisionStarted, mover, "collision_started");
  EventSubject_Init(&mover->onCollisionEnded, mover, "collision_ended");
  Kind_Place(scene, mover, parent);
  return mover;
}

// Moving and sliding come with the physics subsystem.
void CharacterMoverNode_Update(Node*, GameContext*, float) {}

// The debug outline comes with the physics subsystem.
void CharacterMoverNode_Render(Node*, GameContext*) {}

// Destroying the proxy body comes with the physics subsystem.
void CharacterMoverNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_character(Scene* scene, Node* parent) {
  return CharacterMoverNode_Create(scene, "CharacterMover", parent);
}

constexpr std::string_view KIND_KEYWORDS[] = {"charactermover", "character_mover"};

}  // namespace

constexpr Node_KindHooks CHARACTER_MOVER_NODE_KIND{
    .factory = factory_character,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WriteShapes,
    .readBlock = SceneBlock_ReadShapes,
    .scriptTypeName = "CharacterMoverNode",
    .body = PhysicsNode_Body<CharacterMoverNode>,
};
