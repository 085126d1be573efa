/*
 * Builds JSON text in a Json_Writer's string. Json_Key and Json_InlineKey write the separator and
 * the quoted key. The caller keeps a `first` flag for each object and must then write the value.
 * Json_NewLine indents by the writer's depth. Every string goes through a UTF-8 decoder, so
 * escaping and replacement work per code point. Json_Compact walks a parsed JsonValue tree
 * recursively and writes it on one line.
 */
#include "engine/base/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/base/json.h"

void Json_NewLine(Json_Writer* w) {
  w->builder.push_back('\n');
  // A negative depth counts as 0, so the cast never turns it into a huge space count; depth 3
  // gives a line feed and six spaces.
  w->builder.append((size_t)(w->depth > 0 ? w->depth : 0) * 2, ' ');
}

// The caller sets `first` to true when it opens an object, so the first key gets no comma and
// every later key does.
void Json_Key(Json_Writer* w, std::string_view key, bool* first) {
  if (!*first) w->builder.push_back(',');
  *first = false;
  Json_NewLine(w);
  Json_String(w, key);
  w->builder.append(": ");
}

void Json_InlineKey(Json_Writer* w, std::string_view key, bool* first) {
  if (!*first) w->builder.append(", ");
  *first = false;
  Json_String(w, key);
  w->builder.append(": ");
}

namespace {

// Decodes one UTF-8 sequence; gives its length, or 0 when it is not valid.
size_t utf8_sequence(std::string_view s, size_t at, uint32_t* cp) {
  unsigned char c = (unsigned char)s[at];
  size_t len;
  uint32_t value;
  if (c < 0x80) {
    *cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2;
    value = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    value = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    value = c & 0x07;
  } else {
    return 0;
  }
  // A sequence that runs past the end of the text is invalid, which keeps the loop below inside
  // the view.
  if (at + len > s.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    unsigned char d = (unsigned char)s[at + i];
    if ((d & 0xC0) != 0x80) return 0;
    value = value << 6 | (d & 0x3F);
  }
  // Indexed by sequence length, this rejects overlong forms: C0 80 decodes to 0, below minimum[2]
  // = 0x80, so it is invalid. Surrogates and values past U+10FFFF are rejected too.
  static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < minimum[len] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *cp = value;
  return len;
}

}  // namespace

void Json_String(std::string* out, std::string_view text) {
  out->push_back('"');
  for (size_t at = 0; at < text.size();) {
    uint32_t cp;
    size_t len = utf8_sequence(text, at, &cp);
    if (len == 0) {
      out->append("\xEF\xBF\xBD");  // U+FFFD for a byte that is not UTF-8
      // Only the bad lead byte is consumed, so decoding resumes at the next byte, and each stray
      // byte gets its own U+FFFD.
      ++at;
      continue;
    }
    switch (cp) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\t': out->append("\\t"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      default:
        if (cp < 32) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", cp);
          out->append(buffer);
        } else {
          out->append(text.substr(at, len));
        }
    }
    at += len;
  }
  out->push_back('"');
}

void Json_String(Json_Writer* w, std::string_view text) { Json_String(&w->builder, text); }

std::string Json_FloatText(float value) {
  // NaN gives 0 and infinities give the largest finite float text, so the output is always a plain
  // JSON number.
  if (std::isnan(value)) return "0";
  if (std::isinf(value)) return value > 0 ? "3.4028235e38" : "-3.4028235e38";
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, "%.4f", (double)value);
  std::string text(buffer, (size_t)n);
  // Trailing zeros are trimmed only after a point: 1.5 prints "1.5000" and becomes "1.5"; 2.0 goes
  // "2.0000", then "2.", then "2".
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // Small negatives print "-0.0000" (for -0.00001), which trims to "-0".
  if (text == "-0") text = "0";
  return text;
}

void Json_Float(Json_Writer* w, float value) { w->builder.append(Json_FloatText(value)); }

void Json_Vec2(Json_Writer* w, Vector2 v) {
  w->builder.push_back('[');
  Json_Float(w, v.x);
  w->builder.append(", ");
  Json_Float(w, v.y);
  w->builder.push_back(']');
}

namespace {

void compact(std::string& out, const JsonValue* v) {
  // A null pointer writes null, as a Null value does.
  if (!v) {
    out.append("null");
    return;
  }
  switch (v->kind) {
    case JsonKind::Null: out.append("null"); break;
    case JsonKind::Bool: out.append(v->boolean ? "true" : "false"); break;
    case JsonKind::Integer: out.append(std::to_string(v->integer)); break;
    case JsonKind::Float: {
      double d = v->number;
      // Whole doubles inside int64 range print as integers (3.0 gives "3"). The upper bound is
      // exclusive because 2^63 itself does not fit in int64.
      if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        out.append(std::to_string((int64_t)d));
      } else if (std::isnan(d)) {
        out.append("NaN");
      } else if (std::isinf(d)) {
        out.append(d > 0 ? "Infinity" : "-Infinity");
      } else {
        char buffer[64];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, d);  // shortest form that reads back
        out.append(buffer, r.ptr);
      }
      break;
    }
    case JsonKind::String: Json_String(&out, v->String()); break;
    case JsonKind::Array:
      out.push_back('[');
      for (uint32_t i = 0; i < v->count; ++i) {
        if (i) out.append(", ");
        compact(out, &v->Items()[i]);
      }
      out.push_back(']');
      break;
    case JsonKind::Object:
      out.push_back('{');
      for (uint32_t i = 0; i < v->count; ++i) {
        if (i) out.append(", ");
        Json_String(&out, v->Members()[i].key);
        out.append(": ");
        compact(out, &v->Members()[i].value);
      }
      out.push_back('}');
      break;
  }
}

}  // namespace

std::string Json_Compact(const JsonValue* value) {
  std::string out;
  compact(out, value);
  return out;
}
