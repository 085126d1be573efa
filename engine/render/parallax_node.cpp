/*
 * Draws a texture layer offset by a share of the view's centre plus its own accumulated scroll,
 * repeating it across the view on the enabled axes. Update only advances the scroll; Render works
 * out the layer's base position from the current view and draws the rows and columns of tiles that
 * cover it; Destroy hands the texture reference back to the resource manager.
 */
#include "engine/render/parallax_node.h"
#include "engine/render/scene_draw.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

#include "engine/core/game_context.h"
#include "engine/resources/resource_manager.h"
#include "engine/core/scene_run.h"
#include "engine/render/visual_support.h"

#include <cmath>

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

void ParallaxNode_Render(Node* node, GameContext* ctx) {
  auto* layer = static_cast<ParallaxNode*>(node);
  texture_for(layer, ctx, layer->texturePath, &layer->loadedPath, &layer->texture);
  if (!layer->texture || layer->texture->gpu.id == 0 || !Game_HasWindow()) return;
  Rectangle source = NodeTexture_Source(layer->texture);
  // A negative scale changes only the tile size here, not the direction; the !(x > 0) tests below
  // also turn away NaN.
  float tw = source.width * std::fabs(layer->globalScale.x), th = source.height * std::fabs(layer->globalScale.y);
  if (!(tw > 0) || !(th > 0)) return;
  Rectangle view = renderView.culling ? renderView.rect
                                      : Rectangle{0, 0, (float)GetScreenWidth(), (float)GetScreenHeight()};
  // With factor 0 the base follows the view centre, so the layer stays put on screen; with factor
  // 1 it stays in world space. Example: view x 100 and width 800, factor 0.5, no scroll or
  // position give baseX 250.
  float baseX = layer->scroll.x + (1 - layer->factor.x) * (view.x + view.width / 2) + layer->globalPosition.x;
  float baseY = layer->scroll.y + (1 - layer->factor.y) * (view.y + view.height / 2) + layer->globalPosition.y;
  int64_t c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  if (layer->repeatX) {
    // With tile width 256 that example needs columns floor(-150/256) = -1 through floor(650/256) =
    // 2: four tiles covering -6 .. 1018. An axis without repeat keeps only tile 0, at the base.
    c0 = (int64_t)std::floor((view.x - baseX) / tw);
    c1 = (int64_t)std::floor((view.x + view.width - baseX) / tw);
  }
  if (layer->repeatY) {
    r0 = (int64_t)std::floor((view.y - baseY) / th);
    r1 = (int64_t)std::floor((view.y + view.height - baseY) / th);
  }
  // Over the cap the whole layer is skipped, not clipped.
  if ((c1 - c0 + 1) * (r1 - r0 + 1) > PARALLAX_MAX_TILES) return;
  for (int64_t r = r0; r <= r1; ++r) {
    for (int64_t c = c0; c <= c1; ++c) {
      Rectangle dest{baseX + (float)c * tw, baseY + (float)r * th, tw, th};
      DrawTexturePro(layer->texture->gpu, source, dest, Vector2{0, 0}, 0, layer->tint);
    }
  }
}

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

constexpr std::string_view PARALLAX_KEYWORDS[] = {"parallax", "parallaxlayer"};

}  // namespace

constexpr Node_KindHooks PARALLAX_NODE_KIND{
    .factory = factory_parallax,
    .keywords = PARALLAX_KEYWORDS,
    .scriptTypeName = "ParallaxNode",
};
