#include "engine/render/parallax_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

#include "engine/core/game.h"
#include "engine/resources/resource_manager.h"

TOVEK_RECORD(ParallaxNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(texturePath, R"(gui:"true")"),
             TOVEK_FIELD(factor, R"(gui:"true" min:"0" max:"2")"),
             TOVEK_FIELD(repeatX, R"(gui:"true")"),
             TOVEK_FIELD(repeatY, R"(gui:"true")"),
             TOVEK_FIELD(scrollSpeed, R"(gui:"true" min:"-1000" max:"1000")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(texture, ""),
             TOVEK_FIELD(loadedPath, ""));

void ParallaxNode_Update(Node* node, GameContext*, float dt) {
  auto* layer = static_cast<ParallaxNode*>(node);
  layer->scroll.x += layer->scrollSpeed.x * dt;
  layer->scroll.y += layer->scrollSpeed.y * dt;
}

// Drawing comes with the parallax renderer.
void ParallaxNode_Render(Node*, GameContext*) {}

void ParallaxNode_Destroy(Node* node, GameContext* ctx) {
  auto* layer = static_cast<ParallaxNode*>(node);
  ResourceManager* resources = GameContext_Resources(ctx ? ctx : node->gameContext);
  if (layer->texture && resources) ResourceManager_ReleaseTexture(resources, layer->texture);
  layer->texture = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_parallax(Scene* scene, Node* parent) {
  auto* node = Kind_New<ParallaxNode>(scene, "Parallax");
  if (!node) return nullptr;
  node->factor = Vector2{0.5f, 0.5f};
  node->repeatX = true;
  node->tint = KIND_WHITE;
  node->layer = RenderLayer::Layer1;
  node->update = ParallaxNode_Update;
  node->render = ParallaxNode_Render;
  node->onDestroy = ParallaxNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"parallax", "parallaxlayer"};

}  // namespace

constexpr Node_KindHooks PARALLAX_NODE_KIND{
    .factory = factory_parallax,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "ParallaxNode",
};
