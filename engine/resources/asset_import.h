#pragma once
// Per-asset import settings: an optional JSON file beside an asset (the
// asset's path with ".import.json" appended) saying how an image is sampled
// and sliced, whether it joins the export atlas or is re-encoded as QOI on
// export, and for sounds and music a gain and a mixer bus. Parsed settings
// are cached by project-relative path until the cache is reset.
//
// Also here: the project's texture import table (rows that apply to images
// without a settings file of their own), the file type used to decode image
// bytes, and the QOI re-encoding of images at export.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/project/project_config.h"  // Texture_Filter, Texture_Wrap, Texture_Import_Entry
#include "engine/project/tovek_package.h"

struct ResourceManager;

// The settings of one asset; a value-initialised record holds the defaults.
struct Asset_Import {
  Texture_Filter filter = Texture_Filter::Point;
  Texture_Wrap wrap = Texture_Wrap::Repeat;
  bool mipmaps = false;
  int64_t grid[2] = {0, 0};  // sprite-sheet columns and rows, never negative
  int64_t margin[2] = {0, 0};
  int64_t spacing[2] = {0, 0};
  bool atlas = false;     // pack into the export texture atlas
  bool compress = false;  // re-encode as QOI when exporting
  float gain_db = 0;      // -60..24
  std::string bus;        // empty: the default bus of the asset's kind
  bool hasFile = false;   // a settings file was read and was a JSON object
};

// The path without the resource manager's project folder and the "/" after
// it, when the path begins with them and is longer; else the path itself.
std::string Asset_RelPath(const ResourceManager* resources, std::string_view path);

// The settings of an asset, read once (from disk, else from the open
// package) and cached; never null. The record belongs to the cache and stays
// valid until Asset_ImportsReset.
Asset_Import* Asset_ImportGet(ResourceManager* resources, std::string_view path);

// Fills `record` from the text of a settings file. Text that is not a JSON
// object changes nothing; otherwise `hasFile` is set and each key of the
// right type replaces its field (absent keys keep theirs).
void Asset_ImportParse(std::string_view text, Asset_Import* record);

// The written form: only the keys that differ from their default.
std::string Asset_ImportToJSON(const Asset_Import& record);

// Saves the settings beside the asset (deleting the file when every field has
// its default) and drops the asset from the cache. False with `error` set when
// the file could not be written or deleted; the old file is then intact.
bool Asset_ImportSave(std::string_view assetPath, const Asset_Import& record, std::string* error);

// Drops the whole cache; records handed out before become invalid.
void Asset_ImportsReset();
// Number of cached records (for tests and statistics).
size_t Asset_ImportsCached();

// The project's texture import table: replaced by copies of `rows`.
void Texture_ImportsSet(std::span<const Texture_Import_Entry> rows);
const std::vector<Texture_Import_Entry>& Texture_Imports();

// The file type to decode image bytes with: ".qoi" for bytes beginning with
// "qoif", else the extension of the path's last component, else ".png".
std::string Image_ExtFor(std::string_view bytes, std::string_view path);

// QOI data of an image, encoded in memory: 8-bit RGB or RGBA images as they
// are, anything else converted to RGBA first. False for an image without
// pixels.
bool Image_EncodeQOI(const Image& image, std::string* out);

// Every asset below `dir` that has a settings file beside it, with its
// absolute path, its package path (relative to `dir`, "/"-separated) and its
// settings; paths the filter refuses are left out.
struct Asset_Imported {
  std::string path;
  std::string packagePath;
  Asset_Import settings;
};
std::vector<Asset_Imported> Asset_ListImported(const std::string& dir, TovekPackage_Filter filter = nullptr,
                                               void* filterData = nullptr);
// Before a package of `dir` is written: every image whose settings ask for
// QOI is re-encoded in memory and added to `extraFiles` under its package
// path (relative to `dir`, "/"-separated). Paths the filter refuses or that
// `extraFiles` holds already are skipped, and so is an image that cannot be
// loaded. Gives how many were added.
int64_t Asset_ExportOverrides(const std::string& dir, TovekPackage_ExtraFiles* extraFiles, TovekPackage_Filter filter,
                              void* filterData);
