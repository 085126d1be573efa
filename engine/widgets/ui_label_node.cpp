#include "engine/widgets/ui_label_node.h"

TOVEK_RECORD(UILabelNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(text, R"(gui:"true")"),
             TOVEK_FIELD(fontSize, R"(gui:"true" min:"8" max:"72")"),
             TOVEK_FIELD(textColor, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"),
             TOVEK_FIELD(drawBackground, R"(gui:"true")"),
             TOVEK_FIELD(backgroundColor, R"(gui:"true")"));

// Drawing comes with the game UI subsystem.
void UILabelNode_Render(Node*, GameContext*) {}
