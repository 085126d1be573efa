#include "engine/ldtk_doc/ldtk_rules.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>

// libnoise's gradient table (a public-domain data header of libnoise-dev).
#include <libnoise/vectortable.h>

#include "engine/base/numbers.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"

const double (&LDTK_PERLIN_GRADIENTS)[256][4] = *reinterpret_cast<const double(*)[256][4]>(noise::g_randomVectors);

// The rank a run gives the tiles of each of its rules, looked up once per
// stretch of tiles of one rule: nil for a rule outside the run, whose tiles
// keep their rank.
struct Ldtk_RuleRankOf {
  std::unordered_map<int32_t, int32_t> ranks;
  int32_t lastRule = 0;
  const int32_t* lastRank = nullptr;
  bool lastKnown = false;

  void init(const Ldtk_RuleCtx& ctx) {
    ranks.clear();
    for (size_t i = 0; i < ctx.rules.size(); ++i) ranks[(int32_t)ctx.rules[i]->uid] = ctx.ranks[i];
    lastKnown = false;
  }
  const int32_t* find(int32_t rule) {
    if (!lastKnown || rule != lastRule) {
      const auto found = ranks.find(rule);
      lastRule = rule;
      lastRank = found != ranks.end() ? &found->second : nullptr;
      lastKnown = true;
    }
    return lastRank;
  }
};

namespace {

constexpr int64_t RULE_BLOCK = 10;    // cells per side of an index block
constexpr int64_t RULE_RUN_GROW = 4;  // cells around a changed rectangle

const Ldtk_LayerDefCache* rules_def(const Ldtk_Doc* doc, const Ldtk_DocLayer* layer) {
  return layer->defIndex >= 0 && (size_t)layer->defIndex < doc->layerDefs.size() ? &doc->layerDefs[(size_t)layer->defIndex]
                                                                                  : nullptr;
}

// The first layer of the level whose definition has the uid.
const Ldtk_DocLayer* rules_layer_of_def(const Ldtk_Doc* doc, const Ldtk_DocLevel* level, int64_t uid) {
  for (const Ldtk_DocLayer& layer : level->layers) {
    const Ldtk_LayerDefCache* def = rules_def(doc, &layer);
    if (def && def->uid == uid) return &layer;
  }
  return nullptr;
}

// The 32 low bits of a truncated double, as a signed integer. Numbers past
// the 64-bit range are reduced modulo 2^32 first (exact for doubles); those
// that are not finite give 0.
int32_t rules_low32(double n) {
  if (!std::isfinite(n)) return 0;
  const double t = std::trunc(n);
  if (t > -9.2e18 && t < 9.2e18) return (int32_t)(uint32_t)(uint64_t)(int64_t)t;
  double m = std::fmod(t, 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return (int32_t)(uint32_t)(uint64_t)m;
}

// uid + seed as a double: the uid is any 64-bit number of the file, the
// seed is held within 32 bits.
double rules_sum(int64_t uid, int64_t seed) {
  int64_t sum = 0;
  return __builtin_add_overflow(uid, seed, &sum) ? (double)uid + (double)seed : (double)sum;
}

int32_t rules_mix(double n) {
  int32_t h = rules_low32(n);
  h ^= h >> 13;
  int32_t h2 = rules_low32((double)h * 1274126177.0);
  h2 ^= h2 >> 16;
  return h2;
}

const Ldtk_IntGridValueCache* rules_value_def(const Ldtk_LayerDefCache* def, int64_t value) {
  if (!def) return nullptr;
  for (const Ldtk_IntGridValueCache& v : def->intGridValues) {
    if (v.value == value) return &v;
  }
  return nullptr;
}

bool rules_passes(const Ldtk_LayerDefCache* sourceDef, int32_t p, int64_t v) {
  if (p >= 1 && p <= 999) return v == p;
  if (p >= -999 && p <= -1) return v != -p;
  if (p == LDTK_RULE_ANY_VALUE) return v != 0;
  if (p == -LDTK_RULE_ANY_VALUE) return v == 0;
  if (p >= 1000) {
    const Ldtk_IntGridValueCache* def = rules_value_def(sourceDef, v);
    return def && def->groupUid == p / 1000 - 1;
  }
  const Ldtk_IntGridValueCache* def = rules_value_def(sourceDef, v);
  return !(def && def->groupUid == (-(int64_t)p) / 1000 - 1);
}

bool rules_group_applies(const Ldtk_RuleCtx* ctx, const Ldtk_RuleGroupCache& group) {
  const Ldtk_LayerDefCache* def = ctx->def;
  if (group.active && !group.requiredBiomeValues.empty() && def->biomeFieldUid >= 0) {
    for (const LdtkJson* field : LdtkJson_Arr(ctx->level->level, "fieldInstances")) {
      if (field->kind != LdtkJson_Kind::Object || ldtk_int(field, "defUid", INT64_MIN) != def->biomeFieldUid) continue;
      std::vector<std::string_view> biomes;
      for (const LdtkJson* value : LdtkJson_Arr(field, "realEditorValues")) {
        const std::span<LdtkJson* const> params = LdtkJson_Arr(value, "params");
        if (!params.empty() && params[0]->kind == LdtkJson_Kind::String) biomes.push_back(params[0]->text);
      }
      auto has = [&](std::string_view want) { return std::find(biomes.begin(), biomes.end(), want) != biomes.end(); };
      if (group.biomeRequirementMode == 1) {
        if (biomes.empty()) return false;
        return std::all_of(group.requiredBiomeValues.begin(), group.requiredBiomeValues.end(), has);
      }
      if (group.biomeRequirementMode == 0) {
        return std::any_of(group.requiredBiomeValues.begin(), group.requiredBiomeValues.end(), has);
      }
      return false;
    }
  }
  if (group.active && !group.isOptional) return true;
  for (const LdtkJson* uid : LdtkJson_Arr(ctx->layer->instance, "optionalRules")) {
    if (uid->kind == LdtkJson_Kind::Number && Float_ToInt64Saturated(uid->number) == group.uid) return true;
  }
  return false;
}

// rule_relevant_at for the rule at `index` of the run, through its block
// counters.
bool rules_relevant_fast(const Ldtk_RuleCtx* ctx, size_t index, int64_t x, int64_t y) {
  const Ldtk_RuleCache* rule = ctx->rules[index];
  const int64_t h = rule->size < 3 ? 1 : rule->size / 2;
  auto in = [ctx](const int32_t* blocks, int64_t bx, int64_t by) {
    if (bx < -9 || by < -9) return false;
    bx /= RULE_BLOCK;
    by /= RULE_BLOCK;
    return bx < ctx->chunkCols && by < ctx->chunkRows && blocks[(size_t)(bx + ctx->chunkCols * by)] > 0;
  };
  for (const int32_t* blocks : ctx->needed[index]) {
    if (!blocks) return false;
    if (rule->size == 1) {
      if (!in(blocks, x, y)) return false;
    } else if (!in(blocks, x - h, y - h) && !in(blocks, x + h, y - h) && !in(blocks, x + h, y + h) &&
               !in(blocks, x - h, y + h)) {
      return false;
    }
  }
  return true;
}

bool rules_cell_test(const Ldtk_RuleCache* rule, int64_t x, int64_t y) {
  const int64_t xm = rule->xModulo, ym = rule->yModulo;
  switch (rule->checker) {
    case Ldtk_Checker::Vertical: return (y + (x / xm) % 2) % ym == 0 && (x - rule->xOffset) % xm == 0;
    case Ldtk_Checker::Horizontal: return (y - rule->yOffset) % ym == 0 && (x + (y / ym) % 2) % xm == 0;
    case Ldtk_Checker::None: break;
  }
  return (y - rule->yOffset) % ym == 0 && (x - rule->xOffset) % xm == 0;
}

// The run's output in tile_less order. It is made cell by cell in ascending
// coord with seq counting up within a cell, so a stable bucket pass by rank
// sorts it.
void rules_sort_output(std::pmr::vector<Ldtk_DocTile>* output, size_t rankCount) {
  std::vector<size_t> starts(rankCount + 1, 0);
  for (const Ldtk_DocTile& t : *output) {
    if (t.rank < 0 || (size_t)t.rank >= rankCount) {
      std::sort(output->begin(), output->end(), tile_less);
      return;
    }
    ++starts[(size_t)t.rank + 1];
  }
  for (size_t r = 1; r <= rankCount; ++r) starts[r] += starts[r - 1];
  std::pmr::vector<Ldtk_DocTile> sorted(output->size(), output->get_allocator());
  for (const Ldtk_DocTile& t : *output) sorted[starts[(size_t)t.rank]++] = t;
  output->swap(sorted);
}

}  // namespace

int32_t ldtk_rule_hash(double n) { return rules_mix(n); }

double ldtk_rule_noise(double px, double py, int64_t seed) {
  const int64_t x0 = (int64_t)px, y0 = (int64_t)py;
  const double fx = px - (double)x0, fy = py - (double)y0;
  auto gradient = [seed](int64_t i, int64_t j, double dx, double dy) {
    const double k = (double)(i % 50) * 1619.0 + (double)seed * 1013.0 + (double)(j % 50) * 31337.0;
    const uint32_t k32 = (uint32_t)(uint64_t)(int64_t)k;
    const uint32_t index = (k32 ^ (k32 >> 8)) & 255;
    return LDTK_PERLIN_GRADIENTS[index][0] * 2.12 * dx + LDTK_PERLIN_GRADIENTS[index][1] * 2.12 * dy;
  };
  const double d00 = gradient(x0, y0, fx, fy);
  const double d10 = gradient(x0 + 1, y0, fx - 1, fy);
  const double d01 = gradient(x0, y0 + 1, fx, fy - 1);
  const double d11 = gradient(x0 + 1, y0 + 1, fx - 1, fy - 1);
  auto fade = [](double t) { return t * t * t * (t * (6 * t - 15) + 10); };
  const double u = fade(fx), v = fade(fy);
  const double a = d00 + (d10 - d00) * u;
  const double b = d01 + (d11 - d01) * u;
  return a + (b - a) * v;
}

double ldtk_rule_perlin(const Ldtk_RuleCache* rule, int64_t layerSeed, int64_t x, int64_t y) {
  int64_t s = layerSeed + rule->perlinSeed;
  double px = (double)x * rule->perlinScale, py = (double)y * rule->perlinScale;
  double amplitude = 1, sum = 0, total = 0;
  for (int64_t i = 0; i < rule->perlinOctaves; ++i) {
    sum += ldtk_rule_noise(px, py, s) * amplitude;
    total += amplitude;
    amplitude *= 0.5;
    px *= 2;
    py *= 2;
    s += 1;
  }
  return total != 0 ? sum / total : sum;
}

const Ldtk_DocLayer* Ldtk_RuleSource(const Ldtk_Doc* doc, const Ldtk_DocLevel* level, const Ldtk_DocLayer* layer) {
  const Ldtk_LayerDefCache* def = rules_def(doc, layer);
  if (!def) return nullptr;
  if (!Ldtk_Doc_LayerTileset(doc, layer) && def->tilesetDefUid < 0) return nullptr;
  if (def->type == LdtkLayerType::IntGrid) return def->tilesetDefUid >= 0 ? layer : nullptr;
  if (def->type != LdtkLayerType::AutoLayer || def->autoSourceLayerDefUid < 0) return nullptr;
  const Ldtk_DocLayer* source = rules_layer_of_def(doc, level, def->autoSourceLayerDefUid);
  return source && rules_def(doc, source)->type == LdtkLayerType::IntGrid ? source : nullptr;
}

namespace {

// The block counters of a key, made (zeroed) on first use.
int32_t* rules_blocks(Ldtk_RuleCtx* ctx, int32_t key) {
  int32_t*& blocks = ctx->chunks[key];
  if (!blocks) {
    const size_t count = (size_t)(ctx->chunkCols * ctx->chunkRows);
    blocks = static_cast<int32_t*>(ctx->allocator->allocate(count * sizeof(int32_t), alignof(int32_t)));
    std::fill(blocks, blocks + count, 0);
  }
  return blocks;
}

}  // namespace

void rule_count(Ldtk_RuleCtx* ctx, int32_t key, int64_t x, int64_t y) {
  ++rules_blocks(ctx, key)[(size_t)(x / RULE_BLOCK + ctx->chunkCols * (y / RULE_BLOCK))];
  ++ctx->totals[key];
}

bool rule_in_area(const Ldtk_RuleCtx* ctx, int32_t key, int64_t x, int64_t y) {
  const auto found = ctx->chunks.find(key);
  if (found == ctx->chunks.end() || x < -9 || y < -9) return false;
  const int64_t bx = x / RULE_BLOCK, by = y / RULE_BLOCK;
  if (bx >= ctx->chunkCols || by >= ctx->chunkRows) return false;
  return found->second[(size_t)(bx + ctx->chunkCols * by)] > 0;
}

void rule_ctx_init(Ldtk_RuleCtx* ctx, Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer,
                   const Ldtk_DocLayer* source, const int64_t* region) {
  ctx->doc = doc;
  ctx->level = level;
  ctx->layer = layer;
  ctx->source = source;
  ctx->def = rules_def(doc, layer);
  ctx->sourceDef = source ? rules_def(doc, source) : nullptr;
  ctx->tileset = Ldtk_Doc_LayerTileset(doc, layer);
  if (ctx->def && ctx->def->autoTilesKilledByOtherLayerUid >= 0) {
    ctx->killer = rules_layer_of_def(doc, level, ctx->def->autoTilesKilledByOtherLayerUid);
  }
  if (ctx->def) {
    const std::span<const Ldtk_RuleGroupCache> groups = ctx->def->ruleGroups;
    std::vector<bool> applies(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) applies[g] = rules_group_applies(ctx, groups[g]);
    std::unordered_map<int64_t, int32_t> rankOf;
    int32_t counter = 0;
    for (size_t g = groups.size(); g-- > 0;) {
      if (!applies[g]) continue;
      for (size_t r = groups[g].rules.size(); r-- > 0;) {
        if (groups[g].rules[r].active) rankOf[groups[g].rules[r].uid] = counter++;
      }
    }
    for (size_t g = 0; g < groups.size(); ++g) {
      if (!applies[g]) continue;
      for (const Ldtk_RuleCache& rule : groups[g].rules) {
        if (!rule.active) continue;
        ctx->rules.push_back(&rule);
        const auto rank = rankOf.find(rule.uid);
        ctx->ranks.push_back(rank == rankOf.end() ? 0 : rank->second);
      }
    }
  }
  if (source) {
    ctx->chunkCols = source->cWid / RULE_BLOCK + 1;
    ctx->chunkRows = source->cHei / RULE_BLOCK + 1;
    // Runs of equal values count into the same key (as rule_count does):
    // its group and both counter arrays are looked up once per run, and the
    // run's length is added to the totals when it ends.
    int32_t last = 0, lastGroup = 0;
    int32_t *blocks = nullptr, *groupBlocks = nullptr;
    int64_t run = 0;
    auto end_run = [&]() {
      if (run == 0) return;
      ctx->totals[last] += (int32_t)run;
      if (lastGroup) ctx->totals[lastGroup] += (int32_t)run;
      run = 0;
    };
    // The cells counted: the whole layer, or every cell of the blocks that
    // meet the region (whole blocks, so each counter is exact).
    int64_t cx0 = 0, cy0 = 0, cx1 = source->cWid, cy1 = source->cHei;
    if (region) {
      cx0 = std::clamp<int64_t>(region[0], 0, source->cWid) / RULE_BLOCK * RULE_BLOCK;
      cy0 = std::clamp<int64_t>(region[1], 0, source->cHei) / RULE_BLOCK * RULE_BLOCK;
      cx1 = std::min<int64_t>((std::clamp<int64_t>(region[2], -1, source->cWid) / RULE_BLOCK + 1) * RULE_BLOCK,
                              source->cWid);
      cy1 = std::min<int64_t>((std::clamp<int64_t>(region[3], -1, source->cHei) / RULE_BLOCK + 1) * RULE_BLOCK,
                              source->cHei);
    }
    for (int64_t y = cy0; y < cy1 && !source->intGrid.empty(); ++y) {
      const int64_t rowBlocks = ctx->chunkCols * (y / RULE_BLOCK);
      for (int64_t x = cx0; x < cx1; ++x) {
        const int32_t v = source->intGrid[(size_t)(x + source->cWid * y)];
        if (v == 0) continue;
        if (v != last) {
          end_run();
          last = v;
          lastGroup = 0;
          if (v <= 999) {
            const Ldtk_IntGridValueCache* def = rules_value_def(ctx->sourceDef, v);
            // Group keys (uid + 1) x 1000 that do not fit a pattern value match nothing.
            if (def && def->groupUid >= 0 && def->groupUid < INT32_MAX / 1000 - 1) {
              lastGroup = (int32_t)((def->groupUid + 1) * 1000);
            }
          }
          blocks = rules_blocks(ctx, v);
          groupBlocks = lastGroup ? rules_blocks(ctx, lastGroup) : nullptr;
        }
        const size_t at = (size_t)(x / RULE_BLOCK + rowBlocks);
        ++blocks[at];
        if (groupBlocks) ++groupBlocks[at];
        ++run;
      }
    }
    end_run();
  }
  ctx->needed.reserve(ctx->rules.size());
  for (const Ldtk_RuleCache* rule : ctx->rules) {
    auto* blocks = static_cast<int32_t**>(
        ctx->allocator->allocate(sizeof(int32_t*) * (rule->requiredValues.size() + 1), alignof(int32_t*)));
    for (size_t i = 0; i < rule->requiredValues.size(); ++i) {
      const auto found = ctx->chunks.find(rule->requiredValues[i]);
      const auto total = ctx->totals.find(rule->requiredValues[i]);
      blocks[i] = found != ctx->chunks.end() && total != ctx->totals.end() && total->second > 0 ? found->second : nullptr;
    }
    ctx->needed.push_back({blocks, rule->requiredValues.size()});
  }
}

bool rule_relevant_at(const Ldtk_RuleCtx* ctx, const Ldtk_RuleCache* rule, int64_t x, int64_t y) {
  if (rule->requiredValues.empty()) return true;
  const int64_t h = rule->size < 3 ? 1 : rule->size / 2;
  for (int32_t w : rule->requiredValues) {
    const auto total = ctx->totals.find(w);
    if (total == ctx->totals.end() || total->second <= 0) return false;
    if (rule->size == 1) {
      if (!rule_in_area(ctx, w, x, y)) return false;
      continue;
    }
    if (!rule_in_area(ctx, w, x - h, y - h) && !rule_in_area(ctx, w, x + h, y - h) && !rule_in_area(ctx, w, x + h, y + h) &&
        !rule_in_area(ctx, w, x - h, y + h)) {
      return false;
    }
  }
  return true;
}

bool rule_matches(const Ldtk_RuleCtx* ctx, const Ldtk_RuleCache* rule, int64_t x, int64_t y, int dirX, int dirY) {
  if (rule->tileRects.empty() || !ctx->source) return false;
  const int64_t seed = ctx->layer->seed;
  if (rule->chance <= 0) return false;
  if (rule->chance < 1) {
    const double n = (double)y * 668265263.0 + ((double)x * 374761393.0 + rules_sum(rule->uid, seed));
    if ((double)(rules_mix(n) % 100) >= rule->chance * 100) return false;
  }
  if (rule->perlinActive && ldtk_rule_perlin(rule, seed, x, y) < 0) return false;
  const Ldtk_DocLayer* source = ctx->source;
  const int64_t size = rule->size, half = size / 2;
  for (int64_t r = 0; r < size; ++r) {
    for (int64_t c = 0; c < size; ++c) {
      const int32_t p = rule->pattern[(size_t)(c + r * size)];
      if (p == 0) continue;
      const int64_t cx = x + (c - half) * dirX, cy = y + (r - half) * dirY;
      int64_t v;
      if (cx < 0 || cy < 0 || cx >= source->cWid || cy >= source->cHei || source->intGrid.empty()) {
        if (!rule->hasOutOfBounds) return false;
        v = rule->outOfBoundsValue;
      } else {
        v = source->intGrid[(size_t)(cx + source->cWid * cy)];
      }
      if (!rules_passes(ctx->sourceDef, p, v)) return false;
    }
  }
  return true;
}

bool tile_less(const Ldtk_DocTile& a, const Ldtk_DocTile& b) {
  if (a.rank != b.rank) return a.rank < b.rank;
  if (a.coord != b.coord) return a.coord < b.coord;
  return a.seq < b.seq;
}

bool rule_add_tiles(const Ldtk_RuleCtx* ctx, const Ldtk_RuleCache* rule, int32_t rank, int64_t x, int64_t y, int variant,
                    std::pmr::vector<Ldtk_DocTile>* list) {
  if (ctx->killer && !Ldtk_Doc_TilesAt(ctx->killer, x, y).empty()) return false;
  const int64_t seed = ctx->layer->seed;
  const double n = rules_sum(rule->uid, seed + variant) + (double)x * 374761393.0 + (double)y * 668265263.0;
  const int32_t h = rules_mix(n);
  const std::span<const int32_t> group = rule->tileRects[rule->tileRects.size() == 1 ? 0 : (size_t)h % rule->tileRects.size()];
  int64_t rx = 0, ry = 0;
  if (rule->tileRandomXMin != 0 || rule->tileRandomXMax != 0) {
    const int64_t range = rule->tileRandomXMax - rule->tileRandomXMin + 1;
    rx = range == 0 ? rule->tileRandomXMin : rule->tileRandomXMin + h % range;
  }
  if (rule->tileRandomYMin != 0 || rule->tileRandomYMax != 0) {
    const int64_t range = rule->tileRandomYMax - rule->tileRandomYMin + 1;
    if (range == 0) {
      ry = rule->tileRandomYMin;
    } else {
      const double n2 = (double)y * 668265263.0 + ((double)x * 374761393.0 + rules_sum(rule->uid, seed + 1));
      ry = rule->tileRandomYMin + rules_mix(n2) % range;
    }
  }
  const int dirX = variant == 1 || variant == 3 ? -1 : 1;
  const int dirY = variant == 2 || variant == 3 ? -1 : 1;
  const int64_t gridSize = ctx->def ? ctx->def->gridSize : 16;
  const int64_t bx = x * gridSize + (rx + rule->tileXOffset) * dirX;
  const int64_t by = y * gridSize + (ry + rule->tileYOffset) * dirY;
  const Ldtk_TilesetCache* tileset = ctx->tileset;
  const bool stamp = rule->stamp && tileset && tileset->cWid > 0;
  int64_t minCol = 99999, maxCol = 0, minRow = 99999, maxRow = 0;
  if (stamp) {
    for (int32_t id : group) {
      minCol = std::min<int64_t>(minCol, id % tileset->cWid);
      maxCol = std::max<int64_t>(maxCol, id % tileset->cWid);
      minRow = std::min<int64_t>(minRow, id / tileset->cWid);
      maxRow = std::max<int64_t>(maxRow, id / tileset->cWid);
    }
  }
  const double pivotX = ctx->def ? ctx->def->tilePivotX : 0, pivotY = ctx->def ? ctx->def->tilePivotY : 0;
  const int32_t coord = (int32_t)(x + ctx->layer->cWid * y);
  for (int32_t id : group) {
    int64_t px = bx, py = by;
    if (stamp) {
      const int64_t col = id % tileset->cWid, row = id / tileset->cWid;
      const int64_t sx = (int64_t)((((double)(col - minCol) - rule->pivotX * (double)(maxCol - minCol)) + pivotX) * (double)gridSize);
      const int64_t sy = (int64_t)((((double)(row - minRow) - rule->pivotY * (double)(maxRow - minRow)) + pivotY) * (double)gridSize);
      px += sx * dirX;
      py += sy * dirY;
    }
    Ldtk_DocTile tile;
    tile.px[0] = (int32_t)px;
    tile.px[1] = (int32_t)py;
    ldtk_tile_src(tileset, id, tile.src);
    tile.t = id;
    tile.coord = coord;
    tile.rule = (int32_t)rule->uid;
    tile.rank = rank;
    tile.seq = 0;
    tile.f = (uint8_t)variant;
    tile.a = rule->alpha;
    list->push_back(tile);
  }
  return true;
}

namespace {

// The cells of rows [y0, y1), columns ax0..ax1, into `output`: the tiles of
// each cell in the order the rules make them, cells in ascending coord.
void rules_run_rows(const Ldtk_RuleCtx& ctx, int64_t ax0, int64_t ax1, int64_t y0, int64_t y1,
                    std::pmr::vector<Ldtk_DocTile>* output, std::pmr::vector<Ldtk_DocTile>* cell) {
  const bool opaqueTable = ctx.tileset && !ctx.tileset->opaque.empty();
  for (int64_t y = y0; y < y1; ++y) {
    for (int64_t x = ax0; x <= ax1; ++x) {
      cell->clear();
      bool stop = false;
      for (size_t i = 0; i < ctx.rules.size() && !stop; ++i) {
        const Ldtk_RuleCache* rule = ctx.rules[i];
        if (!rules_relevant_fast(&ctx, i, x, y) || !rules_cell_test(rule, x, y)) continue;
        const size_t mark = cell->size();
        const int32_t rank = ctx.ranks[i];
        bool matched = false, bits = false;
        if (rule_matches(&ctx, rule, x, y, 1, 1)) {
          bits |= rule_add_tiles(&ctx, rule, rank, x, y, 0, cell);
          matched = true;
        }
        if (rule->flipX && (!matched || !rule->breakOnMatch) && rule_matches(&ctx, rule, x, y, -1, 1)) {
          bits |= rule_add_tiles(&ctx, rule, rank, x, y, 1, cell);
          matched = true;
        }
        if (rule->flipY && (!matched || !rule->breakOnMatch) && rule_matches(&ctx, rule, x, y, 1, -1)) {
          bits |= rule_add_tiles(&ctx, rule, rank, x, y, 2, cell);
          matched = true;
        }
        if (rule->flipX && rule->flipY && (!matched || !rule->breakOnMatch) && rule_matches(&ctx, rule, x, y, -1, -1)) {
          bits |= rule_add_tiles(&ctx, rule, rank, x, y, 3, cell);
        }
        if (!bits) continue;
        // Once the cell is stopped later rules add nothing, so the loop
        // ends here rather than adding and cutting their tiles.
        if (rule->breakOnMatch) {
          stop = true;
        } else if (opaqueTable && rule->tileRandomXMin == 0 && rule->tileRandomXMax == 0 && rule->tileRandomYMin == 0 &&
                   rule->tileRandomYMax == 0 && rule->tileXOffset == 0 && rule->tileYOffset == 0 && rule->alpha >= 1) {
          for (size_t t = mark; t < cell->size() && !stop; ++t) stop = ldtk_tile_opaque(ctx.tileset, (*cell)[t].t);
        }
      }
      for (size_t t = 0; t < cell->size(); ++t) (*cell)[t].seq = (int32_t)t;
      output->insert(output->end(), cell->begin(), cell->end());
    }
  }
}

void rules_add_run(std::vector<std::array<uint32_t, 2>>* runs, size_t at) {
  if (!runs->empty() && (size_t)runs->back()[0] + runs->back()[1] == at) {
    ++runs->back()[1];
  } else {
    runs->push_back({(uint32_t)at, 1});
  }
}

// Notes that every tile of the layer's list has the rank the run gives its
// rule (tiles of rules outside the run keep theirs).
void rules_ranks_known(const Ldtk_RuleCtx& ctx, Ldtk_DocLayer* layer) {
  layer->autoRanks.clear();
  layer->autoRanks.reserve(ctx.rules.size() * 2);
  for (size_t i = 0; i < ctx.rules.size(); ++i) {
    layer->autoRanks.push_back((int32_t)ctx.rules[i]->uid);
    layer->autoRanks.push_back(ctx.ranks[i]);
  }
  layer->autoRanksKnown = true;
}

// True when the layer's list is known to be ordered by the run's ranks.
bool rules_ranks_same(const Ldtk_RuleCtx& ctx, const Ldtk_DocLayer* layer) {
  if (!layer->autoRanksKnown || layer->autoRanks.size() != ctx.rules.size() * 2) return false;
  for (size_t i = 0; i < ctx.rules.size(); ++i) {
    if (layer->autoRanks[i * 2] != (int32_t)ctx.rules[i]->uid || layer->autoRanks[i * 2 + 1] != ctx.ranks[i]) return false;
  }
  return true;
}

// A list read from a file carries no ranks: its tiles take their rules'
// ranks when the list is already in the order those give (a file this
// editor wrote, or one written in the same order), so that the first run
// after loading changes only its area. A list in another order is left
// unknown (the merge then gives every tile of the run's rules its rank and
// sorts the list whole), with the tiles before the first out of order
// already given theirs.
void rules_adopt_ranks(const Ldtk_RuleCtx& ctx, Ldtk_DocLayer* layer) {
  Ldtk_RuleRankOf rankOf;
  rankOf.init(ctx);
  Ldtk_DocTile previous;
  bool first = true;
  for (Ldtk_DocTile& tile : layer->autoTiles) {
    if (const int32_t* rank = rankOf.find(tile.rule)) tile.rank = *rank;
    if (!first && tile_less(tile, previous)) return;
    previous = tile;
    first = false;
  }
  rules_ranks_known(ctx, layer);
}

void rules_add_range(std::vector<std::array<uint32_t, 2>>* runs, size_t first, size_t count) {
  if (count == 0) return;
  if (!runs->empty() && (size_t)runs->back()[0] + runs->back()[1] == first) {
    runs->back()[1] += (uint32_t)count;
  } else {
    runs->push_back({(uint32_t)first, (uint32_t)count});
  }
}

// The cells of a run as spans of rows (both ends included), by row and then
// by column, apart from one another.
struct Rules_Span {
  int64_t y, x0, x1;
};

// Appends the rows of a rectangle of cells (both corners included).
void rules_add_rect_spans(const int64_t area[4], std::vector<Rules_Span>* spans) {
  if (area[2] < area[0]) return;
  for (int64_t y = area[1]; y <= area[3]; ++y) spans->push_back({y, area[0], area[2]});
}

// Whether a cell (by coord, rows `w` wide) lies in the spans.
struct Rules_SpanTest {
  std::vector<std::array<int64_t, 2>> coords;  // each span's first and last coord, ascending

  Rules_SpanTest(const std::vector<Rules_Span>& spans, int64_t w) {
    coords.reserve(spans.size());
    for (const Rules_Span& span : spans) coords.push_back({span.y * w + span.x0, span.y * w + span.x1});
  }
  bool holds(int64_t coord) const {
    auto after = std::upper_bound(coords.begin(), coords.end(), coord,
                                  [](int64_t c, const std::array<int64_t, 2>& span) { return c < span[0]; });
    return after != coords.begin() && coord <= (after - 1)->at(1);
  }
};

// The merge of a run over an area into a list whose kept tiles keep their
// ranks, without walking the list: the area's tiles are found by binary
// search, rank by rank and span by span, the new ones' places likewise, and
// the list's pages that hold them are made again (the rest stay as they
// are). `output` is in tile_less order.
void rules_merge_area(Ldtk_DocLayer* layer, const std::vector<Rules_Span>& spans,
                      const std::pmr::vector<Ldtk_DocTile>& output, Ldtk_TileEdit* edit) {
  auto& tiles = layer->autoTiles;
  const int64_t w = std::max<int64_t>(layer->cWid, 1);
  const size_t n = tiles.size();
  std::vector<std::array<size_t, 2>> removed;  // [first, end) of old positions, ascending
  for (size_t lo = 0; lo < n;) {
    const int32_t rank = tiles[lo].rank;
    const size_t hi = tiles.partition_point(lo, n, [rank](const Ldtk_DocTile& t) { return t.rank <= rank; });
    size_t from = lo;
    for (const Rules_Span& span : spans) {
      const int64_t c0 = span.y * w + span.x0, c1 = span.y * w + span.x1;
      const size_t first = tiles.partition_point(from, hi, [c0](const Ldtk_DocTile& t) { return t.coord < c0; });
      const size_t last = tiles.partition_point(first, hi, [c1](const Ldtk_DocTile& t) { return t.coord <= c1; });
      if (first != last) removed.push_back({first, last});
      from = last;
    }
    lo = hi;
  }
  // Each new tile goes before the first old tile not less than it; those of
  // one place go in together.
  std::vector<Ldtk_TilePages::Insert> inserts;
  size_t search = 0;
  for (size_t k = 0; k < output.size(); ++k) {
    const Ldtk_DocTile& tile = output[k];
    search = tiles.partition_point(search, n, [&tile](const Ldtk_DocTile& t) { return tile_less(t, tile); });
    if (!inserts.empty() && inserts.back().at == search) {
      inserts.back().tiles = {inserts.back().tiles.data(), inserts.back().tiles.size() + 1};
    } else {
      inserts.push_back({search, std::span<const Ldtk_DocTile>(&output[k], 1)});
    }
  }
  // The log: removed runs at their old positions, inserted ones at their
  // new, in the order of the new list (an insert before a removed run that
  // begins at its place).
  int64_t shift = 0;  // new position less old, before the next change
  size_t r = 0;
  for (size_t k = 0; k <= inserts.size(); ++k) {
    const size_t at = k < inserts.size() ? inserts[k].at : SIZE_MAX;
    for (; r < removed.size() && removed[r][0] < at; ++r) {
      for (size_t i = removed[r][0]; i < removed[r][1]; ++i) Ldtk_TileEdit_Add(edit, tiles[i]);
      rules_add_range(&edit->removed, removed[r][0], removed[r][1] - removed[r][0]);
      shift -= (int64_t)(removed[r][1] - removed[r][0]);
    }
    if (k == inserts.size()) break;
    // An insert inside a removed run goes where the run was.
    size_t place = at;
    if (r > 0 && removed[r - 1][1] > at) place = removed[r - 1][1];
    for (const Ldtk_DocTile& tile : inserts[k].tiles) Ldtk_TileEdit_Add(edit, tile);
    rules_add_range(&edit->inserted, (size_t)((int64_t)place + shift), inserts[k].tiles.size());
    shift += (int64_t)inserts[k].tiles.size();
  }
  tiles.splice(removed, inserts);
}

// Puts the run's output (cells in ascending coord) in place of the layer's
// tiles of the spans (of all of them when whole), keeps the list in drawing
// order and logs what changed.
void rules_merge(const Ldtk_RuleCtx& ctx, Ldtk_DocLayer* layer, bool whole, const std::vector<Rules_Span>& spans,
                 std::pmr::vector<Ldtk_DocTile>* output) {
  Ldtk_TilePages& tiles = layer->autoTiles;
  Ldtk_TileEdit edit;
  if (!whole && !layer->autoRanksKnown) rules_adopt_ranks(ctx, layer);
  if (!whole && rules_ranks_same(ctx, layer)) {
    rules_sort_output(output, ctx.rules.size());
    rules_merge_area(layer, spans, *output, &edit);
    layer->autoDirty = true;
    Ldtk_TileLog_Push(&layer->autoLog, std::move(edit));
    return;
  }
  // A list whose order is not known (read in another order) is sorted whole.
  bool ranksKept = layer->autoRanksKnown;
  std::vector<Ldtk_DocTile> kept;
  if (whole) {
    edit.whole = true;
  } else {
    Ldtk_RuleRankOf rankOf;
    rankOf.init(ctx);
    const Rules_SpanTest inside(spans, std::max<int64_t>(layer->cWid, 1));
    kept.reserve(tiles.size());
    size_t i = 0;
    for (const Ldtk_DocTile& old : tiles) {
      if (inside.holds(old.coord)) {
        Ldtk_TileEdit_Add(&edit, old);
        rules_add_run(&edit.removed, i++);
        continue;
      }
      Ldtk_DocTile tile = old;
      const int32_t* rank = rankOf.find(tile.rule);
      if (rank && *rank != tile.rank) {
        tile.rank = *rank;
        ranksKept = false;
      }
      kept.push_back(tile);
      ++i;
    }
  }
  // The kept tiles are in order unless their ranks changed: the new ones
  // are sorted and merged in (no new tile equals a kept one, their cells
  // differ); otherwise the whole list is sorted.
  rules_sort_output(output, ctx.rules.size());
  if (ranksKept && !whole) {
    std::vector<Ldtk_DocTile> list;
    list.reserve(kept.size() + output->size());
    size_t a = 0, b = 0;
    while (a < kept.size() || b < output->size()) {
      if (b < output->size() && (a == kept.size() || tile_less((*output)[b], kept[a]))) {
        Ldtk_TileEdit_Add(&edit, (*output)[b]);
        rules_add_run(&edit.inserted, list.size());
        list.push_back((*output)[b++]);
      } else {
        list.push_back(kept[a++]);
      }
    }
    tiles.assign(list);
  } else if (whole) {
    tiles.assign(*output);
  } else {
    kept.insert(kept.end(), output->begin(), output->end());
    std::sort(kept.begin(), kept.end(), tile_less);
    tiles.assign(kept);
    edit.whole = true;
  }
  layer->autoDirty = true;
  Ldtk_TileLog_Push(&layer->autoLog, std::move(edit));
  rules_ranks_known(ctx, layer);
}

// How far around a changed cell tiles may change: 4 cells, or the half
// size of the layer's largest pattern when that reaches further (a cell's
// tiles read the cells its patterns cover, nothing further).
int64_t rules_grow(const Ldtk_Doc* doc, const Ldtk_DocLayer* layer) {
  int64_t grow = RULE_RUN_GROW;
  if (const Ldtk_LayerDefCache* def = rules_def(doc, layer)) {
    for (const Ldtk_RuleGroupCache& group : def->ruleGroups)
      for (const Ldtk_RuleCache& rule : group.rules) grow = std::max<int64_t>(grow, rule.size / 2);
  }
  return grow;
}

// The area of a run: the layer, or the rectangle grown and clamped to it.
void rules_area(const Ldtk_Doc* doc, const Ldtk_DocLayer* layer, bool whole, int64_t x0, int64_t y0, int64_t x1,
                int64_t y1, int64_t area[4]) {
  area[0] = area[1] = 0;
  area[2] = layer->cWid - 1;
  area[3] = layer->cHei - 1;
  if (whole) return;
  const int64_t grow = rules_grow(doc, layer);
  area[0] = std::max<int64_t>(x0 - grow, 0);
  area[1] = std::max<int64_t>(y0 - grow, 0);
  area[2] = std::min<int64_t>(x1 + grow, layer->cWid - 1);
  area[3] = std::min<int64_t>(y1 + grow, layer->cHei - 1);
}

// The run of ldtk_rules_run, at once, over the spans (`area` is their
// bounding box, the whole layer when whole).
void rules_run_now(Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer, bool whole, const int64_t area[4],
                   const std::vector<Rules_Span>& spans) {
  const Ldtk_DocLayer* source = Ldtk_RuleSource(doc, level, layer);
  if (!source) {
    if (!layer->autoTiles.empty()) {
      layer->autoTiles.clear();
      layer->autoDirty = true;
      Ldtk_TileEdit edit;
      edit.whole = true;
      Ldtk_TileLog_Push(&layer->autoLog, std::move(edit));
    }
    return;
  }
  Arena arena{};
  arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;
  if (!Arena_Reserve(&arena, LDTK_DOC_ARENA_BLOCK)) return;
  {
    ArenaResource memory(&arena);
    Ldtk_RuleCtx ctx(&memory);
    // A cell's patterns read at most rules_grow cells around it.
    const int64_t grow = rules_grow(doc, layer);
    const int64_t region[4] = {area[0] - grow, area[1] - grow, area[2] + grow, area[3] + grow};
    rule_ctx_init(&ctx, doc, level, layer, source, whole ? nullptr : region);
    std::pmr::vector<Ldtk_DocTile> output(&memory);
    std::pmr::vector<Ldtk_DocTile> cell(&memory);
    if (whole) {
      rules_run_rows(ctx, area[0], area[2], area[1], area[3] + 1, &output, &cell);
    } else {
      for (const Rules_Span& span : spans) rules_run_rows(ctx, span.x0, span.x1, span.y, span.y + 1, &output, &cell);
    }
    rules_merge(ctx, layer, whole, spans, &output);
  }
  Arena_Destroy(&arena);
}

void rules_run_rect(Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer, bool whole, const int64_t area[4]) {
  std::vector<Rules_Span> spans;
  if (!whole) rules_add_rect_spans(area, &spans);
  rules_run_now(doc, level, layer, whole, area, spans);
}

}  // namespace

// A run over a large area left to run row by row over several frames. It
// knows its layer by the JSON objects of its level and layer instance (never
// freed while the document lives), so it finds the layer again after the
// document's lists moved, and gives up when the layer is gone.
struct Ldtk_RuleJob {
  const LdtkJson* levelKey = nullptr;
  const LdtkJson* layerKey = nullptr;
  bool whole = false;
  int64_t area[4] = {0, 0, -1, -1};
  int64_t cWid = 0, cHei = 0;
  int64_t defsVersion = 0;
  // The output of each row of the area, sorted by rank, with where each
  // rank's tiles start; `done` marks the rows made since the cells they read
  // last changed.
  std::vector<std::pmr::vector<Ldtk_DocTile>> rows;
  std::vector<std::vector<uint32_t>> rowStarts;
  std::vector<uint8_t> done;
  size_t left = 0;  // rows not done
  // Once every row is made, the layer's new list is merged from its kept
  // tiles and the rows a slice a frame too, then swapped in; it starts over
  // when the list or the rows change meanwhile.
  struct Assembly {
    std::optional<Ldtk_TilePages> tiles;
    uint64_t version = 0;  // of the layer's autoLog when it began
    size_t old = 0;        // next tile of the layer's list
    size_t oldPage = 0;    // the page that holds it, when it is there
    size_t rank = 0, row = 0, offset = 0;  // next tile of the rows
    Ldtk_TileEdit edit;
    Ldtk_RuleRankOf rankOf;
  };
  std::optional<Assembly> assembly;
  // The context, built again when the cells or the records it points at
  // changed.
  Arena arena{};
  ArenaResource memory{&arena};
  std::optional<Ldtk_RuleCtx> ctx;
  bool ctxStale = true;

  ~Ldtk_RuleJob() {
    ctx.reset();
    Arena_Destroy(&arena);
  }
};

struct Ldtk_RuleJobs {
  std::vector<std::unique_ptr<Ldtk_RuleJob>> jobs;
};

void ldtk_rule_jobs_free(Ldtk_RuleJobs* jobs) { delete jobs; }

namespace {

Ldtk_RuleJob* rules_job_of(Ldtk_Doc* doc, const Ldtk_DocLayer* layer) {
  if (!doc->ruleJobs) return nullptr;
  for (auto& job : doc->ruleJobs->jobs) {
    if (job->layerKey == layer->instance) return job.get();
  }
  return nullptr;
}

// Every row of the job to be made again over `area`.
void rules_job_reset(Ldtk_RuleJob* job, const Ldtk_DocLayer* layer, bool whole, const int64_t area[4]) {
  job->whole = whole;
  std::copy(area, area + 4, job->area);
  job->cWid = layer->cWid;
  job->cHei = layer->cHei;
  const size_t count = (size_t)std::max<int64_t>(area[3] - area[1] + 1, 0);
  job->rows.clear();
  job->rows.resize(count);
  job->rowStarts.assign(count, {});
  job->assembly.reset();
  job->done.assign(count, 0);
  job->left = count;
  job->ctxStale = true;
}

// Rows first..last of the job are to be made again.
void rules_job_redo(Ldtk_RuleJob* job, int64_t first, int64_t last) {
  first = std::max(first, job->area[1]);
  last = std::min(last, job->area[3]);
  for (int64_t y = first; y <= last; ++y) {
    const size_t row = (size_t)(y - job->area[1]);
    if (job->done[row]) {
      job->done[row] = 0;
      job->rows[row].clear();
      job->rowStarts[row].clear();
      ++job->left;
    }
  }
  job->assembly.reset();
  job->ctxStale = true;
}

// The job's level and layer records, or false when they are gone.
bool rules_job_find(Ldtk_Doc* doc, const Ldtk_RuleJob& job, Ldtk_DocLevel** level, Ldtk_DocLayer** layer) {
  for (Ldtk_DocLevel& lv : doc->levels) {
    if (lv.level != job.levelKey) continue;
    for (Ldtk_DocLayer& ly : lv.layers) {
      if (ly.instance != job.layerKey) continue;
      *level = &lv;
      *layer = &ly;
      return true;
    }
  }
  return false;
}

// Queues a run (or folds it into the layer's queued one); false when it
// must run at once instead.
bool rules_queue(Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer, bool whole, const int64_t area[4]) {
  Ldtk_RuleJob* job = rules_job_of(doc, layer);
  const int64_t cells = std::max<int64_t>(area[2] - area[0] + 1, 0) * std::max<int64_t>(area[3] - area[1] + 1, 0);
  if (!job && (doc->ruleDeferCells <= 0 || cells <= doc->ruleDeferCells)) return false;
  if (!Ldtk_RuleSource(doc, level, layer) || area[2] < area[0] || area[3] < area[1]) {
    // Nothing to spread over frames: the queued rows are made anew at once.
    if (job) rules_job_redo(job, area[1], area[3]);
    return false;
  }
  if (!job) {
    if (!doc->ruleJobs) doc->ruleJobs.reset(new Ldtk_RuleJobs());
    doc->ruleJobs->jobs.push_back(std::make_unique<Ldtk_RuleJob>());
    job = doc->ruleJobs->jobs.back().get();
    job->levelKey = level->level;
    job->layerKey = layer->instance;
    job->arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;
    rules_job_reset(job, layer, whole, area);
    return true;
  }
  const bool inside = area[0] >= job->area[0] && area[1] >= job->area[1] && area[2] <= job->area[2] &&
                      area[3] <= job->area[3];
  if (whole || job->cWid != layer->cWid || job->cHei != layer->cHei) {
    // The whole layer (after a resize the queued area means nothing).
    int64_t all[4];
    rules_area(doc, layer, true, 0, 0, 0, 0, all);
    rules_job_reset(job, layer, true, all);
    return true;
  }
  // The rows of the queued run that may see the changed cells are made
  // again; a run reaching past the queued area also runs at once there.
  rules_job_redo(job, area[1], area[3]);
  return inside;
}

// Finds the job's records and builds its context when it must; false when
// the job is to be dropped. `built` tells that the context was built (a pass
// over the cells: work of the frame's slice).
bool rules_job_ready(Ldtk_Doc* doc, Ldtk_RuleJob* job, Ldtk_DocLevel** level, Ldtk_DocLayer** layer, bool* built) {
  if (!rules_job_find(doc, *job, level, layer)) return false;
  if (job->cWid != (*layer)->cWid || job->cHei != (*layer)->cHei) {
    int64_t all[4];
    rules_area(doc, *layer, true, 0, 0, 0, 0, all);
    rules_job_reset(job, *layer, true, all);
  }
  if (job->defsVersion != doc->defsVersion) {
    rules_job_redo(job, job->area[1], job->area[3]);
    job->defsVersion = doc->defsVersion;
  }
  const Ldtk_DocLayer* source = Ldtk_RuleSource(doc, *level, *layer);
  if (!source) return false;
  if (job->ctx && (job->ctx->level != *level || job->ctx->layer != *layer || job->ctx->source != source)) {
    job->ctxStale = true;
  }
  if (job->ctxStale) {
    job->ctx.reset();
    Arena_Destroy(&job->arena);
    job->arena = Arena{};
    job->arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;
    if (!Arena_Reserve(&job->arena, LDTK_DOC_ARENA_BLOCK)) return false;
    job->ctx.emplace(&job->memory);
    rule_ctx_init(&*job->ctx, doc, *level, *layer, source);
    job->ctxStale = false;
    *built = true;
  }
  return true;
}

// Merges a finished job into its layer at once (the rows concatenated: a
// stable sort by rank of them is that of the cells in order).
void rules_job_merge(Ldtk_Doc* doc, Ldtk_RuleJob* job, Ldtk_DocLevel* level, Ldtk_DocLayer* layer) {
  job->assembly.reset();
  size_t total = 0;
  for (const auto& row : job->rows) total += row.size();
  std::pmr::vector<Ldtk_DocTile> output(&job->memory);
  output.reserve(total);
  for (auto& row : job->rows) {
    output.insert(output.end(), row.begin(), row.end());
    row = std::pmr::vector<Ldtk_DocTile>();
  }
  std::vector<Rules_Span> spans;
  rules_add_rect_spans(job->area, &spans);
  rules_merge(*job->ctx, layer, job->whole, spans, &output);
  level->dirty = true;
  Ldtk_Doc_MarkLogged(doc);
}

// One slice of the merge of a finished job (what rules_merge does, kept
// tiles and rows taken in drawing order); true when the new list is in
// place. False with `fallback` set when a kept tile's rank changes (the
// list is then sorted whole, by rules_job_merge).
bool rules_job_assemble(Ldtk_Doc* doc, Ldtk_RuleJob* job, Ldtk_DocLevel* level, Ldtk_DocLayer* layer,
                        std::chrono::steady_clock::time_point limit, bool* fallback) {
  const Ldtk_RuleCtx& ctx = *job->ctx;
  const auto& tiles = layer->autoTiles;
  if (job->assembly && job->assembly->version != layer->autoLog.version) job->assembly.reset();
  if (!job->assembly) {
    job->assembly.emplace();
    Ldtk_RuleJob::Assembly& a = *job->assembly;
    a.tiles.emplace(tiles.resource());
    a.version = layer->autoLog.version;
    if (job->whole) a.old = tiles.size();  // every old tile goes
    a.rankOf.init(ctx);
  }
  Ldtk_RuleJob::Assembly& a = *job->assembly;
  const size_t rankCount = ctx.rules.size();
  const int64_t w = std::max<int64_t>(layer->cWid, 1);
  // The next row tile, nil when every one is taken.
  auto next_out = [&]() -> const Ldtk_DocTile* {
    while (a.rank < rankCount) {
      while (a.row < job->rows.size()) {
        const std::vector<uint32_t>& starts = job->rowStarts[a.row];
        if (a.offset < starts[a.rank + 1] - starts[a.rank]) return &job->rows[a.row][starts[a.rank] + a.offset];
        ++a.row;
        a.offset = 0;
      }
      ++a.rank;
      a.row = 0;
    }
    return nullptr;
  };
  size_t emitted = 0;
  for (;;) {
    if ((++emitted & 4095) == 0 && std::chrono::steady_clock::now() >= limit) return false;
    // The next kept tile of the layer's list; those of the area go.
    const Ldtk_DocTile* kept = nullptr;
    while (a.old < tiles.size()) {
      if (a.oldPage >= tiles.page_count() || a.old < tiles.page_start(a.oldPage) ||
          a.old >= tiles.page_start(a.oldPage) + tiles.page(a.oldPage).size())
        a.oldPage = tiles.page_of(a.old);
      const Ldtk_DocTile& tile = tiles.page(a.oldPage)[a.old - tiles.page_start(a.oldPage)];
      const int64_t cx = tile.coord % w, cy = tile.coord / w;
      if (cx >= job->area[0] && cx <= job->area[2] && cy >= job->area[1] && cy <= job->area[3]) {
        Ldtk_TileEdit_Add(&a.edit, tile);
        rules_add_run(&a.edit.removed, a.old);
        ++a.old;
        continue;
      }
      const int32_t* rank = a.rankOf.find(tile.rule);
      if (rank && *rank != tile.rank) {
        *fallback = true;
        return false;
      }
      kept = &tile;
      break;
    }
    const Ldtk_DocTile* out = next_out();
    if (!kept && !out) break;
    if (kept && (!out || tile_less(*kept, *out))) {
      a.tiles->push_back(*kept);
      ++a.old;
    } else {
      Ldtk_TileEdit_Add(&a.edit, *out);
      rules_add_run(&a.edit.inserted, a.tiles->size());
      a.tiles->push_back(*out);
      ++a.offset;
    }
  }
  Ldtk_TileEdit edit = std::move(a.edit);
  // A change of most of the list is told as a whole one: indexing it again
  // costs less than following it.
  size_t moved = 0;
  for (const auto& run : edit.removed) moved += run[1];
  for (const auto& run : edit.inserted) moved += run[1];
  if (job->whole || moved > a.tiles->size() / 2) {
    edit = Ldtk_TileEdit{};
    edit.whole = true;
  }
  layer->autoTiles.swap(*a.tiles);
  job->assembly.reset();
  rules_ranks_known(ctx, layer);
  layer->autoDirty = true;
  Ldtk_TileLog_Push(&layer->autoLog, std::move(edit));
  level->dirty = true;
  Ldtk_Doc_MarkLogged(doc);
  return true;
}

void rules_job_drop(Ldtk_Doc* doc, size_t index) {
  doc->ruleJobs->jobs.erase(doc->ruleJobs->jobs.begin() + (ptrdiff_t)index);
}

}  // namespace

void ldtk_rules_run(Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer, bool whole, int64_t x0, int64_t y0,
                    int64_t x1, int64_t y1) {
  int64_t area[4];
  rules_area(doc, layer, whole, x0, y0, x1, y1, area);
  if (rules_queue(doc, level, layer, whole, area)) return;
  rules_run_rect(doc, level, layer, whole, area);
}

namespace {

// One run of a dependent layer over the union of the boxes' areas.
void rules_run_boxes(Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer, std::span<const Ldtk_CellBox> boxes) {
  // The rows of each box's area, then merged row by row.
  std::vector<Rules_Span> spans;
  int64_t bounds[4] = {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
  for (const Ldtk_CellBox& box : boxes) {
    int64_t area[4];
    rules_area(doc, layer, false, box.x0, box.y0, box.x1, box.y1, area);
    if (area[2] < area[0] || area[3] < area[1]) continue;
    rules_add_rect_spans(area, &spans);
    bounds[0] = std::min(bounds[0], area[0]);
    bounds[1] = std::min(bounds[1], area[1]);
    bounds[2] = std::max(bounds[2], area[2]);
    bounds[3] = std::max(bounds[3], area[3]);
  }
  std::sort(spans.begin(), spans.end(),
            [](const Rules_Span& a, const Rules_Span& b) { return a.y != b.y ? a.y < b.y : a.x0 < b.x0; });
  size_t kept = 0;
  int64_t cells = 0;
  for (const Rules_Span& span : spans) {
    if (kept > 0 && spans[kept - 1].y == span.y && span.x0 <= spans[kept - 1].x1 + 1) {
      spans[kept - 1].x1 = std::max(spans[kept - 1].x1, span.x1);
    } else {
      spans[kept++] = span;
    }
  }
  spans.resize(kept);
  for (const Rules_Span& span : spans) cells += span.x1 - span.x0 + 1;
  // A layer with a queued run, or an area the queue takes, runs box by box
  // as the queue joins them.
  if (rules_job_of(doc, layer) || (doc->ruleDeferCells > 0 && cells > doc->ruleDeferCells)) {
    for (const Ldtk_CellBox& box : boxes) ldtk_rules_run(doc, level, layer, false, box.x0, box.y0, box.x1, box.y1);
    return;
  }
  if (spans.empty()) {
    // Nothing of the layer is touched: the run of an empty area.
    if (!boxes.empty()) ldtk_rules_run(doc, level, layer, false, boxes[0].x0, boxes[0].y0, boxes[0].x1, boxes[0].y1);
    return;
  }
  rules_run_now(doc, level, layer, false, bounds, spans);
}

}  // namespace

void Ldtk_Doc_DeferRules(Ldtk_Doc* doc, int64_t cells) { doc->ruleDeferCells = cells; }

bool Ldtk_Doc_RulesPending(const Ldtk_Doc* doc) { return doc->ruleJobs && !doc->ruleJobs->jobs.empty(); }

double Ldtk_Doc_RulesProgress(const Ldtk_Doc* doc) {
  if (!Ldtk_Doc_RulesPending(doc)) return 1;
  size_t rows = 0, left = 0;
  for (const auto& job : doc->ruleJobs->jobs) {
    rows += job->rows.size();
    left += job->left;
  }
  return rows ? double(rows - left) / double(rows) : 1;
}

bool Ldtk_Doc_StepRules(Ldtk_Doc* doc, double seconds) {
  if (!Ldtk_Doc_RulesPending(doc)) return false;
  const auto start = std::chrono::steady_clock::now();
  const auto limit = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
  bool worked = false;
  auto& jobs = doc->ruleJobs->jobs;
  for (size_t j = 0; j < jobs.size();) {
    Ldtk_RuleJob* job = jobs[j].get();
    Ldtk_DocLevel* level = nullptr;
    Ldtk_DocLayer* layer = nullptr;
    if (!rules_job_ready(doc, job, &level, &layer, &worked)) {
      rules_job_drop(doc, j);
      continue;
    }
    if (job->left == 0) {
      bool fallback = false;
      if (rules_job_assemble(doc, job, level, layer, limit, &fallback)) {
        rules_job_drop(doc, j);
      } else if (fallback) {
        rules_job_merge(doc, job, level, layer);
        rules_job_drop(doc, j);
      } else {
        return true;
      }
      worked = true;
      continue;
    }
    std::pmr::vector<Ldtk_DocTile> cell(&job->memory);
    for (size_t row = 0; row < job->rows.size() && job->left > 0; ++row) {
      if (job->done[row]) continue;
      if (worked && std::chrono::steady_clock::now() >= limit) return true;
      const int64_t y = job->area[1] + (int64_t)row;
      rules_run_rows(*job->ctx, job->area[0], job->area[2], y, y + 1, &job->rows[row], &cell);
      // By rank, each rank's tiles in cell order, so that the merge takes
      // them rank by rank.
      const size_t rankCount = job->ctx->rules.size();
      rules_sort_output(&job->rows[row], rankCount);
      std::vector<uint32_t>& starts = job->rowStarts[row];
      starts.assign(rankCount + 1, 0);
      for (const Ldtk_DocTile& tile : job->rows[row]) ++starts[(size_t)tile.rank + 1];  // ranks are 0 .. count - 1
      for (size_t r = 1; r <= rankCount; ++r) starts[r] += starts[r - 1];
      job->done[row] = 1;
      --job->left;
      worked = true;
    }
    if (std::chrono::steady_clock::now() >= limit) return true;
  }
  return Ldtk_Doc_RulesPending(doc);
}

void Ldtk_Doc_FinishRules(Ldtk_Doc* doc) {
  while (Ldtk_Doc_RulesPending(doc)) Ldtk_Doc_StepRules(doc, 1e9);
}

void Ldtk_Doc_ApplyRules(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  const Ldtk_CellBox box{x0, y0, x1, y1};
  Ldtk_Doc_ApplyRulesBoxes(doc, level, layer, std::span<const Ldtk_CellBox>(&box, 1));
}

void Ldtk_Doc_ApplyRulesBoxes(Ldtk_Doc* doc, int64_t level, int64_t layer, std::span<const Ldtk_CellBox> boxes) {
  if (boxes.empty()) return;
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  const Ldtk_DocLayer* changed = &lv->layers[(size_t)layer];
  const Ldtk_LayerDefCache* changedDef = rules_def(doc, changed);
  if (!changedDef) return;
  std::vector<Ldtk_DocLayer*> dependents;
  for (Ldtk_DocLayer& other : lv->layers) {
    const Ldtk_LayerDefCache* def = rules_def(doc, &other);
    if (!def) continue;
    if (Ldtk_RuleSource(doc, lv, &other) == changed || def->autoTilesKilledByOtherLayerUid == changedDef->uid) {
      dependents.push_back(&other);
    }
  }
  for (Ldtk_DocLayer* dependent : dependents) {
    if (boxes.size() == 1) {
      ldtk_rules_run(doc, lv, dependent, false, boxes[0].x0, boxes[0].y0, boxes[0].x1, boxes[0].y1);
    } else {
      rules_run_boxes(doc, lv, dependent, boxes);
    }
  }
  if (!dependents.empty()) {
    lv->dirty = true;
    Ldtk_Doc_MarkLogged(doc);
  }
}

void Ldtk_Doc_ApplyRulesFull(Ldtk_Doc* doc, int64_t level) {
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    if (level >= 0 && (int64_t)l != level) continue;
    Ldtk_DocLevel& lv = doc->levels[l];
    for (Ldtk_DocLayer& layer : lv.layers) {
      const Ldtk_LayerDefCache* def = rules_def(doc, &layer);
      if (!def) continue;
      const bool rules = def->type == LdtkLayerType::AutoLayer ||
                         (def->type == LdtkLayerType::IntGrid && (def->tilesetDefUid >= 0 || !layer.autoTiles.empty()));
      if (!rules) continue;
      ldtk_rules_run(doc, &lv, &layer, true, 0, 0, 0, 0);
      lv.dirty = true;
    }
  }
  Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_RulesChanged(Ldtk_Doc* doc, int64_t defUid) {
  Ldtk_Doc_RefreshDefs(doc);
  for (Ldtk_DocLevel& lv : doc->levels) {
    for (Ldtk_DocLayer& layer : lv.layers) {
      const Ldtk_LayerDefCache* def = rules_def(doc, &layer);
      if (!def || (def->uid != defUid && def->autoSourceLayerDefUid != defUid)) continue;
      ldtk_rules_run(doc, &lv, &layer, true, 0, 0, 0, 0);
      lv.dirty = true;
    }
  }
  Ldtk_Doc_Mark(doc);
}
