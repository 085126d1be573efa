#pragma once
// The values of an LDtk document's custom fields: the field kinds read from
// a definition's "type", the tagged entries of "realEditorValues" ({"id":
// "V_Int", "params": [3]} and so on), display texts, each kind's default,
// clamping to "min"/"max", parsing what the user typed into an entry, and the
// "regex" and "acceptFileTypes" checks. Texts given back point into the tree
// or live in the frame's temporary memory.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

struct LdtkJson;
struct Ldtk_Doc;

// `Color` is the kind's own name, scoped; raylib's global type stays reachable.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class Ldtk_FieldKind : uint8_t {
  Other = 0,
  Int = 1,
  Float = 2,
  Bool = 3,
  String = 4,
  Text = 5,
  Color = 6,
  Enum = 7,
  Point = 8,
  Path = 9,
  EntityRef = 10,
  Tile = 11,
};
#pragma GCC diagnostic pop

// One "realEditorValues" entry as read.
struct Ldtk_FieldRaw {
  bool missing = false;  // no entry, or the JSON null: the default applies
  bool null = false;     // a value the user emptied
  std::string_view text;
  double number = 0;
  bool boolean = false;
};

// The kind of a field definition by its "type" text.
Ldtk_FieldKind Ldtk_FieldKindOf(const LdtkJson* def);
// The enum uid of an "F_Enum(<uid>)" type text; -1 for anything else.
int64_t Ldtk_FieldTypeEnumUid(std::string_view type);
// The enum uid of a field definition's "type"; -1 without one.
int64_t Ldtk_FieldEnumUid(const LdtkJson* def);
// The field definition with the uid: level fields first, then every entity's
// field definitions; nil when none has it.
LdtkJson* Ldtk_Doc_FieldDef(const Ldtk_Doc* doc, int64_t uid);
// The first field instance of an entity or level for the definition uid.
LdtkJson* ldtk_field_of(const LdtkJson* owner, int64_t defUid);
// How many values a field instance shows: its entries for an array field, 1
// otherwise (also when its definition is gone).
int64_t Ldtk_Doc_FieldArrayLen(const Ldtk_Doc* doc, const LdtkJson* field);

Ldtk_FieldRaw fraw_of(const LdtkJson* entry);
// The text split at every "," (Point and Tile values).
std::vector<std::string_view> ldtk_field_parts(std::string_view text);
// {"id": kind, "params": [value]} and {"id": "V_Null"}.
LdtkJson* fwrap(std::string_view kind, LdtkJson* value, std::pmr::memory_resource* allocator);
LdtkJson* fnull_wrap(std::pmr::memory_resource* allocator);

struct Ldtk_FieldText {
  std::string_view text;
  bool null = false;
};
// The display text of value `index` of a field instance; the definition's
// default for an entry that is missing or outside the list.
Ldtk_FieldText Ldtk_Doc_FieldText(const Ldtk_Doc* doc, const LdtkJson* field, int64_t index);
// The display text of a field definition's default value.
Ldtk_FieldText Ldtk_Doc_FieldDefault(const Ldtk_Doc* doc, const LdtkJson* def);
// The value limited to the definition's "min" and "max" (NaN takes the bound).
double ldtk_clamp_field(const LdtkJson* def, double value);

struct Ldtk_FieldParse {
  bool accepted = false;
  LdtkJson* entry = nullptr;  // nil for an accepted empty text
};
// Text typed for a field as an entry of its kind, made with the allocator;
// refused (accepted false) when it does not fit the kind or its checks.
Ldtk_FieldParse ldtk_field_parse(const Ldtk_Doc* doc, const LdtkJson* def, std::string_view text,
                                 std::pmr::memory_resource* allocator);
// Whether the text passes the definition's "regex" ("pattern" or
// "/pattern/flags", flag "i" for case-insensitive); a missing or broken
// pattern accepts everything.
bool Ldtk_FieldRegexMatch(const LdtkJson* def, std::string_view text);
// Whether the path ends with one of the definition's "acceptFileTypes"
// (case-insensitive); none accepts every path.
bool Ldtk_FieldPathAccepted(const LdtkJson* def, std::string_view path);
