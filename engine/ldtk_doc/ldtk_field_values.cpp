/*
 * Reads and writes the values of an LDtk document's custom fields. A definition is found by uid
 * among the level fields and then each entity's field definitions, and its "type" text gives the
 * kind that drives display, defaults and parsing. Each "realEditorValues" entry is decoded by
 * fraw_of into missing, null, or a text with its number or boolean, and is built back with fwrap
 * and fnull_wrap. Ldtk_Doc_FieldText falls back to Ldtk_Doc_FieldDefault when an entry is absent.
 * ldtk_field_parse turns typed text into a new entry, clamping numbers and applying the regex and
 * file-type checks. Texts built here are copied with Temp_Allocator, so they last only as long as
 * that memory.
 */
#include "engine/ldtk_doc/ldtk_field_values.h"

#include <re2/re2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/base/arena.h"
#include "engine/base/text_case.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk/ldtk_tile_anim.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"

namespace {

// Copies the std::string into Temp_Allocator so the returned view outlives the temporary string it
// came from.
std::string_view values_temp(const std::string& text) { return LdtkJson_CopyText(text, Temp_Allocator()); }

// Only the low 24 bits are kept, so the result is always "#" plus six hex digits. For example,
// 16711680 gives "#FF0000".
std::string values_color_text(double number) {
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "#%06X", (unsigned)((int64_t)number & 0xFFFFFF));
  return buffer;
}

bool values_number(const LdtkJson* node) { return node && node->kind == LdtkJson_Kind::Number; }

// A whole text as a finite float.
bool values_parse_float(std::string_view text, double* out) {
  // strtod needs a NUL-terminated string, so the view is copied first; an empty text is refused
  // before strtod runs.
  const std::string copy(text);
  if (copy.empty()) return false;
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The whole text must be consumed, so "3x" is refused. The value must be finite, so "inf" and
  // "nan", which strtod accepts, are refused too.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// Used for the single-line kinds (String, Path): each '\n' becomes a space, and any '\r' is left
// as it is.
std::string values_line_feeds_to_spaces(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n') c = ' ';
  }
  return out;
}

// The enum's values, or nil without the enum.
const LdtkJson* values_enum_values(const Ldtk_Doc* doc, const LdtkJson* def) {
  // LdtkJson_Get gives nil for a nil node, so an unknown enum uid ends as nil here without further
  // checks.
  const LdtkJson* enumDef = Ldtk_Doc_EnumDef(doc, Ldtk_FieldEnumUid(def));
  const LdtkJson* values = LdtkJson_Get(enumDef, "values");
  return values && values->kind == LdtkJson_Kind::Array ? values : nullptr;
}

}  // namespace

Ldtk_FieldKind Ldtk_FieldKindOf(const LdtkJson* def) {
  const LdtkJson* type = LdtkJson_Get(def, "type");
  if (!type || type->kind != LdtkJson_Kind::String) return Ldtk_FieldKind::Other;
  const std::string_view t = type->text;
  // Exact names are tried first; any other text beginning with "F_Enum", such as "F_Enum(12)",
  // counts as Enum.
  static constexpr std::pair<std::string_view, Ldtk_FieldKind> kinds[] = {
      {"F_Int", Ldtk_FieldKind::Int},       {"F_Float", Ldtk_FieldKind::Float}, {"F_Bool", Ldtk_FieldKind::Bool},
      {"F_String", Ldtk_FieldKind::String}, {"F_Text", Ldtk_FieldKind::Text},   {"F_Color", Ldtk_FieldKind::Color},
      {"F_Point", Ldtk_FieldKind::Point},   {"F_Path", Ldtk_FieldKind::Path},   {"F_EntityRef", Ldtk_FieldKind::EntityRef},
      {"F_Tile", Ldtk_FieldKind::Tile}};
  for (const auto& [name, kind] : kinds) {
    if (t == name) return kind;
  }
  return t.starts_with("F_Enum") ? Ldtk_FieldKind::Enum : Ldtk_FieldKind::Other;
}

int64_t Ldtk_FieldTypeEnumUid(std::string_view type) {
  if (type.size() <= 6 || !type.starts_with("F_Enum(") || !type.ends_with(")")) return -1;
  int64_t uid = 0;
  // For "F_Enum(12)" (10 characters), substr(7, 2) is "12", the text between the parentheses.
  return Ldtk_ParseInteger(type.substr(7, type.size() - 8), &uid) ? uid : -1;
}

int64_t Ldtk_FieldEnumUid(const LdtkJson* def) {
  const LdtkJson* type = LdtkJson_Get(def, "type");
  return type && type->kind == LdtkJson_Kind::String ? Ldtk_FieldTypeEnumUid(type->text) : -1;
}

LdtkJson* Ldtk_Doc_FieldDef(const Ldtk_Doc* doc, int64_t uid) {
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  for (LdtkJson* field : LdtkJson_Arr(defs, "levelFields")) {
    // The uid must be a Number node, or ldtk_int's default 0 would match a search for uid 0. Level
    // fields are searched first, so a uid found in both places resolves to the level field.
    if (values_number(LdtkJson_Get(field, "uid")) && ldtk_int(field, "uid", 0) == uid) return field;
  }
  for (const LdtkJson* entity : LdtkJson_Arr(defs, "entities")) {
    for (LdtkJson* field : LdtkJson_Arr(entity, "fieldDefs")) {
      if (values_number(LdtkJson_Get(field, "uid")) && ldtk_int(field, "uid", 0) == uid) return field;
    }
  }
  return nullptr;
}

LdtkJson* ldtk_field_of(const LdtkJson* owner, int64_t defUid) {
  for (LdtkJson* field : LdtkJson_Arr(owner, "fieldInstances")) {
    // An instance without "defUid" reads as -1 and so only matches a search for -1.
    if (ldtk_int(field, "defUid", -1) == defUid) return field;
  }
  return nullptr;
}

int64_t Ldtk_Doc_FieldArrayLen(const Ldtk_Doc* doc, const LdtkJson* field) {
  const LdtkJson* def = Ldtk_Doc_FieldDef(doc, ldtk_int(field, "defUid", -1));
  // A field that is not an array, or whose definition is gone, counts as one value even if its
  // list holds more or none.
  if (!def || !ldtk_bool(def, "isArray", false)) return 1;
  return (int64_t)LdtkJson_Arr(field, "realEditorValues").size();
}

// "3,4" gives {"3","4"}, "" gives {""}, and "1,,2" gives {"1","","2"}: there is always at least
// one part, and parts are not trimmed.
std::vector<std::string_view> ldtk_field_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t comma = text.find(',');
    parts.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return parts;
    text.remove_prefix(comma + 1);
  }
}

Ldtk_FieldRaw fraw_of(const LdtkJson* entry) {
  Ldtk_FieldRaw raw;
  // A JSON null or absent entry is "missing" (the default applies). This differs from "null",
  // which is a value the user emptied.
  if (!entry || entry->kind == LdtkJson_Kind::Null) {
    raw.missing = true;
    return raw;
  }
  if (entry->kind == LdtkJson_Kind::Object) {
    const LdtkJson* id = LdtkJson_Get(entry, "id");
    if (id && id->kind == LdtkJson_Kind::String && id->text == "V_Null") {
      raw.null = true;
      return raw;
    }
    const std::span<LdtkJson* const> params = LdtkJson_Arr(entry, "params");
    // Only the first param is read. An object with no params falls through to null, and a param
    // that is an array or object gives a raw value with empty text that is neither missing nor
    // null.
    if (!params.empty()) {
      const LdtkJson* value = params[0];
      switch (value->kind) {
        case LdtkJson_Kind::Null: raw.null = true; break;
        case LdtkJson_Kind::Bool:
          raw.boolean = value->boolean;
          raw.text = value->boolean ? "true" : "false";
          break;
        case LdtkJson_Kind::Number:
          raw.number = value->number;
          // The number's text is copied into temporary memory because ldtk_js_number returns a
          // std::string.
          raw.text = values_temp(ldtk_js_number(value->number));
          break;
        case LdtkJson_Kind::String: raw.text = value->text; break;
        default: break;
      }
      return raw;
    }
  }
  raw.null = true;
  return raw;
}

LdtkJson* fwrap(std::string_view kind, LdtkJson* value, std::pmr::memory_resource* allocator) {
  LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  jadd(entry, "id", jstr(kind, allocator), allocator);
  LdtkJson* params = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  // The value node becomes owned by the entry's "params"; params->allocator is the same allocator
  // passed in.
  params->items.push_back(value, params->allocator);
  jadd(entry, "params", params, allocator);
  return entry;
}

LdtkJson* fnull_wrap(std::pmr::memory_resource* allocator) {
  LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  jadd(entry, "id", jstr("V_Null", allocator), allocator);
  return entry;
}

Ldtk_FieldText Ldtk_Doc_FieldText(const Ldtk_Doc* doc, const LdtkJson* field, int64_t index) {
  const LdtkJson* def = Ldtk_Doc_FieldDef(doc, ldtk_int(field, "defUid", -1));
  // A field whose definition is gone always shows as null.
  if (!def) return {{}, true};
  const std::span<LdtkJson* const> entries = LdtkJson_Arr(field, "realEditorValues");
  // A negative index or one past the list shows the default, as does a missing entry inside the
  // list.
  if (index >= 0 && (size_t)index < entries.size()) {
    const Ldtk_FieldRaw raw = fraw_of(entries[(size_t)index]);
    if (!raw.missing) {
      if (raw.null) return {{}, true};
      // Colors are stored as numbers, so the display text is made from raw.number rather than
      // raw.text.
      if (Ldtk_FieldKindOf(def) == Ldtk_FieldKind::Color) return {values_temp(values_color_text(raw.number)), false};
      return {raw.text, false};
    }
  }
  return Ldtk_Doc_FieldDefault(doc, def);
}

Ldtk_FieldText Ldtk_Doc_FieldDefault(const Ldtk_Doc* doc, const LdtkJson* def) {
  const Ldtk_FieldRaw r = fraw_of(LdtkJson_Get(def, "defaultOverride"));
  // The override counts only when "defaultOverride" decodes to a real value, not when it is
  // missing or V_Null.
  const bool override = !r.missing && !r.null;
  const bool canBeNull = ldtk_bool(def, "canBeNull", false);
  const Ldtk_FieldText null{{}, true};
  switch (Ldtk_FieldKindOf(def)) {
    case Ldtk_FieldKind::Int:
      if (override) return {r.text, false};
      if (canBeNull) return null;
      // The default is 0 clamped to the bounds and then rounded. With "min" 2.5 this gives 2.5,
      // rounded to "3".
      return {values_temp(ldtk_js_number(std::round(ldtk_clamp_field(def, 0)))), false};
    case Ldtk_FieldKind::Float:
      if (override) return {r.text, false};
      if (canBeNull) return null;
      return {values_temp(ldtk_js_number(ldtk_clamp_field(def, 0))), false};
    // A Bool never shows as null: without an override it is "false", even when the field can be
    // null.
    case Ldtk_FieldKind::Bool: return {override ? r.text : std::string_view("false"), false};
    case Ldtk_FieldKind::String:
    case Ldtk_FieldKind::Text:
      if (override) return {r.text, false};
      // Without an override the text is empty, and it is marked null only when the field can be
      // null.
      return {{}, canBeNull};
    case Ldtk_FieldKind::Color:
      if (override) return {values_temp(values_color_text(r.number)), false};
      if (canBeNull) return null;
      return {"#000000", false};
    case Ldtk_FieldKind::Enum: {
      if (override) return {r.text, false};
      if (canBeNull) return null;
      const LdtkJson* values = values_enum_values(doc, def);
      // An enum that is gone or has no values shows as null even when the field cannot be null.
      if (!values || values->items.empty()) return null;
      return {ldtk_text(values->items[0], "id"), false};
    }
    case Ldtk_FieldKind::Tile:
      if (override) return {r.text, false};
      // Tile has no built-in default. Point, Path, EntityRef and Other reach the null default
      // below.
      return null;
    default: return null;
  }
}

double ldtk_clamp_field(const LdtkJson* def, double value) {
  const LdtkJson* min = LdtkJson_Get(def, "min");
  const LdtkJson* max = LdtkJson_Get(def, "max");
  // Min is applied before max, so NaN ends at max when both exist, and a min above max ends at
  // max.
  if (values_number(min) && (std::isnan(value) || value < min->number)) value = min->number;
  if (values_number(max) && (std::isnan(value) || value > max->number)) value = max->number;
  return value;
}

Ldtk_FieldParse ldtk_field_parse(const Ldtk_Doc* doc, const LdtkJson* def, std::string_view text,
                                 std::pmr::memory_resource* allocator) {
  const Ldtk_FieldKind kind = Ldtk_FieldKindOf(def);
  const std::string_view trimmed = Text_Trim(text);
  const Ldtk_FieldParse refused{false, nullptr};
  // Text keeps the untrimmed input, line feeds included; only a fully empty text clears the value.
  if (kind == Ldtk_FieldKind::Text) {
    if (text.empty()) return {true, nullptr};
    return {true, fwrap("V_String", jstr(text, allocator), allocator)};
  }
  // For every other kind, a whitespace-only text is accepted with a nil entry, meaning the value
  // is cleared.
  if (trimmed.empty()) return {true, nullptr};
  auto accept = [&](std::string_view id, LdtkJson* value) { return Ldtk_FieldParse{true, fwrap(id, value, allocator)}; };
  switch (kind) {
    case Ldtk_FieldKind::Int:
    case Ldtk_FieldKind::Float: {
      double value = 0;
      if (!values_parse_float(trimmed, &value)) return refused;
      value = ldtk_clamp_field(def, value);
      if (kind == Ldtk_FieldKind::Float) return accept("V_Float", LdtkJson_NewFloat(value, allocator));
      // Int accepts decimals: "2.6" is clamped first, then rounded to 3 and stored as V_Int. With
      // "max" 2.4, input 3 clamps to 2.4 and rounds to 2.
      return accept("V_Int", LdtkJson_NewFloat(std::round(value), allocator));
    }
    case Ldtk_FieldKind::Bool: {
      const std::string lower = Text_Lower(trimmed);
      // Comparison is case-insensitive, so "TRUE" and "False" are accepted, as are "1" and "0".
      if (lower == "true" || lower == "1") return accept("V_Bool", LdtkJson_NewBool(true, allocator));
      if (lower == "false" || lower == "0") return accept("V_Bool", LdtkJson_NewBool(false, allocator));
      return refused;
    }
    case Ldtk_FieldKind::String: {
      const std::string line = values_line_feeds_to_spaces(trimmed);
      // The regex is checked on the single-line form, which is also what gets stored.
      if (!Ldtk_FieldRegexMatch(def, line)) return refused;
      return accept("V_String", jstr(line, allocator));
    }
    case Ldtk_FieldKind::Color: {
      const Color color = Ldtk_ParseHexColor(trimmed, Color{0, 0, 0, 0});
      // Parsing falls back to alpha 0, so alpha 0 marks a text that is not a color. A parsed color
      // packs as r*65536 + g*256 + b; for example, r 255, g 128, b 0 gives 16744448.
      if (color.a == 0) return refused;
      return accept("V_Int", LdtkJson_NewInt((int64_t)color.r * 65536 + color.g * 256 + color.b, allocator));
    }
    case Ldtk_FieldKind::Enum: {
      const LdtkJson* values = values_enum_values(doc, def);
      if (!values) return refused;
      for (const LdtkJson* value : values->items) {
        const LdtkJson* id = LdtkJson_Get(value, "id");
        // The match against the enum's value ids is exact and case-sensitive.
        if (id && id->kind == LdtkJson_Kind::String && id->text == trimmed) return accept("V_String", jstr(trimmed, allocator));
      }
      return refused;
    }
    case Ldtk_FieldKind::Point: {
      const std::vector<std::string_view> parts = ldtk_field_parts(trimmed);
      int64_t x = 0, y = 0;
      if (parts.size() != 2 || !Ldtk_ParseInteger(parts[0], &x) || !Ldtk_ParseInteger(parts[1], &y)) return refused;
      // The value is stored rebuilt from the two parsed integers as "x,y", not as the typed text.
      return accept("V_String", jstr(std::to_string(x) + "," + std::to_string(y), allocator));
    }
    case Ldtk_FieldKind::Path: {
      const std::string path = values_line_feeds_to_spaces(trimmed);
      if (!Ldtk_FieldPathAccepted(def, path)) return refused;
      return accept("V_String", jstr(path, allocator));
    }
    // Any non-empty text is accepted for an entity reference; it is not looked up.
    case Ldtk_FieldKind::EntityRef: return accept("V_String", jstr(trimmed, allocator));
    case Ldtk_FieldKind::Tile: {
      const std::vector<std::string_view> parts = ldtk_field_parts(trimmed);
      // Exactly four integer parts are required, but the trimmed text is stored as typed.
      if (parts.size() != 4) return refused;
      for (std::string_view part : parts) {
        int64_t value = 0;
        if (!Ldtk_ParseInteger(part, &value)) return refused;
      }
      return accept("V_String", jstr(trimmed, allocator));
    }
    default: return refused;
  }
}

bool Ldtk_FieldRegexMatch(const LdtkJson* def, std::string_view text) {
  const std::string_view regex = ldtk_text(def, "regex");
  if (regex.empty()) return true;
  std::string_view pattern = regex;
  bool caseless = false;
  const size_t last = regex.rfind('/');
  // "/^a+$/i" gives pattern "^a+$", matched without regard to case. A text starting with '/' and
  // no second '/' has last == 0 and is used whole as the pattern.
  if (regex.front() == '/' && last > 0 && last != std::string_view::npos) {
    pattern = regex.substr(1, last - 1);
    caseless = regex.substr(last + 1).find('i') != std::string_view::npos;
  }
  RE2::Options options;
  // The pattern is compiled on each call. Logging is off because a pattern that fails to compile
  // accepts every text (next lines).
  options.set_log_errors(false);
  options.set_case_sensitive(!caseless);
  const RE2 re(re2::StringPiece(pattern.data(), pattern.size()), options);
  if (!re.ok()) return true;
  // PartialMatch succeeds on a match anywhere in the text unless the pattern has its own anchors.
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
}

bool Ldtk_FieldPathAccepted(const LdtkJson* def, std::string_view path) {
  const std::span<LdtkJson* const> types = LdtkJson_Arr(def, "acceptFileTypes");
  if (types.empty()) return true;
  const std::string lower = Text_Lower(path);
  for (const LdtkJson* type : types) {
    std::string ending = type->kind == LdtkJson_Kind::String ? Text_Lower(Text_Trim(type->text)) : std::string();
    // Entries are trimmed, lowercased and given a leading dot, so "png", " .PNG" and ".png" all
    // become ".png".
    if (ending.empty() || ending[0] != '.') ending = "." + ending;
    if (lower.ends_with(ending)) return true;
  }
  return false;
}
