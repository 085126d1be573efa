// Running a state machine node: starting and stopping, choosing a transition
// each frame, entering states (hooks, animation, nested machines, history),
// the guards that block a transition and the analysis the editor shows.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <lua.hpp>

#include "engine/base/log.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/state_machine_node.h"

namespace {

// The machines whose start is under way, outermost first: nested machines
// that lead back to one of them form a cycle and are not started again.
std::vector<StateMachineNode*> starting;

// The scene comes through the machine's game context; callers still check it and its manager for
// null before resolving paths.
Scene* machine_scene(StateMachineNode* machine) { return Script_SceneOf(machine->gameContext); }

ScriptManager* machine_scripts(StateMachineNode* machine) {
  // Null when the machine has no game context, which turns every hook and script call below into a
  // no-op.
  return machine->gameContext ? machine->gameContext->scriptManager : nullptr;
}

int64_t state_index(const StateMachineNode* machine, std::string_view name) {
  return StateMachine_FindState(machine, name);
}

// The nested machine a state runs: its `child` path, when that leads to a
// state machine other than this one.
StateMachineNode* child_machine(StateMachineNode* machine, int64_t index) {
  // An index of -1 (no current state) or out of range means no nested machine.
  if (!StateMachine_HasState(machine, index)) return nullptr;
  std::string_view path = machine->states[(size_t)index].child;
  Scene* scene = machine_scene(machine);
  if (path.empty() || !scene || !scene->manager) return nullptr;
  auto* child = Node_As<StateMachineNode>(Node_ResolvePath(scene->manager, machine, path));
  // A `child` path that resolves to the machine itself is refused here; longer loops are caught by
  // the `seen` list in StateMachine_Stop and the `starting` stack.
  return child != machine ? child : nullptr;
}

// Calls a hook method on the machine's script, then on its parent's; each
// is called only while alive, and a missing method is skipped.
void call_hook(StateMachineNode* machine, const std::string& method, const EventValue& value) {
  ScriptManager* scripts = machine_scripts(machine);
  if (!scripts) return;
  // The parent is read before the first call because that call may free the machine, after which
  // its fields must not be read; the parent is then checked alive on its own.
  Node* parent = machine->parent;
  if (Node_IsAlive(machine)) script_call_method(scripts, machine, method, value, machine, true);
  if (parent && Node_IsAlive(parent)) script_call_method(scripts, parent, method, value, parent, true);
}

// Calls `function` on the node's script with self and the optional argument.
SM_Call call_on(ScriptManager* scripts, StateMachineNode* machine, Node* node, std::string_view function,
                const std::string_view* argument) {
  SM_Call out;
  // `called` stays false for a null or dead node, so sm_call_bool falls through to the parent.
  if (!node || !Node_IsAlive(node)) return out;
  auto* instance = static_cast<ScriptInstance*>(node->scriptInstance);
  // A script that is not ready, or has no registry reference, counts as lacking the function.
  if (!instance || !instance->isReady || instance->registryRef == 0) return out;
  lua_State* L = scripts->L;
  int top = lua_gettop(L);
  // The traceback handler sits at index top + 1, which lua_pcall below receives as its message
  // handler.
  lua_pushcfunction(L, lua_traceback_error_handler);
  lua_rawgeti(L, LUA_REGISTRYINDEX, instance->registryRef);
  if (!lua_istable(L, -1)) {
    lua_settop(L, top);
    return out;
  }
  lua_pushlstring(L, function.data(), function.size());
  // Anything but a function under that key counts as absent, and the stack is restored to its
  // height on entry.
  if (lua_gettable(L, -2) != LUA_TFUNCTION) {
    lua_settop(L, top);
    return out;
  }
  // From here on `called` is true even if the call errors, so the parent's function of the same
  // name is not tried.
  out.called = true;
  // Stack now: handler, instance table, function, the table again as self, then the optional
  // argument.
  lua_pushvalue(L, -2);  // self
  if (argument) lua_pushlstring(L, argument->data(), argument->size());
  ScriptInstance* previous = scripts->currentInstance;
  scripts->currentInstance = instance;
  // One result is asked for, with one or two arguments depending on `argument`.
  if (lua_pcall(L, argument ? 2 : 1, 1, top + 1) != LUA_OK) {
    const char* message = lua_tostring(L, -1);
    // The machine's name is read only if it is still alive, since the script may have freed it.
    std::string name(Node_IsAlive(machine) ? machine->name : std::string_view{});
    Script_Problem(SCRIPT_ERROR, "[StateMachine] %s: error in %.*s(): %s", name.c_str(), (int)function.size(),
                   function.data(), message ? message : "(no message)");
  } else {
    // Lua truthiness: only nil and false give false; a returned 0 counts as true.
    out.result = lua_toboolean(L, -1);
  }
  // The previous instance is restored on both the error and the success path.
  scripts->currentInstance = previous;
  lua_settop(L, top);
  return out;
}

uint32_t holding_mask(StateMachineNode* machine, const std::pmr::vector<SM_Condition>& list) {
  uint32_t mask = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    // Bit i marks condition i as holding. Every condition is still evaluated past the 32nd, so its
    // Call scripts still run, but only the first 32 are recorded. Example: [Is_True a, Or, Greater
    // b 2] with a=0, b=3 gives 0b110.
    if (condition_holds(machine, list[i]) && i < 32) mask |= 1u << i;
  }
  return mask;
}

bool is_candidate(const StateMachineNode* machine, const SM_Transition& t, std::string_view current,
                  int64_t* target) {
  // A transition applies when its `from` is the current state's name or "*".
  if (t.from != current && t.from != "*") return false;
  // A transition into the current state is never a candidate, even from "*", so no state re-enters
  // itself.
  if (t.to == current) return false;
  *target = state_index(machine, t.to);
  // A target name that matches no state skips the transition.
  return *target >= 0;
}

// The editor's reading of every way out of the current state; the first way
// that may fire is given back (-1 for none), with its target.
int64_t explain_ways(StateMachineNode* machine, int64_t* target) {
  // Update only calls this after checking that `current` is a valid state.
  const SM_State& current = machine->states[(size_t)machine->current];
  // The leave list's mask and result are computed once and shared by every way.
  machine->leaveMask = holding_mask(machine, current.leaveWhen);
  bool leaveHolds = StateMachine_ListHolds(machine, current.leaveWhen);
  machine->wayCount = 0;
  int64_t fire = -1;
  for (size_t i = 0; i < machine->transitions.size(); ++i) {
    int64_t to = -1;
    const SM_Transition& t = machine->transitions[i];
    if (!is_candidate(machine, t, current.name, &to)) continue;
    bool fromAny = t.from == "*";
    SM_Way way;
    way.transition = (int32_t)i;
    way.mask = holding_mask(machine, t.conditions);
    way.arrow = StateMachine_ListHolds(machine, t.conditions);
    const SM_State& next = machine->states[(size_t)to];
    way.enterMask = holding_mask(machine, next.enterWhen);
    bool enterHolds = StateMachine_ListHolds(machine, next.enterWhen);
    // When the transition's own conditions hold, the full guard decides, including the
    // can_exit_/can_enter_ script calls. Otherwise the block is found with the same checks in the
    // same order but without scripts. A way left at None with `arrow` false is held back only by
    // its own conditions.
    if (way.arrow) {
      way.block = StateMachine_Guard(machine, machine->current, to, fromAny);
    } else if (fromAny && current.noInterrupt) {
      way.block = SM_Block::Not_Interruptible;
    } else if (current.minTime > 0 && current.minTime > machine->timeInState) {
      way.block = SM_Block::Min_Time;
    } else if (!leaveHolds) {
      way.block = SM_Block::Leave_When;
    } else if (!enterHolds) {
      way.block = SM_Block::Enter_When;
    } else {
      way.block = SM_Block::None;
    }
    // Only the first firable way is kept. Later ways are still evaluated for the display, so
    // unlike the plain loop in Update, scripts of all candidates run in this mode.
    if (fire < 0 && way.arrow && way.block == SM_Block::None) {
      fire = (int64_t)i;
      *target = to;
    }
    // Beyond SM_WAYS, ways are still considered for firing but not shown.
    if (machine->wayCount < SM_WAYS) machine->ways[machine->wayCount++] = way;
    // Scripts may have freed the machine or removed its current state; -1 keeps Update from
    // firing.
    if (!Node_IsAlive(machine) || !StateMachine_HasState(machine, machine->current)) return -1;
  }
  return fire;
}

// A reason kept for the history: one already in it is shared, so that a
// long run does not keep copying the same few texts into the node's memory.
std::string_view history_text(StateMachineNode* machine, std::string_view text) {
  for (const SM_Change& change : machine->history) {
    // Unused slots hold a default string_view whose data() is null, so they never match. A reason
    // such as "start" is copied once and then shared.
    if (change.why == text && change.why.data()) return change.why;
  }
  return Node_CopyString(machine, text);
}

}  // namespace

bool StateMachine_ListHolds(StateMachineNode* machine, const std::pmr::vector<SM_Condition>& list) {
  bool group = true;  // the group so far holds
  for (const SM_Condition& condition : list) {
    if (condition.op == SM_Op::Or) {
      // A finished group that holds ends the walk, so later groups, and their Call scripts, are
      // not evaluated.
      if (group) return true;
      group = true;
      continue;
    }
    // Once a group has failed, its remaining conditions are skipped. Example: [a, b, Or, c] with
    // a=1, b=0, c=1 fails at b, resets at Or, then c holds, so the list holds.
    if (group && !condition_holds(machine, condition)) group = false;
  }
  return group;
}

bool condition_holds(StateMachineNode* machine, const SM_Condition& condition) {
  // A missing parameter reads as 0: Is_False holds and Is_True fails for a name never set.
  const SM_Param* param = StateMachine_FindParam(machine, condition.param);
  float x = param ? param->value : 0;
  switch (condition.op) {
    case SM_Op::Is_True:
    // Trigger reads like Is_True; the difference is that sm_fire resets it to 0 when a transition
    // fires.
    case SM_Op::Trigger: return x != 0;
    case SM_Op::Is_False: return x == 0;
    // Equality is exact float comparison.
    case SM_Op::Equal: return x == condition.value;
    case SM_Op::Not_Equal: return x != condition.value;
    case SM_Op::Greater: return x > condition.value;
    case SM_Op::Less: return x < condition.value;
    case SM_Op::Finished: {
      AnimationPlayerNode* player = StateMachine_Player(machine);
      // Finished needs a player, a current state and the player's finishedNotified flag.
      if (!player || !StateMachine_HasState(machine, machine->current) || !player->finishedNotified) return false;
      std::string_view animation = machine->states[(size_t)machine->current].animation;
      // A state with no animation accepts any finished animation; otherwise the player's animation
      // must be the state's own.
      return animation.empty() || AnimationPlayerNode_GetAnimationName(player) == animation;
    }
    // `value` is in seconds. With value 0.5, the condition holds from the first frame where
    // timeInState reaches 0.5.
    case SM_Op::After: return condition.value <= machine->timeInState;
    // A function that is missing or raises an error reads as false.
    case SM_Op::Call: return sm_call_bool(machine, condition.param, nullptr).result;
    // ListHolds consumes Or itself; returning true here lets holding_mask mark Or entries as set.
    case SM_Op::Or: return true;
    default: return false;
  }
}

SM_Call sm_call_bool(StateMachineNode* machine, std::string_view function, const std::string_view* argument) {
  ScriptManager* scripts = machine_scripts(machine);
  // An empty function name is never looked up.
  if (!scripts || !scripts->L || function.empty()) return SM_Call{};
  Node* parent = machine->parent;
  SM_Call own = call_on(scripts, machine, machine, function, argument);
  // The parent is only tried when the machine's own script lacks the function, not when it returns
  // false.
  if (own.called) return own;
  return call_on(scripts, machine, parent, function, argument);
}

AnimationPlayerNode* StateMachine_Player(StateMachineNode* machine) {
  if (!machine) return nullptr;
  // The cached player is reused while it is alive; a dead one is dropped and looked up again.
  if (machine->playerNode && Node_IsAlive(machine->playerNode)) return machine->playerNode;
  machine->playerNode = nullptr;
  AnimationPlayerNode* found = nullptr;
  // An explicit path that resolves to something other than a player gives null, with no fallback
  // to the nearby search.
  if (!machine->player.empty()) {
    Scene* scene = machine_scene(machine);
    if (scene && scene->manager) {
      found = Node_As<AnimationPlayerNode>(Node_ResolvePath(scene->manager, machine, machine->player));
    }
  } else {
    auto first_in = [](const Node* parent) -> AnimationPlayerNode* {
      if (!parent) return nullptr;
      for (Node* child : parent->children) {
        if (auto* player = Node_As<AnimationPlayerNode>(child)) return player;
      }
      return nullptr;
    };
    // Siblings come first through the parent's children, then the machine's own children.
    found = first_in(machine->parent);
    if (!found) found = first_in(machine);
  }
  // A null result is cached as null, so the next call searches again.
  machine->playerNode = found;
  return found;
}

void StateMachine_ClearTrigger(StateMachineNode* machine, const SM_Condition& condition) {
  if (condition.op != SM_Op::Trigger) return;
  // EnsureParam creates a missing parameter, so firing can append parameters.
  if (SM_Param* param = StateMachine_EnsureParam(machine, condition.param)) param->value = 0;
}

SM_Block StateMachine_Guard(StateMachineNode* machine, int64_t from, int64_t to, bool fromAny) {
  if (!machine) return SM_Block::No_Transition;
  bool hasFrom = StateMachine_HasState(machine, from);
  // With no source state (-1), the source checks are skipped.
  if (hasFrom) {
    const SM_State& state = machine->states[(size_t)from];
    if (fromAny && state.noInterrupt) return SM_Block::Not_Interruptible;
    // A minTime of 0 or less never blocks.
    if (state.minTime > 0 && state.minTime > machine->timeInState) return SM_Block::Min_Time;
    if (!StateMachine_ListHolds(machine, state.leaveWhen)) return SM_Block::Leave_When;
  }
  if (!StateMachine_HasState(machine, to)) return SM_Block::No_Transition;
  if (!StateMachine_ListHolds(machine, machine->states[(size_t)to].enterWhen)) return SM_Block::Enter_When;
  // The hooks may change the lists: copy the names first.
  std::string fromName = hasFrom ? std::string(machine->states[(size_t)from].name) : std::string();
  std::string toName(machine->states[(size_t)to].name);
  if (hasFrom) {
    std::string_view argument = toName;
    // Called as can_exit_<from>(to); for example, idle to run calls can_exit_idle("run"). A
    // missing function does not block, but a script error does, since it counts as called with a
    // false result.
    SM_Call exit = sm_call_bool(machine, "can_exit_" + fromName, &argument);
    if (exit.called && !exit.result) return SM_Block::Can_Exit;
  }
  // With no source state, can_enter_ receives an empty name.
  std::string_view argument = fromName;
  SM_Call enter = sm_call_bool(machine, "can_enter_" + toName, &argument);
  if (enter.called && !enter.result) return SM_Block::Can_Enter;
  return SM_Block::None;
}

std::string StateMachine_BlockText(StateMachineNode* machine, SM_Block block, std::string_view from,
                                   std::string_view to, float timeInState) {
  // Copied because string_view data need not be null-terminated for %s.
  std::string f(from), t(to);
  char text[512];
  switch (block) {
    case SM_Block::No_Transition:
      std::snprintf(text, sizeof text, "no transition from %s to %s", f.empty() ? "(none)" : f.c_str(), t.c_str());
      break;
    case SM_Block::Not_Interruptible: std::snprintf(text, sizeof text, "%s can't be interrupted by Any state", f.c_str()); break;
    case SM_Block::Min_Time: {
      float minTime = 0;
      int64_t index = machine ? state_index(machine, from) : -1;
      if (index >= 0) minTime = machine->states[(size_t)index].minTime;
      // With minTime 1.5 and 0.73 s elapsed, this prints "leave after 1.5s (0.73s so far)".
      std::snprintf(text, sizeof text, "%s: leave after %.2gs (%.2fs so far)", f.c_str(), minTime, timeInState);
      break;
    }
    case SM_Block::Leave_When: std::snprintf(text, sizeof text, "%s: its leave conditions don't hold", f.c_str()); break;
    case SM_Block::Enter_When: std::snprintf(text, sizeof text, "%s: its enter conditions don't hold", t.c_str()); break;
    case SM_Block::Can_Exit: std::snprintf(text, sizeof text, "can_exit_%s(\"%s\") said no", f.c_str(), t.c_str()); break;
    case SM_Block::Can_Enter: std::snprintf(text, sizeof text, "can_enter_%s(\"%s\") said no", t.c_str(), f.c_str()); break;
    // None and any unknown value give an empty text.
    default: return {};
  }
  return text;
}

void StateMachine_Stop(StateMachineNode* machine) {
  if (!machine) return;
  machine->running = false;
  // Walk the nested machines the current states run; a chain that leads
  // back to a machine already stopped here ends.
  std::vector<StateMachineNode*> seen{machine};
  StateMachineNode* at = machine;
  // Each level follows only its current state's child; a machine with no valid current state ends
  // the walk.
  while (StateMachineNode* child = child_machine(at, at->current)) {
    if (std::find(seen.begin(), seen.end(), child) != seen.end()) break;
    child->running = false;
    seen.push_back(child);
    at = child;
  }
}

bool StateMachine_Enter(StateMachineNode* machine, int64_t index, std::string_view reason, float blend) {
  if (!machine || !StateMachine_HasState(machine, index)) return false;
  // Names are copied because the hooks may rename or remove states.
  std::string newName(machine->states[(size_t)index].name);
  int64_t old = machine->current;
  std::string oldName =
      StateMachine_HasState(machine, old) ? std::string(machine->states[(size_t)old].name) : std::string();
  // State names stay in the node's memory after a rename or removal, so the
  // history can point at them.
  std::string_view oldView =
      StateMachine_HasState(machine, old) ? machine->states[(size_t)old].name : std::string_view{};
  if (StateMachine_HasState(machine, old)) {
    // on_exit_<old> receives the name of the state being entered.
    call_hook(machine, "on_exit_" + oldName, EventValue{std::string_view(newName)});
    if (!Node_IsAlive(machine)) return false;
    // The old state is looked up again by name because the exit hook may have moved, renamed or
    // removed it; in that case its nested machine is not stopped.
    if (StateMachineNode* child = child_machine(machine, state_index(machine, oldName))) {
      // Stop the chain below without stopping this machine when it loops back.
      bool wasRunning = machine->running;
      StateMachine_Stop(child);
      // Stopping a chain that loops back here would clear this machine's own `running` flag.
      machine->running = wasRunning;
    }
  }
  index = state_index(machine, newName);  // the exit hooks may have edited the states
  // If the target is gone, nothing is entered; the result is only false when the machine died.
  if (index < 0) return Node_IsAlive(machine);
  machine->previous = machine->current;
  machine->current = index;
  // The per-state timer and the editor's live view restart with each entry.
  machine->timeInState = 0;
  machine->wayCount = 0;
  machine->leaveMask = 0;
  SM_Change& change = machine->history[((machine->historyNext % SM_HISTORY) + SM_HISTORY) % SM_HISTORY];
  change.from = oldView;
  change.to = machine->states[(size_t)index].name;
  change.time = machine->timeRunning;
  change.why = history_text(machine, reason);
  machine->historyNext = (machine->historyNext + 1) % SM_HISTORY;
  // historyLen caps at SM_HISTORY, after which the oldest entry is overwritten.
  machine->historyLen = std::min<int64_t>(machine->historyLen + 1, SM_HISTORY);
  // The nested machine starts from its own initial state after the history entry is written and
  // before this state's animation plays.
  if (StateMachineNode* child = child_machine(machine, index)) StateMachine_Start(child, {});
  if (!Node_IsAlive(machine) || !StateMachine_HasState(machine, index)) return Node_IsAlive(machine);
  std::string_view animation = machine->states[(size_t)index].animation;
  if (!animation.empty()) {
    if (AnimationPlayerNode* player = StateMachine_Player(machine)) AnimationPlayerNode_Play(player, animation, blend);
  }
  if (!Node_IsAlive(machine)) return false;
  // on_enter_<new> receives the old state's name, which is empty when starting.
  call_hook(machine, "on_enter_" + newName, EventValue{std::string_view(oldName)});
  if (!Node_IsAlive(machine)) return false;
  Notify(&machine->onStateChanged, machine, EventValue{std::string_view(newName)}, machine->gameContext);
  if (!Node_IsAlive(machine)) return false;
  // The native hook runs last, after the scripts and the signal.
  if (machine->onEnterHook) machine->onEnterHook(machine, newName);
  return Node_IsAlive(machine);
}

void StateMachine_Start(StateMachineNode* machine, std::string_view state) {
  if (!machine) return;
  // Re-entering a machine whose start is under way means nested machines loop back to it.
  if (std::find(starting.begin(), starting.end(), machine) != starting.end()) {
    std::string name(machine->name);
    Log_Warning("State machine %s: its nested machines lead back to it; not started again", name.c_str());
    return;
  }
  machine->running = true;
  // `running` is set before the empty check, so a machine with no states runs with no current
  // state.
  machine->current = machine->previous = machine->lastFired = -1;
  if (machine->states.empty()) return;
  // An unknown name falls back to index 0.
  int64_t index = state_index(machine, state.empty() ? machine->initial : state);
  // Pushed around Enter so that nested Start calls made from it can see this machine.
  starting.push_back(machine);
  StateMachine_Enter(machine, index >= 0 ? index : 0, "start", 0);
  starting.pop_back();
}

void sm_fire(StateMachineNode* machine, int64_t transition, int64_t target) {
  if (!machine || transition < 0 || transition >= (int64_t)machine->transitions.size()) return;
  {
    // Copies: making a missing parameter must not disturb the lists walked.
    const SM_Transition& t = machine->transitions[(size_t)transition];
    std::vector<SM_Condition> triggers(t.conditions.begin(), t.conditions.end());
    if (StateMachine_HasState(machine, machine->current)) {
      const SM_State& from = machine->states[(size_t)machine->current];
      triggers.insert(triggers.end(), from.leaveWhen.begin(), from.leaveWhen.end());
    }
    if (StateMachine_HasState(machine, target)) {
      const SM_State& to = machine->states[(size_t)target];
      triggers.insert(triggers.end(), to.enterWhen.begin(), to.enterWhen.end());
    }
    // Every Trigger in the transition, the source's leave list and the target's enter list is
    // reset, even one in an Or group that did not hold.
    for (const SM_Condition& condition : triggers) StateMachine_ClearTrigger(machine, condition);
  }
  machine->lastFired = transition;
  char reason[32];
  // Numbering is 1-based, so index 2 gives "transition 3". From index 16 on, all share one text,
  // which keeps the history's stored reasons few.
  if (transition < 16) std::snprintf(reason, sizeof reason, "transition %d", (int)transition + 1);
  else std::snprintf(reason, sizeof reason, "transition");
  StateMachine_Enter(machine, target, reason, machine->transitions[(size_t)transition].blend);
}

void StateMachineNode_Update(Node* node, GameContext*, float dt) {
  auto* machine = static_cast<StateMachineNode*>(node);
  if (!machine->running) {
    // Only a never-started machine (current -1) autostarts; Stop leaves `current` as it is, so a
    // stopped machine does not restart on its own.
    if (!machine->autostart || machine->current != -1) return;
    // A machine some other machine's state runs waits for that one.
    if (Scene* scene = machine_scene(machine); scene && scene->manager) {
      for (Node* other : scene->manager->nodes) {
        auto* parent = Node_As<StateMachineNode>(other);
        if (!parent || parent == machine || parent->removing) continue;
        for (size_t i = 0; i < parent->states.size(); ++i) {
          if (child_machine(parent, (int64_t)i) == machine) {
            machine->current = -2;
            return;
          }
        }
      }
    }
    StateMachine_Start(machine, {});
    return;
  }
  // Timers advance before evaluation, so After and minTime compare against this frame's time.
  machine->timeInState += dt;
  machine->timeRunning += dt;
  if (!StateMachine_HasState(machine, machine->current)) return;
  int64_t fire = -1, target = -1;
  if (machine->explain) {
    fire = explain_ways(machine, &target);
  } else {
    std::string_view current = machine->states[(size_t)machine->current].name;
    // Transitions are tried in list order and the first that fires wins, so the order sets their
    // priority.
    for (size_t i = 0; i < machine->transitions.size() && fire < 0; ++i) {
      const SM_Transition& t = machine->transitions[i];
      int64_t to = -1;
      if (!is_candidate(machine, t, current, &to)) continue;
      // Conditions and guards may call scripts, which may free the machine
      // or edit its states.
      bool holds = StateMachine_ListHolds(machine, t.conditions);
      if (!Node_IsAlive(machine) || !StateMachine_HasState(machine, machine->current)) return;
      if (holds && StateMachine_Guard(machine, machine->current, to, t.from == "*") == SM_Block::None) {
        fire = (int64_t)i;
        target = to;
      }
      if (!Node_IsAlive(machine) || !StateMachine_HasState(machine, machine->current)) return;
      // Re-read because scripts may have renamed the current state.
      current = machine->states[(size_t)machine->current].name;
    }
  }
  if (!Node_IsAlive(machine)) return;
  if (fire >= 0) {
    // A fired transition ends the frame; on_update_ is not called for it.
    sm_fire(machine, fire, target);
    return;
  }
  if (!StateMachine_HasState(machine, machine->current)) return;
  // on_update_<state> receives dt only on frames where no transition fired.
  call_hook(machine, "on_update_" + std::string(machine->states[(size_t)machine->current].name), EventValue{dt});
}
