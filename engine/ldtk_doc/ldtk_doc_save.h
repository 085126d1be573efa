#pragma once
// Turning an LDtk document into text and files. The cell and tile caches of
// changed layers are flushed into the JSON for the moment of writing (new
// arrays swapped in from a scratch arena, then swapped out again), so the
// tree is unchanged afterwards and saves never grow the document arena.
// Saves and snapshots swap in empty stand-ins that the writer fills straight
// from the caches; ldtk_flush_level builds the arrays as JSON trees.
// Saves write the project file and the external level files atomically, in
// LDtk's layout, and delete level files left behind by renames only inside
// the project's level folder and only once every write succeeded.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct LdtkJson;
struct Ldtk_Doc;
struct Ldtk_DocLevel;
struct Ldtk_DocTile;

// One temporary replacement of a flush.
struct Ldtk_JsonSwap {
  LdtkJson* object = nullptr;
  int64_t index = 0;
  LdtkJson* previous = nullptr;  // nil when the flush appended the key
};

// Writes the level's changed layers into its JSON as trees, appending the
// swaps made to `swaps`; new nodes come from `allocator` (a scratch arena).
void ldtk_flush_level(const Ldtk_Doc* doc, const Ldtk_DocLevel* level, std::pmr::memory_resource* allocator,
                      std::vector<Ldtk_JsonSwap>* swaps);
// Undoes the swaps, last first.
void ldtk_unflush(std::span<const Ldtk_JsonSwap> swaps);
// The tiles as LDtk's tile objects ("px", "src", "f", "t", "d", "a").
LdtkJson* ldtk_tiles_json(std::span<const Ldtk_DocTile> tiles, bool autoTiles, std::pmr::memory_resource* allocator);

// Minified texts of a level with its cells flushed: its project entry and
// its external root ("" without one).
std::vector<std::string> ldtk_level_texts(const Ldtk_Doc* doc, int64_t level);
// The same texts appended to the list, each in a string of exactly its size
// (undo entries).
void ldtk_level_texts(const Ldtk_Doc* doc, int64_t level, std::pmr::vector<std::pmr::string>* texts);
// Minified texts of the whole project: the root, then one per level that
// names an external file ("" when its file did not load), in level order.
std::vector<std::string> ldtk_project_texts(const Ldtk_Doc* doc);
void ldtk_project_texts(const Ldtk_Doc* doc, std::pmr::vector<std::pmr::string>* texts);
// The Minified text of the level's data object; "" for a bad index.
std::string Ldtk_Doc_LevelText(const Ldtk_Doc* doc, int64_t level);

// Writes the project to `path` (the document's own path when empty). True
// when every file was written; otherwise `error` (when given) says why in
// one line and the document stays modified.
bool Ldtk_Doc_Save(Ldtk_Doc* doc, std::string_view path, std::string* error = nullptr);
// The folder of the external level files (full path).
std::string Ldtk_Doc_ExternalDir(const Ldtk_Doc* doc);
// A level's external file path relative to the project folder:
// "<stem>/<identifier>.ldtkl", or "<stem>/<index>-<identifier>.ldtkl" with the
// flag "PrependIndexToLevelFileNames". The identifier is cleaned first, so
// the path always stays in the stem folder.
std::string Ldtk_Doc_LevelFileRel(const Ldtk_Doc* doc, int64_t level);
// "<stem>/<identifier>.ldtkl" for a level identifier.
std::string ldtk_external_rel(const Ldtk_Doc* doc, std::string_view identifier);
// The project file's name without its last extension ("." for none).
std::string ldtk_project_stem(std::string_view path);
// Whether a relative path names a level file inside the stem folder: no
// absolute path, no "..", ending ".ldtkl".
bool ldtk_level_file_inside(std::string_view stem, std::string_view rel);
