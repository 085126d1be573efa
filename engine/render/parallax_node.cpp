#include "engine/render/parallax_node.h"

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
