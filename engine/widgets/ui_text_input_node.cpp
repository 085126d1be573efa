#include "engine/widgets/ui_text_input_node.h"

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
