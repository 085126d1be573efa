/*
 * Registers the light node with the engine. The enum and record reflection expose its kind and six
 * lighting fields to the editor within the ranges shown. The registry row creates a light by
 * keyword with point-light defaults.
 */
#include "engine/render/light_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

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

// --- Registry row -------------------------------------------------------------

namespace {

// Returns null when Kind_New fails, before any field is touched. The defaults are filled in before
// Kind_Place, so the node is placed already configured: a point light of radius 256, falloff 2 and
// a 35-degree spread that casts shadows.
Node* factory_light(Scene* scene, Node* parent) {
  auto* node = Kind_New<LightNode>(scene, "Light");
  if (!node) return nullptr;
  node->kind = Light_Kind::Point;
  node->color = Color{255, 236, 200, 255};
  node->energy = 1;
  node->radius = 256;
  node->falloff = 2;
  node->spread = 35;
  node->shadows = true;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view LIGHT_KEYWORDS[] = {"light", "pointlight", "spotlight"};

}  // namespace

constexpr Node_KindHooks LIGHT_NODE_KIND{
    .factory = factory_light,
    .keywords = LIGHT_KEYWORDS,
    .scriptTypeName = "LightNode",
};
