// Members of the Lua `Scene` table that change scenes, name the current one
// and find nodes by tag.
#include "engine/lua54/lua_scene.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

#include "engine/base/numbers.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/tags.h"
#include "engine/lua54/lua_args.h"
#include "engine/lua54/lua_node.h"
#include "engine/script/script_manager.h"

namespace {

// Looks the text up first as a key of sceneManager.scenes and only then through
// Game_FindSceneByFile, so a scene whose key equals the text wins over a file match. Null means
// neither lookup found it.
Scene* find_scene(Game* game, const std::string& text) {
  auto it = game->sceneManager.scenes.find(text);
  if (it != game->sceneManager.scenes.end()) return it->second;
  return Game_FindSceneByFile(game, text);
}

// Unknown, misspelled or empty names all fall through to Fade without any report. "wipe" is the
// same as "wipe_left", and "iris" is the same as "circle".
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
  // A non-string first argument or a state with no game returns nothing and reports nothing. Only
  // a name that resolves to no scene is reported.
  if (lua_type(L, 1) != LUA_TSTRING || !game) return 0;
  std::string name = lua_tostring(L, 1);
  Scene* target = find_scene(game, name);
  if (!target) {
    Script_Problem(SCRIPT_ERROR, "Scene.change_scene: no scene \"%s\" (a scene name, or a scene file listed in the project)",
                   name.c_str());
    return 0;
  }
  // With no options table the scene is switched through nextScene with no transition. A duration
  // of zero or less does the same further down.
  if (!lua_istable(L, 2)) {
    game->sceneManager.nextScene = target;
    return 0;
  }
  lua_getfield(L, 2, "transition");
  Transition_Kind kind = lua_type(L, -1) == LUA_TSTRING ? transition_kind(lua_tostring(L, -1)) : Transition_Kind::Fade;
  lua_pop(L, 1);
  lua_getfield(L, 2, "duration");
  // Any non-number "duration", including a numeric string, gives the default of 0.4.
  float duration = lua_type(L, -1) == LUA_TNUMBER ? Float_Narrow(lua_tonumber(L, -1)) : 0.4f;
  lua_pop(L, 1);
  // Alpha stays 255 whatever the "color" table holds. Only r, g and b are read, from color[1],
  // color[2] and color[3].
  Color color{0, 0, 0, 255};
  lua_getfield(L, 2, "color");
  if (lua_istable(L, -1)) {
    unsigned char* channels[3] = {&color.r, &color.g, &color.b};
    for (int i = 0; i < 3; ++i) {
      lua_rawgeti(L, -1, i + 1);
      // A missing or non-number entry goes through Float_UnitToColorChannel as 0, so {1} sets only
      // the red channel from 1 and gives 0 to green and blue.
      double v = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
      *channels[i] = Float_UnitToColorChannel(v);
      lua_pop(L, 1);
    }
  }
  // Pops the "color" field whether or not it was a table.
  lua_pop(L, 1);
  lua_getfield(L, 2, "loading");
  if (lua_type(L, -1) == LUA_TSTRING) {
    // The name is copied before the pop, because the Lua string may be collected once it leaves
    // the stack.
    std::string loadingName = lua_tostring(L, -1);
    lua_pop(L, 1);
    Scene* screen = find_scene(game, loadingName);
    if (!screen) {
      Script_Problem(SCRIPT_ERROR, "Scene.change_scene: no loading scene \"%s\"", loadingName.c_str());
      // A bad loading scene is reported, but the change still happens as a plain transition to the
      // target.
      Game_ChangeSceneWith(game, target, kind, color, duration);
      return 0;
    }
    lua_getfield(L, 2, "min_time");
    float minTime = lua_type(L, -1) == LUA_TNUMBER ? Float_Narrow(lua_tonumber(L, -1)) : 0.5f;
    lua_pop(L, 1);
    // The duration is raised to at least 0.01, so duration 0 or a negative duration still gives a
    // 0.01 transition on this path.
    Game_ChangeSceneVia(game, target, screen, kind, color, std::max(duration, 0.01f), minTime);
    return 0;
  }
  lua_pop(L, 1);
  if (duration <= 0) {
    game->sceneManager.nextScene = target;
    return 0;
  }
  // Preloading of the target begins before the transition is stored in game->transition, which
  // then drives the switch instead of nextScene.
  Scene_PreloadBegin(game, target);
  game->transition = Scene_Transition{true, kind, color, duration, 0, true, target};
  return 0;
}

int lua_scene_get_name(lua_State* L) {
  Game* game = Lua_GameOf(L);
  Scene* scene = game ? game->sceneManager.currentScene : nullptr;
  // With no game or no current scene this pushes "" rather than nil.
  lua_pushstring(L, scene ? scene->name.c_str() : "");
  return 1;
}

// Always returns a table, and it is empty if the tag argument is missing or the script context has
// no usable scene. The scene comes from the script manager's context, not from
// sceneManager.currentScene.
int lua_scene_find_by_tag(lua_State* L) {
  std::string_view tag;
  bool hasTag = Lua_TextArg(L, 1, &tag);
  lua_newtable(L);
  ScriptManager* manager = ScriptManager_FromState(L);
  Scene* scene = manager ? Script_SceneOf(&manager->context) : nullptr;
  if (!hasTag || !scene || !scene->manager || !scene->rootNode) return 1;
  lua_Integer i = 1;
  for (Node* node : Scene_FindByTag(scene, tag)) {
    push_node_userdata(L, node);
    lua_rawseti(L, -2, i++);
  }
  return 1;
}
