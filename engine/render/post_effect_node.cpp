/*
 * Collects the enabled post-effect nodes of a scene and runs them as full-view passes. The walk
 * lists, in pre-order, the nodes whose material names a shader. Scene_PostEffects then draws the
 * image through each node's material, alternating between two render textures held in `post`.
 * Those textures are made again whenever the input size changes, and PostEffects_Unload frees
 * them, including at service shutdown. The texture from the last pass is the result; with no
 * effects, the input comes back unchanged.
 */
#include "engine/render/post_effect_node.h"

#include "engine/core/kind_support.h"
#include "engine/core/node_manager.h"
#include "engine/core/game_context.h"
#include "engine/core/scene.h"
#include "engine/render/material.h"
#include "engine/core/node_registry.h"
#include "engine/core/services.h"

TOVEK_RECORD(PostEffectNode, TOVEK_BASE(Node));

// The node managers keep these nodes in a list of their own, so a frame
// without any skips the walk.
static const bool post_effect_node_listed =
    (NodeManager_RegisterListKind(TypeId_Of<PostEffectNode>(), NodeManager_List::PostEffects), true);

namespace {

// The two targets the passes draw into in turn, and the size they were made for.
struct Post_Targets {
  RenderTexture2D textures[2]{};
  int width = 0;
  int height = 0;
};
Post_Targets post;

}  // namespace

void Scene_PostEffects_walk(Node* node, std::vector<Node*>* list) {
  if (!node || !node->enabled) return;
  if (Node_As<PostEffectNode>(node) && node->material && !node->material->shader.empty()) list->push_back(node);
  for (Node* child : node->children) Scene_PostEffects_walk(child, list);
}

void PostEffects_Unload() {
  for (RenderTexture2D& target : post.textures) {
    // Without a window there is no GPU context to unload from, so only the handle is cleared.
    if (target.id != 0 && Game_HasWindow()) UnloadRenderTexture(target);
    target = RenderTexture2D{};
  }
  post.width = post.height = 0;
}

bool Scene_HasPostEffects(const Scene* scene) {
  // The manager's own post-effect list rules out the common case cheaply, before any tree walk.
  if (!scene || !scene->manager || scene->manager->postEffects.empty()) return false;
  std::vector<Node*> effects;
  Scene_PostEffects_walk(scene->rootNode, &effects);
  return !effects.empty();
}

Texture2D Scene_PostEffects(Scene* scene, Texture2D input, GameContext* ctx) {
  std::vector<Node*> effects;
  if (scene) Scene_PostEffects_walk(scene->rootNode, &effects);
  if (effects.empty() || input.width < 1 || input.height < 1 || !Game_HasWindow()) return input;
  // Both targets are rebuilt together, so they always match each other and the input: a 1280x720
  // input after a 640x360 one frees and reloads both.
  if (input.width != post.width || input.height != post.height) {
    PostEffects_Unload();
    for (RenderTexture2D& target : post.textures) {
      target = LoadRenderTexture(input.width, input.height);
      SetTextureFilter(target.texture, TEXTURE_FILTER_BILINEAR);
    }
    post.width = input.width;
    post.height = input.height;
  }
  Texture2D source = input;
  for (Node* effect : effects) {
    // Draws into whichever target does not hold the current source. The first pass reads `input`,
    // so it draws into 0; the second reads 0 and draws into 1; the third draws into 0 again.
    RenderTexture2D& target = post.textures[source.id == post.textures[0].texture.id ? 1 : 0];
    BeginTextureMode(target);
    ClearBackground(BLANK);
    bool began = Material_Begin(effect, ctx);
    // The negative source height flips the image vertically, because raylib render textures are
    // stored upside down.
    DrawTextureRec(source, Rectangle{0, 0, (float)source.width, -(float)source.height}, Vector2{0, 0}, WHITE);
    // If the material fails to begin, this pass still copies the image through unchanged.
    if (began) Material_End(effect);
    EndTextureMode();
    source = target.texture;
  }
  return source;
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_post_effect(Scene* scene, Node* parent) {
  auto* node = Kind_New<PostEffectNode>(scene, "PostEffect");
  if (!node) return nullptr;
  // New nodes start with the built-in vignette shader.
  Material_SetShader(node, "builtin:vignette");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view POST_EFFECT_KEYWORDS[] = {"posteffect", "post_effect"};

}  // namespace

constexpr Node_KindHooks POST_EFFECT_NODE_KIND{
    .factory = factory_post_effect,
    .keywords = POST_EFFECT_KEYWORDS,
    .scriptTypeName = "PostEffectNode",
};

// The effect targets are unloaded while the window that made them is open.
const Engine_Service POST_EFFECTS_SERVICE{
    .name = "post effects",
    .shutdown = [](Game*) { PostEffects_Unload(); },
};
