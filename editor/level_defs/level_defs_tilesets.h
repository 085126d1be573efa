#pragma once
// The Tilesets tab: tilesets grouped by their first tag, the selected
// tileset's form, and the tile data editor (custom data, animations, tags).

#include <cstdint>
#include <string>
#include <string_view>

struct Level_Tilesets_State {
  int64_t selected = 0;
  int64_t tile = 0;
  std::string clipboard;  // a copied tileset, minified JSON
  std::string paintTag;   // the enum value clicks on the grid toggle
  bool deleteRequest = false;
  int64_t deleteUid = 0;
  bool tagEnumRequest = false;
  int64_t tagEnumUid = -1;
};
extern Level_Tilesets_State lt;

void LevelTilesets_Page();
void delete_tileset(int64_t uid);
// Loads the image (a project path, or the current one when empty) and
// applies it to the tileset.
void reload_image(int64_t uid, std::string_view projectPath);
void tile_data_editor(int64_t uid);
