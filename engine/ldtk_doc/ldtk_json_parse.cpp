// Strict JSON text to an LdtkJson tree, keeping the source text of numbers
// and strings. One pass, no token list; containers collect their children on
// a shared scratch stack and get lists of exactly the right size.
//
// The text is copied into the allocator once and every key, number text and
// string without escapes is a view into that copy: no allocation per value
// but the node itself. Numbers with the same short text, and equal literals,
// are one shared node (nodes are values: edits replace them). Nodes come
// straight from the arena when the allocator is an arena's.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "lib/text/hex.h"

namespace {

// A number node already made, by its text packed into eight bytes.
struct Ljp_Shared {
  uint64_t key = 0;  // number texts hold no zero byte, so 0 marks a free slot
  LdtkJson* node = nullptr;
};

struct Ljp_Parser {
  const char* cur = nullptr;
  const char* end = nullptr;
  std::pmr::memory_resource* allocator = nullptr;
  Arena* arena = nullptr;  // the allocator's arena, when it is an ArenaResource
  bool ok = true;
  // Children of the containers being read, innermost last.
  std::vector<LdtkJson*> items;
  std::vector<std::string_view> keys;
  // Open addressing over number texts of up to eight bytes.
  std::vector<Ljp_Shared> shared;
  size_t sharedCount = 0;
  LdtkJson* literals[3] = {nullptr, nullptr, nullptr};  // false, true, null
  // Cell and tile arrays become held arrays (LdtkJson_ParseHeld); their
  // values gather here first.
  bool hold = false;
  std::vector<int32_t> heldCells;
  std::vector<Ldtk_DocTile> heldTiles;
};

void* ljp_alloc(Ljp_Parser* p, size_t size, size_t align) {
  if (!p->arena) return p->allocator->allocate(size, align);
  void* memory = Arena_Alloc(p->arena, size, align);
  if (!memory) throw std::bad_alloc();
  return memory;
}

LdtkJson* ljp_node(Ljp_Parser* p, LdtkJson_Kind kind) {
  auto* node = new (ljp_alloc(p, sizeof(LdtkJson), alignof(LdtkJson))) LdtkJson();
  node->kind = kind;
  node->allocator = p->allocator;
  return node;
}

void ljp_skip(Ljp_Parser* p) {
  const char* c = p->cur;
  const char* end = p->end;
  while (c < end && (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r')) ++c;
  p->cur = c;
}

// Four hexadecimal digits at `at` inside [.., end); -1 when they are not.
int ljp_hex4(std::string_view raw, size_t at) {
  if (at + 4 > raw.size()) return -1;
  int value = 0;
  for (size_t i = 0; i < 4; ++i) {
    int digit = Hex_Value(raw[at + i]);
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

// The string literal whose opening quote is at cur: the raw text between
// the quotes (a view into the parsed copy) and its decoded value, which is
// the same view when the literal holds no escape.
bool ljp_string(Ljp_Parser* p, std::string_view* value, std::string_view* rawOut) {
  const char* start = p->cur + 1;
  const char* end = p->end;
  const char* i = start;
  bool escaped = false;
  for (;;) {
    const char* hit = i < end ? static_cast<const char*>(std::memchr(i, '"', (size_t)(end - i))) : nullptr;
    const char* stop = hit ? hit : end;
    const char* slash = i < stop ? static_cast<const char*>(std::memchr(i, '\\', (size_t)(stop - i))) : nullptr;
    if (slash) {
      escaped = true;
      i = slash + 2 < end ? slash + 2 : end;
      continue;
    }
    i = hit ? hit : end;
    break;
  }
  if (i >= end) {
    p->ok = false;
    return false;
  }
  const std::string_view r(start, (size_t)(i - start));
  p->cur = i + 1;
  *rawOut = r;
  if (!escaped) {
    *value = r;
    return true;
  }
  char* buffer = static_cast<char*>(ljp_alloc(p, r.size(), 1));
  char* o = buffer;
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
  if ((size_t)(p->end - p->cur) < word.size() || std::memcmp(p->cur, word.data(), word.size()) != 0) {
    p->ok = false;
    return false;
  }
  p->cur += word.size();
  return true;
}

bool ljp_number_char(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

LdtkJson* ljp_value(Ljp_Parser* p, int depth);
bool ljp_number_value(const char* first, const char* last, double* out);

// --- Held arrays -----------------------------------------------------------------
// Each reader takes its token at cur (after blanks) and gives false, leaving
// cur anywhere, when the text is not what a held array writes back the same.

bool ljp_held_char(Ljp_Parser* p, char c) {
  ljp_skip(p);
  if (p->cur >= p->end || *p->cur != c) return false;
  ++p->cur;
  return true;
}

// A whole number as the writer writes one: no leading zero, no "-0", nothing
// after the digits that belongs to a number; within [low, high].
bool ljp_held_int(Ljp_Parser* p, int64_t low, int64_t high, int32_t* out) {
  ljp_skip(p);
  const char* c = p->cur;
  const char* end = p->end;
  const bool negative = c < end && *c == '-';
  if (negative) ++c;
  const char* digits = c;
  int64_t value = 0;
  while (c < end && *c >= '0' && *c <= '9' && c - digits < 11) value = value * 10 + (*c++ - '0');
  const size_t count = (size_t)(c - digits);
  if (count == 0 || count > 10 || (*digits == '0' && (count > 1 || negative))) return false;
  if (c < end && ljp_number_char(*c)) return false;
  if (negative) value = -value;
  if (value < low || value > high) return false;
  *out = (int32_t)value;
  p->cur = c;
  return true;
}

// "name" and its colon.
bool ljp_held_key(Ljp_Parser* p, std::string_view name) {
  ljp_skip(p);
  const size_t size = name.size();
  if ((size_t)(p->end - p->cur) < size + 2 || p->cur[0] != '"' || p->cur[size + 1] != '"' ||
      std::memcmp(p->cur + 1, name.data(), size) != 0) {
    return false;
  }
  p->cur += size + 2;
  return ljp_held_char(p, ':');
}

// A number whose text is the one the writer makes from its value.
bool ljp_held_number(Ljp_Parser* p, double* out) {
  ljp_skip(p);
  int32_t whole = 0;
  const char* start = p->cur;
  if (ljp_held_int(p, INT32_MIN, INT32_MAX, &whole)) {
    *out = whole;
    return true;
  }
  p->cur = start;
  const char* last = start;
  while (last < p->end && ljp_number_char(*last)) ++last;
  double value = 0;
  if (last == start || !ljp_number_value(start, last, &value)) return false;
  std::string made;
  if (std::fabs(value) < 9223372036854775808.0 && value == std::trunc(value)) {
    made = std::to_string((int64_t)value);
  } else {
    ldtk_js_number(&made, value);
  }
  if (made != std::string_view(start, (size_t)(last - start))) return false;
  *out = value;
  p->cur = last;
  return true;
}

bool ljp_held_ints(Ljp_Parser* p, int32_t* out, size_t count) {
  if (!ljp_held_char(p, '[')) return false;
  for (size_t i = 0; i < count; ++i) {
    if (i && !ljp_held_char(p, ',')) return false;
    if (!ljp_held_int(p, INT32_MIN, INT32_MAX, &out[i])) return false;
  }
  return ljp_held_char(p, ']');
}

bool ljp_held_tile(Ljp_Parser* p, bool autoTiles, Ldtk_DocTile* tile) {
  int32_t f = 0, d[2] = {0, 0};
  if (!ljp_held_char(p, '{') || !ljp_held_key(p, "px") || !ljp_held_ints(p, tile->px, 2) || !ljp_held_char(p, ',') ||
      !ljp_held_key(p, "src") || !ljp_held_ints(p, tile->src, 2) || !ljp_held_char(p, ',') || !ljp_held_key(p, "f") ||
      !ljp_held_int(p, 0, 255, &f) || !ljp_held_char(p, ',') || !ljp_held_key(p, "t") ||
      !ljp_held_int(p, INT32_MIN, INT32_MAX, &tile->t) || !ljp_held_char(p, ',') || !ljp_held_key(p, "d") ||
      !ljp_held_ints(p, d, autoTiles ? 2 : 1) || !ljp_held_char(p, ',') || !ljp_held_key(p, "a") ||
      !ljp_held_number(p, &tile->a) || !ljp_held_char(p, '}')) {
    return false;
  }
  tile->f = (uint8_t)f;
  tile->rule = autoTiles ? d[0] : -1;
  tile->coord = autoTiles ? d[1] : d[0];
  return true;
}

// The array at cur as a held array; nil (with cur back where it was) when
// it is empty or not all of it can be held.
LdtkJson* ljp_held_array(Ljp_Parser* p, std::string_view key) {
  const char* start = p->cur;
  const bool tiles = key != "intGridCsv";
  const bool autoTiles = key == "autoLayerTiles";
  p->heldCells.clear();
  p->heldTiles.clear();
  bool good = ljp_held_char(p, '[');
  ljp_skip(p);
  if (good && p->cur < p->end && *p->cur == ']') good = false;  // empty: a plain node is as small
  while (good) {
    if (tiles) {
      Ldtk_DocTile tile;
      tile.seq = (int32_t)p->heldTiles.size();
      good = ljp_held_tile(p, autoTiles, &tile);
      p->heldTiles.push_back(tile);
    } else {
      int32_t cell = 0;
      good = ljp_held_int(p, INT32_MIN, INT32_MAX, &cell);
      p->heldCells.push_back(cell);
    }
    if (!good) break;
    if (ljp_held_char(p, ']')) break;
    good = ljp_held_char(p, ',');
  }
  const size_t count = tiles ? p->heldTiles.size() : p->heldCells.size();
  if (!good || count > UINT32_MAX) {
    p->cur = start;
    return nullptr;
  }
  LdtkJson_Held values;
  values.isTiles = tiles;
  values.autoTiles = autoTiles;
  values.count = count;
  values.cells = p->heldCells.data();
  values.tiles = p->heldTiles.data();
  return LdtkJson_NewHeld(values, p->allocator);
}

// An array or object whose opening bracket is at cur. Its children gather on
// the parser's scratch stacks and move into lists of exactly their size.
LdtkJson* ljp_container(Ljp_Parser* p, int depth, bool object) {
  const char close = object ? '}' : ']';
  ++p->cur;
  LdtkJson* node = ljp_node(p, object ? LdtkJson_Kind::Object : LdtkJson_Kind::Array);
  ljp_skip(p);
  if (p->cur < p->end && *p->cur == close) {
    ++p->cur;
    return node;
  }
  const size_t base = p->items.size();
  const size_t keyBase = p->keys.size();
  for (;;) {
    std::string_view key;
    if (object) {
      ljp_skip(p);
      if (p->cur >= p->end || *p->cur != '"') break;
      std::string_view keyRaw;  // keys keep only their decoded text
      if (!ljp_string(p, &key, &keyRaw)) return nullptr;
      ljp_skip(p);
      if (p->cur >= p->end || *p->cur != ':') break;
      ++p->cur;
    }
    LdtkJson* item = nullptr;
    if (object && p->hold && (key == "intGridCsv" || key == "gridTiles" || key == "autoLayerTiles")) {
      item = ljp_held_array(p, key);
    }
    if (!item) item = ljp_value(p, depth + 1);
    if (!item) return nullptr;
    if (object) p->keys.push_back(key);
    p->items.push_back(item);
    ljp_skip(p);
    if (p->cur >= p->end) break;
    const char next = *p->cur++;
    if (next == ',') continue;
    if (next != close) break;
    if (p->items.size() - base > UINT32_MAX) break;
    node->items.assign(p->items.data() + base, p->items.data() + p->items.size(), node->allocator);
    p->items.resize(base);
    if (object) {
      node->keys.assign(p->keys.data() + keyBase, p->keys.data() + p->keys.size(), node->allocator);
      p->keys.resize(keyBase);
    }
    return node;
  }
  p->ok = false;
  return nullptr;
}

size_t ljp_shared_index(const Ljp_Parser* p, uint64_t key) {
  const size_t mask = p->shared.size() - 1;
  size_t at = (size_t)((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
  while (p->shared[at].key != 0 && p->shared[at].key != key) at = (at + 1) & mask;
  return at;
}

void ljp_shared_add(Ljp_Parser* p, uint64_t key, LdtkJson* node) {
  if ((p->sharedCount + 1) * 2 > p->shared.size()) {
    std::vector<Ljp_Shared> old(p->shared.size() < 512 ? 1024 : p->shared.size() * 2);
    old.swap(p->shared);
    for (const Ljp_Shared& entry : old) {
      if (entry.key) p->shared[ljp_shared_index(p, entry.key)] = entry;
    }
  }
  p->shared[ljp_shared_index(p, key)] = {key, node};
  ++p->sharedCount;
}

// The value of the number text [first, last): whole numbers of up to 15
// digits (exact in a double) are added up here, anything else goes to
// from_chars. False when the text is not a number.
bool ljp_number_value(const char* first, const char* last, double* out) {
  const bool negative = *first == '-';
  const char* c = first + (negative ? 1 : 0);
  if (last > c && last - c <= 15) {
    uint64_t whole = 0;
    const char* d = c;
    while (d < last && *d >= '0' && *d <= '9') whole = whole * 10 + (uint64_t)(*d++ - '0');
    if (d == last) {
      *out = negative ? -(double)whole : (double)whole;
      return true;
    }
  }
  double value = 0;
  auto [stop, error] = std::from_chars(first, last, value);
  if (stop != last || (error != std::errc() && error != std::errc::result_out_of_range)) return false;
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: its nearest value (infinity or 0).
    value = std::strtod(std::string(first, last).c_str(), nullptr);
  }
  *out = value;
  return true;
}

// A number whose first character is at cur.
LdtkJson* ljp_number(Ljp_Parser* p) {
  const char* first = p->cur;
  const char* last = first;
  uint64_t key = 0;  // the first eight characters, packed as they are read
  for (unsigned shift = 0; last < p->end && ljp_number_char(*last); ++last, shift += 8) {
    if (shift < 64) key |= (uint64_t)(unsigned char)*last << shift;
  }
  const size_t length = (size_t)(last - first);
  if (length <= 8) {
    if (!p->shared.empty()) {
      if (LdtkJson* known = p->shared[ljp_shared_index(p, key)].node) {
        p->cur = last;
        return known;
      }
    }
  }
  double value = 0;
  if (!ljp_number_value(first, last, &value)) {
    p->ok = false;
    return nullptr;
  }
  LdtkJson* node = ljp_node(p, LdtkJson_Kind::Number);
  node->number = value;
  node->raw = std::string_view(first, length);
  if (length <= 8) ljp_shared_add(p, key, node);
  p->cur = last;
  return node;
}

// true, false or null at cur: one node each per parse.
LdtkJson* ljp_literal_node(Ljp_Parser* p, char c) {
  const int which = c == 'f' ? 0 : c == 't' ? 1 : 2;
  if (!ljp_literal(p, which == 0 ? "false" : which == 1 ? "true" : "null")) return nullptr;
  if (!p->literals[which]) {
    LdtkJson* node = ljp_node(p, which == 2 ? LdtkJson_Kind::Null : LdtkJson_Kind::Bool);
    node->boolean = which == 1;
    p->literals[which] = node;
  }
  return p->literals[which];
}

LdtkJson* ljp_value(Ljp_Parser* p, int depth) {
  if (!p->ok) return nullptr;
  ljp_skip(p);
  if (p->cur >= p->end || depth > LDTKJSON_MAX_DEPTH) {
    p->ok = false;
    return nullptr;
  }
  const char c = *p->cur;
  switch (c) {
    case '"': {
      LdtkJson* node = ljp_node(p, LdtkJson_Kind::String);
      if (!ljp_string(p, &node->text, &node->raw)) return nullptr;
      return node;
    }
    case '[': return ljp_container(p, depth, false);
    case '{': return ljp_container(p, depth, true);
    case 't':
    case 'f':
    case 'n': return ljp_literal_node(p, c);
    default: break;
  }
  if (c == '-' || (c >= '0' && c <= '9')) return ljp_number(p);
  p->ok = false;
  return nullptr;
}

}  // namespace

namespace {

LdtkJson* ljp_parse(std::string_view text, std::pmr::memory_resource* allocator, bool* ok, bool hold) {
  Ljp_Parser parser;
  parser.allocator = allocator;
  parser.hold = hold;
  if (auto* arena = dynamic_cast<ArenaResource*>(allocator)) parser.arena = arena->arena();
  if (text.size() > 2 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB &&
      (unsigned char)text[2] == 0xBF) {
    text.remove_prefix(3);
  }
  // Every view in the tree points into this one copy.
  const std::string_view source = LdtkJson_CopyText(text, allocator);
  parser.cur = source.data();
  parser.end = source.data() + source.size();
  LdtkJson* root = ljp_value(&parser, 0);
  ljp_skip(&parser);
  const bool good = parser.ok && root && parser.cur == parser.end;
  if (ok) *ok = good;
  return good ? root : nullptr;
}

}  // namespace

LdtkJson* LdtkJson_Parse(std::string_view text, std::pmr::memory_resource* allocator, bool* ok) {
  return ljp_parse(text, allocator, ok, false);
}

LdtkJson* LdtkJson_ParseHeld(std::string_view text, std::pmr::memory_resource* allocator, bool* ok) {
  return ljp_parse(text, allocator, ok, true);
}
