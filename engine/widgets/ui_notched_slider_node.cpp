#include "engine/widgets/ui_notched_slider_node.h"

TOVEK_RECORD(UINotchedSliderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true")"),
             TOVEK_FIELD(minValue, R"(gui:"true")"),
             TOVEK_FIELD(maxValue, R"(gui:"true")"),
             TOVEK_FIELD(numNotches, R"(gui:"true" min:"2" max:"32")"),
             TOVEK_FIELD(notchLabels, ""),
             TOVEK_FIELD(snapToNotches, R"(gui:"true")"),
             TOVEK_FIELD(orientation, R"(gui:"true")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(fineMode, ""),
             TOVEK_FIELD(dragStartMouse, ""),
             TOVEK_FIELD(dragStartVal, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

// Input handling comes with the game UI subsystem.
void UINotchedSliderNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UINotchedSliderNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UINotchedSliderNode_Destroy(Node*, GameContext*) {}
