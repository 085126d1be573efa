// Strict JSON text to an LdtkJson tree, keeping the source text of numbers
// and strings. One pass, no token list; containers collect their children on
// a shared scratch stack and get lists of exactly the right size.

#include <charconv>
#include <cstdlib>
#include <string>
#include <cstring>
#include <vector>

#include "engine/ldtk_doc/ldtk_json.h"

namespace {

struct Ljp_Parser {
  std::string_view text;
  size_t pos = 0;
  std::pmr::memory_resource* allocator = nullptr;
  bool ok = true;
  // Children of the containers being read, innermost last.
  std::vector<LdtkJson*> items;
  std::vector<std::string_view> keys;
};

bool ljp_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void ljp_skip(Ljp_Parser* p) {
  while (p->pos < p->text.size() && ljp_space(p->text[p->pos])) ++p->pos;
}

int ljp_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hexadecimal digits at `at` inside [.., end); -1 when they are not.
int ljp_hex4(std::string_view raw, size_t at) {
  if (at + 4 > raw.size()) return -1;
  int value = 0;
  for (size_t i = 0; i < 4; ++i) {
    int digit = ljp_hex(raw[at + i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void ljp_utf8(char** out, uint32_t cp) {
  char*& o = *out;
  if (cp < 0x80) {
    *o++ = (char)cp;
  } else if (cp < 0x800) {
    *o++ = (char)(0xC0 | (cp >> 6));
    *o++ = (char)(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *o++ = (char)(0xE0 | (cp >> 12));
    *o++ = (char)(0x80 | ((cp >> 6) & 0x3F));
    *o++ = (char)(0x80 | (cp & 0x3F));
  } else {
    *o++ = (char)(0xF0 | (cp >> 18));
    *o++ = (char)(0x80 | ((cp >> 12) & 0x3F));
    *o++ = (char)(0x80 | ((cp >> 6) & 0x3F));
    *o++ = (char)(0x80 | (cp & 0x3F));
  }
}

// The string literal whose opening quote is at pos: its decoded value and
// the raw text between the quotes, both in the allocator.
bool ljp_string(Ljp_Parser* p, std::string_view* value, std::string_view* rawOut) {
  const size_t start = p->pos + 1;
  const char* data = p->text.data();
  const size_t size = p->text.size();
  size_t i = start;
  bool escaped = false;
  while (i < size) {
    const char* hit = static_cast<const char*>(std::memchr(data + i, '"', size - i));
    const char* slash = static_cast<const char*>(std::memchr(data + i, '\\', (hit ? hit - data : size) - i));
    if (slash) {
      escaped = true;
      i = (size_t)(slash - data) + 2;
      continue;
    }
    if (!hit) break;
    i = (size_t)(hit - data);
    break;
  }
  if (i >= size || data[i] != '"') {
    p->ok = false;
    return false;
  }
  const std::string_view rawText = LdtkJson_CopyText(p->text.substr(start, i - start), p->allocator);
  p->pos = i + 1;
  *rawOut = rawText;
  if (!escaped) {
    *value = rawText;
    return true;
  }
  char* buffer = static_cast<char*>(p->allocator->allocate(rawText.size(), 1));
  char* o = buffer;
  const std::string_view r = rawText;
  for (size_t k = 0; k < r.size();) {
    char c = r[k];
    if (c != '\\' || k + 1 >= r.size()) {
      *o++ = c;
      ++k;
      continue;
    }
    char e = r[k + 1];
    k += 2;
    switch (e) {
      case 'b': *o++ = '\b'; break;
      case 'f': *o++ = '\f'; break;
      case 'n': *o++ = '\n'; break;
      case 'r': *o++ = '\r'; break;
      case 't': *o++ = '\t'; break;
      case 'u': {
        int cp = ljp_hex4(r, k);
        if (cp < 0) {
          p->ok = false;
          return false;
        }
        k += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          int low = k + 1 < r.size() && r[k] == '\\' && r[k + 1] == 'u' ? ljp_hex4(r, k + 2) : -1;
          if (low >= 0xDC00 && low <= 0xDFFF) {
            k += 6;
            ljp_utf8(&o, 0x10000u + ((uint32_t)(cp - 0xD800) << 10) + (uint32_t)(low - 0xDC00));
          } else {
            ljp_utf8(&o, 0xFFFD);
          }
        } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
          ljp_utf8(&o, 0xFFFD);
        } else {
          ljp_utf8(&o, (uint32_t)cp);
        }
        break;
      }
      default: *o++ = e; break;
    }
  }
  *value = std::string_view(buffer, (size_t)(o - buffer));
  return true;
}

bool ljp_literal(Ljp_Parser* p, std::string_view word) {
  if (p->text.substr(p->pos, word.size()) != word) {
    p->ok = false;
    return false;
  }
  p->pos += word.size();
  return true;
}

bool ljp_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

LdtkJson* ljp_value(Ljp_Parser* p, int depth);

// An array or object whose opening bracket is at pos. Its children gather on
// the parser's scratch stacks and move into lists of exactly their size.
LdtkJson* ljp_container(Ljp_Parser* p, int depth, bool object) {
  const char close = object ? '}' : ']';
  ++p->pos;
  LdtkJson* node = LdtkJson_New(object ? LdtkJson_Kind::Object : LdtkJson_Kind::Array, p->allocator);
  ljp_skip(p);
  if (p->pos < p->text.size() && p->text[p->pos] == close) {
    ++p->pos;
    return node;
  }
  const size_t base = p->items.size();
  const size_t keyBase = p->keys.size();
  for (;;) {
    std::string_view key;
    if (object) {
      ljp_skip(p);
      if (p->pos >= p->text.size() || p->text[p->pos] != '"') break;
      std::string_view keyRaw;  // keys keep only their decoded text
      if (!ljp_string(p, &key, &keyRaw)) return nullptr;
      ljp_skip(p);
      if (p->pos >= p->text.size() || p->text[p->pos] != ':') break;
      ++p->pos;
    }
    LdtkJson* item = ljp_value(p, depth + 1);
    if (!item) return nullptr;
    if (object) p->keys.push_back(key);
    p->items.push_back(item);
    ljp_skip(p);
    if (p->pos >= p->text.size()) break;
    const char next = p->text[p->pos++];
    if (next == ',') continue;
    if (next != close) break;
    node->items.assign(p->items.begin() + (ptrdiff_t)base, p->items.end());
    p->items.resize(base);
    if (object) {
      node->keys.assign(p->keys.begin() + (ptrdiff_t)keyBase, p->keys.end());
      p->keys.resize(keyBase);
    }
    return node;
  }
  p->ok = false;
  return nullptr;
}

LdtkJson* ljp_value(Ljp_Parser* p, int depth) {
  if (!p->ok) return nullptr;
  ljp_skip(p);
  if (p->pos >= p->text.size() || depth > LDTKJSON_MAX_DEPTH) {
    p->ok = false;
    return nullptr;
  }
  const char c = p->text[p->pos];
  std::pmr::memory_resource* allocator = p->allocator;
  switch (c) {
    case '"': {
      LdtkJson* node = LdtkJson_New(LdtkJson_Kind::String, allocator);
      if (!ljp_string(p, &node->text, &node->raw)) return nullptr;
      return node;
    }
    case '[': return ljp_container(p, depth, false);
    case '{': return ljp_container(p, depth, true);
    case 't':
    case 'f': {
      if (!ljp_literal(p, c == 't' ? "true" : "false")) return nullptr;
      LdtkJson* node = LdtkJson_New(LdtkJson_Kind::Bool, allocator);
      node->boolean = c == 't';
      return node;
    }
    case 'n':
      if (!ljp_literal(p, "null")) return nullptr;
      return LdtkJson_New(LdtkJson_Kind::Null, allocator);
    default: break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) {
    const size_t start = p->pos;
    size_t end = start;
    while (end < p->text.size() && ljp_number_char(p->text[end])) ++end;
    const char* first = p->text.data() + start;
    const char* last = p->text.data() + end;
    double value = 0;
    auto [stop, error] = std::from_chars(first, last, value);
    if (stop != last || (error != std::errc() && error != std::errc::result_out_of_range)) {
      p->ok = false;
      return nullptr;
    }
    if (error == std::errc::result_out_of_range) {
      // Too large or too small for a double: its nearest value (infinity or 0).
      value = std::strtod(std::string(first, last).c_str(), nullptr);
    }
    LdtkJson* node = LdtkJson_NewFloat(value, allocator);
    node->raw = LdtkJson_CopyText(std::string_view(first, end - start), allocator);
    p->pos = end;
    return node;
  }
  p->ok = false;
  return nullptr;
}

}  // namespace

LdtkJson* LdtkJson_Parse(std::string_view text, std::pmr::memory_resource* allocator, bool* ok) {
  Ljp_Parser parser;
  parser.text = text;
  parser.allocator = allocator;
  if (text.size() > 2 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
      (unsigned char)text[2] == 0xBF) {
    parser.pos = 3;
  }
  LdtkJson* root = ljp_value(&parser, 0);
  ljp_skip(&parser);
  const bool good = parser.ok && root && parser.pos == text.size();
  if (ok) *ok = good;
  return good ? root : nullptr;
}
