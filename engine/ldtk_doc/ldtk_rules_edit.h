#pragma once
// Editing the auto-layer rule groups and rules of an LDtk document's layer
// definitions: add, insert, move, remove, duplicate, paste and remap, single
// pattern cells and group settings. Edits that can change what the rules
// make re-run them over every affected layer. Nothing records undo.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

struct LdtkJson;
struct Ldtk_Doc;

struct Ldtk_RuleGroupFound {
  int64_t index = -1;
  LdtkJson* group = nullptr;
  int64_t layerUid = -1;
};
struct Ldtk_RuleFound {
  int64_t layerUid = -1;
  LdtkJson* rule = nullptr;
  LdtkJson* group = nullptr;
};
struct Ldtk_RulePlace {
  int64_t layerUid = -1;
  LdtkJson* group = nullptr;
  int64_t index = -1;
};

Ldtk_RuleGroupFound Ldtk_Doc_FindRuleGroup(const Ldtk_Doc* doc, int64_t groupUid);
Ldtk_RuleFound Ldtk_Doc_FindRule(const Ldtk_Doc* doc, int64_t ruleUid);
Ldtk_RulePlace ldtk_rule_place(const Ldtk_Doc* doc, int64_t ruleUid);
// The layer definition's "autoRuleGroups", made when missing; nil when no
// layer definition has the uid.
LdtkJson* ldtk_layer_groups(Ldtk_Doc* doc, int64_t layerUid);
// The IntGrid values (and group codes) the group's patterns use, once each.
std::pmr::vector<int32_t> Ldtk_Doc_RuleGroupValues(const Ldtk_Doc* doc, int64_t groupUid,
                                                   std::pmr::memory_resource* allocator);
// The perlin seed of a new rule of that uid.
int64_t ldtk_rule_perlin_seed(int64_t uid);

// Appends a new rule to the group without running the rules; its uid.
int64_t ldtk_rule_add_quiet(Ldtk_Doc* doc, LdtkJson* group, int64_t value, int64_t tileId);
int64_t Ldtk_Doc_AddRuleGroup(Ldtk_Doc* doc, int64_t layerUid, std::string_view name);
int64_t Ldtk_Doc_AddRule(Ldtk_Doc* doc, int64_t layerUid, int64_t groupUid, int64_t value, int64_t tileId);
int64_t Ldtk_Doc_InsertRule(Ldtk_Doc* doc, int64_t groupUid, int64_t index);
void Ldtk_Doc_MoveRule(Ldtk_Doc* doc, int64_t ruleUid, int64_t step);
void Ldtk_Doc_RemoveRule(Ldtk_Doc* doc, int64_t ruleUid);
void Ldtk_Doc_SetRuleCell(Ldtk_Doc* doc, int64_t ruleUid, int64_t column, int64_t row, int64_t value);
void Ldtk_Doc_MoveRuleGroup(Ldtk_Doc* doc, int64_t groupUid, int64_t step);
void Ldtk_Doc_RemoveRuleGroup(Ldtk_Doc* doc, int64_t groupUid);
void Ldtk_Doc_SetRuleGroupColor(Ldtk_Doc* doc, int64_t groupUid, std::string_view color);
void Ldtk_Doc_SetRuleGroupIcon(Ldtk_Doc* doc, int64_t groupUid, int64_t tilesetUid, int64_t x, int64_t y, int64_t w,
                               int64_t h);
void Ldtk_Doc_SetRuleGroupBiome(Ldtk_Doc* doc, int64_t groupUid, std::span<const std::string_view> values,
                                int64_t mode);
void Ldtk_Doc_SetRuleGroupOutOfBounds(Ldtk_Doc* doc, int64_t groupUid, int64_t value);
using Ldtk_ValueMap = std::unordered_map<int32_t, int32_t>;
int64_t Ldtk_Doc_DuplicateRuleGroup(Ldtk_Doc* doc, int64_t groupUid, std::string_view name, const Ldtk_ValueMap& map,
                                    int64_t columnOffset, int64_t rowOffset);
int64_t Ldtk_Doc_DuplicateRule(Ldtk_Doc* doc, int64_t ruleUid);
int64_t Ldtk_Doc_PasteRule(Ldtk_Doc* doc, int64_t groupUid, std::string_view text, int64_t afterUid);
int64_t Ldtk_Doc_PasteRuleGroup(Ldtk_Doc* doc, int64_t layerUid, std::string_view text);
// A copy of the rule with a new uid, values mapped and tile ids shifted.
LdtkJson* ldtk_rule_remap(Ldtk_Doc* doc, const LdtkJson* rule, const Ldtk_ValueMap& map, int64_t columnOffset,
                          int64_t rowOffset, int64_t tilesetColumns);
// Removes the group from every layer instance's "optionalRules".
void ldtk_forget_optional(Ldtk_Doc* doc, int64_t groupUid);
