#include "engine/render/path_node.h"

TOVEK_RECORD(Path_Point, TOVEK_FIELD(pos, ""), TOVEK_FIELD(in_, ""), TOVEK_FIELD(out, ""));

TOVEK_RECORD(PathNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(points, ""),
             TOVEK_FIELD(closed, R"(gui:"true")"),
             TOVEK_FIELD(bakeInterval, R"(gui:"true" min:"1" max:"64")"),
             TOVEK_FIELD(lineWidth, R"(gui:"true" min:"0" max:"64")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(baked, ""),
             TOVEK_FIELD(bakedLen, ""),
             TOVEK_FIELD(bakedHash, ""),
             TOVEK_FIELD(bakeAlloc, ""));

// Drawing comes with the path subsystem.
void PathNode_Render(Node*, GameContext*) {}

void PathNode_Destroy(Node* node, GameContext*) {
  auto* path = static_cast<PathNode*>(node);
  // Swapping with empty lists of the same allocator hands the memory back.
  std::pmr::vector<Vector2> baked(path->baked.get_allocator());
  std::pmr::vector<float> bakedLen(path->bakedLen.get_allocator());
  path->baked.swap(baked);
  path->bakedLen.swap(bakedLen);
  path->bakedHash = 0;
}
