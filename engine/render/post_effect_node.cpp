#include "engine/render/post_effect_node.h"

TOVEK_RECORD(PostEffectNode, TOVEK_BASE(Node));
