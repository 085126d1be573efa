#pragma once
// One frame of a scene: queues, ready, the update walk, transforms, then
// drawing through the render collection.

#include <array>
#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/game_context.h"
#include "engine/node.h"

struct Scene;
struct Game;

// The UI node whose update runs, nil at all other times.
extern Node* uiInputNode;

void RunScene(Scene* scene, GameContext* ctx, float dt);
void Scene_UpdateNodeHirearchy(Scene* scene, Node* node, GameContext* ctx, float dt);
void update_tree(Scene* scene, Node* node, GameContext* ctx, bool parentPaused, Pause_Mode parentMode, float dt);

// --- Drawing ---------------------------------------------------------------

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
// Stable merge sort: runs of 16 by insertion, then pairwise merges.
void Sort_Stable(Render_Item* items, size_t count, bool (*less)(const Render_Item&, const Render_Item&));
bool Render_LessZ(const Render_Item& a, const Render_Item& b);
bool Render_LessY(const Render_Item& a, const Render_Item& b);
// Draw order of a culled bucket: consecutive draws of one texture grouped,
// never moved past an overlapping draw.
std::pmr::vector<Node*> Render_BatchOrder(const std::pmr::vector<Node*>& nodes);
void render_bucket(Scene* scene, const std::pmr::vector<Node*>& nodes, GameContext* ctx, float dt);
// The drawing half of a frame.
void Scene_Render(Scene* scene, GameContext* ctx, float dt);
// The transition overlay over everything the scene drew.
void Scene_DrawTransition(Game* game);
