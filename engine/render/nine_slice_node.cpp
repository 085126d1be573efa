#include "engine/render/nine_slice_node.h"

TOVEK_RECORD(NineSliceNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(texturePath, R"(gui:"true")"),
             TOVEK_FIELD(size, R"(gui:"true" min:"1" max:"4000")"),
             TOVEK_FIELD(marginsLT, R"(gui:"true" min:"0" max:"512")"),
             TOVEK_FIELD(marginsRB, R"(gui:"true" min:"0" max:"512")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(texture, ""),
             TOVEK_FIELD(loadedPath, ""));

namespace {

// Handing the reference back to the game's resource manager comes with the
// resource manager.
void release_texture(GameContext*, SharedTexture*) {}

}  // namespace

// Drawing comes with the nine-slice renderer.
void NineSliceNode_Render(Node*, GameContext*) {}

void NineSliceNode_Destroy(Node* node, GameContext* ctx) {
  auto* slice = static_cast<NineSliceNode*>(node);
  if (slice->texture && ctx && ctx->game) release_texture(ctx, slice->texture);
  slice->texture = nullptr;
}
