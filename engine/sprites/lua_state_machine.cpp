/*
 * Lua bindings for StateMachineNode. machine_arg gives null for any argument that is not a live
 * state machine, and each binding then returns its neutral answer. sm_set, sm_get and sm_trigger
 * work on named parameters, creating them on first write. sm_travel enters a state with no checks.
 * sm_request looks for an arrow from the current state or the Any state and runs the guard. It
 * then re-checks the machine, clears the triggers that the leave and enter conditions name, and
 * enters the target. sm_history copies the history ring into a temporary vector and builds a Lua
 * array of tables from it.
 */
#include "engine/sprites/lua_state_machine.h"

#include <lua.hpp>

#include <string>
#include <string_view>

#include "engine/base/arena.h"
#include "engine/base/numbers.h"
#include "engine/lua54/lua_args.h"
#include "engine/sprites/state_machine_node.h"

namespace {

StateMachineNode* machine_arg(lua_State* L) { return Node_As<StateMachineNode>(Lua_NodeArg(L, 1)); }

// Gives the empty text for a null machine or an index that is not a state, such as -1.
std::string_view state_name(const StateMachineNode* machine, int64_t index) {
  return machine && StateMachine_HasState(machine, index) ? machine->states[(size_t)index].name : std::string_view{};
}

// The blend argument: counted only when the call passed a third value (an
// explicit nil reads as 0); `absent` otherwise.
float blend_arg(lua_State* L, float absent) {
  return lua_gettop(L) >= 3 ? Float_Narrow(lua_tonumberx(L, 3, nullptr)) : absent;
}

// The first arrow from the current state to `target`, else the first from
// the Any state; -1 when there is neither.
int64_t find_arrow(const StateMachineNode* machine, std::string_view current, std::string_view target) {
  // The current state is searched first and "*" second. An arrow from the current state therefore
  // wins over an Any arrow, even when the Any arrow is listed earlier.
  for (std::string_view from : {current, std::string_view("*")}) {
    for (size_t i = 0; i < machine->transitions.size(); ++i) {
      const SM_Transition& t = machine->transitions[i];
      if (t.from == from && t.to == target) return (int64_t)i;
    }
  }
  return -1;
}

// Pushes false and the reason, the same two results that a successful request returns as true and
// nil.
int refuse(lua_State* L, const std::string& why) {
  lua_pushboolean(L, false);
  Lua_PushText(L, why);
  return 2;
}

}  // namespace

int lua_sm_set(lua_State* L) {
  StateMachineNode* machine = machine_arg(L);
  std::string_view name;
  if (!machine || !Lua_TextArg(L, 2, &name)) return 0;
  // Booleans become 1 or 0. lua_tonumberx gives 0 for values it cannot convert, while a numeric
  // string such as "2.5" gives 2.5.
  float value = lua_isboolean(L, 3) ? (lua_toboolean(L, 3) ? 1.0f : 0.0f) : Float_Narrow(lua_tonumberx(L, 3, nullptr));
  // An unknown name is created first; an allocation failure leaves the call without effect.
  if (SM_Param* param = StateMachine_EnsureParam(machine, name)) param->value = value;
  return 0;
}

int lua_sm_get(lua_State* L) {
  StateMachineNode* machine = machine_arg(L);
  std::string_view name;
  const SM_Param* param = machine && Lua_TextArg(L, 2, &name) ? StateMachine_FindParam(machine, name) : nullptr;
  lua_pushnumber(L, param ? param->value : 0);
  return 1;
}

int lua_sm_trigger(lua_State* L) {
  StateMachineNode* machine = machine_arg(L);
  std::string_view name;
  if (!machine || !Lua_TextArg(L, 2, &name)) return 0;
  // The value 1 stays set until sm_request clears the triggers of a change that passes.
  if (SM_Param* param = StateMachine_EnsureParam(machine, name)) param->value = 1;
  return 0;
}

int lua_sm_travel(lua_State* L) {
  StateMachineNode* machine = machine_arg(L);
  std::string_view name;
  // -1 covers a missing machine, a name that is not text, and an unknown state.
  int64_t index = machine && Lua_TextArg(L, 2, &name) ? StateMachine_FindState(machine, name) : -1;
  if (index < 0) {
    lua_pushboolean(L, false);
    return 1;
  }
  // Travel also starts a stopped machine and forgets the last arrow fired. Its blend defaults to
  // 0.
  machine->running = true;
  machine->lastFired = -1;
  StateMachine_Enter(machine, index, "travel", blend_arg(L, 0));
  lua_pushboolean(L, true);
  return 1;
}

int lua_sm_request(lua_State* L) {
  StateMachineNode* machine = machine_arg(L);
  std::string_view requested;
  if (!machine || !Lua_TextArg(L, 2, &requested)) return refuse(L, "no such state machine or state");
  // Copies: the guard's hooks may edit the machine's states.
  const std::string target(requested);
  const std::string current(state_name(machine, machine->current));
  int64_t to = StateMachine_FindState(machine, target);
  int64_t arrow = -1;
  // An arrow is searched only for an existing target, a running machine, a valid current state and
  // a different target. Anything else, including a request for the current state, is refused as
  // No_Transition.
  if (to >= 0 && machine->running && StateMachine_HasState(machine, machine->current) && to != machine->current) {
    arrow = find_arrow(machine, current, target);
  }
  if (arrow < 0) {
    return refuse(L, StateMachine_BlockText(machine, SM_Block::No_Transition, current, target, machine->timeInState));
  }
  bool fromAny = machine->transitions[(size_t)arrow].from == "*";
  SM_Block block = StateMachine_Guard(machine, machine->current, to, fromAny);
  // The guard may have destroyed the node, so nothing else on it is read when it is dead.
  if (!Node_IsAlive(machine)) return refuse(L, "no such state machine or state");
  // The target's index is looked up again and the arrow's index checked against the current list,
  // because the guard may have changed states or transitions.
  to = StateMachine_FindState(machine, target);
  if (block == SM_Block::None && (to < 0 || arrow >= (int64_t)machine->transitions.size())) block = SM_Block::No_Transition;
  if (block != SM_Block::None) {
    return refuse(L, StateMachine_BlockText(machine, block, current, target, machine->timeInState));
  }
  // The triggers the guards read are used up by the change.
  if (StateMachine_HasState(machine, machine->current)) {
    // The current state's leaveWhen conditions are cleared, then the target's enterWhen
    // conditions, each passed to StateMachine_ClearTrigger.
    for (const SM_Condition& condition : machine->states[(size_t)machine->current].leaveWhen) {
      StateMachine_ClearTrigger(machine, condition);
    }
  }
  for (const SM_Condition& condition : machine->states[(size_t)to].enterWhen) {
    StateMachine_ClearTrigger(machine, condition);
  }
  machine->lastFired = arrow;
  // -1 marks an absent blend, and any negative value falls back to the arrow's blend.
  // sm_request("run") uses the arrow's blend, while sm_request("run", nil) reads 0.
  float blend = blend_arg(L, -1);
  if (blend < 0) blend = machine->transitions[(size_t)arrow].blend;
  StateMachine_Enter(machine, to, "request", blend);
  lua_pushboolean(L, true);
  lua_pushnil(L);
  return 2;
}

int lua_sm_state(lua_State* L) {
  StateMachineNode* machine = machine_arg(L);
  // A null machine passes -1, which yields the empty text.
  Lua_PushText(L, state_name(machine, machine ? machine->current : -1));
  return 1;
}

int lua_sm_previous(lua_State* L) {
  StateMachineNode* machine = machine_arg(L);
  Lua_PushText(L, state_name(machine, machine ? machine->previous : -1));
  return 1;
}

int lua_sm_history(lua_State* L) {
  std::pmr::vector<SM_Change> changes = StateMachine_History(machine_arg(L), Temp_Allocator());
  // Preallocates the array part for the number of changes; a null machine yields an empty table.
  lua_createtable(L, (int)changes.size(), 0);
  for (size_t i = 0; i < changes.size(); ++i) {
    const SM_Change& change = changes[i];
    lua_createtable(L, 0, 4);
    Lua_PushText(L, change.from);
    lua_setfield(L, -2, "from");
    Lua_PushText(L, change.to);
    lua_setfield(L, -2, "to");
    lua_pushnumber(L, change.time);
    lua_setfield(L, -2, "time");
    Lua_PushText(L, change.why);
    lua_setfield(L, -2, "why");
    // Lua arrays start at 1, so change i goes to index i + 1.
    lua_rawseti(L, -2, (lua_Integer)i + 1);
  }
  return 1;
}

int lua_sm_time(lua_State* L) {
  StateMachineNode* machine = machine_arg(L);
  lua_pushnumber(L, machine ? machine->timeInState : 0);
  return 1;
}

int lua_sm_start(lua_State* L) {
  // The state name is copied into a std::string before the call.
  if (StateMachineNode* machine = machine_arg(L)) StateMachine_Start(machine, std::string(Lua_TextOr(L, 2)));
  return 0;
}

int lua_sm_stop(lua_State* L) {
  StateMachine_Stop(machine_arg(L));
  return 0;
}
