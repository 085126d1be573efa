/*
 * Lua bindings for cameras, advanced cameras, paths and path followers, each one reading or
 * writing node fields directly. Each camera operation is written once as a Camera_Op that receives
 * the camera and the index of its first own argument. camera_global passes the current scene's
 * live camera with arguments starting at 1, and camera_method passes the receiver at argument 1
 * with arguments starting at 2, so the `Camera` table and the node methods share one body. With no
 * camera, setters change nothing and getters push neutral values. Path and follower methods also
 * check the receiver's kind and return nothing or zeros when the check fails.
 */
#include "engine/render/lua_camera.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <lua.hpp>
#include <raylib.h>
#include <raymath.h>

#include "engine/base/numbers.h"
#include "engine/core/game_api.h"
#include "engine/core/game_context.h"
#include "engine/core/scene.h"
#include "engine/lua54/lua_args.h"
#include "engine/render/advanced_camera_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/path_follow_node.h"
#include "engine/render/path_node.h"
#include "engine/render/visual_support.h"
#include "engine/script/script_manager.h"

namespace {

// ---- Where the camera comes from ----------------------------------------------

GameContext* state_context(lua_State* L) {
  // Null when the state has no script manager, so callers must accept a null context.
  ScriptManager* manager = ScriptManager_FromState(L);
  return manager ? &manager->context : nullptr;
}

CameraNode* scene_camera(lua_State* L) {
  // Without a scene, without a camera, or with a camera that is no longer alive, the result is
  // null, and every operation then takes its no-camera branch.
  Scene* scene = Lua_SceneOf(L);
  CameraNode* camera = scene ? scene->camera : nullptr;
  return camera && Node_IsAlive(camera) ? camera : nullptr;
}

// lua_tonumberx gives 0 for a value that is not a number or a numeric string, so a bad argument
// reads as 0.
float number_at(lua_State* L, int index) { return Float_Narrow(lua_tonumberx(L, index, nullptr)); }

// An operation on a camera whose own arguments start at `a`; the camera is
// nil when there is none.
using Camera_Op = int (*)(lua_State* L, CameraNode* camera, int a);

// Wrapper for the global `Camera` table: Camera.set_zoom(2) reads the zoom at index 1.
template <Camera_Op Op>
int camera_global(lua_State* L) {
  return Op(L, scene_camera(L), 1);
}

// Wrapper for node methods: camera:set_zoom(2) has the receiver at index 1 and the zoom at index
// 2. The camera is null when the receiver is not a camera node.
template <Camera_Op Op>
int camera_method(lua_State* L) {
  return Op(L, Node_As<CameraNode>(Lua_NodeArg(L, 1)), 2);
}

// ---- The shared operations -----------------------------------------------------

int op_get_target_position(lua_State* L, CameraNode* c, int) {
  // Always two values, (0, 0) when there is no camera.
  return c ? Lua_PushPair(L, c->targetPosition.x, c->targetPosition.y) : Lua_PushPair(L, 0, 0);
}

int op_set_target_position(lua_State* L, CameraNode* c, int a) {
  if (!c) return 0;
  c->targetPosition = arg_xy(L, a);
  // Setting a position by hand leaves multi-target mode in place and switches every other mode to
  // Manual.
  if (c->followMode != CameraFollowMode::MultiTarget) c->followMode = CameraFollowMode::Manual;
  return 0;
}

int op_set_target(lua_State* L, CameraNode* c, int a) {
  if (!c) return 0;
  Node* node = Lua_NodeArg(L, a);
  // An argument that is present but is not a node changes nothing. Nil passes this check and is
  // stored as a reference made from null, with mode and positions left unchanged.
  if (!node && !lua_isnoneornil(L, a)) return 0;
  // The follow target is marked resolved here, so it does not need to be looked up again later.
  c->followResolved = true;
  c->target = NodeRef_Make(node);
  if (node) {
    c->followMode = CameraFollowMode::SingleTarget;
    // The camera aims at the node's position plus the camera's own offset, and the previous
    // position is the node's current one, so both begin from where the node is now.
    c->targetPosition = Vector2Add(node->globalPosition, c->offset);
    c->prevTargetPos = node->globalPosition;
  }
  return 0;
}

// Reads a number option of the table at `index` into `out` when present.
void option(lua_State* L, int index, const char* name, float* out) {
  lua_getfield(L, index, name);
  // Only a real number type overwrites the default. A numeric string, a missing field or any other
  // value leaves `*out` unchanged.
  if (lua_type(L, -1) == LUA_TNUMBER) *out = Float_Narrow(lua_tonumber(L, -1));
  lua_pop(L, 1);
}

CameraTarget group_member(Node* node, Vector2 offset, int64_t priority, Vector2 influence, float radius) {
  CameraTarget member;
  member.node = NodeRef_Make(node);
  // Position and previous position begin equal at the node's current global position.
  member.position = member.prevPosition = node->globalPosition;
  member.offset = offset;
  member.priority = priority;
  member.influence = influence;
  member.radius = radius;
  member.enabled = true;
  return member;
}

int camera_add_target_impl(lua_State* L, CameraNode* c, int a) {
  Node* node = Lua_NodeArg(L, a);
  // Both a camera and a node argument are required. Any option table is read from the next
  // argument.
  if (!c || !node) return 0;
  // Defaults: weight 1 on both axes, radius 50, no offset, priority 0.
  float weight = 1, radius = 50, offsetX = 0, offsetY = 0, priority = 0;
  int options = a + 1;
  bool table = lua_type(L, options) == LUA_TTABLE;
  if (table) option(L, options, "weight", &weight);
  // The per-axis weights start from "weight", so {weight = 2, weight_y = 3} gives x 2 and y 3.
  float weightX = weight, weightY = weight;
  if (table) {
    option(L, options, "weight_x", &weightX);
    option(L, options, "weight_y", &weightY);
    option(L, options, "radius", &radius);
    option(L, options, "offset_x", &offsetX);
    option(L, options, "offset_y", &offsetY);
    option(L, options, "priority", &priority);
  }
  // Finds the first group member whose reference resolves to the node. Members that are dead
  // resolve to something else and never match.
  auto in_group = [c](const Node* n) {
    for (CameraTarget& member : c->targets) {
      if (NodeRef_Resolve(&member.node) == n) return &member;
    }
    return static_cast<CameraTarget*>(nullptr);
  };
  try {
    // When the camera was following one node, that node joins the group first with weight 1,
    // radius 50 and no offset. Adding a second node therefore keeps the first one in view.
    Node* single = NodeRef_Resolve(&c->target);
    if (single && single != node && !in_group(single))
      c->targets.push_back(group_member(single, Vector2{0, 0}, 0, Vector2{1, 1}, 50));
    // Priority is read as a float and truncated toward zero, so 2.7 becomes 2.
    CameraTarget member = group_member(node, Vector2{offsetX, offsetY}, (int64_t)priority, Vector2{weightX, weightY}, radius);
    // Adding a node that is already in the group replaces its settings instead of adding a
    // duplicate.
    if (CameraTarget* existing = in_group(node)) *existing = member;
    else c->targets.push_back(member);
  } catch (const std::bad_alloc&) {
    // If allocation fails, the group may be partly updated and the follow mode is left unchanged.
    return 0;
  }
  // Multi-target mode is set only after the group was updated without failure.
  c->followMode = CameraFollowMode::MultiTarget;
  return 0;
}

int camera_remove_target_impl(lua_State* L, CameraNode* c, int a) {
  Node* node = Lua_NodeArg(L, a);
  if (!c || !node) return 0;
  // Only the first matching member is erased. The loop stops right away because erase invalidates
  // the iterator.
  for (auto it = c->targets.begin(); it != c->targets.end(); ++it) {
    if (NodeRef_Resolve(&it->node) == node) {
      c->targets.erase(it);
      break;
    }
  }
  // Removing the node also clears it as the single target.
  if (NodeRef_Resolve(&c->target) == node) c->target = NodeRef{};
  // An empty group in multi-target mode falls back to Static. Other modes keep their mode even
  // when their single target was just cleared.
  if (c->targets.empty() && c->followMode == CameraFollowMode::MultiTarget) c->followMode = CameraFollowMode::Static;
  return 0;
}

int camera_get_targets_impl(lua_State* L, CameraNode* c, int) {
  // The result is always a table, and it is empty when there is no camera.
  lua_newtable(L);
  if (!c) return 1;
  Node* single = NodeRef_Resolve(&c->target);
  // Outside multi-target mode, a live single target is the only entry. Otherwise the group's
  // members are listed.
  if (c->followMode != CameraFollowMode::MultiTarget && single) {
    push_node_userdata(L, single);
    lua_rawseti(L, -2, 1);
    return 1;
  }
  lua_Integer i = 1;
  for (CameraTarget& member : c->targets) {
    if (Node* node = NodeRef_Resolve(&member.node)) {
      push_node_userdata(L, node);
      // The index grows only for members that resolve, so dead members leave no holes. Three
      // members with the middle one dead give indices 1 and 2.
      lua_rawseti(L, -2, i++);
    }
  }
  return 1;
}

int op_clear_targets(lua_State*, CameraNode* c, int) {
  if (!c) return 0;
  c->targets.clear();
  c->target = NodeRef{};
  // Clearing sets the mode to Static and resets followTarget, in addition to emptying the group
  // and the single target.
  c->followMode = CameraFollowMode::Static;
  c->followTarget = {};
  return 0;
}

int op_get_target(lua_State* L, CameraNode* c, int) {
  push_node_userdata(L, c ? NodeRef_Resolve(&c->target) : nullptr);
  return 1;
}

int op_get_zoom(lua_State* L, CameraNode* c, int) {
  // This is the zoom being approached, not the current eased zoom. It is 1 when there is no
  // camera.
  lua_pushnumber(L, c ? c->targetZoom : 1.0);
  return 1;
}

int op_set_zoom(lua_State* L, CameraNode* c, int a) {
  if (!c) return 0;
  // The upper bound is raised to at least minZoom, so std::clamp always gets lo ≤ hi. For example,
  // with min 0.5 and max 0.2 every zoom becomes 0.5.
  float zoom = std::clamp(number_at(L, a), c->minZoom, std::max(c->minZoom, c->maxZoom));
  c->targetZoom = zoom;
  if (!c->smoothZoom) {
    // Without smoothing, the zoom applies at once and the eased velocity is zeroed, so no motion
    // is left over.
    c->currentZoom = c->zoom = zoom;
    c->currentZoomVelocity = 0;
  }
  return 0;
}

int op_get_offset(lua_State* L, CameraNode* c, int) {
  return c ? Lua_PushPair(L, c->offset.x, c->offset.y) : Lua_PushPair(L, 0, 0);
}

int op_set_offset(lua_State* L, CameraNode* c, int a) {
  if (!c) return 0;
  c->offset = arg_xy(L, a);
  // Without smoothing, the displayed offset jumps straight to the new value.
  if (!c->smoothOffset) c->currentOffset = c->offset;
  return 0;
}

int op_get_rotation(lua_State* L, CameraNode* c, int) {
  // This returns the current rotation, not targetRotation.
  lua_pushnumber(L, c ? c->rotation : 0.0);
  return 1;
}

int op_set_rotation(lua_State* L, CameraNode* c, int a) {
  if (!c) return 0;
  float degrees = number_at(L, a);
  c->targetRotation = degrees;
  if (!c->smoothRotation) {
    // Degrees. Without smoothing, the rotation applies at once and its velocity is reset.
    c->currentRotation = c->rotation = degrees;
    c->currentRotationVelocity = 0;
  }
  return 0;
}

int op_shake(lua_State* L, CameraNode* c, int a) {
  if (!c) return 0;
  c->shakeIntensity = number_at(L, a);
  // The duration defaults to 0.5 when it is not passed. Camera.shake(5) has a top of 1, which is
  // below a + 1 = 2. camera:shake(5) has a top of 2, which is below 3.
  c->shakeDuration = lua_gettop(L) < a + 1 ? 0.5f : number_at(L, a + 1);
  // Every call resets speed, shake types, full trauma, attack and decay, so a new shake replaces
  // the old one instead of adding to it.
  c->shakeSpeed = 15;
  c->shakeTypes = Camera_DefaultShakeTypes();
  c->isShaking = true;
  c->shakeTrauma = 1;
  c->shakeAttack = 0;
  c->shakeDecay = 0.3f;
  c->shakeEndless = false;
  return 0;
}

int op_stop_shake(lua_State*, CameraNode* c, int) {
  if (!c) return 0;
  c->isShaking = false;
  // The shake's accumulated offset, rotation and zoom are zeroed along with elapsed time, so the
  // view goes back to rest at once.
  c->shakeElapsed = 0;
  c->shakeOffset = Vector2{0, 0};
  c->shakeRotation = 0;
  c->shakeZoom = 0;
  return 0;
}

int op_is_shaking(lua_State* L, CameraNode* c, int) {
  lua_pushboolean(L, c && c->isShaking);
  return 1;
}

int op_set_limits(lua_State* L, CameraNode* c, int a) {
  if (!c) return 0;
  // Four numbers are read in pairs: left and right, then top and bottom.
  Vector2 horizontal = arg_xy(L, a), vertical = arg_xy(L, a + 2);
  c->hasLimits = true;
  c->leftLimit = horizontal.x;
  c->rightLimit = horizontal.y;
  c->topLimit = vertical.x;
  c->bottomLimit = vertical.y;
  return 0;
}

int op_clear_limits(lua_State*, CameraNode* c, int) {
  if (c) c->hasLimits = false;
  return 0;
}

// The view the scene is drawn through: centred on the virtual screen.
Camera2D lua_view(lua_State* L, CameraNode* c) {
  GameContext* ctx = state_context(L);
  // The same view the scene is drawn through, including screen shake and the game's virtual size.
  // It works without a context.
  return CameraNode_View(c, Camera_ScreenShake(ctx), Game_VirtualSize(ctx ? ctx->game : nullptr));
}

int op_screen_to_world(lua_State* L, CameraNode* c, int a) {
  Vector2 p = arg_xy(L, a);
  // With no camera, a point maps to itself in both directions.
  if (!c) return Lua_PushPair(L, p.x, p.y);
  Camera2D view = lua_view(L, c);
  Vector2 w = Game_HasWindow() ? GetScreenToWorld2D(p, view)
                               : Vector2Add(Vector2Scale(Vector2Subtract(p, view.offset), 1 / view.zoom), view.target);
  return Lua_PushPair(L, w.x, w.y);
}

int op_world_to_screen(lua_State* L, CameraNode* c, int a) {
  Vector2 p = arg_xy(L, a);
  if (!c) return Lua_PushPair(L, p.x, p.y);
  Camera2D view = lua_view(L, c);
  Vector2 s = Game_HasWindow() ? GetWorldToScreen2D(p, view)
                               : Vector2Add(Vector2Scale(Vector2Subtract(p, view.target), view.zoom), view.offset);
  return Lua_PushPair(L, s.x, s.y);
}

int op_get_visible_world_bounds(lua_State* L, CameraNode* c, int) {
  // The extent is measured against a fixed 1280×720 and divided by zoom. At zoom 2 with target
  // (100, 50), the result is x −220, y −130, w 640, h 360. With no camera it is 0, 0, 1280, 720.
  double x = 0, y = 0, w = 1280, h = 720;
  if (c) {
    Camera2D view = lua_view(L, c);
    w = 1280.0 / view.zoom;
    h = 720.0 / view.zoom;
    x = view.target.x - w / 2;
    y = view.target.y - h / 2;
  }
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  lua_pushnumber(L, w);
  lua_pushnumber(L, h);
  return 4;
}

// Whatever `host.active` resolves to, taken as an advanced camera. The result is null when it
// resolves to nothing or to another kind.
AdvancedCameraNode* shown_advanced() { return Node_As<AdvancedCameraNode>(NodeRef_Resolve(&host.active)); }

int camera_add_trauma(lua_State* L) {
  if (AdvancedCameraNode* shown = shown_advanced())
    shown->trauma = std::clamp(shown->trauma + number_at(L, 1), 0.0f, 1.0f);
  return 0;
}

int camera_get_active(lua_State* L) {
  push_node_userdata(L, shown_advanced());
  return 1;
}

// Every camera operation here is bound through camera_global to the current scene's camera. The
// last two rows act on the shown advanced camera instead.
const Lua_ApiRow CAMERA_MEMBERS[] = {
    {"get_target_position", camera_global<op_get_target_position>},
    {"set_target_position", camera_global<op_set_target_position>},
    {"set_target", camera_global<op_set_target>},
    {"add_target", camera_global<camera_add_target_impl>},
    {"remove_target", camera_global<camera_remove_target_impl>},
    {"clear_targets", camera_global<op_clear_targets>},
    {"get_target", camera_global<op_get_target>},
    {"get_targets", camera_global<camera_get_targets_impl>},
    {"get_zoom", camera_global<op_get_zoom>},
    {"set_zoom", camera_global<op_set_zoom>},
    {"get_offset", camera_global<op_get_offset>},
    {"set_offset", camera_global<op_set_offset>},
    {"get_rotation", camera_global<op_get_rotation>},
    {"set_rotation", camera_global<op_set_rotation>},
    {"shake", camera_global<op_shake>},
    {"stop_shake", camera_global<op_stop_shake>},
    {"is_shaking", camera_global<op_is_shaking>},
    {"set_limits", camera_global<op_set_limits>},
    {"clear_limits", camera_global<op_clear_limits>},
    {"screen_to_world", camera_global<op_screen_to_world>},
    {"world_to_screen", camera_global<op_world_to_screen>},
    {"get_visible_world_bounds", camera_global<op_get_visible_world_bounds>},
    {"add_trauma", camera_add_trauma},
    {"get_active", camera_get_active},
};

// ---- Paths -----------------------------------------------------------------------

PathNode* path_arg(lua_State* L) { return Node_As<PathNode>(Lua_NodeArg(L, 1)); }

// A 1-based point index at argument 2 as a 0-based place; false outside the list.
bool point_index(lua_State* L, const PathNode* path, size_t* out) {
  // For example, with 3 points, index 3 maps to place 2. Index 0, index 4, or a missing or
  // non-integer argument gives false.
  std::optional<int64_t> index = Lua_IntegerArg(L, 2, 0);
  if (!index || *index < 1 || *index > (int64_t)path->points.size()) return false;
  *out = (size_t)(*index - 1);
  return true;
}

// The follower and its parent path when both are what they should be and
// the game shows a scene.
PathNode* followed_path(lua_State* L, PathFollowNode** follower) {
  *follower = Node_As<PathFollowNode>(Lua_NodeArg(L, 1));
  // The path is the follower's parent. The result is null when there is no follower, no scene, or
  // a parent of another kind.
  if (!*follower || !Lua_SceneOf(L)) return nullptr;
  return Node_As<PathNode>((*follower)->parent);
}

}  // namespace

// The members of the `Camera` table, in registration order.
std::span<const Lua_ApiRow> LuaCamera_Members() { return CAMERA_MEMBERS; }

int lua_camera_set_zoom(lua_State* L) { return camera_method<op_set_zoom>(L); }
int lua_camera_get_zoom(lua_State* L) { return camera_method<op_get_zoom>(L); }
int lua_camera_set_target(lua_State* L) { return camera_method<op_set_target>(L); }
int lua_camera_add_target(lua_State* L) { return camera_method<camera_add_target_impl>(L); }
int lua_camera_remove_target(lua_State* L) { return camera_method<camera_remove_target_impl>(L); }
int lua_camera_clear_targets(lua_State* L) { return camera_method<op_clear_targets>(L); }
int lua_camera_get_target(lua_State* L) { return camera_method<op_get_target>(L); }
int lua_camera_get_targets(lua_State* L) { return camera_method<camera_get_targets_impl>(L); }
int lua_camera_set_target_position(lua_State* L) { return camera_method<op_set_target_position>(L); }
int lua_camera_shake(lua_State* L) { return camera_method<op_shake>(L); }
int lua_camera_stop_shake(lua_State* L) { return camera_method<op_stop_shake>(L); }
int lua_camera_is_shaking(lua_State* L) { return camera_method<op_is_shaking>(L); }
int lua_camera_set_limits(lua_State* L) { return camera_method<op_set_limits>(L); }
int lua_camera_clear_limits(lua_State* L) { return camera_method<op_clear_limits>(L); }

int lua_advcam_add_trauma(lua_State* L) {
  if (auto* c = Node_As<AdvancedCameraNode>(Lua_NodeArg(L, 1)))
    c->trauma = std::clamp(c->trauma + number_at(L, 2), 0.0f, 1.0f);
  return 0;
}

int lua_advcam_make_active(lua_State* L) {
  Scene* scene = Lua_SceneOf(L);
  // A missing scene passes a null manager instead of skipping the call.
  if (auto* c = Node_As<AdvancedCameraNode>(Lua_NodeArg(L, 1))) AdvCam_MakeActive(c, scene ? scene->manager : nullptr);
  return 0;
}

int lua_advcam_is_active(lua_State* L) {
  auto* c = Node_As<AdvancedCameraNode>(Lua_NodeArg(L, 1));
  lua_pushboolean(L, c && c->active);
  return 1;
}

int lua_advcam_snap(lua_State* L) {
  if (auto* c = Node_As<AdvancedCameraNode>(Lua_NodeArg(L, 1))) AdvCam_Snap(c, state_context(L));
  return 0;
}

int lua_path_length(lua_State* L) {
  PathNode* path = path_arg(L);
  lua_pushnumber(L, path ? PathNode_Length(path) : 0.0);
  return 1;
}

int lua_path_point_at(lua_State* L) {
  PathNode* path = path_arg(L);
  if (!path) return 0;
  Vector2 local, tangent;
  // The offset at argument 2 is sampled in path-local space. The point is then moved to world
  // space, and the tangent is rotated by the path's global rotation, which is converted from
  // degrees to radians.
  PathNode_SampleLocal(path, number_at(L, 2), &local, &tangent);
  Lua_PushVec2(L, Visual_LocalToWorld(path, local));
  Lua_PushVec2(L, Vector2Rotate(tangent, path->globalRotation * DEG2RAD));
  return 2;
}

int lua_path_closest_offset(lua_State* L) {
  PathNode* path = path_arg(L);
  // A point is read from arguments 2 and 3. Without a path the result is 0.
  lua_pushnumber(L, path ? PathNode_ClosestOffset(path, arg_xy(L, 2)) : 0.0);
  return 1;
}

int lua_path_point_count(lua_State* L) {
  PathNode* path = path_arg(L);
  lua_pushinteger(L, path ? (lua_Integer)path->points.size() : 0);
  return 1;
}

int lua_path_get_point(lua_State* L) {
  PathNode* path = path_arg(L);
  size_t i = 0;
  if (!path || !point_index(L, path, &i)) return 0;
  const Path_Point& point = path->points[i];
  // Three pairs are returned: position, in-handle and out-handle.
  Lua_PushVec2(L, point.pos);
  Lua_PushVec2(L, point.in_);
  Lua_PushVec2(L, point.out);
  return 3;
}

int lua_path_set_point(lua_State* L) {
  PathNode* path = path_arg(L);
  size_t i = 0;
  if (!path || !point_index(L, path, &i)) return 0;
  Path_Point& point = path->points[i];
  point.pos = arg_xy(L, 3);
  // A nil or missing handle keeps its current value. Only the position is always replaced.
  if (!lua_isnoneornil(L, 4)) point.in_ = arg_xy(L, 4);
  if (!lua_isnoneornil(L, 5)) point.out = arg_xy(L, 5);
  return 0;
}

int lua_path_add_point(lua_State* L) {
  PathNode* path = path_arg(L);
  if (!path) return 0;
  // Handles default to zero when they are not given.
  Path_Point point{arg_xy(L, 2), Vector2{0, 0}, Vector2{0, 0}};
  if (!lua_isnoneornil(L, 3)) point.in_ = arg_xy(L, 3);
  if (!lua_isnoneornil(L, 4)) point.out = arg_xy(L, 4);
  try {
    // On allocation failure the point is not added and no error reaches Lua.
    path->points.push_back(point);
  } catch (const std::bad_alloc&) {
  }
  return 0;
}

int lua_path_remove_point(lua_State* L) {
  PathNode* path = path_arg(L);
  size_t i = 0;
  // Erasing shifts later points down, so their 1-based indices drop by one.
  if (path && point_index(L, path, &i)) path->points.erase(path->points.begin() + (ptrdiff_t)i);
  return 0;
}

int lua_path_clear(lua_State* L) {
  if (PathNode* path = path_arg(L)) path->points.clear();
  return 0;
}

int lua_follow_ratio(lua_State* L) {
  PathFollowNode* follower = nullptr;
  PathNode* path = followed_path(L, &follower);
  float total = path ? PathNode_Length(path) : 0.0f;
  // Progress is a distance along the path, so 50 on a path of length 200 gives 0.25. A path of
  // zero length gives 0 instead of dividing by zero.
  lua_pushnumber(L, total > 0 ? follower->progress / total : 0.0);
  return 1;
}

int lua_follow_set_ratio(lua_State* L) {
  PathFollowNode* follower = nullptr;
  PathNode* path = followed_path(L, &follower);
  if (!path) return 0;
  // The ratio is clamped to [0, 1] and turned back into a distance: 0.5 on length 200 gives 100.
  // The follower is placed immediately.
  follower->progress = std::clamp(number_at(L, 2), 0.0f, 1.0f) * PathNode_Length(path);
  PathFollowNode_Place(follower);
  return 0;
}

int lua_follow_restart(lua_State* L) {
  auto* follower = Node_As<PathFollowNode>(Lua_NodeArg(L, 1));
  if (!follower) return 0;
  // Resetting sets progress, direction and finished. The follower is only placed when a scene is
  // shown, while the reset itself happens either way.
  follower->progress = 0;
  follower->direction = 1;
  follower->finished = false;
  if (Lua_SceneOf(L)) PathFollowNode_Place(follower);
  return 0;
}
