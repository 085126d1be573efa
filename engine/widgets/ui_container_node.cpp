#include "engine/widgets/ui_container_node.h"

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
