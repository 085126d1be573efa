#include "engine/render/light_node.h"

TOVEK_ENUM(Light_Kind, TOVEK_MEMBER(Light_Kind, Point), TOVEK_MEMBER(Light_Kind, Spot))

TOVEK_RECORD(LightNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(kind, R"(gui:"true")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(energy, R"(gui:"true" min:"0" max:"8")"),
             TOVEK_FIELD(radius, R"(gui:"true" min:"1" max:"4000")"),
             TOVEK_FIELD(falloff, R"(gui:"true" min:"0.1" max:"8")"),
             TOVEK_FIELD(spread, R"(gui:"true" min:"1" max:"180")"),
             TOVEK_FIELD(shadows, R"(gui:"true")"));
