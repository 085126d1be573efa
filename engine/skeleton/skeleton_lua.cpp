/*
 * Binds the skeleton node's script methods. Each takes the node handle as argument 1 and resolves
 * it to a SkeletonNode, then either forwards to the SkeletonNode_* functions or reads the node's
 * fields directly. Calls that need the skeleton data (name lists, bone queries, bone turns,
 * durations) go through loaded_arg, which loads the skeleton on demand. Names always come from
 * argument 2 through name_arg. Each function pushes at most one result.
 */
#include "engine/skeleton/skeleton_lua.h"

#include <lua.hpp>

#include <optional>
#include <string_view>

#include "engine/lua54/lua_args.h"
#include "engine/skeleton/skeleton_node.h"

namespace {

// The result is null for a handle that is not a skeleton node, and every caller checks for null
// before using it.
SkeletonNode* skeleton_arg(lua_State* L) { return Node_As<SkeletonNode>(Lua_NodeArg(L, 1)); }

// A node whose skeleton is loaded, else nil.
SkeletonNode* loaded_arg(lua_State* L) {
  SkeletonNode* node = skeleton_arg(L);
  // skel_ensure may load or reload the data here, so even a read-only query can change the node's
  // loaded state.
  return node && skel_ensure(node) ? node : nullptr;
}

// A name argument: a string or a number's text, empty when missing, cut at
// the first zero byte.
std::string_view name_arg(lua_State* L, int index) {
  std::string_view text = Lua_TextOr(L, index);
  // find gives npos when there is no zero byte, and substr(0, npos) then keeps the whole text.
  return text.substr(0, text.find('\0'));
}

template <typename Item>
int push_names(lua_State* L, std::span<Item> items) {
  // The size hint is capped at 2^20 so a huge list cannot overflow the int cast; the loop still
  // adds every name.
  lua_createtable(L, static_cast<int>(std::min<size_t>(items.size(), 1 << 20)), 0);
  for (size_t i = 0; i < items.size(); ++i) {
    Lua_PushText(L, items[i].name);
    // Lua arrays are 1-based, so item i goes to key i + 1.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// kind 0: animations, 1: skins, 2: bones.
int lua_skel_list(lua_State* L, int kind) {
  SkeletonNode* node = loaded_arg(L);
  if (!node) {
    lua_createtable(L, 0, 0);
    return 1;
  }
  const Skeleton_Data* data = node->data;
  if (kind == 0) return push_names(L, data->animations);
  if (kind == 1) return push_names(L, data->skins);
  return push_names(L, data->bones);
}

// The world position and rotation of the bone named by argument 2.
bool bone_world(lua_State* L, Vector2* position, float* rotation) {
  SkeletonNode* node = loaded_arg(L);
  return node && SkeletonNode_BoneWorld(node, name_arg(L, 2), position, rotation);
}

}  // namespace

int lua_skel_play(lua_State* L) {
  SkeletonNode* node = skeleton_arg(L);
  // A missing or wrongly typed argument 3 means looping, and a missing argument 4 gives -1, which
  // SkeletonNode_Play reads as the node's mixTime. Other types fall back to these defaults rather
  // than being converted.
  bool loop = lua_type(L, 3) == LUA_TBOOLEAN ? lua_toboolean(L, 3) != 0 : true;
  float mix = lua_type(L, 4) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, 4)) : -1.0f;
  lua_pushboolean(L, node && SkeletonNode_Play(node, name_arg(L, 2), loop, mix));
  return 1;
}

int lua_skel_stop(lua_State* L) {
  // Clearing the flag freezes the pose, because SkeletonNode_Update returns early while playing is
  // false; time and animIndex are kept.
  if (SkeletonNode* node = skeleton_arg(L)) node->playing = false;
  return 0;
}

int lua_skel_is_playing(lua_State* L) {
  SkeletonNode* node = skeleton_arg(L);
  lua_pushboolean(L, node && node->playing);
  return 1;
}

int lua_skel_set_skin(lua_State* L) {
  if (SkeletonNode* node = skeleton_arg(L)) SkeletonNode_SetSkin(node, name_arg(L, 2));
  return 0;
}

int lua_skel_animations(lua_State* L) { return lua_skel_list(L, 0); }
int lua_skel_skins(lua_State* L) { return lua_skel_list(L, 1); }
int lua_skel_bones(lua_State* L) { return lua_skel_list(L, 2); }

int lua_skel_bone_position(lua_State* L) {
  Vector2 position;
  float rotation;
  if (bone_world(L, &position, &rotation)) {
    Lua_PushVec2(L, position);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int lua_skel_bone_rotation(lua_State* L) {
  Vector2 position;
  float rotation;
  if (bone_world(L, &position, &rotation)) {
    lua_pushnumber(L, rotation);
  } else {
    lua_pushnil(L);
  }
  return 1;
}

int lua_skel_set_bone_rotation(lua_State* L) {
  SkeletonNode* node = loaded_arg(L);
  std::optional<float> degrees;
  // A non-number argument 3 leaves degrees empty, which hands the bone back to the animations
  // instead of setting it.
  if (lua_type(L, 3) == LUA_TNUMBER) degrees = static_cast<float>(lua_tonumber(L, 3));
  lua_pushboolean(L, node && SkeletonNode_SetBoneRotation(node, name_arg(L, 2), degrees));
  return 1;
}

int lua_skel_duration(lua_State* L) {
  SkeletonNode* node = loaded_arg(L);
  double seconds = 0;
  if (node) {
    // A string argument 2 names the animation; any other value uses the current animIndex. An
    // unknown name or an index of -1 fails the bounds check below and yields 0.
    int64_t index = lua_type(L, 2) == LUA_TSTRING ? Skel_IndexNamed(node->data->animations, name_arg(L, 2))
                                                  : node->animIndex;
    if (index >= 0 && static_cast<size_t>(index) < node->data->animations.size()) {
      seconds = node->data->animations[index].duration;
    }
  }
  lua_pushnumber(L, seconds);
  return 1;
}
