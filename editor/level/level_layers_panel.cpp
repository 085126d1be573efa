/*
 * Draws the Layers panel of the Level tab: a header with help, new-layer and settings buttons, one
 * row per layer instance of the active level, and under the rows the palettes of the active layer.
 * Each row can select its layer, toggle its visibility and open a context menu. Each row has a
 * grip that starts a drag, and releasing the drag reorders the layer definitions. Every edit first
 * takes an undo checkpoint, scoped to the level or, with -1, to the whole project. When the layer
 * list changes mid-frame, drawing stops at once so no row uses stale indices.
 */
#include "editor/level/level_layers_panel.h"

#include <imgui.h>

#include <cstdlib>
#include <string>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_new_layer.h"
#include "editor/level/level_palettes.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_select.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_tiles.h"

namespace {

constexpr const char* LAYERS_PANEL_TOPIC = "panel.layers";

// A 26 x 26 transparent icon button placed at `x`. The "##" label keeps the ImGui ID on `id`
// whatever the icon is, and the three colour pushes are popped together before the test-drive item
// is registered.
bool header_button(const char* icon, const char* id, float x) {
  ImGui::SetCursorPosX(x);
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool clicked = ImGui::Button(Text_Format("%s##%s", icon, id).c_str(), ImVec2(26, 26));
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  return clicked;
}

// Does nothing while the reference seam is unset.
void layers_open_reference(EditorState* state, const char* topic) {
  if (actionSeams.levelReference) actionSeams.levelReference(state, topic);
}

// Moves the layer definition `steps` places (one undo step for the project).
void move_layer(int64_t uid, int64_t steps) {
  // One project-scope checkpoint covers all the single steps, so a drag over several rows undoes
  // in one step. For example, steps = -2 makes two moves of -1.
  Level_State& l = lv();
  Ldtk_Doc_Checkpoint(l.doc, -1, "Move Layer");
  for (int64_t i = 0; i < std::abs(steps); ++i) Ldtk_Doc_MoveLayerDef(l.doc, uid, steps > 0 ? 1 : -1);
  // The instance indices shift after reordering, so the active layer is found again by its
  // definition uid.
  l.layerDefUid = uid;
  level_follow_layer_uid();
}

// "Tileset in this level": the layer instance's own tileset, or another one
// of the project for this level only (one undo step "Layer Tileset").
void tileset_menu(int64_t m) {
  Level_State& l = lv();
  Ldtk_DocLayer& layer = l.doc->levels[size_t(l.level)].layers[size_t(m)];
  const bool open = ImGui::BeginMenu(Text_Format("%s  Tileset in this level", "\uF00A").c_str());
  Drive_Item("ctx:Tileset in this level");
  // BeginMenu returned false, so EndMenu must not be called. Only the tip and tooltip of the
  // closed entry are shown.
  if (!open) {
    level_tip("Paint this level's layer with another tileset (same grid)", "layer.tileset.override");
    if (ImGui::IsItemHovered()) UI_Tooltip("Use another tileset for this layer in this level only (the tiles keep their ids)");
    return;
  }
  const LdtkJson* own = LdtkJson_Get(layer.instance, "overrideTilesetUid");
  // The layer counts as overridden only when the instance holds a non-null overrideTilesetUid; a
  // missing key counts as not overridden.
  const bool overridden = own && own->kind != LdtkJson_Kind::Null;
  // Each choice is its own level-scope undo step, and the palette is resynced so it shows the
  // tiles of the chosen tileset.
  const auto choose = [&](int64_t tileset) {
    Ldtk_Doc_Checkpoint(l.doc, l.level, "Layer Tileset");
    Ldtk_Doc_SetLayerTilesetOverride(l.doc, l.level, m, tileset);
    level_sync_palette();
  };
  // Passing -1 returns the layer to its definition's tileset.
  if (ImGui::MenuItem("The layer's own", nullptr, !overridden)) choose(-1);
  Drive_Item("ctx:The layer's own");
  const Ldtk_TilesetCache* current = Ldtk_Doc_LayerTileset(l.doc, &layer);
  for (const Ldtk_TilesetCache& tileset : l.doc->tilesets) {
    const std::string name(tileset.identifier);
    // A tileset is ticked only while an override is set and it is the resolved tileset. The
    // "##uid" suffix keeps two tilesets with the same identifier apart.
    if (ImGui::MenuItem(Text_Format("%s##%lld", name.c_str(), (long long)tileset.uid).c_str(), nullptr,
                        overridden && current == &tileset))
      choose(tileset.uid);
    Drive_Item("ctx:" + name);
  }
  ImGui::EndMenu();
}

// "Select all": the layer becomes active and everything in it is selected.
void select_layer(int64_t m) {
  Level_State& l = lv();
  l.layer = m;
  level_sync_palette();
  level_clear_selection();
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(l.doc, l.level);
  // The rectangle reaches 100000 px past every edge, from -100000 to size + 100000, so content
  // lying outside the level bounds is caught too. Both layer bounds are `m`, so only this layer is
  // searched.
  Ldtk_Doc_SelectRect(l.doc, &l.selection, l.level, -100000, -100000, int64_t(size.x) + 200000,
                      int64_t(size.y) + 200000, m, m, false);
  level_sync_selection();
}

// The row's context menu; true when the layer list changed (the panel ends).
bool row_menu(EditorState* state, int64_t m, const Ldtk_LayerDefCache& def, bool hidden, int64_t count) {
  Level_State& l = lv();
  // The popup is attached to the previous item, the row's Selectable, and opens on right-click. It
  // returns false while closed.
  if (!ImGui::BeginPopupContextItem("##layerctx")) return false;
  bool changed = false;
  if (ctx_item("\uF1DE", "Settings", "Its settings in the Layers tab", true)) {
    // The definitions page is preselected only when its hook is set; the tab switch happens either
    // way.
    if (LevelDefs_Select) LevelDefs_Select(Level_Panel_Tab::Layers, def.uid);
    Level_RequestPanelTab(Level_Panel_Tab::Layers);
  }
  // Only IntGrid and AutoLayer layers carry auto-layer rules, so the Rules entry is offered for
  // them alone.
  if ((def.type == LdtkLayerType::IntGrid || def.type == LdtkLayerType::AutoLayer) &&
      ctx_item("\uE2CA", "Rules", "Its auto-layer rules in the Rules tab", true)) {
    if (LevelDefs_Select) LevelDefs_Select(Level_Panel_Tab::Rules, def.uid);
    Level_RequestPanelTab(Level_Panel_Tab::Rules);
  }
  // Entity layers draw no tiles, and with no tilesets the submenu would be empty.
  if (def.type != LdtkLayerType::Entities && !l.doc->tilesets.empty()) tileset_menu(m);
  if (ctx_item(hidden ? "\uF06E" : "\uF070", hidden ? "Show" : "Hide", "Per-level visibility (saved)", true)) {
    Ldtk_Doc_Checkpoint(l.doc, l.level, "Layer Visibility");
    // The current `hidden` is passed as the new visible value, which flips the state: a hidden
    // layer is made visible and a visible one hidden.
    Ldtk_Doc_SetLayerVisible(l.doc, l.level, m, hidden);
  }
  if (ctx_item("\uF248", "Select all", "Select everything in this layer (Ctrl+A)", true)) select_layer(m);
  ImGui::Separator();
  // Moving a definition reorders it in every level, so `changed` makes the caller stop drawing
  // rows this frame.
  if (ctx_item("\uF062", "Move up", "Draw it above the layer over it (every level)", m > 0)) {
    move_layer(def.uid, -1);
    changed = true;
  }
  if (ctx_item("\uF063", "Move down", "Draw it below the layer under it", m + 1 < count)) {
    move_layer(def.uid, 1);
    changed = true;
  }
  ImGui::Separator();
  if (ctx_item("\uF1F8", "Delete layer", "Delete the layer and its content in every level (undo brings it back)",
               true)) {
    Ldtk_Doc_Checkpoint(l.doc, -1, "Delete Layer");
    Ldtk_Doc_RemoveLayerDef(l.doc, def.uid);
    // The follow-up syncs run only when levels exist, since they work on the active level.
    if (!l.doc->levels.empty()) {
      level_follow_layer_uid();
      level_clear_selection();
      level_sync_palette();
    }
    changed = true;
  }
  ImGui::Separator();
  if (ctx_item("\uF059", "Help", "The Layers panel in the reference", true)) layers_open_reference(state, LAYERS_PANEL_TOPIC);
  ImGui::EndPopup();
  return changed;
}

}  // namespace

void level_layers_panel(EditorState* state) {
  Level_State& l = lv();
  // Hovering the panel or any child window points the contextual help at this panel.
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) lref.areaTopic = LAYERS_PANEL_TOPIC;
  UI_PanelTitle("\uF5FD", "Layers", "", 0);
  // This reserves 82 px for the three header buttons: 3 x 26 px plus 2 x 2 px of spacing.
  const float right = ImGui::GetWindowContentRegionMax().x - 82;
  ImGui::SameLine();
  if (header_button("\uF059", "level.help.layers", right)) layers_open_reference(state, LAYERS_PANEL_TOPIC);
  level_tip("About the Layers panel", LAYERS_PANEL_TOPIC);
  ImGui::SameLine(0, 2);
  if (header_button("\uF067", "level.layer.new", ImGui::GetCursorPosX())) Level_OpenNewLayer();
  level_tip("New layer: type, name, grid, tileset", "layer.new");
  ImGui::SameLine(0, 2);
  if (header_button("\uF1DE", "level.layer.settings", ImGui::GetCursorPosX()))
    Level_RequestPanelTab(Level_Panel_Tab::Layers);
  level_tip("Layer settings (the Layers tab)", "tab.layers");
  // The header stays usable with no level, so a layer can still be created.
  if (l.doc->levels.empty()) {
    UI_DimText("No level.");
    return;
  }
  Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  const float mouseY = ImGui::GetIO().MousePos.y;
  // `drop` is the row under the mouse while a grip drag runs, and stays -1 otherwise.
  int64_t drop = -1;
  const int64_t count = int64_t(level.layers.size());
  for (int64_t m = 0; m < count; ++m) {
    const Ldtk_DocLayer& layer = level.layers[size_t(m)];
    const Ldtk_LayerDefCache* def = level_layer_def(m);
    if (!def) continue;
    // A definition flagged hideInList is still listed while it is the active layer, so the active
    // row never disappears.
    if (m != l.layer && ldtk_bool(def->json, "hideInList", false)) continue;
    const LdtkJson* visible = LdtkJson_Get(layer.instance, "visible");
    // A layer counts as hidden only for an explicit boolean false; a missing or non-boolean
    // "visible" shows the layer.
    const bool hidden = visible && visible->kind == LdtkJson_Kind::Bool && !visible->boolean;
    const std::string id(def->identifier);
    // Scopes the widget IDs of this row by its index, so rows with equal labels don't collide.
    ImGui::PushID(int(m));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const std::string_view uiColor = ldtk_text(def->json, "uiColor");
    // A definition with a uiColor gets a 3 px coloured strip just left of its row.
    if (!uiColor.empty()) {
      Color c = Ldtk_ParseHexColor(uiColor, BLACK);
      ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x - 4, p.y + 3), ImVec2(p.x - 1, p.y + 23),
                                                IM_COL32(c.r, c.g, c.b, 255), 1);
    }
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_FAINT);
    ImGui::TextUnformatted("\uF7A4");
    ImGui::PopStyleColor();
    Drive_Item("level.layer.grip:" + id);
    level_tip("Drag to put the layer in another order (in every level)", LAYERS_PANEL_TOPIC);
    if (ImGui::IsItemHovered()) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
      // A left click on the hovered grip starts the drag; it is ended after the loop once the
      // button is up.
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) l.layerDrag = m;
    }
    ImGui::SameLine(0, 8);
    if (hidden) ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    // The type is masked to 0..3 before it indexes LAYER_TYPE_NAME.
    const std::string label = Text_Format("%s: %s", LAYER_TYPE_NAME[int(def->type) & 3], id.c_str());
    // The Selectable leaves 60 px and allows overlap, so the eye button can sit on the same line
    // at the right end.
    if (ImGui::Selectable(label.c_str(), m == l.layer, ImGuiSelectableFlags_AllowOverlap, ImVec2(width - 60, 26))) {
      l.layer = m;
      level_clear_selection();
      level_sync_palette();
    }
    if (hidden) ImGui::PopStyleColor();
    Drive_Item("level.layer:" + id);
    level_tip(Text_Format("%s layer \"%s\" (grid %d px). Click to edit it; right-click for more.",
                          LAYER_TYPE_NAME[int(def->type) & 3], id.c_str(), int(def->gridSize)),
              "panel.layers");
    // The ID pop must also happen on this early return, or the ID stack would be left unbalanced.
    if (row_menu(state, m, *def, hidden, count)) {
      ImGui::PopID();
      return;
    }
    // SameLine takes window-relative x: the row start plus the width, minus 26, puts the 24 px eye
    // at the right edge.
    ImGui::SameLine(p.x - ImGui::GetWindowPos().x + width - 26);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
    const bool eye = ImGui::Button(Text_Format("%s##eye%s", hidden ? "\uF070" : "\uF06E", id.c_str()).c_str(),
                                   ImVec2(24, 24));
    ImGui::PopStyleColor(3);
    Drive_Item("level.eye:" + id);
    if (eye) {
      Ldtk_Doc_Checkpoint(l.doc, l.level, "Layer Visibility");
      Ldtk_Doc_SetLayerVisible(l.doc, l.level, m, hidden);
    }
    level_tip(hidden ? "Show the layer in this level" : "Hide the layer in this level (saved, like LDtk)", LAYERS_PANEL_TOPIC);
    const float bottom = ImGui::GetItemRectMax().y;
    // A row's band runs from its top to its bottom plus the item spacing, so the gap below a row
    // drops onto that row.
    if (l.layerDrag >= 0 && mouseY >= p.y && mouseY < bottom + ImGui::GetStyle().ItemSpacing.y) drop = m;
    if (m == l.layerDrag)
      ImGui::GetWindowDrawList()->AddRect(p, ImVec2(p.x + width, bottom), ImGui::GetColorU32(UI_ACCENT), 3, 0, 1);
    ImGui::PopID();
  }
  if (l.layerDrag >= 0) {
    if (drop >= 0 && drop != l.layerDrag) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      // The drag index is saved and reset before moving, so a release always ends the drag, even
      // onto its own row.
      const int64_t d = l.layerDrag;
      l.layerDrag = -1;
      const Ldtk_LayerDefCache* def = level_layer_def(d);
      if (drop >= 0 && drop != d && def) {
        // The step count is the row distance. For example, dragging row 3 onto row 1 gives drop -
        // d = -2, which is two steps up.
        move_layer(def->uid, drop - d);
        // The rows just drawn no longer match the layer order.
        return;
      }
    }
  }
  ImGui::Separator();
  Ldtk_DocLayer* active = nullptr;
  const Ldtk_LayerDefCache* def = level_active_layer(&active);
  if (!def || !active) return;
  // More than one palette can appear. An IntGrid layer shows its values and its rules, and an
  // IntGrid or AutoLayer with a tileset also shows tiles.
  if (def->type == LdtkLayerType::IntGrid) level_palette_intgrid(active, def);
  if (def->type == LdtkLayerType::Entities) level_palette_entities();
  if (def->type == LdtkLayerType::Tiles || Ldtk_Doc_LayerTileset(l.doc, active)) level_palette_tiles(active);
  if (def->type == LdtkLayerType::IntGrid || def->type == LdtkLayerType::AutoLayer) level_palette_auto(state, def);
}
