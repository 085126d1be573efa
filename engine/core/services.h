#pragma once
// The engine's services: the subsystems that keep state for the running game
// (fonts, locale, the mixer, physics, lighting, materials, ...). As NODE_TYPES
// does for node kinds, one table names them all; each service defines its row
// in its own folder. The game starts the rows in table order, calls their
// frame hooks at fixed points of the frame, and at its end stops and then
// shuts them down in reverse order. A row's shutdown frees what the service
// holds and puts its state back as a fresh process has it, so the next game
// starts clean.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct Game;
struct GameContext;
struct Node;
struct Render_Camera;
struct Scene;

struct Engine_Service {
  std::string_view name;

  // Lifetime. `start` runs in InitializeGame, in table order. When the game
  // ends, `stop` runs in reverse order while its scenes and the Lua state are
  // still alive; the scenes and the script runtime go next; then `shutdown`
  // runs in reverse order.
  void (*start)(Game* game) = nullptr;
  void (*stop)(Game* game) = nullptr;
  void (*shutdown)(Game* game) = nullptr;

  // Frame hooks, in the order one frame calls them. A nil hook is skipped.
  // With hot reload on, first thing in the frame (frozen frames too).
  void (*reload)(Game* game) = nullptr;
  // The start of a running frame: read the devices, collect finished work.
  void (*poll)(Game* game, float dt) = nullptr;
  // After every poll: hand what was read to the scripts.
  void (*dispatch)(Game* game) = nullptr;
  // Before the game's update procedure, unless the tree is paused.
  void (*step)(Game* game, float dt) = nullptr;
  // Before the scene's update walk (not in frozen frames).
  void (*beforeTree)(Scene* scene, GameContext* ctx, float dt) = nullptr;
  // After the update walk (not in frozen frames).
  void (*afterTree)(Scene* scene, GameContext* ctx, float dt) = nullptr;
  // Before the scene's layers are drawn through a camera in a window; `lit`
  // when one of the layers the camera draws takes the light map.
  void (*prepareDraw)(Scene* scene, GameContext* ctx, const Render_Camera& camera, bool lit) = nullptr;
  // Around the drawing of a node that has a material; `beginMaterial` gives
  // whether it changed the drawing state (then `endMaterial` puts it back).
  bool (*beginMaterial)(Node* node, GameContext* ctx) = nullptr;
  void (*endMaterial)(Node* node) = nullptr;
  // After the last layer that takes the light map.
  void (*composite)() = nullptr;
  // After the scene is drawn: what goes over everything else.
  void (*drawOver)(GameContext* ctx) = nullptr;

  // The state a service keeps in each game record: made when the record is
  // made (value-initialised, as a member would be) and freed with it.
  void* (*newState)() = nullptr;
  void (*deleteState)(void* state) = nullptr;

  // Node and scene events of the core that a service follows.
  // A node's pause state changed during the update walk.
  void (*nodePaused)(Node* node, bool paused) = nullptr;
  // A scene became the shown one (`current`), or another one did.
  void (*sceneShown)(Scene* scene, bool current) = nullptr;
  // A pooled node and its subtree were taken from their pool (`taken`, after
  // being placed) or parked in it.
  void (*nodePooled)(Node* node, bool taken) = nullptr;
  // A live pooled node is being parked: what runs on it stops.
  void (*nodeParked)(Node* node, GameContext* ctx) = nullptr;
  // The drawing half of a scene's frame (RunScene), which also brings every
  // node's world transform up to date.
  void (*drawScene)(Scene* scene, GameContext* ctx, float dt) = nullptr;
  // Loading ahead of a scene: a font warmed in the service's cache.
  void (*warmFont)(const std::string& path, float size, GameContext* ctx) = nullptr;
};

// The engine's rows, each defined beside its service (the core names them
// without including the services).
extern const Engine_Service COMPONENTS_SERVICE;  // scene_files/component.cpp
extern const Engine_Service NODES_SERVICE;       // core/node.cpp
extern const Engine_Service LOCALE_SERVICE;      // project/locale.cpp
extern const Engine_Service FONTS_SERVICE;       // text/text_font.cpp
extern const Engine_Service SAVE_SERVICE;        // project/save.cpp
extern const Engine_Service DECODER_SERVICE;     // core/decoder.cpp
extern const Engine_Service SCENE_FLOW_SERVICE;  // core/scene_flow.cpp
extern const Engine_Service TWEENS_SERVICE;      // sprites/tween.cpp
extern const Engine_Service VISIBILITY_SERVICE;  // physics/visibility_notifier_node.cpp
extern const Engine_Service WIDGETS_SERVICE;     // widgets/ui_focus.cpp
extern const Engine_Service SUBTITLES_SERVICE;   // text/subtitles.cpp
extern const Engine_Service INPUT_SERVICE;       // input/input.cpp
extern const Engine_Service ACCESSIBILITY_SERVICE;  // input/accessibility.cpp
extern const Engine_Service PHYSICS_SERVICE;     // physics/physics_world.cpp
extern const Engine_Service MIXER_SERVICE;       // audio/mixer.cpp
extern const Engine_Service RESOURCES_SERVICE;   // resources/resource_manager.cpp
extern const Engine_Service SKELETONS_SERVICE;     // skeleton/skeleton_cache.cpp
extern const Engine_Service PIXEL_SNAP_SERVICE;    // render/pixel_snap.cpp
extern const Engine_Service TILE_CACHE_SERVICE;  // render/tile_cache.cpp
extern const Engine_Service POST_EFFECTS_SERVICE;  // render/post_effect_node.cpp
extern const Engine_Service PICTURE_SERVICE;       // render/game_picture.cpp
extern const Engine_Service SCENE_DRAW_SERVICE;    // render/scene_draw.cpp
extern const Engine_Service SPRITE_SHADER_SERVICE;  // render/sprite_shader.cpp
extern const Engine_Service LIGHTING_SERVICE;    // render/lighting.cpp
extern const Engine_Service MATERIALS_SERVICE;   // render/material.cpp
extern const Engine_Service ASSETS_SERVICE;      // project/asset_manager.cpp
extern const Engine_Service SCRIPTS_SERVICE;     // script/script_manager.cpp

// The rows in order: the engine's table, then the rows added at run time.
std::span<const Engine_Service* const> Services_Rows();

// Adds a row after the others (a host's own, or a test's); adding one twice
// or nil does nothing. Services_RemoveRow takes it out again.
void Services_AddRow(const Engine_Service* row);
void Services_RemoveRow(const Engine_Service* row);

// Calls a hook of every row that has it, in table order.
template <auto Hook, class... Args>
void Services_Call(Args... args) {
  for (const Engine_Service* row : Services_Rows()) {
    if (row->*Hook) (row->*Hook)(args...);
  }
}

// Calls a hook of every row that has it, in reverse table order.
template <auto Hook, class... Args>
void Services_CallReversed(Args... args) {
  std::span<const Engine_Service* const> rows = Services_Rows();
  for (size_t i = rows.size(); i-- > 0;) {
    if (rows[i]->*Hook) (rows[i]->*Hook)(args...);
  }
}

// A game record's share of a row's state (Engine_Service::newState).
template <class T>
T& Services_NewState(const Engine_Service& row) {
  return *static_cast<T*>(row.newState());
}

// The material hooks around one node's drawing: Services_BeginMaterial gives
// a mark of the rows that began, for Services_EndMaterial (reverse order).
uint64_t Services_BeginMaterial(Node* node, GameContext* ctx);
void Services_EndMaterial(Node* node, uint64_t began);
