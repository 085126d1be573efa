#pragma once
// Where the levels of an LDtk document lie and what touches them: positions
// and sizes (linear worlds place their levels in a row or column, 48 pixels
// apart, whatever their "worldX"/"worldY"), the level under a point, names,
// every level's "__neighbours" and the project's table of contents ("toc").

#include <cstdint>
#include <memory_resource>
#include <string_view>

struct LdtkJson;
struct Ldtk_Doc;
struct Ldtk_DocLevel;

struct Ldtk_LevelXY {
  int64_t x = 0, y = 0;
  bool operator==(const Ldtk_LevelXY&) const = default;
};

// Pixels between two consecutive levels of a linear world.
constexpr int64_t LDTK_LINEAR_GAP = 48;

// The world position of a level (the index must be valid).
Ldtk_LevelXY Ldtk_Doc_LevelPos(const Ldtk_Doc* doc, int64_t level);
// Whether the level's world is laid out "LinearHorizontal" or "LinearVertical".
bool ldtk_linear_layout(const Ldtk_Doc* doc, int64_t level);
// The level's "pxWid" and "pxHei".
Ldtk_LevelXY Ldtk_Doc_LevelSize(const Ldtk_Doc* doc, int64_t level);
// The level of the world containing the point (right and bottom edges
// outside), the deepest and then the latest; -1 when none.
int64_t Ldtk_Doc_LevelAt(const Ldtk_Doc* doc, int64_t world, int64_t x, int64_t y);
// The object holding a world's settings: the world, or the root in a
// single-world project and for an index outside the worlds.
LdtkJson* ldtk_world_owner(const Ldtk_Doc* doc, int64_t world);
// A world's "worldLayout": its own text, else the root's.
std::string_view ldtk_world_layout(const Ldtk_Doc* doc, int64_t world);
// A world grid setting ("worldGridWidth", "worldGridHeight"): its integer
// value, 256 when missing, 1 below 2.
int64_t ldtk_world_grid(const LdtkJson* owner, std::string_view key);
// The level's "identifier"; empty for an index outside the levels.
std::string_view Ldtk_Doc_LevelName(const Ldtk_Doc* doc, int64_t level);
// The world's "identifier" in a multi-world project, else "World".
std::string_view Ldtk_Doc_WorldName(const Ldtk_Doc* doc, int64_t world);

// --- Changing levels (none records undo: the caller checkpoints first) -----

// Sets an integer key of the level's project entry and of its external file's
// object, each only when it holds another value.
void ldtk_level_set_int(Ldtk_Doc* doc, Ldtk_DocLevel* level, std::string_view key, int64_t value);
// Moves a level to a world position (taken as given); its entities' cached
// world positions and every level's neighbours follow.
void Ldtk_Doc_MoveLevel(Ldtk_Doc* doc, int64_t level, int64_t x, int64_t y);
void Ldtk_Doc_SetLevelDepth(Ldtk_Doc* doc, int64_t level, int64_t depth);
// Swaps the level with the one `offset` places away in the same world; gives
// the level's index afterwards (unchanged when there is no such level).
int64_t Ldtk_Doc_MoveLevelOrder(Ldtk_Doc* doc, int64_t level, int64_t offset);
// The first name of the project's "levelNamePattern" ("%world", "%idx") that
// no level has; made with the allocator.
std::string_view Ldtk_Doc_UniqueLevelName(const Ldtk_Doc* doc, int64_t world, std::pmr::memory_resource* allocator);
// Renames a level to the trimmed name and turns its automatic name off;
// false for an empty name or one another level has. An external level's
// file follows the name at the next save.
bool Ldtk_Doc_RenameLevel(Ldtk_Doc* doc, int64_t level, std::string_view name);
// Sets one level's identifier and, for a level with its own file, its file
// path (the old file is deleted at the next save); temporary names that
// begin with "#" leave the path alone.
void ldtk_level_set_identifier(Ldtk_Doc* doc, int64_t level, std::string_view identifier);
// Names every level of the world whose "useAutoIdentifier" is set from the
// project's "levelNamePattern".
void Ldtk_Doc_ApplyAutoLevelIdentifiers(Ldtk_Doc* doc, int64_t world);

// Recomputes every level's "__neighbours"; a level whose list changed gets
// the new one (also in its external file) and is marked dirty.
void Ldtk_Doc_UpdateNeighbours(Ldtk_Doc* doc);
// Recomputes the root's "toc" from the entities of definitions marked
// "exportToToc"; replaced only when it changed.
void Ldtk_Doc_UpdateToc(Ldtk_Doc* doc);
