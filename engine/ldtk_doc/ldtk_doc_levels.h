#pragma once
// Where the levels of an LDtk document lie and what touches them: positions
// and sizes (linear worlds place their levels in a row or column, 48 pixels
// apart, whatever their "worldX"/"worldY"), the level under a point, names,
// every level's "__neighbours" and the project's table of contents ("toc").

#include <cstdint>
#include <string_view>

struct Ldtk_Doc;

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
// The level's "identifier"; empty for an index outside the levels.
std::string_view Ldtk_Doc_LevelName(const Ldtk_Doc* doc, int64_t level);
// The world's "identifier" in a multi-world project, else "World".
std::string_view Ldtk_Doc_WorldName(const Ldtk_Doc* doc, int64_t world);

// Recomputes every level's "__neighbours"; a level whose list changed gets
// the new one (also in its external file) and is marked dirty.
void Ldtk_Doc_UpdateNeighbours(Ldtk_Doc* doc);
// Recomputes the root's "toc" from the entities of definitions marked
// "exportToToc"; replaced only when it changed.
void Ldtk_Doc_UpdateToc(Ldtk_Doc* doc);
