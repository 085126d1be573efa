/*
 * Converts Lua values to JSON text and parsed JSON back to Lua values. Lua_ToJSON fills a Writer
 * and recurses through write_value and write_table; write_table keeps the chain of tables being
 * written in `open` to spot a table met again inside itself, counts such re-entries over the whole
 * write, and reports values written as null through warn_once. Reading goes the other way:
 * Lua_PushJSONText parses into an arena that lives for the call, and Lua_PushJSON walks the parsed
 * tree, leaving one Lua value per call on the stack.
 */
#include "engine/lua54/lua_json.h"

#include <lua.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory_resource>
#include <vector>

#include "engine/base/json.h"
#include "engine/base/json_writer.h"
#include "engine/base/log.h"
#include "engine/base/text_case.h"

namespace {

// Tables nest at most this many levels below the written value.
constexpr int MAX_DEPTH = 64;
// A table met again inside itself is unrolled down to MAX_DEPTH; past this many
// such re-entries in one write (tables holding themselves under several keys
// would otherwise unroll exponentially) the re-entry is written as null.
constexpr int MAX_CYCLE_ENTRIES = 1024;

// The state shared by every step of one write.
struct Writer {
  lua_State* L = nullptr;
  std::string* out = nullptr;
  std::string_view warnTag;
  std::vector<const void*> open;  // the tables being written, outermost first
  // Counted over the whole write and never reset, so MAX_CYCLE_ENTRIES bounds all re-entries
  // together.
  int cycleEntries = 0;
  // Searched linearly; holds full warning texts.
  std::vector<std::string> warned;  // each warning once per write
};

void warn_once(Writer* w, std::string_view name, std::string_view problem) {
  // An empty tag turns warnings off for the whole write.
  if (w->warnTag.empty()) return;
  // E.g. tag "[Save]", name "score" and the problem text give "[Save] score: ...".
  std::string text = std::string(w->warnTag) + " " + std::string(name) + ": " + std::string(problem);
  // Duplicates are judged by the whole text, so the same problem under two names logs twice.
  if (std::find(w->warned.begin(), w->warned.end(), text) != w->warned.end()) return;
  Log_Write(LogLevel::Warning, text);
  w->warned.push_back(std::move(text));
}

void write_float(std::string* out, double value) {
  // NaN and the infinities have no JSON form.
  if (!std::isfinite(value)) {
    out->append("null");
    return;
  }
  char buffer[64];
  // 17 significant digits are enough to bring a double back unchanged.
  int n = std::snprintf(buffer, sizeof buffer, "%.17g", value);
  std::string_view text(buffer, (size_t)n);
  out->append(text);
  // %g prints 2.0 as "2"; the added ".0" keeps the text from reading as an integer.
  if (text.find_first_of(".eE") == std::string_view::npos) out->append(".0");
}

// The member name of a table key, or false when the key is left out.
bool key_text(lua_State* L, int index, std::string* out) {
  switch (lua_type(L, index)) {
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      *out = std::string(Text_UpToNul(std::string_view(s, len)));
      break;
    }
    case LUA_TNUMBER:
      // Integer keys become decimal text, e.g. 3 gives "3"; float keys use to_chars' shortest
      // form, e.g. 1.5 gives "1.5". Neither path converts the key in its stack slot, which
      // lua_next needs.
      if (lua_isinteger(L, index)) {
        *out = std::to_string((long long)lua_tointeger(L, index));
      } else {
        char buffer[64];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, (double)lua_tonumber(L, index));
        *out = std::string(buffer, r.ptr);
      }
      break;
    default:
      // Boolean, table and other keys are left out.
      return false;
  }
  // An empty string key, or one cut to empty by its leading NUL, is left out too.
  return !out->empty();
}

void write_value(Writer* w, int index, int depth, std::string_view name);

void write_table(Writer* w, int index, int depth, std::string_view name) {
  lua_State* L = w->L;
  std::string* out = w->out;
  // The table's address, used as its identity in `open`.
  const void* id = lua_topointer(L, index);
  bool tooDeep = depth > MAX_DEPTH;
  // Only a table still in `open` counts as a re-entry; the same table at two sibling keys is
  // written twice without counting.
  if (!tooDeep && std::find(w->open.begin(), w->open.end(), id) != w->open.end()) {
    tooDeep = ++w->cycleEntries > MAX_CYCLE_ENTRIES;
  }
  // Each level needs free slots for the key, the value and the nested call; when the Lua stack
  // cannot grow, the table is written as null like one that is too deep.
  if (tooDeep || !lua_checkstack(L, 4)) {
    warn_once(w, name, "nested too deep (a cycle?), written as null");
    out->append("null");
    return;
  }
  // Pushed only after the checks, so the null paths need no pop.
  w->open.push_back(id);

  // Every entry is counted to see if there is anything besides 1..length: {1, 2, x = 3} has length
  // 2 and 3 entries, so it becomes an object; {1, nil, 3} has 2 entries against a border of 1 or
  // 3, so it becomes one too.
  lua_Unsigned length = lua_rawlen(L, index);
  lua_Unsigned entries = 0;
  // An empty table skips counting and is written as {}.
  if (length > 0) {
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      ++entries;
      lua_pop(L, 1);
    }
  }
  if (length > 0 && entries == length) {
    out->push_back('[');
    for (lua_Unsigned i = 1; i <= length; ++i) {
      if (i > 1) out->append(", ");
      // A raw read, so __index is never consulted.
      lua_rawgeti(L, index, (lua_Integer)i);
      write_value(w, lua_gettop(L), depth + 1, name);
      lua_pop(L, 1);
    }
    out->push_back(']');
  } else {
    out->push_back('{');
    bool first = true;
    std::string key;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
      // The key is at -2 and the value at -1 while lua_next walks the table.
      if (key_text(L, -2, &key)) {
        if (!first) out->append(", ");
        first = false;
        Json_String(out, key);
        out->append(": ");
        write_value(w, lua_gettop(L), depth + 1, key);
      }
      // Only the value is popped; the key stays for the next lua_next.
      lua_pop(L, 1);
    }
    out->push_back('}');
  }
  // Popped on both branches, so `open` again holds only the enclosing tables.
  w->open.pop_back();
}

void write_value(Writer* w, int index, int depth, std::string_view name) {
  lua_State* L = w->L;
  std::string* out = w->out;
  switch (lua_type(L, index)) {
    // A missing index (LUA_TNONE) is written as null too.
    case LUA_TNIL:
    case LUA_TNONE:
      out->append("null");
      break;
    case LUA_TBOOLEAN:
      out->append(lua_toboolean(L, index) ? "true" : "false");
      break;
    case LUA_TNUMBER:
      if (lua_isinteger(L, index)) {
        out->append(std::to_string((long long)lua_tointeger(L, index)));
      } else {
        write_float(out, (double)lua_tonumber(L, index));
      }
      break;
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      Json_String(out, Text_UpToNul(std::string_view(s, len)));
      break;
    }
    case LUA_TTABLE:
      write_table(w, index, depth, name);
      break;
    // Functions, userdata, light userdata and threads are written as null with a warning naming
    // their type.
    default:
      warn_once(w, name, std::string("a ") + lua_typename(L, lua_type(L, index)) + " can't be saved (written as null)");
      out->append("null");
      break;
  }
}

}  // namespace

std::string Lua_ToJSON(lua_State* L, int index, const Lua_JsonWrite& options) {
  std::string text;
  Writer w;
  w.L = L;
  w.out = &text;
  w.warnTag = options.warnTag;
  // An absolute index stays valid while the write pushes keys and values.
  write_value(&w, lua_absindex(L, index), 0, options.rootName);
  return text;
}

// Save files warn with the "[Save]" tag and an empty root name.
std::string lua_to_json(lua_State* L, int index) { return Lua_ToJSON(L, index, Lua_JsonWrite{"[Save]", ""}); }

void Lua_PushJSON(lua_State* L, const JsonValue* value, const Lua_JsonRead& options) {
  // Three slots cover a table, a key and a value at each level; deep nesting raises through
  // luaL_checkstack.
  luaL_checkstack(L, 3, "JSON data nested too deep");
  switch (value->kind) {
    case JsonKind::Null:
      lua_pushnil(L);
      break;
    case JsonKind::Integer:
      // With floatsOnly, integers are pushed from their number field instead of their integer
      // field.
      if (options.floatsOnly) {
        lua_pushnumber(L, (lua_Number)value->number);
      } else {
        lua_pushinteger(L, (lua_Integer)value->integer);
      }
      break;
    case JsonKind::Float:
      lua_pushnumber(L, (lua_Number)value->number);
      break;
    case JsonKind::Bool:
      lua_pushboolean(L, value->boolean);
      break;
    case JsonKind::String: {
      std::string_view text = Text_UpToNul(value->String());
      lua_pushlstring(L, text.data(), text.size());
      break;
    }
    case JsonKind::Array: {
      // Preallocation is capped at 1 << 20 slots, so a huge count asks for no huge table up front;
      // longer arrays still fill, growing as they go.
      lua_createtable(L, (int)std::min<uint32_t>(value->count, 1u << 20), 0);
      const JsonValue* items = value->Items();
      for (uint32_t i = 0; i < value->count; ++i) {
        if (items[i].kind == JsonKind::Null) continue;  // leaves a hole
        Lua_PushJSON(L, &items[i], options);
        // JSON position 0 becomes Lua index 1.
        lua_rawseti(L, -2, (lua_Integer)i + 1);
      }
      break;
    }
    case JsonKind::Object: {
      lua_createtable(L, 0, (int)std::min<uint32_t>(value->count, 1u << 20));
      const JsonMember* members = value->Members();
      for (uint32_t i = 0; i < value->count; ++i) {
        // Keys are cut at their first NUL, so "a\0b" and "a" land on the same field and the later
        // member wins.
        std::string_view key = Text_UpToNul(members[i].key);
        lua_pushlstring(L, key.data(), key.size());
        Lua_PushJSON(L, &members[i].value, options);
        lua_rawset(L, -3);  // a null member removes an earlier one of that key
      }
      break;
    }
  }
}

void Lua_PushJSONText(lua_State* L, std::string_view text, const Lua_JsonRead& options) {
  // The arena is released when the function returns; everything parsed has by then been copied
  // into Lua values.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory, nullptr);
  if (!root) {
    lua_pushnil(L);
    return;
  }
  Lua_PushJSON(L, root, options);
}
