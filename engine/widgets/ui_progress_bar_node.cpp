#include "engine/widgets/ui_progress_bar_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIProgressBarNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(fillColor, R"(gui:"true")"),
             TOVEK_FIELD(direction, R"(gui:"true")"),
             TOVEK_FIELD(showText, R"(gui:"true")"));

// Drawing comes with the game UI subsystem.
void UIProgressBarNode_Render(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_progress(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIProgressBarNode>(scene, "ProgressBar", WidgetType::ProgressBar, Vector2{360, 22});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Progress");
  node->value = 0.5f;
  node->minValue = 0;
  node->maxValue = 1;
  node->fillColor = Color{16, 185, 129, 255};
  node->direction = ProgressBarDirection::Horizontal;
  node->showText = true;
  node->render = UIProgressBarNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uiprogressbar"};

}  // namespace

constexpr Node_KindHooks UI_PROGRESS_BAR_NODE_KIND{
    .factory = factory_ui_progress,
    .keywords = KIND_KEYWORDS,
};
