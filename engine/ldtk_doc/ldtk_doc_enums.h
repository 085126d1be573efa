#pragma once
// Enum definitions of an LDtk document.

#include <cstdint>

struct LdtkJson;
struct Ldtk_Doc;

// The enum definition whose "uid" equals `uid`, searched in "defs"."enums"
// and then "defs"."externalEnums", in order; nil when there is none.
LdtkJson* Ldtk_Doc_EnumDef(const Ldtk_Doc* doc, int64_t uid);

// --- Enum definitions ---------------------------------------------------------
// Adding, renaming, recolouring, moving, pasting and removing enums and their
// values, carried into field definitions and instances, tileset tags and
// rule-group biome values. Nothing records undo: the caller checkpoints.

#include <memory_resource>
#include <span>
#include <string_view>

// "defs"."enums" (or "externalEnums"), made when missing.
LdtkJson* enums_arr(Ldtk_Doc* doc, bool external);
bool Ldtk_Doc_EnumUsed(const Ldtk_Doc* doc, int64_t enumUid);
bool Ldtk_Doc_EnumValueUsed(const Ldtk_Doc* doc, int64_t enumUid, std::string_view id);
// A cleaned name no other enum (local or external) has, numbered on.
std::string_view Ldtk_Doc_UniqueEnumName(const Ldtk_Doc* doc, std::string_view name, int64_t exceptUid,
                                         std::pmr::memory_resource* allocator);
int64_t Ldtk_Doc_AddEnum(Ldtk_Doc* doc);
bool Ldtk_Doc_AddEnumValue(Ldtk_Doc* doc, int64_t enumUid, std::string_view name);
void Ldtk_Doc_SetEnumTags(Ldtk_Doc* doc, int64_t enumUid, std::span<const std::string_view> tags);
void Ldtk_Doc_SetEnumIconTileset(Ldtk_Doc* doc, int64_t enumUid, int64_t tilesetUid);
void Ldtk_Doc_SetEnumValueColor(Ldtk_Doc* doc, int64_t enumUid, std::string_view id, int64_t color);
void Ldtk_Doc_SetEnumValueTile(Ldtk_Doc* doc, int64_t enumUid, std::string_view id, int64_t tilesetUid, int64_t x,
                               int64_t y, int64_t w, int64_t h);
void Ldtk_Doc_RenameEnumValue(Ldtk_Doc* doc, int64_t enumUid, std::string_view oldId, std::string_view name);
void Ldtk_Doc_RemoveEnumValue(Ldtk_Doc* doc, int64_t enumUid, std::string_view id);
void Ldtk_Doc_MoveEnumValue(Ldtk_Doc* doc, int64_t enumUid, std::string_view id, int64_t delta);
void Ldtk_Doc_MoveEnum(Ldtk_Doc* doc, int64_t enumUid, int64_t delta);
int64_t Ldtk_Doc_PasteEnum(Ldtk_Doc* doc, std::string_view text, int64_t afterUid);
void Ldtk_Doc_RemoveEnum(Ldtk_Doc* doc, int64_t enumUid);
// After an enum's identifier or local/external state changed.
void ldtk_enum_types_changed(Ldtk_Doc* doc, int64_t enumUid);
// The same for several enums at once.
void ldtk_enum_types_changed(Ldtk_Doc* doc, std::span<const int64_t> enumUids);
// After value icons changed: every instance's "__value" and "__tile".
void ldtk_enum_tiles_changed(Ldtk_Doc* doc, int64_t enumUid);
// Renames (or, with an empty new id, removes) a value in the biome
// requirements of the layers whose biome field is of the enum.
void ldtk_biome_values(Ldtk_Doc* doc, int64_t enumUid, std::string_view oldId, std::string_view newId);
