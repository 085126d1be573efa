#include "engine/widgets/ui_slider_node.h"

TOVEK_RECORD(UISliderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"-1000" max:"1000")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(defaultValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(fineScale, R"(gui:"true" min:"0.01" max:"0.5")"),
             TOVEK_FIELD(isInteger, R"(gui:"true")"),
             TOVEK_FIELD(showResetButton, R"(gui:"true")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(isEditingText, ""),
             TOVEK_FIELD(fineModeActive, ""),
             TOVEK_FIELD(dragLastMouseX, ""),
             TOVEK_FIELD(editBuffer, ""),
             TOVEK_FIELD(editLen, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

// Input handling comes with the game UI subsystem.
void UISliderNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UISliderNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UISliderNode_Destroy(Node*, GameContext*) {}
