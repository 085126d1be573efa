/*
 * Turns a rules-assistant setup into one auto-layer rule group, reads such a group back into a
 * setup, and lists the cells where one rule matches. Each wall fragment is a 3 x 3 row pattern
 * ('o' wall, 'x' other side, '-' ignored) that encode turns into pattern values. Apply replaces
 * the group's rules with one rule per fragment that has tiles, trims each pattern, and turns on
 * mirroring so that fragments without tiles are covered by a mirrored fragment; the rules run once
 * at the end. Import reverses this by comparing each rule's pattern with the encoded fragments.
 * The match preview builds a rule context in a temporary arena and tests every cell of the layer.
 */
#include "engine/ldtk_doc/ldtk_rules_wizard.h"

#include <cstdlib>

#include "engine/base/arena.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"

namespace {

// Unmirrored rows of every fragment.
const char* const FRAGMENT_ROWS[LDTK_WALL_FRAGMENTS][3] = {
    {"-x-", "xox", "-x-"}, {"xox", "ooo", "xox"}, {"-x-", "xoo", "-ox"}, {"-x-", "oox", "xo-"},
    {"xo-", "oox", "-x-"}, {"-ox", "xoo", "-x-"}, {"xoo", "ooo", "oox"}, {"oox", "ooo", "xoo"},
    {"-ox", "xoo", "-oo"}, {"-x-", "ooo", "xoo"}, {"xox", "ooo", "xoo"}, {"xo-", "oox", "oo-"},
    {"-x-", "ooo", "oox"}, {"xox", "ooo", "oox"}, {"oox", "ooo", "-x-"}, {"oo-", "oox", "xo-"},
    {"oox", "ooo", "xox"}, {"-oo", "xoo", "-ox"}, {"xoo", "ooo", "-x-"}, {"xoo", "ooo", "xox"},
    {"xox", "ooo", "-x-"}, {"-ox", "xoo", "-ox"}, {"-x-", "ooo", "xox"}, {"xo-", "oox", "xo-"},
    {"xoo", "ooo", "xoo"}, {"oox", "ooo", "oox"}, {"ooo", "ooo", "xox"}, {"xox", "ooo", "ooo"},
    {"-x-", "xo-", "-x-"}, {"-x-", "-ox", "-x-"}, {"-x-", "-o-", "-x-"}, {"-x-", "xox", "---"},
    {"---", "xox", "-x-"}, {"---", "xox", "---"}, {"-x-", "xo-", "---"}, {"-x-", "-ox", "---"},
    {"---", "-ox", "-x-"}, {"---", "xo-", "-x-"}, {"-x-", "-o-", "---"}, {"---", "-ox", "---"},
    {"---", "-o-", "-x-"}, {"---", "xo-", "---"}, {"xo-", "oo-", "---"}, {"-ox", "-oo", "---"},
    {"---", "-oo", "-ox"}, {"---", "oo-", "xo-"}, {"---", "-o-", "---"},
};

// Mirroring works on copies: flipY reverses the row order and flipX swaps each row's first and
// last character. For example, Turn_NW {"-x-","xoo","-ox"} with flipX becomes {"-x-","oox","xo-"},
// the rows of Turn_NE. A fragment out of range gives three empty strings.
std::array<std::string, 3> rows_of(int fragment, bool flipX, bool flipY) {
  std::array<std::string, 3> rows;
  if (fragment < 0 || fragment >= LDTK_WALL_FRAGMENTS) return rows;
  for (int r = 0; r < 3; ++r) rows[(size_t)r] = FRAGMENT_ROWS[fragment][flipY ? 2 - r : r];
  if (flipX) {
    for (std::string& row : rows) std::swap(row[0], row[2]);
  }
  return rows;
}

// 'o' becomes the wall value. 'x' becomes the other value, or the negated wall value when no other
// value is set. '-' and any other character become 0, which matches anything.
int64_t encode(char c, const Ldtk_WizardSetup& setup) {
  if (c == 'o') return setup.value;
  if (c == 'x') return setup.other != 0 ? setup.other : -setup.value;
  return 0;
}

// Reads the cell at row * size + column, with size defaulting to 3. An index outside the pattern,
// or a cell that is not a number, reads as 0.
int64_t pat_at(const LdtkJson* rule, int64_t column, int64_t row) {
  const int64_t size = ldtk_int(rule, "size", 3);
  const std::span<LdtkJson* const> pattern = LdtkJson_Arr(rule, "pattern");
  const int64_t i = row * size + column;
  if (i < 0 || i >= (int64_t)pattern.size() || pattern[(size_t)i]->kind != LdtkJson_Kind::Number) return 0;
  return (int64_t)pattern[(size_t)i]->number;
}

}  // namespace

const std::pair<int, int> LDTK_FRAGMENT_AT[LDTK_WALL_FRAGMENTS] = {
    {3, 1}, {3, 2}, {2, 3}, {3, 3}, {3, 4}, {2, 4}, {10, 2}, {10, 3},   // Single .. Diagonal_NW_SE
    {6, 2}, {6, 0}, {10, 0}, {7, 2}, {7, 0}, {11, 0},                   // Corner_NW_*, Corner_NE_*
    {7, 1}, {7, 3}, {11, 1}, {6, 3}, {6, 1}, {10, 1},                   // Corner_SE_*, Corner_SW_*
    {8, 3}, {8, 2}, {9, 2}, {9, 3}, {8, 0}, {9, 0}, {8, 1}, {9, 1},     // TCross_*, TWall_*
    {3, 0}, {5, 0}, {4, 0}, {4, 1}, {4, 3}, {4, 2},                     // Horizontal_*, Vertical_*
    {0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0}, {2, 1}, {1, 2}, {0, 1},     // ExtCorner_*, Wall_*
    {0, 3}, {1, 3}, {1, 4}, {0, 4}, {1, 1},                             // InCorner_*, Full
};

// The unmirrored rows point straight at the static table. Mirrored rows are built as local
// strings, so they are copied into the allocator to outlive the call.
std::array<std::string_view, 3> Ldtk_FragmentMatrix(int fragment, bool flipX, bool flipY,
                                                    std::pmr::memory_resource* allocator) {
  std::array<std::string_view, 3> out;
  if (fragment < 0 || fragment >= LDTK_WALL_FRAGMENTS) return out;
  if (!flipX && !flipY) {
    for (int r = 0; r < 3; ++r) out[(size_t)r] = FRAGMENT_ROWS[fragment][r];
    return out;
  }
  const std::array<std::string, 3> rows = rows_of(fragment, flipX, flipY);
  for (int r = 0; r < 3; ++r) out[(size_t)r] = LdtkJson_CopyText(rows[(size_t)r], allocator);
  return out;
}

// A fragment that is symmetric under the asked mirror returns itself; Cross, for example, is
// unchanged by any flip. Otherwise the result is the first fragment whose unmirrored rows equal
// the mirrored ones, or the input when none do.
Ldtk_WallFragment ldtk_fragment_flip(Ldtk_WallFragment fragment, bool flipX, bool flipY) {
  const std::array<std::string, 3> wanted = rows_of((int)fragment, flipX, flipY);
  if (wanted == rows_of((int)fragment, false, false)) return fragment;
  for (int f = 0; f < LDTK_WALL_FRAGMENTS; ++f) {
    if (rows_of(f, false, false) == wanted) return (Ldtk_WallFragment)f;
  }
  return fragment;
}

// The cells are read with non-numbers as 0 and padded with zeros to size * size. Each pass checks
// the top row, bottom row, left column and right column, and drops that ring when all of it is 0.
// For example, a 3 x 3 pattern holding only its centre becomes a 1 x 1 pattern and returns {1,
// false}. The rule is rewritten only when at least one ring was dropped.
std::pair<int64_t, bool> ldtk_rule_trim(Ldtk_Doc* doc, LdtkJson* rule) {
  int64_t s = ldtk_int(rule, "size", 3);
  if (s <= 1) return {s, false};
  std::vector<int64_t> cells;
  for (const LdtkJson* cell : LdtkJson_Arr(rule, "pattern")) cells.push_back(cell->kind == LdtkJson_Kind::Number ? (int64_t)cell->number : 0);
  cells.resize((size_t)(s * s), 0);
  bool trimmed = false;
  bool ring = false;
  while (true) {
    for (int64_t i = 0; i < s && !ring; ++i) {
      ring = cells[(size_t)i] || cells[(size_t)((s - 1) * s + i)] || cells[(size_t)(i * s)] || cells[(size_t)(i * s + s - 1)];
    }
    if (ring) break;
    std::vector<int64_t> inner;
    for (int64_t y = 1; y < s - 1; ++y) {
      for (int64_t x = 1; x < s - 1; ++x) inner.push_back(cells[(size_t)(y * s + x)]);
    }
    cells = std::move(inner);
    s -= 2;
    trimmed = true;
    if (s <= 1) break;
  }
  if (trimmed) {
    std::pmr::memory_resource* a = &doc->allocator;
    LdtkJson* pattern = LdtkJson_New(LdtkJson_Kind::Array, a);
    for (int64_t v : cells) pattern->items.push_back(LdtkJson_NewInt(v, a), a);
    LdtkJson_Set(rule, "pattern", pattern, a);
    LdtkJson_SetInt(rule, "size", s, a);
  }
  return {s, ring};
}

// Without a usable group uid, a group is added to the layer under the setup's name. Returns -1
// only when that new group can't be found.
int64_t Ldtk_Doc_RulesWizardApply(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid, const Ldtk_WizardSetup& setup) {
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* group = groupUid >= 0 ? Ldtk_Doc_FindRuleGroup(doc, groupUid).group : nullptr;
  if (!group) {
    groupUid = Ldtk_Doc_AddRuleGroup(doc, layerUid, setup.name);
    group = Ldtk_Doc_FindRuleGroup(doc, groupUid).group;
    if (!group) return -1;
  }
  LdtkJson_SetStr(group, "name", setup.name, a);
  if (!ldtk_bool(group, "usesWizard", false)) LdtkJson_SetBool(group, "usesWizard", true, a);
  // Every existing rule of the group is discarded here; the group holds only what the setup
  // produces.
  LdtkJson_Set(group, "rules", LdtkJson_New(LdtkJson_Kind::Array, a), a);
  // Which fragment (and mirror) stands in for each shape without tiles.
  struct Cover {
    int by = -1;
    bool x = false, y = false;
  };
  // For each fragment without tiles, mirrors are tried in the order X, Y, then both. The first
  // mirrored fragment that has tiles becomes its cover, along with the flips that reach it.
  std::array<Cover, LDTK_WALL_FRAGMENTS> covers;
  for (int f = 0; f < LDTK_WALL_FRAGMENTS; ++f) {
    if (!setup.tiles[(size_t)f].empty()) continue;
    for (const auto& [mx, my] : {std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
      const int by = (int)ldtk_fragment_flip((Ldtk_WallFragment)f, mx, my);
      if (by != f && !setup.tiles[(size_t)by].empty()) {
        covers[(size_t)f] = {by, mx, my};
        break;
      }
    }
  }
  // Rules are added in fragment order, so the table order fixes the order in which rules are
  // tried.
  for (int f = 0; f < LDTK_WALL_FRAGMENTS; ++f) {
    const std::vector<int32_t>& tiles = setup.tiles[(size_t)f];
    if (tiles.empty()) continue;
    // The rule is added without running the rules. Its tile is then replaced by tileRectsIds
    // holding one single-id stamp per tile, so every tile of the fragment becomes a random choice.
    ldtk_rule_add_quiet(doc, group, setup.value, tiles[0]);  // one rule run at the end
    LdtkJson* rule = LdtkJson_Get(group, "rules")->items.back();
    LdtkJson* pattern = LdtkJson_New(LdtkJson_Kind::Array, a);
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) pattern->items.push_back(LdtkJson_NewInt(encode(FRAGMENT_ROWS[f][r][c], setup), a), a);
    }
    LdtkJson_Set(rule, "pattern", pattern, a);
    LdtkJson* stamps = LdtkJson_New(LdtkJson_Kind::Array, a);
    for (int32_t id : tiles) {
      LdtkJson* stamp = LdtkJson_New(LdtkJson_Kind::Array, a);
      stamp->items.push_back(LdtkJson_NewInt(id, a), a);
      stamps->items.push_back(stamp, a);
    }
    LdtkJson_Set(rule, "tileRectsIds", stamps, a);
    LdtkJson_SetInt(rule, "outOfBoundsValue", setup.value, a);
    LdtkJson_SetBool(rule, "breakOnMatch", setup.breakOnMatch, a);
    // A fragment's rule mirrors on an axis when any fragment it covers needs that axis.
    bool flipX = false, flipY = false;
    for (const Cover& cover : covers) {
      if (cover.by != f) continue;
      flipX = flipX || cover.x;
      flipY = flipY || cover.y;
    }
    const auto [size, ring] = ldtk_rule_trim(doc, rule);
    std::vector<int64_t> cells;
    for (const LdtkJson* cell : LdtkJson_Arr(rule, "pattern")) cells.push_back((int64_t)cell->number);
    if (flipX) {
      bool mirrored = true;
      for (int64_t y = 0; y < size; ++y) {
        for (int64_t x = 0; x < size; ++x) mirrored = mirrored && cells[(size_t)(y * size + x)] == cells[(size_t)(y * size + size - 1 - x)];
      }
      // A flip is dropped when it cannot change anything: the pattern is 1 x 1, trimming ended
      // without a non-empty ring, or the pattern already equals its mirror on that axis.
      if (size <= 1 || !ring || mirrored) flipX = false;
    }
    if (flipY) {
      bool mirrored = true;
      for (int64_t y = 0; y < size; ++y) {
        for (int64_t x = 0; x < size; ++x) mirrored = mirrored && cells[(size_t)(y * size + x)] == cells[(size_t)((size - 1 - y) * size + x)];
      }
      if (size <= 1 || !ring || mirrored) flipY = false;
    }
    LdtkJson_SetBool(rule, "flipX", flipX, a);
    LdtkJson_SetBool(rule, "flipY", flipY, a);
  }
  // A single rule run for the layer covers all of the rules added above.
  Ldtk_Doc_RulesChanged(doc, layerUid);
  return groupUid;
}

bool Ldtk_Doc_RulesWizardImport(const Ldtk_Doc* doc, int64_t groupUid, Ldtk_WizardSetup* setup) {
  const LdtkJson* group = Ldtk_Doc_FindRuleGroup(doc, groupUid).group;
  if (!group) return false;
  const std::span<LdtkJson* const> rules = LdtkJson_Arr(group, "rules");
  int64_t value = 0;
  // The wall value is the first positive centre cell in rule order. A group with no positive
  // centre cell is rejected before the setup is touched.
  for (const LdtkJson* rule : rules) {
    const int64_t size = ldtk_int(rule, "size", 3);
    const int64_t centre = pat_at(rule, size / 2, size / 2);
    if (centre > 0) {
      value = centre;
      break;
    }
  }
  if (value <= 0) return false;
  setup->value = value;
  setup->other = 0;
  // The other value is the first absolute cell value that is non-zero, at most 1000000 and not the
  // wall value. The search stops at the first rule that yields one.
  for (const LdtkJson* rule : rules) {
    if (ldtk_int(rule, "size", 3) < 1 || setup->other) continue;
    for (const LdtkJson* cell : LdtkJson_Arr(rule, "pattern")) {
      const int64_t v = cell->kind == LdtkJson_Kind::Number ? std::llabs((int64_t)cell->number) : 0;
      if (v != 0 && v <= 1000000 && v != value) {
        setup->other = v;
        break;
      }
    }
  }
  setup->name = std::string(ldtk_text(group, "name"));
  setup->breakOnMatch = rules.empty() ? false : ldtk_bool(rules[0], "breakOnMatch", false);
  // Rules larger than 3 x 3 are skipped. Each remaining rule gives its tiles to the first fragment
  // its pattern matches. Fragments that no rule matches keep whatever tiles the setup already
  // held.
  for (const LdtkJson* rule : rules) {
    const int64_t size = ldtk_int(rule, "size", 3);
    if (size > 3) continue;
    for (int f = 0; f < LDTK_WALL_FRAGMENTS; ++f) {
      bool match = true;
      // A 1 x 1 rule is a trimmed pattern, so it only matches fragments whose ring is all '-' and
      // whose centre encodes to the rule's single cell. With the table as it stands, that is Full.
      if (size == 1) {
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) match = match && (r == 1 && c == 1 ? true : FRAGMENT_ROWS[f][r][c] == '-');
        }
        match = match && encode(FRAGMENT_ROWS[f][1][1], *setup) == pat_at(rule, 0, 0);
      } else {
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) match = match && encode(FRAGMENT_ROWS[f][r][c], *setup) == pat_at(rule, c, r);
        }
      }
      if (!match) continue;
      std::vector<int32_t>& tiles = setup->tiles[(size_t)f];
      tiles.clear();
      for (const LdtkJson* stamp : LdtkJson_Arr(rule, "tileRectsIds")) {
        if (stamp->kind == LdtkJson_Kind::Array && !stamp->items.empty() && stamp->items[0]->kind == LdtkJson_Kind::Number) {
          tiles.push_back((int32_t)stamp->items[0]->number);
        }
      }
      break;
    }
  }
  return true;
}

// Swapping with an empty vector releases each vector's storage, which clear alone would keep.
void Ldtk_WizardSetup_Destroy(Ldtk_WizardSetup* setup) {
  for (std::vector<int32_t>& tiles : setup->tiles) std::vector<int32_t>().swap(tiles);
}

// The result is empty when the rule is unknown, the level index is out of range, the level has no
// instance of the rule's layer, or no rule source is found.
std::pmr::vector<Ldtk_Cell> Ldtk_Doc_RuleMatchCells(Ldtk_Doc* doc, int64_t level, int64_t ruleUid,
                                                    std::pmr::memory_resource* allocator) {
  std::pmr::vector<Ldtk_Cell> out(allocator);
  const Ldtk_RuleFound found = Ldtk_Doc_FindRule(doc, ruleUid);
  if (!found.rule || level < 0 || (size_t)level >= doc->levels.size()) return out;
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  Ldtk_DocLayer* layer = nullptr;
  for (Ldtk_DocLayer& candidate : lv->layers) {
    if (ldtk_uid_of(candidate.instance, "layerDefUid") == found.layerUid) {
      layer = &candidate;
      break;
    }
  }
  const Ldtk_DocLayer* source = layer ? Ldtk_RuleSource(doc, lv, layer) : nullptr;
  if (!source) return out;
  Arena arena{};
  arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;
  {
    ArenaResource memory(&arena);
    Ldtk_RuleCtx ctx(&memory);
    rule_ctx_init(&ctx, doc, lv, layer, source);
    const Ldtk_RuleCache* rule = nullptr;
    // When more than one cached rule has the uid, the last one wins.
    for (const Ldtk_RuleCache* candidate : ctx.rules) {
      if (candidate->uid == ruleUid) rule = candidate;
    }
    if (rule) {
      // The modulos are clamped to at least 1 so the % below never divides by zero.
      const int64_t xm = std::max<int64_t>(1, rule->xModulo), ym = std::max<int64_t>(1, rule->yModulo);
      for (int64_t y = 0; y < layer->cHei; ++y) {
        for (int64_t x = 0; x < layer->cWid; ++x) {
          if (!rule_relevant_at(&ctx, rule, x, y)) continue;
          bool placed;
          // The checker modes shift every other block. Vertical shifts rows by one in every second
          // column block and ignores yOffset: with xm = ym = 2 and x = 2, only odd rows are
          // placed. Horizontal does the same for columns and ignores xOffset.
          if (rule->checker == Ldtk_Checker::Vertical) {
            placed = (y + (x / xm) % 2) % ym == 0 && (x - rule->xOffset) % xm == 0;
          } else if (rule->checker == Ldtk_Checker::Horizontal) {
            placed = (y - rule->yOffset) % ym == 0 && (x + (y / ym) % 2) % xm == 0;
          } else {
            placed = (y - rule->yOffset) % ym == 0 && (x - rule->xOffset) % xm == 0;
          }
          if (!placed) continue;
          // The unmirrored match is tried first. The mirrored matches are tried only for the flips
          // the rule enables, passing column and row directions of (-1,1), (1,-1) or (-1,-1).
          const bool match = rule_matches(&ctx, rule, x, y, 1, 1) || (rule->flipX && rule_matches(&ctx, rule, x, y, -1, 1)) ||
                             (rule->flipY && rule_matches(&ctx, rule, x, y, 1, -1)) ||
                             (rule->flipX && rule->flipY && rule_matches(&ctx, rule, x, y, -1, -1));
          if (match) out.push_back({(int32_t)x, (int32_t)y});
        }
      }
    }
  }
  // All of the context's memory is freed at once; the returned cells live in the caller's
  // allocator.
  Arena_Destroy(&arena);
  return out;
}
