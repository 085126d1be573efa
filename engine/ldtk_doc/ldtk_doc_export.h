#pragma once
// What a save writes beside an LDtk project: PNG images of levels and
// layers ("png"), the simplified export ("simplified") and the Tiled export
// ("tiled"), all inside the project's external folder, plus the rendering
// of a layer or a level background to a CPU image. Each export folder holds
// a marker file; only folders holding it are ever emptied or deleted, and
// names taken from the project that are not plain file names are refused.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <raylib.h>

#include "engine/ldtk_doc/ldtk_doc_level_bg.h"  // LDTK_BG_POS_NAMES

struct Ldtk_Doc;
struct Ldtk_LayerDefCache;

struct Ldtk_ExportResult {
  int64_t count = 0;                // files written
  std::vector<std::string> errors;  // one text per problem, in the order met
};

// Decoded images by project-relative path (misses stored empty).
struct Ldtk_ImageCache {
  std::map<std::string, Image, std::less<>> images;
};
void Ldtk_ImageCache_Destroy(Ldtk_ImageCache* cache);

inline constexpr std::string_view LDTK_IMAGE_EXPORT_MODES[4] = {"None", "OneImagePerLayer", "OneImagePerLevel",
                                                                "LayersAndLevels"};
// The file every export folder holds, so that it can be told from the user's.
inline constexpr std::string_view LDTK_EXPORT_MARKER = ".tovek-export";
// Level images are not made larger than this many pixels a side.
constexpr int64_t LDTK_EXPORT_MAX_SIDE = 16384;

Ldtk_ExportResult Ldtk_Doc_RunExports(Ldtk_Doc* doc);
std::string Ldtk_Doc_PngFileName(const Ldtk_Doc* doc, std::string_view pattern, int64_t level, int64_t layerUid,
                                 std::string_view suffix);
Image Ldtk_Doc_RenderLayer(Ldtk_Doc* doc, int64_t level, int64_t layer, Ldtk_ImageCache* cache);
Image Ldtk_Doc_RenderLevelBg(Ldtk_Doc* doc, int64_t level, Ldtk_ImageCache* cache, bool withImage);
void Ldtk_Doc_ExportSimplified(Ldtk_Doc* doc, Ldtk_ExportResult* result);
void Ldtk_Doc_ExportTiled(Ldtk_Doc* doc, Ldtk_ExportResult* result);
// The ".tmx" text of one level for a map grid size; `folder` is where the map
// is written (tileset image paths are relative to it).
std::string tiled_level(Ldtk_Doc* doc, int64_t level, int64_t grid, const std::string& folder, Ldtk_ExportResult* result);
// The ".world" text listing the maps written: (file name, level index) each.
std::string ldtk_tiled_world(const Ldtk_Doc* doc, std::span<const std::pair<std::string, int64_t>> maps);

// --- Shared by the three exports ----------------------------------------------

// Whether a name from the project may name one file or folder: not empty,
// "." or "..", and without "/", "\\", NUL or control bytes.
bool ldtk_export_name_ok(std::string_view name);
// Makes the folder (and its marker); empties it of files with the extension
// when it already is an export folder. False (with a problem) when the path
// holds something that is not an export folder.
bool init_dir(const std::string& folder, std::string_view extension, Ldtk_ExportResult* result);
// Deletes the folder with everything in it, only when it is an export
// folder (its marker present); never follows a symbolic link.
void ldtk_export_remove_dir(const std::string& folder);
// Makes an export folder anew: an old export folder is deleted first; false
// when something else is in the way.
bool ldtk_export_fresh_dir(const std::string& folder, Ldtk_ExportResult* result);
void write_png(Ldtk_ExportResult* result, const Image& image, const std::string& folder, std::string_view name);
bool ldtk_export_write(Ldtk_ExportResult* result, const std::string& path, std::string_view text);
// The place of each IntGrid value in the definition's list (the first place
// of a value listed twice), so that each cell finds its value at once.
absl::flat_hash_map<int64_t, size_t> ldtk_export_value_index(const Ldtk_LayerDefCache& def);
void export_err(Ldtk_ExportResult* result, const char* format, ...);
const Image* cache_get(const Ldtk_Doc* doc, Ldtk_ImageCache* cache, std::string_view path);
void draw_tile(Image* destination, const Image& tileset, int64_t sx, int64_t sy, int64_t size, int64_t dx, int64_t dy,
               double alpha, uint8_t flips);
// "v,v,v": width x height cells of the map (absent ones 0), unsigned.
std::string csv_string(int64_t width, int64_t height, const std::map<int64_t, uint32_t>& cells);
// Appends the cells (one per cell, row-major) as "v,v,v".
void csv_append(std::string* out, std::span<const uint32_t> cells);
