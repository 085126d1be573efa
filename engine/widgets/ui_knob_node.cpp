#include "engine/widgets/ui_knob_node.h"

TOVEK_RECORD(UIKnobNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(defaultValue, R"(gui:"true")"),
             TOVEK_FIELD(format, ""),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(dragStartMouse, ""),
             TOVEK_FIELD(dragStartVal, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

// Input handling comes with the game UI subsystem.
void UIKnobNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIKnobNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIKnobNode_Destroy(Node*, GameContext*) {}
