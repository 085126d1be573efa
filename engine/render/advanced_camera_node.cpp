#include "engine/render/advanced_camera_node.h"

#include "engine/core/node_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

TOVEK_ENUM(AdvCam_Follow, TOVEK_MEMBER(AdvCam_Follow, None), TOVEK_MEMBER(AdvCam_Follow, Glued),
           TOVEK_MEMBER(AdvCam_Follow, Simple), TOVEK_MEMBER(AdvCam_Follow, Group), TOVEK_MEMBER(AdvCam_Follow, Path),
           TOVEK_MEMBER(AdvCam_Follow, Framed))
TOVEK_ENUM(AdvCam_Axis, TOVEK_MEMBER(AdvCam_Axis, None), TOVEK_MEMBER(AdvCam_Axis, X), TOVEK_MEMBER(AdvCam_Axis, Y),
           TOVEK_MEMBER(AdvCam_Axis, XY))
TOVEK_ENUM(AdvCam_Limits, TOVEK_MEMBER(AdvCam_Limits, None), TOVEK_MEMBER(AdvCam_Limits, Rect),
           TOVEK_MEMBER(AdvCam_Limits, Node), TOVEK_MEMBER(AdvCam_Limits, LdtkLevel))

TOVEK_RECORD(AdvancedCameraNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(priority, R"(gui:"true" min:"-100" max:"100")"),
             TOVEK_FIELD(followMode, R"(gui:"true")"),
             TOVEK_FIELD(followTarget, R"(gui:"true")"),
             TOVEK_FIELD(followTargets, R"(gui:"true")"),
             TOVEK_FIELD(followPath, R"(gui:"true")"),
             TOVEK_FIELD(followOffset, R"(gui:"true" min:"-2000" max:"2000")"),
             TOVEK_FIELD(damping, R"(gui:"true" min:"0" max:"5")"),
             TOVEK_FIELD(axisLock, R"(gui:"true")"),
             TOVEK_FIELD(lookahead, R"(gui:"true" min:"0" max:"2")"),
             TOVEK_FIELD(deadZone, R"(gui:"true" min:"0" max:"1")"),
             TOVEK_FIELD(zoom, R"(gui:"true" min:"0.05" max:"20")"),
             TOVEK_FIELD(autoZoom, R"(gui:"true")"),
             TOVEK_FIELD(autoZoomMin, R"(gui:"true" min:"0.05" max:"20")"),
             TOVEK_FIELD(autoZoomMax, R"(gui:"true" min:"0.05" max:"20")"),
             TOVEK_FIELD(autoZoomMargin, R"(gui:"true" min:"0" max:"2000")"),
             TOVEK_FIELD(limitMode, R"(gui:"true")"),
             TOVEK_FIELD(limitRect, R"(gui:"true")"),
             TOVEK_FIELD(limitNode, R"(gui:"true")"),
             TOVEK_FIELD(limitMargin, R"(gui:"true" min:"-500" max:"500")"),
             TOVEK_FIELD(limitBlend, R"(gui:"true" min:"0" max:"5")"),
             TOVEK_FIELD(blendTime, R"(gui:"true" min:"0" max:"10")"),
             TOVEK_FIELD(blendEase, R"(gui:"true")"),
             TOVEK_FIELD(snapToPixel, R"(gui:"true")"),
             TOVEK_FIELD(shakeIntensity, R"(gui:"true" min:"0" max:"500")"),
             TOVEK_FIELD(shakeRotation, R"(gui:"true" min:"0" max:"45")"),
             TOVEK_FIELD(shakeDecay, R"(gui:"true" min:"0" max:"20")"),
             TOVEK_FIELD(shakeFrequency, R"(gui:"true" min:"0.1" max:"100")"),
             TOVEK_FIELD(traumaExponent, R"(gui:"true" min:"1" max:"4")"),
             TOVEK_FIELD(trauma, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(active, R"(gui:"true" save:"false")"),
             TOVEK_FIELD(lookAt, ""),
             TOVEK_FIELD(velocity, ""),
             TOVEK_FIELD(curZoom, ""),
             TOVEK_FIELD(lastTarget, ""),
             TOVEK_FIELD(targetVel, ""),
             TOVEK_FIELD(limitCur, ""),
             TOVEK_FIELD(limitWant, ""),
             TOVEK_FIELD(hasLimit, ""),
             TOVEK_FIELD(limitLevel, ""),
             TOVEK_FIELD(noiseT, ""),
             TOVEK_FIELD(started, ""),
             TOVEK_FIELD(previewOf, ""),
             TOVEK_FIELD(onActive, ""),
             TOVEK_FIELD(onInactive, ""));

// The node managers keep these nodes in a list of their own.
static const bool advanced_camera_node_listed =
    (NodeManager_RegisterListKind(TypeId_Of<AdvancedCameraNode>(), NodeManager_List::AdvCameras), true);

// Following, limits and shake come with the camera subsystem.
void AdvancedCameraNode_Update(Node*, GameContext*, float) {}

void AdvancedCameraNode_Destroy(Node* node, GameContext*) {
  auto* camera = static_cast<AdvancedCameraNode*>(node);
  DestroySubject(&camera->onActive);
  DestroySubject(&camera->onInactive);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_adv_camera(Scene* scene, Node* parent) {
  auto* node = Kind_New<AdvancedCameraNode>(scene, "AdvancedCamera");
  if (!node) return nullptr;
  node->followMode = AdvCam_Follow::Simple;
  node->zoom = 1;
  node->autoZoomMin = 0.25f;
  node->autoZoomMax = 2;
  node->autoZoomMargin = 120;
  node->deadZone = Vector2{0.3f, 0.3f};
  node->blendEase = Ease::In_Out_Sine;
  node->limitBlend = 0.4f;
  node->blendTime = 0.8f;
  node->shakeIntensity = 24;
  node->shakeRotation = 2;
  node->shakeDecay = 1.5f;
  node->shakeFrequency = 12;
  node->traumaExponent = 2;
  node->update = AdvancedCameraNode_Update;
  node->onDestroy = AdvancedCameraNode_Destroy;
  EventSubject_Init(&node->onActive, node, "became_active");
  EventSubject_Init(&node->onInactive, node, "became_inactive");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"advanced camera", "virtual camera"};

}  // namespace

constexpr Node_KindHooks ADVANCED_CAMERA_NODE_KIND{
    .factory = factory_adv_camera,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "AdvancedCameraNode",
};
