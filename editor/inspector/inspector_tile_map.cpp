/*
 * Builds the Tile Map section: a properties table (tileset image, tile size, map size), then the
 * paint/erase/fill tool buttons and a palette of the tileset's tiles. The active tool mode and
 * chosen tile live in GlobalTiles, which the tool buttons, palette clicks and the tile painter all
 * share. Palette layout comes from TileMap_PaletteLayout, so the arithmetic can be used apart from
 * ImGui.
 */
#include "editor/inspector/inspector_tile_map.h"

#include <algorithm>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/tile_painter.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/render/tile_map_node.h"
#include "engine/resources/shared_texture.h"

Tile_Palette TileMap_PaletteLayout(Vector2 tileset, const int64_t tileSize[2], float availableWidth) {
  Tile_Palette palette;
  // A tile side below 1 gives 0 columns and 0 rows, so the palette draws no tiles.
  if (tileSize[0] < 1 || tileSize[1] < 1) return palette;
  // Partial tiles at the right or bottom edge are dropped. A tileset smaller than one tile still
  // yields 1 by 1.
  palette.columns = std::max<int64_t>(1, int64_t(tileset.x) / tileSize[0]);
  palette.rows = std::max<int64_t>(1, int64_t(tileset.y) / tileSize[1]);
  // 34 is a 32 px button plus 2 px of spacing. The +2 allows for the last button needing no gap.
  // For example, a 256×128 tileset with 32×32 tiles gives 8 columns and 4 rows, and 300 px gives
  // (302)/34 = 8 per line.
  palette.perLine = std::max(1, int((availableWidth + 2) / 34));
  return palette;
}

void TileMap_PickTile(int64_t tile) {
  GlobalTiles.tile = int32_t(tile);
  // Modes 0 and 2 switch to painting (1). Fill (3) is kept, so picking a tile while filling keeps
  // filling.
  if (GlobalTiles.mode == 0 || GlobalTiles.mode == 2) GlobalTiles.mode = 1;
}

namespace {

void tool_row() {
  struct Tool_Button {
    const char* icon;
    const char* id;
    const char* tip;
    int mode;
  };
  static constexpr Tool_Button BUTTONS[] = {{ICON_PAINTBRUSH, "tile.paint", "Paint tiles (left button; right erases)", 1},
                                            {ICON_ERASER, "tile.erase", "Erase tiles", 2},
                                            {ICON_FILL_DRIP, "tile.fill", "Flood fill", 3}};
  for (size_t i = 0; i < std::size(BUTTONS); ++i) {
    const Tool_Button& b = BUTTONS[i];
    if (i > 0) ImGui::SameLine(0, 2);
    // The button shows as active when its mode is GlobalTiles.mode; TileTools_Toggle receives the
    // mode.
    if (UI_IconButton(b.icon, b.id, b.tip, 30, GlobalTiles.mode == b.mode)) TileTools_Toggle(b.mode);
  }
  ImGui::SameLine(0, 8);
  ImGui::AlignTextToFramePadding();
  UI_DimText(Text_Format("Tile %d", int(GlobalTiles.tile)));
}

void palette(TileMapNode* map) {
  const SharedTexture* texture = map->tileset;
  // No tileset, or one without a GPU texture, shows a hint instead of the palette.
  if (!texture || texture->gpu.id == 0) {
    UI_DimText("Pick a tileset image to paint with.");
    return;
  }
  const Vector2 size = SharedTexture_Size(texture);
  const Tile_Palette layout = TileMap_PaletteLayout(size, map->tileSize, ImGui::GetContentRegionAvail().x);
  const float tw = float(map->tileSize[0]), th = float(map->tileSize[1]);
  const float texW = float(texture->gpu.width), texH = float(texture->gpu.height);
  // A texture with a region of positive width offsets the UVs into that sub-rectangle of the GPU
  // texture.
  const Vector2 origin = texture->region.width > 0 ? Vector2{texture->region.x, texture->region.y} : Vector2{0, 0};
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(2, 2));
  // Tiles are numbered row by row across the tileset, but the palette wraps at perLine, which can
  // differ from columns. With 8 columns and 5 per line, tile 5 (c=5, r=0) starts the second
  // palette line.
  for (int64_t i = 0; i < layout.columns * layout.rows; ++i) {
    if (i % layout.perLine != 0) ImGui::SameLine();
    const int64_t c = i % layout.columns, r = i / layout.columns;
    // UVs are divided by the full GPU texture size, so they still hold when the tileset is a
    // region of a larger texture.
    const ImVec2 uv0((origin.x + c * tw) / texW, (origin.y + r * th) / texH);
    const ImVec2 uv1((origin.x + (c + 1) * tw) / texW, (origin.y + (r + 1) * th) / texH);
    ImGui::PushID(int(i));
    // The selected tile is highlighted with the accent background.
    const bool selected = GlobalTiles.tile == i;
    const ImVec4 bg = selected ? UI_ACCENT : ImVec4(0, 0, 0, 0);
    if (ImGui::ImageButton("##tile", ImTextureID(uintptr_t(texture->gpu.id)), ImVec2(32, 32), uv0, uv1, bg))
      TileMap_PickTile(i);
    Drive_Item(Text_Format("tile.palette:%d", int(i)));
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

}  // namespace

void Inspector_TileMap(EditorState* state, Node* node) {
  auto* map = Node_As<TileMapNode>(node);
  if (!map || !UI_SectionHeader("Tile Map", true)) return;
  if (UI_BeginProps("##tilemap")) {
    UI_PropLabel("Tileset");
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
    const std::string current(asset_rel_editor(state, map->tilesetPath));
    const std::vector<std::string_view> images =
        Editor_ListProjectFiles(state, "", {".png", ".jpg", ".jpeg", ".bmp", ".tga"});
    const Picked picked = asset_picker("tile.tileset", current, images, true);
    // Only a real change of path sets the tileset, avoiding an empty undo step when the same image
    // is re-picked.
    if (picked.changed && picked.path != current) {
      Editor_RecordUndo(state, "Set tileset");
      // The game context is passed only when a game exists, otherwise null.
      TileMapNode_SetTileset(map, picked.path, state->game ? &state->game->gameContext : nullptr);
    }

    UI_PropLabel("Tile Size");
    int tile[2] = {int(map->tileSize[0]), int(map->tileSize[1])};
    if (ImGui::DragInt2("##tilesize", tile, 0.2f, 1, 512, "%d")) {
      // The drag bounds are 1 to 512, and max(·, 1) keeps each side at least 1 however the value
      // was entered.
      map->tileSize[0] = std::max(tile[0], 1);
      map->tileSize[1] = std::max(tile[1], 1);
    }
    // One undo step per drag, recorded when the drag activates.
    if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Tile size");
    Drive_Item("tile.size");

    UI_PropLabel("Map Size");
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    const float half = (ImGui::GetContentRegionAvail().x - spacing) * 0.5f;
    for (int axis = 0; axis < 2; ++axis) {
      if (axis == 1) ImGui::SameLine(0, spacing);
      ImGui::SetNextItemWidth(half);
      int value = int(map->mapSize[axis]);
      if (ImGui::DragInt(Text_Format("##mapsize%d", axis).c_str(), &value, 0.2f, 1, 1024, "%d")) {
        map->mapSize[axis] = std::max(value, 1);
        // Each map-size change re-runs TileMapNode_Layout.
        TileMapNode_Layout(map);
      }
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Map size");
      Drive_Item(axis == 0 ? "tile.map-w" : "tile.map-h");
    }
    ImGui::EndTable();
  }
  tool_row();
  palette(map);
}
