#pragma once
// The rules assistant's model: 47 wall shapes with their 3 x 3 patterns,
// mirror relations and places on the assistant's board; writing a setup as
// one rule group and reading an assistant group back; and the cells of a
// level layer where one rule matches (the canvas preview).

#include <array>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct LdtkJson;
struct Ldtk_Doc;

enum class Ldtk_WallFragment : uint8_t {
  Single, Cross, Turn_NW, Turn_NE, Turn_SE, Turn_SW, Diagonal_SW_NE, Diagonal_NW_SE,
  Corner_NW_to_N, Corner_NW_to_W, Corner_NW_to_NW, Corner_NE_to_N, Corner_NE_to_E, Corner_NE_to_NE,
  Corner_SE_to_E, Corner_SE_to_S, Corner_SE_to_SE, Corner_SW_to_S, Corner_SW_to_W, Corner_SW_to_SW,
  TCross_N, TCross_E, TCross_S, TCross_W, TWall_W, TWall_E, TWall_S, TWall_N,
  Horizontal_W, Horizontal_E, Horizontal_Mid, Vertical_N, Vertical_S, Vertical_Mid,
  ExtCorner_NW, ExtCorner_NE, ExtCorner_SE, ExtCorner_SW, Wall_N, Wall_E, Wall_S, Wall_W,
  InCorner_NW, InCorner_NE, InCorner_SE, InCorner_SW, Full
};
constexpr int LDTK_WALL_FRAGMENTS = 47;

// (column, row) of each fragment on the 12 x 5 assistant board.
extern const std::pair<int, int> LDTK_FRAGMENT_AT[LDTK_WALL_FRAGMENTS];

struct Ldtk_WizardSetup {
  std::string name;
  int64_t value = 0;  // the wall value
  int64_t other = 0;  // the next-to value; 0: anything else
  bool breakOnMatch = false;
  std::array<std::vector<int32_t>, LDTK_WALL_FRAGMENTS> tiles;
};

// The fragment's rows (top, middle, bottom), mirrored as asked; "o" wall,
// "x" the other side, "-" ignored. Empty rows for a value out of range.
std::array<std::string_view, 3> Ldtk_FragmentMatrix(int fragment, bool flipX, bool flipY,
                                                    std::pmr::memory_resource* allocator);
// The fragment whose pattern is this one's mirrored.
Ldtk_WallFragment ldtk_fragment_flip(Ldtk_WallFragment fragment, bool flipX, bool flipY);
// Writes the setup as one group (a new one for a negative or unknown uid);
// the group's uid.
int64_t Ldtk_Doc_RulesWizardApply(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid, const Ldtk_WizardSetup& setup);
// Shrinks the pattern while its outer ring is empty: (size, whether the last
// ring checked held a cell).
std::pair<int64_t, bool> ldtk_rule_trim(Ldtk_Doc* doc, LdtkJson* rule);
bool Ldtk_Doc_RulesWizardImport(const Ldtk_Doc* doc, int64_t groupUid, Ldtk_WizardSetup* setup);
void Ldtk_WizardSetup_Destroy(Ldtk_WizardSetup* setup);
struct Ldtk_Cell {
  int32_t x = 0, y = 0;
  bool operator==(const Ldtk_Cell&) const = default;
};
// The cells of the level's layer where the rule matches.
std::pmr::vector<Ldtk_Cell> Ldtk_Doc_RuleMatchCells(Ldtk_Doc* doc, int64_t level, int64_t ruleUid,
                                                    std::pmr::memory_resource* allocator);
