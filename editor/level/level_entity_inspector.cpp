/*
 * Draws the inspected entity's inspector as two child panes. The left pane holds the title, help
 * and delete buttons and the Position, Size, Layer and Iid rows; the right pane hands the field
 * instances to LevelFields_Editor. Each row edits the document right away, with an undo checkpoint
 * before the edit. Position drags of one entity merge into one step through doc->mergeKey.
 * entity_sized holds the sizing rule for a typed size.
 */
#include "editor/level/level_entity_inspector.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_reference.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_steps.h"
#include "editor/level/level_topics.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_select.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

bool has_tag(const LdtkJson* entity, std::string_view tag) {
  // Only string items of "__tags" are compared, by exact match.
  for (const LdtkJson* own : LdtkJson_Arr(entity, "__tags"))
    if (own->kind == LdtkJson_Kind::String && own->text == tag) return true;
  return false;
}

// Whether a layer definition's tag filter refuses the entity.
bool tags_refuse(const LdtkJson* layerDef, const LdtkJson* entity) {
  // A non-empty "requiredTags" needs at least one of its tags on the entity, and any
  // "excludedTags" tag present refuses it; when both lists are empty, every entity is accepted.
  // For example, required [A, B] with entity tags [B] passes, but excluded [B] then refuses.
  const std::span<LdtkJson* const> required = LdtkJson_Arr(layerDef, "requiredTags");
  if (!required.empty()) {
    bool any = false;
    for (const LdtkJson* tag : required) any = any || (tag->kind == LdtkJson_Kind::String && has_tag(entity, tag->text));
    if (!any) return true;
  }
  for (const LdtkJson* tag : LdtkJson_Arr(layerDef, "excludedTags"))
    if (tag->kind == LdtkJson_Kind::String && has_tag(entity, tag->text)) return true;
  return false;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t round_half_away(double value) { return int64_t(std::llround(value)); }

void delete_entity() {
  Level_State& lv = GlobalLevel;
  Ldtk_Doc_Checkpoint(lv.doc, lv.level, "Delete Entity");
  Ldtk_Doc_RemoveEntity(lv.doc, lv.level, lv.inspectedEntityLayer, lv.inspectedEntity);
  // Clears the selection, the inspected pointer and any move or rectangle drag, so nothing keeps
  // pointing at the removed entity.
  level_select_entity(0, nullptr);
  lv.inspectedEntity = nullptr;
  lv.selMoveDrag = false;
  lv.selRectDrag = false;
}

void position_row(Ldtk_Doc* doc, LdtkJson* entity) {
  Level_State& lv = GlobalLevel;
  UI_PropLabel("Position");
  const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
  int xy[2] = {0, 0};
  // Stays (0, 0) when "px" holds fewer than two items; the numbers are truncated to int.
  if (px.size() >= 2) {
    xy[0] = int(px[0]->number);
    xy[1] = int(px[1]->number);
  }
  ImGui::SetNextItemWidth(-1);
  const bool moved = ImGui::DragInt2("##ent_pos", xy, 1, 0, 0, "%d");
  const bool released = ImGui::IsItemDeactivated();
  Drive_Item("level.entity.pos");
  level_tip("Its position in the level (pixels; the pivot point)", "palette.entities");
  if (moved) {
    // A new step is made when the drag moves a different entity or after an undo (redo not empty).
    // Further moves of the same entity add to that step.
    if (doc->mergeKey != entity || !doc->redo.empty()) Ldtk_Doc_Checkpoint(doc, lv.level, "Move Entity");
    doc->mergeKey = entity;
    Ldtk_Doc_MoveEntity(doc, lv.level, lv.inspectedEntityLayer, entity, xy[0], xy[1]);
  }
  // Releasing the widget clears the merge key, so the next drag starts a new step.
  if (released && doc->mergeKey == entity) doc->mergeKey = nullptr;
}

}  // namespace

// The size an entity of definition `def` gets when `width` x `height` is
// typed over its current rectangle: aspect ratio, then limits, then at least 1.
void entity_sized(const LdtkJson* def, int64_t defWidth, int64_t defHeight, const Ldtk_EntityRect& current,
                  int64_t* width, int64_t* height) {
  // A null definition leaves the typed size untouched.
  if (!def) return;
  if (ldtk_bool(def, "keepAspectRatio", false) && defWidth > 0 && defHeight > 0) {
    // The axis that changed more from the current rectangle drives the other. For a 16x32
    // definition with current 16x32, typing 20x32 changes width by 4 and height by 0, so height =
    // round(32 * 20 / 16) = 40. A tie, including no change, makes height follow width.
    if (std::llabs(*height - current.h) > std::llabs(*width - current.w))
      *width = round_half_away(double(defWidth) * double(*height) / double(defHeight));
    else
      *height = round_half_away(double(defHeight) * double(*width) / double(defWidth));
  }
  auto limit = [&](const char* key, int64_t* value, bool atLeast) {
    const LdtkJson* bound = LdtkJson_Get(def, key);
    // Bounds are applied only when present and numeric; min runs before max.
    if (!bound || bound->kind != LdtkJson_Kind::Number) return;
    const int64_t b = int64_t(bound->number);
    *value = atLeast ? std::max(*value, b) : std::min(*value, b);
  };
  limit("minWidth", width, true);
  limit("maxWidth", width, false);
  limit("minHeight", height, true);
  limit("maxHeight", height, false);
  *width = std::max<int64_t>(*width, 1);
  *height = std::max<int64_t>(*height, 1);
}

namespace {

void size_row(Ldtk_Doc* doc, LdtkJson* entity) {
  Level_State& lv = GlobalLevel;
  const Ldtk_EntityDefCache* def = Ldtk_Doc_EntityDef(doc, ldtk_int(entity, "defUid", -1));
  const bool resizable =
      def && (ldtk_bool(def->json, "resizableX", false) || ldtk_bool(def->json, "resizableY", false));
  UI_PropLabel("Size");
  const LdtkJson* w = LdtkJson_Get(entity, "width");
  const LdtkJson* h = LdtkJson_Get(entity, "height");
  // A missing or non-numeric width or height shows as 16.
  int wh[2] = {w && w->kind == LdtkJson_Kind::Number ? int(w->number) : 16,
               h && h->kind == LdtkJson_Kind::Number ? int(h->number) : 16};
  ImGui::BeginDisabled(!resizable);
  ImGui::SetNextItemWidth(-1);
  const bool entered = ImGui::InputInt2("##ent_size", wh, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::EndDisabled();
  Drive_Item("level.entity.size");
  level_tip(resizable ? "Width, height (Enter applies; the definition's limits apply)"
                      : "Its definition isn't resizable (Entities tab)",
            "tab.entities");
  // Acts only on Enter, for an entity resizable on some axis, with both typed values positive.
  if (!entered || !resizable || wh[0] <= 0 || wh[1] <= 0) return;
  // The checkpoint comes before entity_sized, whatever size that yields.
  Ldtk_Doc_Checkpoint(doc, lv.level, "Resize Entity");
  int64_t width = wh[0], height = wh[1];
  entity_sized(def->json, def->width, def->height, Ldtk_Doc_EntityRect(entity), &width, &height);
  // Passes no dragged direction on either axis.
  Ldtk_Doc_ResizeEntityAround(doc, lv.level, lv.inspectedEntityLayer, entity, width, height, 0, 0);
}

void layer_row(Ldtk_Doc* doc, LdtkJson* entity) {
  Level_State& lv = GlobalLevel;
  UI_PropLabel("Layer");
  std::vector<std::string> labels;
  std::vector<int64_t> indexes;
  int current = -1;
  const Ldtk_DocLevel& level = doc->levels[size_t(lv.level)];
  // Lists only the level's layers with a valid definition of type Entities. Layers whose tags
  // refuse the entity are marked but can still be chosen.
  for (size_t i = 0; i < level.layers.size(); ++i) {
    const int64_t defIndex = level.layers[i].defIndex;
    if (defIndex < 0 || size_t(defIndex) >= doc->layerDefs.size()) continue;
    const Ldtk_LayerDefCache& def = doc->layerDefs[size_t(defIndex)];
    if (def.type != LdtkLayerType::Entities) continue;
    const std::string name(def.identifier);
    labels.push_back(tags_refuse(def.json, entity) ? name + " (tags don't match)" : name);
    // indexes maps each combo row to its level layer index. current stays -1 when the inspected
    // layer is not listed.
    if (int64_t(i) == lv.inspectedEntityLayer) current = int(indexes.size());
    indexes.push_back(int64_t(i));
  }
  bool changed = false;
  ImGui::SetNextItemWidth(-1);
  const int chosen = UI_Combo("level.entity.layer", current, labels, false, &changed);
  level_tip("The Entities layer it is in: pick another to move it there (its position is kept). Layers that require "
            "other tags say so.",
            "tool.select");
  // Does nothing without a change or with a choice outside the list.
  if (!changed || chosen < 0 || size_t(chosen) >= indexes.size()) return;
  const int64_t target = indexes[size_t(chosen)];
  // A refused move (the same layer) leaves no undo step.
  const bool moved = level_step_if(doc, lv.level, "Move Entity to Layer", [&] {
    return Ldtk_Doc_MoveEntityToLayer(doc, lv.level, lv.inspectedEntityLayer, target, entity);
  });
  // After a move, the selection and the inspected layer follow the entity to the target layer, and
  // any move or rectangle drag is stopped.
  if (!moved) return;
  level_select_entity(target, entity);
  lv.selMoveDrag = false;
  lv.selRectDrag = false;
  lv.inspectedEntity = entity;
  lv.inspectedEntityLayer = target;
}

}  // namespace

void level_entity_inspector(EditorState* state) {
  Level_State& lv = GlobalLevel;
  Ldtk_Doc* doc = lv.doc;
  LdtkJson* entity = lv.inspectedEntity;
  // Draws nothing without a document or an inspected entity, or when the level index is out of
  // range.
  if (!doc || !entity || lv.level < 0 || size_t(lv.level) >= doc->levels.size()) return;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // The left pane is at most 460 pixels wide. ImGui needs EndChild even when BeginChild returns
  // false.
  if (!ImGui::BeginChild("##ent_left", ImVec2(std::min(avail.x, 460.0f), avail.y))) {
    ImGui::EndChild();
    return;
  }
  const float right = ImGui::GetWindowContentRegionMax().x;
  // The title's width leaves 58 pixels for the two 26-pixel buttons placed from right - 54.
  UI_PanelTitle(ICON_CUBE, ldtk_text(entity, "__identifier"), "entity", ImGui::GetContentRegionAvail().x - 58);
  ImGui::SameLine();
  ImGui::SetCursorPosX(right - 54);
  if (UI_IconButton(ICON_HELP, "level.help.entity", "", 26)) LevelRef_Open(state, "palette.entities");
  level_tip("Entities in the reference", "palette.entities");
  ImGui::SameLine(0, 2);
  const bool remove = UI_IconButton(ICON_TRASH, "level.entity.remove", "", 26);
  UI_Tooltip("Delete (Delete)");
  // Returns right after closing the pane, so no row reads the removed entity.
  if (remove) {
    delete_entity();
    ImGui::EndChild();
    return;
  }
  // The table is ended only when UI_BeginProps opened it.
  if (UI_BeginProps("##entity_props")) {
    position_row(doc, entity);
    size_row(doc, entity);
    layer_row(doc, entity);
    UI_PropLabel("Iid");
    UI_DimText(ldtk_text(entity, "iid"));
    ImGui::EndTable();
  }
  ImGui::EndChild();

  ImGui::SameLine(0, 16);
  // The right pane takes the width that is left, 16 pixels after the left pane; EndChild follows
  // whether or not it opened.
  if (ImGui::BeginChild("##ent_right", ImVec2(0, avail.y))) {
    const std::span<LdtkJson* const> fields = LdtkJson_Arr(entity, "fieldInstances");
    if (fields.empty()) {
      UI_DimText("No fields (add some in the Entities tab).");
    } else if (UI_SectionHeader("Fields", true)) {
      const Field_Rows rows{fields, {}, entity, lv.inspectedEntityLayer};
      LevelFields_Editor(state, rows);
    }
  }
  ImGui::EndChild();
}
