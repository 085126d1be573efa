#pragma once
// Field instances of an LDtk document's entities and levels: new instances
// with their first "__value", the exported "__value" and "__tile" rebuilt
// from "realEditorValues", setting one value from typed text, growing array
// fields, EntityRef values with their symmetric back-references, and the
// rebuild of every instance after a definition changed.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>

struct LdtkJson;
struct Ldtk_Doc;

// A new field instance for the definition (not attached anywhere).
LdtkJson* Ldtk_Doc_NewFieldInstance(const Ldtk_Doc* doc, const LdtkJson* def, std::pmr::memory_resource* allocator);
// The exported "__value" of value `index` of a field instance.
LdtkJson* ldtk_field_json(const Ldtk_Doc* doc, const LdtkJson* def, const LdtkJson* field, int64_t index,
                          std::pmr::memory_resource* allocator);
// {"tilesetUid", "x", "y", "w", "h"} from four integer texts.
LdtkJson* ldtk_tile_rect_json(int64_t tilesetUid, std::span<const std::string_view> parts,
                              std::pmr::memory_resource* allocator);
// Rewrites "__value" and "__tile" from "realEditorValues".
void Ldtk_Doc_FieldRebuild(Ldtk_Doc* doc, LdtkJson* field);
// The tile the field shows for its entity (display mode "EntityTile"); a
// new node, or nil.
LdtkJson* Ldtk_Doc_FieldSmartTile(Ldtk_Doc* doc, const LdtkJson* field);
// Sets value `index` from typed text (or back to the default with `reset`);
// false when the text is refused.
bool Ldtk_Doc_SetFieldRaw(Ldtk_Doc* doc, LdtkJson* field, int64_t index, std::string_view text, bool reset);
// Appends an element showing the default; its index, or -1 when the field is
// no array or is full.
int64_t Ldtk_Doc_FieldArrayAdd(Ldtk_Doc* doc, LdtkJson* field);
// Sets an EntityRef value; a symmetric field also moves the back-reference
// from the old target to the new one.
void Ldtk_Doc_SetFieldRef(Ldtk_Doc* doc, LdtkJson* field, int64_t index, const LdtkJson* source,
                          std::string_view targetIid);
// Rebuilds every field instance of the definition (levels and entities);
// entities touched get their smart keys refreshed and their levels dirty.
void Ldtk_Doc_RefreshFieldInstances(Ldtk_Doc* doc, int64_t defUid);
