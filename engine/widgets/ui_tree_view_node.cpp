#include "engine/widgets/ui_tree_view_node.h"

TOVEK_RECORD(UITreeViewNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(items, ""),
             TOVEK_FIELD(selectedId, R"(gui:"true" min:"-1" max:"1000")"),
             TOVEK_FIELD(scroll, ""),
             TOVEK_FIELD(itemHeight, R"(gui:"true" min:"16" max:"48")"),
             TOVEK_FIELD(onSelect, ""));

// Input handling comes with the game UI subsystem.
void UITreeViewNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UITreeViewNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UITreeViewNode_Destroy(Node*, GameContext*) {}
