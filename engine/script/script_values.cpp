#include "engine/script/script_values.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>

#include <memory_resource>

#include "engine/base/json.h"
#include "engine/base/numbers.h"

void Lua_PushVec2(lua_State* L, Vector2 v) {
  lua_createtable(L, 0, 2);
  lua_pushnumber(L, v.x);
  lua_setfield(L, -2, "x");
  lua_pushnumber(L, v.y);
  lua_setfield(L, -2, "y");
  if (lua_getfield(L, LUA_REGISTRYINDEX, "Engine.Vec2") == LUA_TTABLE) {
    lua_setmetatable(L, -2);
  } else {
    lua_pop(L, 1);
  }
}

Vector2 arg_xy(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (lua_type(L, index) == LUA_TTABLE) {
    auto component = [&](const char* field, int element) {
      lua_getfield(L, index, field);
      if (lua_type(L, -1) != LUA_TNUMBER) {
        lua_pop(L, 1);
        lua_rawgeti(L, index, element);
      }
      float v = Float_Narrow(lua_tonumberx(L, -1, nullptr));
      lua_pop(L, 1);
      return v;
    };
    float x = component("x", 1);
    float y = component("y", 2);
    return {x, y};
  }
  return {Float_Narrow(lua_tonumberx(L, index, nullptr)), Float_Narrow(lua_tonumberx(L, index + 1, nullptr))};
}

namespace {

void push_json(lua_State* L, const JsonValue& v) {
  switch (v.kind) {
    case JsonKind::Null: lua_pushnil(L); break;
    case JsonKind::Integer: lua_pushinteger(L, v.integer); break;
    case JsonKind::Float: lua_pushnumber(L, v.number); break;
    case JsonKind::Bool: lua_pushboolean(L, v.boolean); break;
    case JsonKind::String: {
      std::string_view s = v.String();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case JsonKind::Array: {
      lua_createtable(L, (int)v.count, 0);
      lua_Integer i = 1;
      for (const JsonValue& item : v) {
        push_json(L, item);
        lua_rawseti(L, -2, i++);
      }
      break;
    }
    case JsonKind::Object: {
      lua_createtable(L, 0, (int)v.count);
      for (uint32_t i = 0; i < v.count; ++i) {
        const JsonMember& m = v.Members()[i];
        lua_pushlstring(L, m.key.data(), m.key.size());
        push_json(L, m.value);
        lua_rawset(L, -3);
      }
      break;
    }
  }
}

void json_string(std::string* out, std::string_view s) {
  out->push_back('"');
  for (unsigned char c : s) {
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out->append(buf);
        } else {
          out->push_back((char)c);
        }
    }
  }
  out->push_back('"');
}

bool to_json(lua_State* L, int index, std::string* out, int depth) {
  if (depth > 32) return false;
  index = lua_absindex(L, index);
  switch (lua_type(L, index)) {
    case LUA_TNIL: out->append("null"); return true;
    case LUA_TBOOLEAN: out->append(lua_toboolean(L, index) ? "true" : "false"); return true;
    case LUA_TNUMBER: {
      char buf[40];
      if (lua_isinteger(L, index)) {
        std::snprintf(buf, sizeof buf, "%lld", (long long)lua_tointeger(L, index));
      } else {
        double d = lua_tonumber(L, index);
        if (!std::isfinite(d)) return false;
        std::snprintf(buf, sizeof buf, "%.17g", d);
      }
      out->append(buf);
      return true;
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      json_string(out, std::string_view(s, len));
      return true;
    }
    case LUA_TTABLE: {
      lua_Integer n = (lua_Integer)lua_rawlen(L, index);
      lua_Integer count = 0;
      lua_pushnil(L);
      while (lua_next(L, index)) {
        ++count;
        lua_pop(L, 1);
      }
      if (count == n) {
        out->push_back('[');
        for (lua_Integer i = 1; i <= n; ++i) {
          if (i > 1) out->append(", ");
          lua_rawgeti(L, index, i);
          bool ok = to_json(L, -1, out, depth + 1);
          lua_pop(L, 1);
          if (!ok) return false;
        }
        out->push_back(']');
        return true;
      }
      out->push_back('{');
      bool first = true;
      lua_pushnil(L);
      while (lua_next(L, index)) {
        if (!first) out->append(", ");
        first = false;
        lua_pushvalue(L, -2);
        size_t len = 0;
        const char* key = lua_tolstring(L, -1, &len);
        json_string(out, std::string_view(key ? key : "", key ? len : 0));
        lua_pop(L, 1);
        out->append(": ");
        if (!to_json(L, -1, out, depth + 1)) {
          lua_pop(L, 2);
          return false;
        }
        lua_pop(L, 1);
      }
      out->push_back('}');
      return true;
    }
    default: return false;
  }
}

}  // namespace

void Script_PushJSONText(lua_State* L, std::string_view text) {
  std::pmr::monotonic_buffer_resource resource;
  const JsonValue* root = Json_Parse(text, &resource);
  if (root) {
    push_json(L, *root);
  } else {
    lua_pushnil(L);
  }
}

bool Script_LuaToJSON(lua_State* L, int index, std::string* out) {
  out->clear();
  if (!to_json(L, index, out, 0)) {
    out->clear();
    return false;
  }
  return true;
}

int64_t Script_RoundToInt(double value) {
  return Float_ToInt64Saturated(std::round(value));  // halves away from zero
}

void Script_PushValue(lua_State* L, const ScriptValue& value, std::string_view kind) {
  switch (value.type) {
    case ScriptPropertyType::Float: lua_pushnumber(L, value.valFloat); break;
    case ScriptPropertyType::Int: lua_pushinteger(L, value.valInt); break;
    case ScriptPropertyType::String:
      if (kind == "array" || kind == "curve" || kind == "gradient") {
        Script_PushJSONText(L, value.valString);
      } else if (kind == "node") {
        lua_pushnil(L);
      } else {
        lua_pushlstring(L, value.valString.data(), value.valString.size());
      }
      break;
    case ScriptPropertyType::Boolean: lua_pushboolean(L, value.valBool); break;
    case ScriptPropertyType::Color:
      lua_createtable(L, 4, 0);
      for (int i = 0; i < 4; ++i) {
        lua_pushnumber(L, value.valColor[i]);
        lua_rawseti(L, -2, i + 1);
      }
      break;
    case ScriptPropertyType::Vector2: Lua_PushVec2(L, {value.valVec2[0], value.valVec2[1]}); break;
  }
}
