#include "engine/widgets/ui_notched_slider_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UINotchedSliderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true")"),
             TOVEK_FIELD(minValue, R"(gui:"true")"),
             TOVEK_FIELD(maxValue, R"(gui:"true")"),
             TOVEK_FIELD(numNotches, R"(gui:"true" min:"2" max:"32")"),
             TOVEK_FIELD(notchLabels, ""),
             TOVEK_FIELD(snapToNotches, R"(gui:"true")"),
             TOVEK_FIELD(orientation, R"(gui:"true")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(fineMode, ""),
             TOVEK_FIELD(dragStartMouse, ""),
             TOVEK_FIELD(dragStartVal, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

// Input handling comes with the game UI subsystem.
void UINotchedSliderNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UINotchedSliderNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UINotchedSliderNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_notchedslider(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UINotchedSliderNode>(scene, "NotchedSlider", WidgetType::NotchedSlider, Vector2{360, 48});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Detents");
  node->value = 0;
  node->minValue = 0;
  node->maxValue = 4;
  node->numNotches = 5;
  node->snapToNotches = true;
  node->orientation = SliderOrientation::Horizontal;
  node->update = UINotchedSliderNode_Update;
  node->render = UINotchedSliderNode_Render;
  node->onDestroy = UINotchedSliderNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uinotchedslider"};

}  // namespace

constexpr Node_KindHooks UI_NOTCHED_SLIDER_NODE_KIND{
    .factory = factory_notchedslider,
    .keywords = KIND_KEYWORDS,
};
