#include "engine/widgets/ui_text_input_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UITextInputNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(placeholder, ""),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(maxLength, R"(gui:"true" min:"1" max:"255")"),
             TOVEK_FIELD(buffer, ""),
             TOVEK_FIELD(textLen, ""),
             TOVEK_FIELD(blinkTimer, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onSubmit, ""));

// Input handling comes with the game UI subsystem.
void UITextInputNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UITextInputNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UITextInputNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_textinput(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UITextInputNode>(scene, "TextInput", WidgetType::TextInput, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Input");
  node->placeholder = Node_CopyString(node, "Enter text...");
  node->labelWidth = 130;
  node->maxLength = 64;
  node->textLen = 0;
  node->update = UITextInputNode_Update;
  node->render = UITextInputNode_Render;
  node->onDestroy = UITextInputNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  EventSubject_Init(&node->onSubmit, node, "submitted");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uitextinput"};

}  // namespace

constexpr Node_KindHooks UI_TEXT_INPUT_NODE_KIND{
    .factory = factory_textinput,
    .keywords = KIND_KEYWORDS,
};
