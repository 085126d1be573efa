#include "editor/inspector/inspector_tile_map.h"

#include <algorithm>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_icons.h"
#include "editor/scene/tile_painter.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/render/tile_map_node.h"

void Inspector_TileMap(EditorState* state, Node* node) {
  (void)state;
  if (!Node_As<TileMapNode>(node) || !UI_SectionHeader("Tile Map", true)) return;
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
    if (UI_IconButton(b.icon, b.id, b.tip, 30, GlobalTiles.mode == b.mode)) TileTools_Toggle(b.mode);
  }
  ImGui::SameLine(0, 8);
  ImGui::AlignTextToFramePadding();
  UI_DimText(Text_Format("Tile %d", int(GlobalTiles.tile)));
  // The tile to paint, until the tileset palette picks it.
  int tile = GlobalTiles.tile;
  ImGui::SetNextItemWidth(90);
  if (ImGui::InputInt("##tile.index", &tile)) {
    GlobalTiles.tile = std::max(tile, 0);
    if (GlobalTiles.mode == 0 || GlobalTiles.mode == 2) GlobalTiles.mode = 1;
  }
  Drive_Item("tile.index");
}
