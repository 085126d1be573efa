#pragma once
// The camera node: the view a scene is drawn through, with following,
// smoothing, zoom, limits, dead zones, shakes, rooms, magnets and cinematics.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/node.h"
#include "engine/sprites/ease.h"

struct Scene;

enum class CameraFollowMode : int64_t { Static, SingleTarget, MultiTarget, Manual };
enum class CameraDragType : int64_t { None, SmoothDamp, SpringDamp, LookAhead, AutoSpeed };
enum class CameraShakePreset : int64_t {
  Custom,
  Gunshot,
  Earthquake,
  Handheld,
  Explosion,
  Impact,
  Rumble,
  Vibration,
  Wobbly,
};
enum class CameraShakeType : int64_t { Vertical, Horizontal, Random, Perlin, Rotate, Circular, Zoom };
enum class CameraRoomSide : int64_t { Left, Right, Top, Bottom };
// Member names follow the file format; some repeat raylib's type names.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class CameraMagnetShape : int64_t { Circle, Rectangle };
#pragma GCC diagnostic pop
enum class CameraMagnetMode : int64_t { Attract, Repel };
TOVEK_DECLARE_TYPE(CameraFollowMode);
TOVEK_DECLARE_TYPE(CameraDragType);
TOVEK_DECLARE_TYPE(CameraShakePreset);
TOVEK_DECLARE_TYPE(CameraShakeType);
TOVEK_DECLARE_TYPE(CameraRoomSide);
TOVEK_DECLARE_TYPE(CameraMagnetShape);
TOVEK_DECLARE_TYPE(CameraMagnetMode);

// One member of a followed group.
struct CameraTarget {
  NodeRef node;        // none: `position` is used
  Vector2 position{};
  Vector2 offset{};
  int64_t priority = 0;
  Vector2 influence{};  // weight per axis
  float rotationInfluence = 0;
  float radius = 0;  // room kept free around it when fitting the group
  bool enabled = false;
  Vector2 prevPosition{};
  Vector2 velocity{};
};

struct CameraRoom {
  std::string_view id;
  Rectangle rect{};
  float zoom = 0;  // used when above 0
  int64_t priority = 0;
  BitSet<CameraRoomSide> openSides;
  bool enabled = false;
};

struct CameraMagnet {
  std::string_view id;
  Vector2 position{};
  CameraMagnetShape shape = CameraMagnetShape::Circle;
  CameraMagnetMode mode = CameraMagnetMode::Attract;
  float radius = 0;
  Vector2 size{};
  float force = 0;
  bool useFullForce = false;
  bool enabled = false;
};

struct CameraCinematicPoint {
  std::string_view id;  // every point of one cinematic shares it
  Vector2 position{};
  float zoom = 0;
  float rotation = 0;
  float holdTime = 0;
  Vector2 dragSpeed{};
  float zoomSpeed = 0;
  float rotationSpeed = 0;
};

struct CameraNode : Node {
  bool isCurrent = false;
  BitSet<RenderLayer> targetLayers;
  CameraFollowMode followMode = CameraFollowMode::Static;
  CameraDragType dragType = CameraDragType::None;
  std::string_view followTarget;  // path of the followed node, relative to the camera
  bool followResolved = false;
  NodeRef target;
  std::pmr::vector<CameraTarget> targets{&allocator};
  Vector2 targetPosition{};
  Vector2 currentPosition{};
  Vector2 currentVelocity{};
  Vector2 targetVelocity{};
  Vector2 prevTargetPos{};
  bool smoothDrag = false;
  Vector2 smoothDragSpeed{};
  float springConstant = 0;
  float dampingRatio = 0;
  Vector2 predictionTime{};
  Vector2 maxDistance{};
  Vector2 offset{};
  bool smoothOffset = false;
  float smoothOffsetSpeed = 0;
  Vector2 currentOffset{};
  Vector2 currentOffsetVelocity{};
  Vector2 screenOffset{};
  bool customScreenOffset = false;
  float currentRotation = 0;
  float targetRotation = 0;
  bool allowRotation = false;
  bool smoothRotation = false;
  float smoothRotationSpeed = 0;
  float currentRotationVelocity = 0;
  float zoom = 0;
  float currentZoom = 0;
  float targetZoom = 0;
  bool smoothZoom = false;
  float smoothZoomSpeed = 0;
  float currentZoomVelocity = 0;
  float minZoom = 0;
  float maxZoom = 0;
  bool autoZoom = false;
  float zoomMargin = 0;
  bool hasLimits = false;
  bool smoothLimit = false;
  float leftLimit = 0;
  float rightLimit = 0;
  float topLimit = 0;
  float bottomLimit = 0;
  bool useHMargins = false;
  bool useVMargins = false;
  float leftMargin = 0;
  float rightMargin = 0;
  float topMargin = 0;
  float bottomMargin = 0;
  bool enableMouseFollow = false;
  Vector2 mouseInfluence{};
  CameraShakePreset shakePreset = CameraShakePreset::Custom;
  BitSet<CameraShakeType> shakeTypes;
  bool isShaking = false;
  float shakeSpeed = 0;
  float shakeIntensity = 0;
  float shakeTrauma = 0;
  float shakeAttack = 0;
  float shakeDuration = 0;
  float shakeDecay = 0;
  float shakeElapsed = 0;
  bool shakeEndless = false;
  Vector2 shakeOffset{};
  float shakeRotation = 0;
  float shakeZoom = 0;
  std::pmr::vector<CameraRoom> rooms{&allocator};
  std::pmr::vector<CameraMagnet> magnets{&allocator};
  std::pmr::vector<CameraCinematicPoint> cinematics{&allocator};
  bool playingCinematic = false;
  std::string_view activeCinematicId;
  int64_t currentCinematicIndex = 0;
  float cinematicHoldTimer = 0;
  Vector2 viewportSize{};
};
TOVEK_DECLARE_TYPE(CameraNode);

// The one camera that shows advanced cameras, the advanced camera it shows
// and the blend from the pose it had at the last switch. Process-wide.
struct AdvancedCameraNode;
struct Camera_Host {
  NodeRef camera;  // the hosting CameraNode
  NodeRef active;  // the AdvancedCameraNode shown
  Vector2 fromPosition{};
  float fromZoom = 0;
  float fromRotation = 0;
  float blendElapsed = 0;
  float blendDuration = 0;
  Ease blendEase = Ease::Linear;
};
extern Camera_Host host;

// Makes a current camera in the scene's node arena, makes it the scene's
// camera and adds it under `parent` (the root when nil).
CameraNode* CameraNode_Create(Scene* scene, std::string_view name, Node* parent, GameContext* ctx = nullptr);
// Vertical, Horizontal and Random: the shake a camera starts with.
BitSet<CameraShakeType> Camera_DefaultShakeTypes();
// Defaults, empty lists and the procedure fields of a camera.
void CameraNode_Init(CameraNode* camera);

void CameraNode_Update(Node* node, GameContext* ctx, float dt);
void CameraNode_Ready(Node* node, GameContext* ctx);
// Forgets the camera as its scene's camera and empties its lists.
void CameraNode_Destroy(Node* node, GameContext* ctx);

// Looks `followTarget` up relative to the camera once it names a node other
// than the camera, and starts following it from where it stands.
void CameraNode_ResolveFollowTarget(CameraNode* camera, GameContext* ctx);
// Follows `followed` (its path kept in `followTarget`); with either argument
// nil the camera follows nothing and a single-target camera turns static.
void CameraNode_SetFollowTarget(CameraNode* camera, NodeManager* manager, Node* followed);

// The 2D view of the camera over a screen of `size` (its centre is the
// offset unless the camera has a custom one), its shake scaled by
// `screenShake`, snapped with Pixel_SnapCamera.
Camera2D CameraNode_View(const CameraNode* camera, float screenShake, Vector2 size = Vector2{1280, 720});
// The player's screen-shake factor of the context's game; 1 without one.
float Camera_ScreenShake(const GameContext* ctx);

// One axis of a critically damped follow: the new value, `velocity` updated.
float Camera_SmoothDamp(float* velocity, float current, float target, float smoothTime, float maxSpeed, float dt);
// The same with a smoothing time that shortens as the speed grows.
float Camera_AdaptiveSmoothDamp(float* velocity, float current, float target, float dt);
// One step of a spring of stiffness `k` and damping 2·ratio·√k pulling
// `position` towards `target`, solved exactly over `dt`, so it stays finite
// for every ratio and step and settles for any ratio above 0.
void Camera_SpringStep(float* position, float* velocity, float target, float k, float ratio, float dt);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks CAMERA_NODE_KIND;
