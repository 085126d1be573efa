#include "engine/widgets/ui_separator_node.h"

TOVEK_RECORD(UISeparatorNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(lineColor, R"(gui:"true")"));

// Drawing comes with the game UI subsystem.
void UISeparatorNode_Render(Node*, GameContext*) {}
