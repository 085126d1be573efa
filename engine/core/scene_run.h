#pragma once
// One frame of a scene: queues, ready, the update walk, transforms, then
// drawing through the render collection.

#include <array>
#include <cstring>
#include <new>
#include <memory_resource>
#include <vector>

#include <raylib.h>

#include "engine/base/arena.h"
#include "engine/core/game_context.h"
#include "engine/core/node.h"

struct Scene;
struct Game;

// The UI node whose update (or drawing) runs, nil at all other times.
extern Node* uiInputNode;

void RunScene(Scene* scene, GameContext* ctx, float dt);
void Scene_UpdateNodeHirearchy(Scene* scene, Node* node, GameContext* ctx, float dt);
void update_tree(Scene* scene, Node* node, GameContext* ctx, bool parentPaused, Pause_Mode parentMode, float dt);
