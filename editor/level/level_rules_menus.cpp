// The Rules tab's context menus of groups and rules, and its two dialogs:
// Duplicate and Remap (a copy of a group with other values and shifted
// tiles) and Rename Group.

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_reference.h"
#include "editor/level/level_rules.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"

namespace {

// Records an undo checkpoint labelled for the action on the global document. Every edit in these
// menus and dialogs calls it before it changes anything, so the step holds the state from before
// the change.
void step(const char* label) { Ldtk_Doc_Checkpoint(GlobalLevel.doc, -1, label); }

// Zero-fills the buffer and then copies at most 127 bytes, so the text always ends in a NUL.
// Longer text is cut: a 200-character name keeps its first 127 characters.
void copy_into(std::array<char, 128>* buf, std::string_view text) {
  buf->fill(0);
  std::memcpy(buf->data(), text.data(), std::min<size_t>(text.size(), buf->size() - 1));
}

// The enum definition of the layer's biome field; nil when the field is
// missing or not an enum field of an existing enum.
const LdtkJson* biome_enum(const Ldtk_Doc* doc, int64_t layerUid) {
  // Each link of the chain (layer definition, then biome field, then enum uid) may be missing, and
  // each missing link turns into nil. A negative enum uid counts as none.
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, layerUid);
  const LdtkJson* field = def ? Ldtk_Doc_FieldDef(doc, def->biomeFieldUid) : nullptr;
  const int64_t enumUid = field ? Ldtk_FieldEnumUid(field) : -1;
  return enumUid >= 0 ? Ldtk_Doc_EnumDef(doc, enumUid) : nullptr;
}

// Collects the string entries of the group's requiredBiomeValues in their stored order and skips
// null or non-string entries. A group with no such strings gives an empty list.
std::vector<std::string> biome_values(const LdtkJson* group) {
  std::vector<std::string> values;
  for (const LdtkJson* item : LdtkJson_Arr(group, "requiredBiomeValues"))
    if (item && item->kind == LdtkJson_Kind::String) values.emplace_back(item->text);
  return values;
}

// The string views point into values, which outlives the call. The whole list and the mode are
// written together, so callers pass the full new list rather than a change.
void store_biome(int64_t groupUid, const std::vector<std::string>& values, int64_t mode) {
  const std::vector<std::string_view> views(values.begin(), values.end());
  step("Group Biome");
  Ldtk_Doc_SetRuleGroupBiome(GlobalLevel.doc, groupUid, views, mode);
}

// One checkable menu item per value of the biome enum, ticked when the group already requires that
// value, followed by the OR / AND mode choice.
void biome_menu(int64_t layerUid, const Ldtk_RuleGroupCache& g) {
  const LdtkJson* enumDef = biome_enum(GlobalLevel.doc, layerUid);
  if (!enumDef) {
    UI_DimText("Pick the layer's biome field first (Layers tab)");
    return;
  }
  // The chosen values are read once before the loop, so a toggle clicked in this frame shows its
  // new tick only on the next frame.
  const std::vector<std::string> chosen = biome_values(g.json);
  for (const LdtkJson* value : LdtkJson_Arr(enumDef, "values")) {
    const std::string id(ldtk_text(value, "id"));
    const bool ticked = std::find(chosen.begin(), chosen.end(), id) != chosen.end();
    if (ImGui::MenuItem(id.c_str(), nullptr, ticked)) level_rules_toggle_biome(g.uid, id);
  }
  ImGui::Separator();
  // Mode 0 means any listed biome matches and 1 means all must match. A group without the key
  // reads as 0.
  const int64_t mode = ldtk_int(g.json, "biomeRequirementMode", 0);
  if (ImGui::MenuItem("Any of them (OR)", nullptr, mode == 0)) level_rules_biome_mode(g.uid, 0);
  if (ImGui::MenuItem("All of them (AND)", nullptr, mode == 1)) level_rules_biome_mode(g.uid, 1);
}

}  // namespace

// Returns false, with no undo step, when there is no document or no tile rectangle is picked.
// Otherwise it stores the picked tileset and rectangle as the group's icon.
bool level_rules_icon_from_pick(int64_t groupUid) {
  int64_t tileset = -1;
  Defs_TileRect rect;
  if (!GlobalLevel.doc || !picked_tile_rect(&tileset, &rect)) return false;
  step("Group Icon");
  Ldtk_Doc_SetRuleGroupIcon(GlobalLevel.doc, groupUid, tileset, rect.x, rect.y, rect.w, rect.h);
  return true;
}

// Flips one biome value in the group's list and keeps its current mode. For example, {"Forest"}
// toggled with "Forest" becomes {} and toggled with "Snow" becomes {"Forest", "Snow"}.
void level_rules_toggle_biome(int64_t groupUid, std::string_view id) {
  const LdtkJson* group = Ldtk_Doc_FindRuleGroup(GlobalLevel.doc, groupUid).group;
  // An unknown group uid changes nothing and records no undo step.
  if (!group) return;
  std::vector<std::string> values = biome_values(group);
  const auto at = std::find(values.begin(), values.end(), id);
  // Only the first matching entry is erased.
  if (at != values.end()) values.erase(at);
  else values.emplace_back(id);
  store_biome(groupUid, values, ldtk_int(group, "biomeRequirementMode", 0));
}

// Rewrites the group's current values unchanged together with the new mode.
void level_rules_biome_mode(int64_t groupUid, int64_t mode) {
  const LdtkJson* group = Ldtk_Doc_FindRuleGroup(GlobalLevel.doc, groupUid).group;
  if (group) store_biome(groupUid, biome_values(group), mode);
}

// Seeds the Duplicate and Remap dialog's state for one group and raises the flag that remap_popup
// turns into an open popup.
void remap_open(int64_t groupUid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const LdtkJson* group = Ldtk_Doc_FindRuleGroup(doc, groupUid).group;
  lr.remapGroup = groupUid;
  lr.remapFrom.clear();
  lr.remapTo.clear();
  // The scratch resource backs the returned value list only during this function. Each value is
  // copied into lr's vectors before the resource goes away.
  std::pmr::monotonic_buffer_resource scratch;
  for (int32_t v : Ldtk_Doc_RuleGroupValues(doc, groupUid, &scratch)) {
    // From and To start equal, so a value the user leaves alone maps to itself and is dropped from
    // the map when Duplicate is pressed.
    lr.remapFrom.push_back(v);
    lr.remapTo.push_back(v);
  }
  lr.remapOffset = {0, 0};
  // The default copy name is the group's name followed by " copy".
  copy_into(&lr.remapName, Text_Format("%s copy", std::string(ldtk_text(group, "name")).c_str()));
  lr.remapOpen = true;
}

void group_menu(int64_t layerUid, const Ldtk_RuleGroupCache& g) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // Only groups built by the Assistant get the two Assistant items below.
  const bool wizard = ldtk_bool(g.json, "usesWizard", false);
  // Stores the uid and the current name for rename_group_popup, which opens the dialog on its next
  // call.
  if (ctx_item("\uF044", "Rename...", "Change its name", true, {}, RULES_TOPIC)) {
    lr.renameGroup = g.uid;
    copy_into(&lr.renameBuf, g.name);
    lr.renameOpen = true;
  }
  if (wizard && ctx_item("\uE2CA", "Edit with the Assistant", "Change its tiles in the Rules Assistant", true, {}, RULES_TOPIC))
    wizard_open(layerUid, g.uid);
  // Clearing usesWizard hides both Assistant items from then on, and the group's rules are left as
  // they are.
  if (wizard && ctx_item("\uF1DE", "Advanced mode", "Edit its rules by hand (the Assistant can't edit it afterwards)", true, {}, RULES_TOPIC)) {
    step("Advanced Mode");
    LdtkJson_SetBool(g.json, "usesWizard", false, &doc->allocator);
    Ldtk_Doc_Mark(doc);
  }
  if (ctx_item("\uF24D", "Duplicate and remap...",
                     "A copy with other IntGrid values and / or tiles shifted in the tileset", true, {}, RULES_TOPIC))
    remap_open(g.uid);
  // Copy only serializes the group to minified JSON in lr.groupText, so it needs no undo step.
  if (ctx_item("\uF0C5", "Copy", "Copy the group", true, {}, RULES_TOPIC)) lr.groupText = LdtkJson_ToString(g.json, LdtkJson_Style::Minified);
  ImGui::Separator();
  // The label, the tooltip and the action all depend on whether the group is optional right now.
  if (ctx_item("\uF5FD", g.isOptional ? "Make global" : "Make optional",
                     g.isOptional ? "Apply it in every level (forgets the per-level on / off states)"
                                  : "Off by default, enabled per level (Layers panel check box)", true, {}, RULES_TOPIC)) {
    step("Optional Group");
    LdtkJson_SetBool(g.json, "isOptional", !g.isOptional, &doc->allocator);
    // g.isOptional still holds the state from before the flip. When an optional group becomes
    // global, its per-level on / off states are dropped.
    if (g.isOptional) ldtk_forget_optional(doc, g.uid);
    Ldtk_Doc_RulesChanged(doc, layerUid);
  }
  // Eight fixed colours, each item tinted with its own colour. Ldtk_ParseHexColor falls back to
  // black if a string fails to parse.
  if (ImGui::BeginMenu("\uF111  Colour")) {
    const char* colours[8] = {"#E53B44", "#FB922B", "#FFE762", "#63C64D", "#2CE8F4", "#0484D1", "#B55088", "#FFFFFF"};
    for (const char* hex : colours) {
      const Color c = Ldtk_ParseHexColor(hex, BLACK);
      ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(c.r / 255.f, c.g / 255.f, c.b / 255.f, 1));
      // The click result is kept before PopStyleColor so that every push is matched by a pop,
      // whatever was clicked.
      const bool chosen = ImGui::MenuItem(Text_Format("\uF111  %s", hex).c_str());
      ImGui::PopStyleColor();
      if (chosen) {
        step("Group Colour");
        Ldtk_Doc_SetRuleGroupColor(doc, g.uid, hex);
      }
    }
    // "None" stores an empty colour string.
    if (ImGui::MenuItem("None")) {
      step("Group Colour");
      Ldtk_Doc_SetRuleGroupColor(doc, g.uid, "");
    }
    ImGui::EndMenu();
  }
  Drive_Item("ctx:Colour");
  if (ctx_item("\uF03E", "Icon from picked tile", "The picked tile becomes the group's icon (in LDtk's lists)", true,
               {}, RULES_TOPIC))
    level_rules_icon_from_pick(g.uid);
  // "Remove icon" is offered only when the group has an icon key whose value is not JSON null.
  const LdtkJson* icon = LdtkJson_Get(g.json, "icon");
  if (icon && icon->kind != LdtkJson_Kind::Null && ctx_item("\uF12D", "Remove icon", "No icon", true, {}, RULES_TOPIC)) {
    step("Group Icon");
    // Tileset -1 with an all-zero rectangle is what this menu writes to drop the icon.
    Ldtk_Doc_SetRuleGroupIcon(doc, g.uid, -1, 0, 0, 0, 0);
  }
  // The BeginMenu result is kept so that Drive_Item runs right after the Biome menu item, before
  // the submenu's items are drawn.
  const bool biomeOpen = ImGui::BeginMenu("\uF0AC  Biome");
  Drive_Item("ctx:Biome");
  if (biomeOpen) {
    biome_menu(layerUid, g);
    ImGui::EndMenu();
  }
  if (ImGui::BeginMenu("\uF065  Out of bounds for all rules")) {
    // The values offered come from level_rules_source for this layer. Without a source only the
    // first two items appear.
    const Ldtk_LayerDefCache* source = level_rules_source(doc, Ldtk_Doc_LayerDef(doc, layerUid));
    // INT64_MIN marks that nothing was clicked this frame. -1 means no value and 0 means empty, so
    // at most one write happens per frame.
    int64_t value = INT64_MIN;
    if (ImGui::MenuItem("No value (cells outside don't match)")) value = -1;
    if (ImGui::MenuItem("Empty")) value = 0;
    if (source)
      for (const Ldtk_IntGridValueCache& iv : source->intGridValues)
        if (ImGui::MenuItem(Text_Format("%lld  %s", (long long)iv.value, std::string(iv.identifier).c_str()).c_str()))
          value = iv.value;
    if (value != INT64_MIN) {
      step("Out of Bounds");
      Ldtk_Doc_SetRuleGroupOutOfBounds(doc, g.uid, value);
    }
    ImGui::EndMenu();
  }
  ImGui::Separator();
  // Groups run top to bottom, so -1 moves the group one place earlier and +1 one place later.
  if (ctx_item("\uF062", "Move up", "Earlier (groups run top to bottom)", true, {}, RULES_TOPIC)) {
    step("Move Group");
    Ldtk_Doc_MoveRuleGroup(doc, g.uid, -1);
  }
  if (ctx_item("\uF063", "Move down", "Later", true, {}, RULES_TOPIC)) {
    step("Move Group");
    Ldtk_Doc_MoveRuleGroup(doc, g.uid, +1);
  }
  if (ctx_item("\uF1F8", "Delete", "Delete the group and its rules", true, {}, RULES_TOPIC)) {
    step("Delete Group");
    Ldtk_Doc_RemoveRuleGroup(doc, g.uid);
  }
  ImGui::Separator();
  // Opens the level reference on the rules topic.
  if (ctx_item("\uF059", "Help", "Rule groups in the reference", true, {}, RULES_TOPIC)) LevelRef_Open(&GlobalEditor, RULES_TOPIC);
}

// Context menu of one rule. Edits call step first, and the actions that create a rule select the
// new one through lr.rule.
void rule_menu(const Ldtk_RuleGroupCache& g, const Ldtk_RuleCache& r, int64_t layerUid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // The rule's place is read once. Insert before uses its index and Insert after uses index + 1,
  // so the new rule lands right above or below it.
  const Ldtk_RulePlace place = ldtk_rule_place(doc, r.uid);
  if (ctx_item("\uF044", "Edit", "Show it in the rule editor", true, {}, RULES_TOPIC)) lr.rule = r.uid;
  // levelRulePreview holds at most one rule uid, with 0 meaning none. Clicking the previewed rule
  // turns the preview off, and clicking another rule moves the preview to that one.
  if (ctx_item("\uF06E", levelRulePreview == r.uid ? "Hide matching cells" : "Show matching cells",
                     "Highlight in the canvas where it matches (this level)", true, {}, RULES_TOPIC))
    levelRulePreview = levelRulePreview == r.uid ? 0 : r.uid;
  if (ctx_item(r.active ? "\uF070" : "\uF06E", r.active ? "Disable" : "Enable", "Turn the rule off / on", true, {}, RULES_TOPIC)) {
    step("Rule On / Off");
    LdtkJson_SetBool(r.json, "active", !r.active, &doc->allocator);
    Ldtk_Doc_RulesChanged(doc, layerUid);
  }
  ImGui::Separator();
  if (ctx_item("\uF24D", "Duplicate", "A copy right after it", true, {}, RULES_TOPIC)) {
    step("Duplicate Rule");
    // The copy's uid becomes the selected rule.
    lr.rule = Ldtk_Doc_DuplicateRule(doc, r.uid);
  }
  if (ctx_item("\uF0C5", "Copy", "Copy the rule", true, {}, RULES_TOPIC)) lr.ruleText = LdtkJson_ToString(r.json, LdtkJson_Style::Minified);
  // Enabled only after a rule has been copied into lr.ruleText.
  if (ctx_item("\uF0EA", "Paste after", "Paste the copied rule after this one", !lr.ruleText.empty(), {}, RULES_TOPIC)) {
    step("Paste Rule");
    lr.rule = Ldtk_Doc_PasteRule(doc, g.uid, lr.ruleText, r.uid);
  }
  if (ctx_item("\uF067", "Insert before", "A new rule above this one", true, {}, RULES_TOPIC)) {
    step("Insert Rule");
    lr.rule = Ldtk_Doc_InsertRule(doc, g.uid, place.index);
  }
  if (ctx_item("\uF067", "Insert after", "A new rule below this one", true, {}, RULES_TOPIC)) {
    step("Insert Rule");
    lr.rule = Ldtk_Doc_InsertRule(doc, g.uid, place.index + 1);
  }
  if (ctx_item("\uF062", "Move up", "Earlier (rules run top to bottom); from the top it goes to the group above", true, {}, RULES_TOPIC)) {
    step("Move Rule");
    Ldtk_Doc_MoveRule(doc, r.uid, -1);
  }
  if (ctx_item("\uF063", "Move down", "Later; from the bottom it goes to the group below", true, {}, RULES_TOPIC)) {
    step("Move Rule");
    Ldtk_Doc_MoveRule(doc, r.uid, +1);
  }
  ImGui::Separator();
  if (ctx_item("\uF1F8", "Delete", "Delete the rule", true, {}, RULES_TOPIC)) {
    step("Delete Rule");
    // The preview is cleared before removal so that it never names a deleted rule.
    if (levelRulePreview == r.uid) levelRulePreview = 0;
    Ldtk_Doc_RemoveRule(doc, r.uid);
  }
  ImGui::Separator();
  if (ctx_item("\uF059", "Help", "Rules in the reference", true, {}, RULES_TOPIC)) LevelRef_Open(&GlobalEditor, RULES_TOPIC);
}

// Runs every frame. It opens the modal once when remapOpen is set and, on Duplicate, writes the
// remapped copy.
void remap_popup() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const char* title = "Duplicate and Remap###LevelRemapGroup";
  // remapOpen is a one-shot request: it is cleared here so that the popup is opened only once.
  if (lr.remapOpen) {
    lr.remapOpen = false;
    ImGui::OpenPopup(title);
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // The group is looked up again on every frame. If the document, the group or its layer is gone,
  // the popup closes at once.
  const Ldtk_RuleGroupFound found = doc ? Ldtk_Doc_FindRuleGroup(doc, lr.remapGroup) : Ldtk_RuleGroupFound{};
  const Ldtk_LayerDefCache* layer = found.group ? Ldtk_Doc_LayerDef(doc, found.layerUid) : nullptr;
  if (!layer) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const Ldtk_LayerDefCache* source = level_rules_source(doc, layer);
  UI_DimText("A copy of the group: each value it uses can become another one,");
  UI_DimText("and its tiles can move to another place of the tileset.");
  ImGui::SetNextItemWidth(300);
  ImGui::InputText("##rname", lr.remapName.data(), lr.remapName.size());
  Drive_Item("defs.remap.name");
  level_tip("The copy's name", "rules.remap");
  if (UI_BeginProps("##remap_t")) {
    if (source && !source->intGridValues.empty()) {
      std::vector<std::string> items;
      for (const Ldtk_IntGridValueCache& iv : source->intGridValues)
        items.push_back(Text_Format("%lld %s", (long long)iv.value, std::string(iv.identifier).c_str()));
      // One row per value used by the group. The combo's current index is found by matching
      // remapTo, and a target missing from the list shows index 0. For example, with source values
      // 1, 2, 3 and remapTo[i] = 3, the current index is 2.
      for (size_t i = 0; i < lr.remapFrom.size(); ++i) {
        UI_PropLabel(Text_Format("Value %d becomes", lr.remapFrom[i]));
        int current = 0;
        for (size_t k = 0; k < source->intGridValues.size(); ++k)
          if (source->intGridValues[k].value == lr.remapTo[i]) current = int(k);
        bool changed = false;
        // The combo id includes the original value, so every row has its own id.
        const int chosen = UI_Combo(Text_Format("defs.remap.value:%d", lr.remapFrom[i]), current, items, false, &changed);
        // The chosen index is turned back into the source value it stands for.
        if (changed) lr.remapTo[i] = int32_t(source->intGridValues[(size_t)chosen].value);
      }
    }
    UI_PropLabel("Tiles moved by (cells)");
    ImGui::SetNextItemWidth(-1);
    // Two integers, columns then rows, passed as the tile shift to the duplicate.
    ImGui::InputInt2("##roff", lr.remapOffset.data());
    Drive_Item("defs.remap.offset");
    level_tip("Columns, rows: e.g. 0, 4 uses the tiles four rows lower (another terrain drawn the same way)",
              "rules.remap");
    // Closes the table that UI_BeginProps opened, which happens only when it returned true.
    ImGui::EndTable();
  }
  if (UI_PrimaryButton("Duplicate", "defs.remap.ok")) {
    // Only the values that change go into the map. From {1, 2} and To {1, 5} give the single entry
    // 2 → 5.
    Ldtk_ValueMap map;
    for (size_t i = 0; i < lr.remapFrom.size(); ++i)
      if (lr.remapFrom[i] != lr.remapTo[i]) map[lr.remapFrom[i]] = lr.remapTo[i];
    std::string name = lr.remapName.data();
    // An emptied name falls back to the same "<name> copy" default.
    if (name.empty()) name = Text_Format("%s copy", std::string(ldtk_text(found.group, "name")).c_str());
    step("Duplicate Rule Group");
    // The new group's uid becomes the selected group.
    lr.group = Ldtk_Doc_DuplicateRuleGroup(doc, lr.remapGroup, name, map, lr.remapOffset[0], lr.remapOffset[1]);
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  // Escape closes the dialog like Cancel, without writing anything.
  if (UI_Button("Cancel", "defs.remap.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  level_tip("Close without changing anything", RULES_TOPIC);
  ImGui::EndPopup();
}

void rename_group_popup() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const char* title = "Rename Group###LevelRenameGroup";
  bool opening = false;
  if (lr.renameOpen) {
    lr.renameOpen = false;
    ImGui::OpenPopup(title);
    opening = true;
  }
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // Keyboard focus is set only on the frame the popup opens, so typing goes straight into the name
  // field without stealing focus later.
  if (opening) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(300);
  // With EnterReturnsTrue, pressing Enter in the field acts like the Rename button.
  const bool entered = ImGui::InputText("##gname", lr.renameBuf.data(), lr.renameBuf.size(),
                                        ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("defs.group.rename.name");
  if (UI_PrimaryButton("Rename", "defs.group.rename.ok") || entered) {
    step("Rename Group");
    // The group is found again by uid. If it is gone, the popup only closes.
    if (LdtkJson* group = doc ? Ldtk_Doc_FindRuleGroup(doc, lr.renameGroup).group : nullptr) {
      LdtkJson_SetStr(group, "name", lr.renameBuf.data(), &doc->allocator);
      // The definition caches are refreshed so that lists reading cached names, such as g.name,
      // show the new name.
      Ldtk_Doc_RefreshDefs(doc);
      Ldtk_Doc_Mark(doc);
    }
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  if (UI_Button("Cancel", "defs.group.rename.cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape))
    ImGui::CloseCurrentPopup();
  level_tip("Close without changing anything", RULES_TOPIC);
  ImGui::EndPopup();
}
