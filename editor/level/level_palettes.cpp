/*
 * Draws the level editor's palettes for the active layer: IntGrid values, entity definitions, a
 * zoomable tileset picker and the auto-layer rule groups. Each palette writes the chosen value,
 * entity, tiles, flip or tool into the shared Level_State, which the painting code reads. The
 * context menus lead to the definition tabs through LevelDefs_Select and Level_RequestPanelTab,
 * and to the reference through actionSeams. Document edits made here (forgotten tile groups,
 * optional rule groups, rule reruns, saved tile groups) each record an undo checkpoint before they
 * change anything.
 */
#include "editor/level/level_palettes.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "editor/drive/test_drive.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_paint.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_topics.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_tiles.h"

namespace {

// The reference hook is optional; nothing happens when it is unset.
void reference(const char* topic) {
  if (actionSeams.levelReference) actionSeams.levelReference(&GlobalEditor, topic);
}

std::string palette_upper(std::string text) {
  // The cast to unsigned char keeps std::toupper defined for bytes above 127.
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A 14x14 colour square centred in a frame-high row; the Dummy reserves its space, since drawing
// to the draw list does not move the cursor.
void swatch(Color color) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  const float h = ImGui::GetFrameHeight();
  ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, p.y + (h - 14) / 2), ImVec2(p.x + 14, p.y + (h + 14) / 2),
                                            IM_COL32(color.r, color.g, color.b, 255), 3);
  ImGui::Dummy(ImVec2(14, h));
}

void tile_outline(ImDrawList* draw, ImVec2 g, float step, float size, int64_t id, int64_t columns, ImU32 color,
                  float thickness) {
  // Tile id to grid position, with columns at least 1: id 10 in 8 columns is column 2, row 1.
  const int64_t c = id % std::max<int64_t>(columns, 1), r = id / std::max<int64_t>(columns, 1);
  const ImVec2 a(g.x + float(c) * step, g.y + float(r) * step);
  draw->AddRect(a, ImVec2(a.x + size, a.y + size), color, 0, 0, thickness);
}

bool icon_toggle(const char* icon, const char* id, std::string_view tip, const char* topic, bool active) {
  // The tooltip attaches to the button just drawn; the result is whether it was clicked this
  // frame.
  const bool clicked = UI_IconButton(icon, id, "", 24, active);
  level_tip(tip, topic);
  return clicked;
}

}  // namespace

void level_palette_intgrid(Ldtk_DocLayer* layer, const Ldtk_LayerDefCache* def) {
  Level_State& l = lv();
  UI_SectionHeader("Values", true);
  if (def->intGridValues.empty()) UI_DimTextWrapped("No values: add some in the Layers tab.");
  // Display order: ungrouped values, then each group's, then the rest.
  std::vector<int64_t> groups{0};
  // Group 0 (ungrouped) comes first, then the groups in their JSON order.
  for (const LdtkJson* group : LdtkJson_Arr(def->json, "intGridValuesGroups")) groups.push_back(ldtk_int(group, "uid", 0));
  std::vector<size_t> order;
  std::vector<bool> taken(def->intGridValues.size(), false);
  // taken keeps each value to one entry even when group uids repeat; values whose group is in no
  // list are appended after all groups.
  for (int64_t group : groups)
    for (size_t i = 0; i < def->intGridValues.size(); ++i)
      if (!taken[i] && def->intGridValues[i].groupUid == group) order.push_back(i), taken[i] = true;
  for (size_t i = 0; i < def->intGridValues.size(); ++i)
    if (!taken[i]) order.push_back(i);
  // The raw JSON array is read by the same index i as the cache, to get each value's optional
  // tile.
  const auto values = LdtkJson_Arr(def->json, "intGridValues");
  bool headed = false;
  int64_t lastGroup = 0;
  for (size_t i : order) {
    const Ldtk_IntGridValueCache& value = def->intGridValues[i];
    // Headers appear only when at least one group exists, before the first value and at each
    // change of group.
    if (groups.size() > 1 && (!headed || value.groupUid != lastGroup)) {
      headed = true;
      lastGroup = value.groupUid;
      std::string name = "Ungrouped";
      // The loop does not stop at a match, so the last group with that uid names the header;
      // without a string identifier it reads "Group n".
      for (const LdtkJson* group : LdtkJson_Arr(def->json, "intGridValuesGroups")) {
        if (ldtk_int(group, "uid", 0) != value.groupUid) continue;
        const LdtkJson* identifier = LdtkJson_Get(group, "identifier");
        name = identifier && identifier->kind == LdtkJson_Kind::String ? std::string(identifier->text)
                                                                        : Text_Format("Group %d", int(value.groupUid));
      }
      UI_DimText(palette_upper(name));
    }
    const LdtkJson* tile = i < values.size() ? LdtkJson_Get(values[i], "tile") : nullptr;
    const Texture2D* texture = tile ? level_texture_ptr(ldtk_int(tile, "tilesetUid", -1)) : nullptr;
    // The tile's pixel rectangle is divided by the texture size to get UVs: x 16 and w 16 on a 64
    // px wide texture give u from 0.25 to 0.5.
    if (texture && texture->width > 0 && texture->height > 0) {
      const float tw = float(texture->width), th = float(texture->height);
      const float x = float(ldtk_int(tile, "x", 0)), y = float(ldtk_int(tile, "y", 0));
      const float w = float(ldtk_int(tile, "w", 0)), h = float(ldtk_int(tile, "h", 0));
      ImGui::Image(ImTextureRef(ImTextureID(texture->id)), ImVec2(18, 18), ImVec2(x / tw, y / th),
                   ImVec2((x + w) / tw, (y + h) / th));
    } else {
      swatch(value.color);
    }
    ImGui::SameLine(0, 6);
    const std::string name =
        value.identifier.empty() ? Text_Format("value %d", int(value.value)) : std::string(value.identifier);
    // The ##iv suffix with the index keeps ImGui IDs unique even when two values show the same
    // label.
    if (ImGui::Selectable(Text_Format("%d  %s##iv%d", int(value.value), name.c_str(), int(i)).c_str(),
                          l.intGridValue == value.value, 0, ImVec2(0, 22)))
      l.intGridValue = value.value;
    Drive_Item(Text_Format("level.value:%d", int(value.value)));
    // The key hint is shown for the first nine positions in the cache (i 0 to 8, keys 1 to 9).
    level_tip(Text_Format("Value %d (%s)%s. Click, then paint; right-click for more.", int(value.value), name.c_str(),
                          i <= 8 ? Text_Format(" - key %d", int(i + 1)).c_str() : ""),
              "palette.intgrid");
    if (ImGui::BeginPopupContextItem(Text_Format("##ivctx%d", int(i)).c_str())) {
      if (ctx_item("\uF1FC", "Paint with it", "Pick it and the Brush", true)) {
        l.intGridValue = value.value;
        l.tool = Level_Tool::Brush;
      }
      if (ctx_item("\uF248", "Select its cells", "Select every cell of this value in the layer", true)) {
        level_clear_selection();
        // The mask follows intGrid as stored and is added only when it covers the full layer grid;
        // otherwise the selection stays cleared.
        std::vector<uint8_t> mask(layer->intGrid.size());
        for (size_t c = 0; c < mask.size(); ++c) mask[c] = uint8_t(layer->intGrid[c] == value.value);
        if (mask.size() == size_t(layer->cWid * layer->cHei))
          Ldtk_Selection_AddMask(&l.selection, l.layer, 0, 0, layer->cWid, layer->cHei, mask.data());
      }
      if (ctx_item("\uF1DE", "Edit values", "Name, colour, add / remove values (Layers tab)", true)) {
        if (LevelDefs_Select) LevelDefs_Select(Level_Panel_Tab::Layers, def->uid);
        // Selecting the definition and requesting the tab are separate calls; the request is made
        // even when LevelDefs_Select is unset.
        Level_RequestPanelTab(Level_Panel_Tab::Layers);
      }
      ImGui::Separator();
      if (ctx_item("\uF059", "Help", "IntGrid values in the reference", true)) reference("palette.intgrid");
      ImGui::EndPopup();
    }
  }
  UI_DimTextWrapped("Left paints, right erases; 1-9 picks a value.");
}

void level_palette_entities() {
  Level_State& l = lv();
  UI_SectionHeader("Entities", true);
  // The empty hint is shown, and the loop below then draws nothing.
  if (l.doc->entityDefs.empty()) UI_DimTextWrapped("No entities: add some in the Entities tab.");
  for (const Ldtk_EntityDefCache& def : l.doc->entityDefs) {
    swatch(def.color);
    ImGui::SameLine(0, 6);
    const std::string id(def.identifier);
    // The ##ed suffix with the uid keeps entries with equal identifiers apart; clicking makes the
    // definition the one to place and switches to the Brush.
    if (ImGui::Selectable(Text_Format("%s##ed%d", id.c_str(), int(def.uid)).c_str(), l.entityDefUid == def.uid, 0,
                          ImVec2(0, 22))) {
      l.entityDefUid = def.uid;
      if (l.tool != Level_Tool::Brush) l.tool = Level_Tool::Brush;
    }
    Drive_Item("level.entity:" + id);
    level_tip(Text_Format("%s (%dx%d). Click, then click in the level to place it; right-click for more.", id.c_str(),
                          int(def.width), int(def.height)),
              "palette.entities");
    if (ImGui::BeginPopupContextItem(Text_Format("##edctx%d", int(def.uid)).c_str())) {
      if (ctx_item("\uF1DE", "Edit definition", "Its fields and look in the Entities tab", true)) {
        if (LevelDefs_Select) LevelDefs_Select(Level_Panel_Tab::Entities, def.uid);
        Level_RequestPanelTab(Level_Panel_Tab::Entities);
      }
      ImGui::Separator();
      if (ctx_item("\uF059", "Help", "Entities in the reference", true)) reference("palette.entities");
      ImGui::EndPopup();
    }
  }
}

// Divides the point's offset from the grid origin by the step and clamps it into the grid; a step
// of 0 or less counts as 1. With px - gx 70, step 32 and 8 columns it gives column 2; a point left
// of the grid clamps to 0.
void level_palette_cell(float px, float py, float gx, float gy, float step, int64_t columns, int64_t rows,
                        int64_t out[2]) {
  const float s = step > 0 ? step : 1;
  out[0] = std::clamp<int64_t>(int64_t((px - gx) / s), 0, std::max<int64_t>(columns - 1, 0));
  out[1] = std::clamp<int64_t>(int64_t((py - gy) / s), 0, std::max<int64_t>(rows - 1, 0));
}

void level_palette_tiles(Ldtk_DocLayer* layer) {
  Level_State& l = lv();
  const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(l.doc, layer);
  // Without a tileset nothing else is drawn, not even the flip and mode toggles.
  if (!tileset) {
    UI_DimTextWrapped("This layer has no tileset (set one in the Layers tab).");
    return;
  }
  const Texture2D* texture = level_texture_ptr(tileset->uid);
  UI_SectionHeader(Text_Format("Tileset  %s", std::string(tileset->identifier).c_str()), true);
  // tileFlip is a bit set, bit 1 for X and bit 2 for Y, toggled with XOR so the other bit is kept.
  if (icon_toggle("X", "level.flipx", "Flip what you paint horizontally (X)", "palette.tiles", l.tileFlip & 1))
    l.tileFlip ^= 1;
  ImGui::SameLine();
  if (icon_toggle("Y", "level.flipy", "Flip what you paint vertically (Y)", "palette.tiles", l.tileFlip & 2))
    l.tileFlip ^= 2;
  ImGui::SameLine();
  if (icon_toggle("\uF522", "level.tilerandom",
                  l.tileRandom ? "Random mode: each cell gets one of the picked tiles at random (Shift+R)"
                               : "Stamp mode: the picked tiles are painted as a block (Shift+R: random)",
                  "tile.modes", l.tileRandom))
    l.tileRandom = !l.tileRandom;
  ImGui::SameLine();
  if (icon_toggle("\uF5FD", "level.tilestack",
                  l.tileStack ? "Stacking on: tiles go on top of the cell's tiles (opaque tiles still replace them); "
                                "erasing removes the top one (Shift+T)"
                              : "Stacking off: a tile replaces the cell's tiles (Shift+T)",
                  "tile.stacking", l.tileStack))
    l.tileStack = !l.tileStack;
  ImGui::SameLine();
  // The transparent button style is pushed for this button only and popped right after it.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool save = ImGui::Button("\uF02E##level.tilesave", ImVec2(24, 24));
  ImGui::PopStyleColor(3);
  Drive_Item("level.tilesave");
  if (save) palette_save_selection(tileset->uid);
  level_tip("Save the picked tiles as a group: clicking one of them picks the whole group again (Shift+S)",
            "tile.saved");
  // On the same line while 94 px are left after the buttons.
  const float left = ImGui::GetWindowContentRegionMax().x + ImGui::GetWindowPos().x - ImGui::GetItemRectMax().x -
                     ImGui::GetStyle().ItemSpacing.x;
  // left is the space from the save button's right edge to the content edge, less item spacing.
  if (left >= 94) ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  ImGui::SliderFloat("##palzoom", &l.paletteZoom, 0.5f, 6.0f, "zoom %.1fx");
  level_tip("Zoom the tileset", "palette.tiles");
  // With no texture the toolbar still shows, but no grid and no picking.
  if (!texture) {
    UI_DimTextWrapped(Text_Format("Image not found: %s", std::string(tileset->relPath).c_str()));
    return;
  }
  const float avail = ImGui::GetContentRegionAvail().y;
  // The child's height follows the free space but stays between 180 and 320 px.
  if (!ImGui::BeginChild("##tileset_palette", ImVec2(-1, std::clamp(avail, 180.0f, 320.0f)), 0,
                         ImGuiWindowFlags_HorizontalScrollbar)) {
    // EndChild must be called even when BeginChild returns false.
    ImGui::EndChild();
    return;
  }
  const float z = l.paletteZoom;
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const ImVec2 size(float(texture->width) * z, float(texture->height) * z);
  // The invisible button covers the scaled image so it receives the press, the hover tooltip and
  // the context menu.
  ImGui::InvisibleButton("##palette", size);
  // A target point near the palette's top must not scroll (the wheel over
  // the palette zooms it).
  const bool noScroll = driveNoScroll;
  driveNoScroll = true;
  Drive_ItemRect("level.palette", true, o, ImVec2(o.x + 1, o.y + 1));
  // The previous driveNoScroll is restored so the override applies to this item only.
  driveNoScroll = noScroll;
  const bool activated = ImGui::IsItemActivated();
  level_tip("Click a tile, or drag over several to paint them as a stamp. A saved group is picked whole (Alt + click: "
            "just the tile). Right-click for more.",
            "palette.tiles");
  // The first picked tile is the one looked up to find its saved group in the menu.
  int64_t first = l.tileSel.empty() ? -1 : l.tileSel[0];
  std::span<const int32_t> savedIds;
  bool savedRandom = false;
  if (ImGui::BeginPopupContextItem("##palettectx")) {
    // Saving needs two or more picked tiles, the same limit palette_save_selection keeps.
    if (ctx_item("\uF02E", "Save selection", "Save the picked tiles as a group", l.tileSel.size() >= 2, "Shift+S"))
      palette_save_selection(tileset->uid);
    // Looked up each time the menu is drawn, so "Forget" is enabled only while the first picked
    // tile is in a saved group.
    const bool inGroup = Ldtk_Doc_SavedSelectionFor(l.doc, tileset->uid, first, &savedIds, &savedRandom);
    if (ctx_item("\uF1F8", "Forget saved group", "Remove the saved group of the picked tiles", inGroup)) {
      Ldtk_Doc_Checkpoint(l.doc, -1, "Forget Tile Selection");
      Ldtk_Doc_ForgetTileSelection(l.doc, tileset->uid, l.tileSel);
    }
    ImGui::Separator();
    if (ctx_item("\uF522", l.tileRandom ? "Stamp mode" : "Random mode",
                 "Paint the picked tiles as a block, or one at random per cell", true, "Shift+R"))
      l.tileRandom = !l.tileRandom;
    if (ctx_item("\uF5FD", l.tileStack ? "Stacking off" : "Stacking on",
                 "Put tiles on top of the cell's tiles instead of replacing them", true, "Shift+T"))
      l.tileStack = !l.tileStack;
    if (ctx_item("X", "Flip X", "Mirror what you paint horizontally", true, "X")) l.tileFlip ^= 1;
    if (ctx_item("Y", "Flip Y", "Mirror what you paint vertically", true, "Y")) l.tileFlip ^= 2;
    ImGui::Separator();
    if (ctx_item("\uF00A", "Tileset settings", "The Tilesets tab: tile size, per-tile data, animations", true)) {
      if (LevelDefs_Select) LevelDefs_Select(Level_Panel_Tab::Tilesets, tileset->uid);
      Level_RequestPanelTab(Level_Panel_Tab::Tilesets);
    }
    if (ctx_item("\uF059", "Help", "Tiles in the reference", true)) reference("palette.tiles");
    ImGui::EndPopup();
  }
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddImage(ImTextureRef(ImTextureID(texture->id)), o, ImVec2(o.x + size.x, o.y + size.y));
  // The step includes the spacing between tiles, and padding moves the grid origin; both are
  // scaled by the zoom.
  const float step = float(tileset->tileGridSize + tileset->spacing) * z;
  const ImVec2 g(o.x + float(tileset->padding) * z, o.y + float(tileset->padding) * z);
  const ImU32 line =
      ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], UI_THEME_LIGHT ? 0.128f : 0.08f));
  // cWid + 1 vertical and cHei + 1 horizontal lines bound the cells.
  for (int64_t k = 0; k <= tileset->cWid; ++k)
    draw->AddLine(ImVec2(g.x + float(k) * step, o.y), ImVec2(g.x + float(k) * step, o.y + size.y), line);
  for (int64_t k = 0; k <= tileset->cHei; ++k)
    draw->AddLine(ImVec2(o.x, g.y + float(k) * step), ImVec2(o.x + size.x, g.y + float(k) * step), line);
  int64_t c[2];
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  level_palette_cell(mouse.x, mouse.y, g.x, g.y, step, tileset->cWid, tileset->cHei, c);
  // A press starts a drag at the cell under the mouse; the drag lives in Level_State across frames
  // until the button is released.
  if (activated) {
    l.paletteDrag = true;
    l.paletteDragStart = {c[0], c[1]};
  }
  const float tileSize = float(tileset->tileGridSize) * z;
  // While dragging, the rectangle from the start cell to the current one is outlined, including
  // the whole last tile.
  if (l.paletteDrag) {
    const int64_t lo[2] = {std::min(l.paletteDragStart[0], c[0]), std::min(l.paletteDragStart[1], c[1])};
    const int64_t hi[2] = {std::max(l.paletteDragStart[0], c[0]), std::max(l.paletteDragStart[1], c[1])};
    draw->AddRect(ImVec2(g.x + float(lo[0]) * step, g.y + float(lo[1]) * step),
                  ImVec2(g.x + float(hi[0]) * step + tileSize, g.y + float(hi[1]) * step + tileSize),
                  ImGui::GetColorU32(UI_WARNING), 0, 0, 2);
    // On release the rectangle becomes the selection in row order: cells (1,0) to (2,1) in 8
    // columns give ids 1, 2, 9, 10.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
      l.paletteDrag = false;
      std::vector<int32_t> ids;
      for (int64_t row = lo[1]; row <= hi[1]; ++row)
        for (int64_t col = lo[0]; col <= hi[0]; ++col) ids.push_back(int32_t(row * tileset->cWid + col));
      // A plain click on a tile of a saved group picks the whole group and its random mode; with
      // Alt just the tile is picked.
      if (ids.size() == 1 && !ImGui::GetIO().KeyAlt &&
          Ldtk_Doc_SavedSelectionFor(l.doc, tileset->uid, ids[0], &savedIds, &savedRandom)) {
        ids.assign(savedIds.begin(), savedIds.end());
        l.tileRandom = savedRandom;
      }
      level_set_tile_sel(ids);
      // Picking switches to the Brush unless Rect or Fill is active, since those paint tiles too.
      if (l.tool != Level_Tool::Rect && l.tool != Level_Tool::Fill) l.tool = Level_Tool::Brush;
    }
  }
  // Saved groups are outlined faintly first, then the picked tiles in the accent colour on top.
  for (const LdtkJson* saved : LdtkJson_Arr(tileset->json, "savedSelections"))
    for (const LdtkJson* id : LdtkJson_Arr(saved, "ids"))
      tile_outline(draw, g, step, tileSize, int64_t(id->number), tileset->cWid, IM_COL32(255, 255, 255, 89), 1);
  for (int32_t id : l.tileSel)
    tile_outline(draw, g, step, tileSize, id, tileset->cWid, ImGui::GetColorU32(UI_ACCENT), 2);
  ImGui::EndChild();
}

void level_palette_auto(EditorState* state, const Ldtk_LayerDefCache* def) {
  (void)state;
  Level_State& l = lv();
  // Shown for AutoLayer definitions always, and for other layer types only when they have rule
  // groups.
  if (def->ruleGroups.empty() && def->type != LdtkLayerType::AutoLayer) return;
  UI_SectionHeader("Auto-layer rules", true);
  Ldtk_DocLevel& level = l.doc->levels[size_t(l.level)];
  if (def->type == LdtkLayerType::AutoLayer) {
    std::string source;
    // The source is named by scanning the current level's layers for the definition whose uid is
    // autoSourceLayerDefUid; the scan stops at the first match.
    if (def->autoSourceLayerDefUid >= 0)
      for (size_t i = 0; i < level.layers.size() && source.empty(); ++i)
        if (const Ldtk_LayerDefCache* other = level_layer_def(int64_t(i)); other && other->uid == def->autoSourceLayerDefUid)
          source = std::string(other->identifier);
    UI_DimTextWrapped(source.empty() ? std::string("Pick the IntGrid layer it reads in the Layers tab.")
                              : Text_Format("Tiles come from rules over \"%s\": paint that layer.", source.c_str()));
  }
  Ldtk_DocLayer* layer = nullptr;
  level_active_layer(&layer);
  for (const Ldtk_RuleGroupCache& group : def->ruleGroups) {
    const std::string name(group.name);
    // An optional group is switched per layer instance through that instance's optionalRules list
    // of group uids.
    if (group.isOptional && layer) {
      bool on = false;
      // on is true when any entry holds the group's uid.
      for (const LdtkJson* uid : LdtkJson_Arr(layer->instance, "optionalRules"))
        if (int64_t(uid->number) == group.uid) on = true;
      bool value = on;
      if (ImGui::Checkbox(Text_Format("%s  (%d)##og%d", name.c_str(), int(group.rules.size()), int(group.uid)).c_str(),
                          &value)) {
        Ldtk_Doc_Checkpoint(l.doc, l.level, "Optional Rules");
        std::pmr::memory_resource* a = &l.doc->allocator;
        LdtkJson* list = LdtkJson_Get(layer->instance, "optionalRules");
        // A missing or non-array optionalRules is replaced by a new empty array before it is
        // rebuilt.
        if (!list || list->kind != LdtkJson_Kind::Array) {
          list = LdtkJson_New(LdtkJson_Kind::Array, a);
          LdtkJson_Set(layer->instance, "optionalRules", list, a);
        }
        // The list is rebuilt (nodes never change in place).
        LdtkJson* next = LdtkJson_New(LdtkJson_Kind::Array, a);
        bool removed = false;
        // Unchecking drops only the first entry with the group's uid and checking appends it: [4,
        // 7] unchecked at 4 gives [7]; checking 9 gives [4, 7, 9].
        for (LdtkJson* item : list->items) {
          if (!value && !removed && int64_t(item->number) == group.uid) {
            removed = true;
            continue;
          }
          next->items.push_back(item, a);
        }
        if (value) next->items.push_back(LdtkJson_NewInt(group.uid, a), a);
        LdtkJson_Set(layer->instance, "optionalRules", next, a);
        // The layer's rules run again at once so its tiles follow the switch; then the level is
        // flagged dirty and the document marked.
        ldtk_rules_run(l.doc, &level, layer, true, 0, 0, 0, 0);
        level.dirty = true;
        Ldtk_Doc_Mark(l.doc);
      }
      level_tip("Optional group: on or off in this level", "palette.auto");
    } else {
      // Non-optional groups, or any group while no layer instance is active, show as text only.
      UI_DimText(Text_Format("%s %s  (%d rules)", group.active ? "\uF111" : "-", name.c_str(), int(group.rules.size())));
      level_tip(group.active ? "Active rule group (edit it in the Rules tab)" : "Inactive rule group", "palette.auto");
    }
    // The context menu attaches to whichever item was drawn last, the checkbox or the text.
    if (ImGui::BeginPopupContextItem(Text_Format("##grpctx%d", int(group.uid)).c_str())) {
      if (ctx_item("\uE2CA", "Edit rules", "This layer's rules in the Rules tab", true)) {
        if (LevelDefs_Select) LevelDefs_Select(Level_Panel_Tab::Rules, def->uid);
        Level_RequestPanelTab(Level_Panel_Tab::Rules);
      }
      if (ctx_item("\uF059", "Help", "Auto-layer rules in the reference", true)) reference("palette.auto");
      ImGui::EndPopup();
    }
  }
  if (UI_Button("\uF2F9  Re-run rules", "level.rerun")) {
    // A step of its own, so that the regenerated tiles can be undone.
    Ldtk_Doc_Checkpoint(l.doc, l.level, "Re-run Rules");
    // Runs the rules over the whole current level rather than one box.
    Ldtk_Doc_ApplyRulesFull(l.doc, l.level);
  }
  level_tip("Regenerate this level's auto tiles", "palette.auto");
}

void palette_save_selection(int64_t tilesetUid) {
  Level_State& l = lv();
  // A group needs two or more tiles; with fewer, or without a document, nothing is saved.
  if (!l.doc || l.tileSel.size() < 2) return;
  // An unknown tileset changes nothing, so it records no step either.
  if (!Ldtk_Doc_Tileset(l.doc, tilesetUid)) return;
  Ldtk_Doc_Checkpoint(l.doc, -1, "Save Tile Selection");
  // The random mode is saved with the group and restored when a click picks the group again.
  Ldtk_Doc_SaveTileSelection(l.doc, tilesetUid, l.tileSel, l.tileRandom);
}
