#include "engine/widgets/ui_button_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIButtonNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(text, R"(gui:"true")"),
             TOVEK_FIELD(fontSize, R"(gui:"true" min:"8" max:"48")"),
             TOVEK_FIELD(icon, R"(gui:"true")"),
             TOVEK_FIELD(iconSize, R"(gui:"true" min:"0" max:"64")"),
             TOVEK_FIELD(normalColor, R"(gui:"true")"),
             TOVEK_FIELD(hoverColor, R"(gui:"true")"),
             TOVEK_FIELD(pressedColor, R"(gui:"true")"),
             TOVEK_FIELD(borderColor, R"(gui:"true")"),
             TOVEK_FIELD(textColor, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"),
             TOVEK_FIELD(isPressed, ""),
             TOVEK_FIELD(wasClicked, ""),
             TOVEK_FIELD(onClick, ""),
             TOVEK_FIELD(onClickCallback, ""));

// Input handling comes with the game UI subsystem.
void UIButtonNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIButtonNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIButtonNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_button(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIButtonNode>(scene, "Button", WidgetType::Button, Vector2{200, 36});
  if (!node) return nullptr;
  node->text = Node_CopyString(node, "Button");
  node->fontSize = 18;
  node->icon = Icon::None;
  node->iconSize = 0;
  node->normalColor = Color{35, 39, 49, 255};
  node->hoverColor = Color{50, 56, 72, 255};
  node->pressedColor = Color{37, 99, 235, 255};
  node->borderColor = Color{75, 83, 102, 255};
  node->textColor = KIND_UI_TEXT;
  node->align = TextAlign::Center;
  node->isPressed = false;
  node->wasClicked = false;
  node->update = UIButtonNode_Update;
  node->render = UIButtonNode_Render;
  node->onDestroy = UIButtonNode_Destroy;
  EventSubject_Init(&node->onClick, node, "clicked");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uibutton"};

}  // namespace

constexpr Node_KindHooks UI_BUTTON_NODE_KIND{
    .factory = factory_ui_button,
    .keywords = KIND_KEYWORDS,
};
