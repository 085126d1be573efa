/*
 * Runs the game's tweens. Tween_To checks that the property can be read and appends a tween with a
 * fresh id. Tween_Update, run once per frame after the node walk, reads the start value on a
 * tween's first active frame, writes eased values and repeats or completes tweens. Completed
 * tweens' script callbacks run only after the list has been compacted. Values go either through a
 * field pointer found when the tween starts or, for "shader:" names, through material parameters.
 * Each Lua callback is a registry reference that tween_release drops on every path that removes a
 * tween. TWEENS_SERVICE ties these calls to the game's start, frame and stop.
 */
#include "engine/sprites/tween.h"

#include <algorithm>

#include <lua.hpp>

#include "engine/core/node.h"
#include "engine/render/material.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/animation_tracks.h"
#include "engine/core/game.h"
#include "engine/core/services.h"

namespace {

constexpr std::string_view SHADER_PREFIX = "shader:";

// Properties named with this prefix address a material parameter rather than a node field.
bool is_shader(std::string_view property) { return property.starts_with(SHADER_PREFIX); }

// The cached field is used when it was found at start; otherwise only a shader parameter is
// written, and a reflected property that was gone at start gets no write.
void tween_write(Tween& tween, const float value[4]) {
  if (tween.field) {
    Node_Property property;
    property.kind = tween.fieldKind;
    property.ptr = tween.field;
    property.typeInfo = tween.fieldType;
    Track_WriteValue(property, value);
  } else if (is_shader(tween.property)) {
    // For example, "shader:glow" sets the parameter "glow".
    std::string_view name = std::string_view(tween.property).substr(SHADER_PREFIX.size());
    Material_SetParam(tween.node, name, {}, value[0], value[1], value[2], value[3]);
  }
}

// The traceback handler is pushed below the function so lua_pcall can use it at index top + 1, and
// the stack goes back to `top` whether the call failed or not.
void call_on_complete(ScriptManager* scripts, Tween& tween) {
  lua_State* L = scripts->L;
  int top = lua_gettop(L);
  lua_pushcfunction(L, lua_traceback_error_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, tween.onComplete);
  push_node_userdata(L, tween.node);
  // A failing callback is reported as a script problem and does not stop the remaining tweens.
  if (lua_pcall(L, 1, 0, top + 1) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    Script_Problem(SCRIPT_ERROR, "[Tween] on_complete: %s", message ? message : "(no message)");
  }
  lua_settop(L, top);
}

}  // namespace

bool tween_read(Node* node, std::string_view property, float out[4]) {
  // Zeroing first means a failed read still leaves defined values in `out`.
  std::fill(out, out + 4, 0.0f);
  if (!node) return false;
  if (is_shader(property)) {
    return Material_GetParam(node, property.substr(SHADER_PREFIX.size()), node->gameContext, out);
  }
  Node_Property prop;
  return Node_TrackProperty(node, property, &prop) && Property_GetTrackValue(prop, out);
}

uint64_t Tween_To(Tween_State* state, Node* node, std::string_view property, const float to[4], float duration,
                  Ease ease, float delay, int64_t loops, bool yoyo, int onComplete) {
  if (!state || !node) return 0;
  float current[4];
  // Only validates the property. A shader parameter that cannot be read yet is still accepted, and
  // the start value is read later, when the tween starts.
  if (!tween_read(node, property, current) && !is_shader(property)) return 0;
  Tween tween;
  // Ids are pre-incremented from 0, so the first is 1 and 0 is free to mean failure.
  tween.id = ++state->nextId;
  tween.node = node;
  tween.ref = NodeRef_Make(node);
  tween.property.assign(property);
  std::copy(to, to + 4, tween.to);
  tween.duration = duration > 0 ? duration : 0;  // NaN too
  // Like duration, a negative or NaN delay becomes 0, because the comparison is false for NaN.
  tween.delay = delay > 0 ? delay : 0;
  tween.ease = ease;
  tween.loops = loops;
  tween.yoyo = yoyo;
  tween.onComplete = onComplete;
  state->tweens.push_back(std::move(tween));
  return state->nextId;
}

void tween_release(Tween* tween, lua_State* L) {
  // The reference is zeroed even without a Lua state, so a later release never unrefs it twice.
  if (L && tween->onComplete != 0) luaL_unref(L, LUA_REGISTRYINDEX, tween->onComplete);
  tween->onComplete = 0;
  tween->property.clear();
}

// Compacts the list in place: surviving tweens slide down to `kept`, and the vector is truncated
// once after the loop.
void Tween_Update(Tween_State* state, ScriptManager* scripts, float dt) {
  if (!state || state->tweens.empty()) return;
  lua_State* L = scripts ? scripts->L : nullptr;
  std::vector<Tween>& completed = state->completed;
  completed.clear();
  std::vector<Tween>& list = state->tweens;
  size_t kept = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    Tween& tween = list[i];
    bool keep = true;
    // A dead node's tween is dropped with its callback released but never called.
    if (!NodeRef_Resolve(&tween.ref)) {
      tween_release(&tween, L);
      keep = false;
    } else if (!tween.node->pausedNow && !(tween.delay > 0 && (tween.delay -= dt) > 0)) {
      if (!tween.started) {
        // The start value is read now, not at creation, so changes made during the delay are where
        // the tween begins.
        tween_read(tween.node, tween.property, tween.from);
        // The node's fields stay where they are while it lives.
        Node_Property property;
        if (!is_shader(tween.property) && Node_TrackProperty(tween.node, tween.property, &property)) {
          tween.field = property.ptr;
          tween.fieldType = property.typeInfo;
          tween.fieldKind = property.kind;
        }
        tween.started = true;
      }
      tween.elapsed += dt;
      // Progress as a fraction of the duration: elapsed 0.5 over 2 s gives 0.25. A zero duration
      // jumps straight to 1 and writes the target.
      float t = tween.duration > 0 ? tween.elapsed / tween.duration : 1.0f;
      float e = Ease_Apply(tween.ease, t);
      // A reversed yoyo pass swaps the ends, so it eases from `to` back to `from`.
      const float* a = tween.reversed ? tween.to : tween.from;
      const float* b = tween.reversed ? tween.from : tween.to;
      float value[4];
      Track_Lerp4(a, b, e, value);
      tween_write(tween, value);
      // Also true for NaN, so a bad value cannot keep a tween running.
      if (!(t < 1)) {
        if (tween.loops != 0) {
          // Negative counts are never decremented and so repeat without end. The elapsed time
          // restarts at 0, which drops any overshoot.
          if (tween.loops > 0) --tween.loops;
          tween.elapsed = 0;
          if (tween.yoyo) tween.reversed = !tween.reversed;
        } else {
          // Moved out; keep is false, so the moved-from slot is overwritten or cut off by the
          // resize.
          completed.push_back(std::move(tween));
          keep = false;
        }
      }
    }
    if (keep) {
      if (kept != i) list[kept] = std::move(tween);
      ++kept;
    }
  }
  list.resize(kept);
  // Callbacks run after the list is final, so one that starts or cancels tweens changes the
  // settled list.
  for (Tween& tween : completed) {
    // A node destroyed earlier this frame, even by another callback, gets no call.
    if (tween.onComplete != 0 && L && NodeRef_Resolve(&tween.ref)) call_on_complete(scripts, tween);
    tween_release(&tween, L);
  }
  completed.clear();
}

int64_t Tween_CancelNode(Tween_State* state, Node* node, std::string_view property, lua_State* L) {
  if (!state || !node) return 0;
  int64_t removed = 0;
  std::vector<Tween>& list = state->tweens;
  // Walks backwards so an erase does not shift an entry that is still to be visited. An empty
  // property matches every tween of the node.
  for (size_t i = list.size(); i-- > 0;) {
    Tween& tween = list[i];
    if (tween.node != node || (!property.empty() && tween.property != property)) continue;
    tween_release(&tween, L);
    list.erase(list.begin() + (ptrdiff_t)i);
    ++removed;
  }
  return removed;
}

bool Tween_Cancel(Tween_State* state, uint64_t id, lua_State* L) {
  if (!state) return false;
  // Ids are unique, so the first match is the only one.
  for (size_t i = 0; i < state->tweens.size(); ++i) {
    if (state->tweens[i].id != id) continue;
    tween_release(&state->tweens[i], L);
    state->tweens.erase(state->tweens.begin() + (ptrdiff_t)i);
    return true;
  }
  return false;
}

bool Tween_IsRunning(const Tween_State* state, uint64_t id) {
  if (!state) return false;
  return std::any_of(state->tweens.begin(), state->tweens.end(), [id](const Tween& t) { return t.id == id; });
}

void Tween_Destroy(Tween_State* state, lua_State* L) {
  if (!state) return;
  // The assignment that follows also resets nextId, so ids start again at 1.
  for (Tween& tween : state->tweens) tween_release(&tween, L);
  *state = Tween_State{};
}

// The game's tweens advance after the update walk; their Lua callbacks are
// released while the Lua state lives.
const Engine_Service TWEENS_SERVICE{
    .name = "tweens",
    .stop = [](Game* game) { Tween_Destroy(&game->tweens, game->scriptManager.L); },
    .afterTree =
        [](Scene*, GameContext* ctx, float dt) {
          // Needs the game for its tween list; the script manager may be null, in which case no
          // callbacks run.
          if (ctx && ctx->game) Tween_Update(&ctx->game->tweens, ctx->scriptManager, dt);
        },
    .newState = []() -> void* { return new Tween_State(); },
    .deleteState = [](void* state) { delete static_cast<Tween_State*>(state); },
    // A parked node's tweens end with it.
    .nodeParked =
        [](Node* node, GameContext* ctx) {
          if (!ctx || !ctx->game) return;
          // An empty property removes all of the node's tweens, and none of their callbacks run.
          Tween_CancelNode(&ctx->game->tweens, node, {}, ctx->scriptManager ? ctx->scriptManager->L : nullptr);
        },
};
