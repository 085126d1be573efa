#include "engine/widgets/ui_toggle_switch_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIToggleSwitchNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(active, R"(gui:"true")"),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChange, ""));

// Input handling comes with the game UI subsystem.
void UIToggleSwitchNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIToggleSwitchNode_Render(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_toggleswitch(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIToggleSwitchNode>(scene, "ToggleSwitch", WidgetType::ToggleSwitch, Vector2{140, 24});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Toggle");
  node->active = false;
  node->update = UIToggleSwitchNode_Update;
  node->render = UIToggleSwitchNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uitoggleswitch"};

}  // namespace

constexpr Node_KindHooks UI_TOGGLE_SWITCH_NODE_KIND{
    .factory = factory_toggleswitch,
    .keywords = KIND_KEYWORDS,
};
