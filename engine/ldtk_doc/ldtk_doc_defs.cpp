/*
 * Turns the root's "defs" JSON into typed cache records. Ldtk_Doc_RefreshDefs switches to the
 * other of two arenas, empties it, and fills tilesets, entity definitions and layer definitions
 * (with their rule groups and rules) into it, copying each list out of a temporary vector. The
 * arena left alone still holds the previous refresh, so its records stay readable. One DefsBudget
 * is shared by all layers of a refresh and caps the pattern cells of every rule together. After
 * the lists are built, each layer record's defIndex is recomputed and defsVersion grows by one.
 * Lookups scan by uid, except tile animations, which are binary-searched. defs_arr works in the
 * document's main allocator, not in the arenas.
 */
#include "engine/ldtk_doc/ldtk_doc_defs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/numbers.h"
#include "engine/ldtk_doc/ldtk_doc.h"

namespace {

// Lists of a refresh go into the current definition arena and are never
// destroyed: the arena is released whole two refreshes later.
template <typename T>
std::span<T> defs_copy(std::pmr::memory_resource* allocator, const std::vector<T>& items) {
  // An empty list allocates nothing and gives an empty span.
  if (items.empty()) return {};
  // Elements are copy-constructed into raw arena memory and never destroyed. Nested spans copied
  // this way point into the same arena, so they live exactly as long as the outer list.
  T* data = static_cast<T*>(allocator->allocate(sizeof(T) * items.size(), alignof(T)));
  std::uninitialized_copy(items.begin(), items.end(), data);
  return {data, items.size()};
}

Color defs_color(const LdtkJson* object, std::string_view fallbackText) {
  // A missing "color" uses the fallback text; BLACK is the default handed to the parser.
  return Ldtk_ParseHexColor(ldtk_text(object, "color", fallbackText), BLACK);
}

// A size or modulo of 0 or -5 becomes 1, which keeps pattern sizes and modulo steps positive.
int64_t defs_at_least_one(int64_t value) { return value < 1 ? 1 : value; }

int64_t defs_clamped(const LdtkJson* json, std::string_view key, int64_t fallback, int64_t low, int64_t high) {
  return std::clamp(ldtk_int(json, key, fallback), low, high);
}

double defs_clamped_num(const LdtkJson* json, std::string_view key, double fallback, double low, double high) {
  return std::clamp(ldtk_num(json, key, fallback), low, high);
}

// What one refresh may still give to rule patterns, and where it tells of a
// rule it cannot hold.
struct DefsBudget {
  Ldtk_Doc* doc = nullptr;
  // Starts full on each refresh, because each refresh makes a new budget.
  int64_t patternCellsLeft = LDTK_RULE_MAX_CELLS;
};

std::span<const int32_t> defs_ints(std::pmr::memory_resource* allocator, std::span<LdtkJson* const> items) {
  std::vector<int32_t> values;
  values.reserve(items.size());
  for (const LdtkJson* item : items) {
    // Non-numeric items become 0, so positions stay aligned with the JSON array.
    values.push_back(item->kind == LdtkJson_Kind::Number ? Float_ToInt32Saturated(item->number) : 0);
  }
  return defs_copy(allocator, values);
}

Ldtk_RuleCache defs_rule(std::pmr::memory_resource* allocator, LdtkJson* json, DefsBudget* budget) {
  Ldtk_RuleCache rule;
  rule.json = json;
  rule.uid = ldtk_int(json, "uid", 0);
  rule.active = ldtk_bool(json, "active", true);
  rule.size = defs_at_least_one(ldtk_int(json, "size", 3));
  // Either limit fails the rule. With a side of 1023 each rule takes 1,046,529 cells; sixteen of
  // them use 16,744,464 of the 16,777,216, leaving 32,752, so a seventeenth fails.
  if (rule.size > LDTK_RULE_MAX_SIZE || rule.size * rule.size > budget->patternCellsLeft) {
    // Only the first failure is recorded, so the message names the first rule that was too large.
    if (budget->doc->inputError.empty()) {
      char line[200];
      std::snprintf(line, sizeof line, "rule %lld has a pattern of size %lld, too large (%s %lld)", (long long)rule.uid,
                    (long long)rule.size,
                    rule.size > LDTK_RULE_MAX_SIZE ? "a pattern is at most" : "the patterns of a project hold at most",
                    (long long)(rule.size > LDTK_RULE_MAX_SIZE ? LDTK_RULE_MAX_SIZE : LDTK_RULE_MAX_CELLS));
      budget->doc->inputError = line;
    }
    // The rule is kept as an inactive 1 x 1 pattern so the load goes on. Its one cell is still
    // charged below, so once the count reaches 0 every later rule also fails the check.
    rule.size = 1;
    rule.active = false;
  }
  budget->patternCellsLeft -= rule.size * rule.size;
  rule.chance = ldtk_num(json, "chance", 1);
  rule.breakOnMatch = ldtk_bool(json, "breakOnMatch", false);
  rule.alpha = ldtk_num(json, "alpha", 1);
  const LdtkJson* outOfBounds = LdtkJson_Get(json, "outOfBoundsValue");
  // Needed beside the value because a null or missing "outOfBoundsValue" and a stored 0 both read
  // as 0.
  rule.hasOutOfBounds = outOfBounds && outOfBounds->kind == LdtkJson_Kind::Number;
  rule.outOfBoundsValue = ldtk_int(json, "outOfBoundsValue", 0);
  rule.flipX = ldtk_bool(json, "flipX", false);
  rule.flipY = ldtk_bool(json, "flipY", false);
  rule.xModulo = defs_at_least_one(ldtk_int(json, "xModulo", 1));
  rule.yModulo = defs_at_least_one(ldtk_int(json, "yModulo", 1));
  rule.xOffset = defs_clamped(json, "xOffset", 0, -LDTK_RULE_MAX_OFFSET, LDTK_RULE_MAX_OFFSET);
  rule.yOffset = defs_clamped(json, "yOffset", 0, -LDTK_RULE_MAX_OFFSET, LDTK_RULE_MAX_OFFSET);
  rule.tileXOffset = defs_clamped(json, "tileXOffset", 0, -LDTK_RULE_MAX_SHIFT, LDTK_RULE_MAX_SHIFT);
  rule.tileYOffset = defs_clamped(json, "tileYOffset", 0, -LDTK_RULE_MAX_SHIFT, LDTK_RULE_MAX_SHIFT);
  rule.tileRandomXMin = defs_clamped(json, "tileRandomXMin", 0, -LDTK_RULE_MAX_SHIFT, LDTK_RULE_MAX_SHIFT);
  rule.tileRandomXMax = defs_clamped(json, "tileRandomXMax", 0, -LDTK_RULE_MAX_SHIFT, LDTK_RULE_MAX_SHIFT);
  rule.tileRandomYMin = defs_clamped(json, "tileRandomYMin", 0, -LDTK_RULE_MAX_SHIFT, LDTK_RULE_MAX_SHIFT);
  rule.tileRandomYMax = defs_clamped(json, "tileRandomYMax", 0, -LDTK_RULE_MAX_SHIFT, LDTK_RULE_MAX_SHIFT);
  const std::string_view checker = ldtk_text(json, "checker");
  rule.checker = checker == "Horizontal" ? Ldtk_Checker::Horizontal
                 : checker == "Vertical" ? Ldtk_Checker::Vertical
                                         : Ldtk_Checker::None;
  rule.stamp = ldtk_text(json, "tileMode") == "Stamp";
  rule.pivotX = defs_clamped_num(json, "pivotX", 0, 0, 1);
  rule.pivotY = defs_clamped_num(json, "pivotY", 0, 0, 1);
  rule.perlinActive = ldtk_bool(json, "perlinActive", false);
  rule.perlinSeed = defs_clamped(json, "perlinSeed", 0, -LDTK_DOC_MAX_SEED, LDTK_DOC_MAX_SEED);
  rule.perlinScale = ldtk_num(json, "perlinScale", 0.2);
  // Zero octaves stay allowed: the noise is then 0 and passes.
  rule.perlinOctaves = defs_clamped(json, "perlinOctaves", 2, 0, LDTK_RULE_MAX_OCTAVES);

  const int64_t size = rule.size;
  // The pattern always has exactly size x size cells: a shorter JSON pattern leaves 0 in the rest,
  // and extra entries are ignored.
  std::vector<int32_t> pattern((size_t)(size * size), 0);
  const std::span<LdtkJson* const> source = LdtkJson_Arr(json, "pattern");
  for (size_t i = 0; i < source.size() && i < pattern.size(); ++i) {
    pattern[i] = source[i]->kind == LdtkJson_Kind::Number ? Float_ToInt32Saturated(source[i]->number) : 0;
  }
  auto at = [&](int64_t x, int64_t y) { return pattern[(size_t)(x + y * size)]; };
  // flipX stays set only if some row differs from its mirror. For size 3, column 0 is compared
  // with column 2 in each row, and the middle column is never compared. A symmetric pattern would
  // match the same cells when flipped.
  if (rule.flipX) {
    bool differs = false;
    for (int64_t y = 0; y < size && !differs; ++y) {
      for (int64_t x = 0; x < size / 2 && !differs; ++x) differs = at(x, y) != at(size - 1 - x, y);
    }
    rule.flipX = differs;
  }
  // The same test top to bottom: row y is compared with row size-1-y.
  if (rule.flipY) {
    bool differs = false;
    for (int64_t y = 0; y < size / 2 && !differs; ++y) {
      for (int64_t x = 0; x < size && !differs; ++x) differs = at(x, y) != at(x, size - 1 - y);
    }
    rule.flipY = differs;
  }
  // A checker needs a modulo above 1 on some axis. When neither has one, the checker is dropped.
  if (rule.xModulo == 1 && rule.yModulo == 1) rule.checker = Ldtk_Checker::None;
  // A checker on an axis without a modulo moves to the other axis if that axis has one. For
  // example, Horizontal with xModulo 1 and yModulo 3 becomes Vertical.
  if (rule.checker == Ldtk_Checker::Horizontal && rule.xModulo == 1) {
    rule.checker = rule.yModulo >= 2 ? Ldtk_Checker::Vertical : Ldtk_Checker::None;
  }
  if (rule.checker == Ldtk_Checker::Vertical && rule.yModulo == 1) {
    rule.checker = rule.xModulo >= 2 ? Ldtk_Checker::Horizontal : Ldtk_Checker::None;
  }
  std::vector<int32_t> required;
  std::unordered_set<int32_t> seen;
  for (int32_t value : pattern) {
    // Zeros, negatives and the any-value are left out, and duplicates are dropped. Pattern [2, 0,
    // 5, 2, 1000001] gives [2, 5].
    if (value > 0 && value != LDTK_RULE_ANY_VALUE && seen.insert(value).second) required.push_back(value);
  }
  rule.pattern = defs_copy(allocator, pattern);
  rule.requiredValues = defs_copy(allocator, required);

  std::vector<std::span<const int32_t>> rects;
  const std::span<LdtkJson* const> rectIds = LdtkJson_Arr(json, "tileRectsIds");
  const std::span<LdtkJson* const> tileIds = LdtkJson_Arr(json, "tileIds");
  // "tileRectsIds" wins when non-empty. Otherwise "tileIds" is used: a stamp rule takes all ids as
  // one rectangle, and any other rule gets one single-id choice per id, so [7, 8] gives {7} and
  // {8}.
  if (!rectIds.empty()) {
    for (const LdtkJson* rect : rectIds) {
      // A non-array entry becomes an empty choice, so the choice indices match the JSON.
      rects.push_back(rect->kind == LdtkJson_Kind::Array ? defs_ints(allocator, rect->items) : std::span<const int32_t>());
    }
  } else if (!tileIds.empty()) {
    if (rule.stamp) {
      rects.push_back(defs_ints(allocator, tileIds));
    } else {
      for (size_t i = 0; i < tileIds.size(); ++i) rects.push_back(defs_ints(allocator, tileIds.subspan(i, 1)));
    }
  }
  rule.tileRects = defs_copy(allocator, rects);
  return rule;
}

Ldtk_RuleGroupCache defs_group(std::pmr::memory_resource* allocator, LdtkJson* json, DefsBudget* budget) {
  Ldtk_RuleGroupCache group;
  group.json = json;
  group.uid = ldtk_int(json, "uid", 0);
  group.name = ldtk_text(json, "name");
  group.active = ldtk_bool(json, "active", true);
  group.isOptional = ldtk_bool(json, "isOptional", false);
  group.biomeRequirementMode = ldtk_int(json, "biomeRequirementMode", 0);
  std::vector<std::string_view> biomes;
  for (const LdtkJson* value : LdtkJson_Arr(json, "requiredBiomeValues")) {
    // Non-string entries become empty views, so positions match the JSON.
    biomes.push_back(value->kind == LdtkJson_Kind::String ? value->text : std::string_view());
  }
  group.requiredBiomeValues = defs_copy(allocator, biomes);
  std::vector<Ldtk_RuleCache> rules;
  for (LdtkJson* rule : LdtkJson_Arr(json, "rules")) rules.push_back(defs_rule(allocator, rule, budget));
  group.rules = defs_copy(allocator, rules);
  return group;
}

Ldtk_LayerDefCache defs_layer(std::pmr::memory_resource* allocator, LdtkJson* json, DefsBudget* budget) {
  Ldtk_LayerDefCache def;
  def.json = json;
  def.uid = ldtk_int(json, "uid", 0);
  def.identifier = ldtk_text(json, "identifier");
  // "type" wins over "__type" here.
  std::string_view type = ldtk_text(json, "__type");
  if (const LdtkJson* t = LdtkJson_Get(json, "type"); t && t->kind == LdtkJson_Kind::String) type = t->text;
  // A missing or unknown type becomes IntGrid.
  def.type = type == "Tiles"       ? LdtkLayerType::Tiles
             : type == "Entities"  ? LdtkLayerType::Entities
             : type == "AutoLayer" ? LdtkLayerType::AutoLayer
                                   : LdtkLayerType::IntGrid;
  def.gridSize = defs_clamped(json, "gridSize", 16, 1, LDTK_DOC_MAX_GRID_SIZE);
  def.displayOpacity = (float)ldtk_num(json, "displayOpacity", 1);
  def.pxOffsetX = defs_clamped(json, "pxOffsetX", 0, -LDTK_RULE_MAX_SHIFT, LDTK_RULE_MAX_SHIFT);
  def.pxOffsetY = defs_clamped(json, "pxOffsetY", 0, -LDTK_RULE_MAX_SHIFT, LDTK_RULE_MAX_SHIFT);
  // Uid fields default to -1 when there is no reference.
  def.tilesetDefUid = ldtk_int(json, "tilesetDefUid", -1);
  def.autoSourceLayerDefUid = ldtk_int(json, "autoSourceLayerDefUid", -1);
  def.autoTilesKilledByOtherLayerUid = ldtk_int(json, "autoTilesKilledByOtherLayerUid", -1);
  def.biomeFieldUid = ldtk_int(json, "biomeFieldUid", -1);
  def.tilePivotX = defs_clamped_num(json, "tilePivotX", 0, 0, 1);
  def.tilePivotY = defs_clamped_num(json, "tilePivotY", 0, 0, 1);
  std::vector<Ldtk_IntGridValueCache> values;
  for (const LdtkJson* v : LdtkJson_Arr(json, "intGridValues")) {
    Ldtk_IntGridValueCache value;
    value.value = ldtk_int(v, "value", 0);
    value.groupUid = ldtk_int(v, "groupUid", 0);
    value.identifier = ldtk_text(v, "identifier");
    value.color = defs_color(v, "#000000");
    values.push_back(value);
  }
  def.intGridValues = defs_copy(allocator, values);
  std::vector<Ldtk_RuleGroupCache> groups;
  for (LdtkJson* group : LdtkJson_Arr(json, "autoRuleGroups")) groups.push_back(defs_group(allocator, group, budget));
  def.ruleGroups = defs_copy(allocator, groups);
  return def;
}

Ldtk_TilesetCache defs_tileset(std::pmr::memory_resource* allocator, LdtkJson* json) {
  Ldtk_TilesetCache ts;
  ts.json = json;
  ts.uid = ldtk_int(json, "uid", 0);
  ts.identifier = ldtk_text(json, "identifier");
  ts.relPath = ldtk_text(json, "relPath");
  ts.pxWid = defs_clamped(json, "pxWid", 0, 0, LDTK_DOC_MAX_TILESET_PX);
  ts.pxHei = defs_clamped(json, "pxHei", 0, 0, LDTK_DOC_MAX_TILESET_PX);
  ts.tileGridSize = defs_clamped(json, "tileGridSize", 16, 1, LDTK_DOC_MAX_TILESET_PX);
  ts.spacing = defs_clamped(json, "spacing", 0, 0, LDTK_DOC_MAX_TILESET_PX);
  ts.padding = defs_clamped(json, "padding", 0, 0, LDTK_DOC_MAX_TILESET_PX);
  const LdtkJson* atlas = LdtkJson_Get(json, "embedAtlas");
  // Tile counts are computed only with an image path or a non-null "embedAtlas"; otherwise cWid
  // and cHei stay 0. The ceiling counts a partial column: pxWid 100, padding 2, tile 16 and
  // spacing 1 give 96 / 17 = 5.6, so 6.
  if (!ts.relPath.empty() || (atlas && atlas->kind != LdtkJson_Kind::Null)) {
    const double step = (double)(ts.tileGridSize + ts.spacing);
    ts.cWid = (int64_t)std::ceil((double)(ts.pxWid - 2 * ts.padding) / step);
    ts.cHei = (int64_t)std::ceil((double)(ts.pxHei - 2 * ts.padding) / step);
  }
  const std::string_view opaque = ldtk_text(LdtkJson_Get(json, "cachedPixelData"), "opaqueTiles");
  // The opacity string is used only when it has exactly one character per tile. '1' marks an
  // opaque tile and any other character a non-opaque one; a length mismatch leaves the span empty.
  if (!opaque.empty() && (int64_t)opaque.size() == ts.cWid * ts.cHei) {
    bool* data = static_cast<bool*>(allocator->allocate(opaque.size(), alignof(bool)));
    for (size_t i = 0; i < opaque.size(); ++i) data[i] = opaque[i] == '1';
    ts.opaque = {data, opaque.size()};
  }
  std::vector<Ldtk_TileAnimEntry> anims;
  std::unordered_map<int32_t, size_t> animOf;  // tile id -> index in anims
  for (const LdtkJson* entry : LdtkJson_Arr(json, "customData")) {
    Ldtk_TileAnimEntry anim;
    // Entries whose "data" does not parse are skipped.
    if (!Ldtk_ParseTileAnim(ldtk_text(entry, "data"), allocator, &anim.anim)) continue;
    anim.tileId = Float_ToInt32Saturated((double)ldtk_int(entry, "tileId", 0));
    // A later entry for the same tile replaces the earlier one.
    const auto [at, added] = animOf.try_emplace(anim.tileId, anims.size());
    if (added) {
      anims.push_back(anim);
    } else {
      anims[at->second] = anim;
    }
  }
  // Sorting by tileId lets Ldtk_Tileset_Anim binary-search. The map above already made the ids
  // unique.
  std::sort(anims.begin(), anims.end(), [](const Ldtk_TileAnimEntry& a, const Ldtk_TileAnimEntry& b) { return a.tileId < b.tileId; });
  ts.anims = defs_copy(allocator, anims);
  return ts;
}

Ldtk_EntityDefCache defs_entity(LdtkJson* json) {
  Ldtk_EntityDefCache def;
  def.json = json;
  def.uid = ldtk_int(json, "uid", 0);
  def.identifier = ldtk_text(json, "identifier");
  def.width = ldtk_int(json, "width", 16);
  def.height = ldtk_int(json, "height", 16);
  def.pivotX = ldtk_num(json, "pivotX", 0);
  def.pivotY = ldtk_num(json, "pivotY", 0);
  def.color = defs_color(json, "#94D9B3");
  // "tilesetId" is only the fallback: a "tilesetUid" read from "tileRect" overrides it.
  def.tilesetUid = ldtk_int(json, "tilesetId", -1);
  const LdtkJson* rect = LdtkJson_Get(json, "tileRect");
  def.tilesetUid = ldtk_int(rect, "tilesetUid", def.tilesetUid);
  def.tileX = ldtk_int(rect, "x", 0);
  def.tileY = ldtk_int(rect, "y", 0);
  def.tileW = ldtk_int(rect, "w", 0);
  def.tileH = ldtk_int(rect, "h", 0);
  return def;
}

}  // namespace

void Ldtk_Doc_RefreshDefs(Ldtk_Doc* doc) {
  // The arena reused now held the refresh before the previous one. The arena left untouched keeps
  // the previous refresh's records valid until the next refresh.
  doc->defsArena = 1 - doc->defsArena;
  Arena_FreeAllButFirst(&doc->defsArenas[doc->defsArena]);
  std::pmr::memory_resource* allocator = &doc->defsAllocators[doc->defsArena];
  const LdtkJson* defs = LdtkJson_Get(doc->root, "defs");

  std::vector<Ldtk_TilesetCache> tilesets;
  for (LdtkJson* json : LdtkJson_Arr(defs, "tilesets")) tilesets.push_back(defs_tileset(allocator, json));
  doc->tilesets = defs_copy(allocator, tilesets);
  std::vector<Ldtk_EntityDefCache> entities;
  for (LdtkJson* json : LdtkJson_Arr(defs, "entities")) entities.push_back(defs_entity(json));
  doc->entityDefs = defs_copy(allocator, entities);
  std::vector<Ldtk_LayerDefCache> layers;
  // A single budget for all layers makes the cell limit project-wide rather than per layer.
  DefsBudget budget{doc};
  for (LdtkJson* json : LdtkJson_Arr(defs, "layers")) layers.push_back(defs_layer(allocator, json, &budget));
  doc->layerDefs = defs_copy(allocator, layers);

  // This must come after layerDefs is assigned, because ldtk_layer_def_index searches
  // doc->layerDefs.
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) layer.defIndex = ldtk_layer_def_index(doc, layer.instance);
  }
  ++doc->defsVersion;
}

int64_t ldtk_layer_def_index(const Ldtk_Doc* doc, const LdtkJson* instance) {
  const LdtkJson* uid = LdtkJson_Get(instance, "layerDefUid");
  if (!uid || uid->kind != LdtkJson_Kind::Number) return -1;
  // The uid is read as a saturated integer and matched by a linear scan; the first match wins.
  const int64_t want = Float_ToInt64Saturated(uid->number);
  for (size_t i = 0; i < doc->layerDefs.size(); ++i) {
    if (doc->layerDefs[i].uid == want) return (int64_t)i;
  }
  return -1;
}

const Ldtk_LayerDefCache* Ldtk_Doc_LayerDef(const Ldtk_Doc* doc, int64_t uid) {
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (def.uid == uid) return &def;
  }
  return nullptr;
}

const Ldtk_TilesetCache* Ldtk_Doc_Tileset(const Ldtk_Doc* doc, int64_t uid) {
  for (const Ldtk_TilesetCache& ts : doc->tilesets) {
    if (ts.uid == uid) return &ts;
  }
  return nullptr;
}

const Ldtk_EntityDefCache* Ldtk_Doc_EntityDef(const Ldtk_Doc* doc, int64_t uid) {
  for (const Ldtk_EntityDefCache& def : doc->entityDefs) {
    if (def.uid == uid) return &def;
  }
  return nullptr;
}

const Ldtk_TileAnim* Ldtk_Tileset_Anim(const Ldtk_TilesetCache* tileset, int32_t tileId) {
  // Relies on anims being in ascending tileId order, as defs_tileset leaves them.
  auto it = std::lower_bound(tileset->anims.begin(), tileset->anims.end(), tileId,
                             [](const Ldtk_TileAnimEntry& e, int32_t id) { return e.tileId < id; });
  return it != tileset->anims.end() && it->tileId == tileId ? &it->anim : nullptr;
}

LdtkJson* defs_arr(Ldtk_Doc* doc, std::string_view key) {
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson* defs = LdtkJson_Get(doc->root, "defs");
  // A missing "defs" is created and appended to the root.
  if (!defs) {
    defs = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    jadd(doc->root, "defs", defs, allocator);
  }
  if (defs->kind != LdtkJson_Kind::Object) return LdtkJson_New(LdtkJson_Kind::Array, allocator);
  LdtkJson* array = LdtkJson_Get(defs, key);
  // An existing array is returned as is. A missing key, or a value of another kind, is replaced by
  // a new empty array.
  if (array && array->kind == LdtkJson_Kind::Array) return array;
  array = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  LdtkJson_Set(defs, key, array, allocator);
  return array;
}
