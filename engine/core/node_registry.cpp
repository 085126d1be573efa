#include "engine/core/node_registry.h"

#include <new>

#include "engine/render/advanced_camera_node.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/physics/area_node.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/skeleton/bone_attachment_node.h"
#include "engine/render/camera_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/text/dialogue_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/physics/joint_node.h"
#include "engine/core/kind_support.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/render/light_node.h"
#include "engine/render/line_node.h"
#include "engine/render/material.h"
#include "engine/audio/music_node.h"
#include "engine/physics/navigation_agent_node.h"
#include "engine/physics/navigation_region_node.h"
#include "engine/render/nine_slice_node.h"
#include "engine/core/node_manager.h"
#include "engine/render/parallax_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_follow_node.h"
#include "engine/render/path_node.h"
#include "engine/render/post_effect_node.h"
#include "engine/physics/raycast_node.h"
#include "engine/core/scene.h"
#include "engine/core/script_node.h"
#include "engine/skeleton/skeleton_node.h"
#include "engine/audio/sound_node.h"
#include "engine/sprites/state_machine_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/text/text_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/render/tile_map_node.h"
#include "engine/physics/timer_node.h"
#include "engine/render/trail_node.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_checkbox_node.h"
#include "engine/widgets/ui_container_node.h"
#include "engine/widgets/ui_dropdown_node.h"
#include "engine/widgets/ui_icon_node.h"
#include "engine/widgets/ui_knob_node.h"
#include "engine/widgets/ui_label_node.h"
#include "engine/widgets/ui_list_view_node.h"
#include "engine/widgets/ui_notched_slider_node.h"
#include "engine/widgets/ui_ordered_list_node.h"
#include "engine/widgets/ui_progress_bar_node.h"
#include "engine/widgets/ui_radio_group_node.h"
#include "engine/widgets/ui_separator_node.h"
#include "engine/widgets/ui_slider_node.h"
#include "engine/widgets/ui_tab_container_node.h"
#include "engine/widgets/ui_table_node.h"
#include "engine/widgets/ui_text_input_node.h"
#include "engine/widgets/ui_toggle_switch_node.h"
#include "engine/widgets/ui_toolbar_node.h"
#include "engine/widgets/ui_tree_view_node.h"
#include "engine/widgets/ui_unordered_list_node.h"
#include "engine/widgets/ui_volume_fader_node.h"
#include "engine/widgets/ui_volume_meter_node.h"
#include "engine/widgets/ui_xy_plot_node.h"
#include "engine/physics/visibility_notifier_node.h"
#include "engine/base/text_case.h"

namespace {

constexpr Color WHITE_TINT{255, 255, 255, 255};
constexpr Color UI_TEXT{238, 240, 246, 255};

// Appends texts copied into the node's memory; a list that cannot grow stays short.
void push_texts(Node* node, std::pmr::vector<std::string_view>& list, std::initializer_list<std::string_view> texts) {
  try {
    for (std::string_view text : texts) list.push_back(Node_CopyString(node, text));
  } catch (const std::bad_alloc&) {
  }
}

// --- Core, animation, particle and audio kinds ------------------------------

Node* factory_node(Scene* scene, Node*) { return Kind_New<Node>(scene); }

Node* factory_camera(Scene* scene, Node* parent) { return CameraNode_Create(scene, "Camera", parent); }

Node* factory_script(Scene* scene, Node*) { return Kind_New<ScriptNode>(scene); }

Node* factory_texture(Scene* scene, Node*) {
  auto* node = Kind_New<TextureNode>(scene);
  if (!node) return nullptr;
  node->tint = WHITE_TINT;
  node->render = TextureNode_Render;
  node->onDestroy = TextureNode_Destroy;
  return node;
}

Node* factory_frame_animation(Scene* scene, Node*) {
  auto* node = Kind_New<FrameAnimationNode>(scene);
  if (!node) return nullptr;
  Ticker_Init(&node->ticker);
  node->ticker.framesPerSecond = 12;
  node->ticker.secondsPerFrame = 83333333;  // one twelfth of a second
  node->ticker.callback = FrameAnimationNode_Tick;
  node->ticker.user_data = node;
  node->update = FrameAnimationNode_Update;
  node->render = FrameAnimationNode_Render;
  node->onDestroy = FrameAnimationNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "animation_finished");
  return node;
}

Node* factory_animation_player(Scene* scene, Node*) {
  auto* node = Kind_New<AnimationPlayerNode>(scene, "AnimationPlayer");
  if (!node) return nullptr;
  Ticker_Init(&node->ticker);
  node->ticker.framesPerSecond = 1;
  node->ticker.secondsPerFrame = 1000000000;
  node->fps = 12;
  node->ticker.setFPS(&node->ticker, 12);
  node->ticker.setCallback(&node->ticker, AnimationPlayerNode_Tick, node);
  node->update = AnimationPlayerNode_Update;
  node->render = AnimationPlayerNode_Render;
  node->ready = AnimationPlayerNode_Ready;
  node->onDestroy = AnimationPlayerNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "animation_finished");
  EventSubject_Init(&node->onEvent, node, "animation_event");
  return node;
}

Node* factory_aseprite(Scene* scene, Node* parent) {
  auto* node = Kind_New<AsepriteNode>(scene, "Aseprite");
  if (!node) return nullptr;
  node->autoplay = true;
  node->loop = true;
  node->speed = 1;
  node->tag = -1;
  node->tint = WHITE_TINT;
  node->dir = 1;
  node->update = AsepriteNode_Update;
  node->render = AsepriteNode_Render;
  node->ready = AsepriteNode_Ready;
  node->onDestroy = AsepriteNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "animation_finished");
  EventSubject_Init(&node->onLooped, node, "animation_looped");
  EventSubject_Init(&node->onFrame, node, "frame_changed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_state_machine(Scene* scene, Node*) {
  auto* node = Kind_New<StateMachineNode>(scene, "StateMachine");
  if (!node) return nullptr;
  node->autostart = true;
  node->anyPos = Vector2{-160, 40};
  node->current = -1;
  node->previous = -1;
  node->lastFired = -1;
  node->update = StateMachineNode_Update;
  node->onDestroy = StateMachineNode_Destroy;
  EventSubject_Init(&node->onStateChanged, node, "state_changed");
  return node;
}

Node* factory_particles(Scene* scene, Node*) {
  auto* node = Kind_New<ParticleEmitterNode>(scene, "Particles");
  if (!node) return nullptr;
  node->resource = &node->emitter;
  ParticleEmitter& e = node->emitter;
  e.amount = 100;
  e.lifetime = 2;
  e.position = node->position;
  e.burst = 0.5f;
  e.size = Vector2{5, 5};
  e.scaleStart = Vector2{1, 1};
  e.scaleEnd = Vector2{1, 1};
  e.useColorRamp = true;
  e.colorRamp.stops[0] = ColorStop{0.0f, Color{255, 230, 100, 255}};
  e.colorRamp.stops[1] = ColorStop{0.5f, Color{230, 50, 40, 255}};
  e.colorRamp.stops[2] = ColorStop{1.0f, Color{40, 40, 40, 0}};
  e.colorRamp.count = 3;
  e.particleColor = WHITE_TINT;
  e.colorEnd = WHITE_TINT;
  e.colorVariance = 0;
  e.velocity = 100;
  e.velocityScale = 1;
  e.gravityDirection = Vector2{0, 1};
  e.gravityVelocity = 200;
  e.wind = Vector2{0, 0};
  e.collisionEnabled = false;
  e.elasticity = 0.7f;
  e.emitting = true;
  e.continuous = true;
  e.start = ParticleEmitter_Start;
  e.stop = ParticleEmitter_Stop;
  e.lifetimer = 0;
  e.timer = 0;
  e.head = 0;
  e.count = 0;
  e.emittedInCycle = 0;
  e.cycleStarted = false;
  e.allocator = &node->allocator;
  node->update = ParticleEmitterNode_Update;
  node->render = ParticleEmitterNode_Render;
  Kind_Place(scene, node, nullptr);
  return node;
}

Node* factory_sound(Scene* scene, Node*) {
  auto* node = Kind_New<SoundNode>(scene);
  if (!node) return nullptr;
  node->renderable = false;
  node->volume = 1;
  node->pitch = 1;
  node->voices = 1;
  node->minDistance = 100;
  node->maxDistance = 900;
  node->update = SoundNode_Update;
  node->ready = SoundNode_Ready;
  node->onDestroy = SoundNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "finished");
  return node;
}

Node* factory_music(Scene* scene, Node* parent) {
  auto* node = Kind_New<MusicNode>(scene, "Music");
  if (!node) return nullptr;
  node->volume = 1;
  node->pitch = 1;
  node->pan = 0.5f;
  node->looping = true;
  node->autoplay = false;
  node->isPlaying = false;
  node->isPaused = false;
  node->timeLength = 0;
  node->timePlayed = 0;
  node->fadeVolume = 1;
  node->fadeTarget = 1;
  node->update = MusicNode_Update;
  node->ready = MusicNode_Ready;
  node->onDestroy = MusicNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "finished");
  Kind_Place(scene, node, parent);
  return node;
}

// --- Physics, world, level and visual kinds ---------------------------------

Node* factory_static_body(Scene* scene, Node* parent) { return StaticBodyNode_Create(scene, "StaticBody", parent); }

Node* factory_dynamic_body(Scene* scene, Node* parent) {
  return DynamicBodyNode_Create(scene, "DynamicBody", parent);
}

Node* factory_character(Scene* scene, Node* parent) {
  return CharacterMoverNode_Create(scene, "CharacterMover", parent);
}

Node* factory_area(Scene* scene, Node* parent) { return AreaNode_Create(scene, "Area", parent); }

Node* factory_raycast(Scene* scene, Node* parent) { return RaycastNode_Create(scene, "Raycast", parent); }

Node* factory_visibility(Scene* scene, Node* parent) {
  auto* node = Kind_New<VisibilityNotifierNode>(scene, "VisibilityNotifier");
  if (!node) return nullptr;
  node->size = Vector2{64, 64};
  node->renderable = true;
  node->drawBounds = VisibilityNotifierNode_DrawBounds;
  node->onDestroy = VisibilityNotifierNode_Destroy;
  EventSubject_Init(&node->onEntered, node, "screen_entered");
  EventSubject_Init(&node->onExited, node, "screen_exited");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_skeleton(Scene* scene, Node* parent) {
  auto* node = Kind_New<SkeletonNode>(scene, "Skeleton");
  if (!node) return nullptr;
  node->loop = true;
  node->autoplay = true;
  node->speed = 1;
  node->mixTime = 0.15f;
  node->animIndex = -1;
  node->prevAnim = -1;
  node->selectedBone = -1;
  node->tint = WHITE_TINT;
  node->update = SkeletonNode_Update;
  node->render = SkeletonNode_Render;
  node->ready = SkeletonNode_Ready;
  node->onDestroy = SkeletonNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "animation_finished");
  EventSubject_Init(&node->onEvent, node, "skeleton_event");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_bone_attachment(Scene* scene, Node* parent) {
  return BoneAttachmentNode_Create(scene, "BoneAttachment", parent);
}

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

Node* factory_path(Scene* scene, Node* parent) {
  auto* node = Kind_New<PathNode>(scene, "Path");
  if (!node) return nullptr;
  try {
    node->points.push_back(Path_Point{Vector2{-100, 0}, Vector2{0, 0}, Vector2{50, -60}});
    node->points.push_back(Path_Point{Vector2{100, 0}, Vector2{-50, -60}, Vector2{0, 0}});
  } catch (const std::bad_alloc&) {
  }
  node->bakeInterval = 6;
  node->color = Color{125, 211, 252, 255};
  node->bakeAlloc = node->baked.get_allocator().resource();
  node->render = PathNode_Render;
  node->onDestroy = PathNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_nav_region(Scene* scene, Node* parent) {
  auto* node = Kind_New<NavigationRegionNode>(scene, "NavigationRegion");
  if (!node) return nullptr;
  node->size = Vector2{1280, 720};
  node->cellSize = 16;
  node->usePhysics = true;
  node->useTileMaps = true;
  node->useLdtk = true;
  node->renderable = true;
  node->drawBounds = NavigationRegionNode_DrawBounds;
  node->ready = NavigationRegionNode_Ready;
  node->onDestroy = NavigationRegionNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_nav_agent(Scene* scene, Node* parent) {
  auto* node = Kind_New<NavigationAgentNode>(scene, "NavigationAgent");
  if (!node) return nullptr;
  node->speed = 120;
  node->radius = 10;
  node->arriveDistance = 6;
  node->repathInterval = 0.5f;
  node->moveParent = true;
  node->avoidance = true;
  node->update = NavigationAgentNode_Update;
  node->onDestroy = NavigationAgentNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "navigation_finished");
  EventSubject_Init(&node->onUnreachable, node, "target_unreachable");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_path_follow(Scene* scene, Node* parent) {
  auto* node = Kind_New<PathFollowNode>(scene, "PathFollow");
  if (!node) return nullptr;
  node->direction = 1;
  node->rotate = true;
  node->update = PathFollowNode_Update;
  node->onDestroy = PathFollowNode_Destroy;
  EventSubject_Init(&node->onFinished, node, "path_finished");
  EventSubject_Init(&node->onLooped, node, "path_looped");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_ldtk(Scene* scene, Node* parent) {
  auto* node = Kind_New<LdtkLevelNode>(scene, "LdtkLevel");
  if (!node) return nullptr;
  node->scene = scene;
  node->tintColor = WHITE_TINT;
  node->collisionLayer = Node_CopyString(node, "Collisions");
  node->solidValues = Node_CopyString(node, "1");
  node->enablePhysics = true;
  node->spawnEntities = true;
  node->parallax = true;
  node->drawBackground = true;
  node->editorParallax = true;
  node->update = LdtkLevelNode_Update;
  node->render = LdtkLevelNode_Render;
  node->ready = LdtkLevelNode_Ready;
  node->onDestroy = LdtkLevelNode_Destroy;
  EventSubject_Init(&node->onLevelLoaded, node, "level_loaded");
  EventSubject_Init(&node->onEntitySpawned, node, "entity_spawned");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_tilemap(Scene* scene, Node* parent) {
  auto* node = Kind_New<TileMapNode>(scene, "TileMap");
  if (!node) return nullptr;
  node->tileSize[0] = 32;
  node->tileSize[1] = 32;
  node->mapSize[0] = 20;
  node->mapSize[1] = 12;
  node->tint = WHITE_TINT;
  TileMapNode_Layout(node);
  node->render = TileMapNode_Render;
  node->ready = TileMapNode_Ready;
  node->onDestroy = TileMapNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_light(Scene* scene, Node* parent) {
  auto* node = Kind_New<LightNode>(scene, "Light");
  if (!node) return nullptr;
  node->kind = Light_Kind::Point;
  node->color = Color{255, 236, 200, 255};
  node->energy = 1;
  node->radius = 256;
  node->falloff = 2;
  node->spread = 35;
  node->shadows = true;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_joint(Scene* scene, Node* parent) {
  auto* node = Kind_New<JointNode>(scene, "Joint");
  if (!node) return nullptr;
  PhysicsJoint& j = node->joint;
  j = PhysicsJoint_LibraryDefaults();
  j.type = PhysicsJointType::Revolute;
  j.distance.length = 100;
  j.distance.hertz = 4;
  j.distance.dampingRatio = 0.5f;
  j.distance.minLength = 20;
  j.distance.maxLength = 200;
  j.distance.maxMotorForce = 100000;
  j.motor.maxForce = 100000;
  j.motor.maxTorque = 5000000;
  j.mouse.maxForce = 1000;
  j.prismatic.hertz = 4;
  j.prismatic.dampingRatio = 0.5f;
  j.prismatic.lowerTranslation = -100;
  j.prismatic.upperTranslation = 100;
  j.prismatic.maxMotorForce = 100000;
  j.revolute.hertz = 4;
  j.revolute.dampingRatio = 0.5f;
  j.revolute.lowerAngle = -45;
  j.revolute.upperAngle = 45;
  j.revolute.maxMotorTorque = 5000000;
  j.wheel.lowerTranslation = -50;
  j.wheel.upperTranslation = 50;
  j.wheel.maxMotorTorque = 5000000;
  node->debugColor = Color{250, 204, 21, 255};
  node->update = JointNode_Update;
  node->render = JointNode_Render;
  node->onDestroy = JointNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_nine_slice(Scene* scene, Node* parent) {
  auto* node = Kind_New<NineSliceNode>(scene, "NineSlice");
  if (!node) return nullptr;
  node->size = Vector2{200, 100};
  node->marginsLT = Vector2{16, 16};
  node->marginsRB = Vector2{16, 16};
  node->tint = WHITE_TINT;
  node->render = NineSliceNode_Render;
  node->onDestroy = NineSliceNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_parallax(Scene* scene, Node* parent) {
  auto* node = Kind_New<ParallaxNode>(scene, "Parallax");
  if (!node) return nullptr;
  node->factor = Vector2{0.5f, 0.5f};
  node->repeatX = true;
  node->tint = WHITE_TINT;
  node->layer = RenderLayer::Layer1;
  node->update = ParallaxNode_Update;
  node->render = ParallaxNode_Render;
  node->onDestroy = ParallaxNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_line(Scene* scene, Node* parent) {
  auto* node = Kind_New<LineNode>(scene, "Line");
  if (!node) return nullptr;
  try {
    node->points.push_back(Vector2{-60, 0});
    node->points.push_back(Vector2{60, 0});
  } catch (const std::bad_alloc&) {
  }
  node->width = 4;
  node->color = WHITE_TINT;
  node->rounded = true;
  node->render = LineNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_trail(Scene* scene, Node* parent) {
  auto* node = Kind_New<TrailNode>(scene, "Trail");
  if (!node) return nullptr;
  node->lifetime = 0.5f;
  node->width = 12;
  node->color = Color{255, 255, 255, 220};
  node->endColor = Color{255, 255, 255, 0};
  node->minDistance = 4;
  node->emitting = true;
  node->update = TrailNode_Update;
  node->render = TrailNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_post_effect(Scene* scene, Node* parent) {
  auto* node = Kind_New<PostEffectNode>(scene, "PostEffect");
  if (!node) return nullptr;
  Material_SetShader(node, "builtin:vignette");
  Kind_Place(scene, node, parent);
  return node;
}

// --- Text, dialogue and game UI kinds ---------------------------------------

// A UI kind named `name` with the element's base values.
template <typename T>
T* ui_new(Scene* scene, std::string_view name, WidgetType type, Vector2 size) {
  T* node = Kind_New<T>(scene, name);
  if (node) UIElement_Init(node, type, size);
  return node;
}

Node* factory_text(Scene* scene, Node* parent) {
  auto* node = Kind_New<TextNode>(scene, "Text");
  if (!node) return nullptr;
  node->text = Node_CopyString(node, "Text");
  node->layer = RenderLayer::Layer4;
  node->fontSize = 24;
  node->color = WHITE_TINT;
  node->lineSpacing = 1.2f;
  node->richText = true;
  node->update = TextNode_Update;
  node->render = TextNode_Render;
  node->onDestroy = TextNode_Destroy;
  EventSubject_Init(&node->onRevealed, node, "revealed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_dialogue(Scene* scene, Node* parent) {
  auto* node = ui_new<DialogueNode>(scene, "Dialogue", WidgetType::Label, Vector2{900, 170});
  if (!node) return nullptr;
  node->position = Vector2{190, 520};
  node->fontSize = 24;
  node->textColor = UI_TEXT;
  node->speakerColor = Color{250, 204, 21, 255};
  node->panelColor = Color{15, 18, 28, 230};
  node->borderColor = Color{92, 141, 255, 255};
  node->padding = 20;
  node->revealSpeed = 40;
  node->advanceAction = Node_CopyString(node, "confirm");
  node->mode = Dialogue_Mode::Box;
  node->current = -1;
  node->update = DialogueNode_Update;
  node->render = DialogueNode_Render;
  node->onDestroy = DialogueNode_Destroy;
  EventSubject_Init(&node->onLineShown, node, "line_shown");
  EventSubject_Init(&node->onFinished, node, "finished");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_ui_container(Scene* scene, Node* parent) {
  auto* node = ui_new<UIContainerNode>(scene, "Panel", WidgetType::Panel, Vector2{320, 240});
  if (!node) return nullptr;
  node->position = Vector2{0, 0};
  node->globalPosition = Vector2{0, 0};
  node->title = Node_CopyString(node, "Panel");
  node->direction = LayoutDirection::Vertical;
  node->alignment = Alignment::Stretch;
  node->spacing = 8;
  node->paddingTop = node->paddingBottom = node->paddingLeft = node->paddingRight = 14;
  node->drawBackground = true;
  node->drawBorder = true;
  node->showHeader = true;
  node->headerHeight = 36;
  node->backgroundColor = Color{22, 24, 30, 240};
  node->headerColor = Color{28, 32, 42, 255};
  node->borderColor = Color{55, 62, 78, 255};
  node->titleColor = UI_TEXT;
  node->update = UIContainerNode_Update;
  node->render = UIContainerNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_ui_label(Scene* scene, Node* parent) {
  auto* node = ui_new<UILabelNode>(scene, "Label", WidgetType::Label, Vector2{240, 26});
  if (!node) return nullptr;
  node->text = Node_CopyString(node, "Label");
  node->fontSize = 18;
  node->textColor = UI_TEXT;
  node->align = TextAlign::Left;
  node->drawBackground = false;
  node->backgroundColor = Color{30, 32, 38, 200};
  node->render = UILabelNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_ui_button(Scene* scene, Node* parent) {
  auto* node = ui_new<UIButtonNode>(scene, "Button", WidgetType::Button, Vector2{200, 36});
  if (!node) return nullptr;
  node->text = Node_CopyString(node, "Button");
  node->fontSize = 18;
  node->icon = Icon::None;
  node->iconSize = 0;
  node->normalColor = Color{35, 39, 49, 255};
  node->hoverColor = Color{50, 56, 72, 255};
  node->pressedColor = Color{37, 99, 235, 255};
  node->borderColor = Color{75, 83, 102, 255};
  node->textColor = UI_TEXT;
  node->align = TextAlign::Center;
  node->isPressed = false;
  node->wasClicked = false;
  node->update = UIButtonNode_Update;
  node->render = UIButtonNode_Render;
  node->onDestroy = UIButtonNode_Destroy;
  EventSubject_Init(&node->onClick, node, "clicked");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_ui_slider(Scene* scene, Node* parent) {
  auto* node = ui_new<UISliderNode>(scene, "Slider", WidgetType::Slider, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Value");
  node->value = 0.5f;
  node->minValue = 0;
  node->maxValue = 1;
  node->defaultValue = 0.5f;
  node->fineScale = 0.1f;
  node->isInteger = false;
  node->showResetButton = true;
  node->labelWidth = 110;
  node->isDragging = false;
  node->isEditingText = false;
  node->fineModeActive = false;
  node->editLen = 0;
  node->update = UISliderNode_Update;
  node->render = UISliderNode_Render;
  node->onDestroy = UISliderNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_ui_checkbox(Scene* scene, Node* parent) {
  auto* node = ui_new<UICheckboxNode>(scene, "Checkbox", WidgetType::Checkbox, Vector2{260, 26});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Checkbox");
  node->checked = false;
  node->defaultChecked = false;
  node->accentColor = Color{59, 130, 246, 255};
  node->boxSize = 14;
  node->update = UICheckboxNode_Update;
  node->render = UICheckboxNode_Render;
  node->onDestroy = UICheckboxNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_ui_progress(Scene* scene, Node* parent) {
  auto* node = ui_new<UIProgressBarNode>(scene, "ProgressBar", WidgetType::ProgressBar, Vector2{360, 22});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Progress");
  node->value = 0.5f;
  node->minValue = 0;
  node->maxValue = 1;
  node->fillColor = Color{16, 185, 129, 255};
  node->direction = ProgressBarDirection::Horizontal;
  node->showText = true;
  node->render = UIProgressBarNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_textinput(Scene* scene, Node* parent) {
  auto* node = ui_new<UITextInputNode>(scene, "TextInput", WidgetType::TextInput, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Input");
  node->placeholder = Node_CopyString(node, "Enter text...");
  node->labelWidth = 130;
  node->maxLength = 64;
  node->textLen = 0;
  node->update = UITextInputNode_Update;
  node->render = UITextInputNode_Render;
  node->onDestroy = UITextInputNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  EventSubject_Init(&node->onSubmit, node, "submitted");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_dropdown(Scene* scene, Node* parent) {
  auto* node = ui_new<UIDropdownNode>(scene, "Dropdown", WidgetType::Dropdown, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Select");
  push_texts(node, node->items, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->defaultIndex = 0;
  node->labelWidth = 130;
  node->isOpen = false;
  node->hoveredItemIndex = -1;
  node->update = UIDropdownNode_Update;
  node->render = UIDropdownNode_Render;
  node->onDestroy = UIDropdownNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_radiogroup(Scene* scene, Node* parent) {
  auto* node = ui_new<UIRadioGroupNode>(scene, "RadioGroup", WidgetType::RadioGroup, Vector2{360, 82});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Option");
  node->labelWidth = 110;
  push_texts(node, node->options, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->defaultIndex = 0;
  node->hoveredOption = -1;
  node->horizontal = false;
  node->update = UIRadioGroupNode_Update;
  node->render = UIRadioGroupNode_Render;
  node->onDestroy = UIRadioGroupNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_toggleswitch(Scene* scene, Node* parent) {
  auto* node = ui_new<UIToggleSwitchNode>(scene, "ToggleSwitch", WidgetType::ToggleSwitch, Vector2{140, 24});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Toggle");
  node->active = false;
  node->update = UIToggleSwitchNode_Update;
  node->render = UIToggleSwitchNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_knob(Scene* scene, Node* parent) {
  auto* node = ui_new<UIKnobNode>(scene, "Knob", WidgetType::Knob, Vector2{64, 80});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Volume");
  node->value = 50;
  node->minValue = 0;
  node->maxValue = 100;
  node->defaultValue = 50;
  node->format = Node_CopyString(node, "%.1f");
  node->update = UIKnobNode_Update;
  node->render = UIKnobNode_Render;
  node->onDestroy = UIKnobNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_notchedslider(Scene* scene, Node* parent) {
  auto* node = ui_new<UINotchedSliderNode>(scene, "NotchedSlider", WidgetType::NotchedSlider, Vector2{360, 48});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Detents");
  node->value = 0;
  node->minValue = 0;
  node->maxValue = 4;
  node->numNotches = 5;
  node->snapToNotches = true;
  node->orientation = SliderOrientation::Horizontal;
  node->update = UINotchedSliderNode_Update;
  node->render = UINotchedSliderNode_Render;
  node->onDestroy = UINotchedSliderNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_volumefader(Scene* scene, Node* parent) {
  auto* node = ui_new<UIVolumeFaderNode>(scene, "VolumeFader", WidgetType::VolumeFader, Vector2{96, 320});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Master");
  node->valueDb = 0;
  node->minDb = -60;
  node->maxDb = 6;
  node->defaultDb = 0;
  node->update = UIVolumeFaderNode_Update;
  node->render = UIVolumeFaderNode_Render;
  node->onDestroy = UIVolumeFaderNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_volumemeter(Scene* scene, Node* parent) {
  auto* node = ui_new<UIVolumeMeterNode>(scene, "VolumeMeter", WidgetType::VolumeMeter, Vector2{120, 320});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "VU");
  node->levelL = -60;
  node->levelR = -120;
  node->minDb = -60;
  node->maxDb = 3;
  node->orientation = MeterOrientation::Vertical;
  node->update = UIVolumeMeterNode_Update;
  node->render = UIVolumeMeterNode_Render;
  node->onDestroy = UIVolumeMeterNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_separator(Scene* scene, Node* parent) {
  auto* node = ui_new<UISeparatorNode>(scene, "Separator", WidgetType::Separator, Vector2{360, 10});
  if (!node) return nullptr;
  node->label = {};
  node->lineColor = Color{62, 68, 82, 255};
  node->render = UISeparatorNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_xyplot(Scene* scene, Node* parent) {
  auto* node = ui_new<UIXYPlotNode>(scene, "Plot", WidgetType::XYPlot, Vector2{380, 180});
  if (!node) return nullptr;
  node->title = Node_CopyString(node, "Signal vs Time");
  node->xLabel = Node_CopyString(node, "X Axis");
  node->series1Name = Node_CopyString(node, "Series A");
  node->series2Name = Node_CopyString(node, "Series B");
  node->xMin = 0;
  node->xMax = 10;
  node->yMin = -1.5f;
  node->yMax = 1.5f;
  node->autoScaleX = false;
  node->autoScaleY = false;
  node->showGrid = true;
  node->showPoints = true;
  node->showCrosshair = true;
  node->lineColor = Color{59, 130, 246, 255};
  node->secondaryLineColor = Color{245, 158, 11, 255};
  node->gridColor = Color{40, 44, 55, 255};
  node->update = UIXYPlotNode_Update;
  node->render = UIXYPlotNode_Render;
  node->onDestroy = UIXYPlotNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_listview(Scene* scene, Node* parent) {
  auto* node = ui_new<UIListViewNode>(scene, "ListView", WidgetType::ListView, Vector2{200, 160});
  if (!node) return nullptr;
  push_texts(node, node->items, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->scroll = Vector2{0, 0};
  node->itemHeight = 24;
  node->update = UIListViewNode_Update;
  node->render = UIListViewNode_Render;
  node->onDestroy = UIListViewNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_treeview(Scene* scene, Node* parent) {
  auto* node = ui_new<UITreeViewNode>(scene, "TreeView", WidgetType::TreeView, Vector2{220, 200});
  if (!node) return nullptr;
  node->selectedId = -1;
  node->scroll = Vector2{0, 0};
  node->itemHeight = 22;
  node->update = UITreeViewNode_Update;
  node->render = UITreeViewNode_Render;
  node->onDestroy = UITreeViewNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_unorderedlist(Scene* scene, Node* parent) {
  auto* node = ui_new<UIUnorderedListNode>(scene, "UnorderedList", WidgetType::UnorderedList, Vector2{320, 220});
  if (!node) return nullptr;
  node->itemHeight = 24;
  node->selectedIndex = 0;
  node->defaultBullet = BulletStyle::Disc;
  node->update = UIUnorderedListNode_Update;
  node->render = UIUnorderedListNode_Render;
  node->onDestroy = UIUnorderedListNode_Destroy;
  EventSubject_Init(&node->onSelect, node, "selected");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_orderedlist(Scene* scene, Node* parent) {
  auto* node = ui_new<UIOrderedListNode>(scene, "OrderedList", WidgetType::OrderedList, Vector2{320, 220});
  if (!node) return nullptr;
  node->startNumber = 1;
  node->itemHeight = 24;
  node->selectedIndex = 0;
  node->numbering = NumberingStyle::Decimal;
  node->update = UIOrderedListNode_Update;
  node->render = UIOrderedListNode_Render;
  node->onDestroy = UIOrderedListNode_Destroy;
  EventSubject_Init(&node->onSelect, node, "selected");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_table(Scene* scene, Node* parent) {
  auto* node = ui_new<UITableNode>(scene, "Table", WidgetType::Table, Vector2{540, 280});
  if (!node) return nullptr;
  node->headerHeight = 32;
  node->rowHeight = 28;
  node->selectedRow = 0;
  node->sortColumn = 0;
  node->sortAscending = true;
  node->update = UITableNode_Update;
  node->render = UITableNode_Render;
  node->onDestroy = UITableNode_Destroy;
  EventSubject_Init(&node->onSelectRow, node, "row_selected");
  EventSubject_Init(&node->onSort, node, "sorted");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_icon(Scene* scene, Node* parent) {
  auto* node = ui_new<UIIconNode>(scene, "Icon", WidgetType::Icon, Vector2{28, 28});
  if (!node) return nullptr;
  node->icon = Icon::None;
  node->iconSize = 0;
  node->color = UI_TEXT;
  node->align = TextAlign::Center;
  node->render = UIIconNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_toolbar(Scene* scene, Node* parent) {
  auto* node = ui_new<UIToolbarNode>(scene, "Toolbar", WidgetType::Toolbar, Vector2{600, 42});
  if (!node) return nullptr;
  node->activeToggleId = -1;
  node->buttonSize = Vector2{34, 32};
  node->spacing = 4;
  node->hoveredItemId = -1;
  node->update = UIToolbarNode_Update;
  node->render = UIToolbarNode_Render;
  node->onDestroy = UIToolbarNode_Destroy;
  EventSubject_Init(&node->onItemClick, node, "item_clicked");
  Kind_Place(scene, node, parent);
  return node;
}

Node* factory_tabcontainer(Scene* scene, Node* parent) {
  auto* node = ui_new<UITabContainerNode>(scene, "TabContainer", WidgetType::TabContainer, Vector2{440, 400});
  if (!node) return nullptr;
  node->position = Vector2{100, 80};
  node->globalPosition = Vector2{100, 80};
  node->title = {};
  node->tabDirection = TabDirection::Horizontal;
  node->tabSize = 30;
  node->activeTab = 0;
  node->direction = LayoutDirection::Vertical;
  node->alignment = Alignment::Stretch;
  node->spacing = 8;
  node->paddingTop = 12;
  node->paddingBottom = 12;
  node->paddingLeft = 14;
  node->paddingRight = 14;
  node->drawBackground = true;
  node->drawBorder = true;
  node->backgroundColor = Color{22, 24, 30, 242};
  node->borderColor = Color{55, 62, 78, 255};
  push_texts(node, node->tabNames, {"Tab 1", "Tab 2"});
  node->update = UITabContainerNode_Update;
  node->render = UITabContainerNode_Render;
  node->onDestroy = UITabContainerNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

// --- The table --------------------------------------------------------------

constexpr std::string_view KW_NODE[] = {"node", "empty"};
constexpr std::string_view KW_CAMERA[] = {"camera"};
constexpr std::string_view KW_TIMER[] = {"timer"};
constexpr std::string_view KW_SCRIPT[] = {"script"};
constexpr std::string_view KW_TEXTURE[] = {"texture", "sprite"};
constexpr std::string_view KW_FRAME_ANIMATION[] = {"animationnode", "frameanimation", "animation"};
constexpr std::string_view KW_ANIMATION_PLAYER[] = {"animationplayer"};
constexpr std::string_view KW_ASEPRITE[] = {"aseprite", "ase"};
constexpr std::string_view KW_STATE_MACHINE[] = {"statemachine", "state_machine"};
constexpr std::string_view KW_PARTICLES[] = {"particle", "particles", "particleemitter"};
constexpr std::string_view KW_SOUND[] = {"sound"};
constexpr std::string_view KW_MUSIC[] = {"music"};
constexpr std::string_view KW_STATIC_BODY[] = {"staticbody", "static_body"};
constexpr std::string_view KW_DYNAMIC_BODY[] = {"dynamicbody", "dynamic_body"};
constexpr std::string_view KW_CHARACTER[] = {"charactermover", "character_mover"};
constexpr std::string_view KW_AREA[] = {"area"};
constexpr std::string_view KW_RAYCAST[] = {"raycast"};
constexpr std::string_view KW_VISIBILITY[] = {"visibility", "on screen", "notifier"};
constexpr std::string_view KW_SKELETON[] = {"skeleton", "spine", "dragonbones", "bones", "rig", "cutout"};
constexpr std::string_view KW_BONE_ATTACHMENT[] = {"bone attachment", "attach to bone"};
constexpr std::string_view KW_ADV_CAMERA[] = {"advanced camera", "virtual camera"};
constexpr std::string_view KW_PATH[] = {"path", "curve", "bezier", "route", "rail"};
constexpr std::string_view KW_NAV_REGION[] = {"navigation", "nav region", "navmesh", "pathfinding"};
constexpr std::string_view KW_NAV_AGENT[] = {"nav agent", "agent", "pathfinding agent"};
constexpr std::string_view KW_PATH_FOLLOW[] = {"path follow", "follower", "moving platform"};
constexpr std::string_view KW_LDTK[] = {"ldtk", "ldtklevel"};
constexpr std::string_view KW_TILEMAP[] = {"tilemap"};
constexpr std::string_view KW_LIGHT[] = {"light", "pointlight", "spotlight"};
constexpr std::string_view KW_JOINT[] = {"joint", "physicsjoint"};
constexpr std::string_view KW_TEXT[] = {"text", "label2d", "textlabel"};
constexpr std::string_view KW_DIALOGUE[] = {"dialogue", "dialoguebox"};
constexpr std::string_view KW_NINE_SLICE[] = {"nineslice", "ninepatch"};
constexpr std::string_view KW_PARALLAX[] = {"parallax", "parallaxlayer"};
constexpr std::string_view KW_LINE[] = {"line", "line2d"};
constexpr std::string_view KW_TRAIL[] = {"trail"};
constexpr std::string_view KW_POST_EFFECT[] = {"posteffect", "post_effect"};
constexpr std::string_view KW_UI_CONTAINER[] = {"uicontainer", "uipanel", "uipanelnode"};
constexpr std::string_view KW_UI_LABEL[] = {"uilabel"};
constexpr std::string_view KW_UI_BUTTON[] = {"uibutton"};
constexpr std::string_view KW_UI_SLIDER[] = {"uislider"};
constexpr std::string_view KW_UI_CHECKBOX[] = {"uicheckbox"};
constexpr std::string_view KW_UI_PROGRESS[] = {"uiprogressbar"};
constexpr std::string_view KW_UI_TEXT_INPUT[] = {"uitextinput"};
constexpr std::string_view KW_UI_DROPDOWN[] = {"uidropdown"};
constexpr std::string_view KW_UI_RADIO_GROUP[] = {"uiradiogroup"};
constexpr std::string_view KW_UI_TOGGLE_SWITCH[] = {"uitoggleswitch"};
constexpr std::string_view KW_UI_KNOB[] = {"uiknob"};
constexpr std::string_view KW_UI_NOTCHED_SLIDER[] = {"uinotchedslider"};
constexpr std::string_view KW_UI_VOLUME_FADER[] = {"uivolumefader"};
constexpr std::string_view KW_UI_VOLUME_METER[] = {"uivolumemeter"};
constexpr std::string_view KW_UI_SEPARATOR[] = {"uiseparator"};
constexpr std::string_view KW_UI_XY_PLOT[] = {"uixyplot"};
constexpr std::string_view KW_UI_LIST_VIEW[] = {"uilistview"};
constexpr std::string_view KW_UI_TREE_VIEW[] = {"uitreeview"};
constexpr std::string_view KW_UI_UNORDERED_LIST[] = {"uiunorderedlist"};
constexpr std::string_view KW_UI_ORDERED_LIST[] = {"uiorderedlist"};
constexpr std::string_view KW_UI_TABLE[] = {"uitable"};
constexpr std::string_view KW_UI_ICON[] = {"uiicon"};
constexpr std::string_view KW_UI_TOOLBAR[] = {"uitoolbar"};
constexpr std::string_view KW_UI_TAB_CONTAINER[] = {"uitabcontainer"};

}  // namespace

Node* factory_timer(Scene* scene, Node*) {
  auto* node = Kind_New<TimerNode>(scene);
  if (!node) return nullptr;
  node->renderable = false;
  node->elapsed = 0;
  node->duration = 1000000000;  // one second
  node->loop = false;
  node->running = false;
  node->start = TimerNode_Start;
  node->setDuration = TimerNode_SetDuration;
  node->update = TimerNode_Update;
  node->onDestroy = TimerNode_Destroy;
  EventSubject_Init(&node->onTick, node, "tick");
  EventSubject_Init(&node->onExpire, node, "timeout");
  Kind_Place(scene, node, nullptr);
  return node;
}

#define NODE_TYPE(T, factory, keywords) Node_TypeInfo{#T, TypeId_Of<T>(), factory, keywords}

const Node_TypeInfo NODE_TYPES[NODE_TYPE_COUNT] = {
    NODE_TYPE(Node, factory_node, KW_NODE),
    NODE_TYPE(CameraNode, factory_camera, KW_CAMERA),
    NODE_TYPE(TimerNode, factory_timer, KW_TIMER),
    NODE_TYPE(ScriptNode, factory_script, KW_SCRIPT),
    NODE_TYPE(TextureNode, factory_texture, KW_TEXTURE),
    NODE_TYPE(FrameAnimationNode, factory_frame_animation, KW_FRAME_ANIMATION),
    NODE_TYPE(AnimationPlayerNode, factory_animation_player, KW_ANIMATION_PLAYER),
    NODE_TYPE(AsepriteNode, factory_aseprite, KW_ASEPRITE),
    NODE_TYPE(StateMachineNode, factory_state_machine, KW_STATE_MACHINE),
    NODE_TYPE(ParticleEmitterNode, factory_particles, KW_PARTICLES),
    NODE_TYPE(SoundNode, factory_sound, KW_SOUND),
    NODE_TYPE(MusicNode, factory_music, KW_MUSIC),
    NODE_TYPE(StaticBodyNode, factory_static_body, KW_STATIC_BODY),
    NODE_TYPE(DynamicBodyNode, factory_dynamic_body, KW_DYNAMIC_BODY),
    NODE_TYPE(CharacterMoverNode, factory_character, KW_CHARACTER),
    NODE_TYPE(AreaNode, factory_area, KW_AREA),
    NODE_TYPE(RaycastNode, factory_raycast, KW_RAYCAST),
    NODE_TYPE(VisibilityNotifierNode, factory_visibility, KW_VISIBILITY),
    NODE_TYPE(SkeletonNode, factory_skeleton, KW_SKELETON),
    NODE_TYPE(BoneAttachmentNode, factory_bone_attachment, KW_BONE_ATTACHMENT),
    NODE_TYPE(AdvancedCameraNode, factory_adv_camera, KW_ADV_CAMERA),
    NODE_TYPE(PathNode, factory_path, KW_PATH),
    NODE_TYPE(NavigationRegionNode, factory_nav_region, KW_NAV_REGION),
    NODE_TYPE(NavigationAgentNode, factory_nav_agent, KW_NAV_AGENT),
    NODE_TYPE(PathFollowNode, factory_path_follow, KW_PATH_FOLLOW),
    NODE_TYPE(LdtkLevelNode, factory_ldtk, KW_LDTK),
    NODE_TYPE(TileMapNode, factory_tilemap, KW_TILEMAP),
    NODE_TYPE(LightNode, factory_light, KW_LIGHT),
    NODE_TYPE(JointNode, factory_joint, KW_JOINT),
    NODE_TYPE(TextNode, factory_text, KW_TEXT),
    NODE_TYPE(DialogueNode, factory_dialogue, KW_DIALOGUE),
    NODE_TYPE(NineSliceNode, factory_nine_slice, KW_NINE_SLICE),
    NODE_TYPE(ParallaxNode, factory_parallax, KW_PARALLAX),
    NODE_TYPE(LineNode, factory_line, KW_LINE),
    NODE_TYPE(TrailNode, factory_trail, KW_TRAIL),
    NODE_TYPE(PostEffectNode, factory_post_effect, KW_POST_EFFECT),
    NODE_TYPE(UIContainerNode, factory_ui_container, KW_UI_CONTAINER),
    NODE_TYPE(UILabelNode, factory_ui_label, KW_UI_LABEL),
    NODE_TYPE(UIButtonNode, factory_ui_button, KW_UI_BUTTON),
    NODE_TYPE(UISliderNode, factory_ui_slider, KW_UI_SLIDER),
    NODE_TYPE(UICheckboxNode, factory_ui_checkbox, KW_UI_CHECKBOX),
    NODE_TYPE(UIProgressBarNode, factory_ui_progress, KW_UI_PROGRESS),
    NODE_TYPE(UITextInputNode, factory_textinput, KW_UI_TEXT_INPUT),
    NODE_TYPE(UIDropdownNode, factory_dropdown, KW_UI_DROPDOWN),
    NODE_TYPE(UIRadioGroupNode, factory_radiogroup, KW_UI_RADIO_GROUP),
    NODE_TYPE(UIToggleSwitchNode, factory_toggleswitch, KW_UI_TOGGLE_SWITCH),
    NODE_TYPE(UIKnobNode, factory_knob, KW_UI_KNOB),
    NODE_TYPE(UINotchedSliderNode, factory_notchedslider, KW_UI_NOTCHED_SLIDER),
    NODE_TYPE(UIVolumeFaderNode, factory_volumefader, KW_UI_VOLUME_FADER),
    NODE_TYPE(UIVolumeMeterNode, factory_volumemeter, KW_UI_VOLUME_METER),
    NODE_TYPE(UISeparatorNode, factory_separator, KW_UI_SEPARATOR),
    NODE_TYPE(UIXYPlotNode, factory_xyplot, KW_UI_XY_PLOT),
    NODE_TYPE(UIListViewNode, factory_listview, KW_UI_LIST_VIEW),
    NODE_TYPE(UITreeViewNode, factory_treeview, KW_UI_TREE_VIEW),
    NODE_TYPE(UIUnorderedListNode, factory_unorderedlist, KW_UI_UNORDERED_LIST),
    NODE_TYPE(UIOrderedListNode, factory_orderedlist, KW_UI_ORDERED_LIST),
    NODE_TYPE(UITableNode, factory_table, KW_UI_TABLE),
    NODE_TYPE(UIIconNode, factory_icon, KW_UI_ICON),
    NODE_TYPE(UIToolbarNode, factory_toolbar, KW_UI_TOOLBAR),
    NODE_TYPE(UITabContainerNode, factory_tabcontainer, KW_UI_TAB_CONTAINER),
};

#undef NODE_TYPE

const Node_TypeInfo* Node_TypeInfoByName(std::string_view text) {
  for (const Node_TypeInfo& row : NODE_TYPES) {
    if (Text_EqualFold(text, row.name)) return &row;
    for (std::string_view keyword : row.keywords) {
      if (Text_EqualFold(text, keyword)) return &row;
    }
  }
  return nullptr;
}

Node* Node_CreateByTypeName(Scene* scene, std::string_view typeName, Node* parent) {
  if (!scene || !scene->manager) return nullptr;
  if (!parent) parent = scene->rootNode;
  const Node_TypeInfo* row = Node_TypeInfoByName(typeName);
  Node* node = nullptr;
  if (!row) {
    // Not an error: an unknown kind is a plain node, without a message.
    node = CreateNode<Node>(scene->manager);
    if (!node) return nullptr;
  } else {
    node = row->factory(scene, parent);
    if (!node) return nullptr;
    if (!node->typeId || node->typeId != row->typeId) node->typeId = row->typeId;
  }
  if (node->inTree) {
    // The factory placed it itself, possibly under the root.
    if (node->parent != parent) {
      if (node->parent) RemoveChild(node->parent, node);
      if (parent && parent != node) AddChild(scene->manager, parent, node);
    }
  } else {
    SceneAddNode(scene, node, parent);
  }
  Node* root = scene->rootNode;
  if (root && root->gameContext && !node->gameContext) node->gameContext = root->gameContext;
  return node;
}

std::string_view Node_KindName(const Node* node) {
  if (node && node->typeId) {
    for (const Node_TypeInfo& row : NODE_TYPES) {
      if (row.typeId == node->typeId) return row.name;
    }
  }
  return "Node";
}
