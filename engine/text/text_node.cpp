#include "engine/text/text_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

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

// The reveal and the effects clock come with the text subsystem.
void TextNode_Update(Node*, GameContext*, float) {}

// Layout and drawing come with the text subsystem.
void TextNode_Render(Node*, GameContext*) {}

// Releasing the font comes with the text subsystem.
void TextNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_text(Scene* scene, Node* parent) {
  auto* node = Kind_New<TextNode>(scene, "Text");
  if (!node) return nullptr;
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

constexpr std::string_view KIND_KEYWORDS[] = {"text", "label2d", "textlabel"};

}  // namespace

constexpr Node_KindHooks TEXT_NODE_KIND{
    .factory = factory_text,
    .keywords = KIND_KEYWORDS,
    .hasPivot = true,
    .scriptTypeName = "TextNode",
};
