#pragma once
// Services the Level tab's parts share: the active layer, the rules that
// keep it and the palette pick valid when levels, layers or definitions
// change, the 3 x 3 pivot picker, and the loaded tileset and level
// background images.

#include <raylib.h>

#include <cstdint>
#include <string_view>

struct Ldtk_DocLayer;
struct Ldtk_LayerDefCache;

// The active layer's definition (nil when it has none) and, through
// `layer`, the active layer record (nil when the indexes name none).
const Ldtk_LayerDefCache* level_active_layer(Ldtk_DocLayer** layer = nullptr);
// The definition of layer `index` of the active level, or nil.
const Ldtk_LayerDefCache* level_layer_def(int64_t index);
// The first IntGrid or Tiles layer of the active level becomes active.
void level_pick_default_layer();
// The layer of `layerDefUid` becomes active again, or the index is clamped.
void level_follow_layer_uid();
// Remembers the active layer's definition and keeps the palette pick valid.
void level_sync_palette();
// The 3 x 3 pivot picker; true when a cell was clicked (its pivot in `out`).
bool level_pivot_picker(std::string_view id, std::string_view label, std::string_view topic, double x, double y,
                        double out[2]);

// Loads the images of tilesets new since the last sync and drops those of
// tilesets that are gone.
void level_sync_textures();
// The tileset's loaded image, or nil.
const Texture2D* level_texture_ptr(int64_t tilesetUid);
// Drops the tileset's image so that the next sync loads it again.
void level_reload_texture(int64_t tilesetUid);
// A level background image by its "bgRelPath", loaded on first use (id 0
// when the file is missing).
Texture2D level_bg_texture(std::string_view relPath);
void level_reload_bg_texture(std::string_view relPath);
// Unloads a texture at the next frame's start (draw lists of this frame may
// still name it).
void level_unload_later(Texture2D texture);
// Runs the unloads asked for; at a frame's start and at close.
void level_run_unloads();
// Unloads every cached image (closing the project).
void level_drop_textures();
