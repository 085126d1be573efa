#include "engine/render/nine_slice_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

#include "engine/core/game.h"
#include "engine/resources/resource_manager.h"

TOVEK_RECORD(NineSliceNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(texturePath, R"(gui:"true")"),
             TOVEK_FIELD(size, R"(gui:"true" min:"1" max:"4000")"),
             TOVEK_FIELD(marginsLT, R"(gui:"true" min:"0" max:"512")"),
             TOVEK_FIELD(marginsRB, R"(gui:"true" min:"0" max:"512")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(texture, ""),
             TOVEK_FIELD(loadedPath, ""));

// Drawing comes with the nine-slice renderer.
void NineSliceNode_Render(Node*, GameContext*) {}

void NineSliceNode_Destroy(Node* node, GameContext* ctx) {
  auto* slice = static_cast<NineSliceNode*>(node);
  ResourceManager* resources = GameContext_Resources(ctx ? ctx : node->gameContext);
  if (slice->texture && resources) ResourceManager_ReleaseTexture(resources, slice->texture);
  slice->texture = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_nine_slice(Scene* scene, Node* parent) {
  auto* node = Kind_New<NineSliceNode>(scene, "NineSlice");
  if (!node) return nullptr;
  node->size = Vector2{200, 100};
  node->marginsLT = Vector2{16, 16};
  node->marginsRB = Vector2{16, 16};
  node->tint = KIND_WHITE;
  node->render = NineSliceNode_Render;
  node->onDestroy = NineSliceNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

Vector2 nine_slice_size(Node* node, GameContext*) { return static_cast<NineSliceNode*>(node)->size; }

constexpr std::string_view KIND_KEYWORDS[] = {"nineslice", "ninepatch"};

}  // namespace

constexpr Node_KindHooks NINE_SLICE_NODE_KIND{
    .factory = factory_nine_slice,
    .keywords = KIND_KEYWORDS,
    .originSize = nine_slice_size,
    .hasPivot = true,
    .scriptTypeName = "NineSliceNode",
};
