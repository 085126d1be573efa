/*
 * A text block in the world. The node lays out its text, which may be localised or use rich
 * markup, through Text_Layout with the cached font, and draws it around its pivot with rotation
 * and scale. Update advances the effects clock and a typewriter count. When the count reaches the
 * text's plain length, Update raises "revealed" once. TextNode_SetText restarts that count. Render
 * and the registry's size and bounds hooks each build a fresh layout in temporary memory; no
 * layout is kept on the node.
 */
#include "engine/text/text_node.h"
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/arena.h"
#include "engine/core/kind_support.h"
#include "engine/project/locale.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

TOVEK_ENUM(Text_Align, TOVEK_MEMBER(Text_Align, Left), TOVEK_MEMBER(Text_Align, Center),
           TOVEK_MEMBER(Text_Align, Right))

TOVEK_RECORD(TextNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(text, R"(gui:"true")"),
             TOVEK_FIELD(font, R"(gui:"true")"),
             TOVEK_FIELD(fontSize, R"(gui:"true" min:"4" max:"256")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"),
             TOVEK_FIELD(maxWidth, R"(gui:"true" min:"0" max:"4000")"),
             TOVEK_FIELD(lineSpacing, R"(gui:"true" min:"0.5" max:"3")"),
             TOVEK_FIELD(richText, R"(gui:"true")"),
             TOVEK_FIELD(localized, R"(gui:"true")"),
             TOVEK_FIELD(sdf, R"(gui:"true")"),
             TOVEK_FIELD(revealSpeed, R"(gui:"true" min:"0" max:"500")"),
             TOVEK_FIELD(revealed, ""),
             TOVEK_FIELD(time, ""),
             TOVEK_FIELD(onRevealed, ""),
             TOVEK_FIELD(revealDone, ""));

namespace {

// The text shown: the locale string of the key when localized and a game
// exists (copied to temporary memory), else the text itself.
std::string_view displayed_text(TextNode* t, GameContext* ctx) {
  if (!t->localized || !ctx || !ctx->game) return t->text;
  // Locale_Get's string dies at return, so the text is copied into the temporary allocator to give
  // the view a lifetime for the frame; an empty lookup yields an empty text.
  std::string s = Locale_Get(ctx->game, t->text);
  if (s.empty()) return {};
  char* copy = static_cast<char*>(Temp_Allocator()->allocate(s.size(), 1));
  std::memcpy(copy, s.data(), s.size());
  return std::string_view(copy, s.size());
}

// A zero x scale is treated as 1; only the x component is used for both axes.
float block_scale(const Node* node) { return node->globalScale.x == 0 ? 1 : node->globalScale.x; }

}  // namespace

TextNode_LayoutResult TextNode_Layout(TextNode* t, GameContext* ctx) {
  // A nil context falls back to the node's own, and that context is also used for the font and the
  // locale.
  if (!ctx) ctx = t->gameContext;
  TextNode_LayoutResult r;
  r.font = Text_GetFont(t->font, t->fontSize, t->sdf, ctx);
  r.layout = Text_Layout(displayed_text(t, ctx), t->color, t->fontSize, (int)t->align, t->richText, t->maxWidth,
                         t->lineSpacing, Text_MeasureForLayout, r.font);
  return r;
}

void TextNode_SetText(TextNode* t, std::string_view text) {
  if (!t) return;
  // Node_StoreString reuses textBuffer when the text fits; a null data pointer signals failure.
  std::string_view stored = Node_StoreString(t, text, &t->textBuffer, &t->textCapacity);
  if (!stored.data()) return;  // out of memory: the old text stays
  t->text = stored;
  t->revealed = 0;
  t->revealDone = false;
}

void TextNode_Update(Node* node, GameContext* ctx, float dt) {
  auto* t = static_cast<TextNode*>(node);
  t->time += dt;
  // Written as !(x > 0) so a NaN speed also skips the reveal; once revealDone is set the event
  // cannot fire again.
  if (!(t->revealSpeed > 0) || t->revealDone) return;
  // Example: 30 characters per second over a 0.1 s frame adds 3; the float is truncated when
  // compared to the plain length, which excludes markup.
  t->revealed += dt * t->revealSpeed;
  if (!ctx) ctx = node->gameContext;
  const int64_t n = Text_PlainLength(displayed_text(t, ctx), t->richText);
  if ((int64_t)t->revealed >= n) {
    t->revealDone = true;
    if (t->onRevealed.notify) t->onRevealed.notify(&t->onRevealed, node, EventValue{}, ctx);
  }
}

void TextNode_Render(Node* node, GameContext* ctx) {
  if (!IsWindowReady()) return;
  auto* t = static_cast<TextNode*>(node);
  TextNode_LayoutResult r = TextNode_Layout(t, ctx);
  const float s = block_scale(node);
  // The pivot's offset inside the scaled block is rotated with the node so the pivot lands on
  // globalPosition. Example: extent 200×40, pivot 0.5, scale 1 gives (100, 20), and at 90° this
  // becomes (-20, 100).
  Vector2 o{s * node->pivot.x * r.layout.extent.x, s * node->pivot.y * r.layout.extent.y};
  if (node->globalRotation != 0) {
    const float a = node->globalRotation * (float)(M_PI / 180.0);
    o = Vector2{o.x * std::cos(a) - o.y * std::sin(a), o.x * std::sin(a) + o.y * std::cos(a)};
  }
  const bool revealing = t->revealSpeed > 0 && !t->revealDone;
  // The revealed character count is passed only while a reveal runs; otherwise the count is -1.
  const int64_t count = revealing ? (int64_t)t->revealed : -1;
  Text_DrawGlyphs(r.font, r.layout.glyphs.data(), r.layout.glyphs.size(), count,
                  Vector2{node->globalPosition.x - o.x, node->globalPosition.y - o.y}, node->globalRotation, s,
                  t->time);
}

void TextNode_Destroy(Node* node, GameContext*) { DestroySubject(&static_cast<TextNode*>(node)->onRevealed); }

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_text(Scene* scene, Node* parent) {
  auto* node = Kind_New<TextNode>(scene, "Text");
  if (!node) return nullptr;
  // New nodes start as rich text at 24 px with 1.2 line spacing on layer 4.
  node->text = Node_CopyString(node, "Text");
  node->layer = RenderLayer::Layer4;
  node->fontSize = 24;
  node->color = KIND_WHITE;
  node->lineSpacing = 1.2f;
  node->richText = true;
  node->update = TextNode_Update;
  node->render = TextNode_Render;
  node->onDestroy = TextNode_Destroy;
  EventSubject_Init(&node->onRevealed, node, "revealed");
  Kind_Place(scene, node, parent);
  return node;
}

Vector2 text_size(Node* node, GameContext* ctx) {
  return TextNode_Layout(static_cast<TextNode*>(node), ctx).layout.extent;
}

// Ignores the context and lays the text out again at the node's current scale and pivot.
bool text_bounds(Node* node, Rectangle* out) {
  const Vector2 extent = text_size(node, nullptr);
  const float s = block_scale(node);
  Rectangle r{node->globalPosition.x - s * node->pivot.x * extent.x,
              node->globalPosition.y - s * node->pivot.y * extent.y, s * extent.x, s * extent.y};
  // A negative scale gives negative width and height; moving the corner and flipping both signs
  // yields a positive rectangle over the same area.
  if (r.width < 0) r = Rectangle{r.x + r.width, r.y + r.height, -r.width, -r.height};  // mirrored
  *out = r;
  return true;
}

constexpr std::string_view TEXT_KEYWORDS[] = {"text", "label2d", "textlabel"};

}  // namespace

constexpr Node_KindHooks TEXT_NODE_KIND{
    .factory = factory_text,
    .keywords = TEXT_KEYWORDS,
    .bounds = text_bounds,
    .originSize = text_size,
    .hasPivot = true,
    .readLegacyPivot = SceneBlock_CenteredPivot,
    .scriptTypeName = "TextNode",
};
