#include "engine/widgets/ui_radio_group_node.h"

TOVEK_RECORD(UIRadioGroupNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(options, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(defaultIndex, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(hoveredOption, ""),
             TOVEK_FIELD(horizontal, R"(gui:"true")"),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

// Input handling comes with the game UI subsystem.
void UIRadioGroupNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIRadioGroupNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIRadioGroupNode_Destroy(Node*, GameContext*) {}
