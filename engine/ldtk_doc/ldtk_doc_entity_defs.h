#pragma once
// Entity definitions of an LDtk document: adding, duplicating, moving,
// removing, the picture of a definition, carrying a changed definition into
// its instances, and placing an instance under the definition's count
// limit. Nothing records undo: the caller checkpoints first.

#include <cstdint>

struct LdtkJson;
struct Ldtk_Doc;
struct Ldtk_EntityDefCache;

int64_t Ldtk_Doc_AddEntityDef(Ldtk_Doc* doc);
// The copy's uid (placed after the source), or -1 for an unknown uid.
int64_t Ldtk_Doc_DuplicateEntityDef(Ldtk_Doc* doc, int64_t uid);
void Ldtk_Doc_MoveEntityDef(Ldtk_Doc* doc, int64_t uid, int64_t step);
// Removes the definition and its instances; EntityRef values that named a
// removed instance become null.
void Ldtk_Doc_RemoveEntityDef(Ldtk_Doc* doc, int64_t uid);
// Sets the picture (a negative tileset uid or width clears it).
void Ldtk_Doc_SetEntityTile(Ldtk_Doc* doc, int64_t uid, int64_t tilesetUid, int64_t x, int64_t y, int64_t w,
                            int64_t h);
void Ldtk_Doc_EntityDefChanged(Ldtk_Doc* doc, int64_t uid);
// Places an instance at (x, y) honouring "maxCount"; true when an existing
// instance was moved there instead. `out` gets the placed instance or nil.
bool Ldtk_Doc_PlaceEntity(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t defUid, int64_t x, int64_t y,
                          LdtkJson** out);
LdtkJson* Ldtk_Doc_AddEntity(Ldtk_Doc* doc, int64_t level, int64_t layer, const Ldtk_EntityDefCache* def, int64_t x,
                             int64_t y);
