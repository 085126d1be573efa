#pragma once
// Tileset definitions of an LDtk document: adding one from an image, new
// images, tile sizes, spacing and padding with every stored tile id moved to
// keep its column and row, the cached pixel data of each tile, tags, pasting,
// moving and removal with every reference cleared. Nothing records undo.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>

#include <raylib.h>

struct LdtkJson;
struct Ldtk_Doc;

enum class Ldtk_TilesetImageResult : uint8_t { Ok = 0, Remapped = 1, Remap_Loss = 2, Trimmed_Padding = 3 };

int64_t Ldtk_Doc_AddTileset(Ldtk_Doc* doc, std::string_view relPath, const Image& image);
Ldtk_TilesetImageResult Ldtk_Doc_SetTilesetImage(Ldtk_Doc* doc, int64_t uid, std::string_view relPath,
                                                 const Image& image);
// True when no column was lost.
bool Ldtk_Doc_SetTilesetGrid(Ldtk_Doc* doc, int64_t uid, int64_t size, const Image& image);
void Ldtk_Doc_SetTilesetSpacing(Ldtk_Doc* doc, int64_t uid, int64_t spacing, int64_t padding, const Image& image);
void Ldtk_Doc_SetTilesetTags(Ldtk_Doc* doc, int64_t uid, std::span<const std::string_view> tags);
void Ldtk_Doc_SetTilesetTagEnum(Ldtk_Doc* doc, int64_t uid, int64_t enumUid);
bool Ldtk_Doc_TilesetHasTags(const Ldtk_Doc* doc, int64_t uid);
void Ldtk_Doc_RemoveTileset(Ldtk_Doc* doc, int64_t uid);
int64_t Ldtk_Doc_PasteTileset(Ldtk_Doc* doc, std::string_view text, int64_t afterUid);
void Ldtk_Doc_MoveTileset(Ldtk_Doc* doc, int64_t uid, int64_t step);

// {"opaqueTiles", "averageColors"} of every tile of the image.
LdtkJson* Ldtk_TilesetPixelData(const Image& image, int64_t tileSize, int64_t spacing, int64_t padding,
                                std::pmr::memory_resource* allocator);
// Columns (or rows) of tiles covering `px` pixels.
int64_t ldtk_tile_count(int64_t px, int64_t tileSize, int64_t spacing, int64_t padding);
// Rewrites "__cWid", "__cHei" and (with pixels) "cachedPixelData".
void ldtk_tileset_geometry(Ldtk_Doc* doc, LdtkJson* tileset, const Image& image);
// Moves every stored id of the tileset from `oldColumns` to its new column
// count; false only when columns were lost.
bool ldtk_remap_tile_ids(Ldtk_Doc* doc, int64_t uid, int64_t oldColumns);
// After a geometry change: tile positions, layer instances, rule run.
void tileset_changed(Ldtk_Doc* doc, int64_t uid);
LdtkJson* tilesets_arr(Ldtk_Doc* doc);
