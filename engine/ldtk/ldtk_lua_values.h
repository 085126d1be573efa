#pragma once
// What the "ldtk_" Lua methods share: the level node check, their text and
// level arguments, and the Lua values made from the project model. Each
// conversion builds a new table per call; nothing is cached.

#include <lua.hpp>

#include <cstdint>
#include <span>
#include <string_view>

#include <raylib.h>

struct lua_State;
struct LdtkLevelNode;
struct LdtkProject;
struct LdtkLevel;
struct LdtkTileRect;
struct LdtkFieldInstance;

// The live level node whose handle is the first argument; nil for a handle of
// another kind, a dead handle or a value that is no handle.
LdtkLevelNode* LdtkLua_LevelNodeArg(lua_State* L);
// A text argument: only a string counts (numbers are not converted); the text
// ends at its first zero byte. False for anything else.
bool LdtkLua_TextArg(lua_State* L, int index, std::string_view* out);
// A level argument: the node's current level unless the argument is a string;
// a string names a level by identifier, else (when not empty) by iid,
// anywhere in the project. Nil when nothing matches or there is no project.
LdtkLevel* LdtkLua_LevelArg(lua_State* L, int index, LdtkLevelNode* node);
// The first level of the project with that identifier, else (for a text that
// is not empty) the first with that iid.
LdtkLevel* LdtkLua_FindLevel(LdtkProject* project, std::string_view identifierOrIid);
// The identifier of the first level with that iid; empty and false when none
// has it.
bool LdtkLua_LevelIdentifierOfIid(LdtkProject* project, std::string_view iid, std::string_view* identifier);
// A point in a level's pixels as a scene position: the node's global
// position plus its global scale times the point, moved by the level's world
// position in world mode (a nil level adds nothing). Rotation is not applied.
void LdtkLua_ScenePosition(const LdtkLevelNode* node, const LdtkLevel* level, double x, double y, double* sceneX,
                           double* sceneY);

// Texts of the model reach scripts cut at an embedded zero byte.
void LdtkLua_PushText(lua_State* L, std::string_view text);
// {r, g, b, a} as integers 0..255.
void LdtkLua_PushColor(lua_State* L, Color color);
// {tileset_uid, x, y, w, h}; nil for a rectangle the file did not hold.
void LdtkLua_PushTileRect(lua_State* L, const LdtkTileRect& rect);
// One field value: nil when null, a list for an array (null elements leave
// holes), a number, integer, boolean, {cx, cy} cell table or tile rectangle
// by type, else the stored text (an EntityRef gives its target iid).
void LdtkLua_PushField(lua_State* L, const LdtkFieldInstance& field);
// The fields keyed by identifier; null fields leave their key absent, a
// later field of the same identifier replaces an earlier one.
void LdtkLua_PushFields(lua_State* L, std::span<const LdtkFieldInstance> fields);
// Pushes a list of texts.
void LdtkLua_PushTextList(lua_State* L, std::span<const std::string_view> texts);

// A list of what `push` leaves on the stack for each item, in order.
template <typename Items, typename Push>
void LdtkLua_PushList(lua_State* L, const Items& items, Push push) {
  lua_createtable(L, (int)std::size(items), 0);
  lua_Integer count = 0;
  for (const auto& item : items) {
    push(item);
    lua_rawseti(L, -2, ++count);
  }
}

// The empty results; each gives 1, the count of results.
int LdtkLua_PushEmptyTable(lua_State* L);
int LdtkLua_PushNil(lua_State* L);

// Sets a key of the table on top of the stack.
void LdtkLua_SetText(lua_State* L, const char* key, std::string_view text);
void LdtkLua_SetInteger(lua_State* L, const char* key, int64_t value);
void LdtkLua_SetNumber(lua_State* L, const char* key, double value);
void LdtkLua_SetBool(lua_State* L, const char* key, bool value);
