/*
 * Turns one tilemap layer's cel in frame 0 into a grid of ids plus a packed tile image.
 * Ase_TilemapLayerGrid finds the layer and walks the cel's tiles, giving each distinct combination
 * of index and flips an id in order of first appearance. It lays those references out k per row in
 * one image, where copy_tile draws each with its flips resolved by Ase_TileSource. Cells without
 * usable tile pixels stay -1.
 */
#include "engine/sprites/aseprite_tilemap.h"

#include <algorithm>
#include <unordered_map>

#include "engine/sprites/aseprite_render.h"

namespace {

// A tile reference: index plus its three flip flags.
uint64_t reference_key(const Ase_Tile& tile) {
  // The index sits above three flip bits: index 5 with only xflip gives 5 << 3 | 4 = 44, so the
  // same tile flipped differently gets its own id.
  return (uint64_t)tile.index << 3 | (uint64_t)tile.xflip << 2 | (uint64_t)tile.yflip << 1 | (uint64_t)tile.dflip;
}

int64_t find_layer(const Ase_Document* doc, std::string_view name) {
  for (int64_t i = 0; i < doc->layers.count; ++i) {
    const Ase_Layer& l = doc->layers[i];
    // The first layer that matches the name, is a tilemap, has an in-range tileset and has a
    // positive tile size is chosen.
    if (l.name == name && l.kind == Ase_Layer_Kind::Tilemap && l.tileset >= 0 && l.tileset < doc->tilesets.count &&
        doc->tilesets[l.tileset].tile_w > 0 && doc->tilesets[l.tileset].tile_h > 0) {
      return i;
    }
  }
  return -1;
}

// Copies one tile reference into its cell of the image.
void copy_tile(const Ase_Document* doc, const Ase_Tileset& ts, const Ase_Tile& tile, const uint8_t* pixels,
               uint32_t* image, int64_t imageWidth, int64_t cellX, int64_t cellY) {
  int64_t tw = ts.tile_w, th = ts.tile_h, bpp = Ase_BytesPerPixel(doc->depth);
  for (int64_t y = 0; y < th; ++y) {
    // The row pointer starts at pixel row cellY × th + y and column cellX × tw of the packed
    // image.
    uint32_t* row = image + (cellY * th + y) * imageWidth + cellX * tw;
    for (int64_t x = 0; x < tw; ++x) {
      int64_t sc, sr;
      uint32_t p;
      // A pixel is written only when the source position and its read both succeed; otherwise it
      // stays transparent.
      if (Ase_TileSource(tile, tw, th, x, y, &sc, &sr) && Ase_ReadPixel(doc, pixels + (sc + sr * tw) * bpp, false, true, &p))
        row[x] = p;
    }
  }
}

}  // namespace

bool Ase_TilemapLayerGrid(const Ase_Document* doc, std::string_view layer, Ase_TilemapGrid* out, const char** error) {
  if (error) *error = nullptr;
  if (!doc || !out) return false;
  int64_t index = find_layer(doc, layer);
  if (index < 0) return false;
  const Ase_Tileset& ts = doc->tilesets[doc->layers[index].tileset];
  *out = Ase_TilemapGrid{};
  out->tileW = ts.tile_w;
  out->tileH = ts.tile_h;

  const Ase_Cel* cel = nullptr;
  // When frame 0 holds several cels for the layer, the last one wins.
  if (doc->frames.count > 0)
    for (const Ase_Cel& c : doc->frames[0].cels)
      if (c.layer == index) cel = &c;

  // Distinct references in order of first appearance.
  std::vector<Ase_Tile> references;
  std::unordered_map<uint64_t, int32_t> ids;
  if (cel && cel->w > 0 && cel->h > 0) {
    out->celColumns = cel->w;
    out->celRows = cel->h;
    // Cel pixel positions become whole tiles, with negatives clamped: with 16-pixel tiles, x = 40
    // gives 2 and x = -40 gives 0.
    out->offsetColumn = std::max<int64_t>(0, cel->x / ts.tile_w);
    out->offsetRow = std::max<int64_t>(0, cel->y / ts.tile_h);
    int64_t count = cel->w * cel->h;  // both sides below 65536
    out->cells.assign((size_t)count, -1);
    // Only as many cells as the cel supplies tiles are filled; the rest keep -1.
    for (int64_t n = 0; n < std::min(count, cel->tiles.count); ++n) {
      const Ase_Tile& tile = cel->tiles[n];
      // Tiles without pixels stay -1 and never receive an id.
      if (!Ase_TilePixels(doc, ts, tile.index)) continue;
      // try_emplace hands out the next id only on first sight of a key; repeats reuse the stored
      // id.
      auto [it, added] = ids.try_emplace(reference_key(tile), (int32_t)references.size());
      if (added) references.push_back(tile);
      out->cells[(size_t)n] = it->second;
    }
  }
  out->references = (int64_t)references.size();

  // With 10 references, k goes 1, 2, 3, 4 (16 ≥ 10), giving rows of 4 and (10 + 3) / 4 = 3 rows;
  // zero references still make one transparent tile.
  int64_t n = std::max<int64_t>(1, out->references), k = 1;
  while (k * k < n) ++k;
  out->tilesPerRow = k;
  int64_t width = k * ts.tile_w, height = (n + k - 1) / k * ts.tile_h;
  if (width > INT32_MAX || height > INT32_MAX || width * height * 4 > ASE_MAX_BUFFER) {
    if (error) *error = "the tileset image would be too large";
    out->cells.clear();
    return false;
  }
  out->image = GenImageColor((int)width, (int)height, BLANK);
  if (!out->image.data) {
    if (error) *error = "out of memory for the tileset image";
    return false;
  }
  auto* pixels = static_cast<uint32_t*>(out->image.data);
  for (int64_t id = 0; id < out->references; ++id) {
    const Ase_Tile& tile = references[(size_t)id];
    // Id i is drawn at column i % k and row i / k, matching the ids stored in cells.
    copy_tile(doc, ts, tile, Ase_TilePixels(doc, ts, tile.index), pixels, width, id % k, id / k);
  }
  return true;
}
