/*
 * Converts between node fields and the plain text lines the live link carries. Command arguments
 * are escaped so that each stays one word, and lines are split into a verb and the rest; reply
 * lines are recognised by their prefix. The anonymous-namespace readers accept a value only when
 * the whole trimmed text parses, and number_text writes numbers in one "%g" form, so
 * Property_ToText produces what Property_FromString reads back for each kind. Link_NodeProps lists
 * a node's fixed fields first and then its reflected properties, each with a kind word and an
 * optional extra.
 */
#include "engine/scene_files/editor_link.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory_resource>

#include "engine/base/numbers.h"
#include "engine/base/text_case.h"
#include "engine/core/node.h"
#include "engine/scene_files/node_property.h"
#include "lib/text/hex.h"

namespace {

// A whole trimmed text read as a number; false for anything else.
bool read_number(std::string_view text, double* out) {
  text = Text_Trim(text);
  if (text.empty()) return false;
  // strtod needs a null-terminated string, which a string_view does not guarantee, so the trimmed
  // text is copied first.
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  // isfinite rejects "inf", "nan" and overflowing texts such as "1e999" that strtod turns into
  // infinity; a trailing "x" in "1.5x" fails the end check.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// A whole trimmed text read as an integer with an optional sign and base
// prefix ("0x", "0" for octal).
bool read_integer(std::string_view text, int64_t* out) {
  text = Text_Trim(text);
  if (text.empty()) return false;
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  // Base 0 lets the prefix choose: "0x1F" gives 31 and "010" gives 8, while "08" stops after "0"
  // and then fails the end check.
  const long long value = std::strtoll(copy.c_str(), &end, 0);
  if (end != copy.c_str() + copy.size() || errno == ERANGE) return false;
  *out = value;
  return true;
}

// "x,y": exactly two parts, each a number.
bool read_vec(std::string_view text, Vector2* out) {
  const size_t comma = text.find(',');
  // A second comma is refused, so "1,2,3" and "12" both fail; blanks around either part are
  // trimmed by read_number.
  if (comma == std::string_view::npos || text.find(',', comma + 1) != std::string_view::npos) return false;
  double x = 0, y = 0;
  if (!read_number(text.substr(0, comma), &x) || !read_number(text.substr(comma + 1), &y)) return false;
  *out = Vector2{Float_Narrow(x), Float_Narrow(y)};
  return true;
}

std::string number_text(double value) {
  char buffer[32];
  // "%g" keeps six significant digits: 1234567 becomes "1.23457e+06", which reads back as 1234570.
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

std::string vec_text(Vector2 v) { return number_text(v.x) + "," + number_text(v.y); }

}  // namespace

std::string Link_EncodeArg(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // "a b" becomes "a%20b" and "50%" becomes "50%25"; "%" is escaped too, so decoding can tell a
    // literal "%20" from an escaped blank.
    if (c == ' ' || c == '\n' || c == '\r') out += "%20";
    else if (c == '%') out += "%25";
    else out += c;
  }
  return out;
}

std::string Link_DecodeArg(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (size_t i = 0; i < word.size(); ++i) {
    // Two characters must follow the '%'; a shorter tail such as a final "%2" is copied unchanged.
    if (word[i] == '%' && i + 2 < word.size()) {
      const int hi = Hex_Value(word[i + 1]), lo = Hex_Value(word[i + 2]);
      const int code = hi * 16 + lo;
      // Only the two escapes Link_EncodeArg writes are undone; "%41" stays as three characters.
      if (hi >= 0 && lo >= 0 && (code == 0x20 || code == 0x25)) {
        out += char(code);
        i += 2;
        continue;
      }
    }
    out += word[i];
  }
  return out;
}

std::vector<std::string> Link_SplitArgs(std::string_view args, size_t count) {
  std::vector<std::string> parts;
  if (count == 0) return parts;
  // Takes count-1 words: with args "a%20b c d e" and count 3 the parts are "a b", "c" and "d e".
  for (size_t i = 0; i + 1 < count; ++i) {
    const size_t blank = args.find(' ');
    parts.push_back(Link_DecodeArg(args.substr(0, blank)));
    // Once no blank is left, args becomes empty, so each remaining part, and the last, is empty.
    args = blank == std::string_view::npos ? std::string_view() : args.substr(blank + 1);
  }
  // The last part is neither split nor decoded, so it may hold blanks and percent signs as
  // written.
  parts.emplace_back(args);
  return parts;
}

void Link_SplitVerb(std::string_view line, std::string_view* verb, std::string_view* rest) {
  const size_t blank = line.find(' ');
  *verb = line.substr(0, blank);
  *rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

bool Link_ParseReply(std::string_view line, std::string_view* verb, std::string_view* payload) {
  // On a non-reply line verb and payload are left untouched.
  if (!line.starts_with(LINK_REPLY_PREFIX)) return false;
  Link_SplitVerb(line.substr(LINK_REPLY_PREFIX.size()), verb, payload);
  return true;
}

bool Property_FromString(Node* node, const Node_Property& prop, std::string_view text) {
  // A property without a field pointer or type information is never written.
  if (!prop.ptr || !prop.typeInfo) return false;
  switch (prop.kind) {
    case Property_Kind::Float: {
      double value = 0;
      if (!read_number(text, &value)) return false;
      const float v[4] = {Float_Narrow(value), 0, 0, 0};
      Property_SetTrackValue(prop, v);
      return true;
    }
    case Property_Kind::Int: {
      int64_t value = 0;
      if (!read_integer(text, &value)) return false;
      Property_SetInt(prop, value);
      return true;
    }
    case Property_Kind::Bool: {
      text = Text_Trim(text);
      *static_cast<bool*>(prop.ptr) = text == "1" || text == "true";
      return true;
    }
    case Property_Kind::Vec2: {
      Vector2 v{};
      if (!read_vec(text, &v)) return false;
      *static_cast<Vector2*>(prop.ptr) = v;
      return true;
    }
    case Property_Kind::Color: {
      Color c{};
      if (!Color_FromHex(text, &c)) return false;
      *static_cast<Color*>(prop.ptr) = c;
      return true;
    }
    case Property_Kind::Enum: {
      const std::span<const EnumMember> members = Property_EnumNames(prop);
      const std::string_view name = Text_Trim(text);
      // The match is exact, and the member's position in the list is the index stored.
      for (size_t i = 0; i < members.size(); ++i) {
        if (name == members[i].name) {
          Property_SetEnumIndex(prop, (int64_t)i);
          return true;
        }
      }
      return false;
    }
    case Property_Kind::BitSet: {
      const std::span<const EnumMember> members = Property_EnumNames(prop);
      std::vector<bool> listed(members.size(), false);
      std::string_view rest = text;
      while (true) {
        const size_t bar = rest.find('|');
        const std::string_view name = Text_Trim(rest.substr(0, bar));
        for (size_t i = 0; i < members.size(); ++i) {
          // Unknown names and empty pieces such as the one in "A||B" are ignored rather than
          // refused.
          if (!name.empty() && name == members[i].name) listed[i] = true;
        }
        if (bar == std::string_view::npos) break;
        rest = rest.substr(bar + 1);
      }
      // Every member is rewritten, so unlisted bits are cleared: "A | B" sets exactly A and B, and
      // "" clears all.
      for (size_t i = 0; i < members.size(); ++i) Property_BitSetSet(prop, (int64_t)i, listed[i]);
      return true;
    }
    case Property_Kind::String:
      Property_SetString(node, prop, text);
      return true;
  }
  return false;
}

bool Node_SetFromText(Node* node, std::string_view name, std::string_view text) {
  if (!node) return false;
  if (name == "position" || name == "scale") {
    Vector2 v{};
    if (!read_vec(text, &v)) return false;
    (name == "position" ? node->position : node->scale) = v;
    return true;
  }
  if (name == "rotation") {
    double value = 0;
    if (!read_number(text, &value)) return false;
    node->rotation = Float_Narrow(value);
    return true;
  }
  if (name == "enabled" || name == "visible") {
    (name == "enabled" ? node->enabled : node->renderable) = Text_Trim(text) == "true";
    return true;
  }
  Node_Property prop;
  if (!Node_FindProperty(node, name, &prop)) return false;
  // The trim applies to String properties as well, so their leading and trailing blanks are
  // dropped.
  return Property_FromString(node, prop, Text_Trim(text));
}

std::string Property_ToText(const Node_Property& prop) {
  if (!prop.ptr || !prop.typeInfo) return {};
  switch (prop.kind) {
    case Property_Kind::Float: return number_text(Property_GetFloat(prop));
    case Property_Kind::Int: return std::to_string(Property_GetInt(prop));
    case Property_Kind::Bool: return *static_cast<const bool*>(prop.ptr) ? "true" : "false";
    case Property_Kind::Vec2: return vec_text(*static_cast<const Vector2*>(prop.ptr));
    case Property_Kind::Color: return Color_ToHex(*static_cast<const Color*>(prop.ptr));
    case Property_Kind::Enum: {
      const std::span<const EnumMember> members = Property_EnumNames(prop);
      const int64_t index = Property_GetEnumIndex(prop);
      // An index outside the member list gives "" rather than failing.
      return index >= 0 && size_t(index) < members.size() ? members[size_t(index)].name : "";
    }
    case Property_Kind::BitSet: {
      const std::span<const EnumMember> members = Property_EnumNames(prop);
      std::string out;
      for (size_t i = 0; i < members.size(); ++i) {
        if (!Property_BitSetHas(prop, (int64_t)i)) continue;
        if (!out.empty()) out += '|';
        out += members[i].name;
      }
      return out;
    }
    // The field holds a std::string_view; the text is copied into the returned string.
    case Property_Kind::String: return std::string(*static_cast<const std::string_view*>(prop.ptr));
  }
  return {};
}

std::vector<Link_Prop> Link_NodeProps(Node* node) {
  std::vector<Link_Prop> props;
  if (!node) return props;
  props.push_back({"type", Node_TypeName(node), "ro", ""});
  props.push_back({"position", vec_text(node->position), "vec2", ""});
  props.push_back({"rotation", number_text(node->rotation), "float", ""});
  props.push_back({"scale", vec_text(node->scale), "vec2", ""});
  props.push_back({"enabled", node->enabled ? "true" : "false", "bool", ""});
  props.push_back({"visible", node->renderable ? "true" : "false", "bool", ""});
  // The arena backs the collected property list only for this call; each name is copied into a
  // std::string before it is freed on return.
  std::pmr::monotonic_buffer_resource memory;
  for (const Node_Property& prop : Node_CollectProperties(node, &memory)) {
    Link_Prop entry{std::string(prop.name), Property_ToText(prop), "string", ""};
    switch (prop.kind) {
      case Property_Kind::Float:
      case Property_Kind::Int:
        entry.kind = prop.kind == Property_Kind::Float ? "float" : "int";
        // A Float ranged 0 to 1 gets the extra "0|1".
        if (prop.hasRange) entry.extra = number_text(prop.min) + "|" + number_text(prop.max);
        break;
      case Property_Kind::Bool: entry.kind = "bool"; break;
      case Property_Kind::Vec2: entry.kind = "vec2"; break;
      case Property_Kind::Color: entry.kind = "color"; break;
      case Property_Kind::Enum:
        entry.kind = "enum";
        for (const EnumMember& member : Property_EnumNames(prop)) {
          if (!entry.extra.empty()) entry.extra += '|';
          entry.extra += member.name;
        }
        break;
      // BitSet and String keep the kind "string" and no extra, though a BitSet's value is still
      // its "|"-joined member names.
      case Property_Kind::BitSet:
      case Property_Kind::String: break;
    }
    props.push_back(std::move(entry));
  }
  return props;
}
