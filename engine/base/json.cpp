#include "engine/base/json.h"

#include "engine/base/arena.h"
#include "lib/text/hex.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

struct Parser {
  const char* begin;
  const char* at;
  const char* end;
  std::pmr::memory_resource* memory;
  Arena* arena;  // the arena behind `memory` when it is an ArenaResource
  std::vector<JsonValue> itemStack;     // elements of the arrays being read
  std::vector<JsonMember> memberStack;  // members of the objects being read
  std::string text;                     // scratch for decoding strings
  std::string error;
  const char* errorAt = nullptr;

  bool fail(const char* where, std::string message) {
    if (error.empty()) {
      error = std::move(message);
      errorAt = where;
    }
    return false;
  }

  static bool is_line_end(const char* p, const char* end, int* len) {
    unsigned char c = (unsigned char)*p;
    if (c == '\n' || c == '\r') { *len = 1; return true; }
    // U+2028 and U+2029
    if (c == 0xE2 && end - p >= 3 && (unsigned char)p[1] == 0x80 && ((unsigned char)p[2] == 0xA8 || (unsigned char)p[2] == 0xA9)) {
      *len = 3;
      return true;
    }
    return false;
  }

  // Skips white space and comments. False on an unterminated block comment.
  // Most calls find a token right where they start: that check is inline.
  __attribute__((always_inline)) bool skip_space() {
    if (at < end) {
      unsigned char c = (unsigned char)*at;
      if (c > ' ' && c != '/' && c < 0x80) return true;  // a token starts right here
    }
    return skip_space_run();
  }

  __attribute__((noinline)) bool skip_space_run() {
    // Line breaks and indentation, the bulk of it: runs of spaces go eight
    // bytes at a time.
    while (true) {
      if (end - at >= 8) {
        uint64_t word;
        std::memcpy(&word, at, 8);
        uint64_t other = word ^ 0x2020202020202020ull;  // zero bytes are spaces
        if (other == 0) {
          at += 8;
          continue;
        }
        at += __builtin_ctzll(other) >> 3;  // to the first byte that is not a space (little-endian)
      } else if (at < end && *at == ' ') {
        ++at;
        continue;
      }
      if (at < end && *at == '\n') {
        ++at;
        continue;
      }
      break;
    }
    while (at < end) {
      unsigned char c = (unsigned char)*at;
      if (c > ' ' && c != '/' && c < 0x80) return true;  // the common case: a token starts here
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') { ++at; continue; }
      if (c == 0xC2 && end - at >= 2 && (unsigned char)at[1] == 0xA0) { at += 2; continue; }  // no-break space
      if (c == 0xEF && end - at >= 3 && (unsigned char)at[1] == 0xBB && (unsigned char)at[2] == 0xBF) { at += 3; continue; }  // BOM
      int len;
      if (is_line_end(at, end, &len)) { at += len; continue; }
      if (c == '/' && end - at >= 2 && at[1] == '/') {
        at += 2;
        while (at < end && !is_line_end(at, end, &len)) ++at;
        continue;
      }
      if (c == '/' && end - at >= 2 && at[1] == '*') {
        const char* start = at;
        at += 2;
        while (at < end && !(at[0] == '*' && end - at >= 2 && at[1] == '/')) ++at;
        if (at >= end) return fail(start, "unterminated comment");
        at += 2;
        continue;
      }
      break;
    }
    return true;
  }

  // Texts read lately, by a hash of their bytes: a short text seen before
  // (keys above all, also kind names and tags) shares the earlier copy, which
  // keeps the tree smaller and its keys in cache for those who read it.
  struct Kept {
    const char* text = nullptr;
    size_t size = 0;
  };
  static constexpr size_t KEPT_SLOTS = 512;
  static constexpr size_t KEPT_MAX = 32;
  Kept kept[KEPT_SLOTS];

  // Whether two texts of `n` bytes (at most KEPT_MAX) are equal, compared a
  // word at a time: the first and last words overlap rather than reading
  // past either text.
  static bool same_short_text(const char* a, const char* b, size_t n) {
    auto word8 = [](const char* p) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      return w;
    };
    auto word4 = [](const char* p) {
      uint32_t w;
      std::memcpy(&w, p, 4);
      return w;
    };
    if (n >= 8) {
      for (size_t i = 0; i + 8 < n; i += 8) {
        if (word8(a + i) != word8(b + i)) return false;
      }
      return word8(a + n - 8) == word8(b + n - 8);
    }
    if (n >= 4) return word4(a) == word4(b) && word4(a + n - 4) == word4(b + n - 4);
    for (size_t i = 0; i < n; ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

  const char* keep_text(const char* s, size_t n) {
    if (n == 0 || n > KEPT_MAX) return copy_text(std::string_view(s, n));
    // Length and three bytes tell most texts apart; a clash only costs a copy.
    uint32_t h = (uint32_t)n * 131 + (unsigned char)s[0] * 31 + (unsigned char)s[n - 1] * 7 + (unsigned char)s[n / 2];
    Kept& slot = kept[h % KEPT_SLOTS];
    if (slot.size == n && same_short_text(slot.text, s, n)) return slot.text;
    slot.text = copy_text(std::string_view(s, n));
    slot.size = n;
    return slot.text;
  }

  // Memory for the tree: straight from the arena when the resource is one
  // (the usual temporary allocator), without a call through the resource.
  void* allocate(size_t size, size_t align) {
    if (arena) {
      if (void* mem = Arena_Alloc(arena, size, align)) return mem;
      throw std::bad_alloc();
    }
    return memory->allocate(size, align);
  }

  const char* copy_text(std::string_view s) {
    char* out = static_cast<char*>(allocate(s.size() + 1, 1));
    std::memcpy(out, s.data(), s.size());
    out[s.size()] = '\0';
    return out;
  }

  static void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out.push_back((char)cp);
    } else if (cp < 0x800) {
      out.push_back((char)(0xC0 | (cp >> 6)));
      out.push_back((char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back((char)(0xE0 | (cp >> 12)));
      out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back((char)(0x80 | (cp & 0x3F)));
    } else {
      out.push_back((char)(0xF0 | (cp >> 18)));
      out.push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back((char)(0x80 | (cp & 0x3F)));
    }
  }

  bool read_hex(int digits, uint32_t* out) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) {
      if (at >= end || Hex_Value(*at) < 0) return fail(at, "invalid hexadecimal escape");
      v = v * 16 + (uint32_t)Hex_Value(*at++);
    }
    *out = v;
    return true;
  }

  // Reads an escape after the backslash into `text`.
  bool read_escape() {
    if (at >= end) return fail(at, "unterminated string");
    int len;
    if (is_line_end(at, end, &len)) {  // line continuation
      if (*at == '\r' && end - at >= 2 && at[1] == '\n') len = 2;
      at += len;
      return true;
    }
    char c = *at++;
    switch (c) {
      case 'b': text.push_back('\b'); return true;
      case 'f': text.push_back('\f'); return true;
      case 'n': text.push_back('\n'); return true;
      case 'r': text.push_back('\r'); return true;
      case 't': text.push_back('\t'); return true;
      case 'v': text.push_back('\v'); return true;
      case '0':
        if (at < end && *at >= '0' && *at <= '9') return fail(at - 1, "invalid escape \\0 before a digit");
        text.push_back('\0');
        return true;
      case 'x': {
        uint32_t v;
        if (!read_hex(2, &v)) return false;
        append_utf8(text, v);
        return true;
      }
      case 'u': {
        uint32_t v;
        if (!read_hex(4, &v)) return false;
        if (v >= 0xD800 && v <= 0xDBFF && end - at >= 6 && at[0] == '\\' && at[1] == 'u') {
          const char* save = at;
          at += 2;
          uint32_t low;
          if (read_hex(4, &low) && low >= 0xDC00 && low <= 0xDFFF) {
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
          } else {
            at = save;
            error.clear();
          }
        }
        if (v >= 0xD800 && v <= 0xDFFF) v = 0xFFFD;  // lone surrogate
        append_utf8(text, v);
        return true;
      }
      default:
        if (c >= '1' && c <= '9') return fail(at - 1, "invalid escape before a digit");
        text.push_back(c);
        return true;
    }
  }

  bool read_string(std::string_view* out) {
    char quote = *at++;
    // Fast path: no escapes and no line breaks before the closing quote. The
    // bytes are looked at eight at a time while eight are left.
    const char* p = at;
    constexpr uint64_t ONES = 0x0101010101010101ull, HIGHS = 0x8080808080808080ull;
    const uint64_t quotes = ONES * (unsigned char)quote;
    for (; end - p >= 8; p += 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      // A byte of a word is zero where the text has the byte looked for; the
      // lowest flagged byte of each test is exact (little-endian).
      auto zero = [](uint64_t v) { return (v - ONES) & ~v & HIGHS; };
      const uint64_t stops = zero(w ^ quotes) | zero(w ^ (ONES * '\\')) | zero(w ^ (ONES * '\n')) | zero(w ^ (ONES * '\r'));
      if (stops) {
        p += __builtin_ctzll(stops) >> 3;
        break;
      }
    }
    for (; p < end; ++p) {
      char c = *p;
      if (c == quote || c == '\\' || c == '\n' || c == '\r') break;
    }
    if (p < end && *p == quote) {
      *out = std::string_view(keep_text(at, (size_t)(p - at)), (size_t)(p - at));
      at = p + 1;
      return true;
    }
    text.clear();
    const char* start = at - 1;
    while (true) {
      if (at >= end) return fail(start, "unterminated string");
      char c = *at;
      if (c == quote) { ++at; break; }
      if (c == '\\') {
        ++at;
        if (!read_escape()) return false;
        continue;
      }
      if (c == '\n' || c == '\r') return fail(at, "line break inside a string");
      text.push_back(c);
      ++at;
    }
    *out = std::string_view(copy_text(text), text.size());
    return true;
  }

  static bool identifier_char(unsigned char c, bool first) {
    if (c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80) return true;
    return !first && c >= '0' && c <= '9';
  }

  bool read_key(std::string_view* out) {
    if (at < end && (*at == '"' || *at == '\'')) return read_string(out);
    text.clear();
    const char* start = at;
    while (at < end) {
      unsigned char c = (unsigned char)*at;
      if (c == '\\') {  // \uXXXX inside an identifier
        if (end - at < 2 || at[1] != 'u') return fail(at, "invalid escape in a key");
        at += 2;
        uint32_t v;
        if (!read_hex(4, &v)) return false;
        append_utf8(text, v);
        continue;
      }
      if (!identifier_char(c, at == start)) break;
      text.push_back((char)c);
      ++at;
    }
    if (at == start) return fail(at, "expected a key");
    *out = std::string_view(copy_text(text), text.size());
    return true;
  }

  bool match_word(const char* word) {
    size_t n = std::strlen(word);
    if ((size_t)(end - at) < n || std::memcmp(at, word, n) != 0) return false;
    if ((size_t)(end - at) > n && identifier_char((unsigned char)at[n], false)) return false;
    at += n;
    return true;
  }

  bool read_number(JsonValue* out) {
    const char* start = at;
    bool negative = false;
    if (*at == '+' || *at == '-') {
      negative = *at == '-';
      ++at;
    }
    out->kind = JsonKind::Float;
    if (match_word("Infinity")) {
      out->number = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
      return true;
    }
    if (match_word("NaN")) {
      out->number = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    if (end - at >= 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
      at += 2;
      const char* digits = at;
      uint64_t v = 0;
      bool overflow = false;
      while (at < end && Hex_Value(*at) >= 0) {
        if (v >> 60) overflow = true;
        v = v * 16 + (uint64_t)Hex_Value(*at++);
      }
      if (at == digits) return fail(start, "invalid hexadecimal number");
      double d = 0;
      for (const char* p = digits; p < at; ++p) d = d * 16 + Hex_Value(*p);
      out->number = negative ? -d : d;
      if (!overflow && v <= (uint64_t)INT64_MAX) {
        out->kind = JsonKind::Integer;
        out->integer = negative ? -(int64_t)v : (int64_t)v;
      }
      return end_of_number(start);
    }
    const char* body = at;
    bool integral = true;
    while (at < end && *at >= '0' && *at <= '9') ++at;
    bool intDigits = at > body;
    if (at < end && *at == '.') {
      integral = false;
      ++at;
      const char* frac = at;
      while (at < end && *at >= '0' && *at <= '9') ++at;
      if (!intDigits && at == frac) return fail(start, "invalid number");
    } else if (!intDigits) {
      return fail(start, "unexpected character");
    }
    if (at < end && (*at == 'e' || *at == 'E')) {
      integral = false;
      ++at;
      if (at < end && (*at == '+' || *at == '-')) ++at;
      const char* exp = at;
      while (at < end && *at >= '0' && *at <= '9') ++at;
      if (at == exp) return fail(start, "invalid number exponent");
    }
    if (integral && at - body <= 18) {  // fits 64 bits exactly: no float parsing needed
      int64_t exact = 0;
      for (const char* p = body; p < at; ++p) exact = exact * 10 + (*p - '0');
      out->kind = JsonKind::Integer;
      out->integer = negative ? -exact : exact;
      out->number = (double)out->integer;
      return end_of_number(start);
    }
    double value = 0;
    if (!integral && exact_decimal(body, at, &value)) {
      out->number = negative ? -value : value;
      return end_of_number(start);
    }
    auto parsed = std::from_chars(body, at, value);
    if (parsed.ec == std::errc::result_out_of_range) {
      value = std::strtod(std::string(body, at).c_str(), nullptr);  // gives inf or 0 like the text says
    } else if (parsed.ec != std::errc() || parsed.ptr != at) {
      return fail(start, "invalid number");
    }
    out->number = negative ? -value : value;
    if (integral) {
      int64_t exact = 0;
      auto r = std::from_chars(body, at, exact);
      if (r.ec == std::errc() && r.ptr == at) {
        out->kind = JsonKind::Integer;
        out->integer = negative ? -exact : exact;
      } else if (negative && std::string_view(body, at - body) == "9223372036854775808") {
        out->kind = JsonKind::Integer;
        out->integer = std::numeric_limits<int64_t>::min();
      }
    }
    return end_of_number(start);
  }

  // The value of a plain decimal "digits[.digits][e[+-]digits]" whose digits
  // fit 2^53 and whose power of ten is within 10^22: both are exact doubles,
  // so one multiplication or division rounds the result correctly, the same
  // value from_chars gives. False for every other text.
  static bool exact_decimal(const char* p, const char* end, double* out) {
    static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    uint64_t digits = 0;
    int scale = 0;  // the power of ten the digits are multiplied by
    int count = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      digits = digits * 10 + (uint64_t)(*p - '0');
      if (++count > 15) return false;
    }
    if (p < end && *p == '.') {
      for (++p; p < end && *p >= '0' && *p <= '9'; ++p) {
        digits = digits * 10 + (uint64_t)(*p - '0');
        --scale;
        if (++count > 15) return false;
      }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      bool minus = false;
      if (p < end && (*p == '+' || *p == '-')) minus = *p++ == '-';
      int exponent = 0;
      for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        exponent = exponent * 10 + (*p - '0');
        if (exponent > 1000) return false;
      }
      scale += minus ? -exponent : exponent;
    }
    if (p != end || scale < -22 || scale > 22) return false;
    // Fifteen digits stay under 2^53.
    const double d = (double)digits;
    *out = scale < 0 ? d / POWERS[-scale] : d * POWERS[scale];
    return true;
  }

  bool end_of_number(const char* start) {
    if (at < end && identifier_char((unsigned char)*at, false)) return fail(start, "invalid number");
    return true;
  }

  // Reads a value into the place `place()` gives. Scalars are written there
  // directly; arrays and objects push their elements onto the stacks first,
  // which may move the place (an element of a stack), so theirs is asked for
  // again once they are read.
  template <class Place>
  bool read_value(Place place, int depth) {
    if (!skip_space()) return false;
    if (at >= end) return fail(at, "unexpected end of text");
    if (depth > JSON_MAX_DEPTH) return fail(at, "nesting too deep");
    char c = *at;
    switch (c) {
      case '{':
      case '[': {
        JsonValue container;
        if (!(c == '{' ? read_object(&container, depth) : read_array(&container, depth))) return false;
        *place() = container;
        return true;
      }
      case '"':
      case '\'': {
        std::string_view s;
        if (!read_string(&s)) return false;
        if (s.size() > UINT32_MAX) return fail(at, "string too long");
        JsonValue* out = place();
        out->kind = JsonKind::String;
        out->data = s.data();
        out->count = (uint32_t)s.size();
        return true;
      }
      default: break;
    }
    JsonValue* out = place();
    if (match_word("null")) { out->kind = JsonKind::Null; return true; }
    if (match_word("true")) { out->kind = JsonKind::Bool; out->boolean = true; return true; }
    if (match_word("false")) { out->kind = JsonKind::Bool; out->boolean = false; return true; }
    if (c == '-' || c == '+' || c == '.' || (c >= '0' && c <= '9') || c == 'I' || c == 'N') return read_number(out);
    return fail(at, "unexpected character");
  }

  bool read_array(JsonValue* out, int depth) {
    ++at;  // [
    size_t base = itemStack.size();
    while (true) {
      if (!skip_space()) return false;
      if (at >= end) return fail(at, "unterminated array");
      if (*at == ']') { ++at; break; }
      // The element is read in its place on the stack rather than copied
      // there: a copy would read back at once what was just written.
      const size_t slot = itemStack.size();
      itemStack.emplace_back();
      if (!read_value([this, slot] { return &itemStack[slot]; }, depth + 1)) return false;
      if (!skip_space()) return false;
      if (at < end && *at == ',') { ++at; continue; }
      if (at < end && *at == ']') { ++at; break; }
      return fail(at, "expected ',' or ']'");
    }
    size_t n = itemStack.size() - base;
    if (n > UINT32_MAX) return fail(at, "array too long");
    JsonValue* items = nullptr;
    if (n) {
      items = static_cast<JsonValue*>(allocate(n * sizeof(JsonValue), alignof(JsonValue)));
      std::memcpy(static_cast<void*>(items), itemStack.data() + base, n * sizeof(JsonValue));
    }
    itemStack.resize(base);
    out->kind = JsonKind::Array;
    out->count = (uint32_t)n;
    out->data = items;
    return true;
  }

  bool read_object(JsonValue* out, int depth) {
    ++at;  // {
    size_t base = memberStack.size();
    while (true) {
      if (!skip_space()) return false;
      if (at >= end) return fail(at, "unterminated object");
      if (*at == '}') { ++at; break; }
      const size_t slot = memberStack.size();  // read in place, as array elements are
      memberStack.emplace_back();
      if (!read_key(&memberStack[slot].key)) return false;
      if (!skip_space()) return false;
      if (at >= end || *at != ':') return fail(at, "expected ':' after a key");
      ++at;
      if (!read_value([this, slot] { return &memberStack[slot].value; }, depth + 1)) return false;
      if (!skip_space()) return false;
      if (at < end && *at == ',') { ++at; continue; }
      if (at < end && *at == '}') { ++at; break; }
      return fail(at, "expected ',' or '}'");
    }
    size_t n = memberStack.size() - base;
    if (n > UINT32_MAX) return fail(at, "object too large");
    JsonMember* members = nullptr;
    if (n) {
      members = static_cast<JsonMember*>(allocate(n * sizeof(JsonMember), alignof(JsonMember)));
      std::memcpy(static_cast<void*>(members), memberStack.data() + base, n * sizeof(JsonMember));
    }
    memberStack.resize(base);
    out->kind = JsonKind::Object;
    out->count = (uint32_t)n;
    out->data = members;
    return true;
  }

  void position_of(const char* where, int* line, int* column) const {
    *line = 1;
    *column = 1;
    for (const char* p = begin; p < where && p < end; ++p) {
      if (*p == '\n') {
        ++*line;
        *column = 1;
      } else if (((unsigned char)*p & 0xC0) != 0x80) {
        ++*column;
      }
    }
  }
};

}  // namespace

namespace {

// The stacks of the thread's last parse, kept for the next: a wide document
// grows them once per thread rather than once per parse.
struct ParseStacks {
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;
};
thread_local bool t_parsing = false;

}  // namespace

const JsonValue* Json_Parse(std::string_view source, std::pmr::memory_resource* memory, JsonError* error) {
  auto* arenaResource = dynamic_cast<ArenaResource*>(memory);
  Parser p{.begin = source.data(),
           .at = source.data(),
           .end = source.data() + source.size(),
           .memory = memory,
           .arena = arenaResource ? arenaResource->arena() : nullptr};
  static thread_local ParseStacks kept;
  // A parse started inside another (none does today) keeps stacks of its own.
  struct Borrow {
    Parser& p;
    const bool borrowed = !t_parsing;
    explicit Borrow(Parser& parser) : p(parser) {
      if (!borrowed) return;
      t_parsing = true;
      p.itemStack.swap(kept.items);
      p.memberStack.swap(kept.members);
    }
    ~Borrow() {
      if (!borrowed) return;
      p.itemStack.clear();
      p.memberStack.clear();
      p.itemStack.swap(kept.items);
      p.memberStack.swap(kept.members);
      t_parsing = false;
    }
  } borrow(p);
  JsonValue* root = static_cast<JsonValue*>(p.allocate(sizeof(JsonValue), alignof(JsonValue)));
  new (root) JsonValue();
  bool ok = p.read_value([root] { return root; }, 0) && p.skip_space();
  if (ok && p.at < p.end) ok = p.fail(p.at, "unexpected text after the value");
  if (ok) return root;
  if (error) {
    p.position_of(p.errorAt ? p.errorAt : p.at, &error->line, &error->column);
    error->message = "line " + std::to_string(error->line) + ", column " + std::to_string(error->column) + ": " + p.error;
  }
  return nullptr;
}

const JsonValue* Json_Get(const JsonValue* object, std::string_view key) {
  if (!object || object->kind != JsonKind::Object) return nullptr;
  const JsonMember* members = object->Members();
  const size_t n = key.size();
  const char first = n ? key[0] : 0;
  for (uint32_t i = object->count; i-- > 0;) {
    std::string_view k = members[i].key;
    // Length and first byte rule out almost every other key cheaply.
    if (k.size() != n || (n && k[0] != first)) continue;
    if (Json_KeyEquals(k, key)) return &members[i].value;
  }
  return nullptr;
}

bool Json_GetNumber(const JsonValue* object, std::string_view key, double* out) {
  const JsonValue* v = Json_Get(object, key);
  if (!v || !v->IsNumber()) return false;
  *out = v->number;
  return true;
}

bool Json_GetBool(const JsonValue* object, std::string_view key, bool* out) {
  const JsonValue* v = Json_Get(object, key);
  if (!v || v->kind != JsonKind::Bool) return false;
  *out = v->boolean;
  return true;
}

bool Json_GetString(const JsonValue* object, std::string_view key, std::string_view* out) {
  const JsonValue* v = Json_Get(object, key);
  if (!v || v->kind != JsonKind::String) return false;
  *out = v->String();
  return true;
}
