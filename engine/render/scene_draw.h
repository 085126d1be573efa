#pragma once
// The drawing half of a scene's frame: the render collection (one list of
// drawable nodes per layer, in draw order), culling, batching and the draw.

#include <array>
#include <cstring>
#include <memory_resource>
#include <new>
#include <vector>

#include <raylib.h>

#include "engine/base/arena.h"
#include "engine/core/game_context.h"
#include "engine/core/node.h"

struct Scene;

inline constexpr int RENDER_LAYER_COUNT = 8;

struct Render_Item {
  Node* node;
  int32_t z;  // accumulated z index
  float y;    // y sort key
};

using Render_Buckets = std::array<std::pmr::vector<Node*>, RENDER_LAYER_COUNT>;

struct Render_View {
  Rectangle rect{};  // world units
  bool culling = false;
};
struct Render_Stats {
  int64_t drawn = 0;
  int64_t culled = 0;
};
extern Render_View renderView;
extern Render_Stats renderStats;
extern int Render_HideEditorHidden;

// The drawable nodes of a scene in draw order, one list per layer (temporary
// memory).
Render_Buckets Scene_CollectRenderables(Scene* scene);
// The two orderings of the collection (function objects, so that the sort
// inlines them).
inline constexpr auto Render_LessZ = [](const Render_Item& a, const Render_Item& b) { return a.z < b.z; };
inline constexpr auto Render_LessY = [](const Render_Item& a, const Render_Item& b) {
  return a.y == a.y && b.y == b.y && a.y < b.y;  // false when either is not a number
};

// Stable merge sort: runs of 16 by insertion, then pairwise merges with
// doubling width through a scratch array in temporary memory.
template <typename Less>
void Sort_Stable(Render_Item* items, size_t count, Less less) {
  if (count < 2) return;
  constexpr size_t RUN = 16;
  for (size_t start = 0; start < count; start += RUN) {
    size_t end = start + RUN < count ? start + RUN : count;
    for (size_t i = start + 1; i < end; ++i) {
      Render_Item item = items[i];
      size_t j = i;
      if (less(item, items[start])) {  // goes first: shift the whole run at once
        std::memmove(static_cast<void*>(items + start + 1), items + start, (i - start) * sizeof(Render_Item));
        j = start;
      } else {
        while (less(item, items[j - 1])) {  // stops at items[start] at the latest
          items[j] = items[j - 1];
          --j;
        }
      }
      items[j] = item;
    }
  }
  if (count <= RUN) return;
  auto* scratch = static_cast<Render_Item*>(Arena_Alloc(Temp_Arena(), count * sizeof(Render_Item), alignof(Render_Item)));
  if (!scratch) throw std::bad_alloc();
  Render_Item* from = items;
  Render_Item* to = scratch;
  for (size_t width = RUN; width < count; width *= 2) {
    for (size_t left = 0; left < count; left += 2 * width) {
      size_t mid = left + width < count ? left + width : count;
      size_t right = left + 2 * width < count ? left + 2 * width : count;
      size_t i = left, j = mid, k = left;
      if (mid < right && less(from[mid], from[mid - 1])) {
        while (i < mid && j < right) to[k++] = less(from[j], from[i]) ? from[j++] : from[i++];
      }
      // What is left of either run (a whole pair that is already in order) is
      // copied in one go.
      if (i < mid) {
        std::memcpy(static_cast<void*>(to + k), from + i, (mid - i) * sizeof(Render_Item));
        k += mid - i;
      }
      if (j < right) std::memcpy(static_cast<void*>(to + k), from + j, (right - j) * sizeof(Render_Item));
    }
    Render_Item* t = from;
    from = to;
    to = t;
  }
  if (from != items) std::memcpy(static_cast<void*>(items), from, count * sizeof(Render_Item));
}
// Draw order of a culled bucket: consecutive draws of one texture grouped,
// never moved past an overlapping draw.
std::pmr::vector<Node*> Render_BatchOrder(const std::pmr::vector<Node*>& nodes);
void render_bucket(Scene* scene, const std::pmr::vector<Node*>& nodes, GameContext* ctx, float dt);
// The drawing half of a frame; the collection also brings every node's world
// transform up to date.
void Scene_Render(Scene* scene, GameContext* ctx, float dt);
