#include "engine/widgets/ui_slider_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UISliderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"-1000" max:"1000")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(defaultValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(fineScale, R"(gui:"true" min:"0.01" max:"0.5")"),
             TOVEK_FIELD(isInteger, R"(gui:"true")"),
             TOVEK_FIELD(showResetButton, R"(gui:"true")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(isEditingText, ""),
             TOVEK_FIELD(fineModeActive, ""),
             TOVEK_FIELD(dragLastMouseX, ""),
             TOVEK_FIELD(editBuffer, ""),
             TOVEK_FIELD(editLen, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

// Input handling comes with the game UI subsystem.
void UISliderNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UISliderNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UISliderNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_slider(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UISliderNode>(scene, "Slider", WidgetType::Slider, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Value");
  node->value = 0.5f;
  node->minValue = 0;
  node->maxValue = 1;
  node->defaultValue = 0.5f;
  node->fineScale = 0.1f;
  node->isInteger = false;
  node->showResetButton = true;
  node->labelWidth = 110;
  node->isDragging = false;
  node->isEditingText = false;
  node->fineModeActive = false;
  node->editLen = 0;
  node->update = UISliderNode_Update;
  node->render = UISliderNode_Render;
  node->onDestroy = UISliderNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uislider"};

}  // namespace

constexpr Node_KindHooks UI_SLIDER_NODE_KIND{
    .factory = factory_ui_slider,
    .keywords = KIND_KEYWORDS,
};
