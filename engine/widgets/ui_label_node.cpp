#include "engine/widgets/ui_label_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "ui/font.h"

#include <algorithm>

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
  const float size = label->fontSize;
  const auto line_x = [&](const char* line) {
    const float width = ui::MeasureText(line, size).x;
    switch (label->align) {
      case TextAlign::Center: return r.x + (r.width - width) / 2;
      case TextAlign::Right: return r.x + r.width - width - 2;
      default: return r.x + 2;
    }
  };
  const std::string_view text = label->text;
  if (text.find('\n') == std::string_view::npos) {
    const char* line = UI_TempCString(text);
    const float height = ui::MeasureText(line, size).y;
    ui::DrawText(line, line_x(line), r.y + (r.height - height) / 2, size, label->textColor);
    return;
  }
  // Several lines: a block of fontSize + 3 pitch centred on the height.
  const int64_t n = std::count(text.begin(), text.end(), '\n') + 1;
  const float pitch = size + 3;
  float y = r.y + (r.height - (float(n) * pitch - 3)) / 2;
  size_t start = 0;
  for (int64_t i = 0; i < n; ++i, y += pitch) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const char* line = UI_TempCString(text.substr(start, end - start));
    ui::DrawText(line, line_x(line), y, size, label->textColor);
    start = end + 1;
  }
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
  node->render = UILabelNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uilabel"};

}  // namespace

constexpr Node_KindHooks UI_LABEL_NODE_KIND{
    .factory = factory_ui_label,
    .keywords = KIND_KEYWORDS,
};
