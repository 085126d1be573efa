// Kind blocks of the world and audio kinds: the tile grid of a TileMapNode,
// the colour ramp of a ParticleEmitterNode, the points of LineNode and
// PathNode, the audio file of sound and music nodes and the LDtk project of a
// level node.

#include <algorithm>
#include <new>

#include <raylib.h>

#include "engine/base/log.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/render/line_node.h"
#include "engine/audio/music_node.h"
#include "engine/render/particle_emitter_node.h"
#include "engine/render/path_node.h"
#include "engine/resources/resource_manager.h"
#include "engine/core/scene.h"
#include "engine/scene_files/scene_blocks_internal.h"
#include "engine/scene_files/scene_file.h"
#include "engine/audio/sound_node.h"
#include "engine/render/tile_map_node.h"

namespace {

// Writes two integers as [a, b], as used for the tile and map sizes.
void write_int_pair(Json_Writer* w, const int64_t v[2]) {
  w->builder.push_back('[');
  sb_write_int(w, v[0]);
  w->builder.append(", ");
  sb_write_int(w, v[1]);
  w->builder.push_back(']');
}

// --- TileMapNode ------------------------------------------------------------------

void write_tile_map(Json_Writer* w, TileMapNode* map, bool* first) {
  TileMapNode_Layout(map);
  Json_Key(w, "tilemap", first);
  w->builder.append("{\"tileset\": ");
  Json_String(w, asset_rel(map, map->tilesetPath));
  w->builder.append(", \"tile_size\": ");
  write_int_pair(w, map->tileSize);
  w->builder.append(", \"map_size\": ");
  write_int_pair(w, map->mapSize);
  // Tiles are run-length coded as [count, value] pairs, each run being the longest stretch of
  // equal neighbours: cells 3, 3, 3, 0, 5 become [[3, 3], [1, 0], [1, 5]].
  w->builder.append(", \"data\": [");
  const std::pmr::vector<int32_t>& cells = map->tiles;
  for (size_t at = 0; at < cells.size();) {
    size_t end = at + 1;
    while (end < cells.size() && cells[end] == cells[at]) ++end;
    if (at > 0) w->builder.append(", ");
    w->builder.push_back('[');
    sb_write_int(w, (int64_t)(end - at));
    w->builder.append(", ");
    sb_write_int(w, cells[at]);
    w->builder.push_back(']');
    at = end;
  }
  w->builder.append("]}");
}

void read_tile_map(TileMapNode* map, const JsonValue* record, GameContext* ctx) {
  const JsonValue* block = Json_Get(record, "tilemap");
  if (!block || block->kind != JsonKind::Object) return;
  int64_t tileSize[2], mapSize[2];
  // Sizes missing from the block fall back to the map's current ones, and each tile side is kept
  // at least 1.
  sb_int_pair(block, "tile_size", map->tileSize, tileSize);
  sb_int_pair(block, "map_size", map->mapSize, mapSize);
  map->tileSize[0] = std::max<int64_t>(tileSize[0], 1);
  map->tileSize[1] = std::max<int64_t>(tileSize[1], 1);
  // The grid is capped before anything is allocated for it.
  TileMapNode_ClampMapSize(mapSize);
  map->mapSize[0] = mapSize[0];
  map->mapSize[1] = mapSize[1];
  // builtSize is zeroed and the tiles are cleared before TileMapNode_Layout, so nothing of the old
  // grid is carried into the new size.
  map->builtSize[0] = 0;
  map->builtSize[1] = 0;
  map->tiles.clear();
  TileMapNode_Layout(map);
  std::string_view tileset = sj_string(block, "tileset", "");
  // The tileset is set only when the block names one; otherwise the map keeps its current tileset.
  if (!tileset.empty()) TileMapNode_SetTileset(map, tileset, ctx);
  if (const JsonValue* data = sj_arr(block, "data")) {
    // Runs fill the cells in order from the first, bounded by the grid that TileMapNode_Layout
    // produced. A run longer than what is left is cut short: with 5 cells and 3 already filled, a
    // run of 4 fills only the last 2.
    int64_t cellCount = (int64_t)map->tiles.size();
    int64_t index = 0;
    for (const JsonValue& run : *data) {
      if (run.kind != JsonKind::Array || run.count < 2) continue;
      int64_t length = sb_int_at(&run, 0);
      // Short entries and non-positive lengths are skipped and take no cells.
      if (length <= 0) continue;
      // Values are clamped to the int32 range, so 5000000000 becomes INT32_MAX.
      int32_t value = (int32_t)std::clamp<int64_t>(sb_int_at(&run, 1), INT32_MIN, INT32_MAX);
      int64_t stop = length >= cellCount - index ? cellCount : index + length;
      std::fill(map->tiles.begin() + index, map->tiles.begin() + stop, value);
      index = stop;
      // Once the grid is full, later runs have nowhere to go.
      if (index >= cellCount) break;
    }
    // cacheVersion is bumped only when a data array was read.
    ++map->cacheVersion;
  }
}

// --- ParticleEmitterNode ----------------------------------------------------------

void write_color_ramp(Json_Writer* w, ParticleEmitterNode* node, bool* first) {
  const ColorRamp& ramp = node->emitter.colorRamp;
  Json_Key(w, "color_ramp", first);
  w->builder.push_back('[');
  // The stored count is clamped to 0..COLOR_RAMP_MAX_STOPS before writing.
  int64_t count = std::clamp<int64_t>(ramp.count, 0, COLOR_RAMP_MAX_STOPS);
  for (int64_t i = 0; i < count; ++i) {
    const ColorStop& stop = ramp.stops[i];
    if (i > 0) w->builder.append(", ");
    w->builder.push_back('[');
    Json_Float(w, stop.position);
    // Each stop is written as [position, r, g, b, a], with the channels as integers.
    for (unsigned char channel : {stop.color.r, stop.color.g, stop.color.b, stop.color.a}) {
      w->builder.append(", ");
      sb_write_int(w, channel);
    }
    w->builder.push_back(']');
  }
  w->builder.push_back(']');
}

unsigned char channel_at(const JsonValue* stop, uint32_t i) {
  // Channels are clamped to a byte, so 300 becomes 255 and -4 becomes 0.
  return (unsigned char)std::clamp<int64_t>(sb_int_at(stop, i), 0, 255);
}

void read_color_ramp(ParticleEmitterNode* node, const JsonValue* record) {
  const JsonValue* list = sj_arr(record, "color_ramp");
  // A missing or empty list keeps the ramp as it is. A non-empty list replaces it, even when every
  // entry is malformed and the ramp ends up with no stops.
  if (!list || list->count == 0) return;
  ColorRamp& ramp = node->emitter.colorRamp;
  ramp.count = 0;
  for (const JsonValue& stop : *list) {
    // Stops beyond COLOR_RAMP_MAX_STOPS are dropped, and entries with fewer than five items are
    // skipped.
    if (ramp.count >= COLOR_RAMP_MAX_STOPS) break;
    if (stop.kind != JsonKind::Array || stop.count < 5) continue;
    ramp.stops[ramp.count++] =
        ColorStop{Float_Narrow(sb_number_at(&stop, 0)),
                  Color{channel_at(&stop, 1), channel_at(&stop, 2), channel_at(&stop, 3), channel_at(&stop, 4)}};
  }
  // Sorting happens once, after every stop has been read.
  ColorRamp_Sort(&ramp);
}

// --- LineNode and PathNode --------------------------------------------------------

void write_line(Json_Writer* w, LineNode* line, bool* first) {
  Json_Key(w, "points", first);
  w->builder.push_back('[');
  for (size_t i = 0; i < line->points.size(); ++i) {
    if (i > 0) w->builder.append(", ");
    Json_Vec2(w, line->points[i]);
  }
  w->builder.push_back(']');
}

void read_line(LineNode* line, const JsonValue* record) {
  const JsonValue* list = sj_arr(record, "points");
  if (!list) return;
  // The old points are cleared only when a list is present. Entries shorter than two items are
  // skipped, and a failed allocation keeps the points read so far.
  try {
    line->points.clear();
    for (const JsonValue& item : *list) {
      if (item.kind != JsonKind::Array || item.count < 2) continue;
      line->points.push_back(Vector2{Float_Narrow(sb_number_at(&item, 0)), Float_Narrow(sb_number_at(&item, 1))});
    }
  } catch (const std::bad_alloc&) {
  }
}

void write_path(Json_Writer* w, PathNode* path, bool* first) {
  Json_Key(w, "points", first);
  w->builder.push_back('[');
  for (size_t i = 0; i < path->points.size(); ++i) {
    const Path_Point& point = path->points[i];
    if (i > 0) w->builder.append(", ");
    w->builder.push_back('[');
    // Each point is written as six numbers: the position, then the in handle, then the out handle.
    const float numbers[6] = {point.pos.x, point.pos.y, point.in_.x, point.in_.y, point.out.x, point.out.y};
    for (int k = 0; k < 6; ++k) {
      if (k > 0) w->builder.append(", ");
      Json_Float(w, numbers[k]);
    }
    w->builder.push_back(']');
  }
  w->builder.push_back(']');
}

void read_path(PathNode* path, const JsonValue* record) {
  const JsonValue* list = sj_arr(record, "points");
  if (!list) return;
  try {
    path->points.clear();
    for (const JsonValue& item : *list) {
      // As in read_line, the list replaces the old points; each point takes positions 0 to 5 as
      // its position, in handle and out handle.
      if (item.kind != JsonKind::Array || item.count < 2) continue;
      auto at = [&](uint32_t i) { return Float_Narrow(sb_number_at(&item, i)); };
      path->points.push_back(Path_Point{Vector2{at(0), at(1)}, Vector2{at(2), at(3)}, Vector2{at(4), at(5)}});
    }
  } catch (const std::bad_alloc&) {
  }
}

// --- SoundNode and MusicNode ------------------------------------------------------

void write_audio(Json_Writer* w, Node* node, std::string_view path, bool* first) {
  // A node without a path writes no "audio" key.
  if (path.empty()) return;
  Json_Key(w, "audio", first);
  Json_String(w, asset_rel(node, path));
}

// The audio file's path as written, copied into the node; empty when the
// record has none. The path is kept whatever happens to the load, so that a
// scene read without an audio device or with the file briefly missing is
// written back unchanged.
std::string_view read_audio_path(Node* node, const JsonValue* record) {
  std::string_view path = sj_string(record, "audio", "");
  return path.empty() ? std::string_view() : Node_CopyString(node, path);
}

// The game's resources for an audio load. Without an audio device sounds and
// music still load (samples decoded, no stream opened) but cannot be heard;
// that is reported once per game.
ResourceManager* audio_resources(GameContext* ctx) {
  ResourceManager* resources = SceneBlock_Resources(ctx);
  if (resources && !resources->noAudioDeviceReported && !IsAudioDeviceReady()) {
    resources->noAudioDeviceReported = true;
    Log_Warning("No audio device: sound and music nodes are loaded but stay silent");
  }
  return resources;
}

// --- LdtkLevelNode ----------------------------------------------------------------

void write_ldtk(Json_Writer* w, LdtkLevelNode* level, bool* first) {
  // A level without a project writes no "ldtk" block.
  if (level->projectPath.empty()) return;
  Json_Key(w, "ldtk", first);
  w->builder.append("{\"project\": ");
  Json_String(w, asset_rel(level, level->projectPath));
  w->builder.append(", \"level\": ");
  Json_String(w, level->levelIdentifier);
  Ldtk_WriteNodeConfig(w, level);
  w->builder.push_back('}');
}

void read_ldtk(LdtkLevelNode* level, const JsonValue* record, GameContext* ctx) {
  const JsonValue* block = Json_Get(record, "ldtk");
  if (!block || block->kind != JsonKind::Object) return;
  // Only the project path is resolved against the context; the rest of the block and the whole
  // record go to Ldtk_ReadNodeConfig as they are.
  Ldtk_ReadNodeConfig(level, block, record, SceneBlock_ResolvePath(ctx, sj_string(block, "project", "")));
}

}  // namespace

void SceneBlock_WriteTileMap(Json_Writer* w, Node* node, bool* first) {
  write_tile_map(w, static_cast<TileMapNode*>(node), first);
}

void SceneBlock_ReadTileMap(Node* node, const JsonValue* record, GameContext* ctx) {
  read_tile_map(static_cast<TileMapNode*>(node), record, ctx);
}

void SceneBlock_WriteColorRamp(Json_Writer* w, Node* node, bool* first) {
  write_color_ramp(w, static_cast<ParticleEmitterNode*>(node), first);
}

void SceneBlock_ReadColorRamp(Node* node, const JsonValue* record, GameContext*) {
  read_color_ramp(static_cast<ParticleEmitterNode*>(node), record);
}

void SceneBlock_WriteLine(Json_Writer* w, Node* node, bool* first) {
  write_line(w, static_cast<LineNode*>(node), first);
}

void SceneBlock_ReadLine(Node* node, const JsonValue* record, GameContext*) {
  read_line(static_cast<LineNode*>(node), record);
}

void SceneBlock_WritePath(Json_Writer* w, Node* node, bool* first) {
  write_path(w, static_cast<PathNode*>(node), first);
}

void SceneBlock_ReadPath(Node* node, const JsonValue* record, GameContext*) {
  read_path(static_cast<PathNode*>(node), record);
}

void SceneBlock_WriteSound(Json_Writer* w, Node* node, bool* first) {
  write_audio(w, node, static_cast<SoundNode*>(node)->audioPath, first);
}

void SceneBlock_ReadSound(Node* node, const JsonValue* record, GameContext* ctx) {
  auto* sound = static_cast<SoundNode*>(node);
  if (std::string_view file = read_audio_path(node, record); !file.empty()) {
    // The stored path stays as it was written; only the load receives the resolved path, and the
    // load is skipped when there are no resources.
    sound->audioPath = file;
    if (ResourceManager* resources = audio_resources(ctx)) SoundNode_Load(sound, resources, SceneBlock_ResolvePath(ctx, file));
  }
}

void SceneBlock_WriteMusic(Json_Writer* w, Node* node, bool* first) {
  write_audio(w, node, static_cast<MusicNode*>(node)->audioPath, first);
}

void SceneBlock_ReadMusic(Node* node, const JsonValue* record, GameContext* ctx) {
  auto* music = static_cast<MusicNode*>(node);
  if (std::string_view file = read_audio_path(node, record); !file.empty()) {
    // As with sound, the path is stored as written and only the load gets the resolved path.
    music->audioPath = file;
    if (ResourceManager* resources = audio_resources(ctx)) MusicNode_Load(music, resources, SceneBlock_ResolvePath(ctx, file));
  }
}

void SceneBlock_WriteLdtk(Json_Writer* w, Node* node, bool* first) {
  write_ldtk(w, static_cast<LdtkLevelNode*>(node), first);
}

void SceneBlock_ReadLdtk(Node* node, const JsonValue* record, GameContext* ctx) {
  read_ldtk(static_cast<LdtkLevelNode*>(node), record, ctx);
}
