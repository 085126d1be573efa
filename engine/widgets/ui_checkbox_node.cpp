#include "engine/widgets/ui_checkbox_node.h"

TOVEK_RECORD(UICheckboxNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(checked, R"(gui:"true")"),
             TOVEK_FIELD(defaultChecked, R"(gui:"true")"),
             TOVEK_FIELD(accentColor, R"(gui:"true")"),
             TOVEK_FIELD(boxSize, R"(gui:"true" min:"12" max:"40")"),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

// Input handling comes with the game UI subsystem.
void UICheckboxNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UICheckboxNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UICheckboxNode_Destroy(Node*, GameContext*) {}
