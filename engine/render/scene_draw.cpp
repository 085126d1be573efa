#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/scene_draw.h"

#include "engine/core/game_api.h"
#include "engine/core/game_context.h"
#include "engine/core/node_manager.h"
#include "engine/render/render_kinds.h"
#include "engine/render/sprite_shader.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "engine/core/services.h"

Render_View renderView;
Render_Stats renderStats;
int Render_HideEditorHidden = 0;

// --- Sorting ----------------------------------------------------------------

// --- Collection -------------------------------------------------------------

namespace {

using ItemBuckets = std::array<std::pmr::vector<Render_Item>, RENDER_LAYER_COUNT>;

struct Collector {
  ItemBuckets buckets;
  bool nonZeroZ = false;
  // Also places each node (its world transform from its parent's) ahead of
  // visiting it, which spares the frame a separate transform walk.
  bool place = false;
  Collector() {
    for (auto& b : buckets) b = std::pmr::vector<Render_Item>(Temp_Allocator());
  }
};

// A y-sorted node whose subtree is being collected: when the walk leaves the
// subtree, the items collected in it since `marks` are sorted by their y key
// and then take the group's own key.
struct YSortGroup {
  size_t end;  // the place after the node's subtree in the walk order
  float y;
  size_t marks[RENDER_LAYER_COUNT];
};

void close_group(Collector& c, const YSortGroup& group) {
  for (size_t i = 0; i < RENDER_LAYER_COUNT; ++i) {
    auto& bucket = c.buckets[i];
    size_t n = bucket.size() - group.marks[i];
    if (n == 0) continue;
    Sort_Stable(bucket.data() + group.marks[i], n, Render_LessY);
    for (size_t k = group.marks[i]; k < bucket.size(); ++k) bucket[k].y = group.y;
  }
}

// The depth-first walk over the scene's flat walk order. A disabled node
// (or a hidden one, while hidden nodes are left out) is not collected, nor is
// anything under it; every node is still placed when placing.
void collect_walk(Collector& c, Scene* scene) {
  const Node_WalkOrder& walk = Node_WalkOrderOf(&scene->manager->walkOrder, scene->rootNode);
  const size_t n = walk.entries.size();
  const Node_WalkOrder::Entry* entries = walk.entries.data();
  // What each collected node hands its children: its accumulated z and y key.
  struct Inherited {
    int32_t z;
    float y;
  };
  std::pmr::vector<Inherited> inherited(n, Temp_Allocator());
  std::pmr::vector<YSortGroup> groups(Temp_Allocator());
  size_t skipTo = 0;  // the walk collects nothing before this place
  constexpr size_t AHEAD = NODE_WALK_AHEAD;
  if (c.place) Node_SetGlobalTransform(scene->rootNode, Vector2{0, 0}, Vector2{1, 1}, 0);
  for (size_t i = 0; i < n; ++i) {
    while (!groups.empty() && groups.back().end <= i) {
      close_group(c, groups.back());
      groups.pop_back();
    }
    if (i + AHEAD < n) Node_Prefetch(entries[i + AHEAD].node, 2);
    const Node_WalkOrder::Entry& e = entries[i];
    Node* node = e.node;
    const Node* parent = e.parent >= 0 ? entries[(size_t)e.parent].node : nullptr;
    if (c.place && parent) {
      Node_SetGlobalTransform(node, parent->globalPosition, parent->globalScale, parent->globalRotation);
    }
    if (i < skipTo) continue;
    if (!node->enabled || (node->editorHidden && Render_HideEditorHidden == 1)) {
      skipTo = (size_t)e.end;
      continue;
    }
    const int32_t parentZ = parent ? inherited[(size_t)e.parent].z : 0;
    const float yKey = !parent         ? 0
                       : parent->ySort ? node->globalPosition.y + node->ySortOffset
                                       : inherited[(size_t)e.parent].y;
    int32_t z = (int32_t)((uint32_t)parentZ + (uint32_t)node->zIndex);
    if (z != 0) c.nonZeroZ = true;
    size_t layer = (size_t)node->layer;
    if (layer >= RENDER_LAYER_COUNT) layer = RENDER_LAYER_COUNT - 1;
    if (node->renderable && (node->render || node->drawBounds)) c.buckets[layer].push_back({node, z, yKey});
    inherited[i] = {z, yKey};
    if (node->ySort) {
      YSortGroup group{(size_t)e.end, yKey, {}};
      for (size_t k = 0; k < RENDER_LAYER_COUNT; ++k) group.marks[k] = c.buckets[k].size();
      groups.push_back(group);
    }
  }
  while (!groups.empty()) {
    close_group(c, groups.back());
    groups.pop_back();
  }
}

Render_Buckets collect(Scene* scene, bool place) {
  Collector c;
  c.place = place;
  if (scene && scene->manager && scene->rootNode) collect_walk(c, scene);
  Render_Buckets out;
  for (size_t i = 0; i < RENDER_LAYER_COUNT; ++i) {
    auto& items = c.buckets[i];
    if (c.nonZeroZ && std::any_of(items.begin(), items.end(), [](const Render_Item& it) { return it.z != 0; })) {
      Sort_Stable(items.data(), items.size(), Render_LessZ);
    }
    out[i] = std::pmr::vector<Node*>(Temp_Allocator());
    out[i].reserve(items.size());
    for (const Render_Item& it : items) out[i].push_back(it.node);
  }
  return out;
}

}  // namespace

Render_Buckets Scene_CollectRenderables(Scene* scene) { return collect(scene, false); }

// --- Drawing ----------------------------------------------------------------

namespace {

bool rects_touch(Rectangle b, Rectangle v) {
  return b.x <= v.x + v.width && v.x <= b.x + b.width && b.y <= v.y + v.height && v.y <= b.y + b.height;
}

bool rects_overlap(Rectangle a, Rectangle b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

Rectangle rect_union(Rectangle a, Rectangle b) {
  float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  float x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
  return Rectangle{x0, y0, x1 - x0, y1 - y0};
}

constexpr uint64_t UNIQUE_KEY_BASE = (uint64_t)1 << 40;

// A node to draw with its world bounds, when its kind gives them, and the
// texture it batches on (0: none).
struct Bounded {
  Node* node;
  Rectangle rect;
  bool hasBounds;
  uint32_t textureId;
};

Bounded bounded_of(Node* node) {
  Bounded item{node, Rectangle{}, false, 0};
  item.hasBounds = Node_RenderBounds(node, &item.rect);
  if (item.hasBounds) item.textureId = Render_BatchTextureId(node);
  return item;
}

// The batch order of `items` into `out`; false (and `out` untouched) when it
// is the order of the items themselves, which is the common case of a bucket
// whose draws share one texture or never join an earlier batch.
bool batch_order(const std::pmr::vector<Bounded>& items, std::pmr::vector<Node*>* out) {
  const size_t n = items.size();
  if (n < 3) return false;
  // Every node draws with the same texture: the order is one batch already.
  bool oneKey = true;
  const uint32_t first = items[0].textureId;
  for (size_t i = 0; i < n && oneKey; ++i) oneKey = first != 0 && items[i].textureId == first;
  if (oneKey) return false;
  struct Batch {
    uint64_t key;
    Rectangle rect;
    int32_t first, last;
  };
  std::pmr::vector<Batch> batches(Temp_Allocator());
  std::pmr::vector<int32_t> next(n, -1, Temp_Allocator());
  uint64_t uniqueKey = UNIQUE_KEY_BASE;
  bool joined = false;
  for (size_t i = 0; i < n; ++i) {
    const Bounded& item = items[i];
    const uint64_t key = item.textureId ? item.textureId : item.hasBounds ? ++uniqueKey : 0;
    Rectangle rect = item.hasBounds ? item.rect : Rectangle{};
    bool placed = false;
    if (key > 0 && key < UNIQUE_KEY_BASE) {
      size_t looked = 0;
      for (size_t b = batches.size(); b-- > 0 && looked < 16; ++looked) {
        Batch& batch = batches[b];
        if (batch.key == key) {
          next[(size_t)batch.last] = (int32_t)i;
          batch.last = (int32_t)i;
          batch.rect = rect_union(batch.rect, rect);
          placed = joined = true;
          break;
        }
        if (batch.key == 0 || rects_overlap(batch.rect, rect)) break;
      }
    }
    if (!placed) batches.push_back({key, rect, (int32_t)i, (int32_t)i});
  }
  if (!joined) return false;
  out->clear();
  out->reserve(n);
  for (const Batch& batch : batches) {
    for (int32_t i = batch.first; i >= 0; i = next[(size_t)i]) out->push_back(items[(size_t)i].node);
  }
  return true;
}

// One node's draw: material, UI scale, its drawing and its bounds outline.
void draw_node(Scene* scene, Node* node, GameContext* ctx) {
  ++renderStats.drawn;
  // Debug bounds over a node are drawn with the usual blending.
  Render_SetOpaque(Render_DrawsOpaque(node) && !(scene->drawBounds && node->drawBounds));
  uint64_t materialBegan = node->material ? Services_BeginMaterial(node, ctx) : 0;
  bool scaled = node->isUI && Render_BeginUIScale(node);
  // A UI node's drawing reads the pointer through its own UI scale too.
  if (node->isUI) uiInputNode = node;
  if (node->render) node->render(node, ctx);
  uiInputNode = nullptr;
  if (scaled) rlPopMatrix();
  if (materialBegan) Services_EndMaterial(node, materialBegan);
  if (scene->drawBounds && node->drawBounds) node->drawBounds(node, ctx);
  SpriteShader_Keep();  // ending a material or a text effect went back to raylib's shader
}

}  // namespace

std::pmr::vector<Node*> Render_BatchOrder(const std::pmr::vector<Node*>& nodes) {
  std::pmr::vector<Bounded> items(Temp_Allocator());
  items.reserve(nodes.size());
  for (Node* node : nodes) items.push_back(bounded_of(node));
  std::pmr::vector<Node*> out(Temp_Allocator());
  if (!batch_order(items, &out)) out.assign(nodes.begin(), nodes.end());
  return out;
}

void render_bucket(Scene* scene, const std::pmr::vector<Node*>& nodes, GameContext* ctx, float) {
  // Each node's bounds and texture are found once, for culling and for
  // batching.
  std::pmr::vector<Bounded> kept(Temp_Allocator());
  kept.reserve(nodes.size());
  for (Node* node : nodes) {
    Bounded item{node, Rectangle{}, false, 0};
    item.hasBounds = Node_RenderBounds(node, &item.rect);
    if (item.hasBounds) {
      if (renderView.culling && !rects_touch(item.rect, renderView.rect)) {
        ++renderStats.culled;
        continue;
      }
      item.textureId = Render_BatchTextureId(node);
    }
    kept.push_back(item);
  }
  std::pmr::vector<Node*> order(Temp_Allocator());
  if (batch_order(kept, &order)) {
    for (Node* node : order) draw_node(scene, node, ctx);
  } else {
    for (const Bounded& item : kept) draw_node(scene, item.node, ctx);
  }
  Render_SetOpaque(false);
}

void Scene_Render(Scene* scene, GameContext* ctx, float dt) {
  // The world transforms are brought up to date on the way.
  Render_Buckets buckets = collect(scene, true);
  renderStats = Render_Stats{};
  Game* game = ctx ? ctx->game : nullptr;
  Vector2 size = Game_VirtualSize(game);
  Render_Camera camera;
  bool hasCamera = Render_SceneCamera(scene, size, &camera);
  bool window = Game_HasWindow();
  int litUpTo = -1;  // the light map goes over the layers up to this one
  if (hasCamera && window) {
    for (int layer = RENDER_LAYER_COUNT - 1; layer >= 0 && litUpTo < 0; --layer) {
      if (camera.targetLayers >> layer & 1u) litUpTo = layer;
    }
    Services_Call<&Engine_Service::prepareDraw>(scene, ctx, camera, litUpTo >= 0);
  }
  bool ownShader = window && game && SpriteShader_Begin();  // released with the game
  for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer) {
    bool targeted = hasCamera && window && (camera.targetLayers >> layer & 1u);
    if (targeted) {
      BeginMode2D(camera.view);
      renderView.rect = Rectangle{camera.visible.x - 16, camera.visible.y - 16, camera.visible.width + 32,
                                  camera.visible.height + 32};
      renderView.culling = true;
    }
    if (!buckets[(size_t)layer].empty()) render_bucket(scene, buckets[(size_t)layer], ctx, dt);
    if (targeted) {
      renderView.culling = false;
      EndMode2D();
    }
    if (layer == litUpTo) Services_Call<&Engine_Service::composite>();
  }
  if (ownShader) SpriteShader_End();
}

// The scene's drawing is this row's part of every frame.
const Engine_Service SCENE_DRAW_SERVICE{
    .name = "scene draw",
    .drawScene = Scene_Render,
};
