#include "engine/render/camera_node.h"

#include "engine/core/events.h"
#include "engine/core/scene.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/base/json_writer.h"
#include "engine/scene_files/scene_file.h"

TOVEK_ENUM(CameraFollowMode, TOVEK_MEMBER(CameraFollowMode, Static), TOVEK_MEMBER(CameraFollowMode, SingleTarget),
           TOVEK_MEMBER(CameraFollowMode, MultiTarget), TOVEK_MEMBER(CameraFollowMode, Manual))
TOVEK_ENUM(CameraDragType, TOVEK_MEMBER(CameraDragType, None), TOVEK_MEMBER(CameraDragType, SmoothDamp),
           TOVEK_MEMBER(CameraDragType, SpringDamp), TOVEK_MEMBER(CameraDragType, LookAhead),
           TOVEK_MEMBER(CameraDragType, AutoSpeed))
TOVEK_ENUM(CameraShakePreset, TOVEK_MEMBER(CameraShakePreset, Custom), TOVEK_MEMBER(CameraShakePreset, Gunshot),
           TOVEK_MEMBER(CameraShakePreset, Earthquake), TOVEK_MEMBER(CameraShakePreset, Handheld),
           TOVEK_MEMBER(CameraShakePreset, Explosion), TOVEK_MEMBER(CameraShakePreset, Impact),
           TOVEK_MEMBER(CameraShakePreset, Rumble), TOVEK_MEMBER(CameraShakePreset, Vibration),
           TOVEK_MEMBER(CameraShakePreset, Wobbly))
TOVEK_ENUM(CameraShakeType, TOVEK_MEMBER(CameraShakeType, Vertical), TOVEK_MEMBER(CameraShakeType, Horizontal),
           TOVEK_MEMBER(CameraShakeType, Random), TOVEK_MEMBER(CameraShakeType, Perlin),
           TOVEK_MEMBER(CameraShakeType, Rotate), TOVEK_MEMBER(CameraShakeType, Circular),
           TOVEK_MEMBER(CameraShakeType, Zoom))
TOVEK_ENUM(CameraRoomSide, TOVEK_MEMBER(CameraRoomSide, Left), TOVEK_MEMBER(CameraRoomSide, Right),
           TOVEK_MEMBER(CameraRoomSide, Top), TOVEK_MEMBER(CameraRoomSide, Bottom))
TOVEK_ENUM(CameraMagnetShape, TOVEK_MEMBER(CameraMagnetShape, Circle), TOVEK_MEMBER(CameraMagnetShape, Rectangle))
TOVEK_ENUM(CameraMagnetMode, TOVEK_MEMBER(CameraMagnetMode, Attract), TOVEK_MEMBER(CameraMagnetMode, Repel))

TOVEK_RECORD(CameraNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(isCurrent, R"(gui:"true")"),
             TOVEK_FIELD(targetLayers, ""),
             TOVEK_FIELD(followMode, R"(gui:"true")"),
             TOVEK_FIELD(dragType, R"(gui:"true")"),
             TOVEK_FIELD(followTarget, ""),
             TOVEK_FIELD(followResolved, ""),
             TOVEK_FIELD(target, ""),
             TOVEK_FIELD(targets, ""),
             TOVEK_FIELD(targetPosition, R"(gui:"true")"),
             TOVEK_FIELD(currentPosition, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(currentVelocity, ""),
             TOVEK_FIELD(targetVelocity, ""),
             TOVEK_FIELD(prevTargetPos, ""),
             TOVEK_FIELD(smoothDrag, R"(gui:"true")"),
             TOVEK_FIELD(smoothDragSpeed, R"(gui:"true")"),
             TOVEK_FIELD(springConstant, R"(gui:"true" min:"1" max:"100")"),
             TOVEK_FIELD(dampingRatio, R"(gui:"true" min:"0.1" max:"5")"),
             TOVEK_FIELD(predictionTime, R"(gui:"true")"),
             TOVEK_FIELD(maxDistance, R"(gui:"true")"),
             TOVEK_FIELD(offset, R"(gui:"true")"),
             TOVEK_FIELD(smoothOffset, R"(gui:"true")"),
             TOVEK_FIELD(smoothOffsetSpeed, R"(gui:"true" min:"0.1" max:"20")"),
             TOVEK_FIELD(currentOffset, ""),
             TOVEK_FIELD(currentOffsetVelocity, ""),
             TOVEK_FIELD(screenOffset, R"(gui:"true")"),
             TOVEK_FIELD(customScreenOffset, ""),
             TOVEK_FIELD(currentRotation, R"(gui:"true" min:"-360" max:"360" save:"false")"),
             TOVEK_FIELD(targetRotation, R"(gui:"true" min:"-360" max:"360")"),
             TOVEK_FIELD(allowRotation, R"(gui:"true")"),
             TOVEK_FIELD(smoothRotation, R"(gui:"true")"),
             TOVEK_FIELD(smoothRotationSpeed, R"(gui:"true" min:"0.1" max:"20")"),
             TOVEK_FIELD(currentRotationVelocity, ""),
             TOVEK_FIELD(zoom, R"(gui:"true" min:"0.01" max:"50")"),
             TOVEK_FIELD(currentZoom, ""),
             TOVEK_FIELD(targetZoom, R"(gui:"true" min:"0.01" max:"50")"),
             TOVEK_FIELD(smoothZoom, R"(gui:"true")"),
             TOVEK_FIELD(smoothZoomSpeed, R"(gui:"true" min:"0.1" max:"20")"),
             TOVEK_FIELD(currentZoomVelocity, ""),
             TOVEK_FIELD(minZoom, R"(gui:"true" min:"0.01" max:"10")"),
             TOVEK_FIELD(maxZoom, R"(gui:"true" min:"0.1" max:"50")"),
             TOVEK_FIELD(autoZoom, R"(gui:"true")"),
             TOVEK_FIELD(zoomMargin, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(hasLimits, R"(gui:"true")"),
             TOVEK_FIELD(smoothLimit, R"(gui:"true")"),
             TOVEK_FIELD(leftLimit, R"(gui:"true")"),
             TOVEK_FIELD(rightLimit, R"(gui:"true")"),
             TOVEK_FIELD(topLimit, R"(gui:"true")"),
             TOVEK_FIELD(bottomLimit, R"(gui:"true")"),
             TOVEK_FIELD(useHMargins, R"(gui:"true")"),
             TOVEK_FIELD(useVMargins, R"(gui:"true")"),
             TOVEK_FIELD(leftMargin, R"(gui:"true" min:"0" max:"0.5")"),
             TOVEK_FIELD(rightMargin, R"(gui:"true" min:"0" max:"0.5")"),
             TOVEK_FIELD(topMargin, R"(gui:"true" min:"0" max:"0.5")"),
             TOVEK_FIELD(bottomMargin, R"(gui:"true" min:"0" max:"0.5")"),
             TOVEK_FIELD(enableMouseFollow, R"(gui:"true")"),
             TOVEK_FIELD(mouseInfluence, R"(gui:"true")"),
             TOVEK_FIELD(shakePreset, R"(gui:"true")"),
             TOVEK_FIELD(shakeTypes, R"(gui:"true")"),
             TOVEK_FIELD(isShaking, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(shakeSpeed, R"(gui:"true")"),
             TOVEK_FIELD(shakeIntensity, R"(gui:"true")"),
             TOVEK_FIELD(shakeTrauma, R"(gui:"true")"),
             TOVEK_FIELD(shakeAttack, ""),
             TOVEK_FIELD(shakeDuration, ""),
             TOVEK_FIELD(shakeDecay, ""),
             TOVEK_FIELD(shakeElapsed, ""),
             TOVEK_FIELD(shakeEndless, ""),
             TOVEK_FIELD(shakeOffset, ""),
             TOVEK_FIELD(shakeRotation, ""),
             TOVEK_FIELD(shakeZoom, ""),
             TOVEK_FIELD(rooms, ""),
             TOVEK_FIELD(magnets, ""),
             TOVEK_FIELD(cinematics, ""),
             TOVEK_FIELD(playingCinematic, ""),
             TOVEK_FIELD(activeCinematicId, ""),
             TOVEK_FIELD(currentCinematicIndex, ""),
             TOVEK_FIELD(cinematicHoldTimer, ""),
             TOVEK_FIELD(viewportSize, ""));

void CameraNode_Init(CameraNode* c) {
  c->isCurrent = true;
  c->targetLayers.bits = 0x7F;  // Layer1 to Layer7; Layer8 is drawn over the view
  c->followMode = CameraFollowMode::SingleTarget;
  c->dragType = CameraDragType::SmoothDamp;
  c->followTarget = {};
  c->followResolved = false;
  c->target = NodeRef{};
  c->targets.clear();
  c->targetPosition = Vector2{0, 0};
  c->currentPosition = Vector2{0, 0};
  c->currentVelocity = Vector2{0, 0};
  c->targetVelocity = Vector2{0, 0};
  c->prevTargetPos = Vector2{0, 0};
  c->smoothDrag = true;
  c->smoothDragSpeed = Vector2{0.2f, 0.2f};
  c->springConstant = 15;
  c->dampingRatio = 1;
  c->predictionTime = Vector2{0.5f, 0.5f};
  c->maxDistance = Vector2{100000, 100000};
  c->offset = Vector2{0, 0};
  c->smoothOffset = true;
  c->smoothOffsetSpeed = 0.2f;
  c->currentOffset = Vector2{0, 0};
  c->currentOffsetVelocity = Vector2{0, 0};
  c->screenOffset = Vector2{640, 360};
  c->customScreenOffset = false;
  c->currentRotation = 0;
  c->targetRotation = 0;
  c->allowRotation = true;
  c->smoothRotation = true;
  c->smoothRotationSpeed = 0.2f;
  c->currentRotationVelocity = 0;
  c->zoom = 1;
  c->currentZoom = 1;
  c->targetZoom = 1;
  c->smoothZoom = true;
  c->smoothZoomSpeed = 0.2f;
  c->currentZoomVelocity = 0;
  c->minZoom = 0.1f;
  c->maxZoom = 10;
  c->autoZoom = true;
  c->zoomMargin = 0.1f;
  c->hasLimits = false;
  c->smoothLimit = true;
  c->leftLimit = -1000000;
  c->rightLimit = 1000000;
  c->topLimit = -1000000;
  c->bottomLimit = 1000000;
  c->useHMargins = false;
  c->useVMargins = false;
  c->leftMargin = c->rightMargin = c->topMargin = c->bottomMargin = 0.25f;
  c->enableMouseFollow = false;
  c->mouseInfluence = Vector2{0.2f, 0.2f};
  c->shakePreset = CameraShakePreset::Custom;
  c->shakeTypes = {};
  c->shakeTypes.Set(CameraShakeType::Vertical);
  c->shakeTypes.Set(CameraShakeType::Horizontal);
  c->shakeTypes.Set(CameraShakeType::Random);
  c->isShaking = false;
  c->shakeSpeed = 15;
  c->shakeIntensity = 10;
  c->shakeTrauma = 1;
  c->shakeAttack = 0;
  c->shakeDuration = 0.3f;
  c->shakeDecay = 0.3f;
  c->shakeElapsed = 0;
  c->shakeEndless = false;
  c->shakeOffset = Vector2{0, 0};
  c->shakeRotation = 0;
  c->shakeZoom = 0;
  c->rooms.clear();
  c->magnets.clear();
  c->cinematics.clear();
  c->playingCinematic = false;
  c->activeCinematicId = {};
  c->currentCinematicIndex = 0;
  c->cinematicHoldTimer = 0;
  c->viewportSize = Vector2{1280, 720};
  c->rotation = 0;
  c->update = CameraNode_Update;
  c->ready = CameraNode_Ready;
  c->onDestroy = CameraNode_Destroy;
}

CameraNode* CameraNode_Create(Scene* scene, std::string_view name, Node* parent, GameContext* ctx) {
  if (!scene || !scene->manager) return nullptr;
  CameraNode* camera = CreateNode<CameraNode>(scene->manager);
  if (!camera) return nullptr;
  CameraNode_Init(camera);
  Node_SetName(camera, name);
  if (ctx && !camera->gameContext) camera->gameContext = ctx;
  camera->isCurrent = true;
  scene->camera = camera;
  if (scene->addNode) scene->addNode(scene, camera, parent);
  else SceneAddNode(scene, camera, parent);
  return camera;
}

// Following, smoothing and shaking come with the camera subsystem.
void CameraNode_Update(Node*, GameContext*, float) {}

// Taking over the scene's view when ready comes with the camera subsystem.
void CameraNode_Ready(Node*, GameContext*) {}

void CameraNode_Destroy(Node* node, GameContext* ctx) {
  auto* camera = static_cast<CameraNode*>(node);
  if (ctx && ctx->scene && ctx->scene->camera == camera) ctx->scene->camera = nullptr;
  // The lists live in the node's arena; emptying them is all that is left.
  camera->targets = std::pmr::vector<CameraTarget>(&camera->allocator);
  camera->rooms = std::pmr::vector<CameraRoom>(&camera->allocator);
  camera->magnets = std::pmr::vector<CameraMagnet>(&camera->allocator);
  camera->cinematics = std::pmr::vector<CameraCinematicPoint>(&camera->allocator);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_camera(Scene* scene, Node* parent) { return CameraNode_Create(scene, "Camera", parent); }

// The kind block: the "follow" target's path.
void write_camera(Json_Writer* w, Node* node, bool* first) {
  auto* camera = static_cast<CameraNode*>(node);
  if (!camera->followTarget.empty()) {
    Json_Key(w, "follow", first);
    Json_String(w, camera->followTarget);
  }
}

void read_camera(Node* node, const JsonValue* record, GameContext* ctx) {
  auto* camera = static_cast<CameraNode*>(node);
  // The camera starts at rest at its target.
  camera->zoom = camera->targetZoom;
  camera->currentZoom = camera->targetZoom;
  camera->currentPosition = camera->targetPosition;
  // The scene being read is the context's (scene loading sets it first); of
  // several current cameras the last one read wins.
  if (camera->isCurrent && ctx && ctx->scene) ctx->scene->camera = camera;
  std::string_view follow = sj_string(record, "follow", "");
  if (!follow.empty()) {
    camera->followTarget = Node_CopyString(camera, follow);
    camera->followResolved = false;
  }
}

constexpr std::string_view KIND_KEYWORDS[] = {"camera"};

}  // namespace

constexpr Node_KindHooks CAMERA_NODE_KIND{
    .factory = factory_camera,
    .keywords = KIND_KEYWORDS,
    .writeBlock = write_camera,
    .readBlock = read_camera,
    .scriptTypeName = "CameraNode",
};
