/*
 * Text-level helpers for game scripts: they find the class a script returns, locate a method's
 * header and closing line, build new method headers, list method names in a file, and compare two
 * sources by compiling them. Method lookup goes through defines, which tries the keyed form
 * Class["name"] = function( before function Class:name( or Class.name(. Script_FindMethod then
 * finds the method's end by counting block keywords with the editor's Lua tokenizer. Code
 * comparison compiles each text in a fresh Lua state and dumps it stripped, and Dump_Lines then
 * drops the defined-line numbers and can rename string constants.
 */
#include "engine/script/script_text.h"

#include <lua.hpp>

#include <cstdint>
#include <map>
#include <vector>

#include "engine/osx/files.h"

#include "engine/base/text_case.h"
#include "text_editor/syntax/lua_lang.h"
#include "text_editor/syntax/tokenizer.h"

namespace {

// ASCII-only, so bytes of non-ASCII text never count as name characters.
bool name_char(char c) { return is_ascii_letter((unsigned char)c) || is_ascii_digit((unsigned char)c) || c == '_'; }

constexpr std::string_view LUA_KEYWORDS[] = {"and",   "break", "do",     "else", "elseif", "end",
                                             "false", "for",   "function", "goto", "if",     "in",
                                             "local", "nil",   "not",    "or",   "repeat", "return",
                                             "then",  "true",  "until",  "while"};

// Keywords are matched exactly, so "End" and "nil_" still count as names.
bool lua_name(std::string_view text) {
  if (text.empty() || is_ascii_digit((unsigned char)text[0])) return false;
  for (std::string_view word : LUA_KEYWORDS) {
    if (text == word) return false;
  }
  for (char c : text) {
    if (!name_char(c)) return false;
  }
  return true;
}

}  // namespace

bool Script_IsLuaName(std::string_view text) { return lua_name(text); }

namespace {

// A quoted Lua string: quote, "\\" before a backslash or the quote.
std::string quoted(std::string_view text) {
  // The existing rule covers backslash and quote; in addition, newline and carriage return become
  // \n and \r. Example: a"b becomes "a\"b".
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + '"';
}

// Whether `rest` (after the class name) is ["method"] = function(.
bool defines_keyed(std::string_view rest, std::string_view method) {
  // Whitespace is allowed between every token. In the key, \n and \r are decoded and any other
  // escaped byte is taken as it stands, matching what quoted writes. That way headers from
  // Script_MethodHeader are found again.
  rest = Text_Trim(rest);
  if (!rest.starts_with('[')) return false;
  rest = Text_Trim(rest.substr(1));
  if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return false;
  const char quote = rest[0];
  std::string key;
  size_t i = 1;
  for (; i < rest.size() && rest[i] != quote; ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) {
      ++i;
      key += rest[i] == 'n' ? '\n' : rest[i] == 'r' ? '\r' : rest[i];
    } else {
      key += rest[i];
    }
  }
  // An unterminated key, or a different key, is not a definition.
  if (i >= rest.size() || key != method) return false;
  rest = Text_Trim(rest.substr(i + 1));
  if (!rest.starts_with(']')) return false;
  rest = Text_Trim(rest.substr(1));
  if (!rest.starts_with('=')) return false;
  rest = Text_Trim(rest.substr(1));
  if (!rest.starts_with("function")) return false;
  // "function" is 8 bytes. After it, only whitespace may come before the parameter list.
  return Text_Trim(rest.substr(8)).starts_with('(');
}

// The length of the class name `rest` begins with: klass's when given, else
// the leading Lua name of any class; 0 when there is none.
size_t class_prefix(std::string_view rest, std::string_view klass) {
  // With klass given, this is a plain prefix test, so "Foo" also matches the start of "FooBar".
  // The callers then require '[', ':' or '.' next, which rejects the longer name.
  if (!klass.empty()) return rest.starts_with(klass) ? klass.size() : 0;
  size_t n = 0;
  while (n < rest.size() && name_char(rest[n])) ++n;
  return n > 0 && !is_ascii_digit((unsigned char)rest[0]) ? n : 0;
}

// Whether a header line defines klass:method, klass.method or
// klass["method"] = function (any class when klass is empty).
bool defines(std::string_view line, std::string_view klass, std::string_view method) {
  // The keyed form is tried on the whole trimmed line first. An assignment such as Player.update =
  // function( is not matched by either form.
  std::string_view rest = Text_Trim(line);
  if (const size_t k = class_prefix(rest, klass);
      k > 0 && rest.size() > k && defines_keyed(rest.substr(k), method)) {
    return true;
  }
  if (!rest.starts_with("function ")) return false;
  rest = Text_Trim(rest.substr(9));
  const size_t k = class_prefix(rest, klass);
  if (k == 0 || rest.size() <= k) return false;
  rest.remove_prefix(k);
  if (rest[0] != ':' && rest[0] != '.') return false;
  rest.remove_prefix(1);
  // A prefix test followed by '(' after trimming: for "update", "updateAll(" is rejected and
  // "update (" is accepted.
  if (!rest.starts_with(method)) return false;
  rest = Text_Trim(rest.substr(method.size()));
  return rest.starts_with("(");
}

}  // namespace

// Lines are split on '\n', including a final empty piece, and a trailing '\r' is dropped. The scan
// runs from the bottom, and the first "return " line decides: "return Player" gives "Player".
// "return Player -- main" gives empty without looking further up.
std::string Script_ClassName(std::string_view text) {
  std::vector<std::string_view> lines;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  for (size_t i = lines.size(); i-- > 0;) {
    const std::string_view trimmed = Text_Trim(lines[i]);
    if (trimmed.size() <= 6 || !trimmed.starts_with("return ")) continue;
    const std::string_view name = Text_Trim(trimmed.substr(7));
    if (name.empty()) return {};
    for (char c : name) {
      if (!name_char(c)) return {};
    }
    return std::string(name);
  }
  return {};
}

// Example: ("Player", "update", "dt") gives function Player:update(dt). ("Player", "on hit",
// "dmg") gives Player["on hit"] = function(self, dmg), where self is written out because no colon
// supplies it.
std::string Script_MethodHeader(std::string_view klass, std::string_view method, std::string_view params) {
  const std::string k(klass), p(params);
  if (lua_name(method)) return "function " + k + ":" + std::string(method) + "(" + p + ")";
  return k + "[" + quoted(method) + "] = function(self" + (p.empty() ? "" : ", " + p) + ")";
}

// The returned reference points into the static cache. Map nodes do not move, so it stays valid
// across calls, but its contents change when the file does. A missing file empties the entry. A
// read failure leaves modTime at -1, so the next call reads again.
const std::vector<std::string>& Script_ListMethodsInFile(const std::string& path) {
  struct Listed {
    int64_t modTime = -1;
    std::vector<std::string> names;
  };
  static std::map<std::string, Listed> cache;
  Listed& listed = cache[path];
  int64_t modTime = 0;
  if (!File_IsRegular(path, &modTime)) {
    listed = Listed{};
    return listed.names;
  }
  if (modTime == listed.modTime) return listed.names;
  listed = Listed{};
  std::string text;
  if (!File_ReadAll(path, &text)) return listed.names;
  listed.modTime = modTime;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = Text_Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (line.size() < 9 || !line.starts_with("function ")) continue;
    const std::string_view rest = line.substr(9);
    const size_t sep = rest.find_first_of(":."), paren = rest.find('(');
    // The separator must come before the parenthesis, so "function f(a.b)" is skipped. Only the
    // first ':' or '.' splits: for "function a.b:c(", rest is "a.b:c(", sep is 1, paren is 5, and
    // the name is "b:c".
    if (sep == std::string_view::npos || paren == std::string_view::npos || paren < sep) continue;
    const std::string_view name = Text_Trim(rest.substr(sep + 1, paren - sep - 1));
    if (!name.empty()) listed.names.emplace_back(name);
  }
  return listed.names;
}

// The first matching line is the header. From it on, function, if, do and repeat raise the depth,
// and end and until lower it. while and for count through their do. The tokenizer state carries
// across lines, so multi-line strings and comments add nothing. Example: "function A:f() end"
// rises to 1 and falls to 0 on one line, so first equals last and the body is empty.
Script_Method Script_FindMethod(std::span<const std::string> lines, std::string_view klass, std::string_view method) {
  Script_Method m;
  const int64_t count = int64_t(lines.size());
  for (int64_t i = 0; i < count && !m.found; ++i) {
    if (defines(lines[size_t(i)], klass, method)) {
      m.found = true;
      m.first = i;
    }
  }
  if (!m.found) return m;
  m.last = count - 1;
  int64_t depth = 0, state = 0;
  std::vector<Token> tokens;
  for (int64_t i = m.first; i < count; ++i) {
    const std::string_view line = lines[size_t(i)];
    state = tokenize_lua_line(line, state, tokens);
    for (const Token& t : tokens) {
      if (t.kind != TokenKind::Keyword) continue;
      const std::string_view word = line.substr(size_t(t.start), size_t(t.end - t.start));
      if (word == "function" || word == "if" || word == "do" || word == "repeat") depth += 1;
      else if (word == "end" || word == "until") depth -= 1;
    }
    if (depth < 1) {
      m.last = i;
      break;
    }
  }
  m.emptyBody = true;
  for (int64_t i = m.first + 1; i < m.last; ++i) {
    const std::string_view trimmed = Text_Trim(lines[size_t(i)]);
    if (!trimmed.empty() && !trimmed.starts_with("--")) m.emptyBody = false;
  }
  return m;
}

namespace {

// A lua_Writer that appends each block. Returning 0 tells lua_dump to go on.
int collect_dump(lua_State*, const void* data, size_t size, void* out) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return 0;
}

// Walks a stripped Lua 5.4 chunk dump and copies it without the line each
// function is defined on and ends on, the only line numbers a stripped dump
// keeps. False when the bytes are not laid out as expected.
class Dump_Lines {
 public:
  // With `from` not empty, each string constant equal to it is copied as `to`.
  explicit Dump_Lines(std::string_view dump, std::string_view from = {}, std::string_view to = {})
      : in_(dump), from_(from), to_(to) {}
  // The header is copied as it is, and then the main function is walked recursively. Bytes left
  // after the walk make the copy fail.
  bool copy(std::string* out) {
    out_ = out;
    constexpr size_t HEADER = 31;  // signature, version, format, check bytes, sizes, check integer and float
    if (in_.size() < HEADER + 1) return false;
    out_->append(in_.substr(0, HEADER + 1));  // the header and the main closure's upvalue count
    at_ = HEADER + 1;
    return function() && at_ == in_.size();
  }

 private:
  // Reads the dump's size encoding, 7 bits per byte with the most significant first, where a byte
  // with the high bit ends the value. Example: 0x01 0x85 gives (1 << 7) | 5 = 133. The bound stops
  // a shift from overflowing. With keep false the bytes are consumed but not copied, which is how
  // the line numbers are dropped.
  bool size(size_t* value, bool keep) {
    const size_t from = at_;
    *value = 0;
    for (;;) {
      if (at_ >= in_.size() || *value > (SIZE_MAX >> 7)) return false;
      const unsigned char b = static_cast<unsigned char>(in_[at_++]);
      *value = (*value << 7) | (b & 0x7f);
      if (b & 0x80) break;
    }
    if (keep) out_->append(in_.substr(from, at_ - from));
    return true;
  }
  // Written as n > size - at_, so a huge n cannot overflow at_ + n.
  bool bytes(size_t n) {
    if (n > in_.size() - at_) return false;
    out_->append(in_.substr(at_, n));
    at_ += n;
    return true;
  }
  // A dumped string's size is its length plus one, and 0 means no string. So a size of 6 is
  // followed by 5 bytes.
  bool string() {
    size_t n = 0;
    return size(&n, true) && (n == 0 || bytes(n - 1));
  }
  // Copies the constant unchanged unless renaming is on and the text equals from_. In that case
  // to_ is written with a newly encoded size. Example: a 200-byte to_ has size 201 = 1 * 128 + 73,
  // written as 0x01, 0xC9.
  bool constant_string() {
    const size_t from = at_;
    size_t n = 0;
    if (!size(&n, false) || (n > 0 && n - 1 > in_.size() - at_)) return false;
    const std::string_view text = n == 0 ? std::string_view() : in_.substr(at_, n - 1);
    if (n == 0 || from_.empty() || text != from_) {
      out_->append(in_.substr(from, at_ - from));
      return n == 0 || bytes(n - 1);
    }
    at_ += n - 1;
    // The size as the dump writes it: base 128, most significant first, the
    // last byte marked.
    std::string size;
    for (size_t v = to_.size() + 1;; v >>= 7) {
      size.insert(size.begin(), static_cast<char>(v & 0x7f));
      if (v < 0x80) break;
    }
    size.back() = static_cast<char>(size.back() | 0x80);
    out_->append(size).append(to_);
    return true;
  }
  // Walks one function in dump order: source, two lines (dropped), three bytes of header, the code
  // in 4-byte instructions, the constants, 3-byte upvalues, then nested functions recursively. An
  // unknown constant tag, or non-zero debug information, fails the copy.
  bool function() {
    size_t n = 0, ignored = 0;
    if (!string() || !size(&ignored, false) || !size(&ignored, false)) return false;  // source, the two lines
    if (!bytes(3) || !size(&n, true) || !bytes(n * 4)) return false;  // params, vararg, stack; the code
    if (!size(&n, true)) return false;
    for (size_t i = 0; i < n; ++i) {
      if (at_ >= in_.size()) return false;
      const unsigned char tag = static_cast<unsigned char>(in_[at_]);
      if (!bytes(1)) return false;
      if (tag == 3 || tag == 19) {  // an integer or a float
        if (!bytes(8)) return false;
      } else if (tag == 4 || tag == 20) {  // a short or long string
        if (!constant_string()) return false;
      } else if (tag != 0 && tag != 1 && tag != 17) {  // nil, false, true
        return false;
      }
    }
    if (!size(&n, true) || !bytes(n * 3)) return false;  // upvalues
    if (!size(&n, true)) return false;
    for (size_t i = 0; i < n; ++i)
      if (!function()) return false;
    for (int part = 0; part < 4; ++part)  // debug information, empty when stripped
      if (!size(&n, true) || n != 0) return false;
    return true;
  }

  // in_ is read from at_ onward. out_ is set by copy. A non-empty from_ turns renaming on.
  std::string_view in_, from_, to_;
  std::string* out_ = nullptr;
  size_t at_ = 0;
};

// The stripped bytecode of a chunk, without the lines its functions stand
// on, string constants `from` read as `to`; empty when it does not parse.
std::string stripped_code(std::string_view text, std::string_view from = {}, std::string_view to = {}) {
  std::string dump;
  lua_State* L = luaL_newstate();
  if (!L) return dump;
  // Each text is compiled in its own fresh state, in text mode only, so binary chunks are refused.
  // The strip flag drops debug information. On failure dump stays empty, and Dump_Lines then fails
  // on it.
  if (luaL_loadbufferx(L, text.data(), text.size(), "=script", "t") == LUA_OK) lua_dump(L, collect_dump, &dump, 1);
  lua_close(L);
  std::string out;
  if (Dump_Lines(dump, from, to).copy(&out)) return out;
  // Without a rename, a dump Dump_Lines cannot walk is returned raw, which is empty when
  // compilation failed. With a rename, failure gives empty.
  return from.empty() ? dump : std::string();
}

}  // namespace

// An empty result stands for a text that does not compile, so two broken texts are never the same
// code.
bool Script_SameCode(std::string_view a, std::string_view b) {
  const std::string code = stripped_code(a);
  return !code.empty() && code == stripped_code(b);
}

// b must compile. The plain comparison covers a renamed local. The second reads each `from`
// constant of a as `to`: a "x.hp = 1" and b "x.health = 1" with from "hp" and to "health" match
// there.
bool Script_SameCodeRenamed(std::string_view a, std::string_view b, std::string_view from, std::string_view to) {
  const std::string after = stripped_code(b);
  if (after.empty()) return false;
  return after == stripped_code(a) || after == stripped_code(a, from, to);
}

// The text is only compiled, in a new empty state that is then closed, so nothing runs and no
// manager's state is touched.
bool Script_Parses(std::string_view text, std::string* error) {
  lua_State* L = luaL_newstate();
  if (!L) {
    if (error) *error = "out of memory";
    return false;
  }
  const bool ok = luaL_loadbufferx(L, text.data(), text.size(), "=script", "t") == LUA_OK;
  // The message is the value loading left on top, with a fixed text when that value is not a
  // string.
  if (!ok && error) *error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "syntax error";
  lua_close(L);
  return ok;
}
