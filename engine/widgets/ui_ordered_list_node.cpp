#include "engine/widgets/ui_ordered_list_node.h"

TOVEK_RECORD(UIOrderedListNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedIndex, R"(gui:"true")"),
             TOVEK_FIELD(numbering, R"(gui:"true")"),
             TOVEK_FIELD(startNumber, R"(gui:"true" min:"1" max:"100")"),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onSelect, ""),
             TOVEK_FIELD(onSelectCallback, ""),
             TOVEK_FIELD(onSelectItem, ""));

// Input handling comes with the game UI subsystem.
void UIOrderedListNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIOrderedListNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIOrderedListNode_Destroy(Node*, GameContext*) {}
