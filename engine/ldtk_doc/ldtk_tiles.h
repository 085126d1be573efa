#pragma once
// Per-tile data of an LDtk document's tilesets: the custom data text of each
// tile (with the "anim" and "fps" lines of a tile animation), enum tags,
// saved palette selections, and the tileset a layer instance draws with in
// place of its definition's. Tilesets are named by uid; a negative uid or one
// that no tileset has makes every operation a no-op (queries answer empty).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct Ldtk_Doc;

// The tile's custom data text (a view into the JSON); empty when none.
std::string_view Ldtk_Doc_TileCustomData(const Ldtk_Doc* doc, int64_t tileset, int64_t tile);
// Sets the tile's custom data, adding its entry in tile order, or removes the
// entry for an empty text; then refreshes the definition caches.
void Ldtk_Doc_SetTileCustomData(Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::string_view text);
// Rewrites the "anim" and "fps" lines of the tile's custom data: fewer than 2
// frames remove the animation, and fps 8 (the default) is not written.
void Ldtk_Doc_SetTileAnimation(Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::span<const int32_t> frames, float fps);
// The custom data text with its "anim" and "fps" lines set to the values
// (an empty value removes the key's lines); blank lines are dropped.
std::string ldtk_custom_data_set_lines(std::string_view text, std::string_view anim, std::string_view fps);

// Whether the tile is tagged with the enum value.
bool Ldtk_Doc_TileHasTag(const Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::string_view value);
// Tags or untags the tile (tile ids kept ascending).
void Ldtk_Doc_SetTileTag(Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::string_view value, bool on);

// The first saved selection that holds the tile: its ids (in the frame's
// temporary memory) and whether it was saved in random mode.
bool Ldtk_Doc_SavedSelectionFor(const Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::span<const int32_t>* ids,
                                bool* random);
// Saves a palette selection of at least 2 tiles, replacing the saved
// selections that share a tile with it.
void Ldtk_Doc_SaveTileSelection(Ldtk_Doc* doc, int64_t tileset, std::span<const int32_t> ids, bool random);
// Removes every saved selection sharing a tile with the ids.
void Ldtk_Doc_ForgetTileSelection(Ldtk_Doc* doc, int64_t tileset, std::span<const int32_t> ids);

// Sets (or, for -1 or the definition's own tileset, clears) the layer
// instance's tileset override; its tiles are re-placed in the tileset now in
// use and its rules re-run.
void Ldtk_Doc_SetLayerTilesetOverride(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t tileset);
