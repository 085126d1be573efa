#pragma once
// Cell edits of an LDtk document's layers: IntGrid values and hand-placed
// tiles, read and written in the layer caches (never in the JSON). Tiles of
// a layer are kept sorted by cell; the tiles of one cell stack bottom first.
// Edits that change something mark the layer, its level and the document;
// none re-runs rules or records undo (the caller does both).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

struct Ldtk_Doc;
struct Ldtk_DocLayer;
struct Ldtk_DocTile;
struct Ldtk_TilesetCache;

// The IntGrid value of a cell; 0 outside the layer.
int64_t Ldtk_Doc_GetIntGrid(const Ldtk_DocLayer* layer, int64_t x, int64_t y);
// Stores a value; true when the cell changed.
bool Ldtk_Doc_SetIntGrid(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y, int64_t value);
// Stores one value in many cells of a layer at once: every cell of the
// rectangle (x0, y0) .. (x1, y1) (both corners included, clipped to the
// layer) or, with a mask, only those whose mask byte is non-zero (the mask
// covers the whole layer, row by row, cWid bytes a row). Marks once; true
// when a cell changed.
bool Ldtk_Doc_SetIntGridArea(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x0, int64_t y0, int64_t x1,
                             int64_t y1, int64_t value, const uint8_t* mask = nullptr);
// The tiles of a cell, bottom first (a view into the layer's gridTiles).
std::span<const Ldtk_DocTile> Ldtk_Doc_TilesAt(const Ldtk_DocLayer* layer, int64_t x, int64_t y);
// Places tile `id` with flip bits at a cell, replacing the cell's tiles or,
// with `stack`, on top of them; a negative id removes the cell's tiles.
// True when the layer changed.
bool Ldtk_Doc_SetTile(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y, int64_t id, uint8_t flip,
                      bool stack);
// Removes the tiles of many cells at once (as Ldtk_Doc_SetTile with a
// negative id does each, cells outside the layer ignored), moving the rest
// of the list once; the cells that had tiles go to `cleared` (when given),
// in the order of `cells`. True when the layer changed.
bool Ldtk_Doc_ClearTiles(Ldtk_Doc* doc, int64_t level, int64_t layer, std::span<const std::array<int64_t, 2>> cells,
                         std::vector<std::array<int64_t, 2>>* cleared = nullptr);
// The tile tool's placement: an opaque tile replaces the cell's stack, and a
// stacked tile moves an equal one from lower in the stack to the top.
bool Ldtk_Doc_AddGridTile(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y, int64_t id, uint8_t flip,
                          bool stack);
// Removes the top tile of a cell; true when the cell had tiles.
bool Ldtk_Doc_RemoveTopTile(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x, int64_t y);
// The tileset the layer draws with: its "overrideTilesetUid", else its
// definition's; nil when there is none.
const Ldtk_TilesetCache* Ldtk_Doc_LayerTileset(const Ldtk_Doc* doc, const Ldtk_DocLayer* layer);
// Where tile `id` lies in the tileset image; (-1, -1) without a tileset or
// columns.
void ldtk_tile_src(const Ldtk_TilesetCache* tileset, int64_t id, int32_t src[2]);
// Whether the tileset marks the tile as fully opaque.
bool ldtk_tile_opaque(const Ldtk_TilesetCache* tileset, int64_t id);
