#include "engine/widgets/ui_toggle_switch_node.h"

TOVEK_RECORD(UIToggleSwitchNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(active, R"(gui:"true")"),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChange, ""));

// Input handling comes with the game UI subsystem.
void UIToggleSwitchNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIToggleSwitchNode_Render(Node*, GameContext*) {}
