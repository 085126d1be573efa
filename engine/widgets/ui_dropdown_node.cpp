#include "engine/widgets/ui_dropdown_node.h"

TOVEK_RECORD(UIDropdownNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true" min:"0" max:"32")"),
             TOVEK_FIELD(defaultIndex, R"(gui:"true" min:"0" max:"32")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(isOpen, R"(gui:"true")"),
             TOVEK_FIELD(hoveredItemIndex, ""),
             TOVEK_FIELD(justOpenedFrame, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

// Input handling comes with the game UI subsystem.
void UIDropdownNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIDropdownNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIDropdownNode_Destroy(Node*, GameContext*) {}
