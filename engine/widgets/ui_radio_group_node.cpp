#include "engine/widgets/ui_radio_group_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIRadioGroupNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(options, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(defaultIndex, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(hoveredOption, ""),
             TOVEK_FIELD(horizontal, R"(gui:"true")"),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

// Input handling comes with the game UI subsystem.
void UIRadioGroupNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIRadioGroupNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIRadioGroupNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_radiogroup(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIRadioGroupNode>(scene, "RadioGroup", WidgetType::RadioGroup, Vector2{360, 82});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Option");
  node->labelWidth = 110;
  Kind_PushTexts(node, node->options, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->defaultIndex = 0;
  node->hoveredOption = -1;
  node->horizontal = false;
  node->update = UIRadioGroupNode_Update;
  node->render = UIRadioGroupNode_Render;
  node->onDestroy = UIRadioGroupNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uiradiogroup"};

}  // namespace

constexpr Node_KindHooks UI_RADIO_GROUP_NODE_KIND{
    .factory = factory_radiogroup,
    .keywords = KIND_KEYWORDS,
};
