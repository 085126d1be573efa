/*
 * Registers the label's fields, draws the label and builds new labels for the node-kind registry.
 * Drawing fills the optional background first, then draws the text block. It clips to the box only
 * when the text overflows, so text that fits costs no clip.
 */
#include "engine/widgets/ui_label_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

// The tag strings carry each field's gui flag and, for fontSize, a min of 8 and a max of 72.
TOVEK_RECORD(UILabelNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(text, R"(gui:"true")"),
             TOVEK_FIELD(fontSize, R"(gui:"true" min:"8" max:"72")"),
             TOVEK_FIELD(textColor, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"),
             TOVEK_FIELD(drawBackground, R"(gui:"true")"),
             TOVEK_FIELD(backgroundColor, R"(gui:"true")"));

void UILabelNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* label = static_cast<UILabelNode*>(node);
  const Rectangle r = UI_ElementRect(label);
  if (label->drawBackground) DrawRectangleRec(r, label->backgroundColor);
  // The text stays inside the label's box: what does not fit is cut off.
  const bool fits = UI_TextBlockFits(label->text, r, label->fontSize, 3, 2);
  // If the clip cannot begin, the text is skipped for this frame rather than drawn past the box.
  if (!fits && !UI_BeginClip(r)) return;
  // The padding 3, 2 must match the fit check above, or text judged to fit could still overflow
  // unclipped.
  UI_DrawTextBlock(label->text, r, label->fontSize, 3, 2, label->align, label->textColor);
  if (!fits) UI_EndClip();
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_label(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UILabelNode>(scene, "Label", WidgetType::Label, Vector2{240, 26});
  if (!node) return nullptr;
  node->text = Node_CopyString(node, "Label");
  node->fontSize = 18;
  node->textColor = KIND_UI_TEXT;
  node->align = TextAlign::Left;
  node->drawBackground = false;
  node->backgroundColor = Color{30, 32, 38, 200};
  // Only the render hook is set; a label has no update or destroy procedure.
  node->render = UILabelNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_LABEL_KEYWORDS[] = {"uilabel"};

}  // namespace

constexpr Node_KindHooks UI_LABEL_NODE_KIND{
    .factory = factory_ui_label,
    .keywords = UI_LABEL_KEYWORDS,
};
