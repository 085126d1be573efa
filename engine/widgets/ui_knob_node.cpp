#include "engine/widgets/ui_knob_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIKnobNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(defaultValue, R"(gui:"true")"),
             TOVEK_FIELD(format, ""),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(dragStartMouse, ""),
             TOVEK_FIELD(dragStartVal, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

// Input handling comes with the game UI subsystem.
void UIKnobNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIKnobNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIKnobNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_knob(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIKnobNode>(scene, "Knob", WidgetType::Knob, Vector2{64, 80});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Volume");
  node->value = 50;
  node->minValue = 0;
  node->maxValue = 100;
  node->defaultValue = 50;
  node->format = Node_CopyString(node, "%.1f");
  node->update = UIKnobNode_Update;
  node->render = UIKnobNode_Render;
  node->onDestroy = UIKnobNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uiknob"};

}  // namespace

constexpr Node_KindHooks UI_KNOB_NODE_KIND{
    .factory = factory_knob,
    .keywords = KIND_KEYWORDS,
};
