#include "engine/render/path_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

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

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_path(Scene* scene, Node* parent) {
  auto* node = Kind_New<PathNode>(scene, "Path");
  if (!node) return nullptr;
  try {
    node->points.push_back(Path_Point{Vector2{-100, 0}, Vector2{0, 0}, Vector2{50, -60}});
    node->points.push_back(Path_Point{Vector2{100, 0}, Vector2{-50, -60}, Vector2{0, 0}});
  } catch (const std::bad_alloc&) {
  }
  node->bakeInterval = 6;
  node->color = Color{125, 211, 252, 255};
  node->bakeAlloc = node->baked.get_allocator().resource();
  node->render = PathNode_Render;
  node->onDestroy = PathNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"path", "curve", "bezier", "route", "rail"};

}  // namespace

constexpr Node_KindHooks PATH_NODE_KIND{
    .factory = factory_path,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WritePath,
    .readBlock = SceneBlock_ReadPath,
    .scriptTypeName = "PathNode",
};
