#pragma once
// The post-effect node: applies its material's shader to the whole view. It
// has no fields of its own.

#include "engine/core/node.h"

struct PostEffectNode : Node {};
TOVEK_DECLARE_TYPE(PostEffectNode);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks POST_EFFECT_NODE_KIND;
