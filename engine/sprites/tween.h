#pragma once
// Tweens: one property of one node eased from its value when the tween
// starts to a target over a duration, after an optional delay, repeated and
// back and forth on request, with a script callback at the end. The game
// keeps them in one list and advances them once per frame after the nodes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/sprites/ease.h"

struct ScriptManager;
struct lua_State;

struct Tween {
  uint64_t id = 0;  // unique per game, never 0
  Node* node = nullptr;  // not owned
  // "position", "rotation", "scale", "shader:" + a material parameter, or a
  // reflected property of the node.
  std::string property;
  float from[4] = {};
  float to[4] = {};
  bool started = false;  // `from` has been read
  float duration = 0;
  float elapsed = 0;  // of the current pass
  float delay = 0;    // still to wait before the first pass
  Ease ease = Ease::Linear;
  int64_t loops = 0;  // passes still to run after this one; negative: for ever
  bool yoyo = false;
  bool reversed = false;  // this pass runs from `to` back to `from`
  int onComplete = 0;     // registry reference of a script function; 0 for none
  NodeRef ref;            // `node`'s handle: liveness without a lookup
  // The field written, found when the tween starts (nil for a material
  // parameter or a property that is gone): what a Node_Property needs to
  // write it, kept small for the per-frame walk.
  void* field = nullptr;
  const TypeInfo* fieldType = nullptr;
  Property_Kind fieldKind = Property_Kind::Float;
};

struct Tween_State {
  std::vector<Tween> tweens;  // in creation order
  uint64_t nextId = 0;        // the last id given
  std::vector<Tween> completed;  // scratch of Tween_Update, kept for its storage
};

// Starts a tween of the node's property towards `to` (up to four numbers)
// and gives its id; 0, creating nothing, when the property cannot be read
// (a "shader:" parameter not set yet is tweened from zeros).
uint64_t Tween_To(Tween_State* state, Node* node, std::string_view property, const float to[4], float duration,
                  Ease ease, float delay, int64_t loops, bool yoyo, int onComplete);
// The property's current value as up to four numbers; false for a property
// that cannot be tweened.
bool tween_read(Node* node, std::string_view property, float out[4]);
// Advances every tween by dt: waits, reads `from` on the first pass, writes
// the eased value, repeats or completes; completed tweens' callbacks run
// after all tweens are written, with the node as argument.
void Tween_Update(Tween_State* state, ScriptManager* scripts, float dt);
// Removes the node's tweens (only those of `property` when it is not empty)
// without calling their callbacks; the number removed.
int64_t Tween_CancelNode(Tween_State* state, Node* node, std::string_view property, lua_State* L);
// Removes the tween with that id without calling its callback; false when none.
bool Tween_Cancel(Tween_State* state, uint64_t id, lua_State* L);
bool Tween_IsRunning(const Tween_State* state, uint64_t id);
// Lets go of the tween's callback reference (when a Lua state is given).
void tween_release(Tween* tween, lua_State* L);
// Releases every tween (at the end of the game).
void Tween_Destroy(Tween_State* state, lua_State* L = nullptr);
