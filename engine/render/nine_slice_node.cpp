#include "engine/render/nine_slice_node.h"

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
