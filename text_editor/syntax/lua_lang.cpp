#include "text_editor/syntax/lua_lang.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

constexpr std::array LUA_KEYWORDS = {
    "and"sv, "break"sv, "do"sv,    "else"sv, "elseif"sv, "end"sv,    "for"sv,  "function"sv, "goto"sv, "if"sv,
    "in"sv,  "local"sv, "not"sv,   "or"sv,   "repeat"sv, "return"sv, "then"sv, "until"sv,    "while"sv,
};

constexpr std::array LUA_BUILTINS = {
    "Engine"sv,       "Input"sv,        "Audio"sv,  "Camera"sv,   "Physics"sv,  "Scene"sv,  "Log"sv,
    "Project"sv,      "self"sv,         "print"sv,  "pairs"sv,    "ipairs"sv,   "next"sv,   "select"sv,
    "type"sv,         "tostring"sv,     "tonumber"sv, "setmetatable"sv, "getmetatable"sv, "rawget"sv, "rawset"sv,
    "rawequal"sv,     "rawlen"sv,       "require"sv, "error"sv,   "assert"sv,   "pcall"sv,  "xpcall"sv,
    "unpack"sv,       "table"sv,        "string"sv, "math"sv,     "os"sv,       "io"sv,     "coroutine"sv,
    "utf8"sv,         "debug"sv,        "_G"sv,     "_ENV"sv,
};
static_assert(LUA_BUILTINS.size() == 39);

constexpr std::array LUA_OPERATORS = {"..."sv, ".."sv, "=="sv, "~="sv, "<="sv, ">="sv, "<<"sv, ">>"sv, "//"sv, "::"sv};

enum Word_Class : uint8_t { PLAIN_NAME, KEYWORD_NAME, CONSTANT_NAME, BUILTIN_NAME };

// Reserved and builtin names bucketed by first byte, so that classifying a
// name compares it with a handful of candidates at most.
struct Name_Table {
  struct Entry {
    std::string_view name;
    Word_Class cls;
  };
  std::array<std::vector<Entry>, 128> buckets;
  Name_Table() {
    for (std::string_view k : LUA_KEYWORDS) add(k, KEYWORD_NAME);
    for (std::string_view k : {"true"sv, "false"sv, "nil"sv}) add(k, CONSTANT_NAME);
    for (std::string_view k : LUA_BUILTINS) add(k, BUILTIN_NAME);
  }
  void add(std::string_view name, Word_Class cls) { buckets[static_cast<unsigned char>(name[0])].push_back({name, cls}); }
  Word_Class find(std::string_view word) const {
    unsigned char c = static_cast<unsigned char>(word[0]);
    if (c >= 128) return PLAIN_NAME;
    for (const Entry& e : buckets[c])
      if (e.name == word) return e.cls;
    return PLAIN_NAME;
  }
};

const Name_Table& names() {
  static const Name_Table table;
  return table;
}

constexpr std::array<bool, 256> NAME_BYTES = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; c++) t[c] = is_ascii_letter(c) || is_ascii_digit(c) || c == '_' || c >= 0x80;
  return t;
}();

inline bool is_name_byte(unsigned char c) { return NAME_BYTES[c]; }

// Level of the long bracket opening at `at` ("[", k equals signs, "["),
// or -1 when there is none.
int64_t long_open_level(std::string_view line, int64_t at) {
  int64_t n = static_cast<int64_t>(line.size());
  if (at >= n || line[at] != '[') return -1;
  int64_t j = at + 1;
  while (j < n && line[j] == '=') j++;
  return j < n && line[j] == '[' ? j - at - 1 : -1;
}

// End of the closing long bracket of level k searched from `from`, or -1.
int64_t find_long_close(std::string_view line, int64_t from, int64_t k) {
  int64_t n = static_cast<int64_t>(line.size());
  for (int64_t i = from; i + 1 < n; i++) {
    if (line[i] != ']') continue;
    int64_t j = i + 1;
    while (j < n && line[j] == '=') j++;
    if (j - i - 1 == k && j < n && line[j] == ']') return j + 1;
  }
  return -1;
}

// States of a line that begins inside a quoted string the line above left
// open with an escaped line break or \z.
constexpr int64_t STATE_DOUBLE_QUOTED = 1;
constexpr int64_t STATE_SINGLE_QUOTED = 2;

int64_t quoted_state(unsigned char quote) { return quote == '"' ? STATE_DOUBLE_QUOTED : STATE_SINGLE_QUOTED; }

inline bool is_lua_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// End of a quoted string whose text goes on at `j` (just past its closing
// quote, or the line's end when the line ends first). `*goes_on` tells
// whether the string runs on to the next line: the line ends in an escaped
// line break, or in \z and blanks, which skip the break.
int64_t quoted_end(std::string_view line, int64_t j, unsigned char quote, bool* goes_on) {
  const int64_t n = static_cast<int64_t>(line.size());
  *goes_on = false;
  while (j < n) {
    const auto c = static_cast<unsigned char>(line[j]);
    if (c == quote) return j + 1;
    if (c != '\\') {
      j++;
      continue;
    }
    if (j + 1 == n || (j + 2 == n && line[j + 1] == '\r')) {
      *goes_on = true;
      return n;
    }
    if (line[j + 1] == 'z') {
      int64_t k = j + 2;
      while (k < n && is_lua_space(static_cast<unsigned char>(line[k]))) k++;
      if (k == n) {
        *goes_on = true;
        return n;
      }
      j = k;
      continue;
    }
    j += 2;
  }
  return n;
}

}  // namespace

bool is_lua_builtin(std::string_view name) { return !name.empty() && names().find(name) == BUILTIN_NAME; }

namespace {

constexpr int64_t STOPPED = -1;

// The tokens of `line` from `from`: the line's start, entered in `state`, or
// a restart point (see lua_restart_at), entered in plain code. Tokens are
// appended. With a sync, it is asked after each token that leaves the
// tokenizer in plain code whether to stop there (then STOPPED comes back).
template <bool SYNCED>
[[gnu::flatten]] int64_t lua_tokens(std::string_view line, int64_t state, int64_t from,
                                                 std::vector<Token>& tokens, Token_Sync* sync) {
  const int64_t n = static_cast<int64_t>(line.size());
  auto at = [&](int64_t i) { return static_cast<unsigned char>(line[i]); };
  auto emit = [&](TokenKind kind, int64_t s, int64_t e) { tokens.push_back({kind, s, e}); };
  int64_t i = SYNCED ? from : 0;
  [[maybe_unused]] size_t seen = SYNCED ? tokens.size() : 0;
  if (SYNCED && from > 0) {
    state = 0;
  } else if (state == STATE_DOUBLE_QUOTED || state == STATE_SINGLE_QUOTED) {
    // A blank line may stand between a \z and the text it skips to.
    int64_t first = 0;
    while (first < n && is_lua_space(at(first))) first++;
    if (first == n) {
      if (n > 0) emit(TokenKind::String, 0, n);
      return state;
    }
    bool goes_on = false;
    const int64_t end = quoted_end(line, 0, state == STATE_DOUBLE_QUOTED ? '"' : '\'', &goes_on);
    if (end > 0) emit(TokenKind::String, 0, end);
    if (goes_on) return state;
    i = end;
  } else if (state >= 100) {
    int64_t k = state >= 200 ? state - 200 : state - 100;
    TokenKind kind = state < 200 ? TokenKind::Comment : TokenKind::String;
    int64_t close = find_long_close(line, 0, k);
    if (close < 0) {
      if (n > 0) emit(kind, 0, n);
      return state;
    }
    emit(kind, 0, close);
    i = close;
  }
  std::string_view prev;
  while (i < n) {
    if constexpr (SYNCED) {
      if (tokens.size() != seen) {
        seen = tokens.size();
        if (sync->stop(sync, tokens.back())) return STOPPED;
      }
    }
    unsigned char c = at(i);
    if (c == ' ' || c == '\t' || c == '\r') {
      i++;
      continue;
    }
    if (c == '"' || c == '\'') {
      bool goes_on = false;
      const int64_t j = quoted_end(line, i + 1, c, &goes_on);
      emit(TokenKind::String, i, j);
      if (goes_on) return quoted_state(c);
      prev = {};
      i = j;
      continue;
    }
    // Comments, and long strings or comments that may run on to later lines.
    int64_t level = -1, opener = 0, base = 0;
    TokenKind long_kind = TokenKind::String;
    if (c == '-' && i + 1 < n && at(i + 1) == '-') {
      opener = i + 2;
      level = long_open_level(line, opener);
      if (level < 0) {
        emit(TokenKind::Comment, i, n);
        return 0;
      }
      long_kind = TokenKind::Comment;
      base = 100;
    } else if (c == '[') {
      opener = i;
      level = long_open_level(line, opener);
      base = 200;
    }
    if (level >= 0) {
      int64_t close = find_long_close(line, opener + level + 2, level);
      if (close < 0) {
        emit(long_kind, i, n);
        return base + level;
      }
      emit(long_kind, i, close);
      prev = {};
      i = close;
      continue;
    }
    if (is_ascii_digit(c) || (c == '.' && i + 1 < n && is_ascii_digit(at(i + 1)))) {
      int64_t j = i + 1;
      if (c == '0' && j < n && (at(j) == 'x' || at(j) == 'X')) {
        j++;
        while (j < n && (is_name_byte(at(j)) || at(j) == '.')) j++;
      } else {
        while (j < n) {
          unsigned char d = at(j);
          if (is_ascii_digit(d) || d == '.' || d == 'e' || d == 'E') j++;
          else if ((d == '+' || d == '-') && (at(j - 1) == 'e' || at(j - 1) == 'E')) j++;
          else break;
        }
      }
      emit(TokenKind::Number, i, j);
      prev = {};
      i = j;
      continue;
    }
    if (is_ascii_letter(c) || c == '_' || c >= 0x80) {
      int64_t j = i + 1;
      while (j < n && is_name_byte(at(j))) j++;
      std::string_view word = line.substr(static_cast<size_t>(i), static_cast<size_t>(j - i));
      int64_t look = j;
      while (look < n && (at(look) == ' ' || at(look) == '\t')) look++;
      bool called = look < n && (at(look) == '(' || at(look) == '"' || at(look) == '\'' || at(look) == '{');
      TokenKind kind = TokenKind::Identifier;
      Word_Class cls = names().find(word);
      if (cls == KEYWORD_NAME) kind = TokenKind::Keyword;
      else if (cls == CONSTANT_NAME) kind = TokenKind::Constant;
      else if (prev == "function") kind = TokenKind::Function;
      else if (prev == "." || prev == ":") kind = called ? TokenKind::Function : TokenKind::Property;
      else if (called) kind = TokenKind::Function;
      else if (cls == BUILTIN_NAME) kind = TokenKind::Builtin;
      emit(kind, i, j);
      prev = word;
      i = j;
      continue;
    }
    int64_t len = 1;
    TokenKind kind = TokenKind::Operator;
    std::string_view rest = line.substr(static_cast<size_t>(i));
    bool multi = false;
    bool may_pair = std::string_view(".=~<>/:").find(static_cast<char>(c)) != std::string_view::npos;
    for (std::string_view op : may_pair ? std::span<const std::string_view>(LUA_OPERATORS)
                                        : std::span<const std::string_view>()) {
      if (rest.starts_with(op)) {
        len = static_cast<int64_t>(op.size());
        multi = true;
        break;
      }
    }
    if (!multi && std::string_view("(),.:;[]{}").find(static_cast<char>(c)) != std::string_view::npos)
      kind = TokenKind::Punctuation;
    emit(kind, i, i + len);
    prev = rest.substr(0, static_cast<size_t>(len));
    i += len;
  }
  if constexpr (SYNCED) {
    if (tokens.size() != seen && sync->stop(sync, tokens.back())) return STOPPED;
  }
  return 0;
}

}  // namespace

// Flattened: the token appends and byte tests stay inline in the hot loop.
[[gnu::flatten]] int64_t tokenize_lua_line(std::string_view line, int64_t state, std::vector<Token>& tokens) {
  tokens.clear();
  return lua_tokens<false>(line, state, 0, tokens, nullptr);
}

namespace {

// A token start where the tokenizer can begin afresh in plain code and make
// the same tokens as from the line's start, when the bytes from `limit` on
// may have changed: the tokens before it read no byte from `limit` on (a
// token reads at most up to the next token's first byte or two bytes past
// its own start, and a "[" the run of "=" after it: none runs on when the
// start is no "="), and the token before it does not change how a name is
// classed ("function", "." and ":").
bool lua_restart_at(std::string_view line, std::span<const Token> tokens, size_t k, int64_t limit) {
  if (k == 0) return true;
  if (k >= tokens.size()) return false;
  const int64_t p = tokens[k].start;
  if (p + 3 > limit || line[static_cast<size_t>(p)] == '=') return false;
  const Token& before = tokens[k - 1];
  const std::string_view text = line.substr(static_cast<size_t>(before.start), static_cast<size_t>(before.end - before.start));
  return text != "function" && text != "." && text != ":";
}

int64_t lua_resume(std::string_view line, int64_t state, int64_t from, std::vector<Token>& tokens, Token_Sync* sync) {
  return lua_tokens<true>(line, state, from, tokens, sync);
}

}  // namespace

const Line_Resume LUA_LINE_RESUME = {lua_restart_at, lua_resume};
