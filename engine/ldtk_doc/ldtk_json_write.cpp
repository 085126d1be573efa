// LdtkJson trees to text in LDtk's own file layout: one tab per level, short
// containers on one line by a length estimate, long number arrays in rows of
// 35, numbers and strings from their source text when they have one.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/base/json_writer.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

// Text goes straight into the output string's own bytes: the string is kept
// larger than what was written, `at` is the next byte, and it is cut to size
// at the end.
struct Ljw_Writer {
  std::string* out = nullptr;
  char* at = nullptr;
  char* limit = nullptr;
  LdtkJson_Style style = LdtkJson_Style::Compact;
  int64_t depth = 0;
  std::span<const LdtkJson_Held> held;  // by node address
};

constexpr int64_t LJW_ONE_LINE_LIMIT = 85;  // Compact: longer estimates break
constexpr size_t LJW_ROW_MIN = 86;          // number arrays this long go in rows
constexpr size_t LJW_ROW = 35;              // numbers per row

// Makes room for at least 4096 more bytes (or the whole capacity, if larger) past what `out`
// already holds, so the first writes need no reallocation. Existing content is kept and new text
// follows it; the spare bytes are cut off by ljw_close.
void ljw_open(Ljw_Writer* w, std::string* out) {
  w->out = out;
  const size_t used = out->size();
  out->resize(used + 4096 > out->capacity() ? used + 4096 : out->capacity());
  w->at = out->data() + used;
  w->limit = out->data() + out->size();
}

// Gives the output string exactly the bytes written.
void ljw_close(Ljw_Writer* w) { w->out->resize((size_t)(w->at - w->out->data())); }

// Grows to the larger of the bytes needed and twice the current size. `at` and `limit` are rebuilt
// from the offset because the resize may move the buffer.
[[gnu::noinline]] void ljw_grow(Ljw_Writer* w, size_t bytes) {
  const size_t used = (size_t)(w->at - w->out->data());
  const size_t need = used + bytes;
  w->out->resize(need > 2 * w->out->size() ? need : 2 * w->out->size());
  w->at = w->out->data() + used;
  w->limit = w->out->data() + w->out->size();
}

inline void ljw_room(Ljw_Writer* w, size_t bytes) {
  if ((size_t)(w->limit - w->at) < bytes) ljw_grow(w, bytes);
}

inline void ljw_put(Ljw_Writer* w, char c) {
  ljw_room(w, 1);
  *w->at++ = c;
}

inline void ljw_put(Ljw_Writer* w, std::string_view text) {
  ljw_room(w, text.size());
  if (!text.empty()) std::memcpy(w->at, text.data(), text.size());
  w->at += text.size();
}

// Writes one tab per depth level. Minified output and depth 0 get none.
void ljw_tab(Ljw_Writer* w) {
  if (w->style == LdtkJson_Style::Minified || w->depth <= 0) return;
  ljw_room(w, (size_t)w->depth);
  std::memset(w->at, '\t', (size_t)w->depth);
  w->at += w->depth;
}

void ljw_nl(Ljw_Writer* w) {
  if (w->style != LdtkJson_Style::Minified) ljw_put(w, '\n');
}

// A line feed and the current indentation.
void ljw_break(Ljw_Writer* w) {
  ljw_nl(w);
  ljw_tab(w);
}

// Text between quotes: bytes that need no escape go straight out, anything
// else through the shared JSON string escaper.
void ljw_quoted(Ljw_Writer* w, std::string_view text) {
  // Bytes of 0x7F and above count as needing the escaper too, so any non-ASCII text takes the slow
  // path.
  for (char ch : text) {
    const unsigned char c = (unsigned char)ch;
    if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') {
      // The writer is closed first so Json_String appends right after the written bytes rather
      // than after the spare tail, then reopened to regain spare room.
      ljw_close(w);
      Json_String(w->out, text);
      ljw_open(w, w->out);
      return;
    }
  }
  // Room for the text and both quotes, so the bytes below can be written directly.
  ljw_room(w, text.size() + 2);
  *w->at++ = '"';
  if (!text.empty()) std::memcpy(w->at, text.data(), text.size());
  w->at += text.size();
  *w->at++ = '"';
}

bool ljw_is_empty_object(const LdtkJson* node) {
  return node->kind == LdtkJson_Kind::Object && node->items.empty();
}

// An empty object value is always named with " : ", even in Minified style, e.g. `"x" : {}`; other
// values get ":" when minified and ": " otherwise.
void ljw_name(Ljw_Writer* w, std::string_view name, const LdtkJson* value) {
  ljw_quoted(w, name);
  if (ljw_is_empty_object(value)) {
    ljw_put(w, " : ");
  } else if (w->style == LdtkJson_Style::Minified) {
    ljw_put(w, ':');
  } else {
    ljw_put(w, ": ");
  }
}

// Source text, when present, wins over the parsed value, so the number keeps its original
// spelling.
void ljw_number(Ljw_Writer* w, const LdtkJson* node) {
  if (!node->raw.empty()) {
    ljw_put(w, node->raw);
    return;
  }
  const double x = node->number;
  // Integral values within int64 are written whole (so -0 is "0").
  if (std::fabs(x) < 9223372036854775808.0 && x == std::trunc(x)) {
    // 24 bytes cover any int64 with its sign.
    ljw_room(w, 24);
    w->at = std::to_chars(w->at, w->limit, (int64_t)x).ptr;
    return;
  }
  // Non-integral values go through ldtk_js_number, which appends to the string, so the writer is
  // closed around it as in ljw_quoted.
  ljw_close(w);
  ldtk_js_number(w->out, x);
  ljw_open(w, w->out);
}

void ljw_string(Ljw_Writer* w, const LdtkJson* node) {
  // Raw string text is copied between quotes as it is, with no escape check.
  if (!node->raw.empty()) {
    ljw_room(w, node->raw.size() + 2);
    *w->at++ = '"';
    std::memcpy(w->at, node->raw.data(), node->raw.size());
    w->at += node->raw.size();
    *w->at++ = '"';
    return;
  }
  ljw_quoted(w, node->text);
}

// Counts UTF-16 units: continuation bytes are skipped and 4-byte leads (0xF0 and up) count 2 for a
// surrogate pair. For example, "é" (2 bytes) gives 1 and a 4-byte emoji gives 2.
int64_t ljw_utf16_length(std::string_view text) {
  int64_t units = 0;
  for (char ch : text) {
    const unsigned char c = (unsigned char)ch;
    if ((c & 0xC0) != 0x80) units += c >= 0xF0 ? 2 : 1;
  }
  return units;
}

const LdtkJson_Held* ljw_held(const Ljw_Writer* w, const LdtkJson* node);
int64_t ljw_held_eval_len(const LdtkJson_Held* held, bool nested);

// Estimates rather than measures width. Containers use fixed caps so deep or long ones always
// exceed LJW_ONE_LINE_LIMIT. For example, an object { "a": "hello", "b": true } sums 7 + 4 = 11
// and stays on one line.
int64_t ljw_eval_len(const Ljw_Writer* w, const LdtkJson* node, bool nested) {
  switch (node->kind) {
    case LdtkJson_Kind::Null: return 4;
    case LdtkJson_Kind::Bool: return node->boolean ? 4 : 5;
    case LdtkJson_Kind::Number: {
      const double x = node->number;
      // Whole numbers in int32 range count 4, any other number counts 5, whatever its digits.
      return x >= -2147483648.0 && x <= 2147483647.0 && x == std::trunc(x) ? 4 : 5;
    }
    case LdtkJson_Kind::String: return ljw_utf16_length(node->text) + 2;
    case LdtkJson_Kind::Array: {
      const size_t count = node->items.size();
      if (count == 0) {
        const LdtkJson_Held* held = ljw_held(w, node);
        return held ? ljw_held_eval_len(held, nested) : 2;
      }
      // 50 or more elements give 99, above the limit, so such arrays always break in Compact.
      if (count >= 50) return 99;
      // The first element decides: an array starting with a number counts 1 per element, e.g. 40
      // numbers give 40, which fits.
      if (node->items[0]->kind == LdtkJson_Kind::Number) return (int64_t)count;
      // A non-number array inside another container, or one of 6 or more elements, is given 99 and
      // breaks.
      if (nested || count >= 6) return 99;
      int64_t sum = 0;
      for (const LdtkJson* item : node->items) sum += ljw_eval_len(w, item, true);
      return sum;
    }
    case LdtkJson_Kind::Object: {
      const size_t count = node->keys.size();
      // Keys are not counted in the sum: nested or large objects give 10 per key, the rest the sum
      // of their values' estimates.
      if (nested || count >= 6) return 10 * (int64_t)count;
      int64_t sum = 0;
      for (const LdtkJson* item : node->items) sum += ljw_eval_len(w, item, true);
      return sum;
    }
  }
  return 0;
}

// Declared ahead because containers recurse back into ljw_value for their members.
void ljw_value(Ljw_Writer* w, std::string_view name, bool named, const LdtkJson* node, bool fileRoot);

// A container with one member or element per line, one level deeper.
void ljw_lines(Ljw_Writer* w, const LdtkJson* node) {
  // Closing brackets return to the outer depth. In Minified style the line feeds and tabs are
  // empty, so this gives plain "[a,b]".
  const bool object = node->kind == LdtkJson_Kind::Object;
  ljw_put(w, object ? '{' : '[');
  ljw_nl(w);
  ++w->depth;
  for (size_t i = 0; i < node->items.size(); ++i) {
    if (i) {
      ljw_put(w, ',');
      ljw_nl(w);
    }
    ljw_tab(w);
    ljw_value(w, object ? node->keys[i] : std::string_view(), object, node->items[i], false);
  }
  --w->depth;
  ljw_break(w);
  ljw_put(w, object ? '}' : ']');
}

// Single-line objects are padded inside the braces unless minified: { "a": 1, "b": 2 }. Members
// pass fileRoot false, so only the root gets the root rule.
void ljw_object(Ljw_Writer* w, const LdtkJson* node, bool multiLine) {
  const size_t count = node->items.size();
  if (multiLine) {
    ljw_lines(w, node);
    return;
  }
  const bool pad = w->style != LdtkJson_Style::Minified;
  ljw_put(w, pad ? "{ " : "{");
  for (size_t i = 0; i < count; ++i) {
    if (i) ljw_put(w, pad ? ", " : ",");
    ljw_value(w, node->keys[i], true, node->items[i], false);
  }
  ljw_put(w, pad ? " }" : "}");
}

// An element that is a number, written without the general dispatch.
inline void ljw_element(Ljw_Writer* w, const LdtkJson* item) {
  if (item->kind == LdtkJson_Kind::Number) {
    ljw_number(w, item);
  } else {
    ljw_value(w, {}, false, item, false);
  }
}

// A long number array in rows of LJW_ROW, one level deeper; `element`
// writes element i.
template <typename Element>
void ljw_rows(Ljw_Writer* w, size_t count, Element element) {
  // Rows start on a new line one level deeper and break after every LJW_ROW-th element. For
  // example, 86 numbers give rows of 35, 35 and 16, then the closing bracket at the outer depth.
  ljw_put(w, '[');
  ++w->depth;
  ljw_break(w);
  for (size_t i = 0; i < count; ++i) {
    element(i);
    if (i + 1 < count) ljw_put(w, ',');
    if ((i + 1) % LJW_ROW == 0) ljw_break(w);
  }
  --w->depth;
  ljw_break(w);
  ljw_put(w, ']');
}

// Expects at least one element (items[0] is read); ljw_value writes empty arrays itself. Rows take
// precedence over multiLine.
void ljw_array(Ljw_Writer* w, const LdtkJson* node, bool multiLine, bool rows) {
  const size_t count = node->items.size();
  if (rows) {
    ljw_rows(w, count, [&](size_t i) { ljw_element(w, node->items[i]); });
    return;
  }
  if (multiLine) {
    ljw_lines(w, node);
    return;
  }
  bool pad = false;
  if (w->style != LdtkJson_Style::Minified) {
    // Padding by the first element's kind: number arrays are never padded ("[1,2]"), bool arrays
    // only below 6 elements, and others unless they have one element, e.g. [ "a", "b" ] but ["a"].
    switch (node->items[0]->kind) {
      case LdtkJson_Kind::Number: pad = false; break;
      case LdtkJson_Kind::Bool: pad = count < 6; break;
      default: pad = count != 1; break;
    }
  }
  ljw_put(w, '[');
  for (size_t i = 0; i < count; ++i) {
    if (i) ljw_put(w, ',');
    if (pad) ljw_put(w, ' ');
    ljw_element(w, node->items[i]);
  }
  if (pad) ljw_put(w, ' ');
  ljw_put(w, ']');
}

// --- Held arrays --------------------------------------------------------------------
// Held arrays (LdtkJson_HeldOf) and the stand-ins of a flush: these follow
// the general path above step by step for the trees their values would make,
// Number nodes without source text and tile objects of six keys.

const LdtkJson_Held* ljw_held(const Ljw_Writer* w, const LdtkJson* node) {
  // A held array attached to the node is checked first. Otherwise the writer's `held` list is
  // binary-searched, so it must be sorted ascending by node address.
  if (node->kind != LdtkJson_Kind::Array) return nullptr;
  if (const LdtkJson_Held* held = LdtkJson_HeldOf(node)) return held;
  if (w->held.empty()) return nullptr;
  const auto at =
      std::lower_bound(w->held.begin(), w->held.end(), node, [](const LdtkJson_Held& h, const LdtkJson* n) {
        return std::less<const LdtkJson*>()(h.node, n);
      });
  return at != w->held.end() && at->node == node ? &*at : nullptr;
}

// What ljw_eval_len gives for the array the values make.
int64_t ljw_held_eval_len(const LdtkJson_Held* held, bool nested) {
  const size_t count = held->count;
  if (count == 0) return 2;
  if (count >= 50) return 99;
  // Cell arrays are numbers, so they count 1 per element as in ljw_eval_len.
  if (!held->isTiles) return (int64_t)count;
  if (nested || count >= 6) return 99;
  return 60 * (int64_t)count;  // a tile object counts 10 per key
}

inline void ljw_int(Ljw_Writer* w, int64_t value) {
  ljw_room(w, 24);
  w->at = std::to_chars(w->at, w->limit, value).ptr;
}

// A made Number node's text.
void ljw_made_number(Ljw_Writer* w, double x) {
  // The temporary node has no source text, so ljw_number formats from the value; an integral alpha
  // such as 1 prints "1".
  LdtkJson node;
  node.kind = LdtkJson_Kind::Number;
  node.number = x;
  ljw_number(w, &node);
}

// Whether ljw_value breaks an array with this estimate.
bool ljw_held_multi_line(const Ljw_Writer* w, bool header, int64_t estimate) {
  switch (w->style) {
    case LdtkJson_Style::Minified: return false;
    case LdtkJson_Style::Full: return true;
    case LdtkJson_Style::Compact: break;
  }
  return header || estimate > LJW_ONE_LINE_LIMIT;
}

// An array with one element per line, one level deeper, as ljw_lines writes
// it; `element` writes element i.
template <typename Element>
void ljw_held_lines(Ljw_Writer* w, size_t count, Element element) {
  ljw_put(w, '[');
  ljw_nl(w);
  ++w->depth;
  for (size_t i = 0; i < count; ++i) {
    if (i) {
      ljw_put(w, ',');
      ljw_nl(w);
    }
    ljw_tab(w);
    element(i);
  }
  --w->depth;
  ljw_break(w);
  ljw_put(w, ']');
}

// An array of whole numbers, as ljw_value writes it.
void ljw_int_array(Ljw_Writer* w, const int32_t* values, size_t count, bool header) {
  if (count == 0) {
    ljw_put(w, "[]");
    return;
  }
  // The estimate matches ljw_eval_len for a number array: the count, or 99 from 50 elements on.
  const bool multiLine = ljw_held_multi_line(w, header, count >= 50 ? 99 : (int64_t)count);
  // Same row rule as ljw_value: not minified, not the header, 86 or more values.
  if (w->style != LdtkJson_Style::Minified && !header && count >= LJW_ROW_MIN) {
    ljw_rows(w, count, [&](size_t i) { ljw_int(w, values[i]); });
    return;
  }
  if (multiLine) {
    ljw_held_lines(w, count, [&](size_t i) { ljw_int(w, values[i]); });
    return;
  }
  // Each int32 needs at most 11 characters plus a comma, so one reservation covers the whole array
  // and the loop writes without checks.
  ljw_room(w, 2 + 12 * count);
  *w->at++ = '[';
  for (size_t i = 0; i < count; ++i) {
    if (i) *w->at++ = ',';
    w->at = std::to_chars(w->at, w->limit, values[i]).ptr;
  }
  *w->at++ = ']';
}

// {"px":[x,y],"src":[x,y],"f":f,"t":t,"d":[rule,coord] or [coord],"a":a}
void ljw_tile(Ljw_Writer* w, const Ldtk_DocTile& tile, bool autoTiles) {
  const bool minified = w->style == LdtkJson_Style::Minified;
  // A tile object's estimate (60) fits one line, so only Full breaks it.
  const bool lines = w->style == LdtkJson_Style::Full;
  // The "d" member is [rule, coord] for auto tiles and [coord] otherwise, taken from `d + 1` with
  // a count of 1.
  const int32_t d[2] = {autoTiles ? tile.rule : tile.coord, tile.coord};
  for (int member = 0; member < 6; ++member) {
    if (lines) {
      ljw_put(w, member ? ",\n" : "{\n");
      if (!member) ++w->depth;
      ljw_tab(w);
    } else if (member) {
      ljw_put(w, minified ? "," : ", ");
    } else {
      ljw_put(w, minified ? "{" : "{ ");
    }
    // Column 0 is the padded member name and column 1 the minified one.
    static constexpr std::string_view names[6][2] = {{"\"px\": ", "\"px\":"},  {"\"src\": ", "\"src\":"},
                                                       {"\"f\": ", "\"f\":"},    {"\"t\": ", "\"t\":"},
                                                       {"\"d\": ", "\"d\":"},    {"\"a\": ", "\"a\":"}};
    ljw_put(w, names[member][minified ? 1 : 0]);
    switch (member) {
      // The two-element arrays use ljw_int_array's rules, so they break one value per line only in
      // Full style.
      case 0: ljw_int_array(w, tile.px, 2, false); break;
      case 1: ljw_int_array(w, tile.src, 2, false); break;
      case 2: ljw_int(w, tile.f); break;
      case 3: ljw_int(w, tile.t); break;
      case 4: ljw_int_array(w, autoTiles ? d : d + 1, autoTiles ? 2 : 1, false); break;
      default: ljw_made_number(w, tile.a); break;
    }
  }
  if (lines) {
    --w->depth;
    ljw_break(w);
    ljw_put(w, '}');
  } else {
    ljw_put(w, minified ? "}" : " }");
  }
}

// The tile path follows ljw_array's default case: one tile is not padded and several are, e.g. [
// {…}, {…} ].
void ljw_held_array(Ljw_Writer* w, const LdtkJson_Held* held, bool header) {
  if (!held->isTiles) {
    ljw_int_array(w, held->cells, held->count, header);
    return;
  }
  const size_t count = held->count;
  if (count == 0) {
    ljw_put(w, "[]");
    return;
  }
  if (ljw_held_multi_line(w, header, ljw_held_eval_len(held, false))) {
    ljw_held_lines(w, count, [&](size_t i) { ljw_tile(w, held->tiles[i], held->autoTiles); });
    return;
  }
  const bool pad = w->style != LdtkJson_Style::Minified && count != 1;
  ljw_put(w, '[');
  for (size_t i = 0; i < count; ++i) {
    if (i) ljw_put(w, ',');
    if (pad) ljw_put(w, ' ');
    ljw_tile(w, held->tiles[i], held->autoTiles);
  }
  if (pad) ljw_put(w, ' ');
  ljw_put(w, ']');
}

// The name comes first (named members only), so the value follows "name: " on the same line.
void ljw_value(Ljw_Writer* w, std::string_view name, bool named, const LdtkJson* node, bool fileRoot) {
  if (named) ljw_name(w, name, node);
  switch (node->kind) {
    case LdtkJson_Kind::Null: ljw_put(w, "null"); return;
    case LdtkJson_Kind::Bool: ljw_put(w, node->boolean ? "true" : "false"); return;
    case LdtkJson_Kind::Number: ljw_number(w, node); return;
    case LdtkJson_Kind::String: ljw_string(w, node); return;
    case LdtkJson_Kind::Array:
    case LdtkJson_Kind::Object: break;
  }
  // Only a member named exactly "__header__" gets the header rule: it always breaks in Compact and
  // never goes in rows.
  const bool header = named && name == "__header__";
  if (node->items.empty()) {
    // An empty node may stand for a held array whose values are written in its place; without one
    // it is written as "{}" or "[]".
    if (const LdtkJson_Held* held = ljw_held(w, node)) {
      ljw_held_array(w, held, header);
      return;
    }
    ljw_put(w, node->kind == LdtkJson_Kind::Object ? "{}" : "[]");
    return;
  }
  bool multiLine = false;
  switch (w->style) {
    case LdtkJson_Style::Minified: break;
    case LdtkJson_Style::Full: multiLine = true; break;
    case LdtkJson_Style::Compact:
      // In Compact style the root object of a file is always broken, as is the header; other
      // containers break only when their estimate exceeds 85.
      multiLine = header || (fileRoot && node->kind == LdtkJson_Kind::Object) ||
                  ljw_eval_len(w, node, false) > LJW_ONE_LINE_LIMIT;
      break;
  }
  if (node->kind == LdtkJson_Kind::Object) {
    ljw_object(w, node, multiLine);
    return;
  }
  // Only the first element is checked for being a number, matching ljw_eval_len.
  const bool rows = w->style != LdtkJson_Style::Minified && !header && node->items.size() >= LJW_ROW_MIN &&
                    node->items[0]->kind == LdtkJson_Kind::Number;
  ljw_array(w, node, multiLine, rows);
}

}  // namespace

// NaN and the infinities get their JavaScript spellings, and both zeros print "0".
void ldtk_js_number(std::string* out, double x) {
  if (std::isnan(x)) {
    out->append("NaN");
    return;
  }
  if (std::isinf(x)) {
    out->append(x < 0 ? "-Infinity" : "Infinity");
    return;
  }
  if (x == 0) {
    out->push_back('0');
    return;
  }
  // Shortest digits that read back as x, in the form d.ddd e±N.
  char buffer[64];
  // Scientific to_chars with no precision gives the shortest digits that read back as the same
  // value.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::scientific);
  const std::string_view sci(buffer, (size_t)(result.ptr - buffer));
  const size_t ePos = sci.find('e');
  char digits[24];
  size_t k = 0;
  // Collects the mantissa digits with the point removed, e.g. "1.2345e+03" gives digits 12345 and
  // e = 3.
  for (size_t i = 0; i < ePos; ++i) {
    if (sci[i] != '.') digits[k++] = sci[i];
  }
  int e = 0;
  std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), e);
  while (k > 1 && digits[k - 1] == '0') --k;
  if (x < 0) out->push_back('-');
  // Exponents from -6 to 20 print in plain form, e.g. 12345 with e=3 gives "1234.5", 1 with e=20
  // gives 1 and twenty zeros, and 12 with e=-4 gives "0.00012".
  if (e >= -6 && e <= 20) {
    if (e >= 0) {
      if ((int)k > e + 1) {
        out->append(digits, (size_t)e + 1);
        out->push_back('.');
        out->append(digits + e + 1, k - (size_t)e - 1);
      } else {
        out->append(digits, k);
        out->append((size_t)(e + 1 - (int)k), '0');
      }
    } else {
      out->append("0.");
      out->append((size_t)(-e - 1), '0');
      out->append(digits, k);
    }
    return;
  }
  // Other exponents print as d.ddd with a signed exponent, e.g. "1.5e+21" or "1e-7".
  out->push_back(digits[0]);
  if (k > 1) {
    out->push_back('.');
    out->append(digits + 1, k - 1);
  }
  out->append(e < 0 ? "e-" : "e+");
  char exponent[8];
  auto ex = std::to_chars(exponent, exponent + sizeof exponent, e < 0 ? -e : e);
  out->append(exponent, ex.ptr);
}

std::string ldtk_js_number(double value) {
  std::string out;
  ldtk_js_number(&out, value);
  return out;
}

// The same as the four-argument form with no extra held arrays.
void LdtkJson_ToString(const LdtkJson* root, LdtkJson_Style style, std::string* out) {
  LdtkJson_ToString(root, style, out, {});
}

// Appends to `out` rather than replacing it. The root counts as a file root when it is an object
// with a "__header__" member.
void LdtkJson_ToString(const LdtkJson* root, LdtkJson_Style style, std::string* out, std::span<const LdtkJson_Held> held) {
  Ljw_Writer w;
  w.style = style;
  w.held = held;
  const bool fileRoot = root->kind == LdtkJson_Kind::Object && LdtkJson_Index(root, "__header__") >= 0;
  ljw_open(&w, out);
  ljw_value(&w, {}, false, root, fileRoot);
  ljw_close(&w);
}

std::string LdtkJson_ToString(const LdtkJson* root, LdtkJson_Style style) {
  std::string out;
  LdtkJson_ToString(root, style, &out);
  return out;
}
