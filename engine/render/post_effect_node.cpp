#include "engine/render/post_effect_node.h"

#include "engine/core/kind_support.h"
#include "engine/render/material.h"
#include "engine/core/node_registry.h"

TOVEK_RECORD(PostEffectNode, TOVEK_BASE(Node));

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_post_effect(Scene* scene, Node* parent) {
  auto* node = Kind_New<PostEffectNode>(scene, "PostEffect");
  if (!node) return nullptr;
  Material_SetShader(node, "builtin:vignette");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"posteffect", "post_effect"};

}  // namespace

constexpr Node_KindHooks POST_EFFECT_NODE_KIND{
    .factory = factory_post_effect,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "PostEffectNode",
};
