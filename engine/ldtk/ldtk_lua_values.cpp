/*
 * Shared helpers for the level node's Lua methods: reading the node, text and level arguments, and
 * turning project model values into fresh Lua values. Each text read from Lua or pushed to Lua is
 * cut at its first zero byte. Level arguments resolve through LdtkLua_FindLevel, which tries
 * identifiers before iids, and LdtkLua_ScenePosition maps level pixels to scene coordinates. Field
 * values are pushed recursively, so array elements reuse the scalar path.
 */
#include "engine/ldtk/ldtk_lua_values.h"

#include <lua.hpp>

#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/lua54/lua_args.h"

LdtkLevelNode* LdtkLua_LevelNodeArg(lua_State* L) { return Node_As<LdtkLevelNode>(Lua_NodeArg(L, 1)); }

bool LdtkLua_TextArg(lua_State* L, int index, std::string_view* out) {
  if (!Lua_StringArg(L, index, out)) return false;
  *out = out->substr(0, out->find('\0'));
  return true;
}

LdtkLevel* LdtkLua_FindLevel(LdtkProject* project, std::string_view identifierOrIid) {
  if (!project) return nullptr;
  for (LdtkLevel& level : project->levels) {
    // Every level is checked by identifier before any by iid, so an identifier shadows a matching
    // iid of another level.
    if (level.identifier == identifierOrIid) return &level;
  }
  // An empty text is never matched by iid, only by an empty identifier.
  if (identifierOrIid.empty()) return nullptr;
  for (LdtkLevel& level : project->levels) {
    if (level.iid == identifierOrIid) return &level;
  }
  return nullptr;
}

LdtkLevel* LdtkLua_LevelArg(lua_State* L, int index, LdtkLevelNode* node) {
  std::string_view text;
  // A non-string argument gives the current level, which may be null. With no project the lookup
  // gives null.
  if (!LdtkLua_TextArg(L, index, &text)) return node->level;
  return LdtkLua_FindLevel(node->project, text);
}

bool LdtkLua_LevelIdentifierOfIid(LdtkProject* project, std::string_view iid, std::string_view* identifier) {
  *identifier = {};
  if (!project || iid.empty()) return false;
  for (const LdtkLevel& level : project->levels) {
    if (level.iid == iid) {
      *identifier = level.identifier;
      return true;
    }
  }
  return false;
}

void LdtkLua_ScenePosition(const LdtkLevelNode* node, const LdtkLevel* level, double x, double y, double* sceneX,
                           double* sceneY) {
  // The world offset is added only in world mode with a non-null level.
  if (node->worldMode && level) {
    x += (double)level->worldX;
    y += (double)level->worldY;
  }
  *sceneX = (double)node->globalPosition.x + (double)node->globalScale.x * x;
  *sceneY = (double)node->globalPosition.y + (double)node->globalScale.y * y;
}

void LdtkLua_PushText(lua_State* L, std::string_view text) { Lua_PushText(L, text.substr(0, text.find('\0'))); }

void LdtkLua_SetText(lua_State* L, const char* key, std::string_view text) {
  LdtkLua_PushText(L, text);
  lua_setfield(L, -2, key);
}

void LdtkLua_SetInteger(lua_State* L, const char* key, int64_t value) {
  lua_pushinteger(L, (lua_Integer)value);
  lua_setfield(L, -2, key);
}

void LdtkLua_SetNumber(lua_State* L, const char* key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

void LdtkLua_SetBool(lua_State* L, const char* key, bool value) {
  lua_pushboolean(L, value);
  lua_setfield(L, -2, key);
}

void LdtkLua_PushColor(lua_State* L, Color color) {
  lua_createtable(L, 0, 4);
  LdtkLua_SetInteger(L, "r", color.r);
  LdtkLua_SetInteger(L, "g", color.g);
  LdtkLua_SetInteger(L, "b", color.b);
  LdtkLua_SetInteger(L, "a", color.a);
}

void LdtkLua_PushTileRect(lua_State* L, const LdtkTileRect& rect) {
  if (!rect.has) {
    lua_pushnil(L);
    return;
  }
  lua_createtable(L, 0, 5);
  LdtkLua_SetInteger(L, "tileset_uid", rect.tilesetUid);
  LdtkLua_SetNumber(L, "x", rect.rect.x);
  LdtkLua_SetNumber(L, "y", rect.rect.y);
  LdtkLua_SetNumber(L, "w", rect.rect.width);
  LdtkLua_SetNumber(L, "h", rect.rect.height);
}

void LdtkLua_PushField(lua_State* L, const LdtkFieldInstance& field) {
  if (field.isNull) {
    lua_pushnil(L);
    return;
  }
  if (field.isArray) {
    // A null element pushes nil and leaves a hole.
    LdtkLua_PushList(L, field.values, [L](const LdtkFieldInstance& value) { LdtkLua_PushField(L, value); });
    return;
  }
  std::string_view type = field.typeName;
  // The element type decides the conversion: "Array<Int>" becomes "Int".
  if (type.starts_with("Array<") && type.ends_with(">")) type = type.substr(6, type.size() - 7);
  if (type == "Float") {
    lua_pushnumber(L, field.valueFloat);
  } else if (type == "Int") {
    lua_pushinteger(L, (lua_Integer)field.valueInt);
  } else if (type == "Bool") {
    lua_pushboolean(L, field.valueBool);
  } else if (type == "Point") {
    lua_createtable(L, 0, 2);
    LdtkLua_SetNumber(L, "cx", field.valuePoint.x);
    LdtkLua_SetNumber(L, "cy", field.valuePoint.y);
  } else if (field.tile.has) {
    LdtkLua_PushTileRect(L, field.tile);
  } else {
    LdtkLua_PushText(L, field.valueString);
  }
}

void LdtkLua_PushFields(lua_State* L, std::span<const LdtkFieldInstance> fields) {
  lua_createtable(L, 0, (int)fields.size());
  for (const LdtkFieldInstance& field : fields) {
    LdtkLua_PushText(L, field.identifier);
    LdtkLua_PushField(L, field);
    // The text key copies the identifier into Lua before the value is pushed.
    lua_rawset(L, -3);  // nil removes an earlier field of the name
  }
}

void LdtkLua_PushTextList(lua_State* L, std::span<const std::string_view> texts) {
  LdtkLua_PushList(L, texts, [L](std::string_view text) { LdtkLua_PushText(L, text); });
}

int LdtkLua_PushEmptyTable(lua_State* L) {
  lua_createtable(L, 0, 0);
  return 1;
}

int LdtkLua_PushNil(lua_State* L) {
  lua_pushnil(L);
  return 1;
}
