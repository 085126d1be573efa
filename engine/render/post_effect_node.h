#pragma once
// The post-effect node: applies its material's shader to the whole view. It
// has no fields of its own.

#include <vector>

#include <raylib.h>

#include "engine/core/node.h"

struct PostEffectNode : Node {};
TOVEK_DECLARE_TYPE(PostEffectNode);

struct Scene;

// Appends, in pre-order, every enabled post-effect node under `node` whose
// material names a shader; a disabled node hides its subtree.
void Scene_PostEffects_walk(Node* node, std::vector<Node*>* list);
// Runs the scene's post effects one after another over `input` (the scene's
// finished image) and gives the image to show: `input` itself when there is
// nothing to apply. The two targets follow the input's size.
Texture2D Scene_PostEffects(Scene* scene, Texture2D input, GameContext* ctx);
// Whether the scene has an effect to apply now.
bool Scene_HasPostEffects(const Scene* scene);
// Frees the two targets (they are made again when needed).
void PostEffects_Unload();

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks POST_EFFECT_NODE_KIND;
