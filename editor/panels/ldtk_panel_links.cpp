// The LDtk tab's Links page: the link rules of each EntityRef field (signal
// connection or parenting between spawned entities) and every reference of
// the shown levels, where a click frames the source.

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/panels/ldtk_panel.h"
#include "editor/panels/ldtk_panel_internal.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/ldtk/ldtk_project.h"

namespace {

// Matches by substring, so any type name that merely contains "EntityRef" counts, not only one
// equal to it.
bool is_entity_ref(const LdtkFieldDef& field) { return field.typeName.find("EntityRef") != std::string_view::npos; }

// Counts the references that instances of entity `entity` hold through field `field`, across every
// active level; each LdtkFieldRef that Ldtk_EntityRefs returns for the field adds one. The count
// is per reference, not per entity, and it is recomputed on every call.
int64_t reference_count(LdtkLevelNode* node, std::string_view entity, std::string_view field) {
  int64_t n = 0;
  // activeLevels may hold null entries, and those are skipped.
  for (LdtkLevel* level : node->activeLevels) {
    if (!level) continue;
    for (const LdtkLayerInstance& layer : level->layers) {
      for (const LdtkEntityInstance& e : layer.entities) {
        if (e.identifier != entity) continue;
        // The comparison is a bool, so each matching reference adds 0 or 1; the refs live on the
        // temp allocator and are not kept.
        for (const LdtkFieldRef& ref : Ldtk_EntityRefs(&e, Temp_Allocator())) n += ref.field == field;
      }
    }
  }
  return n;
}

// The rules of one field; gives the index of the rule marked for removal, or -1.
int64_t field_rules(EditorState* state, LdtkLevelNode* node, std::string_view entity, std::string_view field) {
  // The combo hands back a position in this list, which is cast straight to LdtkLinkAction, so the
  // order of these labels must follow that enum's values.
  static const std::vector<std::string> ACTIONS = {"Connect signal", "Parent target to source",
                                                   "Parent source to target"};
  int64_t remove = -1;
  // Loops over every rule of the node and keeps those of this entity and field. Index i is the
  // rule's position in node->linkRules, so the automation ids built from it move when an earlier
  // rule is erased.
  for (size_t i = 0; i < node->linkRules.size(); ++i) {
    LdtkLinkRule& rule = node->linkRules[i];
    if (rule.entity != entity || rule.field != field) continue;
    const std::string index = std::to_string(i);
    // Keeps each rule's widgets distinct even though rules of the same field share labels.
    ImGui::PushID(int(i));
    ImGui::Indent(18);
    ImGui::SetNextItemWidth(190);
    bool changed = false;
    // Editor_RecordUndo is called before the assignment, so it runs while the rule still holds its
    // old action.
    const int chosen = UI_Combo("ldtk.link.action:" + index, int(rule.action), ACTIONS, false, &changed);
    if (changed) {
      Editor_RecordUndo(state, "LDtk link rule");
      node->linkRules[i].action = LdtkLinkAction(chosen);
    }
    // Only the Signal action has a signal and a method to edit; the two parenting actions show
    // just the combo and the trash button.
    if (node->linkRules[i].action == LdtkLinkAction::Signal) {
      ImGui::SameLine();
      UI_DimText(std::string(entity) + "'s");
      ImGui::SameLine();
      // edit_text writes into the rule through the pointer it is given, and it also receives state
      // and node.
      edit_text(state, node, "ldtk.link.signal:" + index, "signal", &node->linkRules[i].signal);
      ImGui::SameLine();
      UI_DimText("->  target:");
      ImGui::SameLine();
      edit_text(state, node, "ldtk.link.method:" + index, "method", &node->linkRules[i].method);
      const LdtkLinkRule& r = node->linkRules[i];
      // The explanatory tooltip appears only once both the signal and the method are filled in.
      if (!r.signal.empty() && !r.method.empty())
        UI_Tooltip("When a " + std::string(entity) + " emits \"" + std::string(r.signal) + "\", Target:" +
                   std::string(r.method) + "(value, source) runs on each entity in " + std::string(field));
    }
    ImGui::SameLine();
    // Three colours are pushed for a flat, dim trash button, and PopStyleColor(3) below pops
    // exactly these three.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const std::string id = "ldtk.link.remove:" + index;
    // Only the index is noted here; the caller erases the rule after the loop, so linkRules is
    // never changed while it is being walked. If several buttons fire, the last one wins.
    if (ImGui::Button((std::string(LDTK_ICON_TRASH) + "##" + id).c_str(), ImVec2(24, 24))) remove = int64_t(i);
    ImGui::PopStyleColor(3);
    // Gives the trash button its automation id.
    Drive_Item(id);
    UI_Tooltip("Remove rule");
    ImGui::Unindent(18);
    ImGui::PopID();
  }
  return remove;
}

// Draws one row per reference held by entities in the active levels. The source column frames the
// entity when clicked, and the target is resolved across the whole project by iid.
void references_table(EditorState* state, LdtkLevelNode* node) {
  ImGui::Dummy(ImVec2(0, 6));
  UI_DimText("References (click to frame the source)");
  // EndTable may only be called when BeginTable succeeded, so a false result returns before any
  // row is added.
  if (!ImGui::BeginTable("##ldtk_refs", 3,
                         ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH | ImGuiTableFlags_SizingStretchProp))
    return;
  ImGui::TableSetupColumn("Source", ImGuiTableColumnFlags_WidthStretch, 0.35f);
  ImGui::TableSetupColumn("Field", ImGuiTableColumnFlags_WidthStretch, 0.25f);
  ImGui::TableSetupColumn("Target", ImGuiTableColumnFlags_WidthStretch, 0.4f);
  ImGui::TableHeadersRow();
  for (LdtkLevel* level : node->activeLevels) {
    if (!level) continue;
    for (const LdtkLayerInstance& layer : level->layers) {
      for (const LdtkEntityInstance& e : layer.entities) {
        const std::pmr::vector<LdtkFieldRef> refs = Ldtk_EntityRefs(&e, Temp_Allocator());
        if (refs.empty()) continue;
        // The entity's address scopes its rows, and the per-row PushID(r + 1) separates two
        // references of the same field, whose labels would otherwise be identical.
        ImGui::PushID(&e);
        for (size_t r = 0; r < refs.size(); ++r) {
          const LdtkFieldRef& ref = refs[r];
          ImGui::PushID(int(r + 1));
          ImGui::TableNextRow();
          ImGui::TableSetColumnIndex(0);
          // Shows the identifier and the first six characters of the iid; the text after "##" only
          // feeds the widget id.
          const std::string label = std::string(e.identifier) + "  " + std::string(e.iid.substr(0, 6)) + "##ref" +
                                    std::string(ref.field);
          // SpanAllColumns makes the whole row clickable, not just the source cell.
          if (ImGui::Selectable(label.c_str(), false, ImGuiSelectableFlags_SpanAllColumns))
            Ldtk_FocusEntity(state, node, level, &e);
          ImGui::TableSetColumnIndex(1);
          // A negative ref.index prints the field bare; otherwise index 2 of field "Targets"
          // prints as "Targets[2]".
          UI_DimText(ref.index < 0 ? std::string(ref.field)
                                   : std::string(ref.field) + "[" + std::to_string(ref.index) + "]");
          ImGui::TableSetColumnIndex(2);
          // Ldtk_FindEntity searches the project rather than this level, so targets in other
          // levels still resolve.
          const LdtkFoundEntity target = Ldtk_FindEntity(node->project, ref.ref.entityIid);
          if (target.entity) {
            ImGui::Text("%s  %s", std::string(target.entity->identifier).c_str(),
                        std::string(target.entity->iid.substr(0, 6)).c_str());
            // A target in another level is followed by "in <level>". If that level is not among
            // activeLevels, it also gets the "not loaded" note, and a null target level prints an
            // empty name.
            if (target.level != level) {
              const bool active = std::find(node->activeLevels.begin(), node->activeLevels.end(), target.level) !=
                                  node->activeLevels.end();
              ImGui::SameLine();
              UI_DimText("in " + std::string(target.level ? target.level->identifier : std::string_view()) +
                         (active ? "" : " (not loaded: World mode links it)"));
            }
          } else {
            // An unresolved target shows its raw iid.
            UI_DimText("missing " + std::string(ref.ref.entityIid));
          }
          ImGui::PopID();
        }
        ImGui::PopID();
      }
    }
  }
  ImGui::EndTable();
}

}  // namespace

// The IDs are pushed per entity definition and then per field, so each field's Add button and
// rules stay distinct. The references table is drawn only when at least one EntityRef field
// exists.
void page_links(EditorState* state, LdtkLevelNode* node) {
  hint("EntityRef fields link entities. When both ends are spawned, a rule can connect a signal or parent one to the "
       "other; scripts can always follow links (node:ldtk_ref).");
  // Stays false when no definition has an EntityRef field; the page then shows a notice and skips
  // the references table.
  bool any = false;
  for (const LdtkEntityDef& def : node->project->entityDefs) {
    const std::string entity(def.identifier);
    ImGui::PushID(entity.c_str());
    for (const LdtkFieldDef& field : def.fields) {
      if (!is_entity_ref(field)) continue;
      any = true;
      const std::string name(field.identifier);
      ImGui::PushID(name.c_str());
      // This scans every active level once per field on every frame.
      const int64_t count = reference_count(node, def.identifier, field.identifier);
      ImGui::Dummy(ImVec2(0, 2));
      ImGui::AlignTextToFramePadding();
      semibold_text(std::string(LDTK_ICON_LINK) + "  " + entity + "." + name);
      ImGui::SameLine(0, 8);
      // A count of 1 reads "1 reference", and 3 reads "3 references".
      UI_DimText(std::string(field.typeName) + " \u00B7 " + std::to_string(count) + " reference" +
                 (count == 1 ? "" : "s"));
      ImGui::SameLine();
      const std::string id = "ldtk.link.add:" + entity + "." + name;
      // A new rule starts as Signal with an empty signal and method, so it shows no tooltip until
      // both are typed. The undo record is taken before the push_back.
      if (ImGui::Button((std::string(LDTK_ICON_PLUS) + "  Add Rule##" + id).c_str())) {
        Editor_RecordUndo(state, "Add LDtk link rule");
        node->linkRules.push_back(LdtkLinkRule{Node_CopyString(node, def.identifier),
                                               Node_CopyString(node, field.identifier), LdtkLinkAction::Signal, {}, {}});
      }
      Drive_Item(id);
      // field_rules returns at most one index per frame. The erase happens here, after the rules
      // have been drawn, at that absolute position in linkRules.
      const int64_t remove = field_rules(state, node, def.identifier, field.identifier);
      if (remove >= 0) {
        Editor_RecordUndo(state, "Remove LDtk link rule");
        node->linkRules.erase(node->linkRules.begin() + remove);
      }
      ImGui::PopID();
    }
    ImGui::PopID();
  }
  if (!any) {
    UI_DimText("No entity has an EntityRef field.");
    return;
  }
  references_table(state, node);
}
