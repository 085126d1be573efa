#include "editor/services/plugin_bounded.h"

#include <fcntl.h>
#include <unistd.h>

#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <ctime>

#include "editor/services/plugin_api.h"
#include "editor/services/plugin_fs_guard.h"
#include "editor/services/plugin_upkeep.h"  // Plugin_PastDeadline

Plugin_Limits pluginLimits;

void PluginBounded_StopIfLate(lua_State* L) {
  if (Plugin_PastDeadline()) luaL_error(L, "stopped after 1 s");
}

namespace {

// ---- the matcher ----------------------------------------------------------------
// Lua's own pattern matcher, with every loop counting its steps. Every
// CHECK_STEPS steps it looks at the call's deadline (a point where it holds
// nothing: a stop there is an ordinary Lua error), and past the backstop,
// which grows with the subject, it raises "<name>: pattern needs too many
// steps" (what stops a match that runs outside any call).

constexpr int MAX_DEPTH = 200;  // nested matches of one pattern (Lua's MAXCCALLS)
constexpr int MAX_CAPTURES = 32;  // captures of one pattern (Lua's LUA_MAXCAPTURES)
constexpr ptrdiff_t CAP_UNFINISHED = -1, CAP_POSITION = -2;
constexpr char ESC = '%';
constexpr const char* SPECIALS = "^$*+?.([%-";
constexpr int64_t CHECK_STEPS = int64_t(1) << 14;
constexpr size_t CHECK_BYTES = size_t(1) << 20;  // bytes a plain search compares between looks at the deadline

struct Match_State {
  const char* srcInit;
  const char* srcEnd;
  const char* patEnd;
  lua_State* L;
  const char* name;  // the function, for the messages
  int depth;
  int level;
  int64_t steps;
  int64_t stepLimit;  // the backstop
  int64_t nextCheck;  // the step count of the next look at the deadline
  struct {
    const char* init;
    ptrdiff_t len;
  } capture[MAX_CAPTURES];
};

inline unsigned char uc(char c) { return static_cast<unsigned char>(c); }

void checkpoint(Match_State* ms) {
  if (ms->steps > ms->stepLimit)
    luaL_error(ms->L, "%s: pattern needs too many steps (more than %I)", ms->name,
               static_cast<lua_Integer>(ms->stepLimit));
  PluginBounded_StopIfLate(ms->L);
  ms->nextCheck = std::min(ms->steps + CHECK_STEPS, ms->stepLimit + 1);
}

inline void count(Match_State* ms, int64_t n = 1) {
  ms->steps += n;
  if (ms->steps >= ms->nextCheck) checkpoint(ms);
}

const char* match(Match_State* ms, const char* s, const char* p);

int check_capture(Match_State* ms, int l) {
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].len == CAP_UNFINISHED)
    return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
  return l;
}

int capture_to_close(Match_State* ms) {
  for (int level = ms->level - 1; level >= 0; level--)
    if (ms->capture[level].len == CAP_UNFINISHED) return level;
  return luaL_error(ms->L, "invalid pattern capture");
}

const char* class_end(Match_State* ms, const char* p) {
  switch (*p++) {
    case ESC:
      if (p == ms->patEnd) luaL_error(ms->L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (*p == '^') p++;
      do {
        if (p == ms->patEnd) luaL_error(ms->L, "malformed pattern (missing ']')");
        if (*(p++) == ESC && p < ms->patEnd) p++;
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

bool match_class(int c, int cl) {
  bool res;
  switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'g': res = std::isgraph(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    case 'z': res = c == 0; break;  // still read by Lua 5.4, though no longer documented
    default: return cl == c;
  }
  return std::isupper(cl) ? !res : res;
}

bool match_bracket_class(Match_State* ms, int c, const char* p, const char* ec) {
  count(ms, 1 + (ec - p) / 16);  // a long class costs by its length
  bool sig = true;
  if (*(p + 1) == '^') {
    sig = false;
    p++;
  }
  while (++p < ec) {
    if (*p == ESC) {
      p++;
      if (match_class(c, uc(*p))) return sig;
    } else if (*(p + 1) == '-' && p + 2 < ec) {
      p += 2;
      if (uc(*(p - 2)) <= c && c <= uc(*p)) return sig;
    } else if (uc(*p) == c) {
      return sig;
    }
  }
  return !sig;
}

bool single_match(Match_State* ms, const char* s, const char* p, const char* ep) {
  if (s >= ms->srcEnd) return false;
  const int c = uc(*s);
  switch (*p) {
    case '.': return true;
    case ESC: return match_class(c, uc(*(p + 1)));
    case '[': return match_bracket_class(ms, c, p, ep - 1);
    default: return uc(*p) == c;
  }
}

const char* match_balance(Match_State* ms, const char* s, const char* p) {
  if (p >= ms->patEnd - 1) luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
  if (s >= ms->srcEnd || *s != *p) return nullptr;
  const char b = *p, e = *(p + 1);
  int open = 1;
  while (++s < ms->srcEnd) {
    count(ms);
    if (*s == e) {
      if (--open == 0) return s + 1;
    } else if (*s == b) {
      open++;
    }
  }
  return nullptr;
}

const char* max_expand(Match_State* ms, const char* s, const char* p, const char* ep) {
  ptrdiff_t i = 0;
  while (single_match(ms, s + i, p, ep)) {
    count(ms);
    i++;
  }
  while (i >= 0) {
    if (const char* res = match(ms, s + i, ep + 1)) return res;
    i--;
  }
  return nullptr;
}

const char* min_expand(Match_State* ms, const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* res = match(ms, s, ep + 1)) return res;
    if (!single_match(ms, s, p, ep)) return nullptr;
    s++;
  }
}

const char* start_capture(Match_State* ms, const char* s, const char* p, ptrdiff_t what) {
  const int level = ms->level;
  if (level >= MAX_CAPTURES) luaL_error(ms->L, "too many captures");
  ms->capture[level].init = s;
  ms->capture[level].len = what;
  ms->level = level + 1;
  const char* res = match(ms, s, p);
  if (!res) ms->level--;
  return res;
}

const char* end_capture(Match_State* ms, const char* s, const char* p) {
  const int l = capture_to_close(ms);
  ms->capture[l].len = s - ms->capture[l].init;
  const char* res = match(ms, s, p);
  if (!res) ms->capture[l].len = CAP_UNFINISHED;
  return res;
}

const char* match_capture(Match_State* ms, const char* s, int l) {
  l = check_capture(ms, l);
  // A position capture holds no text: as in Lua, nothing matches it.
  if (ms->capture[l].len == CAP_POSITION) return nullptr;
  const size_t len = size_t(ms->capture[l].len);
  count(ms, 1 + int64_t(len / 16));
  if (size_t(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) return s + len;
  return nullptr;
}

const char* match(Match_State* ms, const char* s, const char* p) {
  if (ms->depth-- == 0) luaL_error(ms->L, "pattern too complex");
init:
  count(ms);
  if (p != ms->patEnd) {
    switch (*p) {
      case '(':
        s = *(p + 1) == ')' ? start_capture(ms, s, p + 2, CAP_POSITION) : start_capture(ms, s, p + 1, CAP_UNFINISHED);
        break;
      case ')':
        s = end_capture(ms, s, p + 1);
        break;
      case '$':
        if (p + 1 != ms->patEnd) goto dflt;
        s = s == ms->srcEnd ? s : nullptr;
        break;
      case ESC:
        switch (*(p + 1)) {
          case 'b':
            s = match_balance(ms, s, p + 2);
            if (s) {
              p += 4;
              goto init;
            }
            break;
          case 'f': {
            p += 2;
            if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
            const char* ep = class_end(ms, p);
            const char previous = s == ms->srcInit ? '\0' : *(s - 1);
            const char current = s < ms->srcEnd ? *s : '\0';
            if (!match_bracket_class(ms, uc(previous), p, ep - 1) && match_bracket_class(ms, uc(current), p, ep - 1)) {
              p = ep;
              goto init;
            }
            s = nullptr;
            break;
          }
          case '0': case '1': case '2': case '3': case '4':
          case '5': case '6': case '7': case '8': case '9':
            s = match_capture(ms, s, uc(*(p + 1)));
            if (s) {
              p += 2;
              goto init;
            }
            break;
          default:
            goto dflt;
        }
        break;
      default:
      dflt: {
        const char* ep = class_end(ms, p);
        if (!single_match(ms, s, p, ep)) {
          if (*ep == '*' || *ep == '?' || *ep == '-') {
            p = ep + 1;
            goto init;
          }
          s = nullptr;
        } else {
          switch (*ep) {
            case '?': {
              if (const char* res = match(ms, s + 1, ep + 1)) {
                s = res;
              } else {
                p = ep + 1;
                goto init;
              }
              break;
            }
            case '+':
              s++;
              [[fallthrough]];
            case '*':
              s = max_expand(ms, s, p, ep);
              break;
            case '-':
              s = min_expand(ms, s, p, ep);
              break;
            default:
              s++;
              p = ep;
              goto init;
          }
        }
        break;
      }
    }
  }
  ms->depth++;
  return s;
}

ptrdiff_t get_one_capture(Match_State* ms, int i, const char* s, const char* e, const char** cap) {
  if (i >= ms->level) {
    if (i != 0) luaL_error(ms->L, "invalid capture index %%%d", i + 1);
    *cap = s;
    return e - s;
  }
  const ptrdiff_t len = ms->capture[i].len;
  *cap = ms->capture[i].init;
  if (len == CAP_UNFINISHED) luaL_error(ms->L, "unfinished capture");
  else if (len == CAP_POSITION) lua_pushinteger(ms->L, (ms->capture[i].init - ms->srcInit) + 1);
  return len;
}

void push_one_capture(Match_State* ms, int i, const char* s, const char* e) {
  const char* cap = nullptr;
  const ptrdiff_t len = get_one_capture(ms, i, s, e, &cap);
  if (len != CAP_POSITION) lua_pushlstring(ms->L, cap, size_t(len));
}

int push_captures(Match_State* ms, const char* s, const char* e) {
  const int n = (ms->level == 0 && s) ? 1 : ms->level;
  luaL_checkstack(ms->L, n, "too many captures");
  for (int i = 0; i < n; i++) push_one_capture(ms, i, s, e);
  return n;
}

bool no_specials(const char* p, size_t len) {
  size_t upto = 0;
  do {
    if (std::strpbrk(p + upto, SPECIALS)) return false;
    upto += std::strlen(p + upto) + 1;  // a pattern may hold zero bytes
  } while (upto <= len);
  return true;
}

// The step count starts again (each call, each step of a gmatch iterator).
void reset_steps(Match_State* ms) {
  ms->steps = 0;
  ms->nextCheck = std::min(CHECK_STEPS, ms->stepLimit + 1);
}

void prepare(Match_State* ms, lua_State* L, const char* name, const char* s, size_t ls, const char* p, size_t lp) {
  ms->L = L;
  ms->name = name;
  ms->depth = MAX_DEPTH;
  ms->srcInit = s;
  ms->srcEnd = s + ls;
  ms->patEnd = p + lp;
  ms->level = 0;
  const int64_t perByte = std::clamp<int64_t>(pluginLimits.patternStepsPerByte, 0, 1 << 20);
  ms->stepLimit = std::clamp<int64_t>(pluginLimits.patternSteps, 0, INT64_MAX / 2) + int64_t(ls) * perByte;
  reset_steps(ms);
}

// Before each match: no captures, and the whole depth (an error past the
// depth limit leaves it used up).
void restart(Match_State* ms) {
  ms->level = 0;
  ms->depth = MAX_DEPTH;
}

size_t relative_start(lua_Integer pos, size_t len) {
  if (pos > 0) return size_t(pos);
  if (pos == 0) return 1;
  if (pos < -lua_Integer(len)) return 1;
  return len + size_t(pos) + 1;
}

// A plain search; it looks at the deadline after every CHECK_BYTES bytes
// compared (a long needle at many candidates takes long), and counts no steps.
const char* mem_find(lua_State* L, const char* s1, size_t l1, const char* s2, size_t l2) {
  if (l2 == 0) return s1;
  if (l2 > l1) return nullptr;
  l2--;
  l1 -= l2;
  const char* init = nullptr;
  size_t compared = 0;
  while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr) {
    compared += 1 + l2;
    if (compared >= CHECK_BYTES) {
      compared = 0;
      PluginBounded_StopIfLate(L);
    }
    init++;
    if (std::memcmp(init, s2 + 1, l2) == 0) return init - 1;
    l1 -= size_t(init - s1);
    s1 = init;
  }
  return nullptr;
}

int find_aux(lua_State* L, bool find) {
  size_t ls = 0, lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  const size_t init = relative_start(luaL_optinteger(L, 3, 1), ls) - 1;
  if (init > ls) {
    luaL_pushfail(L);
    return 1;
  }
  if (find && (lua_toboolean(L, 4) || no_specials(p, lp))) {
    if (const char* s2 = mem_find(L, s + init, ls - init, p, lp)) {
      lua_pushinteger(L, (s2 - s) + 1);
      lua_pushinteger(L, lua_Integer((s2 - s) + lp));
      return 2;
    }
  } else {
    const char* s1 = s + init;
    const bool anchor = *p == '^';
    if (anchor) {
      p++;
      lp--;
    }
    Match_State ms;
    prepare(&ms, L, find ? "find" : "match", s, ls, p, lp);
    do {
      restart(&ms);
      if (const char* res = match(&ms, s1, p)) {
        if (find) {
          lua_pushinteger(L, (s1 - s) + 1);
          lua_pushinteger(L, res - s);
          return push_captures(&ms, nullptr, nullptr) + 2;
        }
        return push_captures(&ms, s1, res);
      }
    } while (s1++ < ms.srcEnd && !anchor);
  }
  luaL_pushfail(L);
  return 1;
}

int str_find(lua_State* L) { return find_aux(L, true); }
int str_match(lua_State* L) { return find_aux(L, false); }

struct GMatch_State {
  const char* src;
  const char* p;
  const char* lastMatch;
  Match_State ms;
};

// Each step of the iterator has a step count of its own: the loop around it
// runs Lua code, which the time budget's hook watches.
int gmatch_step(lua_State* L) {
  auto* gm = static_cast<GMatch_State*>(lua_touserdata(L, lua_upvalueindex(3)));
  gm->ms.L = L;
  reset_steps(&gm->ms);
  for (const char* src = gm->src; src <= gm->ms.srcEnd; src++) {
    restart(&gm->ms);
    const char* e = match(&gm->ms, src, gm->p);
    if (e && e != gm->lastMatch) {
      gm->src = gm->lastMatch = e;
      return push_captures(&gm->ms, src, e);
    }
  }
  return 0;
}

int str_gmatch(lua_State* L) {
  size_t ls = 0, lp = 0;
  const char* s = luaL_checklstring(L, 1, &ls);
  const char* p = luaL_checklstring(L, 2, &lp);
  size_t init = relative_start(luaL_optinteger(L, 3, 1), ls) - 1;
  lua_settop(L, 2);  // the strings stay alive as upvalues
  auto* gm = static_cast<GMatch_State*>(lua_newuserdatauv(L, sizeof(GMatch_State), 0));
  if (init > ls) init = ls + 1;
  prepare(&gm->ms, L, "gmatch", s, ls, p, lp);
  gm->src = s + init;
  gm->p = p;
  gm->lastMatch = nullptr;
  lua_pushcclosure(L, gmatch_step, 3);
  return 1;
}

void add_s(Match_State* ms, luaL_Buffer* b, const char* s, const char* e) {
  lua_State* L = ms->L;
  size_t l = 0;
  const char* news = lua_tolstring(L, 3, &l);
  const char* p = nullptr;
  while ((p = static_cast<const char*>(std::memchr(news, ESC, l))) != nullptr) {
    luaL_addlstring(b, news, size_t(p - news));
    p++;
    if (*p == ESC) {
      luaL_addchar(b, *p);
    } else if (*p == '0') {
      luaL_addlstring(b, s, size_t(e - s));
    } else if (std::isdigit(uc(*p))) {
      const char* cap = nullptr;
      const ptrdiff_t len = get_one_capture(ms, *p - '1', s, e, &cap);
      if (len == CAP_POSITION) luaL_addvalue(b);
      else luaL_addlstring(b, cap, size_t(len));
    } else {
      luaL_error(L, "invalid use of '%c' in replacement string", ESC);
    }
    l -= size_t(p + 1 - news);
    news = p + 1;
  }
  luaL_addlstring(b, news, l);
}

bool add_value(Match_State* ms, luaL_Buffer* b, const char* s, const char* e, int tr) {
  lua_State* L = ms->L;
  switch (tr) {
    case LUA_TFUNCTION: {
      lua_pushvalue(L, 3);
      const int n = push_captures(ms, s, e);
      lua_call(L, n, 1);
      break;
    }
    case LUA_TTABLE:
      push_one_capture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      add_s(ms, b, s, e);
      return true;
  }
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    luaL_addlstring(b, s, size_t(e - s));
    return false;
  }
  if (!lua_isstring(L, -1)) return luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  luaL_addvalue(b);
  return true;
}

int str_gsub(lua_State* L) {
  size_t srcl = 0, lp = 0;
  const char* src = luaL_checklstring(L, 1, &srcl);
  const char* p = luaL_checklstring(L, 2, &lp);
  const char* lastMatch = nullptr;
  const int tr = lua_type(L, 3);
  const lua_Integer maxSubs = luaL_optinteger(L, 4, lua_Integer(srcl) + 1);
  const bool anchor = *p == '^';
  lua_Integer n = 0;
  bool changed = false;
  luaL_argexpected(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                   "string/function/table");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  if (anchor) {
    p++;
    lp--;
  }
  Match_State ms;
  prepare(&ms, L, "gsub", src, srcl, p, lp);
  while (n < maxSubs) {
    restart(&ms);
    const char* e = match(&ms, src, p);
    if (e && e != lastMatch) {
      n++;
      changed = add_value(&ms, &b, src, e, tr) || changed;
      src = lastMatch = e;
    } else if (src < ms.srcEnd) {
      luaL_addchar(&b, *src++);
    } else {
      break;
    }
    if (anchor) break;
  }
  if (!changed) {
    lua_pushvalue(L, 1);
  } else {
    luaL_addlstring(&b, src, size_t(ms.srcEnd - src));
    luaL_pushresult(&b);
  }
  lua_pushinteger(L, n);
  return 2;
}

// ---- the compiler ------------------------------------------------------------------
// Lua's compiler does work that grows faster than the text in places (a
// chain of n `or`s, `and`s or `elseif`s walks a list of n jumps at each
// link: 80,000 of them take seconds, a few megabytes of them hours), all in
// C. So the compiler is handed a chunk in pieces of LOAD_PIECE bytes, and
// the reader looks at the call's deadline before each piece: the work
// between two pieces is at most a piece's links times the chunk's.

constexpr size_t LOAD_PIECE = 64;

struct Load_Reader {
  const char* text = nullptr;  // what is left of the text, or of the reader function's last piece
  size_t size = 0;
  int function = 0;  // the stack index of the plugin's reader function (0: a text)
  int slot = 0;      // where its last piece is kept alive
};

const char* bounded_reader(lua_State* L, void* data, size_t* size) {
  auto* r = static_cast<Load_Reader*>(data);
  PluginBounded_StopIfLate(L);
  if (r->size == 0 && r->function != 0) {  // as Lua's own load asks a reader function
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, r->function);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      *size = 0;
      return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, r->slot);
    r->text = lua_tolstring(L, r->slot, &r->size);
  }
  const size_t n = std::min(r->size, LOAD_PIECE);
  const char* piece = r->text;
  r->text += n;
  r->size -= n;
  *size = n;
  return n != 0 ? piece : nullptr;
}

// `load` as Lua's own, but text only (a precompiled chunk would bypass every
// check the compiler makes) and compiled piece by piece (above); a stop
// while compiling goes on outwards.
int bounded_load(lua_State* L) {
  size_t len = 0;
  const char* text = lua_tolstring(L, 1, &len);
  const int env = !lua_isnone(L, 4) ? 4 : 0;
  int status = LUA_OK;
  if (text != nullptr) {
    const char* chunkname = luaL_optstring(L, 2, text);
    status = PluginBounded_Load(L, text, len, chunkname);
  } else {
    const char* chunkname = luaL_optstring(L, 2, "=(load)");
    luaL_checktype(L, 1, LUA_TFUNCTION);
    lua_settop(L, 5);  // slot 5 keeps the reader's last piece
    Load_Reader reader;
    reader.function = 1;
    reader.slot = 5;
    status = lua_load(L, bounded_reader, &reader, chunkname, "t");
  }
  if (Plugin_CallTimedOut()) return luaL_error(L, "stopped after 1 s");
  if (status != LUA_OK) {
    luaL_pushfail(L);
    lua_insert(L, -2);
    return 2;
  }
  if (env != 0) {
    lua_pushvalue(L, env);
    if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
  }
  return 1;
}

// ---- loops that allocate nothing ---------------------------------------------------
// Each wrapper checks every argument the original would refuse before calling
// it, so that the error names the function and the caller's line as Lua's
// own does (refused by the original itself, called from here, it would name
// neither).

// string.rep of an empty text with an empty separator copies nothing as many
// times as asked; every other repetition is bounded by the memory cap.
int bounded_rep(lua_State* L) {
  size_t l = 0, lsep = 0;
  luaL_checklstring(L, 1, &l);
  const lua_Integer n = luaL_checkinteger(L, 2);
  luaL_optlstring(L, 3, "", &lsep);
  if (n <= 0 || l + lsep == 0) {
    lua_pushliteral(L, "");
    return 1;
  }
  if (l + lsep < l || l + lsep > size_t(INT_MAX) / size_t(n)) return luaL_error(L, "resulting string too large");
  PluginBounded_CallOriginal(L);
  return 1;
}

// Replaces every `from` in `text` by `to`, as luaL_gsub does.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  for (size_t at = 0;;) {
    const size_t hit = from.empty() ? std::string_view::npos : text.find(from, at);
    if (hit == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, hit - at)).append(to);
    at = hit + from.size();
  }
}

// package.searchpath tries to open one file per template of its path, so
// more than pathTemplates are refused; and only files in the project or the
// plugin's folder are tried (PluginFs_Allowed, links resolved): one
// elsewhere reads as missing, so that the answer tells nothing about the
// rest of the machine. Otherwise as Lua's own: the name's separators become
// the folder separator, the first template whose file opens is the answer,
// else nil and the list of files not found.
int bounded_searchpath(lua_State* L) {
  const char* dirsep = luaL_optstring(L, 4, LUA_DIRSEP);  // in the order Lua's own checks them
  const char* sep = luaL_optstring(L, 3, ".");
  size_t len = 0;
  const char* path = luaL_checklstring(L, 2, &len);
  std::string name = luaL_checkstring(L, 1);
  int64_t templates = 1;
  for (const char* at = path; (at = static_cast<const char*>(std::memchr(at, ';', len - size_t(at - path)))); ++at) {
    if (++templates > pluginLimits.pathTemplates)
      return luaL_error(L, "searchpath: more than %I templates", static_cast<lua_Integer>(pluginLimits.pathTemplates));
  }
  if (*sep != '\0' && name.find(*sep) != std::string::npos) name = replace_all(name, sep, dirsep);
  const std::string files = replace_all(std::string_view(path, strnlen(path, len)), LUA_PATH_MARK, name);
  const Plugin* plugin = PluginAPI_PluginOf(L);
  const EditorState* state = PluginAPI_EditorOf(L);
  for (size_t at = 0; at <= files.size();) {
    const size_t end = std::min(files.find(LUA_PATH_SEP[0], at), files.size());
    const std::string file = files.substr(at, end - at);
    at = end + 1;
    if (file.empty() || !plugin) continue;
    const std::string allowed = PluginFs_Allowed(state, plugin, file);
    if (allowed.empty()) continue;
    const int fd = ::open(allowed.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    ::close(fd);
    lua_pushstring(L, file.c_str());
    return 1;
  }
  lua_pushnil(L);
  const std::string missing = "no file '" + replace_all(files, LUA_PATH_SEP, "'\n\tno file '") + "'";
  lua_pushlstring(L, missing.data(), missing.size());
  return 2;
}

// ---- table functions -----------------------------------------------------------
// Lua's table functions loop over an index range in C. On a table without a
// metatable each step is a raw access of an entry the memory cap bounds (a
// missing one ends concat and sort with an error, and insert and remove
// shift only up to the border). A value with a metatable can make the range
// as long as it likes (__len) and each access as slow as it likes (__index
// and __newindex chains of tables, up to 2000 deep, which call nothing). So
// insert, remove, move, concat and unpack are done here as Lua does them,
// access for access, looking at the deadline every LOOP_CHECK steps; insert,
// remove and move refuse more than tableItems steps. sort is done here too
// (below).

constexpr int TAB_R = 1, TAB_W = 2, TAB_L = 4;  // what a function does with its table
constexpr unsigned LOOP_CHECK = 1024;

bool raw_field(lua_State* L, int meta, const char* key) {
  lua_pushstring(L, key);
  const bool found = lua_rawget(L, meta) != LUA_TNIL;
  lua_pop(L, 1);
  return found;
}

// Lua's check of a table argument: a table, or a value whose metatable has
// the fields `what` needs.
void check_table(lua_State* L, int arg, int what) {
  if (lua_type(L, arg) == LUA_TTABLE) return;
  bool takes = false;
  if (lua_getmetatable(L, arg)) {
    const int meta = lua_gettop(L);
    takes = (!(what & TAB_R) || raw_field(L, meta, "__index")) && (!(what & TAB_W) || raw_field(L, meta, "__newindex")) &&
            (!(what & TAB_L) || raw_field(L, meta, "__len"));
    lua_pop(L, 1);
  }
  if (!takes) luaL_checktype(L, arg, LUA_TTABLE);
}

// A loop step: every LOOP_CHECK of them look at the deadline.
void loop_step(lua_State* L, unsigned* steps) {
  if (++*steps % LOOP_CHECK == 0) PluginBounded_StopIfLate(L);
}

void check_steps(lua_State* L, const char* name, lua_Unsigned n) {
  if (n > lua_Unsigned(pluginLimits.tableItems))
    luaL_error(L, "%s: more than %I elements", name, static_cast<lua_Integer>(pluginLimits.tableItems));
}

// table.insert shifts every element from the position to the length.
int bounded_insert(lua_State* L) {
  check_table(L, 1, TAB_R | TAB_W | TAB_L);
  const lua_Integer e = luaL_intop(+, luaL_len(L, 1), 1);  // the first empty index
  lua_Integer pos = e;
  switch (lua_gettop(L)) {
    case 2:
      break;
    case 3:
      pos = luaL_checkinteger(L, 2);
      luaL_argcheck(L, lua_Unsigned(pos) - 1u < lua_Unsigned(e), 2, "position out of bounds");
      check_steps(L, "insert", lua_Unsigned(e) - lua_Unsigned(pos));
      break;
    default:
      return luaL_error(L, "wrong number of arguments to 'insert'");
  }
  unsigned steps = 0;
  for (lua_Integer i = e; i > pos; i--) {
    lua_geti(L, 1, i - 1);
    lua_seti(L, 1, i);
    loop_step(L, &steps);
  }
  lua_seti(L, 1, pos);
  return 0;
}

// table.remove shifts every element from the position to the length.
int bounded_remove(lua_State* L) {
  check_table(L, 1, TAB_R | TAB_W | TAB_L);
  const lua_Integer size = luaL_len(L, 1);
  lua_Integer pos = luaL_optinteger(L, 2, size);
  if (pos != size) luaL_argcheck(L, lua_Unsigned(pos) - 1u <= lua_Unsigned(size), 1, "position out of bounds");  // sic
  if (pos < size) check_steps(L, "remove", lua_Unsigned(size) - lua_Unsigned(pos));
  lua_geti(L, 1, pos);
  unsigned steps = 0;
  for (; pos < size; pos++) {
    lua_geti(L, 1, pos + 1);
    lua_seti(L, 1, pos);
    loop_step(L, &steps);
  }
  lua_pushnil(L);
  lua_seti(L, 1, pos);
  return 1;
}

// table.move copies every index of its range, present or not.
int bounded_move(lua_State* L) {
  const lua_Integer f = luaL_checkinteger(L, 2), e = luaL_checkinteger(L, 3), t = luaL_checkinteger(L, 4);
  const int tt = lua_isnoneornil(L, 5) ? 1 : 5;  // the destination
  check_table(L, 1, TAB_R);
  check_table(L, tt, TAB_W);
  if (e >= f) {
    luaL_argcheck(L, f > 0 || e < LUA_MAXINTEGER + f, 3, "too many elements to move");
    const lua_Integer n = e - f + 1;
    luaL_argcheck(L, t <= LUA_MAXINTEGER - n + 1, 4, "destination wrap around");
    check_steps(L, "move", lua_Unsigned(n) - 1u);
    unsigned steps = 0;
    if (t > e || t <= f || (tt != 1 && !lua_compare(L, 1, tt, LUA_OPEQ))) {
      for (lua_Integer i = 0; i < n; i++) {
        lua_geti(L, 1, f + i);
        lua_seti(L, tt, t + i);
        loop_step(L, &steps);
      }
    } else {
      for (lua_Integer i = n - 1; i >= 0; i--) {
        lua_geti(L, 1, f + i);
        lua_seti(L, tt, t + i);
        loop_step(L, &steps);
      }
    }
  }
  lua_pushvalue(L, tt);
  return 1;
}

void add_field(lua_State* L, luaL_Buffer* b, lua_Integer i) {
  lua_geti(L, 1, i);
  if (!lua_isstring(L, -1))
    luaL_error(L, "invalid value (%s) at index %I in table for 'concat'", luaL_typename(L, -1),
               static_cast<lua_Integer>(i));
  luaL_addvalue(b);
}

// table.concat reads every index of its range.
int bounded_concat(lua_State* L) {
  check_table(L, 1, TAB_R | TAB_L);
  lua_Integer last = luaL_len(L, 1);
  size_t lsep = 0;
  const char* sep = luaL_optlstring(L, 2, "", &lsep);
  lua_Integer i = luaL_optinteger(L, 3, 1);
  last = luaL_optinteger(L, 4, last);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  unsigned steps = 0;
  for (; i < last; i++) {
    add_field(L, &b, i);
    luaL_addlstring(&b, sep, lsep);
    loop_step(L, &steps);
  }
  if (i == last) add_field(L, &b, i);
  luaL_pushresult(&b);
  return 1;
}

// table.unpack reads every index of its range, at most Lua's stack.
int bounded_unpack(lua_State* L) {
  lua_Integer i = luaL_optinteger(L, 2, 1);
  const lua_Integer e = luaL_opt(L, luaL_checkinteger, 3, luaL_len(L, 1));
  if (i > e) return 0;
  lua_Unsigned n = lua_Unsigned(e) - lua_Unsigned(i);
  if (n >= lua_Unsigned(INT_MAX) || !lua_checkstack(L, int(++n))) return luaL_error(L, "too many results to unpack");
  unsigned steps = 0;
  for (; i < e; i++) {
    lua_geti(L, 1, i);
    loop_step(L, &steps);
  }
  lua_geti(L, 1, e);
  return int(n);
}

// ---- sort ----------------------------------------------------------------------
// table.sort done here as Lua's own does it (the same quicksort, access for
// access and comparison for comparison, so that metamethods and comparison
// functions run in the same order), except that it counts its work and looks
// at the call's deadline every SORT_CHECK units of it. Lua's own compares two
// strings in C with no call between comparisons, so that a plain table of
// long texts (20,000 copies of one 8 MB text: minutes) ran on unseen; here a
// comparison of two strings is done by sort_strcmp, which counts the bytes it
// compared, and a comparison of anything else, and each access of a value
// with a metatable (a chain of __index tables calls nothing), counts too.

constexpr unsigned SORT_CHECK = 256;
constexpr unsigned SORT_ACCESS_UNITS = 8;  // an access of a value with a metatable
constexpr unsigned SORT_BYTES_PER_UNIT = 4096;
constexpr unsigned SORT_RANDOM_LIMIT = 100;  // intervals longer than this may take a random pivot (Lua's RANLIMIT)
constexpr size_t SORT_SHORT_TEXT = 4096;    // bytes of a text Lua's own comparison may take unseen

using Sort_Index = unsigned int;

struct Sort_State {
  lua_State* L;
  bool byFunction;     // argument 2 is the comparison function
  unsigned access;     // units an access of argument 1 costs
  bool plain = false;  // only numbers and short texts (sort_plain)
  unsigned units = 0;  // since the last look at the deadline
};

[[gnu::always_inline]] inline void sort_count(Sort_State* ss, size_t units) {
  ss->units += unsigned(std::min<size_t>(units, SORT_CHECK));
  if (ss->units < SORT_CHECK) return;
  ss->units = 0;
  PluginBounded_StopIfLate(ss->L);
}

[[gnu::always_inline]] inline void sort_get(Sort_State* ss, Sort_Index i) {
  lua_geti(ss->L, 1, i);
  if (ss->access) sort_count(ss, ss->access);
}

[[gnu::always_inline]] inline void sort_set2(Sort_State* ss, Sort_Index i, Sort_Index j) {
  lua_seti(ss->L, 1, i);
  lua_seti(ss->L, 1, j);
  if (ss->access) sort_count(ss, 2 * ss->access);
}

// Lua's comparison of two strings (strcoll over each run up to a zero byte),
// counting what it compares.
int sort_strcmp(Sort_State* ss, const char* s1, size_t rl1, const char* s2, size_t rl2) {
  for (;;) {
    const int temp = std::strcoll(s1, s2);
    if (temp != 0) return temp;
    size_t zl1 = std::strlen(s1);
    size_t zl2 = std::strlen(s2);
    sort_count(ss, 1 + zl1 / SORT_BYTES_PER_UNIT);
    if (zl2 == rl2) return zl1 == rl1 ? 0 : 1;
    if (zl1 == rl1) return -1;
    zl1++;
    zl2++;
    s1 += zl1;
    rl1 -= zl1;
    s2 += zl2;
    rl2 -= zl2;
  }
}

[[gnu::always_inline]] inline bool sort_less(Sort_State* ss, int a, int b) {
  lua_State* L = ss->L;
  sort_count(ss, 1);
  if (ss->plain) return lua_compare(L, a, b, LUA_OPLT);
  if (!ss->byFunction) {
    if (lua_type(L, a) == LUA_TSTRING && lua_type(L, b) == LUA_TSTRING) {
      size_t la = 0, lb = 0;
      const char* sa = lua_tolstring(L, a, &la);
      const char* sb = lua_tolstring(L, b, &lb);
      return sort_strcmp(ss, sa, la, sb, lb) < 0;
    }
    return lua_compare(L, a, b, LUA_OPLT);
  }
  lua_pushvalue(L, 2);
  lua_pushvalue(L, a - 1);
  lua_pushvalue(L, b - 2);
  lua_call(L, 2, 1);
  const bool res = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return res;
}

// Lua's seed of a random pivot: the clock and the time, summed.
unsigned int sort_random_pivot() {
  const clock_t c = clock();
  const time_t t = time(nullptr);
  unsigned int buff[(sizeof c + sizeof t) / sizeof(unsigned int)];
  std::memcpy(buff, &c, sizeof c / sizeof(unsigned int) * sizeof(unsigned int));
  std::memcpy(buff + sizeof c / sizeof(unsigned int), &t, sizeof t / sizeof(unsigned int) * sizeof(unsigned int));
  unsigned int rnd = 0;
  for (unsigned int v : buff) rnd += v;
  return rnd;
}

Sort_Index sort_partition(Sort_State* ss, Sort_Index lo, Sort_Index up) {
  lua_State* L = ss->L;
  Sort_Index i = lo;      // incremented before first use
  Sort_Index j = up - 1;  // decremented before first use
  // a[lo .. i] <= P <= a[j .. up], a[up - 1] == P
  for (;;) {
    while (sort_get(ss, ++i), sort_less(ss, -1, -2)) {
      if (i == up - 1) luaL_error(L, "invalid order function for sorting");
      lua_pop(L, 1);
    }
    while (sort_get(ss, --j), sort_less(ss, -3, -1)) {
      if (j < i) luaL_error(L, "invalid order function for sorting");
      lua_pop(L, 1);
    }
    if (j < i) {
      lua_pop(L, 1);
      sort_set2(ss, up - 1, i);
      return i;
    }
    sort_set2(ss, i, j);
  }
}

Sort_Index sort_choose_pivot(Sort_Index lo, Sort_Index up, unsigned int rnd) {
  const Sort_Index r4 = (up - lo) / 4;
  return rnd % (r4 * 2) + (lo + r4);
}

void sort_aux(Sort_State* ss, Sort_Index lo, Sort_Index up, unsigned int rnd) {
  lua_State* L = ss->L;
  while (lo < up) {  // a loop for the tail call
    sort_get(ss, lo);
    sort_get(ss, up);
    if (sort_less(ss, -1, -2)) sort_set2(ss, lo, up);
    else lua_pop(L, 2);
    if (up - lo == 1) break;
    Sort_Index p = up - lo < SORT_RANDOM_LIMIT || rnd == 0 ? (lo + up) / 2 : sort_choose_pivot(lo, up, rnd);
    sort_get(ss, p);
    sort_get(ss, lo);
    if (sort_less(ss, -2, -1)) {
      sort_set2(ss, p, lo);
    } else {
      lua_pop(L, 1);
      sort_get(ss, up);
      if (sort_less(ss, -1, -2)) sort_set2(ss, p, up);
      else lua_pop(L, 2);
    }
    if (up - lo == 2) break;
    sort_get(ss, p);  // the pivot
    lua_pushvalue(L, -1);
    sort_get(ss, up - 1);
    sort_set2(ss, p, up - 1);
    p = sort_partition(ss, lo, up);
    Sort_Index n = 0;
    if (p - lo < up - p) {
      sort_aux(ss, lo, p - 1, rnd);
      n = p - lo;
      lo = p + 1;
    } else {
      sort_aux(ss, p + 1, up, rnd);
      n = up - p;
      up = p - 1;
    }
    if ((up - lo) / 128 > n) rnd = sort_random_pivot();  // too imbalanced: a new random pivot
  }
}

// Whether the sort compares only numbers and texts of at most
// SORT_SHORT_TEXT bytes, in a table without a metatable and with no
// comparison function: nothing runs while it sorts, so that the table stays
// as seen here, and Lua's own comparison of any two of its values is short.
bool sort_plain(Sort_State* ss, lua_Integer n) {
  lua_State* L = ss->L;
  if (ss->byFunction || ss->access) return false;
  for (lua_Integer i = 1; i <= n; ++i) {
    const int type = lua_rawgeti(L, 1, i);
    const bool plain = type == LUA_TNUMBER || (type == LUA_TSTRING && lua_rawlen(L, -1) <= SORT_SHORT_TEXT);
    lua_pop(L, 1);
    if (!plain) return false;
    if (i % SORT_CHECK == 0) PluginBounded_StopIfLate(L);
  }
  return true;
}

int bounded_sort(lua_State* L) {
  check_table(L, 1, TAB_R | TAB_W | TAB_L);
  const lua_Integer n = luaL_len(L, 1);
  if (n > 1) {
    luaL_argcheck(L, n < INT_MAX, 1, "array too big");
    if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_settop(L, 2);
    Sort_State ss{L, !lua_isnil(L, 2), 0};
    if (lua_getmetatable(L, 1)) {
      lua_pop(L, 1);
      ss.access = SORT_ACCESS_UNITS;
    }
    ss.plain = sort_plain(&ss, n);
    sort_aux(&ss, 1, Sort_Index(n), 0);
  }
  return 0;
}

}  // namespace

void PluginBounded_Wrap(lua_State* L, const char* name, lua_CFunction fn) {
  lua_getfield(L, -1, name);
  lua_pushcclosure(L, fn, 1);
  lua_setfield(L, -2, name);
}

lua_Integer PluginBounded_ListLength(lua_State* L, int index, const char* function) {
  const lua_Integer n = luaL_len(L, index);
  if (n > lua_Integer(pluginLimits.listItems)) {
    lua_pushfstring(L, "%s: more than %I items", function, static_cast<lua_Integer>(pluginLimits.listItems));
    lua_error(L);  // as the Editor functions raise theirs: the message alone
  }
  return n;
}

void PluginBounded_ListStep(lua_State* L, lua_Integer i) {
  if (i % LOOP_CHECK == 0) PluginBounded_StopIfLate(L);
}

int PluginBounded_Load(lua_State* L, const char* text, size_t size, const char* chunkname) {
  Load_Reader reader;
  reader.text = text;
  reader.size = size;
  return lua_load(L, bounded_reader, &reader, chunkname, "t");
}

int PluginBounded_CallOriginal(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

void PluginBounded_Install(lua_State* L) {
  lua_pushcfunction(L, bounded_load);
  lua_setglobal(L, "load");
  if (lua_getglobal(L, "string") == LUA_TTABLE) {
    const luaL_Reg matchers[] = {{"find", str_find}, {"match", str_match}, {"gmatch", str_gmatch}, {"gsub", str_gsub}};
    for (const luaL_Reg& r : matchers) {
      lua_pushcfunction(L, r.func);
      lua_setfield(L, -2, r.name);
    }
    PluginBounded_Wrap(L, "rep", bounded_rep);
  }
  lua_pop(L, 1);
  if (lua_getglobal(L, "table") == LUA_TTABLE) {
    const luaL_Reg bounded[] = {{"insert", bounded_insert}, {"remove", bounded_remove}, {"move", bounded_move},
                                {"concat", bounded_concat}, {"sort", bounded_sort},     {"unpack", bounded_unpack}};
    for (const luaL_Reg& r : bounded) PluginBounded_Wrap(L, r.name, r.func);
  }
  lua_pop(L, 1);
  if (lua_getglobal(L, "package") == LUA_TTABLE) PluginBounded_Wrap(L, "searchpath", bounded_searchpath);
  lua_pop(L, 1);
}
