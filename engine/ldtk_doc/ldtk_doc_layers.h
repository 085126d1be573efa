#pragma once
// Layer definitions of an LDtk document and everything that follows them:
// adding, pasting, moving, renaming, re-gridding and removing definitions
// with one instance per definition kept in every level, in the same order;
// IntGrid values and value groups; baking a rule layer into a Tiles layer
// and moving entities between Entities layers. Nothing here records undo:
// the caller checkpoints first.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

struct LdtkJson;
struct Ldtk_Doc;

// The "type" texts of the four layer types, by LdtkLayerType.
inline constexpr std::string_view LDTK_LAYER_TYPE_NAMES[4] = {"IntGrid", "Entities", "Tiles", "AutoLayer"};

// --- Layer definitions --------------------------------------------------------

// A new definition (first in the list and in every level); gives its uid.
int64_t Ldtk_Doc_AddLayerDef(Ldtk_Doc* doc, int type, std::string_view name, int64_t tilesetUid);
// Inserts a ready definition at the index (clamped), with an instance in
// every level at the same place; gives its "uid" (0 without one).
int64_t ldtk_insert_layer_def(Ldtk_Doc* doc, LdtkJson* def, int64_t index);
void Ldtk_Doc_RemoveLayerDef(Ldtk_Doc* doc, int64_t uid);
// Swaps the definition with its neighbour (-1 up, +1 down).
void Ldtk_Doc_MoveLayerDef(Ldtk_Doc* doc, int64_t uid, int64_t delta);
// Sets the cleaned name (not made unique) on the definition and its instances.
void Ldtk_Doc_RenameLayerDef(Ldtk_Doc* doc, int64_t uid, std::string_view name);
// A copy of a definition given as JSON text, with new uids for it, its rule
// groups and rules, placed after `afterUid`; -1 for text that is no layer.
int64_t Ldtk_Doc_PasteLayerDef(Ldtk_Doc* doc, std::string_view text, int64_t afterUid);
// Carries a changed definition into every instance, then re-runs the rules.
void Ldtk_Doc_LayerDefChanged(Ldtk_Doc* doc, int64_t uid);
// The same without the rule run (the caller runs the rules once, after all
// its changes); definition caches must be fresh.
void ldtk_layer_def_carry(Ldtk_Doc* doc, int64_t uid);
// Changes the grid (1..1024) of the layer and of the auto layers reading it;
// cells and tiles keep their coordinates, entities scale.
void Ldtk_Doc_SetLayerGrid(Ldtk_Doc* doc, int64_t uid, int64_t gridSize);
// (index in "defs"."layers", definition); (-1, nil) when none has the uid.
std::pair<int64_t, LdtkJson*> layer_def_obj(const Ldtk_Doc* doc, int64_t uid);

// --- IntGrid values and groups ------------------------------------------------

int64_t Ldtk_Doc_AddIntGridValue(Ldtk_Doc* doc, int64_t layerUid, std::string_view identifier);
void Ldtk_Doc_RemoveIntGridValue(Ldtk_Doc* doc, int64_t layerUid, int64_t value);
void Ldtk_Doc_MoveIntGridValue(Ldtk_Doc* doc, int64_t layerUid, int64_t value, int64_t delta);
void Ldtk_Doc_SetIntGridValueGroup(Ldtk_Doc* doc, int64_t layerUid, int64_t value, int64_t groupUid);
void Ldtk_Doc_SetIntGridValueTile(Ldtk_Doc* doc, int64_t layerUid, int64_t value, int64_t tilesetUid, int64_t x,
                                  int64_t y, int64_t w, int64_t h);
void Ldtk_Doc_AddIntGridGroup(Ldtk_Doc* doc, int64_t layerUid);
void Ldtk_Doc_SetIntGridGroup(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid, std::string_view name,
                              std::string_view color);
void Ldtk_Doc_RemoveIntGridGroup(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid);
void Ldtk_Doc_MoveIntGridGroup(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid, int64_t delta);

// --- Bake and entity moves ----------------------------------------------------

enum class Ldtk_EntityFilter : uint8_t { All = 0, Def = 1, Tag = 2 };
// What becomes of a baked layer.
enum class Ldtk_BakeFate : uint8_t { Delete = 0, Empty = 1, Keep = 2 };

// Copies the tiles the layer's rules made into a new Tiles layer right after
// it; the new uid, or nothing when the layer cannot be baked.
std::optional<int64_t> Ldtk_Doc_BakeLayer(Ldtk_Doc* doc, int64_t uid, Ldtk_BakeFate fate);
// Moves the entities the filter takes from one Entities layer to another in
// every level; the number moved, or -1 when the target's tags refuse them.
int64_t Ldtk_Doc_MoveEntitiesBetweenLayers(Ldtk_Doc* doc, int64_t sourceUid, int64_t targetUid,
                                           Ldtk_EntityFilter filter, std::string_view value);
