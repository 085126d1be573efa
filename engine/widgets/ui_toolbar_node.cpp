#include "engine/widgets/ui_toolbar_node.h"

TOVEK_ENUM(ToolbarItemType, TOVEK_MEMBER(ToolbarItemType, Button), TOVEK_MEMBER(ToolbarItemType, Toggle),
           TOVEK_MEMBER(ToolbarItemType, Separator), TOVEK_MEMBER(ToolbarItemType, Spacer))

TOVEK_RECORD(UIToolbarNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(activeToggleId, R"(gui:"true")"),
             TOVEK_FIELD(buttonSize, R"(gui:"true")"),
             TOVEK_FIELD(spacing, R"(gui:"true" min:"0" max:"32")"),
             TOVEK_FIELD(hoveredItemId, ""),
             TOVEK_FIELD(onItemClick, ""),
             TOVEK_FIELD(onItemClickCallback, ""));

// Input handling comes with the game UI subsystem.
void UIToolbarNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIToolbarNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIToolbarNode_Destroy(Node*, GameContext*) {}
