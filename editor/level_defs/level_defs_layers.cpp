/*
 * Draws the Layers tab of the definitions editor: a filterable list of layer definitions, a form
 * for the selected one, its IntGrid values and groups, and the tab's dialogs. The selection lives
 * in defs.layerUid; the shared state ll holds the clipboard, pending dialog requests with their
 * targets, and a per-layer choice of icon tileset. Row menus, form buttons and value rows only set
 * a request flag when an action needs confirmation or a choice, and LevelDefs_LayersPage runs
 * layer_dialogs last to open and serve those popups. Edits checkpoint the document first, and
 * edits that may rebuild the layer cache make the drawing return early for the frame.
 */
#include "editor/level_defs/level_defs_layers.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_topics.h"
#include "editor/level/level_state.h"
#include "editor/level/level_levels_panel.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_field_values.h"

// Request flags set by menus and buttons here are consumed by layer_dialogs in the same or a later
// frame.
Level_Layers_State ll;

namespace {

constexpr const char* LAYERS_TOPIC = "tab.layers";
constexpr const char* VALUES_TOPIC = "layers.values";
constexpr const char* ICON_RULES = "\uE2CA";
constexpr const char* ICON_BAKE = "\uF5FD";
constexpr const char* ICON_MOVE = "\uF362";

// Clamps the stored type to 0..3 so it can index LAYER_TYPE_NAME and LAYER_TYPE_ICON; the code
// then uses 1 for entity controls, 2 for the tileset row, and 0 and 3 for rules.
int type_of(const Ldtk_LayerDefCache& def) { return std::clamp(int(def.type), 0, 3); }

// Position of the layer definition in the cache, or -1 when no entry has that uid.
int64_t layer_index(const Ldtk_Doc* doc, int64_t uid) {
  for (size_t i = 0; i < doc->layerDefs.size(); ++i)
    if (doc->layerDefs[i].uid == uid) return int64_t(i);
  return -1;
}

// True when any Auto layer names uid as its source; deleting or baking such a layer is then held
// back for confirmation or refused.
bool read_by_auto(const Ldtk_Doc* doc, int64_t uid) {
  for (const Ldtk_LayerDefCache& def : doc->layerDefs)
    if (def.type == LdtkLayerType::AutoLayer && def.autoSourceLayerDefUid == uid) return true;
  return false;
}

void layers_log(Editor_LogLevel level, const std::string& text) { Editor_Log(&GlobalEditor, level, "%s", text.c_str()); }

// Stores the layer as minified JSON; an entry without JSON leaves an empty clipboard, which keeps
// every Paste entry disabled.
void copy_layer(const Ldtk_LayerDefCache& def) {
  ll.clipboard = def.json ? LdtkJson_ToString(def.json, LdtkJson_Style::Minified) : std::string();
}

// true pushes two colours and false pops the same two, so calls must come in on/off pairs around
// one widget.
void danger_style(bool on) {
  if (on) {
    ImGui::PushStyleColor(ImGuiCol_Button, UI_DANGER);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
  } else {
    ImGui::PopStyleColor(2);
  }
}

// --- List -----------------------------------------------------------------

void layer_row_menu(Ldtk_Doc* doc, int64_t uid) {
  // The cache entry is copied, not referenced: Cut, Paste, Duplicate and the moves rebuild
  // doc->layerDefs, and each of them returns at once afterwards.
  const int64_t index = layer_index(doc, uid);
  if (index < 0) return;
  const Ldtk_LayerDefCache def = doc->layerDefs[size_t(index)];
  const int type = type_of(def);
  if (ctx_item(DEFS_ICON_COPY, "Copy", "Copy the layer definition", true)) copy_layer(def);
  // The clipboard is filled before deleting; delete_layer may only raise a confirmation when an
  // Auto layer reads this layer, so the layer can still be there after Cut.
  if (ctx_item(DEFS_ICON_CUT, "Cut", "Copy it, then delete it", true)) {
    copy_layer(def);
    delete_layer(uid);
    return;
  }
  if (ctx_item(DEFS_ICON_PASTE, "Paste after", "Paste the copied layer after this one", !ll.clipboard.empty())) {
    paste_layer(uid);
    return;
  }
  if (ctx_item(DEFS_ICON_CLONE, "Duplicate",
               "A copy of the definition (and its rules) after it; its levels' content starts empty", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Layer");
    // Duplicate pastes the layer's own JSON right after it; a result of 0 or less means nothing
    // was made and the selection stays.
    const std::string text = def.json ? LdtkJson_ToString(def.json, LdtkJson_Style::Minified) : std::string();
    if (!text.empty()) {
      const int64_t made = Ldtk_Doc_PasteLayerDef(doc, text, uid);
      if (made > 0) defs.layerUid = made;
    }
    defs_after_defs();
    return;
  }
  ImGui::Separator();
  // The enable flags keep moves in range: the first layer can't move up, the last can't move down.
  if (ctx_item(DEFS_ICON_UP, "Move up", "Drawn above the layer above it", index > 0)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Move Layer");
    Ldtk_Doc_MoveLayerDef(doc, uid, -1);
    defs_after_defs();
    return;
  }
  if (ctx_item(DEFS_ICON_DOWN, "Move down", "Drawn below the layer below it",
               index + 1 < int64_t(doc->layerDefs.size()))) {
    Ldtk_Doc_Checkpoint(doc, -1, "Move Layer");
    Ldtk_Doc_MoveLayerDef(doc, uid, 1);
    defs_after_defs();
    return;
  }
  // The rule-bearing kinds get rule entries; Bake stays disabled until the layer has at least one
  // rule group.
  if (type == 0 || type == 3) {
    ImGui::Separator();
    if (ctx_item(ICON_RULES, "Edit rules", "Its auto-layer rules (Rules tab)", true)) {
      if (levelDefsHost.setRulesLayer) levelDefsHost.setRulesLayer(uid);
      Level_RequestPanelTab(Level_Panel_Tab::Rules);
    }
    if (ctx_item(ICON_BAKE, "Bake...", "Flatten its auto tiles into a new Tiles layer", !def.ruleGroups.empty())) {
      // Only a request: bake_dialog checks the layer again and opens the popup.
      ll.bakeRequest = true;
      ll.bakeLayerUid = uid;
    }
  }
  if (type == 1) {
    ImGui::Separator();
    // Only a request: move_dialog opens and lets the user pick the filter and target layer.
    if (ctx_item(ICON_MOVE, "Move entities...", "Move this layer's entities to another Entities layer, in every level",
                 true)) {
      ll.moveRequest = true;
      ll.moveFromUid = uid;
    }
  }
  ImGui::Separator();
  if (ctx_item(DEFS_ICON_TRASH, "Delete", "Delete the layer and its content in every level (undo brings it back)",
               true)) {
    delete_layer(uid);
    return;
  }
  ImGui::Separator();
  if (ctx_item(DEFS_ICON_HELP, "Help", "Layers in the reference", true)) defs_ref_open(LAYERS_TOPIC);
}

void layer_list(Ldtk_Doc* doc) {
  defs_list_begin("##layer_list", 210);
  if (defs_add_button("New layer...", "defs.layer.new", "A new layer: type, name, grid, tileset", "layer.new", -1) &&
      levelDefsHost.newLayerRequest)
    levelDefsHost.newLayerRequest();
  const std::string filter = level_filter_box("layerdefs", "Filter layers");
  ImGui::Separator();
  // Rows of a copy of the cache: a menu entry may rebuild it.
  const std::vector<Ldtk_LayerDefCache> rows(doc->layerDefs.begin(), doc->layerDefs.end());
  for (const Ldtk_LayerDefCache& def : rows) {
    if (!level_filter_match(filter, def.identifier)) continue;
    const std::string_view color = ldtk_text(def.json, "uiColor");
    const bool hidden = ldtk_bool(def.json, "hideInList", false);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A 3-pixel colour stripe at the row's left, drawn only when uiColor is set; an unparsable
    // colour falls back to black.
    if (!color.empty()) {
      const Color c = Ldtk_ParseHexColor(color, BLACK);
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + 3), ImVec2(at.x + 3, at.y + 19),
                                                IM_COL32(c.r, c.g, c.b, 255), 1);
    }
    const std::string_view note = ldtk_text(def.json, "doc");
    std::string tip = Text_Format("%s layer, grid %d px. Right-click for more.", LAYER_TYPE_NAME[type_of(def)],
                                  int(def.gridSize));
    // The layer's own note goes above the generated type and grid line.
    if (!note.empty()) tip = std::string(note) + "\n\n" + tip;
    const std::string label = Text_Format("  %s  %s%s", LAYER_TYPE_ICON[type_of(def)],
                                          std::string(def.identifier).c_str(), hidden ? " (hidden)" : "");
    if (hidden) ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const bool clicked = defs_row(label, "ld", def.uid, def.uid == defs.layerUid, 22,
                                  "defs.layer:" + std::string(def.identifier), tip, LAYERS_TOPIC);
    if (hidden) ImGui::PopStyleColor();
    if (clicked) defs.layerUid = def.uid;
    const std::string menu = Text_Format("##ldctx%lld", static_cast<long long>(def.uid));
    if (ImGui::BeginPopupContextItem(menu.c_str())) {
      layer_row_menu(doc, def.uid);
      ImGui::EndPopup();
    }
  }
  // The list background's context menu pastes at the bottom of the list.
  if (defs_list_end("##ldlistctx")) {
    if (ctx_item(DEFS_ICON_PASTE, "Paste layer", "Paste the copied layer at the bottom", !ll.clipboard.empty()))
      paste_layer(-1);
    ImGui::EndPopup();
    ImGui::EndChild();
  }
}

// --- Dialogs --------------------------------------------------------------

void bake(Ldtk_Doc* doc, Ldtk_BakeFate fate) {
  // Shared by the three dialog buttons; fate says what becomes of the source layer. On success the
  // new Tiles layer becomes the selection and its name is logged; the popup closes either way.
  Ldtk_Doc_Checkpoint(doc, -1, "Bake Layer");
  const std::optional<int64_t> made = Ldtk_Doc_BakeLayer(doc, ll.bakeLayerUid, fate);
  if (made) {
    defs.layerUid = *made;
    const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, *made);
    layers_log(Editor_LogLevel::Info, Text_Format("Baked into %s", def ? std::string(def->identifier).c_str() : "?"));
  }
  defs_after_defs();
  ImGui::CloseCurrentPopup();
}

void bake_dialog(Ldtk_Doc* doc) {
  // The request is consumed once. A warning replaces the popup when an Auto layer reads this
  // layer, or when its cache entry has no tileset; otherwise the popup opens.
  if (ll.bakeRequest) {
    ll.bakeRequest = false;
    const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, ll.bakeLayerUid);
    if (read_by_auto(doc, ll.bakeLayerUid))
      layers_log(Editor_LogLevel::Warn, "This layer can't be baked: an Auto layer reads it");
    else if (def && def->tilesetDefUid < 0)
      layers_log(Editor_LogLevel::Warn, "This layer has no tileset: nothing to bake");
    else
      ImGui::OpenPopup("Bake Layer###LevelBake");
  }
  if (!defs_dialog_begin("Bake Layer###LevelBake")) return;
  UI_DimText("Baking flattens the auto layer into a new Tiles layer holding");
  UI_DimText("every tile its rules generated. What happens to the original?");
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(doc, ll.bakeLayerUid);
  if (UI_PrimaryButton("Bake, then delete the original", "bake.delete")) bake(doc, Ldtk_BakeFate::Delete);
  // Emptying the original is offered only for IntGrid layers.
  if (def && def->type == LdtkLayerType::IntGrid && UI_Button("Bake, then empty the original", "bake.empty"))
    bake(doc, Ldtk_BakeFate::Empty);
  if (UI_Button("Keep both", "bake.keep")) bake(doc, Ldtk_BakeFate::Keep);
  const bool cancel = UI_Button("Cancel", "bake.cancel");
  level_tip("Close without changing anything", LAYERS_TOPIC);
  if (cancel || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// One entry of the filter combo: kind and value go to the move call, label to the combo.
struct Move_Choice {
  Ldtk_EntityFilter kind;
  std::string value;
  std::string label;
};

void move_dialog(Ldtk_Doc* doc) {
  // A new request resets both combos to their first entry before defs_dialog_request consumes the
  // flag and opens the popup.
  if (ll.moveRequest) {
    ll.moveFilter = 0;
    ll.moveTarget = 0;
  }
  defs_dialog_request(&ll.moveRequest, "Move Entities###LevelMoveEntities");
  if (!defs_dialog_begin("Move Entities###LevelMoveEntities")) return;
  // Choices run in a fixed order: All first, then one per entity def, then one per tag, so the
  // combo index picks the same entry each frame.
  std::vector<Move_Choice> choices{{Ldtk_EntityFilter::All, "", "All entities"}};
  std::vector<std::string> tags;
  for (const Ldtk_EntityDefCache& def : doc->entityDefs)
    choices.push_back({Ldtk_EntityFilter::Def, std::string(def.identifier),
                       Text_Format("%s entities", std::string(def.identifier).c_str())});
  // Tags are gathered across all entity defs without duplicates, in first-seen order; entries that
  // aren't strings are skipped.
  for (const Ldtk_EntityDefCache& def : doc->entityDefs)
    for (const LdtkJson* tag : LdtkJson_Arr(def.json, "tags"))
      if (tag && tag->kind == LdtkJson_Kind::String &&
          std::find(tags.begin(), tags.end(), tag->text) == tags.end())
        tags.emplace_back(tag->text);
  for (const std::string& tag : tags)
    choices.push_back({Ldtk_EntityFilter::Tag, tag, Text_Format("entities tagged \"%s\"", tag.c_str())});
  std::vector<int64_t> targets;
  std::vector<std::string> targetNames;
  // Targets are every Entities layer except the source.
  for (const Ldtk_LayerDefCache& def : doc->layerDefs)
    if (def.type == LdtkLayerType::Entities && def.uid != ll.moveFromUid) {
      targets.push_back(def.uid);
      targetNames.emplace_back(def.identifier);
    }
  std::vector<std::string> names;
  for (const Move_Choice& c : choices) names.push_back(c.label);
  UI_DimText("Move, in every level:");
  ImGui::SetNextItemWidth(300);
  bool changed = false;
  ll.moveFilter = UI_Combo("move.filter", int(ll.moveFilter), names, false, &changed);
  level_tip("Which entities move: all, one kind, or those with a tag", LAYERS_TOPIC);
  UI_DimText("to the layer:");
  if (!targets.empty()) {
    ImGui::SetNextItemWidth(300);
    ll.moveTarget = UI_Combo("move.target", int(ll.moveTarget), targetNames, false, &changed);
    level_tip("The Entities layer they go to (its tags must accept them)", LAYERS_TOPIC);
  } else {
    UI_DimText("(no other Entities layer)");
  }
  // With no other Entities layer the button does nothing. Indices are clamped because entity defs
  // or layers may change while the dialog is open.
  if (UI_PrimaryButton("Move", "move.ok") && !targets.empty()) {
    Ldtk_Doc_Checkpoint(doc, -1, "Move Entities Between Layers");
    const int64_t target = targets[size_t(std::clamp<int64_t>(ll.moveTarget, 0, int64_t(targets.size()) - 1))];
    const Move_Choice& c = choices[size_t(std::clamp<int64_t>(ll.moveFilter, 0, int64_t(choices.size()) - 1))];
    const int64_t moved = Ldtk_Doc_MoveEntitiesBetweenLayers(doc, ll.moveFromUid, target, c.kind, c.value);
    // A negative count means the target's tags refused the entities. Otherwise the log agrees in
    // number, e.g. "Moved 1 entity" or "Moved 3 entities".
    if (moved < 0)
      layers_log(Editor_LogLevel::Warn, "That layer's required / excluded tags don't accept these entities");
    else
      layers_log(Editor_LogLevel::Info, Text_Format("Moved %lld entit%s", static_cast<long long>(moved),
                                             moved == 1 ? "y" : "ies"));
    defs_after_defs();
    ImGui::CloseCurrentPopup();
  }
  ImGui::SameLine();
  const bool cancel = UI_Button("Cancel", "move.cancel");
  level_tip("Close without changing anything", LAYERS_TOPIC);
  if (cancel || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

// A confirmation whose confirming button is danger-coloured; true when
// confirmed (the popup then closes).
bool danger_dialog(const char* title, const std::string& line1, const char* line2, const char* okLabel,
                   const char* okId, const char* cancelId) {
  // The popup closes on confirm, cancel or Escape, and only confirm returns true, so the caller
  // runs its action once.
  if (!defs_dialog_begin(title)) return false;
  UI_DimText(line1);
  UI_DimText(line2);
  danger_style(true);
  const bool ok = ImGui::Button(Text_Format("%s##%s", okLabel, okId).c_str());
  Drive_Item(okId);
  danger_style(false);
  ImGui::SameLine();
  const bool cancel = UI_Button("Cancel", cancelId);
  level_tip("Close without changing anything", LAYERS_TOPIC);
  if (ok || cancel || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  return ok;
}

void layer_dialogs(Ldtk_Doc* doc) {
  bake_dialog(doc);
  move_dialog(doc);
  // Raised by delete_layer when an Auto layer reads the layer about to be deleted.
  defs_dialog_request(&ll.deleteRequest, "Delete Layer###LevelDeleteSource");
  if (danger_dialog("Delete Layer###LevelDeleteSource", "An Auto layer reads this IntGrid layer: deleting it leaves",
                    "that layer's rules without values. Delete it anyway?", "Delete", "deletelayer.ok",
                    "deletelayer.cancel")) {
    Ldtk_Doc_Checkpoint(doc, -1, "Delete Layer");
    Ldtk_Doc_RemoveLayerDef(doc, ll.deleteLayerUid);
    // The selection is cleared because the layer it named is gone.
    defs.layerUid = -1;
    defs_after_defs();
  }
  defs_dialog_request(&ll.removeValueRequest, "Remove Value###LevelRemoveValue");
  // Raised by remove_value when some level's cells still hold the value.
  if (danger_dialog("Remove Value###LevelRemoveValue",
                    Text_Format("Value %lld is painted in some levels: removing it clears",
                                static_cast<long long>(ll.removeValue)),
                    "those cells too (undo brings them back). Remove it?", "Remove", "removevalue.ok",
                    "removevalue.cancel")) {
    Ldtk_Doc_Checkpoint(doc, -1, "Remove IntGrid Value");
    Ldtk_Doc_RemoveIntGridValue(doc, ll.removeValueLayerUid, ll.removeValue);
    defs_sync_palette();
  }
  // Read before defs_dialog_request clears the flag, so the name box takes keyboard focus on the
  // frame the dialog opens.
  const bool opening = ll.renameGroupRequest;
  defs_dialog_request(&ll.renameGroupRequest, "Rename Group###LevelValueGroup");
  if (defs_dialog_begin("Rename Group###LevelValueGroup")) {
    if (opening || ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    ImGui::SetNextItemWidth(260);
    const bool entered = ImGui::InputText("##gname", &ll.renameGroupName, ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item("valuegroup.name");
    const int result = defs_dialog_buttons("Rename", "valuegroup.ok", "valuegroup.cancel", LAYERS_TOPIC);
    if (result == 1 || entered) {
      std::string color;
      // The group's stored colour is read first and passed back unchanged, so a rename keeps the
      // colour.
      const auto [at, def] = layer_def_obj(doc, ll.renameGroupLayerUid);
      (void)at;
      for (const LdtkJson* group : LdtkJson_Arr(def, "intGridValuesGroups"))
        if (ldtk_int(group, "uid", 0) == ll.renameGroupUid) color = ldtk_text(group, "color");
      Ldtk_Doc_Checkpoint(doc, -1, "Rename Group");
      Ldtk_Doc_SetIntGridGroup(doc, ll.renameGroupLayerUid, ll.renameGroupUid, ll.renameGroupName, color);
      // A commit by Enter closes the popup here.
      if (result != 1) ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }
}

// --- Form -----------------------------------------------------------------

// Two integer fields side by side, each committed on Enter.
bool layer_pair(const char* id, int32_t pair[2]) {
  // The two boxes split the available width evenly, leaving a 4-pixel gap between them.
  const float w = (ImGui::GetContentRegionAvail().x - 4) / 2;
  bool committed = false;
  ImGui::SetNextItemWidth(w);
  committed |= ImGui::InputInt(Text_Format("##%s.x", id).c_str(), &pair[0], 0, 0,
                               ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item(Text_Format("%s.x", id));
  ImGui::SameLine(0, 4);
  ImGui::SetNextItemWidth(w);
  committed |= ImGui::InputInt(Text_Format("##%s.y", id).c_str(), &pair[1], 0, 0,
                               ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item(Text_Format("%s.y", id));
  return committed;
}

bool tileset_combo(Ldtk_Doc* doc, const Ldtk_LayerDefCache& def, const char* tip) {
  UI_PropLabel("Tileset");
  // "(none)" sits at index 0 and tileset i at i + 1, labelled with its grid size, e.g. "Cave (16
  // px)".
  std::vector<std::string> items{"(none)"};
  int current = 0;
  for (size_t i = 0; i < doc->tilesets.size(); ++i) {
    const Ldtk_TilesetCache& t = doc->tilesets[i];
    items.push_back(Text_Format("%s (%d px)", std::string(t.identifier).c_str(), int(t.tileGridSize)));
    if (t.uid == def.tilesetDefUid) current = int(i) + 1;
  }
  bool changed = false;
  const int chosen = UI_Combo("defs.layer.tileset", current, items, false, &changed);
  level_tip(tip, LAYERS_TOPIC);
  if (!changed) return false;
  Ldtk_Doc_Checkpoint(doc, -1, "Layer Tileset");
  if (chosen == 0) {
    ldtk_set_null_if(doc, def.json, "tilesetDefUid");
  } else {
    const Ldtk_TilesetCache t = doc->tilesets[size_t(chosen - 1)];
    ldtk_set_int_if(doc, def.json, "tilesetDefUid", t.uid);
    // Picking a tileset for a Tiles layer makes the layer's grid match the tileset's, e.g. a 16 px
    // layer given a 32 px tileset becomes 32 px; other kinds keep their grid.
    if (def.type == LdtkLayerType::Tiles && def.gridSize != t.tileGridSize)
      Ldtk_Doc_SetLayerGrid(doc, def.uid, t.tileGridSize);
  }
  return true;
}

// A combo over "(none)" and a list of uids; stores the choice under `key`.
bool uid_combo(Ldtk_Doc* doc, LdtkJson* object, const char* label, const char* id, const char* key,
               const std::vector<std::pair<int64_t, std::string>>& choices, const char* none, const char* undo,
               const char* tip, const char* topic, int64_t* chosenUid) {
  UI_PropLabel(label);
  std::vector<std::string> items{none};
  int current = 0;
  // A missing key reads as -1, and a stored uid among no choices shows the none entry.
  const int64_t stored = ldtk_int(object, key, -1);
  for (size_t i = 0; i < choices.size(); ++i) {
    items.push_back(choices[i].second);
    if (choices[i].first == stored) current = int(i) + 1;
  }
  bool changed = false;
  const int chosen = UI_Combo(id, current, items, false, &changed);
  level_tip(tip, topic);
  if (!changed) return false;
  Ldtk_Doc_Checkpoint(doc, -1, undo);
  *chosenUid = chosen == 0 ? -1 : choices[size_t(chosen - 1)].first;
  if (chosen == 0)
    ldtk_set_null_if(doc, object, key);
  else
    ldtk_set_int_if(doc, object, key, *chosenUid);
  return true;
}

bool layers_title_button(const char* icon, const char* id, const char* tip) {
  const bool clicked = UI_IconButton(icon, id, "", 26);
  level_tip(tip, LAYERS_TOPIC);
  return clicked;
}

bool parallax_slider(Ldtk_Doc* doc, LdtkJson* def, const char* id, bool isX, const void* key) {
  // The slider covers -1 to 1; a missing factor reads as 0.
  float value = float(ldtk_num(def, isX ? "parallaxFactorX" : "parallaxFactorY", 0));
  const bool changed = ImGui::SliderFloat(Text_Format("##%s", id).c_str(), &value, -1, 1, "%.2f");
  const bool released = ImGui::IsItemDeactivated();
  // Only the X slider registers the test item, so the name stays unique.
  if (isX) Drive_Item("defs.layer.parallax");
  if (changed) {
    defs_drag_step(doc, key, "Parallax");
    const double oldX = ldtk_num(def, "parallaxFactorX", 0), oldY = ldtk_num(def, "parallaxFactorY", 0);
    const double v = double(value);
    // Y follows X when parallax scaling is on or both were equal before the change. With X = Y =
    // 0.5 and scaling off, dragging X to 0.6 sets both to 0.6; with Y = 0.2 only X changes.
    if (isX) {
      if (oldX != v) LdtkJson_SetFloat(def, "parallaxFactorX", v, &doc->allocator);
      if ((ldtk_bool(def, "parallaxScaling", true) || oldY == oldX) && oldY != v)
        LdtkJson_SetFloat(def, "parallaxFactorY", v, &doc->allocator);
    } else if (oldY != v) {
      LdtkJson_SetFloat(def, "parallaxFactorY", v, &doc->allocator);
    }
    Ldtk_Doc_Mark(doc);
  }
  // Releasing the slider ends the drag keyed by key, pairing with the steps taken while it moved.
  if (released) defs_drag_end(doc, key);
  return changed;
}

}  // namespace

void paste_layer(int64_t after) {
  // after is the uid to paste behind, or -1 for the bottom of the list; a result of 0 or less
  // means the clipboard held no layer.
  Ldtk_Doc* doc = GlobalLevel.doc;
  Ldtk_Doc_Checkpoint(doc, -1, "Paste Layer");
  const int64_t made = Ldtk_Doc_PasteLayerDef(doc, ll.clipboard, after);
  if (made <= 0) {
    layers_log(Editor_LogLevel::Warn, "The clipboard doesn't hold a layer");
    return;
  }
  defs.layerUid = made;
  defs_after_defs();
}

void delete_layer(int64_t uid) {
  // When an Auto layer reads this layer the delete becomes a confirmation request; otherwise it
  // happens at once and clears the selection.
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (read_by_auto(doc, uid)) {
    ll.deleteRequest = true;
    ll.deleteLayerUid = uid;
    return;
  }
  Ldtk_Doc_Checkpoint(doc, -1, "Delete Layer");
  Ldtk_Doc_RemoveLayerDef(doc, uid);
  defs.layerUid = -1;
  defs_after_defs();
}

void remove_value(int64_t layerUid, int64_t value) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // Searches every level's instance of this layer for a cell holding the value; the first hit
  // turns the removal into a confirmation request, and only an unused value is removed at once.
  for (const Ldtk_DocLevel& level : doc->levels)
    for (const Ldtk_DocLayer& layer : level.layers) {
      // Layer instances whose definition index falls outside the cache are skipped.
      if (layer.defIndex < 0 || size_t(layer.defIndex) >= doc->layerDefs.size()) continue;
      if (doc->layerDefs[size_t(layer.defIndex)].uid != layerUid) continue;
      if (std::find(layer.intGrid.begin(), layer.intGrid.end(), int32_t(value)) != layer.intGrid.end()) {
        ll.removeValueRequest = true;
        ll.removeValueLayerUid = layerUid;
        ll.removeValue = value;
        return;
      }
    }
  Ldtk_Doc_Checkpoint(doc, -1, "Remove IntGrid Value");
  Ldtk_Doc_RemoveIntGridValue(doc, layerUid, value);
  defs_sync_palette();
}

void layer_form(int64_t index) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  // index must be valid in doc->layerDefs. The entry is copied because several actions below
  // rebuild the cache, and each is followed by an early return.
  const Ldtk_LayerDefCache def = doc->layerDefs[size_t(index)];
  const int type = type_of(def);
  const int64_t uid = def.uid;
  LdtkJson* obj = def.json;
  UI_PanelTitle(LAYER_TYPE_ICON[type], def.identifier, Text_Format("%s layer", LAYER_TYPE_NAME[type]),
                ImGui::GetContentRegionAvail().x - 90);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 82);
  if (layers_title_button(DEFS_ICON_CLONE, "defs.layer.duplicate", "Duplicate the layer definition (and its rules)")) {
    Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Layer");
    // The duplicate is pasted right after the original and the form returns at once, before the
    // cache it copied goes stale.
    const int64_t made = Ldtk_Doc_PasteLayerDef(doc, LdtkJson_ToString(obj, LdtkJson_Style::Minified), uid);
    if (made > 0) defs.layerUid = made;
    return;
  }
  ImGui::SameLine(0, 2);
  if (layers_title_button(DEFS_ICON_TRASH, "defs.layer.remove", "Delete the layer and its content in every level")) {
    delete_layer(uid);
    return;
  }
  ImGui::SameLine(0, 2);
  if (layers_title_button(DEFS_ICON_HELP, "defs.layer.help", "Layers in the reference")) defs_ref_open(LAYERS_TOPIC);

  if (!UI_BeginProps("##layer_form_t")) return;
  bool changedDef = false;
  UI_PropLabel("Identifier");
  std::string name;
  // Empty names are ignored; the name is made unique among layers before renaming, then the table
  // ends and the form returns because the cache changed.
  if (defs_text_edit("defs.layer.name", obj, "identifier", &name) && !name.empty()) {
    level_tip("Letters, digits and _ (unique among layers; Enter applies)", LAYERS_TOPIC);
    Ldtk_Doc_Checkpoint(doc, -1, "Rename Layer");
    const std::string_view unique = Ldtk_Doc_UniqueIdentifier(doc, "layers", name, &doc->allocator);
    Ldtk_Doc_RenameLayerDef(doc, uid, unique);
    ImGui::EndTable();
    return;
  }
  Drive_Item("defs.layer.name");
  level_tip("Letters, digits and _ (unique among layers; Enter applies)", LAYERS_TOPIC);
  prop_text("Documentation", "defs.layer.doc", obj, "doc", "A note shown in the layer's tooltip (and exported)",
            LAYERS_TOPIC);
  UI_PropLabel("UI colour");
  defs_color_edit("uicol", obj, "uiColor", "Layer UI Colour", obj, true);
  level_tip("A colour marking the layer in lists", LAYERS_TOPIC);
  if (!ldtk_text(obj, "uiColor").empty()) {
    ImGui::SameLine();
    if (ImGui::SmallButton("None##defs.layer.uicolor.none")) {
      Ldtk_Doc_Checkpoint(doc, -1, "Layer UI Colour");
      LdtkJson_SetNull(obj, "uiColor", &doc->allocator);
      Ldtk_Doc_Mark(doc);
    }
    Drive_Item("defs.layer.uicolor.none");
    level_tip("No colour", LAYERS_TOPIC);
  }
  UI_PropLabel("Grid size");
  // Kind 3 has no grid box: it shows the grid it takes from the layer it reads.
  if (type == 3) {
    UI_DimText(Text_Format("%d px (follows the layer it reads)", int(def.gridSize)));
  } else {
    int grid = int(def.gridSize);
    const bool set = ImGui::InputInt("##grid", &grid, 1, 8, ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item("defs.layer.grid");
    level_tip("Cell size in pixels. Cells keep their coordinates; entities are scaled; Auto layers reading it follow.",
              LAYERS_TOPIC);
    // Only a positive size different from the current one is applied; the form returns at once
    // because the grid change rebuilds the definitions.
    if (set && grid > 0 && grid != def.gridSize) {
      Ldtk_Doc_Checkpoint(doc, -1, "Layer Grid");
      Ldtk_Doc_SetLayerGrid(doc, uid, grid);
      defs_after_defs();
      ImGui::EndTable();
      return;
    }
  }
  UI_PropLabel("Guide grid");
  int32_t guide[2] = {int32_t(ldtk_int(obj, "guideGridWid", 0)), int32_t(ldtk_int(obj, "guideGridHei", 0))};
  if (layer_pair("defs.layer.guide", guide)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Guide Grid");
    // Guide sizes below 2 are stored as 0, e.g. entering 1 and 8 stores 0 and 8.
    ldtk_set_int_if(doc, obj, "guideGridWid", guide[0] < 2 ? 0 : guide[0]);
    ldtk_set_int_if(doc, obj, "guideGridHei", guide[1] < 2 ? 0 : guide[1]);
    Ldtk_Doc_Mark(doc);
  }
  UI_PropLabel("Opacity");
  {
    // During the drag the value is written and the definitions refreshed so the canvas follows;
    // changedDef is set only once the edit ends, so LayerDefChanged runs once per drag.
    float opacity = def.displayOpacity;
    const bool moved = ImGui::SliderFloat("##opacity", &opacity, 0.1f, 1.0f, "%.2f");
    const bool released = ImGui::IsItemDeactivated();
    const bool edited = ImGui::IsItemDeactivatedAfterEdit();
    Drive_Item("defs.layer.opacity");
    level_tip("The layer's opacity", "layers.display");
    if (moved) {
      defs_drag_step(doc, obj, "Layer Opacity");
      if (ldtk_num(obj, "displayOpacity", 1) != double(opacity))
        LdtkJson_SetFloat(obj, "displayOpacity", double(opacity), &doc->allocator);
      Ldtk_Doc_RefreshDefs(doc);
    }
    if (released) defs_drag_end(doc, obj);
    if (edited) changedDef = true;
  }
  prop_slider("Inactive opacity", "defs.layer.inactive", obj, 1, "inactiveOpacity",
              "Its opacity while another layer is active (0: hidden)", "layers.display");
  UI_PropLabel("Offset (px)");
  int32_t offset[2] = {int32_t(ldtk_int(obj, "pxOffsetX", 0)), int32_t(ldtk_int(obj, "pxOffsetY", 0))};
  if (layer_pair("defs.layer.offset", offset)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Layer Offset");
    ldtk_set_int_if(doc, obj, "pxOffsetX", offset[0]);
    ldtk_set_int_if(doc, obj, "pxOffsetY", offset[1]);
    changedDef = true;
  }
  // Two static bytes whose addresses serve as separate drag keys for the X and Y sliders.
  static const char parallaxX = 1, parallaxY = 2;
  UI_PropLabel("Parallax X");
  parallax_slider(doc, obj, "parx", true, &parallaxX);
  level_tip("How much it lags behind the camera: 0 none, 0.5 half as fast (far away), negative: closer than the level",
            "layers.parallax");
  const bool scaling = ldtk_bool(obj, "parallaxScaling", true);
  UI_PropLabel("Parallax Y");
  // While scaling is on, Y is disabled because it follows X.
  ImGui::BeginDisabled(scaling);
  parallax_slider(doc, obj, "pary", false, &parallaxY);
  ImGui::EndDisabled();
  level_tip(scaling ? "Same as X while parallax scaling is on" : "The vertical factor", "layers.parallax");
  // Turning scaling on copies X into Y so the pair is equal from then on.
  if (prop_bool("Parallax scaling", "defs.layer.parallaxscaling", obj, true, "parallaxScaling",
                "Far layers (positive factor) are also drawn smaller, so they fit the level", "layers.parallax") &&
      ldtk_bool(obj, "parallaxScaling", true))
    LdtkJson_SetFloat(obj, "parallaxFactorY", ldtk_num(obj, "parallaxFactorX", 0), &doc->allocator);
  prop_bool("Hide in list", "defs.layer.hideinlist", obj, false, "hideInList",
            "Not shown in the Layers panel (still drawn; for layers you never edit by hand)", "layers.display");
  prop_bool("Hide fields when inactive", "defs.layer.hidefields", obj, false, "hideFieldsWhenInactive",
            "Entity field labels only show while this layer is active", "layers.display");
  prop_bool("Selectable when inactive", "defs.layer.selectinactive", obj, true, "canSelectWhenInactive",
            "Its content can be selected (Alt / Select tool) while another layer is active", "layers.display");
  prop_bool("Render in world view", "defs.layer.worldview", obj, true, "renderInWorldView",
            "LDtk draws it in its world view (kept for LDtk)", "layers.display");
  prop_bool("Async render", "defs.layer.async", obj, false, "useAsyncRender",
            "LDtk renders it in the background (kept for LDtk; big auto layers)", "layers.display");
  prop_tags("Filter tags", "defs.layer.uitags", obj, "uiFilterTags",
            "Comma-separated tags to group layers (LDtk's layer filter)", LAYERS_TOPIC);

  // The type is read from the cache again since edits above may have rebuilt it; if the layer
  // can't be found the copied type is used.
  const Ldtk_LayerDefCache* now = Ldtk_Doc_LayerDef(doc, uid);
  const int nowType = now ? type_of(*now) : type;
  if (nowType == 1) {
    prop_tags("Required tags", "defs.layer.reqtags", obj, "requiredTags",
              "Only entities with one of these tags can go in it (comma-separated)", LAYERS_TOPIC);
    prop_tags("Excluded tags", "defs.layer.excltags", obj, "excludedTags",
              "Entities with one of these tags can't go in it", LAYERS_TOPIC);
    UI_PropLabel("");
    if (UI_Button(Text_Format("%s  Move entities...", ICON_MOVE), "defs.layer.moveentities")) {
      ll.moveRequest = true;
      ll.moveFromUid = uid;
    }
    level_tip("Move this layer's entities (all, one kind, or a tag) to another Entities layer, in every level", LAYERS_TOPIC);
  } else if (nowType == 2 && now) {
    changedDef |= tileset_combo(doc, *now, "The tileset painted from (its grid becomes the layer's)");
    const Ldtk_TilesetCache* t = Ldtk_Doc_Tileset(doc, now->tilesetDefUid);
    // Warns when the tileset grid is smaller than the layer grid or not a multiple of it: a 32 px
    // tileset on a 16 px layer passes, while 8 px or 24 px on 16 px warns.
    if (t && now->gridSize > 0 && t->tileGridSize != now->gridSize &&
        (t->tileGridSize < now->gridSize || t->tileGridSize % now->gridSize != 0)) {
      UI_PropLabel("");
      ImGui::PushStyleColor(ImGuiCol_Text, UI_WARNING);
      ImGui::TextWrapped("The tileset grid (%d px) and the layer grid (%d px) aren't multiples: picking groups of "
                         "tiles can misbehave.",
                         int(t->tileGridSize), int(now->gridSize));
      ImGui::PopStyleColor();
    }
  } else if ((nowType == 0 || nowType == 3) && now) {
    if (nowType == 3) {
      std::vector<std::pair<int64_t, std::string>> sources;
      for (const Ldtk_LayerDefCache& d : doc->layerDefs)
        if (d.type == LdtkLayerType::IntGrid) sources.emplace_back(d.uid, std::string(d.identifier));
      int64_t picked = -1;
      if (uid_combo(doc, obj, "Rules read", "defs.layer.source", "autoSourceLayerDefUid", sources, "(none)",
                    "Auto Layer Source", "The IntGrid layer whose values its rules read (its grid follows)", LAYERS_TOPIC,
                    &picked)) {
        // Choosing a source copies its grid size to this layer; choosing none leaves the grid as
        // it was.
        if (const Ldtk_LayerDefCache* source = picked >= 0 ? Ldtk_Doc_LayerDef(doc, picked) : nullptr)
          ldtk_set_int_if(doc, obj, "gridSize", source->gridSize);
        changedDef = true;
      }
    }
    // When the source changed this frame the tileset row waits for the next frame.
    if (!changedDef) {
      changedDef |= tileset_combo(doc, *Ldtk_Doc_LayerDef(doc, uid),
                                  nowType == 0 ? "The tileset its auto-layer rules place tiles from (optional)"
                                               : "The tileset its rules place tiles from (required)");
    }
    std::vector<std::pair<int64_t, std::string>> biomes;
    // Biome choices are level fields of Enum type, labelled "field (enum)", with "?" when the enum
    // can't be found.
    for (const LdtkJson* field : LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "levelFields")) {
      if (Ldtk_FieldKindOf(field) != Ldtk_FieldKind::Enum) continue;
      const LdtkJson* e = Ldtk_Doc_EnumDef(doc, Ldtk_FieldEnumUid(field));
      biomes.emplace_back(ldtk_int(field, "uid", 0),
                          Text_Format("%s (%s)", std::string(ldtk_text(field, "identifier")).c_str(),
                                      e ? std::string(ldtk_text(e, "identifier")).c_str() : "?"));
    }
    int64_t picked = -1;
    changedDef |= uid_combo(doc, obj, "Biome field", "defs.layer.biome", "biomeFieldUid", biomes, "No biome enum",
                            "Biome Field",
                            "A level Enum field: rule groups can require some of its values (group menu > Biome)",
                            "rules.groups", &picked);
    std::vector<std::pair<int64_t, std::string>> tiles;
    // The layer that removes auto tiles must be a Tiles layer.
    for (const Ldtk_LayerDefCache& d : doc->layerDefs)
      if (d.type == LdtkLayerType::Tiles) tiles.emplace_back(d.uid, std::string(d.identifier));
    changedDef |= uid_combo(doc, obj, "Tiles removed by", "defs.layer.killedby", "autoTilesKilledByOtherLayerUid",
                            tiles, "(none)", "Auto Tiles Removed By",
                            "Where this Tiles layer has a tile, the auto tiles are left out (paint over generated "
                            "tiles)",
                            LAYERS_TOPIC, &picked);
  }
  ImGui::EndTable();
  // Any definition change is reported once, then the form stops for this frame.
  if (changedDef) {
    Ldtk_Doc_LayerDefChanged(doc, uid);
    defs_after_defs();
    return;
  }
  // values_section returns true after changing values or groups, and nothing more is drawn this
  // frame.
  if (nowType == 0 && values_section(uid)) return;
  if (nowType == 0 || nowType == 3) {
    ImGui::Dummy(ImVec2(0, 4));
    const Ldtk_LayerDefCache* d = Ldtk_Doc_LayerDef(doc, uid);
    // Counts rule groups from a fresh cache lookup, 0 when the layer can't be found.
    const size_t groups = d ? d->ruleGroups.size() : 0;
    if (UI_Button(Text_Format("%s  Edit rules (%d groups)", ICON_RULES, int(groups)), "defs.layer.rules")) {
      if (levelDefsHost.setRulesLayer) levelDefsHost.setRulesLayer(uid);
      Level_RequestPanelTab(Level_Panel_Tab::Rules);
    }
    level_tip("Its auto-layer rules (Rules tab)", "tab.rules");
    if (groups > 0) {
      ImGui::SameLine();
      if (UI_Button(Text_Format("%s  Bake...", ICON_BAKE), "defs.layer.bake")) {
        ll.bakeRequest = true;
        ll.bakeLayerUid = uid;
      }
      level_tip("Flatten the generated tiles into a new Tiles layer", "layers.bake");
    }
  }
}

// --- IntGrid values ---------------------------------------------------------

namespace {

// uid 0 is the Ungrouped pseudo-group; a real group without a string identifier is named after its
// uid, e.g. "Group 7".
std::string group_name(const LdtkJson* group, int64_t uid) {
  if (uid == 0) return "Ungrouped";
  const LdtkJson* id = LdtkJson_Get(group, "identifier");
  if (id && id->kind == LdtkJson_Kind::String) return std::string(id->text);
  return Text_Format("Group %lld", static_cast<long long>(uid));
}

// ASCII-only uppercasing for group headers; other bytes pass through unchanged.
std::string layers_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

bool group_header(Ldtk_Doc* doc, int64_t layerUid, const LdtkJson* group, int64_t uid, size_t position,
                  size_t groups) {
  // Returns true after a change made through the group's menu, telling the caller to stop drawing
  // the section this frame.
  const std::string name = group_name(group, uid);
  ImGui::Dummy(ImVec2(0, 2));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const std::string_view color = ldtk_text(group, "color");
  const LdtkJson* colorNode = LdtkJson_Get(group, "color");
  // The colour stripe is drawn only when the group stores a string colour.
  if (colorNode && colorNode->kind == LdtkJson_Kind::String) {
    const Color c = Ldtk_ParseHexColor(color, BLACK);
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x, at.y + 2), ImVec2(at.x + 4, at.y + 18),
                                              IM_COL32(c.r, c.g, c.b, c.a), 1);
  }
  ImGui::SetCursorScreenPos(ImVec2(at.x + 8, at.y));
  ImFont* bold = GlobalFonts[GUI_FONT_BOLD];
  if (bold) ImGui::PushFont(bold, bold->LegacySize);
  ImGui::Selectable((layers_upper(name) + "##grp").c_str(), false, 0, ImVec2(260, 20));
  if (bold) ImGui::PopFont();
  Drive_Item("defs.valuegroup:" + name);
  level_tip(uid == 0 ? std::string("Values in no group")
                     : Text_Format("%s: right-click to rename, colour, reorder or delete it", name.c_str()),
            VALUES_TOPIC);
  // Ungrouped has no context menu.
  if (uid == 0 || !ImGui::BeginPopupContextItem("##grpctx")) return false;
  bool stop = false;
  if (ctx_item(ICON_RENAME, "Rename...", "Change the group's name", true)) {
    ll.renameGroupRequest = true;
    ll.renameGroupLayerUid = layerUid;
    ll.renameGroupUid = uid;
    const LdtkJson* id = LdtkJson_Get(group, "identifier");
    // The stored name is cut to its first 63 bytes for the rename box.
    ll.renameGroupName = id && id->kind == LdtkJson_Kind::String ? std::string(id->text.substr(0, 63)) : "";
  }
  const bool colours = ImGui::BeginMenu(Text_Format("%s  Colour", ICON_DOT).c_str());
  Drive_Item("ctx:Colour");
  if (colours) {
    // The current identifier is passed back with the colour so a colour change keeps the name.
    const std::string current(ldtk_text(group, "identifier"));
    for (std::string_view hex : LDTK_PALETTE) {
      const Color c = Ldtk_ParseHexColor(hex, BLACK);
      ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(c.r, c.g, c.b, 255));
      const bool chosen = ImGui::MenuItem(Text_Format("%s  %s", ICON_DOT, std::string(hex).c_str()).c_str());
      ImGui::PopStyleColor();
      if (chosen) {
        Ldtk_Doc_Checkpoint(doc, -1, "Group Colour");
        Ldtk_Doc_SetIntGridGroup(doc, layerUid, uid, current, hex);
      }
    }
    if (ImGui::MenuItem("None")) {
      Ldtk_Doc_Checkpoint(doc, -1, "Group Colour");
      // None stores an empty colour string.
      Ldtk_Doc_SetIntGridGroup(doc, layerUid, uid, current, "");
    }
    ImGui::EndMenu();
  }
  // position counts Ungrouped as 0, so the first real group is 1 and can't move up; the last, at
  // groups - 1, can't move down.
  if (ctx_item(DEFS_ICON_UP, "Move up", "Earlier in the list", position > 1)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Move Group");
    Ldtk_Doc_MoveIntGridGroup(doc, layerUid, uid, -1);
    stop = true;
  }
  if (!stop && ctx_item(DEFS_ICON_DOWN, "Move down", "Later in the list", position + 1 < groups)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Move Group");
    Ldtk_Doc_MoveIntGridGroup(doc, layerUid, uid, 1);
    stop = true;
  }
  if (!stop && ctx_item(DEFS_ICON_TRASH, "Delete group", "Its values go back to Ungrouped", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Delete Group");
    Ldtk_Doc_RemoveIntGridGroup(doc, layerUid, uid);
    stop = true;
  }
  ImGui::EndPopup();
  return stop;
}

bool value_row(Ldtk_Doc* doc, int64_t layerUid, LdtkJson* value, size_t position, size_t count,
               const std::vector<std::pair<int64_t, std::string>>& groups) {
  // The value keys the ImGui id scope, keeping widgets of different rows apart.
  const int64_t v = ldtk_int(value, "value", 0);
  ImGui::PushID(int(v));
  // Colour and identifier edits mark the document like every other edit.
  if (defs_color_edit(Text_Format("defs.value.color:%lld", static_cast<long long>(v)), value, "color",
                      "IntGrid Colour", value, true))
    Ldtk_Doc_RefreshDefs(doc);
  level_tip("The value's colour", VALUES_TOPIC);
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::Text("%lld", static_cast<long long>(v));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(160);
  std::string text;
  const std::string nameId = Text_Format("defs.value.name:%lld", static_cast<long long>(v));
  const bool renamed = defs_text_edit(nameId, value, "identifier", &text);
  Drive_Item(nameId);
  level_tip("Its identifier (rules and games can refer to it by name)", VALUES_TOPIC);
  if (renamed) {
    Ldtk_Doc_Checkpoint(doc, -1, "IntGrid Name");
    // Spaces and tabs are trimmed from both ends; a blank name sets the identifier to null, any
    // other is cleaned before storing.
    std::string_view trimmedText = text;
    while (!trimmedText.empty() && (trimmedText.front() == ' ' || trimmedText.front() == '\t'))
      trimmedText.remove_prefix(1);
    while (!trimmedText.empty() && (trimmedText.back() == ' ' || trimmedText.back() == '\t'))
      trimmedText.remove_suffix(1);
    if (!trimmedText.empty())
      LdtkJson_SetStr(value, "identifier", Ldtk_CleanIdentifier(trimmedText, &doc->allocator, true),
                      &doc->allocator);
    else
      ldtk_set_null_if(doc, value, "identifier");
    Ldtk_Doc_RefreshDefs(doc);
    Ldtk_Doc_Mark(doc);
  }
  // Icons show only when the section has chosen a tileset for this layer; -1 means none.
  const int64_t iconTs = ll.iconTilesets[layerUid];
  if (iconTs >= 0) {
    ImGui::SameLine();
    const LdtkJson* tile = LdtkJson_Get(value, "tile");
    const Ldtk_TilesetCache* ts = Ldtk_Doc_Tileset(doc, iconTs);
    const Defs_Texture tex = ts ? defs_texture(iconTs) : Defs_Texture{};
    bool open = false;
    if (tile && tile->kind == LdtkJson_Kind::Object && tex.id != 0) {
      const float x = float(ldtk_num(tile, "x", 0)), y = float(ldtk_num(tile, "y", 0));
      const float w = float(ldtk_num(tile, "w", 0)), h = float(ldtk_num(tile, "h", 0));
      // UVs are the tile rectangle divided by the texture size: x 16, y 0, 16 by 16 on a 64 by 32
      // texture gives (0.25, 0) to (0.5, 0.5).
      open = ImGui::ImageButton("##icon", ImTextureRef(ImTextureID(tex.id)), ImVec2(20, 20),
                                ImVec2(x / float(tex.width), y / float(tex.height)),
                                ImVec2((x + w) / float(tex.width), (y + h) / float(tex.height)));
    } else {
      open = UI_IconButton(ICON_IMAGE, Text_Format("defs.value.icon:%lld", static_cast<long long>(v)), "", 26);
    }
    level_tip("Its icon: click to pick a tile", VALUES_TOPIC);
    if (open) ImGui::OpenPopup("##iconpick");
    if (ImGui::BeginPopup("##iconpick")) {
      int64_t picked = 0;
      if (tile_pick_popup("##iconpick", iconTs, &picked) && ts) {
        // The picked tile index is turned into a pixel rectangle from the tileset's columns, grid,
        // padding and spacing, and stored as one grid-sized tile.
        const Defs_TileRect r = defs_tile_rect(picked, ts->cWid, ts->tileGridSize, ts->padding, ts->spacing, 1, 1);
        Ldtk_Doc_Checkpoint(doc, -1, "Value Icon");
        Ldtk_Doc_SetIntGridValueTile(doc, layerUid, v, iconTs, r.x, r.y, ts->tileGridSize, ts->tileGridSize);
      }
      ImGui::EndPopup();
    }
  }
  ImGui::SameLine();
  bool stop = false;
  if (UI_IconButton(DEFS_ICON_TRASH, Text_Format("defs.value.remove:%lld", static_cast<long long>(v)), "", 24)) {
    // remove_value may only raise a confirmation; either way the row stops drawing for this frame.
    remove_value(layerUid, v);
    stop = true;
  }
  level_tip("Remove the value (its cells are cleared; asks first when it is used)", VALUES_TOPIC);
  if (!stop && ImGui::BeginPopupContextItem("##valrowctx")) {
    // position and count index the layer's whole value array, not the group, so the first value
    // overall can't move up even when shown under a later group.
    if (ctx_item(DEFS_ICON_UP, "Move up", "Earlier in the list", position > 0)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Move IntGrid Value");
      Ldtk_Doc_MoveIntGridValue(doc, layerUid, v, -1);
      stop = true;
    }
    if (!stop && ctx_item(DEFS_ICON_DOWN, "Move down", "Later in the list", position + 1 < count)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Move IntGrid Value");
      Ldtk_Doc_MoveIntGridValue(doc, layerUid, v, 1);
      stop = true;
    }
    // Moving to a group is offered only when at least one real group exists besides Ungrouped.
    if (!stop && groups.size() > 1 && ImGui::BeginMenu(Text_Format("%s  Move to group", ICON_BAKE).c_str())) {
      const int64_t current = ldtk_int(value, "groupUid", 0);
      for (const auto& [guid, gname] : groups)
        if (ImGui::MenuItem(gname.c_str(), nullptr, guid == current)) {
          Ldtk_Doc_Checkpoint(doc, -1, "IntGrid Value Group");
          Ldtk_Doc_SetIntGridValueGroup(doc, layerUid, v, guid);
        }
      ImGui::EndMenu();
    }
    const LdtkJson* tile = LdtkJson_Get(value, "tile");
    if (!stop && iconTs >= 0 &&
        ctx_item(ICON_ERASER, "Clear icon", "No icon", tile && tile->kind == LdtkJson_Kind::Object)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Value Icon");
      // Tileset -1 with an empty rectangle clears the value's icon.
      Ldtk_Doc_SetIntGridValueTile(doc, layerUid, v, -1, 0, 0, 0, 0);
    }
    if (!stop) {
      ImGui::Separator();
      if (ctx_item(DEFS_ICON_TRASH, "Remove", "Remove the value and clear its cells", true)) {
        remove_value(layerUid, v);
        stop = true;
      }
    }
    if (!stop) {
      ImGui::Separator();
      if (ctx_item(DEFS_ICON_HELP, "Help", "IntGrid values in the reference", true)) defs_ref_open(VALUES_TOPIC);
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();
  return stop;
}

}  // namespace

// Returns true when it changed values, groups or icons, so the caller stops drawing the form for
// this frame.
bool values_section(int64_t layerUid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!UI_SectionHeader("IntGrid values", true)) return false;
  const auto [index, def] = layer_def_obj(doc, layerUid);
  if (!def) return false;
  (void)index;
  // On the first visit the icon tileset is guessed: the layer's own tileset, replaced by the
  // tileset of any value that has a tile, the last such value winning.
  if (!ll.iconTilesets.contains(layerUid)) {
    const Ldtk_LayerDefCache* cached = Ldtk_Doc_LayerDef(doc, layerUid);
    int64_t ts = cached ? cached->tilesetDefUid : -1;
    for (const LdtkJson* value : LdtkJson_Arr(def, "intGridValues")) {
      const LdtkJson* tile = LdtkJson_Get(value, "tile");
      if (tile && tile->kind == LdtkJson_Kind::Object) ts = ldtk_int(tile, "tilesetUid", -1);
    }
    ll.iconTilesets[layerUid] = ts;
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Icons from");
  ImGui::SameLine();
  std::vector<std::string> items{"No icons"};
  int current = 0;
  for (size_t i = 0; i < doc->tilesets.size(); ++i) {
    items.emplace_back(doc->tilesets[i].identifier);
    if (doc->tilesets[i].uid == ll.iconTilesets[layerUid]) current = int(i) + 1;
  }
  ImGui::SetNextItemWidth(200);
  bool changed = false;
  const int chosen = UI_Combo("defs.value.iconts", current, items, false, &changed);
  level_tip("A tileset to pick an icon per value from (shown in the palette)", VALUES_TOPIC);
  // Picking a tileset only changes the local choice; "No icons" also clears every value's tile in
  // the document.
  if (changed) {
    if (chosen > 0) {
      ll.iconTilesets[layerUid] = doc->tilesets[size_t(chosen - 1)].uid;
    } else {
      ll.iconTilesets[layerUid] = -1;
      Ldtk_Doc_Checkpoint(doc, -1, "Value Icons");
      std::vector<int64_t> values;
      // Values are collected before any tile is cleared, so the clearing loop doesn't walk the
      // array it edits.
      for (const LdtkJson* value : LdtkJson_Arr(def, "intGridValues")) values.push_back(ldtk_int(value, "value", 0));
      for (int64_t v : values) Ldtk_Doc_SetIntGridValueTile(doc, layerUid, v, -1, 0, 0, 0, 0);
      return true;
    }
  }
  // The group list starts with Ungrouped (uid 0), and groupObjs runs parallel to it with null for
  // that entry.
  std::vector<std::pair<int64_t, std::string>> groups{{0, "Ungrouped"}};
  std::vector<const LdtkJson*> groupObjs{nullptr};
  for (const LdtkJson* group : LdtkJson_Arr(def, "intGridValuesGroups")) {
    const int64_t uid = ldtk_int(group, "uid", 0);
    groups.emplace_back(uid, group_name(group, uid));
    groupObjs.push_back(group);
  }
  const std::span<LdtkJson* const> values = LdtkJson_Arr(def, "intGridValues");
  for (size_t g = 0; g < groups.size(); ++g) {
    const int64_t guid = groups[g].first;
    // Each group gets its own id scope so rows and buttons repeated per group stay distinct.
    ImGui::PushID(int(guid + 1000));
    // Headers and per-group add buttons appear only when at least one real group exists.
    if (groups.size() > 1 && group_header(doc, layerUid, groupObjs[g], guid, g, groups.size())) {
      ImGui::PopID();
      return true;
    }
    for (size_t i = 0; i < values.size(); ++i) {
      if (ldtk_int(values[i], "groupUid", 0) != guid) continue;
      if (value_row(doc, layerUid, values[i], i, values.size(), groups)) {
        ImGui::PopID();
        return true;
      }
    }
    if (groups.size() > 1) {
      ImGui::Indent(8);
      const bool add = UI_Button(Text_Format("%s  Value##g%lld", DEFS_ICON_PLUS, static_cast<long long>(guid)),
                                 Text_Format("defs.value.add:%lld", static_cast<long long>(guid)));
      level_tip("A new value in this group", VALUES_TOPIC);
      ImGui::Unindent(8);
      if (add) {
        Ldtk_Doc_Checkpoint(doc, -1, "Add IntGrid Value");
        // The new value is made ungrouped and then moved into this group.
        const int64_t v = Ldtk_Doc_AddIntGridValue(doc, layerUid, "");
        Ldtk_Doc_SetIntGridValueGroup(doc, layerUid, v, guid);
        defs_sync_palette();
        ImGui::PopID();
        return true;
      }
    }
    ImGui::PopID();
  }
  ImGui::Dummy(ImVec2(0, 2));
  if (UI_Button(Text_Format("%s  Add value", DEFS_ICON_PLUS), "defs.value.add")) {
    level_tip("The next value (1, 2, 3...)", VALUES_TOPIC);
    Ldtk_Doc_Checkpoint(doc, -1, "Add IntGrid Value");
    // Adds the next value with no name; the palette is synced so it can be painted at once.
    Ldtk_Doc_AddIntGridValue(doc, layerUid, "");
    defs_sync_palette();
    return true;
  }
  level_tip("The next value (1, 2, 3...)", VALUES_TOPIC);
  ImGui::SameLine();
  if (UI_Button(Text_Format("%s  Add group", ICON_BAKE), "defs.valuegroup.add")) {
    Ldtk_Doc_Checkpoint(doc, -1, "Add IntGrid Group");
    // The new group starts empty; values join it through their row menu or its own add button.
    Ldtk_Doc_AddIntGridGroup(doc, layerUid);
    return true;
  }
  level_tip("A group to sort values in (rules can match a whole group in LDtk)", VALUES_TOPIC);
  return false;
}

void LevelDefs_LayersPage() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  layer_list(doc);
  defs_props_begin("##layer_props");
  // A selection that no longer names a layer shows the hint instead of a form.
  const int64_t index = layer_index(doc, defs.layerUid);
  if (index >= 0)
    layer_form(index);
  else
    UI_DimText("Pick a layer, or add one with the button on the left.");
  defs_props_end();
  // Dialogs come last so requests raised by the list or form this frame open right away.
  layer_dialogs(doc);
}
