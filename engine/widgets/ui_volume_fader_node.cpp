#include "engine/widgets/ui_volume_fader_node.h"

TOVEK_RECORD(UIVolumeFaderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(valueDb, R"(gui:"true" min:"-60" max:"6")"),
             TOVEK_FIELD(minDb, R"(gui:"true" min:"-100" max:"0")"),
             TOVEK_FIELD(maxDb, R"(gui:"true" min:"0" max:"24")"),
             TOVEK_FIELD(defaultDb, R"(gui:"true" min:"-60" max:"6")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(fineMode, ""),
             TOVEK_FIELD(dragStartMouseY, ""),
             TOVEK_FIELD(dragStartValDb, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

// Input handling comes with the game UI subsystem.
void UIVolumeFaderNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIVolumeFaderNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIVolumeFaderNode_Destroy(Node*, GameContext*) {}
