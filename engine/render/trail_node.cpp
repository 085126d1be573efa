#include "engine/render/trail_node.h"

TOVEK_RECORD(TrailNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(lifetime, R"(gui:"true" min:"0.05" max:"10")"),
             TOVEK_FIELD(width, R"(gui:"true" min:"0.5" max:"200")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(endColor, R"(gui:"true")"),
             TOVEK_FIELD(minDistance, R"(gui:"true" min:"0.5" max:"100")"),
             TOVEK_FIELD(emitting, R"(gui:"true")"),
             TOVEK_FIELD(trail, ""));

// Recording and ageing points come with the trail renderer.
void TrailNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the trail renderer.
void TrailNode_Render(Node*, GameContext*) {}
