/*
 * Defines the texture node kind: its reflected fields, loading a shared texture into a node,
 * drawing it, releasing it on destroy, and its registry row and scene-file block. TextureNode_Load
 * keeps the node at one held reference whether the texture is new or the same one again, and
 * TextureNode_Destroy gives that reference back through the game's resource manager. Rendering and
 * texture_bounds choose the origin by the same rule: an explicit non-zero origin in pixels,
 * otherwise the pivot scaled by the drawn size. The scene block writes and reads the file path and
 * origin, and the legacy hook turns old pixel origins into a pivot when it can.
 */
#include "engine/sprites/texture_node.h"

#include "engine/core/game.h"
#include "engine/resources/resource_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

// Reflection record of the node's fields; tint is the only one here tagged for the editor GUI.
TOVEK_RECORD(TextureNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(filePath, ""),
             TOVEK_FIELD(size, ""),
             TOVEK_FIELD(texture, ""),
             TOVEK_FIELD(origin, ""),
             TOVEK_FIELD(tint, R"(gui:"true")"));

bool TextureNode_Load(TextureNode* node, ResourceManager* resources, std::string_view path, std::string_view resolved) {
  // Missing arguments fail before anything on the node is touched.
  if (!node || !resources || !resources->loadTexture) return false;
  SharedTexture* texture = nullptr;
  // A failed or empty load returns here, so the node keeps its old texture, path and size.
  if (!resources->loadTexture(resources, resolved, &texture) || !texture) return false;
  // The same texture again came with one more reference than the node holds.
  if (texture != node->texture && node->texture) ResourceManager_ReleaseTexture(resources, node->texture);
  // On a reload of the same file, loadTexture added one reference and this drops it, so the count
  // stays at the one the node holds.
  if (texture == node->texture) ResourceManager_ReleaseTexture(resources, texture);
  node->texture = texture;
  // The path is stored as the caller wrote it, not the resolved one, in a copy owned by the node
  // so it outlives the argument.
  node->filePath = Node_CopyString(node, path);
  // Any drawn size set earlier is replaced by the texture's own size, or its atlas region's.
  node->size = SharedTexture_Size(texture);
  return true;
}

void TextureNode_Render(Node* node, GameContext*) {
  auto* t = static_cast<TextureNode*>(node);
  // Nothing is drawn without a window or before the texture has a GPU id.
  if (!IsWindowReady() || !t->texture || t->texture->gpu.id == 0) return;
  Vector2 sourceSize = SharedTexture_Size(t->texture);
  // Example: with origin (0, 0), pivot (0.5, 0.5) and size 64x32, the origin becomes (32, 16), the
  // centre.
  Vector2 origin = t->origin.x != 0 || t->origin.y != 0 ? t->origin
                                                        : Vector2{node->pivot.x * t->size.x, node->pivot.y * t->size.y};
  // A default-initialised Color is all zeros, and that draws untinted.
  Color tint = t->tint.r == 0 && t->tint.g == 0 && t->tint.b == 0 && t->tint.a == 0 ? WHITE : t->tint;
  // The source rectangle is the texture's region, which may sit inside an atlas; the destination
  // uses the node's drawn size, global scale and rotation.
  Texture_DrawScaled(t->texture->gpu, tint, SharedTexture_SourcePosition(t->texture), sourceSize, node->globalPosition,
                     t->size, node->globalScale, origin, node->globalRotation);
}

void TextureNode_Destroy(Node* node, GameContext* ctx) {
  auto* t = static_cast<TextureNode*>(node);
  // The resource manager unloads the texture once nothing holds it.
  if (!ctx) ctx = node->gameContext;
  // Without a game there is no manager to release to; the pointer is cleared either way so a
  // second destroy releases nothing.
  if (t->texture && ctx && ctx->game) ResourceManager_ReleaseTexture(&ctx->game->resourceManager, t->texture);
  t->texture = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

// New nodes start with a white tint rather than the all-zero default and get the render and
// destroy hooks.
Node* factory_texture(Scene* scene, Node*) {
  auto* node = Kind_New<TextureNode>(scene);
  if (!node) return nullptr;
  node->tint = KIND_WHITE;
  node->render = TextureNode_Render;
  node->onDestroy = TextureNode_Destroy;
  return node;
}

// Gives false until a texture is loaded. The absolute values keep a flipped node's box positive:
// size 64x32 with scale (-2, 1) gives 128 by 32.
bool texture_bounds(Node* node, Rectangle* out) {
  auto* t = static_cast<TextureNode*>(node);
  if (!t->texture) return false;
  Vector2 s = node->globalScale;
  Vector2 o = t->origin.x != 0 || t->origin.y != 0 ? t->origin : Vector2{t->size.x * node->pivot.x, t->size.y * node->pivot.y};
  *out = Kind_TurnedBox(node->globalPosition, std::fabs(t->size.x * s.x), std::fabs(t->size.y * s.y),
                        Vector2{std::fabs(o.x * s.x), std::fabs(o.y * s.y)}, node->globalRotation);
  return true;
}

// The drawn size, which the legacy pivot conversion uses to turn pixels into a pivot.
Vector2 texture_size(Node* node, GameContext*) { return static_cast<TextureNode*>(node)->size; }

constexpr std::string_view TEXTURE_KEYWORDS[] = {"texture", "sprite"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "texture" (the file) and "origin".

namespace {

// Each key is written only when it carries something: a non-empty path, made relative by
// asset_rel, and a non-zero origin.
void write_texture(Json_Writer* w, Node* base, bool* first) {
  auto* node = static_cast<TextureNode*>(base);
  if (!node->filePath.empty()) {
    Json_Key(w, "texture", first);
    Json_String(w, asset_rel(node, node->filePath));
  }
  if (node->origin.x != 0 || node->origin.y != 0) {
    Json_Key(w, "origin", first);
    Json_Vec2(w, node->origin);
  }
}

void read_texture(Node* node, const JsonValue* record, GameContext* ctx) {
  // Records without a texture path load nothing and leave the node untextured.
  std::string_view path = sj_texture_path(record);
  if (!path.empty()) load_texture_into(node, path, ctx);
}

// Older records gave the pivot as "origin" in pixels: kept as the origin with
// a "pivot" or while the texture's size is unknown, else turned into a pivot.
void texture_legacy_pivot(Node* node, const JsonValue* record, bool hasPivotKey, GameContext* ctx) {
  Vector2 origin = sj_vec2(record, "origin", Vector2{0, 0});
  if (origin.x == 0 && origin.y == 0) return;
  // Only without a "pivot" key, and when sb_origin_pivot succeeds with the node's size, is the
  // pivot written instead; otherwise the pixels stay as the origin.
  if (hasPivotKey || !sb_origin_pivot(origin, texture_size(node, ctx), &node->pivot)) {
    static_cast<TextureNode*>(node)->origin = origin;
  }
}

}  // namespace

// The kind's registry row; hasPivot is set, so the pivot-based origin applies to this kind.
constexpr Node_KindHooks TEXTURE_NODE_KIND{
    .factory = factory_texture,
    .keywords = TEXTURE_KEYWORDS,
    .bounds = texture_bounds,
    .originSize = texture_size,
    .hasPivot = true,
    .readLegacyPivot = texture_legacy_pivot,
    .writeBlock = write_texture,
    .readBlock = read_texture,
    .scriptTypeName = "TextureNode",
};
