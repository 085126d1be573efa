/*
 * Edits the auto-rule groups and rules kept in the document's JSON under
 * defs.layers[].autoRuleGroups[].rules. Groups and rules are located by uid with a linear scan
 * over every layer definition. Each edit then changes the JSON arrays at the position that scan
 * returned, with no other document call in between. Edits that change tiles end with
 * Ldtk_Doc_RulesChanged for the owning layer definition. The color and icon setters only call
 * Ldtk_Doc_Mark, and adding a group refreshes the definitions without a re-run. Copies and pastes
 * pass every rule through ldtk_rule_remap, so each copied rule gets a fresh uid.
 */
#include "engine/ldtk_doc/ldtk_rules_edit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// Returns the array under `key`. When the key is absent or holds a non-array value, a new empty
// array is stored in its place, so callers can push or insert without checks.
LdtkJson* array_at(LdtkJson* object, std::string_view key, Ldtk_Doc* doc) {
  LdtkJson* list = LdtkJson_Get(object, key);
  if (list && list->kind == LdtkJson_Kind::Array) return list;
  list = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  LdtkJson_Set(object, key, list, &doc->allocator);
  return list;
}

// Compares pointers, not contents. Gives -1 when `list` is nil or does not hold `item`.
int64_t find_index(const LdtkJson* list, const LdtkJson* item) {
  for (size_t i = 0; list && i < list->items.size(); ++i) {
    if (list->items[i] == item) return (int64_t)i;
  }
  return -1;
}

// Nil or non-number nodes read as 0. Numbers are truncated toward zero through int64 before
// narrowing to int32.
int32_t as_i32(const LdtkJson* node) {
  return node && node->kind == LdtkJson_Kind::Number ? (int32_t)(int64_t)node->number : 0;
}

}  // namespace

// Layers are scanned in definition order and groups in list order, and the first uid match wins.
// The index is the group's position within its own layer's list. A default-constructed result (nil
// group) means not found, which every caller tests before editing.
Ldtk_RuleGroupFound Ldtk_Doc_FindRuleGroup(const Ldtk_Doc* doc, int64_t groupUid) {
  for (const LdtkJson* layer : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "layers")) {
    const std::span<LdtkJson* const> groups = LdtkJson_Arr(layer, "autoRuleGroups");
    for (size_t i = 0; i < groups.size(); ++i) {
      if (ldtk_uid_of(groups[i]) == groupUid) return {(int64_t)i, groups[i], ldtk_uid_of(layer)};
    }
  }
  return {};
}

// Same scan one level deeper. The index is the rule's position in its group's "rules" array, and a
// nil group means the uid is unknown.
Ldtk_RulePlace ldtk_rule_place(const Ldtk_Doc* doc, int64_t ruleUid) {
  for (const LdtkJson* layer : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "layers")) {
    for (LdtkJson* group : LdtkJson_Arr(layer, "autoRuleGroups")) {
      const std::span<LdtkJson* const> rules = LdtkJson_Arr(group, "rules");
      for (size_t i = 0; i < rules.size(); ++i) {
        if (ldtk_uid_of(rules[i]) == ruleUid) return {ldtk_uid_of(layer), group, (int64_t)i};
      }
    }
  }
  return {};
}

Ldtk_RuleFound Ldtk_Doc_FindRule(const Ldtk_Doc* doc, int64_t ruleUid) {
  const Ldtk_RulePlace place = ldtk_rule_place(doc, ruleUid);
  if (!place.group) return {};
  // The index was just produced by the scan over this same array, so the subscript stays in range.
  return {place.layerUid, LdtkJson_Arr(place.group, "rules")[(size_t)place.index], place.group};
}

// Nil when no layer definition object has this uid. Otherwise this may create an empty
// "autoRuleGroups" array on the definition.
LdtkJson* ldtk_layer_groups(Ldtk_Doc* doc, int64_t layerUid) {
  LdtkJson* layer = layer_def_obj(doc, layerUid).second;
  return layer ? array_at(layer, "autoRuleGroups", doc) : nullptr;
}

// Collects the distinct IntGrid values the group's patterns refer to, in order of first
// appearance. Negative pattern cells count by their magnitude, while 0 and LDTK_RULE_ANY_VALUE are
// skipped. For example, cells 0, -3, 1, 3 give {3, 1}.
std::pmr::vector<int32_t> Ldtk_Doc_RuleGroupValues(const Ldtk_Doc* doc, int64_t groupUid,
                                                   std::pmr::memory_resource* allocator) {
  std::pmr::vector<int32_t> out(allocator);
  for (const LdtkJson* rule : LdtkJson_Arr(Ldtk_Doc_FindRuleGroup(doc, groupUid).group, "rules")) {
    for (const LdtkJson* cell : LdtkJson_Arr(rule, "pattern")) {
      const int32_t v = std::abs(as_i32(cell));
      if (v == 0 || v == LDTK_RULE_ANY_VALUE) continue;
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
  }
  return out;
}

// Derives a rule's default perlin seed from its uid, so the same uid always yields the same seed.
// The double-to-int64-to-uint32 casts keep only the low 32 bits of each product. The final mask
// keeps 23 bits, so the result lies in 0..8388607 even when the remainder is negative.
int64_t ldtk_rule_perlin_seed(int64_t uid) {
  int32_t h = (int32_t)(uint32_t)(uint64_t)(int64_t)((double)uid + 2623329751.0 + 8687448419.0);
  h ^= h >> 13;
  h = (int32_t)(uint32_t)(uint64_t)(int64_t)((double)h * 1274126177.0);
  h ^= h >> 16;
  return (int64_t)((h % 9999999) & 0x7FFFFF);
}

// Returns -1 when the layer definition is unknown. The new group is active, not optional, and has
// no rules. It only refreshes definitions and marks the document: with no rules it cannot change
// any tiles, so no re-run is done.
int64_t Ldtk_Doc_AddRuleGroup(Ldtk_Doc* doc, int64_t layerUid, std::string_view name) {
  if (!Ldtk_Doc_LayerDef(doc, layerUid)) return -1;
  LdtkJson* groups = ldtk_layer_groups(doc, layerUid);
  if (!groups) return -1;
  std::pmr::memory_resource* a = &doc->allocator;
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson* g = LdtkJson_New(LdtkJson_Kind::Object, a);
  jadd(g, "uid", LdtkJson_NewInt(uid, a), a);
  jadd(g, "name", jstr(name, a), a);
  jadd(g, "color", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  jadd(g, "icon", LdtkJson_New(LdtkJson_Kind::Null, a), a);
  jadd(g, "active", LdtkJson_NewBool(true, a), a);
  jadd(g, "isOptional", LdtkJson_NewBool(false, a), a);
  jadd(g, "rules", LdtkJson_New(LdtkJson_Kind::Array, a), a);
  jadd(g, "usesWizard", LdtkJson_NewBool(false, a), a);
  jadd(g, "requiredBiomeValues", LdtkJson_New(LdtkJson_Kind::Array, a), a);
  jadd(g, "biomeRequirementMode", LdtkJson_NewInt(0, a), a);
  groups->items.push_back(g, groups->allocator);
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
  return uid;
}

// Builds a 3 x 3 rule that requires `value` at the centre cell only and places `tileId` as a
// single one-tile stamp. The rule is appended to the end of the group's rules. This does not
// re-run anything, so callers must call Ldtk_Doc_RulesChanged after it.
int64_t ldtk_rule_add_quiet(Ldtk_Doc* doc, LdtkJson* group, int64_t value, int64_t tileId) {
  std::pmr::memory_resource* a = &doc->allocator;
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson* r = LdtkJson_New(LdtkJson_Kind::Object, a);
  auto put = [&](std::string_view key, LdtkJson* v) { jadd(r, key, v, a); };
  auto num = [&](int64_t v) { return LdtkJson_NewInt(v, a); };
  auto boolean = [&](bool v) { return LdtkJson_NewBool(v, a); };
  put("uid", num(uid));
  put("active", boolean(true));
  put("size", num(3));
  LdtkJson* stamps = LdtkJson_New(LdtkJson_Kind::Array, a);
  LdtkJson* stamp = LdtkJson_New(LdtkJson_Kind::Array, a);
  stamp->items.push_back(num(tileId), a);
  stamps->items.push_back(stamp, a);
  put("tileRectsIds", stamps);
  put("alpha", num(1));
  put("chance", num(1));
  put("breakOnMatch", boolean(true));
  LdtkJson* pattern = LdtkJson_New(LdtkJson_Kind::Array, a);
  // Index 4 is row 1, column 1 of the row-major 3 x 3 pattern (1 * 3 + 1), which is the centre.
  for (int i = 0; i < 9; ++i) pattern->items.push_back(num(i == 4 ? value : 0), a);
  put("pattern", pattern);
  put("flipX", boolean(false));
  put("flipY", boolean(false));
  for (const char* key : {"xModulo", "yModulo"}) put(key, num(1));
  for (const char* key : {"xOffset", "yOffset", "tileXOffset", "tileYOffset", "tileRandomXMin", "tileRandomXMax",
                          "tileRandomYMin", "tileRandomYMax"}) {
    put(key, num(0));
  }
  put("checker", jstr("None", a));
  put("tileMode", jstr("Single", a));
  put("pivotX", num(0));
  put("pivotY", num(0));
  put("outOfBoundsValue", LdtkJson_New(LdtkJson_Kind::Null, a));
  put("invalidated", boolean(false));
  put("perlinActive", boolean(false));
  put("perlinSeed", num(ldtk_rule_perlin_seed(uid)));
  put("perlinScale", LdtkJson_NewFloat(0.2, a));
  put("perlinOctaves", num(2));
  LdtkJson* rules = array_at(group, "rules", doc);
  rules->items.push_back(r, rules->allocator);
  return uid;
}

int64_t Ldtk_Doc_AddRule(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid, int64_t value, int64_t tileId) {
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc, groupUid);
  // A group that exists but belongs to another layer definition is rejected with -1.
  if (!Ldtk_Doc_LayerDef(doc, layerUid) || !found.group || found.layerUid != layerUid) return -1;
  const int64_t uid = ldtk_rule_add_quiet(doc, found.group, value, tileId);
  Ldtk_Doc_RulesChanged(doc, layerUid);
  return uid;
}

int64_t Ldtk_Doc_InsertRule(Ldtk_Doc* doc, int64_t groupUid, int64_t index) {
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc, groupUid);
  if (!found.group) return -1;
  // The placeholder rule needs value 1 and tile 0.
  const int64_t uid = ldtk_rule_add_quiet(doc, found.group, 1, 0);  // one run below
  LdtkJson* rules = LdtkJson_Get(found.group, "rules");
  // The rule just appended is taken off before clamping, so the clamp range is the count without
  // it. For example, with 3 other rules, index 99 lands at 3 (the end) and index -5 lands at 0.
  LdtkJson* rule = rules->items.back();
  rules->items.pop_back();
  const size_t at = (size_t)std::clamp<int64_t>(index, 0, (int64_t)rules->items.size());
  rules->items.insert(rules->items.begin() + at, rule, rules->allocator);
  Ldtk_Doc_RulesChanged(doc, found.layerUid);
  return uid;
}

// Within the group, the rule swaps with the one `step` places away. When that falls outside the
// group, only the sign of `step` matters: moving up sends the rule to the end of the previous
// group, and moving down sends it to the start of the next group.
void Ldtk_Doc_MoveRule(Ldtk_Doc* doc, int64_t ruleUid, int64_t step) {
  const Ldtk_RulePlace place = ldtk_rule_place(doc, ruleUid);
  if (!place.group) return;
  LdtkJson* rules = LdtkJson_Get(place.group, "rules");
  const int64_t j = place.index + step;
  if (j >= 0 && j < (int64_t)rules->items.size()) {
    std::swap(rules->items[(size_t)place.index], rules->items[(size_t)j]);
  } else {
    LdtkJson* groups = ldtk_layer_groups(doc, place.layerUid);
    const int64_t g = find_index(groups, place.group) + (step < 0 ? -1 : 1);
    // The rule is already in the first or last group of the layer, so nothing changes and no
    // re-run happens.
    if (g < 0 || g >= (int64_t)groups->items.size()) return;
    LdtkJson* rule = rules->items[(size_t)place.index];
    // The rule is erased first. `target` is the neighbouring group's array, so the erase does not
    // shift positions in it.
    rules->items.erase(rules->items.begin() + place.index);
    LdtkJson* target = array_at(groups->items[(size_t)g], "rules", doc);
    if (step < 0) {
      target->items.push_back(rule, target->allocator);
    } else {
      target->items.insert(target->items.begin(), rule, target->allocator);
    }
  }
  Ldtk_Doc_RulesChanged(doc, place.layerUid);
}

// Unknown uids are ignored without a re-run.
void Ldtk_Doc_RemoveRule(Ldtk_Doc* doc, int64_t ruleUid) {
  const Ldtk_RulePlace place = ldtk_rule_place(doc, ruleUid);
  if (!place.group) return;
  LdtkJson* rules = LdtkJson_Get(place.group, "rules");
  rules->items.erase(rules->items.begin() + place.index);
  Ldtk_Doc_RulesChanged(doc, place.layerUid);
}

// A missing or non-number "size" counts as 3. The write happens only when the pattern holds
// exactly size * size entries and the cell is inside the square. For size 5, row 2 and column 3 go
// to index 2 * 5 + 3 = 13.
void Ldtk_Doc_SetRuleCell(Ldtk_Doc* doc, int64_t ruleUid, int64_t column, int64_t row, int64_t value) {
  const Ldtk_RuleFound found = Ldtk_Doc_FindRule(doc, ruleUid);
  if (!found.rule) return;
  const LdtkJson* sizeNode = LdtkJson_Get(found.rule, "size");
  const int64_t size = sizeNode && sizeNode->kind == LdtkJson_Kind::Number ? (int64_t)sizeNode->number : 3;
  LdtkJson* pattern = LdtkJson_Get(found.rule, "pattern");
  if (column < 0 || column >= size || row < 0 || row >= size || !pattern || pattern->kind != LdtkJson_Kind::Array ||
      (int64_t)pattern->items.size() != size * size) {
    return;
  }
  // The cell node is replaced, not modified, so the value is stored as a new number node.
  pattern->items[(size_t)(row * size + column)] = LdtkJson_NewInt(value, &doc->allocator);
  Ldtk_Doc_RulesChanged(doc, found.layerUid);
}

// Swaps the group with the one `step` places away in the same layer. A target outside the list
// leaves everything as it was, with no re-run.
void Ldtk_Doc_MoveRuleGroup(Ldtk_Doc* doc, int64_t groupUid, int64_t step) {
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc, groupUid);
  if (!found.group) return;
  LdtkJson* groups = ldtk_layer_groups(doc, found.layerUid);
  const int64_t j = found.index + step;
  if (j < 0 || j >= (int64_t)groups->items.size()) return;
  std::swap(groups->items[(size_t)found.index], groups->items[(size_t)j]);
  Ldtk_Doc_RulesChanged(doc, found.layerUid);
}

// Removes the group's uid from the "optionalRules" list of every layer instance in every level,
// and flags each touched level as dirty. Only the first matching entry of each layer is erased.
void ldtk_forget_optional(Ldtk_Doc* doc, int64_t groupUid) {
  for (Ldtk_DocLevel& level : doc->levels) {
    for (Ldtk_DocLayer& layer : level.layers) {
      LdtkJson* optional = LdtkJson_Get(layer.instance, "optionalRules");
      if (!optional || optional->kind != LdtkJson_Kind::Array) continue;
      for (size_t i = 0; i < optional->items.size(); ++i) {
        const LdtkJson* v = optional->items[i];
        if (v->kind == LdtkJson_Kind::Number && (int64_t)v->number == groupUid) {
          optional->items.erase(optional->items.begin() + i);
          level.dirty = true;
          break;
        }
      }
    }
  }
}

void Ldtk_Doc_RemoveRuleGroup(Ldtk_Doc* doc, int64_t groupUid) {
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc, groupUid);
  if (!found.group) return;
  LdtkJson* groups = ldtk_layer_groups(doc, found.layerUid);
  groups->items.erase(groups->items.begin() + found.index);
  // References are cleared after the group is erased from its definition, and before the re-run.
  ldtk_forget_optional(doc, groupUid);
  Ldtk_Doc_RulesChanged(doc, found.layerUid);
}

// An empty `color` stores null. Null is written only when the stored value is not null already.
// The document is marked in both cases, but no tiles are re-run.
void Ldtk_Doc_SetRuleGroupColor(Ldtk_Doc* doc, int64_t groupUid, std::string_view color) {
  LdtkJson* group = Ldtk_Doc_FindRuleGroup(doc, groupUid).group;
  if (!group) return;
  if (!color.empty()) {
    LdtkJson_SetStr(group, "color", color, &doc->allocator);
  } else if (const LdtkJson* old = LdtkJson_Get(group, "color"); !old || old->kind != LdtkJson_Kind::Null) {
    LdtkJson_SetNull(group, "color", &doc->allocator);
  }
  Ldtk_Doc_Mark(doc);
}

// A width of 0 or less clears the icon to null, and `h` is not checked. Otherwise the icon becomes
// a tile rectangle of the given tileset.
void Ldtk_Doc_SetRuleGroupIcon(Ldtk_Doc* doc, int64_t groupUid, int64_t tilesetUid, int64_t x, int64_t y, int64_t w,
                               int64_t h) {
  LdtkJson* group = Ldtk_Doc_FindRuleGroup(doc, groupUid).group;
  if (!group) return;
  std::pmr::memory_resource* a = &doc->allocator;
  if (w <= 0) {
    LdtkJson_SetNull(group, "icon", a);
  } else {
    LdtkJson* icon = ldtk_tile_rect(tilesetUid, x, y, w, h, a);
    LdtkJson_Set(group, "icon", icon, a);
  }
  Ldtk_Doc_Mark(doc);
}

// Replaces the whole required-biome list and the mode, then re-runs the owning layer definition.
void Ldtk_Doc_SetRuleGroupBiome(Ldtk_Doc* doc, int64_t groupUid, std::span<const std::string_view> values,
                                int64_t mode) {
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc, groupUid);
  if (!found.group) return;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* list = LdtkJson_New(LdtkJson_Kind::Array, a);
  for (std::string_view value : values) list->items.push_back(jstr(value, a), a);
  LdtkJson_Set(found.group, "requiredBiomeValues", list, a);
  LdtkJson_SetInt(found.group, "biomeRequirementMode", mode, a);
  Ldtk_Doc_RulesChanged(doc, found.layerUid);
}

// The value is written into every rule of the group, since the group itself keeps no out-of-bounds
// value here. A negative value stores null; null is written only when the stored value is not null
// already.
void Ldtk_Doc_SetRuleGroupOutOfBounds(Ldtk_Doc* doc, int64_t groupUid, int64_t value) {
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc, groupUid);
  if (!found.group) return;
  for (LdtkJson* rule : LdtkJson_Arr(found.group, "rules")) {
    const LdtkJson* old = LdtkJson_Get(rule, "outOfBoundsValue");
    if (value < 0) {
      if (!old || old->kind != LdtkJson_Kind::Null) LdtkJson_SetNull(rule, "outOfBoundsValue", &doc->allocator);
    } else {
      LdtkJson_SetInt(rule, "outOfBoundsValue", value, &doc->allocator);
    }
  }
  Ldtk_Doc_RulesChanged(doc, found.layerUid);
}

// Clones the rule with a fresh uid, then maps its pattern values through `map`. A cell whose value
// is not a key but whose negation is keeps its sign: with {2 -> 5}, -2 becomes -5. The
// out-of-bounds value is mapped by its exact value only. Tile ids move by columnOffset + rowOffset
// * tilesetColumns. For example, id 10 with offsets 1 and 2 on 16 columns becomes 10 + 1 + 32 =
// 43.
LdtkJson* ldtk_rule_remap(Ldtk_Doc* doc, const LdtkJson* rule, const Ldtk_ValueMap& map, int64_t columnOffset,
                          int64_t rowOffset, int64_t tilesetColumns) {
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* copy = LdtkJson_Clone(rule, a);
  LdtkJson_SetInt(copy, "uid", Ldtk_Doc_NextUid(doc), a);
  if (LdtkJson* pattern = LdtkJson_Get(copy, "pattern"); pattern && pattern->kind == LdtkJson_Kind::Array) {
    for (LdtkJson*& cell : pattern->items) {
      const int32_t v = as_i32(cell);
      if (auto it = map.find(v); it != map.end()) {
        cell = LdtkJson_NewInt(it->second, a);
      } else if (auto neg = map.find(-v); neg != map.end()) {
        cell = LdtkJson_NewInt(-(int64_t)neg->second, a);
      }
    }
  }
  if (const LdtkJson* oob = LdtkJson_Get(copy, "outOfBoundsValue"); oob && oob->kind == LdtkJson_Kind::Number) {
    if (auto it = map.find(as_i32(oob)); it != map.end()) LdtkJson_SetInt(copy, "outOfBoundsValue", it->second, a);
  }
  // With zero offsets the stamps are left as cloned.
  if (columnOffset != 0 || rowOffset != 0) {
    for (LdtkJson* stamp : LdtkJson_Arr(copy, "tileRectsIds")) {
      if (stamp->kind != LdtkJson_Kind::Array) continue;
      for (LdtkJson*& id : stamp->items) {
        if (id->kind == LdtkJson_Kind::Number) {
          id = LdtkJson_NewInt((int64_t)id->number + columnOffset + rowOffset * tilesetColumns, a);
        }
      }
    }
  }
  return copy;
}

// The tile shift uses the layer's tileset width (at least 1), or 1 when the layer has no tileset.
// An empty `name` gives the original's name plus " copy". The copy is inserted right after the
// original group, and each of its rules gets a fresh uid through the remap.
int64_t Ldtk_Doc_DuplicateRuleGroup(Ldtk_Doc* doc, int64_t groupUid, std::string_view name, const Ldtk_ValueMap& map,
                                    int64_t columnOffset, int64_t rowOffset) {
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc, groupUid);
  if (!found.group) return -1;
  const Ldtk_LayerDefCache* layer = Ldtk_Doc_LayerDef(doc, found.layerUid);
  const Ldtk_TilesetCache* tileset = layer && layer->tilesetDefUid >= 0 ? Ldtk_Doc_Tileset(doc, layer->tilesetDefUid) : nullptr;
  const int64_t columns = tileset ? std::max<int64_t>(1, tileset->cWid) : 1;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* copy = LdtkJson_Clone(found.group, a);
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson_SetInt(copy, "uid", uid, a);
  LdtkJson_SetStr(copy, "name", name.empty() ? std::string(ldtk_text(found.group, "name")) + " copy" : std::string(name), a);
  LdtkJson* rules = LdtkJson_New(LdtkJson_Kind::Array, a);
  for (const LdtkJson* rule : LdtkJson_Arr(found.group, "rules")) {
    rules->items.push_back(ldtk_rule_remap(doc, rule, map, columnOffset, rowOffset, columns), a);
  }
  LdtkJson_Set(copy, "rules", rules, a);
  LdtkJson* groups = ldtk_layer_groups(doc, found.layerUid);
  // `found.index` is still valid here because the group list has not changed since the lookup.
  groups->items.insert(groups->items.begin() + found.index + 1, copy, groups->allocator);
  Ldtk_Doc_RulesChanged(doc, found.layerUid);
  return uid;
}

// An empty map and zero offsets make the copy equal to the original except for its uid. The copy
// is inserted right after the original, and the new uid is returned.
int64_t Ldtk_Doc_DuplicateRule(Ldtk_Doc* doc, int64_t ruleUid) {
  const Ldtk_RulePlace place = ldtk_rule_place(doc, ruleUid);
  if (!place.group) return -1;
  LdtkJson* rules = LdtkJson_Get(place.group, "rules");
  LdtkJson* copy = ldtk_rule_remap(doc, rules->items[(size_t)place.index], {}, 0, 0, 1);
  rules->items.insert(rules->items.begin() + place.index + 1, copy, rules->allocator);
  Ldtk_Doc_RulesChanged(doc, place.layerUid);
  return ldtk_int(copy, "uid", 0);
}

// The text must parse to an object with a "pattern" key, or -1 is returned. The pasted rule gets a
// fresh uid. It goes right after the rule whose uid is `afterUid`, or at the end when no rule
// matches, for example with -1.
int64_t Ldtk_Doc_PasteRule(Ldtk_Doc* doc, int64_t groupUid, std::string_view text, int64_t afterUid) {
  const Ldtk_RuleGroupFound found = Ldtk_Doc_FindRuleGroup(doc, groupUid);
  if (!found.group) return -1;
  const LdtkJson* parsed = LdtkJson_Parse(text, &doc->allocator);
  if (!parsed || parsed->kind != LdtkJson_Kind::Object || !LdtkJson_Get(parsed, "pattern")) return -1;
  LdtkJson* copy = ldtk_rule_remap(doc, parsed, {}, 0, 0, 1);
  LdtkJson* rules = array_at(found.group, "rules", doc);
  size_t at = rules->items.size();
  for (size_t i = 0; i < rules->items.size(); ++i) {
    if (ldtk_uid_of(rules->items[i]) == afterUid) {
      at = i + 1;
      break;
    }
  }
  rules->items.insert(rules->items.begin() + at, copy, rules->allocator);
  Ldtk_Doc_RulesChanged(doc, found.layerUid);
  return ldtk_int(copy, "uid", 0);
}

// The text must parse to an object with a "rules" key. The parsed group itself is kept with its
// other fields as pasted, but it gets a new uid and its rules are rebuilt with fresh uids. It is
// appended as the layer's last group. An unknown layer definition returns -1 after the parse.
int64_t Ldtk_Doc_PasteRuleGroup(Ldtk_Doc* doc, int64_t layerUid, std::string_view text) {
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* group = LdtkJson_Parse(text, a);
  if (!group || group->kind != LdtkJson_Kind::Object || !LdtkJson_Get(group, "rules")) return -1;
  LdtkJson* groups = ldtk_layer_groups(doc, layerUid);
  if (!groups) return -1;
  const int64_t uid = Ldtk_Doc_NextUid(doc);
  LdtkJson_SetInt(group, "uid", uid, a);
  LdtkJson* rules = LdtkJson_New(LdtkJson_Kind::Array, a);
  for (const LdtkJson* rule : LdtkJson_Arr(group, "rules")) rules->items.push_back(ldtk_rule_remap(doc, rule, {}, 0, 0, 1), a);
  LdtkJson_Set(group, "rules", rules, a);
  groups->items.push_back(group, groups->allocator);
  Ldtk_Doc_RulesChanged(doc, layerUid);
  return uid;
}
