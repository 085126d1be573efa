#pragma once
// Levels coming and going in an LDtk document: a new level with a layer
// instance per layer definition and a field instance per level field, the
// layer instance of a new level or layer definition, a copy of a level
// placed to its right with new iids, removal (its file deleted at the next
// save), and the spot a new level takes under the pointer in each world
// layout. None records undo: the caller checkpoints the whole project first.

#include <cstdint>
#include <memory_resource>

struct LdtkJson;
struct Ldtk_Doc;
struct Ldtk_LayerDefCache;

// Adds a level to the world at (x, y); a width or height of 0 or less takes
// the world's default. Gives its index in the document's levels.
int64_t Ldtk_Doc_AddLevel(Ldtk_Doc* doc, int64_t world, int64_t x, int64_t y, int64_t width, int64_t height);
// A layer instance of the definition for a level of that uid and pixel size,
// with a seed that depends only on those.
LdtkJson* Ldtk_Doc_NewLayerInstance(Ldtk_Doc* doc, const Ldtk_LayerDefCache* def, int64_t levelUid, int64_t width,
                                    int64_t height, std::pmr::memory_resource* allocator);
// The seed of a new layer instance.
int64_t ldtk_layer_seed(int64_t levelUid, int64_t defUid, int64_t cWid, int64_t cHei);
// Copies the level, its unsaved cells included, to the first free place on
// its right; gives the copy's index, or -1 when it could not be made.
int64_t Ldtk_Doc_DuplicateLevel(Ldtk_Doc* doc, int64_t level);
// Gives every "iid" text under the node a new value.
void ldtk_new_iids(LdtkJson* node, std::pmr::memory_resource* allocator);
// Removes the level; its external file is deleted at the next save.
void Ldtk_Doc_RemoveLevel(Ldtk_Doc* doc, int64_t level);

// Where a new level of the world's default size would go.
struct Ldtk_LevelSpot {
  double x = 0, y = 0, w = 0, h = 0;
  bool blocked = false;  // it overlaps a level: nothing may be added there
  int64_t index = -1;    // linear layouts: the place among the world's levels
  bool ok = false;       // false only for a linear world without levels
};

// The spot for the world point: centred on it and pushed out of the levels
// it overlaps (snapped to the world grid in GridVania, else to `snap`), or
// in linear layouts the nearest boundary between levels.
Ldtk_LevelSpot Ldtk_Doc_LevelSpot(const Ldtk_Doc* doc, int64_t world, int64_t snap, double x, double y);
// Adds a level at the spot; -1 (nothing added) for a spot that is blocked
// or not ok.
int64_t Ldtk_Doc_AddLevelAtSpot(Ldtk_Doc* doc, int64_t world, const Ldtk_LevelSpot& spot, int64_t depth);
