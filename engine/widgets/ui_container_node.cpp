#include "engine/widgets/ui_container_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIContainerNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(title, R"(gui:"true")"),
             TOVEK_FIELD(direction, R"(gui:"true")"),
             TOVEK_FIELD(alignment, R"(gui:"true")"),
             TOVEK_FIELD(spacing, R"(gui:"true" min:"0" max:"64")"),
             TOVEK_FIELD(paddingTop, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(paddingBottom, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(paddingLeft, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(paddingRight, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(columns, R"(gui:"true" min:"1" max:"12")"),
             TOVEK_FIELD(autoSizeHeight, R"(gui:"true")"),
             TOVEK_FIELD(drawBackground, R"(gui:"true")"),
             TOVEK_FIELD(drawBorder, R"(gui:"true")"),
             TOVEK_FIELD(showHeader, R"(gui:"true")"),
             TOVEK_FIELD(headerHeight, R"(gui:"true" min:"20" max:"64")"),
             TOVEK_FIELD(backgroundColor, R"(gui:"true")"),
             TOVEK_FIELD(headerColor, R"(gui:"true")"),
             TOVEK_FIELD(borderColor, R"(gui:"true")"),
             TOVEK_FIELD(titleColor, R"(gui:"true")"),
             TOVEK_FIELD(computedContentHeight, ""));

// Input handling comes with the game UI subsystem.
void UIContainerNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIContainerNode_Render(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_container(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIContainerNode>(scene, "Panel", WidgetType::Panel, Vector2{320, 240});
  if (!node) return nullptr;
  node->position = Vector2{0, 0};
  node->globalPosition = Vector2{0, 0};
  node->title = Node_CopyString(node, "Panel");
  node->direction = LayoutDirection::Vertical;
  node->alignment = Alignment::Stretch;
  node->spacing = 8;
  node->paddingTop = node->paddingBottom = node->paddingLeft = node->paddingRight = 14;
  node->drawBackground = true;
  node->drawBorder = true;
  node->showHeader = true;
  node->headerHeight = 36;
  node->backgroundColor = Color{22, 24, 30, 240};
  node->headerColor = Color{28, 32, 42, 255};
  node->borderColor = Color{55, 62, 78, 255};
  node->titleColor = KIND_UI_TEXT;
  node->update = UIContainerNode_Update;
  node->render = UIContainerNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uicontainer", "uipanel", "uipanelnode"};

}  // namespace

constexpr Node_KindHooks UI_CONTAINER_NODE_KIND{
    .factory = factory_ui_container,
    .keywords = KIND_KEYWORDS,
};
