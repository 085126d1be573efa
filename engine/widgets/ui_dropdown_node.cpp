#include "engine/widgets/ui_dropdown_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIDropdownNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true" min:"0" max:"32")"),
             TOVEK_FIELD(defaultIndex, R"(gui:"true" min:"0" max:"32")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(isOpen, R"(gui:"true")"),
             TOVEK_FIELD(hoveredItemIndex, ""),
             TOVEK_FIELD(justOpenedFrame, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

// Input handling comes with the game UI subsystem.
void UIDropdownNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIDropdownNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIDropdownNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_dropdown(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIDropdownNode>(scene, "Dropdown", WidgetType::Dropdown, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Select");
  Kind_PushTexts(node, node->items, {"Option A", "Option B", "Option C"});
  node->selectedIndex = 0;
  node->defaultIndex = 0;
  node->labelWidth = 130;
  node->isOpen = false;
  node->hoveredItemIndex = -1;
  node->update = UIDropdownNode_Update;
  node->render = UIDropdownNode_Render;
  node->onDestroy = UIDropdownNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uidropdown"};

}  // namespace

constexpr Node_KindHooks UI_DROPDOWN_NODE_KIND{
    .factory = factory_dropdown,
    .keywords = KIND_KEYWORDS,
};
