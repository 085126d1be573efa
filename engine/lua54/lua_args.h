#pragma once
// The argument and result conventions every engine Lua function follows:
// nodes, texts, integers and vectors read from the stack, pairs and vectors
// pushed back, and the game a state belongs to. A value of the wrong type
// never raises a Lua error here; each reader says what it gives instead.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include <raylib.h>

struct lua_State;
struct Node;
struct Game;
struct Scene;

// The live node of the handle at `index`; nil for a dead handle or a value
// that is no handle.
Node* Lua_NodeArg(lua_State* L, int index);
// The node at `index` when it lives in a scene with a node manager (tree
// methods need one), with that scene; nil (and a nil scene) otherwise.
Node* Lua_SceneNodeArg(lua_State* L, int index, Scene** scene);
// A text argument: a string, or a number read as its text. False (and `out`
// untouched) for anything else. The text lives as long as the stack slot.
bool Lua_TextArg(lua_State* L, int index, std::string_view* out);
// The text argument at `index`, or the empty text when there is none.
std::string_view Lua_TextOr(lua_State* L, int index);
// A string argument: only a string counts, numbers are not converted. False
// (and `out` untouched) for anything else. Lives as long as the stack slot.
bool Lua_StringArg(lua_State* L, int index, std::string_view* out);
// An integer argument: a number with an exact integer value (a string that
// reads as one counts too). A missing or nil argument gives `absent`; any
// other value gives nothing, for the caller to report and ignore.
std::optional<int64_t> Lua_IntegerArg(lua_State* L, int index, int64_t absent);
// A vector argument: a table with x/y (or [1]/[2]), else two numbers at
// `index` and `index + 1`; anything that is not a number reads as 0.
Vector2 arg_xy(lua_State* L, int index);

void Lua_PushText(lua_State* L, std::string_view text);
// Pushes two numbers; gives 2, the count of results.
int Lua_PushPair(lua_State* L, double x, double y);
// Pushes a boolean; gives 1, the count of results.
int Lua_PushBool(lua_State* L, bool value);
// A list of points as a new array of plain {x, y} pairs (indices 1 and 2).
void Lua_PushPoints(lua_State* L, std::span<const Vector2> points);
// A two-component vector as {x, y} with the "Engine.Vec2" metatable.
void Lua_PushVec2(lua_State* L, Vector2 v);

// The game of the state's script manager; nil without one.
Game* Lua_GameOf(lua_State* L);
// The scene scripts of the state act on: its script manager's current scene;
// nil without one.
Scene* Lua_SceneOf(lua_State* L);

// A number argument narrowed to a 32-bit float; a missing or non-numeric
// argument reads as 0.
float Lua_FloatArg(lua_State* L, int index);
