#include "engine/physics/navigation_region_node.h"

#include "engine/core/node_manager.h"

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
