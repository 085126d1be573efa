#pragma once
// Members of the Lua `Tween` table: easing node properties over time and the
// easing curves themselves. Bad arguments give neutral results, never errors.

struct lua_State;

// Tween.to(node, property, value, duration, [ease], [options]): the tween's
// id, or 0 when nothing can be tweened.
int lua_tween_to(lua_State* L);
// Tween.cancel(id): true when a tween was removed (its on_complete is not called).
int lua_tween_cancel(lua_State* L);
// Tween.cancel_all(node, [property]): the number of tweens removed.
int lua_tween_cancel_all(lua_State* L);
// Tween.is_running(id): whether the tween is still in the list.
int lua_tween_is_running(lua_State* L);
// Tween.ease(name, t): the eased value of t.
int lua_tween_ease(lua_State* L);
