#include "engine/render/trail_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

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

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_trail(Scene* scene, Node* parent) {
  auto* node = Kind_New<TrailNode>(scene, "Trail");
  if (!node) return nullptr;
  node->lifetime = 0.5f;
  node->width = 12;
  node->color = Color{255, 255, 255, 220};
  node->endColor = Color{255, 255, 255, 0};
  node->minDistance = 4;
  node->emitting = true;
  node->update = TrailNode_Update;
  node->render = TrailNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"trail"};

}  // namespace

constexpr Node_KindHooks TRAIL_NODE_KIND{
    .factory = factory_trail,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "TrailNode",
};
