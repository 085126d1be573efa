#include "engine/widgets/ui_icon_node.h"

TOVEK_RECORD(UIIconNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(icon, R"(gui:"true")"),
             TOVEK_FIELD(iconSize, R"(gui:"true" min:"8" max:"128")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"));

// Drawing comes with the game UI subsystem.
void UIIconNode_Render(Node*, GameContext*) {}
