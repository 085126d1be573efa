#include "engine/widgets/ui_button_node.h"

TOVEK_RECORD(UIButtonNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(text, R"(gui:"true")"),
             TOVEK_FIELD(fontSize, R"(gui:"true" min:"8" max:"48")"),
             TOVEK_FIELD(icon, R"(gui:"true")"),
             TOVEK_FIELD(iconSize, R"(gui:"true" min:"0" max:"64")"),
             TOVEK_FIELD(normalColor, R"(gui:"true")"),
             TOVEK_FIELD(hoverColor, R"(gui:"true")"),
             TOVEK_FIELD(pressedColor, R"(gui:"true")"),
             TOVEK_FIELD(borderColor, R"(gui:"true")"),
             TOVEK_FIELD(textColor, R"(gui:"true")"),
             TOVEK_FIELD(align, R"(gui:"true")"),
             TOVEK_FIELD(isPressed, ""),
             TOVEK_FIELD(wasClicked, ""),
             TOVEK_FIELD(onClick, ""),
             TOVEK_FIELD(onClickCallback, ""));

// Input handling comes with the game UI subsystem.
void UIButtonNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIButtonNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIButtonNode_Destroy(Node*, GameContext*) {}
