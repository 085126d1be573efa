#include "engine/widgets/ui_volume_meter_node.h"

TOVEK_RECORD(UIVolumeMeterNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(levelL, R"(gui:"true" min:"-60" max:"3")"),
             TOVEK_FIELD(levelR, R"(gui:"true" min:"-120" max:"3")"),
             TOVEK_FIELD(minDb, R"(gui:"true" min:"-100" max:"0")"),
             TOVEK_FIELD(maxDb, R"(gui:"true" min:"0" max:"12")"),
             TOVEK_FIELD(orientation, R"(gui:"true")"),
             TOVEK_FIELD(state, ""),
             TOVEK_FIELD(userData, ""));

// Input handling comes with the game UI subsystem.
void UIVolumeMeterNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIVolumeMeterNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIVolumeMeterNode_Destroy(Node*, GameContext*) {}
