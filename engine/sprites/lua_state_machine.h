#pragma once
// The state-machine methods of `Engine.Node`: parameters and triggers, jumps
// (`sm_travel`) and guarded changes along an arrow (`sm_request`), starting
// and stopping, and reading the state and its history. A node that is not a
// live StateMachineNode gets the neutral result.

struct lua_State;

// machine:sm_set(name, value): true 1, false 0, another non-number 0.
int lua_sm_set(lua_State* L);
// machine:sm_get(name): 0 for a parameter that does not exist.
int lua_sm_get(lua_State* L);
// machine:sm_trigger(name): the parameter becomes 1.
int lua_sm_trigger(lua_State* L);
// machine:sm_travel(state, [blend]): enters the state with no checks.
int lua_sm_travel(lua_State* L);
// machine:sm_request(state, [blend]): true, or false and why not.
int lua_sm_request(lua_State* L);
int lua_sm_state(lua_State* L);
int lua_sm_previous(lua_State* L);
// machine:sm_history(): {{from, to, time, why}, ...}, oldest first.
int lua_sm_history(lua_State* L);
int lua_sm_time(lua_State* L);
// machine:sm_start([state]): the initial state without a name.
int lua_sm_start(lua_State* L);
int lua_sm_stop(lua_State* L);
