#pragma once
// The advanced camera node: a virtual camera that the scene's camera shows
// while it is the highest enabled one, with follow modes, limits and trauma
// shake, blending from the previous one.

#include <cstdint>
#include <string_view>

#include <raylib.h>

#include "engine/sprites/ease.h"
#include "engine/core/events.h"
#include "engine/core/node.h"

struct LdtkLevel;

enum class AdvCam_Follow : uint8_t { None, Glued, Simple, Group, Path, Framed };
enum class AdvCam_Axis : uint8_t { None, X, Y, XY };
// Member names follow the file format; two repeat type names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class AdvCam_Limits : uint8_t { None, Rect, Node, LdtkLevel };
#pragma GCC diagnostic pop
TOVEK_DECLARE_TYPE(AdvCam_Follow);
TOVEK_DECLARE_TYPE(AdvCam_Axis);
TOVEK_DECLARE_TYPE(AdvCam_Limits);

struct AdvancedCameraNode : Node {
  int64_t priority = 0;  // the highest enabled one is shown
  AdvCam_Follow followMode = AdvCam_Follow::None;
  std::string_view followTarget;
  std::string_view followTargets;  // Group: further nodes, separated by ","
  std::string_view followPath;
  Vector2 followOffset{};
  float damping = 0;
  AdvCam_Axis axisLock = AdvCam_Axis::None;
  float lookahead = 0;
  Vector2 deadZone{};
  float zoom = 0;
  bool autoZoom = false;
  float autoZoomMin = 0;
  float autoZoomMax = 0;
  float autoZoomMargin = 0;
  AdvCam_Limits limitMode = AdvCam_Limits::None;
  float limitRect[4] = {};  // minimum x, minimum y, maximum x, maximum y
  std::string_view limitNode;
  float limitMargin = 0;
  float limitBlend = 0;
  float blendTime = 0;
  Ease blendEase = Ease::Linear;
  bool snapToPixel = false;
  float shakeIntensity = 0;
  float shakeRotation = 0;
  float shakeDecay = 0;
  float shakeFrequency = 0;
  float traumaExponent = 0;
  float trauma = 0;
  bool active = false;
  Vector2 lookAt{};
  Vector2 velocity{};
  float curZoom = 0;
  Vector2 lastTarget{};
  Vector2 targetVel{};
  float limitCur[4] = {};
  float limitWant[4] = {};
  bool hasLimit = false;
  LdtkLevel* limitLevel = nullptr;
  float noiseT = 0;
  bool started = false;
  NodeRef previewOf;  // set only on a preview copy
  EventSubject onActive;    // "became_active"
  EventSubject onInactive;  // "became_inactive"
};
TOVEK_DECLARE_TYPE(AdvancedCameraNode);

void AdvancedCameraNode_Update(Node* node, GameContext* ctx, float dt);

// The node a camera's text names (trimmed): a path relative to the camera
// (to the node a preview copies), else, for a text without "/", the first
// node of that exact name that is not being removed. Nil for empty text.
Node* advcam_node(AdvancedCameraNode* camera, NodeManager* manager, std::string_view text);

// Where the camera would look, without changing it.
struct AdvCam_PreviewResult {
  bool hasLimit = false;
  Vector2 lookAt{};
  float zoom = 1;
  float bounds[4] = {};  // minimum x, minimum y, maximum x, maximum y
};
AdvCam_PreviewResult AdvCam_Preview(AdvancedCameraNode* camera, GameContext* ctx);
// The camera's first update's start (nothing once `started`): it looks from
// its own position, or its followed target's, at its `zoom`. A host camera
// calls it for a camera that comes after it in node order, so that the view
// it shows in that first frame is the camera's own.
void AdvCam_Start(AdvancedCameraNode* camera, GameContext* ctx);
// Jumps to the previewed pose; the running blend ends when it is shown.
void AdvCam_Snap(AdvancedCameraNode* camera, GameContext* ctx);
// Raises its priority above every other advanced camera of its scene.
void AdvCam_MakeActive(AdvancedCameraNode* camera, NodeManager* manager);
// Empties the listener lists of both events.
void AdvancedCameraNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks ADVANCED_CAMERA_NODE_KIND;
