#include "editor/level/level_canvas_chunks.h"

#include <raylib.h>
#include <rlgl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "editor/level/level_canvas_layers.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_defs.h"

namespace {

constexpr int64_t CHUNK_TILES = 128;   // tiles on a side of a chunk
constexpr int CHUNK_TEXELS = 2;        // texels on a side of a tile in its image
constexpr float CHUNK_ZOOM_PIXELS = 2;  // images are used while a tile is smaller on screen

struct Chunk {
  RenderTexture2D target{};
  uint64_t hash = 0;      // of the tiles drawn into the image
  int64_t checked = -1;   // the document's change count when the hash was last compared
  // The versions of the layer's tile logs and the document's tile epoch at
  // that time: later logged edits whose tiles lie elsewhere leave the image
  // as it is without a look at its tiles.
  uint64_t autoVersion = 0, gridVersion = 0;
  int64_t epoch = -1;
  bool ready = false;
};

// Whether the logged edits of a list since `version` may have changed the
// layer-local rectangle [x0, x1) x [y0, y1) (tiles `size` pixels wide);
// true when the log no longer holds them all or one was whole.
bool chunk_edits_meet(const Ldtk_TileLog& log, uint64_t version, double x0, double y0, double x1, double y1,
                      float size) {
  if (log.version == version) return false;
  if (log.version < version || log.version - version > log.edits.size()) return true;
  for (size_t i = log.edits.size() - size_t(log.version - version); i < log.edits.size(); ++i) {
    const Ldtk_TileEdit& edit = log.edits[i];
    if (edit.whole) return true;
    if (edit.removed.empty() && edit.inserted.empty()) continue;
    if (double(edit.box[0]) < x1 && double(edit.box[2]) + size > x0 && double(edit.box[1]) < y1 &&
        double(edit.box[3]) + size > y0)
      return true;
  }
  return false;
}

struct Chunk_Layer {
  uint64_t serial = 0;
  unsigned textureId = 0;
  bool autoHidden = false;
  float size = 0;            // tile size in layer pixels
  double span = 0;           // chunk side in layer pixels
  int64_t nx = 0, ny = 0;
  std::vector<Chunk> chunks;  // nx * ny
};

struct Chunk_Cache {
  std::unordered_map<uint64_t, Chunk_Layer> layers;
  int64_t made = 0;
};

Chunk_Cache& chunk_cache() {
  static Chunk_Cache cache;
  return cache;
}

uint64_t chunk_key(int64_t level, int64_t layer) { return (uint64_t(level) << 32) ^ uint64_t(uint32_t(layer)); }

void chunk_free(Chunk* chunk) {
  if (chunk->target.id != 0 && IsWindowReady()) UnloadRenderTexture(chunk->target);
  *chunk = Chunk{};
}

void chunk_layer_free(Chunk_Layer* entry) {
  for (Chunk& chunk : entry->chunks) chunk_free(&chunk);
  entry->chunks.clear();
}

uint64_t chunk_mix(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash * 0xBF58476D1CE4E5B9ull;
}

// The chunks [x0, x1] x [y0, y1] of an entry that meet a layer-local
// rectangle; false when none does.
bool chunk_range(const Chunk_Layer& entry, double lx0, double ly0, double lx1, double ly1, int64_t range[4]) {
  if (entry.nx <= 0 || entry.ny <= 0) return false;
  const double w = double(entry.nx) * entry.span, h = double(entry.ny) * entry.span;
  if (lx1 <= 0 || ly1 <= 0 || lx0 >= w || ly0 >= h) return false;
  range[0] = int64_t(std::clamp(std::floor(lx0 / entry.span), 0.0, double(entry.nx - 1)));
  range[1] = int64_t(std::clamp(std::floor(ly0 / entry.span), 0.0, double(entry.ny - 1)));
  range[2] = int64_t(std::clamp(std::floor(lx1 / entry.span), 0.0, double(entry.nx - 1)));
  range[3] = int64_t(std::clamp(std::floor(ly1 / entry.span), 0.0, double(entry.ny - 1)));
  return true;
}

// The tiles of a layer that meet chunk (cx, cy), as the canvas draws them:
// auto tiles (unless hidden) under the grid tiles, each list in its order.
struct Chunk_Tiles {
  std::vector<uint32_t> autoShown, gridShown;
};

void chunk_tiles(const Chunk_Layer& entry, int64_t level, int64_t layer, std::array<float, 2> origin, int64_t cx,
                 int64_t cy, Chunk_Tiles* out) {
  const Level_State& l = GlobalLevel;
  const Ldtk_DocLayer& record = l.doc->levels[size_t(level)].layers[size_t(layer)];
  const Ldtk_LayerDefCache& def = l.doc->layerDefs[size_t(record.defIndex)];
  const std::array<int64_t, 2> extent{record.cWid * def.gridSize, record.cHei * def.gridSize};
  const Level_ViewRect view{origin[0] + float(double(cx) * entry.span), origin[1] + float(double(cy) * entry.span),
                            origin[0] + float(double(cx + 1) * entry.span), origin[1] + float(double(cy + 1) * entry.span)};
  out->autoShown.clear();
  if (!l.autoTilesHidden)
    level_tiles_in_view(l.doc, level, layer, Level_TileList::Auto, record.autoTiles, entry.size, extent, origin, view,
                        &out->autoShown);
  level_tiles_in_view(l.doc, level, layer, Level_TileList::Grid, record.gridTiles, entry.size, extent, origin, view,
                      &out->gridShown);
}

uint64_t chunk_hash(const Ldtk_DocLayer& record, const Chunk_Tiles& tiles) {
  uint64_t hash = 0x84222325CBF29CE4ull;
  auto add = [&](const Ldtk_DocTile& tile) {
    hash = chunk_mix(hash, (uint64_t(uint32_t(tile.px[0])) << 32) | uint32_t(tile.px[1]));
    hash = chunk_mix(hash, (uint64_t(uint32_t(tile.src[0])) << 32) | uint32_t(tile.src[1]));
    uint64_t alpha = 0;
    static_assert(sizeof(alpha) == sizeof(tile.a));
    std::memcpy(&alpha, &tile.a, sizeof(alpha));
    hash = chunk_mix(hash, (uint64_t(tile.f) << 32) ^ alpha);
  };
  for (uint32_t i : tiles.autoShown) add(record.autoTiles[i]);
  hash = chunk_mix(hash, tiles.autoShown.size());
  for (uint32_t i : tiles.gridShown) add(record.gridTiles[i]);
  return chunk_mix(hash, tiles.gridShown.size());
}

// Draws a chunk's tiles into its image. Colours go in premultiplied by
// their alpha, over a transparent image, so that the image drawn with
// premultiplied blending gives what the tiles drawn one by one give.
void chunk_render(Chunk* chunk, const Chunk_Layer& entry, const Ldtk_DocLayer& record, const Chunk_Tiles& tiles,
                  const Texture2D& texture, int64_t cx, int64_t cy) {
  const int side = int(CHUNK_TILES * CHUNK_TEXELS);
  if (chunk->target.id == 0) {
    chunk->target = LoadRenderTexture(side, side);
    if (chunk->target.id == 0) return;
    SetTextureFilter(chunk->target.texture, TEXTURE_FILTER_BILINEAR);
  }
  BeginTextureMode(chunk->target);
  ClearBackground(BLANK);
  Camera2D camera{};
  camera.target = Vector2{float(double(cx) * entry.span), float(double(cy) * entry.span)};
  camera.zoom = float(double(side) / entry.span);
  BeginMode2D(camera);
  rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                            RL_FUNC_ADD);
  BeginBlendMode(BLEND_CUSTOM_SEPARATE);
  const float g = entry.size;
  auto draw = [&](const Ldtk_DocTile& tile) {
    const Rectangle source{float(tile.src[0]), float(tile.src[1]), (tile.f & 1) ? -g : g, (tile.f & 2) ? -g : g};
    const Rectangle dest{float(tile.px[0]), float(tile.px[1]), g, g};
    const unsigned char alpha = (unsigned char)std::clamp(float(tile.a) * 255.0f, 0.0f, 255.0f);
    DrawTexturePro(texture, source, dest, Vector2{0, 0}, 0, Color{255, 255, 255, alpha});
  };
  for (uint32_t i : tiles.autoShown) draw(record.autoTiles[i]);
  for (uint32_t i : tiles.gridShown) draw(record.gridTiles[i]);
  EndBlendMode();
  EndMode2D();
  EndTextureMode();
  chunk->ready = true;
  ++chunk_cache().made;
}

// An IntGrid layer's values as an image, a texel a cell.
struct Cells_Image {
  uint64_t serial = 0;
  int64_t checked = -1;  // the document's change count when last compared
  float factor = -1;
  int64_t width = 0, height = 0;
  Texture2D texture{};
  std::vector<Color> pixels;
};

std::unordered_map<uint64_t, Cells_Image>& cells_images() {
  static std::unordered_map<uint64_t, Cells_Image> images;
  return images;
}

void cells_free(Cells_Image* image) {
  if (image->texture.id != 0 && IsWindowReady()) UnloadTexture(image->texture);
  *image = Cells_Image{};
}

}  // namespace

bool level_cells_apply(float cell, float zoom) { return zoom * cell < CHUNK_ZOOM_PIXELS && IsWindowReady(); }

bool level_cells_draw(int64_t level, int64_t layer, std::array<float, 2> origin, float factor) {
  const Level_State& l = GlobalLevel;
  const Ldtk_DocLayer& record = l.doc->levels[size_t(level)].layers[size_t(layer)];
  if (record.defIndex < 0 || size_t(record.defIndex) >= l.doc->layerDefs.size()) return false;
  const Ldtk_LayerDefCache& def = l.doc->layerDefs[size_t(record.defIndex)];
  const int64_t w = record.cWid, h = record.cHei;
  constexpr int64_t MAX_SIDE = 8192;
  if (w <= 0 || h <= 0 || w > MAX_SIDE || h > MAX_SIDE || record.intGrid.size() < size_t(w * h)) return false;
  Cells_Image& image = cells_images()[chunk_key(level, layer)];
  if (image.serial != l.doc->serial || image.width != w || image.height != h) {
    cells_free(&image);
    image.serial = l.doc->serial;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w * h), BLANK);
    Image blank{image.pixels.data(), int(w), int(h), 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    image.texture = LoadTextureFromImage(blank);
    if (image.texture.id == 0) return false;
  }
  if (image.checked != l.doc->changes || image.factor != factor) {
    // The colours of the values, then each cell's; only rows that changed
    // go to the texture.
    Color colours[64];
    auto colour_of = [&](int32_t v) {
      Color color = WHITE;
      for (const Ldtk_IntGridValueCache& value : def.intGridValues)
        if (value.value == v) color = value.color;
      color.a = (unsigned char)std::clamp(float(color.a) * factor, 0.0f, 255.0f);
      return color;
    };
    for (int32_t v = 0; v < 64; ++v) colours[v] = v == 0 ? BLANK : colour_of(v);
    int64_t first = -1, last = -1;
    for (int64_t y = 0; y < h; ++y) {
      bool changed = false;
      for (int64_t x = 0; x < w; ++x) {
        const int32_t v = record.intGrid[size_t(y * w + x)];
        const Color color = v >= 0 && v < 64 ? colours[v] : colour_of(v);
        Color& pixel = image.pixels[size_t(y * w + x)];
        if (pixel.r != color.r || pixel.g != color.g || pixel.b != color.b || pixel.a != color.a) {
          pixel = color;
          changed = true;
        }
      }
      if (changed) {
        if (first < 0) first = y;
        last = y;
      }
    }
    if (first >= 0)
      UpdateTextureRec(image.texture, Rectangle{0, float(first), float(w), float(last - first + 1)},
                       image.pixels.data() + size_t(first * w));
    image.checked = l.doc->changes;
    image.factor = factor;
  }
  const float cell = float(def.gridSize);
  DrawTexturePro(image.texture, Rectangle{0, 0, float(w), float(h)},
                 Rectangle{origin[0], origin[1], float(w) * cell, float(h) * cell}, Vector2{0, 0}, 0, WHITE);
  return true;
}

bool level_chunks_apply(const Ldtk_TilesetCache* tileset, float zoom) {
  return tileset && tileset->anims.empty() && tileset->tileGridSize > 0 &&
         zoom * float(tileset->tileGridSize) < CHUNK_ZOOM_PIXELS && IsWindowReady();
}

void level_chunks_prepare(int64_t level, int64_t layer, const Texture2D& texture, const Ldtk_TilesetCache* tileset,
                          std::array<float, 2> origin, Level_ViewRect view) {
  const Level_State& l = GlobalLevel;
  const Ldtk_DocLayer& record = l.doc->levels[size_t(level)].layers[size_t(layer)];
  if (record.defIndex < 0 || size_t(record.defIndex) >= l.doc->layerDefs.size()) return;
  const Ldtk_LayerDefCache& def = l.doc->layerDefs[size_t(record.defIndex)];
  Chunk_Layer& entry = chunk_cache().layers[chunk_key(level, layer)];
  const float size = float(tileset->tileGridSize);
  const double span = double(CHUNK_TILES) * double(size);
  const int64_t nx = int64_t(std::ceil(double(record.cWid * def.gridSize) / span));
  const int64_t ny = int64_t(std::ceil(double(record.cHei * def.gridSize) / span));
  if (entry.serial != l.doc->serial || entry.size != size || entry.nx != nx || entry.ny != ny) {
    chunk_layer_free(&entry);
    entry.serial = l.doc->serial;
    entry.size = size;
    entry.span = span;
    entry.nx = nx;
    entry.ny = ny;
    entry.chunks.resize(size_t(std::max<int64_t>(nx * ny, 0)));
  }
  if (entry.textureId != texture.id || entry.autoHidden != l.autoTilesHidden) {
    for (Chunk& chunk : entry.chunks) chunk.ready = false;
    entry.textureId = texture.id;
    entry.autoHidden = l.autoTilesHidden;
  }
  int64_t range[4];
  if (!chunk_range(entry, double(view.x0) - origin[0], double(view.y0) - origin[1], double(view.x1) - origin[0],
                   double(view.y1) - origin[1], range))
    return;
  Chunk_Tiles tiles;
  for (int64_t cy = range[1]; cy <= range[3]; ++cy)
    for (int64_t cx = range[0]; cx <= range[2]; ++cx) {
      Chunk& chunk = entry.chunks[size_t(cy * nx + cx)];
      // The tiles are looked at again only after the document changed, and
      // not when every change since was a logged edit of tiles elsewhere.
      if (chunk.ready && chunk.checked == l.doc->changes) continue;
      const auto stamp = [&]() {
        chunk.checked = l.doc->changes;
        chunk.autoVersion = record.autoLog.version;
        chunk.gridVersion = record.gridLog.version;
        chunk.epoch = l.doc->tileEpoch;
      };
      const double x0 = double(cx) * span, y0 = double(cy) * span;
      if (chunk.ready && chunk.epoch == l.doc->tileEpoch &&
          !chunk_edits_meet(record.autoLog, chunk.autoVersion, x0, y0, x0 + span, y0 + span, size) &&
          !chunk_edits_meet(record.gridLog, chunk.gridVersion, x0, y0, x0 + span, y0 + span, size)) {
        stamp();
        continue;
      }
      chunk_tiles(entry, level, layer, origin, cx, cy, &tiles);
      const uint64_t hash = chunk_hash(record, tiles);
      stamp();
      if (chunk.ready && chunk.hash == hash) continue;
      chunk.hash = hash;
      chunk_render(&chunk, entry, record, tiles, texture, cx, cy);
    }
}

bool level_chunks_draw(int64_t level, int64_t layer, std::array<float, 2> origin, Level_ViewRect view, float opacity) {
  const auto found = chunk_cache().layers.find(chunk_key(level, layer));
  if (found == chunk_cache().layers.end()) return false;
  const Chunk_Layer& entry = found->second;
  int64_t range[4];
  if (!chunk_range(entry, double(view.x0) - origin[0], double(view.y0) - origin[1], double(view.x1) - origin[0],
                   double(view.y1) - origin[1], range))
    return true;
  for (int64_t cy = range[1]; cy <= range[3]; ++cy)
    for (int64_t cx = range[0]; cx <= range[2]; ++cx)
      if (!entry.chunks[size_t(cy * entry.nx + cx)].ready) return false;
  const unsigned char o = (unsigned char)std::clamp(opacity * 255.0f, 0.0f, 255.0f);
  const float side = float(CHUNK_TILES * CHUNK_TEXELS);
  BeginBlendMode(BLEND_ALPHA_PREMULTIPLY);
  for (int64_t cy = range[1]; cy <= range[3]; ++cy)
    for (int64_t cx = range[0]; cx <= range[2]; ++cx) {
      const Chunk& chunk = entry.chunks[size_t(cy * entry.nx + cx)];
      const Rectangle dest{origin[0] + float(double(cx) * entry.span), origin[1] + float(double(cy) * entry.span),
                           float(entry.span), float(entry.span)};
      // Render textures are upside down.
      DrawTexturePro(chunk.target.texture, Rectangle{0, 0, side, -side}, dest, Vector2{0, 0}, 0, Color{o, o, o, o});
    }
  EndBlendMode();
  return true;
}

int64_t level_chunks_made() { return chunk_cache().made; }

void level_chunks_reset() {
  for (auto& [key, image] : cells_images()) cells_free(&image);
  cells_images().clear();
  Chunk_Cache& cache = chunk_cache();
  for (auto& [key, entry] : cache.layers) chunk_layer_free(&entry);
  cache.layers.clear();
  cache.made = 0;
}
