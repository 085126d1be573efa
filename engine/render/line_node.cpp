#include "engine/render/line_node.h"

TOVEK_RECORD(LineNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(points, ""),
             TOVEK_FIELD(width, R"(gui:"true" min:"0.5" max:"100")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(closed, R"(gui:"true")"),
             TOVEK_FIELD(rounded, R"(gui:"true")"));

// Drawing comes with the line renderer.
void LineNode_Render(Node*, GameContext*) {}
