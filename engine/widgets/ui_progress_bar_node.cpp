#include "engine/widgets/ui_progress_bar_node.h"

TOVEK_RECORD(UIProgressBarNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(fillColor, R"(gui:"true")"),
             TOVEK_FIELD(direction, R"(gui:"true")"),
             TOVEK_FIELD(showText, R"(gui:"true")"));

// Drawing comes with the game UI subsystem.
void UIProgressBarNode_Render(Node*, GameContext*) {}
