#include "engine/ldtk_doc/ldtk_rules.h"

#include <algorithm>
#include <cmath>

// libnoise's gradient table (a public-domain data header of libnoise-dev).
#include <libnoise/vectortable.h>

#include "engine/base/numbers.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"

const double (&LDTK_PERLIN_GRADIENTS)[256][4] = *reinterpret_cast<const double(*)[256][4]>(noise::g_randomVectors);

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

void rule_count(Ldtk_RuleCtx* ctx, int32_t key, int64_t x, int64_t y) {
  int32_t*& blocks = ctx->chunks[key];
  if (!blocks) {
    const size_t count = (size_t)(ctx->chunkCols * ctx->chunkRows);
    blocks = static_cast<int32_t*>(ctx->allocator->allocate(count * sizeof(int32_t), alignof(int32_t)));
    std::fill(blocks, blocks + count, 0);
  }
  ++blocks[(size_t)(x / RULE_BLOCK + ctx->chunkCols * (y / RULE_BLOCK))];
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
                   const Ldtk_DocLayer* source) {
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
    // Runs of equal values count into the same key: its group is looked up
    // once per run.
    int32_t last = 0, lastGroup = 0;
    for (int64_t y = 0; y < source->cHei && !source->intGrid.empty(); ++y) {
      for (int64_t x = 0; x < source->cWid; ++x) {
        const int32_t v = source->intGrid[(size_t)(x + source->cWid * y)];
        if (v == 0) continue;
        if (v != last) {
          last = v;
          lastGroup = 0;
          if (v <= 999) {
            const Ldtk_IntGridValueCache* def = rules_value_def(ctx->sourceDef, v);
            // Group keys (uid + 1) x 1000 that do not fit a pattern value match nothing.
            if (def && def->groupUid >= 0 && def->groupUid < INT32_MAX / 1000 - 1) {
              lastGroup = (int32_t)((def->groupUid + 1) * 1000);
            }
          }
        }
        rule_count(ctx, v, x, y);
        if (lastGroup) rule_count(ctx, lastGroup, x, y);
      }
    }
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

void ldtk_rules_run(Ldtk_Doc* doc, Ldtk_DocLevel* level, Ldtk_DocLayer* layer, bool whole, int64_t x0, int64_t y0,
                    int64_t x1, int64_t y1) {
  const Ldtk_DocLayer* source = Ldtk_RuleSource(doc, level, layer);
  if (!source) {
    if (!layer->autoTiles.empty()) {
      layer->autoTiles.clear();
      layer->autoDirty = true;
    }
    return;
  }
  Arena arena{};
  arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;
  if (!Arena_Reserve(&arena, LDTK_DOC_ARENA_BLOCK)) return;
  {
    ArenaResource memory(&arena);
    Ldtk_RuleCtx ctx(&memory);
    rule_ctx_init(&ctx, doc, level, layer, source);
    int64_t ax0 = 0, ay0 = 0, ax1 = layer->cWid - 1, ay1 = layer->cHei - 1;
    if (!whole) {
      ax0 = std::max<int64_t>(x0 - RULE_RUN_GROW, 0);
      ay0 = std::max<int64_t>(y0 - RULE_RUN_GROW, 0);
      ax1 = std::min<int64_t>(x1 + RULE_RUN_GROW, layer->cWid - 1);
      ay1 = std::min<int64_t>(y1 + RULE_RUN_GROW, layer->cHei - 1);
    }
    std::pmr::vector<Ldtk_DocTile> output(&memory);
    std::pmr::vector<Ldtk_DocTile> cell(&memory);
    const bool opaqueTable = ctx.tileset && !ctx.tileset->opaque.empty();
    for (int64_t y = ay0; y <= ay1; ++y) {
      for (int64_t x = ax0; x <= ax1; ++x) {
        cell.clear();
        bool stop = false;
        for (size_t i = 0; i < ctx.rules.size() && !stop; ++i) {
          const Ldtk_RuleCache* rule = ctx.rules[i];
          if (!rules_relevant_fast(&ctx, i, x, y) || !rules_cell_test(rule, x, y)) continue;
          const size_t mark = cell.size();
          const int32_t rank = ctx.ranks[i];
          bool matched = false, bits = false;
          if (rule_matches(&ctx, rule, x, y, 1, 1)) {
            bits |= rule_add_tiles(&ctx, rule, rank, x, y, 0, &cell);
            matched = true;
          }
          if (rule->flipX && (!matched || !rule->breakOnMatch) && rule_matches(&ctx, rule, x, y, -1, 1)) {
            bits |= rule_add_tiles(&ctx, rule, rank, x, y, 1, &cell);
            matched = true;
          }
          if (rule->flipY && (!matched || !rule->breakOnMatch) && rule_matches(&ctx, rule, x, y, 1, -1)) {
            bits |= rule_add_tiles(&ctx, rule, rank, x, y, 2, &cell);
            matched = true;
          }
          if (rule->flipX && rule->flipY && (!matched || !rule->breakOnMatch) && rule_matches(&ctx, rule, x, y, -1, -1)) {
            bits |= rule_add_tiles(&ctx, rule, rank, x, y, 3, &cell);
          }
          if (!bits) continue;
          // Once the cell is stopped later rules add nothing, so the loop
          // ends here rather than adding and cutting their tiles.
          if (rule->breakOnMatch) {
            stop = true;
          } else if (opaqueTable && rule->tileRandomXMin == 0 && rule->tileRandomXMax == 0 && rule->tileRandomYMin == 0 &&
                     rule->tileRandomYMax == 0 && rule->tileXOffset == 0 && rule->tileYOffset == 0 && rule->alpha >= 1) {
            for (size_t t = mark; t < cell.size() && !stop; ++t) stop = ldtk_tile_opaque(ctx.tileset, cell[t].t);
          }
        }
        for (size_t t = 0; t < cell.size(); ++t) cell[t].seq = (int32_t)t;
        output.insert(output.end(), cell.begin(), cell.end());
      }
    }
    auto& tiles = layer->autoTiles;
    bool ranksKept = true;
    if (whole) {
      tiles.clear();
    } else {
      std::unordered_map<int32_t, int32_t> rankOf;
      for (size_t i = 0; i < ctx.rules.size(); ++i) rankOf[(int32_t)ctx.rules[i]->uid] = ctx.ranks[i];
      const int64_t w = std::max<int64_t>(layer->cWid, 1);
      size_t kept = 0;
      int32_t lastRule = 0;
      const int32_t* lastRank = nullptr;  // the rank of lastRule, nil when not in the run
      bool lastKnown = false;
      for (size_t i = 0; i < tiles.size(); ++i) {
        const int64_t cx = tiles[i].coord % w, cy = tiles[i].coord / w;
        if (cx >= ax0 && cx <= ax1 && cy >= ay0 && cy <= ay1) continue;
        Ldtk_DocTile tile = tiles[i];
        if (!lastKnown || tile.rule != lastRule) {
          const auto rank = rankOf.find(tile.rule);
          lastRule = tile.rule;
          lastRank = rank != rankOf.end() ? &rank->second : nullptr;
          lastKnown = true;
        }
        if (lastRank && *lastRank != tile.rank) {
          tile.rank = *lastRank;
          ranksKept = false;
        }
        tiles[kept++] = tile;
      }
      tiles.resize(kept);
    }
    // The kept tiles are in order unless their ranks changed: the new ones
    // are sorted and merged in; otherwise the whole list is sorted.
    rules_sort_output(&output, ctx.rules.size());
    const size_t middle = tiles.size();
    tiles.insert(tiles.end(), output.begin(), output.end());
    if (ranksKept) {
      std::inplace_merge(tiles.begin(), tiles.begin() + (ptrdiff_t)middle, tiles.end(), tile_less);
    } else {
      std::sort(tiles.begin(), tiles.end(), tile_less);
    }
    layer->autoDirty = true;
  }
  Arena_Destroy(&arena);
}

void Ldtk_Doc_ApplyRules(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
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
  for (Ldtk_DocLayer* dependent : dependents) ldtk_rules_run(doc, lv, dependent, false, x0, y0, x1, y1);
  if (!dependents.empty()) {
    lv->dirty = true;
    Ldtk_Doc_Mark(doc);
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
