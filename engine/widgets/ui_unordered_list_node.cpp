#include "engine/widgets/ui_unordered_list_node.h"

TOVEK_RECORD(UIUnorderedListNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true")"),
             TOVEK_FIELD(defaultBullet, R"(gui:"true")"),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelect, ""),
             TOVEK_FIELD(onSelectCallback, ""),
             TOVEK_FIELD(onSelectItem, ""));

// Input handling comes with the game UI subsystem.
void UIUnorderedListNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIUnorderedListNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIUnorderedListNode_Destroy(Node*, GameContext*) {}
