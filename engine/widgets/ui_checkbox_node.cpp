#include "engine/widgets/ui_checkbox_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UICheckboxNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(checked, R"(gui:"true")"),
             TOVEK_FIELD(defaultChecked, R"(gui:"true")"),
             TOVEK_FIELD(accentColor, R"(gui:"true")"),
             TOVEK_FIELD(boxSize, R"(gui:"true" min:"12" max:"40")"),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

// Input handling comes with the game UI subsystem.
void UICheckboxNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UICheckboxNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UICheckboxNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_checkbox(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UICheckboxNode>(scene, "Checkbox", WidgetType::Checkbox, Vector2{260, 26});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Checkbox");
  node->checked = false;
  node->defaultChecked = false;
  node->accentColor = Color{59, 130, 246, 255};
  node->boxSize = 14;
  node->update = UICheckboxNode_Update;
  node->render = UICheckboxNode_Render;
  node->onDestroy = UICheckboxNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uicheckbox"};

}  // namespace

constexpr Node_KindHooks UI_CHECKBOX_NODE_KIND{
    .factory = factory_ui_checkbox,
    .keywords = KIND_KEYWORDS,
};
