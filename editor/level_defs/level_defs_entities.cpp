/*
 * Draws the Entities tab: a list column of entity definitions with add, filter and a per-row menu,
 * and a form that edits the selected definition's JSON object. Every edit calls
 * Ldtk_Doc_Checkpoint before it changes the document, so each change has an undo step with its own
 * name. The form gathers a changed flag from every widget and calls Ldtk_Doc_EntityDefChanged once
 * at the end. The selection lives in defs.entityUid; -1 or a uid that was removed shows a hint
 * instead of the form. Panels at least 1000 px wide show the form and fields side by side;
 * narrower ones use tabs, and ent.subTab remembers which tab is shown.
 */
#include "editor/level_defs/level_defs_entities.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_topics.h"
#include "editor/level/level_levels_panel.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_def_objects.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_ids.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

// Keeps the chosen sub-tab (0 settings, 1 fields) from frame to frame.
Level_Entities_State ent;

namespace {

constexpr const char* ENTITIES_TOPIC = "tab.entities";
constexpr const char* ICON_BRUSH = "\uF1FC";

// These tables come in pairs: the first list holds the values stored in the JSON and the label
// list shown with it uses the same index. Render modes pass one table as both.
constexpr std::string_view ENTITY_RENDER_MODES[] = {"Rectangle", "Ellipse", "Tile", "Cross"};
constexpr std::string_view ENTITY_TILE_MODES[] = {"Cover",          "FitInside",         "Repeat",   "Stretch",
                                                  "FullSizeCropped", "FullSizeUncropped", "NineSlice"};
constexpr std::string_view ENTITY_TILE_MODE_LABELS[] = {
    "Cover", "Fit inside", "Repeat", "Stretch", "Full size (cropped)", "Full size (uncropped)", "9-slice"};
constexpr std::string_view ENTITY_LIMIT_SCOPES[] = {"PerLayer", "PerLevel", "PerWorld"};
constexpr std::string_view ENTITY_LIMIT_SCOPE_LABELS[] = {"per layer", "per level", "per world"};
constexpr std::string_view ENTITY_LIMIT_BEHAVIORS[] = {"MoveLastOne", "DiscardOldOnes", "PreventAdding"};
constexpr std::string_view ENTITY_LIMIT_BEHAVIOR_LABELS[] = {"move the last one", "discard the oldest",
                                                             "prevent adding"};

bool entities_title_button(const char* icon, const char* id, const char* tip) {
  // A 26 px icon button, followed by its tip.
  const bool clicked = UI_IconButton(icon, id, "", 26);
  level_tip(tip, ENTITIES_TOPIC);
  return clicked;
}

// The row menu; true when the list changed under it.
bool row_menu(Ldtk_Doc* doc, int64_t uid) {
  // Picks the definition for the Brush without changing the list, so this entry does not return
  // true.
  if (ctx_item(ICON_BRUSH, "Place in the level", "Pick it for the Brush", true)) {
    GlobalLevel.entityDefUid = uid;
    GlobalLevel.tool = Level_Tool::Brush;
  }
  if (ctx_item(DEFS_ICON_CLONE, "Duplicate", "A copy of the definition (with its fields)", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Duplicate Entity");
    const int64_t made = Ldtk_Doc_DuplicateEntityDef(doc, uid);
    // The copy is selected when it exists; otherwise the selection becomes -1 and the page shows
    // its hint.
    defs.entityUid = Ldtk_Doc_EntityDef(doc, made) ? made : -1;
    return true;
  }
  if (ctx_item(DEFS_ICON_UP, "Move up", "Earlier in the list", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Reorder Entities");
    Ldtk_Doc_MoveEntityDef(doc, uid, -1);
    return true;
  }
  if (ctx_item(DEFS_ICON_DOWN, "Move down", "Later in the list", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Reorder Entities");
    Ldtk_Doc_MoveEntityDef(doc, uid, 1);
    return true;
  }
  ImGui::Separator();
  if (ctx_item(DEFS_ICON_TRASH, "Delete", "Delete the definition and every instance (undo brings them back)", true)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Delete Entity");
    Ldtk_Doc_RemoveEntityDef(doc, uid);
    // Called after the removal so the active layer and selection are re-pointed away from the
    // deleted definition.
    defs_after_defs();
    return true;
  }
  ImGui::Separator();
  if (ctx_item(DEFS_ICON_HELP, "Help", "Entities in the reference", true)) defs_ref_open(ENTITIES_TOPIC);
  return false;
}

void entity_list(Ldtk_Doc* doc) {
  defs_list_begin("##entity_list", 180);
  if (defs_add_button("Add entity", "defs.entity.add", "A new entity definition", ENTITIES_TOPIC, -1)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Add Entity");
    defs.entityUid = Ldtk_Doc_AddEntityDef(doc);
    defs_sync_palette();
  }
  const std::string filter = level_filter_box("entities", "Filter entities");
  ImGui::Separator();
  // Rows are copied first, because a row menu can add, reorder or remove definitions in
  // doc->entityDefs while the loop is running.
  const std::vector<Ldtk_EntityDefCache> rows(doc->entityDefs.begin(), doc->entityDefs.end());
  for (const Ldtk_EntityDefCache& def : rows) {
    if (!level_filter_match(filter, def.identifier)) continue;
    // Rows out of view take their place only.
    if (!ImGui::IsRectVisible(ImVec2(ImGui::GetContentRegionAvail().x, 20))) {
      ImGui::Dummy(ImVec2(0, 20));
      continue;
    }
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // A 10x10 colour swatch placed 5 px down in the 20 px row; the cursor then moves 18 px right
    // so the row's text starts after it.
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(at.x + 2, at.y + 5), ImVec2(at.x + 12, at.y + 15),
                                              IM_COL32(def.color.r, def.color.g, def.color.b, 255), 2);
    ImGui::SetCursorScreenPos(ImVec2(at.x + 18, at.y));
    const bool clicked = defs_row(def.identifier, "edl", def.uid, def.uid == defs.entityUid, 20,
                                  "defs.entity:" + std::string(def.identifier), "", "");
    // The tip text is built only for the hovered row. A 16x24 definition with two field
    // definitions reads "Player (16x24, 2 fields)...".
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      level_tip(Text_Format("%s (%dx%d, %d fields). Right-click for more.", std::string(def.identifier).c_str(),
                            int(def.width), int(def.height), int(LdtkJson_Arr(def.json, "fieldDefs").size())),
                ENTITIES_TOPIC);
    if (clicked) defs.entityUid = def.uid;
    bool changed = false;
    // The popup id carries the uid so each row has its own menu.
    if (ImGui::BeginPopupContextItem(Text_Format("##edctx%lld", static_cast<long long>(def.uid)).c_str())) {
      changed = row_menu(doc, def.uid);
      ImGui::EndPopup();
    }
    // After a change the copied rows are stale, so drawing stops for this frame and the next frame
    // lists the new order.
    if (changed) break;
  }
  // No background menu: an empty string skips the right-click popup.
  defs_list_end("");
}

}  // namespace

void entity_form(int64_t uid) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  const Ldtk_EntityDefCache* cached = Ldtk_Doc_EntityDef(doc, uid);
  if (!cached) return;
  // A copy of the cache entry, so the values the form shows stay fixed while edits below change
  // the document. obj still points at the live JSON.
  const Ldtk_EntityDefCache def = *cached;
  LdtkJson* obj = def.json;
  // The title leaves 60 px on the right for the two 26 px buttons placed 54 px from the edge.
  UI_PanelTitle(ICON_CUBE, def.identifier, "entity", ImGui::GetContentRegionAvail().x - 60);
  ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 54);
  if (entities_title_button(DEFS_ICON_HELP, "defs.entity.help", "Entities in the reference")) defs_ref_open(ENTITIES_TOPIC);
  ImGui::SameLine(0, 2);
  if (entities_title_button(DEFS_ICON_TRASH, "defs.entity.remove", "Delete the entity and its instances")) {
    Ldtk_Doc_Checkpoint(doc, -1, "Delete Entity");
    Ldtk_Doc_RemoveEntityDef(doc, uid);
    defs_after_defs();
    // Returns at once, before UI_BeginProps, because the definition no longer exists and no table
    // was begun.
    return;
  }
  if (!UI_BeginProps("##entity_t")) return;
  bool changed = false;
  UI_PropLabel("Identifier");
  std::string name;
  if (defs_text_edit("defs.entity.name", obj, "identifier", &name)) {
    Ldtk_Doc_Checkpoint(doc, -1, "Rename Entity");
    // The typed name goes through Ldtk_Doc_UniqueIdentifier before it is stored, so it is never
    // written exactly as typed when the document's rule rejects it.
    LdtkJson_SetStr(obj, "identifier", Ldtk_Doc_UniqueIdentifier(doc, "entities", name, &doc->allocator),
                    &doc->allocator);
    changed = true;
  }
  Drive_Item("defs.entity.name");
  level_tip("Its name (letters, digits, _). Game scripts / components find it by this name.", ENTITIES_TOPIC);
  changed |= prop_text("Doc", "defs.entity.doc", obj, "doc", "A description, shown as a tooltip", ENTITIES_TOPIC);
  UI_PropLabel("Tags");
  {
    std::string box = defs_join_tags(obj, "tags");
    // Tags are committed only on Enter. defs_commit_tags takes its own undo name.
    if (ImGui::InputText("##etags", &box, ImGuiInputTextFlags_EnterReturnsTrue)) {
      defs_commit_tags(doc, obj, "tags", box, "Entity Tags");
      changed = true;
    }
    Drive_Item("defs.entity.tags");
    level_tip("Comma-separated tags: layers can require / exclude tags, references can allow tags, scripts can test "
              "them",
              ENTITIES_TOPIC);
  }
  UI_PropLabel("Size");
  {
    int size[2] = {int(def.width), int(def.height)};
    const bool set = ImGui::InputInt2("##esize", size, ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item("defs.entity.size");
    level_tip("Width, height in pixels (Enter applies)", ENTITIES_TOPIC);
    // Applied only on Enter and only when both sides are positive. {0, 16} is ignored, with no
    // checkpoint.
    if (set && size[0] > 0 && size[1] > 0) {
      Ldtk_Doc_Checkpoint(doc, -1, "Entity Size");
      ldtk_set_int_if(doc, obj, "width", size[0]);
      ldtk_set_int_if(doc, obj, "height", size[1]);
      Ldtk_Doc_Mark(doc);
      changed = true;
    }
  }
  changed |= prop_bool("Resizable X", "defs.entity.resizex", obj, false, "resizableX",
                       "Instances can be resized horizontally (the corner handle)", ENTITIES_TOPIC);
  changed |= prop_bool("Resizable Y", "defs.entity.resizey", obj, false, "resizableY",
                       "Instances can be resized vertically", ENTITIES_TOPIC);
  // Keep aspect and the size limits are shown only while either axis is resizable.
  if (ldtk_bool(obj, "resizableX", false) || ldtk_bool(obj, "resizableY", false)) {
    changed |= prop_bool("Keep aspect", "defs.entity.aspect", obj, false, "keepAspectRatio",
                         "Resizing keeps the width / height ratio", ENTITIES_TOPIC);
    changed |= prop_opt_int("Min width", "defs.entity.minw", obj, "minWidth",
                            "Smallest width when resizing (empty: none)", ENTITIES_TOPIC);
    changed |= prop_opt_int("Max width", "defs.entity.maxw", obj, "maxWidth", "Largest width (empty: none)", ENTITIES_TOPIC);
    changed |= prop_opt_int("Min height", "defs.entity.minh", obj, "minHeight", "Smallest height (empty: none)",
                            ENTITIES_TOPIC);
    changed |= prop_opt_int("Max height", "defs.entity.maxh", obj, "maxHeight", "Largest height (empty: none)",
                            ENTITIES_TOPIC);
  }
  UI_PropLabel("Pivot");
  {
    double px = def.pivotX, py = def.pivotY;
    if (defs_pivot_picker("defs.entity.pivot", "The point placed on the grid (its position)", ENTITIES_TOPIC, &px, &py)) {
      Ldtk_Doc_Checkpoint(doc, -1, "Entity Pivot");
      // The -1 default makes a missing key differ from any picked value, so it gets written. Only
      // the coordinates that differ are rewritten.
      if (ldtk_num(obj, "pivotX", -1) != px) LdtkJson_SetFloat(obj, "pivotX", px, &doc->allocator);
      if (ldtk_num(obj, "pivotY", -1) != py) LdtkJson_SetFloat(obj, "pivotY", py, &doc->allocator);
      Ldtk_Doc_Mark(doc);
      changed = true;
    }
  }
  UI_PropLabel("Colour");
  changed |= defs_color_edit("ecol", obj, "color", "Entity Colour", obj, true);
  level_tip("Its colour in the editor (fields can override it: smart colour)", ENTITIES_TOPIC);
  changed |= prop_enum("Render", "defs.entity.render", obj, "renderMode", ENTITY_RENDER_MODES, ENTITY_RENDER_MODES,
                       "How the editor draws it: a rectangle, an ellipse, its tile, a cross", ENTITIES_TOPIC);
  UI_PropLabel("Tile");
  // A tile width above zero is what makes the definition count as having a picture.
  const bool picture = def.tileW > 0;
  {
    const Defs_Texture tex = picture ? defs_texture(def.tilesetUid) : Defs_Texture{};
    if (picture && tex.id != 0) {
      const float w = float(tex.width), h = float(tex.height);
      // UVs are the pixel rect divided by the texture size. A 16x16 tile at (16, 32) in a 256x256
      // image gives (0.0625, 0.125) to (0.125, 0.1875).
      ImGui::Image(ImTextureRef(ImTextureID(tex.id)), ImVec2(24, 24), ImVec2(float(def.tileX) / w, float(def.tileY) / h),
                   ImVec2(float(def.tileX + def.tileW) / w, float(def.tileY + def.tileH) / h));
      ImGui::SameLine();
    }
    if (UI_Button("Use picked tile", "defs.entity.tile")) {
      int64_t tileset = -1;
      Defs_TileRect r;
      // Nothing changes and no checkpoint is taken unless palette tiles are picked. Otherwise the
      // user only gets an info line in the log.
      if (picked_tile_rect(&tileset, &r)) {
        Ldtk_Doc_Checkpoint(doc, -1, "Entity Tile");
        Ldtk_Doc_SetEntityTile(doc, uid, tileset, r.x, r.y, r.w, r.h);
        changed = true;
      } else {
        Editor_Log(&GlobalEditor, Editor_LogLevel::Info, "Pick tiles in a tileset palette first");
      }
    }
    level_tip("Its picture: the tiles picked in a tileset palette", ENTITIES_TOPIC);
    if (picture) {
      ImGui::SameLine();
      if (UI_Button("Clear", "defs.entity.tile.clear")) {
        Ldtk_Doc_Checkpoint(doc, -1, "Entity Tile");
        // Clearing passes tileset -1 and an all-zero rect.
        Ldtk_Doc_SetEntityTile(doc, uid, -1, 0, 0, 0, 0);
        changed = true;
      }
      level_tip("No tile", ENTITIES_TOPIC);
    }
  }
  if (picture) {
    changed |= prop_enum("Tile mode", "defs.entity.tilemode", obj, "tileRenderMode", ENTITY_TILE_MODES,
                         ENTITY_TILE_MODE_LABELS,
                         "How the tile fills the entity: cover, fit inside, repeat, stretch, full size, 9-slice", ENTITIES_TOPIC);
    if (ldtk_text(obj, "tileRenderMode") == "NineSlice") {
      UI_PropLabel("9-slice borders");
      int borders[4] = {0, 0, 0, 0};
      const std::span<LdtkJson* const> stored = LdtkJson_Arr(obj, "nineSliceBorders");
      // Up to four stored numbers are read; missing or non-numeric entries stay 0.
      for (size_t i = 0; i < 4 && i < stored.size(); ++i)
        if (stored[i] && stored[i]->kind == LdtkJson_Kind::Number) borders[i] = int(stored[i]->number);
      if (ImGui::InputInt4("##nine", borders, ImGuiInputTextFlags_EnterReturnsTrue)) {
        Ldtk_Doc_Checkpoint(doc, -1, "9-slice Borders");
        LdtkJson* list = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
        // Enter writes a fresh four-number array that replaces any stored one, whatever its length
        // was.
        for (int b : borders) list->items.push_back(LdtkJson_NewInt(b, &doc->allocator), &doc->allocator);
        LdtkJson_Set(obj, "nineSliceBorders", list, &doc->allocator);
        Ldtk_Doc_Mark(doc);
        changed = true;
      }
      level_tip("Top, right, bottom, left borders in pixels (they don't stretch)", ENTITIES_TOPIC);
    }
    changed |= prop_slider("Tile opacity", "defs.entity.tileop", obj, 1, "tileOpacity",
                           "The tile's opacity in the editor", ENTITIES_TOPIC);
  }
  changed |= prop_slider("Fill opacity", "defs.entity.fillop", obj, 0.08, "fillOpacity",
                         "The shape's fill opacity in the editor", ENTITIES_TOPIC);
  changed |= prop_slider("Line opacity", "defs.entity.lineop", obj, 1, "lineOpacity",
                         "The outline's opacity in the editor", ENTITIES_TOPIC);
  changed |= prop_bool("Hollow", "defs.entity.hollow", obj, false, "hollow",
                       "Selected only by its outline (clicks inside go through)", ENTITIES_TOPIC);
  changed |= prop_bool("Show name", "defs.entity.showname", obj, true, "showName", "Its name above it in the canvas",
                       ENTITIES_TOPIC);
  UI_PropLabel("Max count");
  {
    int count = int(ldtk_int(obj, "maxCount", 0));
    const bool set = ImGui::InputInt("##maxcount", &count, 1, 1, ImGuiInputTextFlags_EnterReturnsTrue);
    Drive_Item("defs.entity.maxcount");
    level_tip("At most this many (0: no limit) - e.g. one Player", ENTITIES_TOPIC);
    // Negative counts are rejected; 0 is stored as no limit, and that hides the limit options
    // below.
    if (set && count >= 0) {
      Ldtk_Doc_Checkpoint(doc, -1, "Max Count");
      ldtk_set_int_if(doc, obj, "maxCount", count);
      Ldtk_Doc_Mark(doc);
      changed = true;
    }
  }
  if (ldtk_int(obj, "maxCount", 0) > 0) {
    changed |= prop_enum("Limit", "defs.entity.limitscope", obj, "limitScope", ENTITY_LIMIT_SCOPES,
                         ENTITY_LIMIT_SCOPE_LABELS, "Where the limit counts", ENTITIES_TOPIC);
    changed |= prop_enum("When reached", "defs.entity.limitbehavior", obj, "limitBehavior", ENTITY_LIMIT_BEHAVIORS,
                         ENTITY_LIMIT_BEHAVIOR_LABELS,
                         "Placing one more: the last one moves here, the oldest goes, or nothing happens", ENTITIES_TOPIC);
  }
  changed |= prop_bool("Table of contents", "defs.entity.toc", obj, false, "exportToToc",
                       "List its instances in the project's table of contents (toc) for games", ENTITIES_TOPIC);
  changed |= prop_bool("Out of bounds", "defs.entity.oob", obj, false, "allowOutOfBounds",
                       "Instances may stand outside their level", ENTITIES_TOPIC);
  // Closes the table opened by UI_BeginProps; the earlier returns happen before that table exists.
  ImGui::EndTable();
  // A single change notice covers every edit made this frame.
  if (changed) Ldtk_Doc_EntityDefChanged(doc, uid);
}

void LevelDefs_EntitiesPage() {
  Ldtk_Doc* doc = GlobalLevel.doc;
  entity_list(doc);
  ImGui::SameLine(0, 8);
  // Null when the selection is -1 or its definition was removed.
  const Ldtk_EntityDefCache* def = Ldtk_Doc_EntityDef(doc, defs.entityUid);
  if (!def) {
    UI_DimText("Pick an entity, or add one.");
    return;
  }
  const int64_t uid = def->uid;
  // At 1000 px or more the form gets a fixed 400 px column and the fields take the rest.
  if (ImGui::GetContentRegionAvail().x >= 1000) {
    ImGui::BeginChild("##entity_props", ImVec2(400, 0));
    entity_form(uid);
    ImGui::EndChild();
    ImGui::SameLine(0, 8);
    ImGui::BeginChild("##entity_fields", ImVec2(0, 0));
    LevelDefs_FieldsPanel(uid);
    ImGui::EndChild();
    return;
  }
  ImGui::BeginGroup();
  if (ImGui::BeginTabBar("##entity_subtabs")) {
    // Tab items are ended at once and only record the choice; the chosen page is drawn below, in
    // its own child.
    const bool settings = ImGui::BeginTabItem("Settings###entsettings");
    Drive_Item("defs.entity.tab:Settings");
    level_tip("The entity's settings", ENTITIES_TOPIC);
    if (settings) {
      ent.subTab = 0;
      ImGui::EndTabItem();
    }
    const int count = int(LdtkJson_Arr(def->json, "fieldDefs").size());
    // The "###" part keeps the tab's id the same while the count in its label changes, such as
    // "Fields (3)" becoming "Fields (4)".
    const bool fields = ImGui::BeginTabItem(Text_Format("Fields (%d)###entfields", count).c_str());
    Drive_Item("defs.entity.tab:Fields");
    level_tip("Its fields", "fields");
    if (fields) {
      ent.subTab = 1;
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  ImGui::BeginChild("##entity_page", ImVec2(0, 0));
  if (ent.subTab == 1)
    LevelDefs_FieldsPanel(uid);
  else
    entity_form(uid);
  ImGui::EndChild();
  ImGui::EndGroup();
}
