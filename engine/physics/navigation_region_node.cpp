#include "engine/physics/navigation_region_node.h"

#include "engine/core/node_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"

TOVEK_RECORD(NavigationRegionNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(size, R"(gui:"true" min:"16" max:"20000")"),
             TOVEK_FIELD(cellSize, R"(gui:"true" min:"2" max:"256")"),
             TOVEK_FIELD(usePhysics, R"(gui:"true")"),
             TOVEK_FIELD(useTileMaps, R"(gui:"true")"),
             TOVEK_FIELD(useLdtk, R"(gui:"true")"),
             TOVEK_FIELD(cells, ""),
             TOVEK_FIELD(blocked, ""),
             TOVEK_FIELD(baked, ""),
             TOVEK_FIELD(bakeVersion, ""),
             TOVEK_FIELD(bakedAt, ""));

// The node managers keep these nodes in a list of their own.
static const bool navigation_region_node_listed =
    (NodeManager_RegisterListKind(TypeId_Of<NavigationRegionNode>(), NodeManager_List::NavRegions), true);

// The grid outline comes with the navigation subsystem.
void NavigationRegionNode_DrawBounds(Node*, GameContext*) {}

// Baking the grid comes with the navigation subsystem.
void NavigationRegionNode_Ready(Node*, GameContext*) {}

// Freeing the baked grid comes with the navigation subsystem, which allocates it.
void NavigationRegionNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_nav_region(Scene* scene, Node* parent) {
  auto* node = Kind_New<NavigationRegionNode>(scene, "NavigationRegion");
  if (!node) return nullptr;
  node->size = Vector2{1280, 720};
  node->cellSize = 16;
  node->usePhysics = true;
  node->useTileMaps = true;
  node->useLdtk = true;
  node->renderable = true;
  node->drawBounds = NavigationRegionNode_DrawBounds;
  node->ready = NavigationRegionNode_Ready;
  node->onDestroy = NavigationRegionNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"navigation", "nav region", "navmesh", "pathfinding"};

}  // namespace

constexpr Node_KindHooks NAVIGATION_REGION_NODE_KIND{
    .factory = factory_nav_region,
    .keywords = KIND_KEYWORDS,
    .scriptTypeName = "NavigationRegionNode",
};
