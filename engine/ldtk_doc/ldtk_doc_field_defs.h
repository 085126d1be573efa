#pragma once
// Field definitions of an LDtk document (entity fields and level fields):
// adding, duplicating, removing, moving, renaming and converting them, with
// every field instance kept in step. Nothing records undo.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

struct LdtkJson;
struct Ldtk_Doc;

struct Ldtk_FieldType {
  std::string_view key, exportName;
};
inline constexpr Ldtk_FieldType LDTK_FIELD_TYPES[10] = {
    {"F_Int", "Int"},       {"F_Float", "Float"},       {"F_Bool", "Bool"},           {"F_String", "String"},
    {"F_Text", "Multilines"}, {"F_Color", "Color"},     {"F_Point", "Point"},         {"F_Path", "FilePath"},
    {"F_EntityRef", "EntityRef"}, {"F_Tile", "Tile"}};

struct Ldtk_FieldConversion {
  std::string_view from, to, label;
  bool lossless;
};
inline constexpr Ldtk_FieldConversion LDTK_FIELD_CONVERSIONS[9] = {
    {"", "array", "Turn into an array", true},
    {"F_String", "F_Text", "To Multilines", true},
    {"F_Text", "F_String", "To String (removes line breaks)", false},
    {"F_Path", "F_String", "To String", true},
    {"F_String", "F_Path", "To FilePath", true},
    {"F_Int", "F_Float", "To Float", true},
    {"F_Bool", "F_Int", "To Int (0 / 1)", true},
    {"F_Float", "F_Int", "To Int (truncate)", false},
    {"F_Float", "F_Int", "To Int (round)", false}};

// `owner` is an entity definition's uid, or negative for level fields; the
// new uid, or -1 when the owner has no field list.
int64_t Ldtk_Doc_AddFieldDef(Ldtk_Doc* doc, int64_t owner, std::string_view type, std::string_view name);
int64_t Ldtk_Doc_DuplicateFieldDef(Ldtk_Doc* doc, int64_t uid);
void Ldtk_Doc_RemoveFieldDef(Ldtk_Doc* doc, int64_t uid);
void Ldtk_Doc_MoveFieldDef(Ldtk_Doc* doc, int64_t uid, int64_t delta);
// False when another field of the list has the cleaned name.
bool Ldtk_Doc_RenameFieldDef(Ldtk_Doc* doc, int64_t uid, std::string_view text);
bool Ldtk_Doc_ConvertFieldDef(Ldtk_Doc* doc, int64_t uid, int64_t conversion);
// Indexes of LDTK_FIELD_CONVERSIONS the definition offers.
std::vector<int64_t> Ldtk_Doc_FieldConversions(const LdtkJson* def);
// A "realEditorValues" entry converted (the same entry when nothing changes).
LdtkJson* ldtk_convert_value(LdtkJson* entry, int64_t conversion, std::pmr::memory_resource* allocator);
