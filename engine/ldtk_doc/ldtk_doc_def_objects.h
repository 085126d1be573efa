#pragma once
// Shared pieces of the definition operations: the suggested colours of new
// definitions, number pairs, which list holds a field definition, and a walk
// over every instance of a field definition. New definition objects are
// built key by key with `jadd` (keys known to be new) in the order they are
// written to the file; existing objects change through LdtkJson_Set.

#include <cstdint>
#include <memory_resource>
#include <string_view>

struct LdtkJson;
struct Ldtk_Doc;

// The sixteen colours offered to new definitions.
inline constexpr std::string_view LDTK_PALETTE[16] = {
    "#E4A672", "#B86F50", "#743F39", "#3F2832", "#9E2835", "#E53B44", "#FB922B", "#FFE762",
    "#63C64D", "#327345", "#193D3F", "#4F6781", "#AFBFD2", "#FFFFFF", "#2CE8F4", "#0484D1"};

// A new array of the two numbers.
LdtkJson* ldtk_pair_f(double x, double y, std::pmr::memory_resource* allocator);

// Sets the key to the integer, or to null, unless it already holds that, so
// an unchanged value keeps its place and text.
void ldtk_set_int_if(Ldtk_Doc* doc, LdtkJson* object, std::string_view key, int64_t value);
void ldtk_set_null_if(Ldtk_Doc* doc, LdtkJson* object, std::string_view key);

// A new tile rectangle {"tilesetUid","x","y","w","h"}.
LdtkJson* ldtk_tile_rect(int64_t tilesetUid, int64_t x, int64_t y, int64_t w, int64_t h,
                         std::pmr::memory_resource* allocator);

struct Ldtk_FieldOwner {
  LdtkJson* list = nullptr;  // "levelFields" or an entity's "fieldDefs"; nil when none
  int64_t entityUid = -1;    // the owning entity definition's uid; -1 for level fields
};
// Which list holds the field definition: level fields first, then every
// entity definition's fields in order.
Ldtk_FieldOwner ldtk_field_owner(const Ldtk_Doc* doc, int64_t fieldUid);

// Calls `visit` for every field instance of the definition: per level, its
// own fields (project entry, then its level file), then the fields of each
// entity of each layer. Every level is marked dirty. `visit` may change an
// instance but not the lists being walked.
using Ldtk_FieldVisit = void (*)(Ldtk_Doc* doc, LdtkJson* field, void* user);
void ldtk_each_field_instance(Ldtk_Doc* doc, int64_t fieldUid, Ldtk_FieldVisit visit, void* user);

// A uid read from an object: -1 when missing or not a number.
int64_t ldtk_uid_of(const LdtkJson* object, std::string_view key = "uid");
