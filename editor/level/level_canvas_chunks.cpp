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

void Level_ChunkLru::add(uint64_t key, int64_t bytes, int64_t frame) {
  remove(key);
  entries_[key] = Entry{bytes, frame};
  order_.insert({frame, key});
  total_ += bytes;
}

void Level_ChunkLru::drawn(uint64_t key, int64_t frame) {
  const auto found = entries_.find(key);
  if (found == entries_.end() || found->second.drawn == frame) return;
  order_.erase({found->second.drawn, key});
  found->second.drawn = frame;
  order_.insert({frame, key});
}

void Level_ChunkLru::remove(uint64_t key) {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return;
  order_.erase({found->second.drawn, key});
  total_ -= found->second.bytes;
  entries_.erase(found);
}

std::vector<uint64_t> Level_ChunkLru::evict(int64_t bytes, int64_t cap, int64_t frame) {
  std::vector<uint64_t> out;
  while (total_ + bytes > cap && !order_.empty() && order_.begin()->first < frame) {
    const uint64_t key = order_.begin()->second;
    out.push_back(key);
    remove(key);
  }
  return out;
}

void Level_ChunkLru::clear() {
  entries_.clear();
  order_.clear();
  total_ = 0;
}

namespace {

constexpr int64_t CHUNK_TILES = 128;   // tiles on a side of a chunk
constexpr int CHUNK_TEXELS = 2;        // texels on a side of a tile in its image
constexpr int CHUNK_SIDE = int(CHUNK_TILES * CHUNK_TEXELS);
constexpr int64_t CHUNK_BYTES = int64_t(CHUNK_SIDE) * CHUNK_SIDE * 4;
constexpr float CHUNK_ZOOM_PIXELS = 2;  // images are used while a tile is smaller on screen

struct Chunk {
  RenderTexture2D target{};
  uint64_t hash = 0;      // of the tiles drawn into the image
  bool hashKnown = false;  // false after a part was made again: the hash is of older tiles
  int64_t checked = -1;   // the document's change count when the image was last brought up to date
  // The versions of the layer's tile logs and the document's tile epoch at
  // that time: later logged edits are made again over their part of the
  // image, those whose tiles lie elsewhere leave it as it is.
  uint64_t autoVersion = 0, gridVersion = 0;
  int64_t epoch = -1;
  bool ready = false;
};

// The part of the layer-local rectangle [x0, x1) x [y0, y1) that the logged
// edits of a list since `version` may have changed (tiles `size` pixels
// wide), grown into `box` (least x, y; greatest x, y, exclusive); false
// when the log no longer holds them all or one was whole.
bool chunk_edits_box(const Ldtk_TileLog& log, uint64_t version, double x0, double y0, double x1, double y1, float size,
                     double box[4]) {
  if (log.version == version) return true;
  if (log.version < version || log.version - version > log.edits.size()) return false;
  for (size_t i = log.edits.size() - size_t(log.version - version); i < log.edits.size(); ++i) {
    const Ldtk_TileEdit& edit = log.edits[i];
    if (edit.whole) return false;
    if (edit.removed.empty() && edit.inserted.empty()) continue;
    const double ex0 = double(edit.box[0]), ey0 = double(edit.box[1]);
    const double ex1 = double(edit.box[2]) + size, ey1 = double(edit.box[3]) + size;
    if (ex0 >= x1 || ex1 <= x0 || ey0 >= y1 || ey1 <= y0) continue;
    box[0] = std::min(box[0], std::max(ex0, x0));
    box[1] = std::min(box[1], std::max(ey0, y0));
    box[2] = std::max(box[2], std::min(ex1, x1));
    box[3] = std::max(box[3], std::min(ey1, y1));
  }
  return true;
}

struct Chunk_Layer {
  uint64_t serial = 0;
  uint32_t id = 0;  // names its images in the cache's order of use
  unsigned textureId = 0;
  bool autoHidden = false;
  float size = 0;            // tile size in layer pixels
  double span = 0;           // chunk side in layer pixels
  int64_t nx = 0, ny = 0;
  std::vector<Chunk> chunks;  // nx * ny
};

struct Chunk_Cache {
  std::unordered_map<uint64_t, Chunk_Layer> layers;
  std::unordered_map<uint32_t, uint64_t> layerOfId;  // Chunk_Layer::id -> its key in `layers`
  uint32_t nextId = 1;
  Level_ChunkLru lru;
  int64_t frame = 0;
  int64_t cap = LEVEL_CHUNK_BYTES_CAP;
  int64_t made = 0;
  int64_t cellsRead = 0;
};

Chunk_Cache& chunk_cache() {
  static Chunk_Cache cache;
  return cache;
}

uint64_t chunk_key(int64_t level, int64_t layer) { return (uint64_t(level) << 32) ^ uint64_t(uint32_t(layer)); }

uint64_t chunk_image_key(const Chunk_Layer& entry, size_t index) { return (uint64_t(entry.id) << 32) | uint64_t(index); }

void chunk_free(Chunk* chunk) {
  if (chunk->target.id != 0 && IsWindowReady()) UnloadRenderTexture(chunk->target);
  *chunk = Chunk{};
}

void chunk_layer_free(Chunk_Layer* entry) {
  Chunk_Cache& cache = chunk_cache();
  for (size_t i = 0; i < entry->chunks.size(); ++i) {
    cache.lru.remove(chunk_image_key(*entry, i));
    chunk_free(&entry->chunks[i]);
  }
  entry->chunks.clear();
}

// Frees the images the cache's order of use gives up to make room for one
// more.
void chunk_make_room() {
  Chunk_Cache& cache = chunk_cache();
  for (uint64_t key : cache.lru.evict(CHUNK_BYTES, cache.cap, cache.frame)) {
    const auto layerKey = cache.layerOfId.find(uint32_t(key >> 32));
    if (layerKey == cache.layerOfId.end()) continue;
    const auto layer = cache.layers.find(layerKey->second);
    if (layer == cache.layers.end()) continue;
    const size_t index = size_t(key & 0xFFFFFFFFu);
    if (index < layer->second.chunks.size()) chunk_free(&layer->second.chunks[index]);
  }
}

// A render texture of colour only (2D drawing needs no depth), `side`
// texels square; id 0 when it cannot be made.
RenderTexture2D chunk_target(int side) {
  RenderTexture2D target{};
  target.id = rlLoadFramebuffer();
  if (target.id == 0) return target;
  rlEnableFramebuffer(target.id);
  target.texture.id = rlLoadTexture(nullptr, side, side, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8, 1);
  target.texture.width = side;
  target.texture.height = side;
  target.texture.format = PIXELFORMAT_UNCOMPRESSED_R8G8B8A8;
  target.texture.mipmaps = 1;
  rlFramebufferAttach(target.id, target.texture.id, RL_ATTACHMENT_COLOR_CHANNEL0, RL_ATTACHMENT_TEXTURE2D, 0);
  const bool complete = target.texture.id != 0 && rlFramebufferComplete(target.id);
  rlDisableFramebuffer();
  if (!complete) {
    UnloadRenderTexture(target);
    return RenderTexture2D{};
  }
  return target;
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

// The tiles of a layer that meet a layer-local rectangle, as the canvas
// draws them: auto tiles (unless hidden) under the grid tiles, each list in
// its order.
struct Chunk_Tiles {
  std::vector<uint32_t> autoShown, gridShown;
};

void chunk_tiles(const Chunk_Layer& entry, int64_t level, int64_t layer, std::array<float, 2> origin,
                 const double rect[4], Chunk_Tiles* out) {
  const Level_State& l = GlobalLevel;
  const Ldtk_DocLayer& record = l.doc->levels[size_t(level)].layers[size_t(layer)];
  const Ldtk_LayerDefCache& def = l.doc->layerDefs[size_t(record.defIndex)];
  const std::array<int64_t, 2> extent{record.cWid * def.gridSize, record.cHei * def.gridSize};
  const Level_ViewRect view{origin[0] + float(rect[0]), origin[1] + float(rect[1]), origin[0] + float(rect[2]),
                            origin[1] + float(rect[3])};
  out->autoShown.clear();
  if (!l.autoTilesHidden)
    level_tiles_in_view(l.doc, level, layer, Level_TileList::Auto, record.autoTiles, entry.size, extent, origin, view,
                        &out->autoShown);
  level_tiles_in_view(l.doc, level, layer, Level_TileList::Grid, record.gridTiles, entry.size, extent, origin, view,
                      &out->gridShown);
}

uint64_t chunk_mix(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash * 0xBF58476D1CE4E5B9ull;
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

// Draws a chunk's tiles into its image, over the texels [tx0, tx1) x
// [ty0, ty1) (the tiles given meet them; the rest of the image stays).
// Colours go in premultiplied by their alpha, over transparent texels, so
// that the image drawn with premultiplied blending gives what the tiles
// drawn one by one give.
void chunk_render(Chunk* chunk, const Chunk_Layer& entry, const Ldtk_DocLayer& record, const Chunk_Tiles& tiles,
                  const Texture2D& texture, int64_t cx, int64_t cy, const int texels[4]) {
  if (chunk->target.id == 0) {
    chunk_make_room();
    chunk->target = chunk_target(CHUNK_SIDE);
    if (chunk->target.id == 0) return;
    SetTextureFilter(chunk->target.texture, TEXTURE_FILTER_BILINEAR);
    Chunk_Cache& cache = chunk_cache();
    cache.lru.add(chunk_image_key(entry, size_t(cy * entry.nx + cx)), CHUNK_BYTES, cache.frame);
  }
  const bool whole = texels[0] <= 0 && texels[1] <= 0 && texels[2] >= CHUNK_SIDE && texels[3] >= CHUNK_SIDE;
  BeginTextureMode(chunk->target);
  if (whole) ClearBackground(BLANK);
  Camera2D camera{};
  camera.target = Vector2{float(double(cx) * entry.span), float(double(cy) * entry.span)};
  camera.zoom = float(double(CHUNK_SIDE) / entry.span);
  BeginMode2D(camera);
  if (!whole) {
    // Only the part's texels change. Render textures are upside down: texel
    // row y is row side - y of the framebuffer. The part is emptied by a
    // square that writes zero (a scissored clear costs the software
    // renderer far more than a square).
    rlDrawRenderBatchActive();
    rlEnableScissorTest();
    rlScissor(texels[0], CHUNK_SIDE - texels[3], texels[2] - texels[0], texels[3] - texels[1]);
    rlSetBlendFactorsSeparate(RL_ZERO, RL_ZERO, RL_ZERO, RL_ZERO, RL_FUNC_ADD, RL_FUNC_ADD);
    BeginBlendMode(BLEND_CUSTOM_SEPARATE);
    const double texel = entry.span / double(CHUNK_SIDE);
    DrawRectangleRec(Rectangle{float(double(cx) * entry.span + texels[0] * texel),
                               float(double(cy) * entry.span + texels[1] * texel),
                               float((texels[2] - texels[0]) * texel), float((texels[3] - texels[1]) * texel)},
                     WHITE);
    EndBlendMode();
  }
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
  EndMode2D();  // draws what is batched, still within the scissor
  if (!whole) rlDisableScissorTest();
  EndTextureMode();
  chunk->ready = true;
  ++chunk_cache().made;
}

// An IntGrid layer's values as an image, a texel a cell.
struct Cells_Image {
  uint64_t serial = 0;
  int64_t checked = -1;   // the document's change count when last brought up to date
  int64_t epoch = -1;     // the document's tile epoch then
  uint64_t version = 0;   // the layer's cell log then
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

// The boxes of the cells the layer's log says changed since `version`;
// false when it no longer holds them all.
bool cells_logged_boxes(const Ldtk_CellLog& log, uint64_t version, std::vector<std::array<int32_t, 4>>* boxes) {
  boxes->clear();
  if (log.version < version || log.version - version > log.boxes.size()) return false;
  boxes->assign(log.boxes.end() - std::ptrdiff_t(log.version - version), log.boxes.end());
  return true;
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
  bool whole = false;
  if (image.serial != l.doc->serial || image.width != w || image.height != h) {
    cells_free(&image);
    image.serial = l.doc->serial;
    image.width = w;
    image.height = h;
    image.pixels.assign(size_t(w * h), BLANK);
    Image blank{image.pixels.data(), int(w), int(h), 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};
    image.texture = LoadTextureFromImage(blank);
    if (image.texture.id == 0) return false;
    whole = true;
  }
  if (image.checked != l.doc->changes || image.factor != factor || whole) {
    // The colours of the values, then each cell's that may have changed:
    // the boxes of the logged cell edits since, or every cell after any
    // other change; only the rows that changed go to the texture.
    Color colours[64];
    auto colour_of = [&](int32_t v) {
      Color color = WHITE;
      for (const Ldtk_IntGridValueCache& value : def.intGridValues)
        if (value.value == v) color = value.color;
      color.a = (unsigned char)std::clamp(float(color.a) * factor, 0.0f, 255.0f);
      return color;
    };
    for (int32_t v = 0; v < 64; ++v) colours[v] = v == 0 ? BLANK : colour_of(v);
    static std::vector<std::array<int32_t, 4>> boxes;
    whole = whole || image.factor != factor || image.epoch != l.doc->tileEpoch ||
            !cells_logged_boxes(record.cellLog, image.version, &boxes);
    if (whole) {
      boxes.assign(1, {0, 0, int32_t(w - 1), int32_t(h - 1)});
    }
    int64_t first = -1, last = -1;
    for (const auto& box : boxes) {
      const int64_t x0 = std::max<int64_t>(box[0], 0), x1 = std::min<int64_t>(box[2], w - 1);
      const int64_t y0 = std::max<int64_t>(box[1], 0), y1 = std::min<int64_t>(box[3], h - 1);
      for (int64_t y = y0; y <= y1; ++y) {
        bool changed = false;
        for (int64_t x = x0; x <= x1; ++x) {
          const int32_t v = record.intGrid[size_t(y * w + x)];
          const Color color = v >= 0 && v < 64 ? colours[v] : colour_of(v);
          Color& pixel = image.pixels[size_t(y * w + x)];
          if (pixel.r != color.r || pixel.g != color.g || pixel.b != color.b || pixel.a != color.a) {
            pixel = color;
            changed = true;
          }
        }
        chunk_cache().cellsRead += std::max<int64_t>(x1 - x0 + 1, 0);
        if (changed) {
          first = first < 0 ? y : std::min(first, y);
          last = std::max(last, y);
        }
      }
    }
    if (first >= 0)
      UpdateTextureRec(image.texture, Rectangle{0, float(first), float(w), float(last - first + 1)},
                       image.pixels.data() + size_t(first * w));
    image.checked = l.doc->changes;
    image.epoch = l.doc->tileEpoch;
    image.version = record.cellLog.version;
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

void level_chunks_begin_frame() { ++chunk_cache().frame; }

void level_chunks_prepare(int64_t level, int64_t layer, const Texture2D& texture, const Ldtk_TilesetCache* tileset,
                          std::array<float, 2> origin, Level_ViewRect view) {
  const Level_State& l = GlobalLevel;
  const Ldtk_DocLayer& record = l.doc->levels[size_t(level)].layers[size_t(layer)];
  if (record.defIndex < 0 || size_t(record.defIndex) >= l.doc->layerDefs.size()) return;
  const Ldtk_LayerDefCache& def = l.doc->layerDefs[size_t(record.defIndex)];
  Chunk_Cache& cache = chunk_cache();
  const uint64_t key = chunk_key(level, layer);
  Chunk_Layer& entry = cache.layers[key];
  const float size = float(tileset->tileGridSize);
  const double span = double(CHUNK_TILES) * double(size);
  const int64_t nx = int64_t(std::ceil(double(record.cWid * def.gridSize) / span));
  const int64_t ny = int64_t(std::ceil(double(record.cHei * def.gridSize) / span));
  if (entry.id == 0) {
    entry.id = cache.nextId++;
    cache.layerOfId[entry.id] = key;
  }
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
  // The view's images count as drawn now, before any is made, so that none
  // of them makes room for another.
  for (int64_t cy = range[1]; cy <= range[3]; ++cy)
    for (int64_t cx = range[0]; cx <= range[2]; ++cx)
      cache.lru.drawn(chunk_image_key(entry, size_t(cy * nx + cx)), cache.frame);
  Chunk_Tiles tiles;
  for (int64_t cy = range[1]; cy <= range[3]; ++cy)
    for (int64_t cx = range[0]; cx <= range[2]; ++cx) {
      Chunk& chunk = entry.chunks[size_t(cy * nx + cx)];
      // The tiles are looked at again only after the document changed, and
      // then over the part the logged edits since touched.
      if (chunk.ready && chunk.checked == l.doc->changes) continue;
      const auto stamp = [&]() {
        chunk.checked = l.doc->changes;
        chunk.autoVersion = record.autoLog.version;
        chunk.gridVersion = record.gridLog.version;
        chunk.epoch = l.doc->tileEpoch;
      };
      const double x0 = double(cx) * span, y0 = double(cy) * span;
      double box[4] = {x0 + span, y0 + span, x0, y0};
      if (chunk.ready && chunk.epoch == l.doc->tileEpoch &&
          chunk_edits_box(record.autoLog, chunk.autoVersion, x0, y0, x0 + span, y0 + span, size, box) &&
          chunk_edits_box(record.gridLog, chunk.gridVersion, x0, y0, x0 + span, y0 + span, size, box)) {
        stamp();
        if (box[0] >= box[2] || box[1] >= box[3]) continue;
        // The texels the edits touched, and the tiles that meet them.
        const double scale = double(CHUNK_SIDE) / span;
        const int texels[4] = {
            std::clamp(int(std::floor((box[0] - x0) * scale)), 0, CHUNK_SIDE),
            std::clamp(int(std::floor((box[1] - y0) * scale)), 0, CHUNK_SIDE),
            std::clamp(int(std::ceil((box[2] - x0) * scale)), 0, CHUNK_SIDE),
            std::clamp(int(std::ceil((box[3] - y0) * scale)), 0, CHUNK_SIDE)};
        const double part[4] = {x0 + texels[0] / scale, y0 + texels[1] / scale, x0 + texels[2] / scale,
                                y0 + texels[3] / scale};
        chunk_tiles(entry, level, layer, origin, part, &tiles);
        chunk.hashKnown = false;
        chunk_render(&chunk, entry, record, tiles, texture, cx, cy, texels);
        continue;
      }
      const double whole[4] = {x0, y0, x0 + span, y0 + span};
      chunk_tiles(entry, level, layer, origin, whole, &tiles);
      const uint64_t hash = chunk_hash(record, tiles);
      stamp();
      if (chunk.ready && chunk.hashKnown && chunk.hash == hash) continue;
      chunk.hash = hash;
      chunk.hashKnown = true;
      const int all[4] = {0, 0, CHUNK_SIDE, CHUNK_SIDE};
      chunk_render(&chunk, entry, record, tiles, texture, cx, cy, all);
    }
}

bool level_chunks_draw(int64_t level, int64_t layer, std::array<float, 2> origin, Level_ViewRect view, float opacity) {
  Chunk_Cache& cache = chunk_cache();
  const auto found = cache.layers.find(chunk_key(level, layer));
  if (found == cache.layers.end()) return false;
  const Chunk_Layer& entry = found->second;
  int64_t range[4];
  if (!chunk_range(entry, double(view.x0) - origin[0], double(view.y0) - origin[1], double(view.x1) - origin[0],
                   double(view.y1) - origin[1], range))
    return true;
  for (int64_t cy = range[1]; cy <= range[3]; ++cy)
    for (int64_t cx = range[0]; cx <= range[2]; ++cx)
      if (!entry.chunks[size_t(cy * entry.nx + cx)].ready) return false;
  const unsigned char o = (unsigned char)std::clamp(opacity * 255.0f, 0.0f, 255.0f);
  const float side = float(CHUNK_SIDE);
  BeginBlendMode(BLEND_ALPHA_PREMULTIPLY);
  for (int64_t cy = range[1]; cy <= range[3]; ++cy)
    for (int64_t cx = range[0]; cx <= range[2]; ++cx) {
      const size_t index = size_t(cy * entry.nx + cx);
      const Chunk& chunk = entry.chunks[index];
      cache.lru.drawn(chunk_image_key(entry, index), cache.frame);
      const Rectangle dest{origin[0] + float(double(cx) * entry.span), origin[1] + float(double(cy) * entry.span),
                           float(entry.span), float(entry.span)};
      // Render textures are upside down.
      DrawTexturePro(chunk.target.texture, Rectangle{0, 0, side, -side}, dest, Vector2{0, 0}, 0, Color{o, o, o, o});
    }
  EndBlendMode();
  return true;
}

int64_t level_chunks_made() { return chunk_cache().made; }

int64_t level_cells_read() { return chunk_cache().cellsRead; }

int64_t level_chunks_bytes() { return chunk_cache().lru.bytes(); }

void level_chunks_set_cap(int64_t bytes) { chunk_cache().cap = bytes; }

void level_chunks_reset() {
  for (auto& [key, image] : cells_images()) cells_free(&image);
  cells_images().clear();
  Chunk_Cache& cache = chunk_cache();
  for (auto& [key, entry] : cache.layers) chunk_layer_free(&entry);
  cache.layers.clear();
  cache.layerOfId.clear();
  cache.lru.clear();
  cache.cap = LEVEL_CHUNK_BYTES_CAP;
  cache.made = 0;
  cache.cellsRead = 0;
}
