/*
 * Draws a texture as a nine-patch at the node's size, scale, rotation and pivot, and registers the
 * kind with its factory defaults. Render gets the texture through texture_for with the node's path
 * and cached-path slots, then draws either the nine-patch or, when no GPU texture is there, a
 * faint tinted rectangle of the same area; Destroy gives the held reference back to the resource
 * manager.
 */
#include "engine/render/nine_slice_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

#include "engine/core/game_context.h"
#include "engine/resources/resource_manager.h"
#include "engine/render/visual_support.h"

TOVEK_RECORD(NineSliceNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(texturePath, R"(gui:"true")"),
             TOVEK_FIELD(size, R"(gui:"true" min:"1" max:"4000")"),
             TOVEK_FIELD(marginsLT, R"(gui:"true" min:"0" max:"512")"),
             TOVEK_FIELD(marginsRB, R"(gui:"true" min:"0" max:"512")"),
             TOVEK_FIELD(tint, R"(gui:"true")"),
             TOVEK_FIELD(texture, ""),
             TOVEK_FIELD(loadedPath, ""));

void NineSliceNode_Render(Node* node, GameContext* ctx) {
  auto* slice = static_cast<NineSliceNode*>(node);
  // Called before the window check, so the texture slots are handled even when nothing can be
  // drawn.
  texture_for(slice, ctx, slice->texturePath, &slice->loadedPath, &slice->texture);
  if (!Game_HasWindow()) return;
  Vector2 size{slice->size.x * slice->globalScale.x, slice->size.y * slice->globalScale.y};
  Rectangle dest{slice->globalPosition.x, slice->globalPosition.y, size.x, size.y};
  // The origin is the pivot's share of the scaled size, so the rectangle is placed and rotated
  // about its pivot: a 200×100 node at scale 1 with pivot (0.5, 0.5) gets origin (100, 50),
  // centring it on globalPosition.
  Vector2 origin{slice->pivot.x * size.x, slice->pivot.y * size.y};
  if (slice->texture && slice->texture->gpu.id != 0) {
    NPatchInfo info{};
    info.source = NodeTexture_Source(slice->texture);
    // Margins are truncated to whole pixels; the nine-patch layout keeps these borders at their
    // source size and stretches the rest.
    info.left = (int)slice->marginsLT.x;
    info.top = (int)slice->marginsLT.y;
    info.right = (int)slice->marginsRB.x;
    info.bottom = (int)slice->marginsRB.y;
    info.layout = NPATCH_NINE_PATCH;
    DrawTextureNPatch(slice->texture->gpu, info, dest, origin, slice->globalRotation, slice->tint);
    return;
  }
  // Without a loaded texture the node still shows its area, in the tint's colour at alpha 60.
  Color placeholder = slice->tint;
  placeholder.a = 60;
  DrawRectanglePro(dest, origin, slice->globalRotation, placeholder);
}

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

constexpr std::string_view NINE_SLICE_KEYWORDS[] = {"nineslice", "ninepatch"};

}  // namespace

constexpr Node_KindHooks NINE_SLICE_NODE_KIND{
    .factory = factory_nine_slice,
    .keywords = NINE_SLICE_KEYWORDS,
    .originSize = nine_slice_size,
    .hasPivot = true,
    .readLegacyPivot = SceneBlock_CenteredPivot,
    .scriptTypeName = "NineSliceNode",
};
