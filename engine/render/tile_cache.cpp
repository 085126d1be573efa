/*
 * Keeps pre-drawn tile chunks as render textures in one process-wide map keyed by owner, layer,
 * load generation and chunk coordinates. Each frame the draw service first calls
 * TileCache_Prepare, which advances the cache frame and walks the scene's nodes, handing tile maps
 * to their own chunk preparation and other kinds to their registered walks. Those walks call
 * TileCache_Ensure, which reuses, redraws or evicts chunks and stamps each one with the current
 * frame. Drawing then goes through TileCache_Draw, which accepts only chunks stamped in this frame
 * with a matching version. Clear and Evict release the textures when the game ends or when an
 * owner is destroyed.
 */
#include "engine/render/tile_cache.h"

#include <algorithm>
#include <unordered_map>
#include <utility>
#include <vector>

#include <rlgl.h>

#include "engine/core/game_context.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/render/render_target.h"
#include "engine/render/tile_map_node.h"
#include "engine/render/render_kinds.h"
#include "engine/core/services.h"

namespace {

// Mixes all five key fields into one value, folding the running hash shifted both ways into each
// next field. cx and cy are packed into one 64-bit word as their 32-bit patterns, so negative
// coordinates hash like any others.
struct KeyHash {
  size_t operator()(const Tile_Chunk_Key& k) const {
    uint64_t h = (uint64_t)(uintptr_t)k.owner * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t)(uintptr_t)k.layer + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
    h ^= k.load + 0x8CB92BA72F3D8DD7ull + (h << 6) + (h >> 2);
    h ^= ((uint64_t)(uint32_t)k.cx << 32 | (uint32_t)k.cy) + (h << 6) + (h >> 2);
    return (size_t)(h ^ (h >> 29));
  }
};

// frame counts calls to TileCache_Prepare and is the clock chunks are stamped with; builds counts
// builder runs; owners holds one prepare walk per kind, in registration order.
struct TileCache {
  std::unordered_map<Tile_Chunk_Key, Tile_Chunk, KeyHash> chunks;
  uint64_t frame = 0;
  int64_t builds = 0;
  std::vector<std::pair<TypeId, TileCache_OwnerPrepare>> owners;
};

// A function-local static exists on first call, whatever the order of static initialisation.
TileCache& tile_cache() {
  static TileCache cache;
  return cache;
}

// Releases the GPU texture only while a window exists; either way the chunk is left with id 0,
// which the rest of the cache reads as "no texture".
void unload(Tile_Chunk& chunk) {
  if (chunk.target.id != 0 && Game_HasWindow()) UnloadRenderTexture(chunk.target);
  chunk.target = RenderTexture2D{};
}

}  // namespace

void TileCache_Ensure(const Tile_Chunk_Key& key, uint64_t version, int32_t width, int32_t height,
                      TileCache_Builder build, void* data) {
  TileCache& cache = tile_cache();
  // Without a positive size, a builder or a window nothing is made, and TileCache_Draw later
  // refuses the key, so the owner draws the cells.
  if (width < 1 || height < 1 || !build || !Game_HasWindow()) return;
  auto found = cache.chunks.find(key);
  Tile_Chunk chunk;
  if (found != cache.chunks.end()) {
    Tile_Chunk& have = found->second;
    bool sameSize = have.target.texture.width == width && have.target.texture.height == height;
    if (have.version == version && sameSize && have.target.id != 0) {
      have.frame = cache.frame;
      return;
    }
    // Taken out of the map and written back only after a successful build. When the size still
    // matches, the texture is kept and redrawn in place.
    chunk = have;
    cache.chunks.erase(found);
    if (!sameSize) unload(chunk);
  } else if (cache.chunks.size() >= TILE_CACHE_CAPACITY) {
    auto oldest = cache.chunks.end();
    for (auto it = cache.chunks.begin(); it != cache.chunks.end(); ++it) {
      // Example: at frame 10 with stamps 4, 7 and 10, the chunk stamped 4 is evicted; a chunk
      // stamped 10 is never chosen, since it was already prepared for this frame's drawing.
      if (it->second.frame < cache.frame && (oldest == cache.chunks.end() || it->second.frame < oldest->second.frame)) {
        oldest = it;
      }
    }
    if (oldest == cache.chunks.end()) return;  // all in use this frame: the owner draws the cells
    unload(oldest->second);
    cache.chunks.erase(oldest);
  }
  // Noted before loading: making a framebuffer unbinds the current one.
  Render_OuterTarget outer = Render_SaveTarget();
  // A failed texture creation restores the outer target and leaves no entry for the key.
  if (chunk.target.id == 0) {
    chunk.target = LoadRenderTexture(width, height);
    if (chunk.target.id == 0) {
      Render_RestoreTarget(outer);
      return;
    }
  }
  BeginTextureMode(chunk.target);
  // Cleared to transparent so cells without a tile stay empty in the chunk.
  ClearBackground(BLANK);
  // Colour blended by source alpha, alpha accumulated: the chunk holds
  // premultiplied colour, drawn later with the premultiplied blend mode.
  rlSetBlendFactorsSeparate(RL_SRC_ALPHA, RL_ONE_MINUS_SRC_ALPHA, RL_ONE, RL_ONE_MINUS_SRC_ALPHA, RL_FUNC_ADD,
                            RL_FUNC_ADD);
  BeginBlendMode(BLEND_CUSTOM_SEPARATE);
  build(data, key);
  EndBlendMode();
  EndTextureMode();
  Render_RestoreTarget(outer);
  ++cache.builds;

  chunk.version = version;
  chunk.frame = cache.frame;
  // Written back with the current stamp, so TileCache_Draw accepts it this frame.
  cache.chunks[key] = chunk;
}

bool TileCache_Draw(const Tile_Chunk_Key& key, uint64_t version, Color tint, Rectangle source, Rectangle dest,
                    float rotation, float alpha) {
  TileCache& cache = tile_cache();
  auto found = cache.chunks.find(key);
  if (found == cache.chunks.end()) return false;
  const Tile_Chunk& chunk = found->second;
  // A chunk from an earlier frame is refused even with a matching version, because this frame's
  // preparation did not confirm it.
  if (chunk.version != version || chunk.frame != cache.frame || chunk.target.id == 0) return false;
  // Premultiplies the tint to match the chunk's premultiplied colour. Example: tint (200, 100, 0,
  // 255) and alpha 0.5 give a = 0.5 and the colour (100, 50, 0, 127).
  float a = std::clamp(alpha * (float)tint.a / 255.0f, 0.0f, 1.0f);
  Color colour{(unsigned char)((float)tint.r * a), (unsigned char)((float)tint.g * a),
               (unsigned char)((float)tint.b * a), (unsigned char)(a * 255.0f)};
  // Render textures are stored upside down.
  Rectangle flipped{source.x, (float)chunk.target.texture.height - source.y - source.height, source.width,
                    -source.height};
  DrawTexturePro(chunk.target.texture, flipped, dest, Vector2{0, 0}, rotation, colour);
  return true;
}

void TileCache_Evict(const void* owner) {
  TileCache& cache = tile_cache();
  // erase returns the following element, so removal neither skips nor revisits entries.
  for (auto it = cache.chunks.begin(); it != cache.chunks.end();) {
    if (it->first.owner != owner) {
      ++it;
      continue;
    }
    unload(it->second);
    it = cache.chunks.erase(it);
  }
}

void TileCache_Clear() {
  TileCache& cache = tile_cache();
  for (auto& [key, chunk] : cache.chunks) unload(chunk);
  cache.chunks.clear();
}

// A kind registered again keeps its single row with the newest walk; a null kind is ignored.
void TileCache_RegisterOwner(TypeId kind, TileCache_OwnerPrepare prepare) {
  if (!kind) return;
  auto& owners = tile_cache().owners;
  for (auto& row : owners) {
    if (row.first == kind) {
      row.second = prepare;
      return;
    }
  }
  owners.emplace_back(kind, prepare);
}

void TileCache_Prepare(Scene* scene, GameContext* ctx, Vector2 viewPosition, Vector2 viewSize) {
  TileCache& cache = tile_cache();
  // Advanced even when nothing is prepared, so every chunk stamped earlier is refused by
  // TileCache_Draw this frame.
  ++cache.frame;
  if (!scene || !scene->manager || !Game_HasWindow()) return;
  Rectangle view{viewPosition.x, viewPosition.y, viewSize.x, viewSize.y};
  // By index: an owner kind's own walk may add nodes to the list.
  std::vector<Node*>& nodes = scene->manager->nodes;
  for (size_t i = 0; i < nodes.size(); ++i) {
    Node* node = nodes[i];
    // Nodes with a material are skipped; a tile map with a material draws its cells one by one
    // anyway.
    if (!node || !node->enabled || !node->renderable || node->material) continue;
    if (TileMapNode* map = Node_As<TileMapNode>(node)) {
      TileMapNode_PrepareChunks(map, view);
      continue;
    }
    for (const auto& [kind, prepare] : cache.owners) {
      if (node->typeId == kind && prepare) prepare(node, ctx, view);
    }
  }
}

namespace {
bool cacheOff = false;
}  // namespace

void TileCache_SetOff(bool off) { cacheOff = off; }
bool TileCache_IsOff() { return cacheOff; }

size_t TileCache_Count() { return tile_cache().chunks.size(); }
uint64_t TileCache_Frame() { return tile_cache().frame; }
int64_t TileCache_Builds() { return tile_cache().builds; }

// The pointer lasts until that entry is erased, which TileCache_Ensure does on every rebuild and
// eviction.
const Tile_Chunk* TileCache_Find(const Tile_Chunk_Key& key) {
  auto& chunks = tile_cache().chunks;
  auto found = chunks.find(key);
  return found == chunks.end() ? nullptr : &found->second;
}

const Engine_Service TILE_CACHE_SERVICE{
    .name = "tile cache",
    .shutdown = [](Game*) { TileCache_Clear(); },
    .prepareDraw =
        [](Scene* scene, GameContext* ctx, const Render_Camera& camera, bool) {
          // The camera's visible rectangle, in world coordinates, is the view chunks are prepared
          // for.
          TileCache_Prepare(scene, ctx, Vector2{camera.visible.x, camera.visible.y},
                            Vector2{camera.visible.width, camera.visible.height});
        },
};
