// Members of the Lua `Scene` table: finding nodes, the scene's name, ambient
// light and bounds drawing, changing, preloading and reloading scenes, and
// creating nodes and component instances at run time.
#include "engine/script/lua_scene.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

#include "engine/base/numbers.h"
#include "engine/core/game.h"
#include "engine/core/kind_support.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_flow.h"
#include "engine/core/scene_manager.h"
#include "engine/core/script_node.h"
#include "engine/core/tags.h"
#include "engine/physics/area_node.h"
#include "engine/physics/character_mover_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/raycast_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/physics/timer_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/scene_files/component.h"
#include "engine/sprites/texture_node.h"
#include "engine/lua54/lua_args.h"
#include "engine/script/lua_node.h"
#include "engine/script/script_manager.h"

namespace {

// A registered scene name is tried first, and only if none matches is the text looked up as a
// scene file.
Scene* find_scene(Game* game, const std::string& text) {
  auto it = game->sceneManager.scenes.find(text);
  if (it != game->sceneManager.scenes.end()) return it->second;
  return Game_FindSceneByFile(game, text);
}

// The registered scene named exactly `name` (scene files are not looked at).
Scene* registered_scene(Game* game, std::string_view name) {
  auto it = game->sceneManager.scenes.find(std::string(name));
  return it != game->sceneManager.scenes.end() ? it->second : nullptr;
}

// A channel read as 0..1 and stored as a byte.
unsigned char channel_arg(lua_State* L, int index, double absent) {
  // A missing or non-number argument takes the absent value. For example, set_ambient(0.5) gives r
  // from 0.5, g and b from 0, and a from 1.
  return Float_UnitToColorChannel(lua_type(L, index) == LUA_TNUMBER ? lua_tonumber(L, index) : absent);
}

// Makes a node of one of the kinds create_node knows by its own aliases,
// placed under `parent` (`*out` nil when the kind could not be made); false
// for any other type text.
bool create_aliased(Scene* scene, std::string type, std::string_view name, Node* parent, Node** out) {
  // The type text is lower-cased so that "Camera" and "CAMERA" both match the lower-case aliases
  // below.
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return (char)std::tolower(c); });
  auto is = [&](std::initializer_list<std::string_view> aliases) {
    return std::find(aliases.begin(), aliases.end(), type) != aliases.end();
  };
  Node* node = nullptr;
  bool placed = false;
  // Textures get their render and destroy hooks and a white tint. If Kind_New fails, node stays
  // null.
  if (is({"sprite", "texture", "texturenode"})) {
    auto* texture = Kind_New<TextureNode>(scene);
    if (texture) {
      texture->render = TextureNode_Render;
      texture->onDestroy = TextureNode_Destroy;
      texture->tint = KIND_WHITE;
    }
    node = texture;
  } else if (is({"script", "scriptnode"})) {
    node = Kind_New<ScriptNode>(scene);
  } else if (is({"cameranode", "camera"})) {
    auto* camera = Kind_New<CameraNode>(scene);
    if (camera) CameraNode_Init(camera);
    node = camera;
  } else if (is({"particleemitternode", "particle", "particles"})) {
    auto* emitter = Kind_New<ParticleEmitterNode>(scene);
    if (emitter) ParticleEmitterNode_Init(emitter);
    node = emitter;
  } else if (is({"timernode", "timer"})) {
    auto* timer = Kind_New<TimerNode>(scene);
    if (timer) TimerNode_Init(timer);
    node = timer;
  } else if (is({"dynamicbodynode", "dynamicbody", "dynamic_body"})) {
    // These kinds' own create procedures take the name and parent themselves, so placed skips the
    // naming and SceneAddNode below.
    node = DynamicBodyNode_Create(scene, name, parent), placed = true;
  } else if (is({"staticbodynode", "staticbody", "static_body"})) {
    node = StaticBodyNode_Create(scene, name, parent), placed = true;
  } else if (is({"charactermovernode", "charactermover", "character_mover"})) {
    node = CharacterMoverNode_Create(scene, name, parent), placed = true;
  } else if (is({"areanode", "area"})) {
    node = AreaNode_Create(scene, name, parent), placed = true;
  } else if (is({"raycastnode", "raycast"})) {
    node = RaycastNode_Create(scene, name, parent), placed = true;
  } else {
    return false;
  }
  // For the remaining kinds the name is set only when non-empty, and then the node is added under
  // parent.
  if (node && !placed) {
    if (!name.empty()) Node_SetName(node, name);
    SceneAddNode(scene, node, parent);
  }
  *out = node;
  // The result is true even when the node could not be made. A recognised alias therefore never
  // falls through to create_node's other paths.
  return true;
}

// Any unknown name falls back to Fade. "wipe" means wipe_left, and "iris" means circle.
Transition_Kind transition_kind(std::string_view name) {
  if (name == "wipe_left" || name == "wipe") return Transition_Kind::WipeLeft;
  if (name == "wipe_right") return Transition_Kind::WipeRight;
  if (name == "wipe_up") return Transition_Kind::WipeUp;
  if (name == "wipe_down") return Transition_Kind::WipeDown;
  if (name == "circle" || name == "iris") return Transition_Kind::Circle;
  return Transition_Kind::Fade;
}

}  // namespace

int lua_scene_change_scene(lua_State* L) {
  Game* game = Lua_GameOf(L);
  // A name that is not a string, or no game, makes the call do nothing, with no report.
  if (lua_type(L, 1) != LUA_TSTRING || !game) return 0;
  std::string name = lua_tostring(L, 1);
  Scene* target = find_scene(game, name);
  if (!target) {
    Script_Problem(SCRIPT_ERROR, "Scene.change_scene: no scene \"%s\" (a scene name, or a scene file listed in the project)",
                   name.c_str());
    return 0;
  }
  // Without an options table the switch goes through nextScene and plays no transition.
  if (!lua_istable(L, 2)) {
    game->sceneManager.nextScene = target;
    return 0;
  }
  lua_getfield(L, 2, "transition");
  Transition_Kind kind = lua_type(L, -1) == LUA_TSTRING ? transition_kind(lua_tostring(L, -1)) : Transition_Kind::Fade;
  lua_pop(L, 1);
  lua_getfield(L, 2, "duration");
  float duration = lua_type(L, -1) == LUA_TNUMBER ? Float_Narrow(lua_tonumber(L, -1)) : 0.4f;
  lua_pop(L, 1);
  // The colour defaults to opaque black. Only the first three array entries are read, so alpha
  // always stays 255.
  Color color{0, 0, 0, 255};
  lua_getfield(L, 2, "color");
  if (lua_istable(L, -1)) {
    unsigned char* channels[3] = {&color.r, &color.g, &color.b};
    for (int i = 0; i < 3; ++i) {
      lua_rawgeti(L, -1, i + 1);
      // A missing or non-number entry counts as 0. For example, {1} yields pure red.
      double v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
      *channels[i] = Float_UnitToColorChannel(v);
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  lua_getfield(L, 2, "loading");
  if (lua_type(L, -1) == LUA_TSTRING) {
    std::string loadingName = lua_tostring(L, -1);
    lua_pop(L, 1);
    Scene* screen = find_scene(game, loadingName);
    if (!screen) {
      Script_Problem(SCRIPT_ERROR, "Scene.change_scene: no loading scene \"%s\"", loadingName.c_str());
      // When the loading scene is missing, the change still happens with the transition, just
      // without a loading screen.
      Game_ChangeSceneWith(game, target, kind, color, duration);
      return 0;
    }
    lua_getfield(L, 2, "min_time");
    float minTime = lua_type(L, -1) == LUA_TNUMBER ? Float_Narrow(lua_tonumber(L, -1)) : 0.5f;
    lua_pop(L, 1);
    // The duration is raised to at least 0.01 here, so duration 0 still goes through the loading
    // screen instead of switching at once.
    Game_ChangeSceneVia(game, target, screen, kind, color, std::max(duration, 0.01f), minTime);
    return 0;
  }
  lua_pop(L, 1);
  // A duration of zero or less switches immediately, with no preload and no transition.
  if (duration <= 0) {
    game->sceneManager.nextScene = target;
    return 0;
  }
  Scene_PreloadBegin(game, target);
  // Preloading of the target starts first, and then the transition state is filled in with the
  // target scene.
  game->transition = Scene_Transition{true, kind, color, duration, 0, true, target};
  return 0;
}

int lua_scene_get_name(lua_State* L) {
  Game* game = Lua_GameOf(L);
  Scene* scene = game ? game->sceneManager.currentScene : nullptr;
  // An empty string is returned when there is no current scene.
  lua_pushstring(L, scene ? scene->name.c_str() : "");
  return 1;
}

int lua_scene_find_by_tag(lua_State* L) {
  std::string_view tag;
  bool hasTag = Lua_TextArg(L, 1, &tag);
  lua_newtable(L);
  Scene* scene = Lua_SceneOf(L);
  // The result is an empty table for a tag that is not text, or when the scene, its manager or its
  // root is missing.
  if (!hasTag || !scene || !scene->manager || !scene->rootNode) return 1;
  lua_Integer i = 1;
  for (Node* node : Scene_FindByTag(scene, tag)) {
    push_node_userdata(L, node);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

int lua_scene_find_node(lua_State* L) {
  std::string_view name;
  Scene* scene = Lua_SceneOf(L);
  push_node_userdata(L, scene && Lua_TextArg(L, 1, &name) ? Scene_FindNodeByName(scene, name) : nullptr);
  return 1;
}

int lua_scene_set_ambient(lua_State* L) {
  Scene* scene = Lua_SceneOf(L);
  if (!scene) return 0;
  scene->ambient = Color{channel_arg(L, 1, 0), channel_arg(L, 2, 0), channel_arg(L, 3, 0), channel_arg(L, 4, 1)};
  return 0;
}

int lua_scene_get_ambient(lua_State* L) {
  Scene* scene = Lua_SceneOf(L);
  Color c = scene ? scene->ambient : Color{};
  // An all-zero ambient is read as unset and reported as opaque white, so set_ambient(0, 0, 0, 0)
  // reads back as 1, 1, 1, 1.
  if (c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0) c = Color{255, 255, 255, 255};
  const unsigned char channels[4] = {c.r, c.g, c.b, c.a};
  // Each byte is divided by 255. For example, 128 reads as about 0.502.
  for (unsigned char channel : channels) lua_pushnumber(L, channel / 255.0);
  return 4;
}

int lua_scene_preload(lua_State* L) {
  Game* game = Lua_GameOf(L);
  std::string_view name;
  if (!game || !Lua_TextArg(L, 1, &name)) return 0;
  // Only registered names are preloaded, never scene files. An unknown name is ignored silently.
  if (Scene* scene = registered_scene(game, name)) Scene_PreloadBegin(game, scene);
  return 0;
}

int lua_scene_preload_progress(lua_State* L) {
  Game* game = Lua_GameOf(L);
  std::string_view name;
  Scene* scene = game && Lua_TextArg(L, 1, &name) ? registered_scene(game, name) : nullptr;
  // An unknown name or a missing game reports 0.
  lua_pushnumber(L, scene ? Scene_PreloadProgress(game, scene) : 0);
  return 1;
}

int lua_scene_loading_progress(lua_State* L) {
  Game* game = Lua_GameOf(L);
  bool loading = game && game->loading.active;
  // The progress reads as 1 when nothing is loading.
  lua_pushnumber(L, loading ? Scene_PreloadProgress(game, game->loading.target) : 1);
  return 1;
}

int lua_scene_loading_target(lua_State* L) {
  Game* game = Lua_GameOf(L);
  if (game && game->loading.active && game->loading.target) Lua_PushText(L, game->loading.target->name);
  else lua_pushnil(L);
  return 1;
}

int lua_scene_is_transitioning(lua_State* L) {
  Game* game = Lua_GameOf(L);
  lua_pushboolean(L, game && game->transition.active);
  return 1;
}

int lua_scene_reload(lua_State* L) {
  Game* game = Lua_GameOf(L);
  Scene* scene = game ? game->sceneManager.currentScene : nullptr;
  // The current scene is reloaded by changing to its own name, passed as a fresh copy of the
  // string.
  if (scene) ChangeScene_ByName(&game->sceneManager, std::string(scene->name));
  return 0;
}

int lua_scene_get_nodes(lua_State* L) {
  Scene* scene = Lua_SceneOf(L);
  if (!scene || !scene->manager) {
    lua_newtable(L);
    return 1;
  }
  const auto& nodes = scene->manager->nodes;
  // The table is sized for the manager's node count. Null slots are skipped, so the indices stay
  // contiguous from 1.
  lua_createtable(L, (int)nodes.size(), 0);
  lua_Integer i = 1;
  for (Node* node : nodes) {
    if (!node) continue;
    push_node_userdata(L, node);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

int lua_scene_create_node(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  Scene* scene = Lua_SceneOf(L);
  if (!scene || !scene->manager) {
    lua_pushnil(L);
    return 1;
  }
  // The type defaults to "Node". It is tried first as an alias, then as a registered type name,
  // and anything else becomes a plain Node.
  std::string_view typeText = "Node", name;
  Lua_TextArg(L, 1, &typeText);
  bool named = Lua_TextArg(L, 2, &name);
  Node* parent = Lua_NodeArg(L, 3);
  Node* node = nullptr;
  if (create_aliased(scene, std::string(typeText), named ? name : std::string_view{}, parent, &node)) {
    // made and placed by its own kind's procedure
  } else if (Node_TypeInfoByName(typeText)) {
    node = Node_CreateByTypeName(scene, typeText, parent);
    if (node) {
      if (named) Node_SetName(node, name);
      // Only nodes made through the type registry get the game's context assigned here.
      if (manager->game) node->gameContext = &manager->game->gameContext;
    }
  } else if ((node = CreateNode<Node>(scene->manager))) {
    if (named) Node_SetName(node, name);
    SceneAddNode(scene, node, parent);
  }
  push_node_userdata(L, node);
  return 1;
}

int lua_scene_instantiate(lua_State* L) {
  ScriptManager* manager = ScriptManager_FromState(L);
  Scene* scene = Lua_SceneOf(L);
  std::string_view path;
  if (!scene || !Lua_StringArg(L, 1, &path)) {
    lua_pushnil(L);
    return 1;
  }
  Node* parent = Lua_NodeArg(L, 2);
  // The game's context is used when there is a game, and otherwise the script manager's own
  // context.
  GameContext* ctx = manager->game ? &manager->game->gameContext : &manager->context;
  // With no parent argument, the instance goes under the scene's root node.
  Node* root = read_component_instance(scene, path, nullptr, parent ? parent : scene->rootNode, ctx);
  if (!root) {
    luaL_where(L, 1);
    Script_Problem(SCRIPT_WARNING, "%sScene.instantiate: no component \"%.*s\"", lua_tostring(L, -1), (int)path.size(),
                   path.data());
    lua_pop(L, 1);
    lua_pushnil(L);
    return 1;
  }
  // The position is applied after instantiation, read from argument 3 onward.
  if (!lua_isnoneornil(L, 3)) root->position = arg_xy(L, 3);
  push_node_userdata(L, root);
  return 1;
}

int lua_scene_get_draw_bounds(lua_State* L) {
  Scene* scene = Lua_SceneOf(L);
  lua_pushboolean(L, scene && scene->drawBounds);
  return 1;
}

int lua_scene_set_draw_bounds(lua_State* L) {
  // lua_toboolean makes any value other than nil or false turn bounds drawing on.
  if (Scene* scene = Lua_SceneOf(L)) scene->drawBounds = lua_toboolean(L, 1);
  return 0;
}
