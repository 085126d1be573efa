/*
 * Turns Lua values into short readable texts and evaluates single console lines. Lua_FormatValue
 * writes nils, booleans, numbers and strings itself and recurses into tables, showing at most
 * twelve entries each and only one level of nested tables. It hands tables with a `__tostring`,
 * and every other type, to luaL_tolstring. Lua_Eval compiles and runs a line, then formats its
 * results through format_results inside a second protected call, so an error at any step comes
 * back as the result's text with the stack back at its height on entry.
 */
#include "engine/script/script_format.h"

#include <lua.hpp>

#include <cctype>
#include <cstdio>

namespace {

// luaL_tolstring pushes its text, calling `__tostring` or using `__name` when present; the pop
// after copying leaves the caller's stack as it was.
void append_tolstring(std::string* out, lua_State* L, int index) {
  size_t len = 0;
  const char* s = luaL_tolstring(L, index, &len);
  out->append(s, len);
  lua_pop(L, 1);
}

constexpr int MAX_ENTRIES = 12;

// Formats the values above the output pointer (argument 1); run under a
// protected call, as a raising `__tostring` may leave it.
int format_results(lua_State* L) {
  // Results start at index 2 and are joined with ", ", so the results 1, "a" and nil give `1, "a",
  // nil`.
  auto* out = static_cast<std::string*>(lua_touserdata(L, 1));
  for (int i = 2, n = lua_gettop(L); i <= n; ++i) {
    if (i > 2) out->append(", ");
    Lua_FormatValue(out, L, i, 0);
  }
  return 0;
}

// The error on top of the stack as a failed result; the stack goes back to `top`.
Lua_EvalResult failure(lua_State* L, int top) {
  // lua_tostring also converts a number error object; any other non-string object, such as a
  // table, gets the fixed text.
  const char* message = lua_tostring(L, -1);
  Lua_EvalResult result{message ? message : "(error object is not a string)", false};
  lua_settop(L, top);
  return result;
}

}  // namespace

void Lua_AppendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = (unsigned char)text[i];
    // A new line becomes a backslash followed by a real new line, which Lua reads back as a new
    // line.
    if (c == '"' || c == '\\' || c == '\n') {
      out->push_back('\\');
      out->push_back((char)c);
    } else if (std::iscntrl(c)) {
      // Three digits when a digit follows, so that it cannot join the escape.
      bool digitNext = i + 1 < text.size() && std::isdigit((unsigned char)text[i + 1]);
      char buf[8];
      // Byte 0 followed by '5' gives "\0005"; the short form "\05" would be read back as the
      // single byte 5.
      if (digitNext) std::snprintf(buf, sizeof buf, "\\%03d", (int)c);
      else std::snprintf(buf, sizeof buf, "\\%d", (int)c);
      out->append(buf);
    } else {
      out->push_back((char)c);
    }
  }
  out->push_back('"');
}

void Lua_FormatValue(std::string* out, lua_State* L, int index, int depth) {
  // Made absolute so the index still names the same value after the table walk pushes keys and
  // values.
  index = lua_absindex(L, index);
  char buf[64];
  switch (lua_type(L, index)) {
    case LUA_TNIL: out->append("nil"); return;
    case LUA_TBOOLEAN: out->append(lua_toboolean(L, index) ? "true" : "false"); return;
    case LUA_TNUMBER: {
      lua_Integer i = 0;
      if (lua_isinteger(L, index)) {
        std::snprintf(buf, sizeof buf, "%lld", (long long)lua_tointeger(L, index));
      } else if (double d = lua_tonumber(L, index); lua_numbertointeger(d, &i) && (double)i == d) {
        std::snprintf(buf, sizeof buf, "%lld", (long long)i);
      } else {
        std::snprintf(buf, sizeof buf, "%.6g", d);
      }
      out->append(buf);
      return;
    }
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, index, &len);
      Lua_AppendQuoted(out, std::string_view(s, len));
      return;
    }
    case LUA_TTABLE: {
      // luaL_getmetafield pushes the field only when it exists; it is popped so that
      // luaL_tolstring can find and call it itself.
      if (luaL_getmetafield(L, index, "__tostring") != LUA_TNIL) {
        lua_pop(L, 1);
        append_tolstring(out, L, index);
        return;
      }
      if (depth >= 2) {
        out->append("{...}");
        return;
      }
      // The raw length gives the sequence part. Integer keys from 1 to len print as bare values
      // and all others as "key = value", so {10, 20, x = 1} shows as "{10, 20, x = 1}", in
      // whatever order lua_next yields.
      lua_Integer len = (lua_Integer)lua_rawlen(L, index);
      out->push_back('{');
      int count = 0;
      lua_pushnil(L);
      while (lua_next(L, index)) {
        // On the thirteenth entry, both the key and the value that lua_next pushed are popped,
        // which ends the walk early.
        if (count == MAX_ENTRIES) {
          out->append(", ...");
          lua_pop(L, 2);
          break;
        }
        if (count > 0) out->append(", ");
        ++count;
        bool sequence = lua_isinteger(L, -2) && lua_tointeger(L, -2) >= 1 && lua_tointeger(L, -2) <= len;
        if (!sequence) {
          // String keys are printed unquoted. lua_tolstring is called only on keys that are
          // already strings, because converting a number key in place would confuse lua_next.
          if (lua_type(L, -2) == LUA_TSTRING) {
            size_t klen = 0;
            const char* k = lua_tolstring(L, -2, &klen);
            out->append(k, klen);
          } else {
            out->push_back('[');
            Lua_FormatValue(out, L, -2, depth + 1);
            out->push_back(']');
          }
          out->append(" = ");
        }
        Lua_FormatValue(out, L, -1, depth + 1);
        // Only the value is popped; the key stays for the next lua_next call.
        lua_pop(L, 1);
      }
      out->push_back('}');
      return;
    }
    default: append_tolstring(out, L, index); return;
  }
}

Lua_EvalResult Lua_Eval(lua_State* L, std::string_view line) {
  if (!L) return {"no Lua state", false};
  int top = lua_gettop(L);
  while (!line.empty() && std::isspace((unsigned char)line.front())) line.remove_prefix(1);
  while (!line.empty() && std::isspace((unsigned char)line.back())) line.remove_suffix(1);
  // A leading "=" is dropped, so "=x" and "x" evaluate the same.
  if (line.starts_with("=")) line.remove_prefix(1);
  std::string code = "return ";
  code.append(line);
  Lua_EvalResult result;
  // The line is tried first as "return <line>" so that an expression yields its values. "x = 1"
  // does not compile that way, so its error is popped and the bare line is loaded as a statement;
  // it returns nothing and reports "ok".
  if (luaL_loadbufferx(L, code.data(), code.size(), "=console", nullptr) != LUA_OK) {
    lua_pop(L, 1);
    if (luaL_loadbufferx(L, line.data(), line.size(), "=console", nullptr) != LUA_OK) return failure(L, top);
  }
  // No message handler is given, so a runtime error arrives as the plain message, with no
  // traceback.
  if (lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) return failure(L, top);
  int n = lua_gettop(L) - top;
  if (n == 0) {
    lua_settop(L, top);
    return {"ok", true};
  }
  // Room is needed for the formatter and the output pointer above the n results.
  if (!lua_checkstack(L, 2)) {
    lua_settop(L, top);
    return {"too many results to show", false};
  }
  lua_pushcfunction(L, format_results);
  lua_pushlightuserdata(L, &result.text);
  // The function and the pointer were pushed above the results. Rotating by 2 from top + 1 moves
  // them to top + 1 and top + 2, with the results after them, ready to be called with n + 1
  // arguments.
  lua_rotate(L, top + 1, 2);
  // A raising `__tostring` in any result is caught here; the text built so far is discarded and
  // failure returns the error instead.
  if (lua_pcall(L, n + 1, 0, 0) != LUA_OK) return failure(L, top);
  result.ok = true;
  lua_settop(L, top);
  return result;
}
