#include "engine/widgets/ui_tab_container_node.h"

TOVEK_RECORD(UITabContainerNode,
             TOVEK_BASE(UIContainerNode),
             TOVEK_FIELD(tabDirection, R"(gui:"true")"),
             TOVEK_FIELD(tabNames, ""),
             TOVEK_FIELD(activeTab, R"(gui:"true" min:"0" max:"16")"),
             TOVEK_FIELD(tabSize, R"(gui:"true" min:"20" max:"64")"),
             TOVEK_FIELD(contentRect, ""));

// Input handling comes with the game UI subsystem.
void UITabContainerNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UITabContainerNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UITabContainerNode_Destroy(Node*, GameContext*) {}
