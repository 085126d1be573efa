#pragma once
// Project-wide settings of an LDtk document: the "flags" list and the side
// effects of each flag, the switch between one implicit world (the root) and
// a list of worlds, world names and settings, and layer visibility.

#include <cstdint>
#include <memory_resource>
#include <string_view>

struct LdtkJson;
struct Ldtk_Doc;

// The settings that belong to a world, in their order.
inline constexpr std::string_view LDTK_WORLD_KEYS[5] = {"defaultLevelWidth", "defaultLevelHeight", "worldGridWidth",
                                                        "worldGridHeight", "worldLayout"};

// Whether the root's "flags" holds the flag.
bool Ldtk_Doc_HasFlag(const Ldtk_Doc* doc, std::string_view flag);
// Adds a missing flag or removes its first occurrence; nothing else.
void Ldtk_Doc_SetFlag(Ldtk_Doc* doc, std::string_view flag, bool on);
// Sets a flag with its effects: "MultiWorlds" switches the world layout,
// "UseMultilinesType" retypes text fields, "ExportPreCsvIntGridFormat" adds
// or drops the old "intGrid" arrays, "ExportOldTableOfContentData" rebuilds
// the table of contents.
void Ldtk_Doc_SetProjectFlag(Ldtk_Doc* doc, std::string_view flag, bool on);
// Gives a text field definition ("F_Text") and all its instances the
// "__type" `type` ("Array<type>" for an array field).
void ldtk_fix_text_field_type(Ldtk_Doc* doc, LdtkJson* def, std::string_view type);
// Moves the root's world settings and levels into one world object, or back.
// Turning off needs exactly one world.
void Ldtk_Doc_SetMultiWorlds(Ldtk_Doc* doc, bool on);
// Whether a world other than `skip` has the identifier.
bool ldtk_world_name_used(const Ldtk_Doc* doc, std::string_view name, int64_t skip);
// The cleaned name, numbered on until no other world has it.
std::string_view Ldtk_Doc_UniqueWorldName(const Ldtk_Doc* doc, std::string_view name, int64_t skip,
                                          std::pmr::memory_resource* allocator);
// Sets an integer setting of a world (the root in a single-world project).
void Ldtk_Doc_SetWorldInt(Ldtk_Doc* doc, int64_t world, std::string_view key, int64_t value);
// Changes a world's layout: linear layouts store -1 positions and drop the
// entities' world positions; the others keep where each level was shown
// (snapped down to the grid for "GridVania") and recompute them.
void Ldtk_Doc_SetWorldLayout(Ldtk_Doc* doc, int64_t world, std::string_view layout);
// Turns multiple worlds on and adds a world, shaped like the last one, with
// one level at (0, 0); gives the new world's index.
int64_t Ldtk_Doc_AddWorld(Ldtk_Doc* doc);
// Removes a world and its levels; only with multiple worlds on and another
// world left. False when nothing was removed.
bool Ldtk_Doc_RemoveWorld(Ldtk_Doc* doc, int64_t world);
// Sets a layer instance's "visible".
void Ldtk_Doc_SetLayerVisible(Ldtk_Doc* doc, int64_t level, int64_t layer, bool visible);
