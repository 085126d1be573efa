/*
 * Draws a polyline node and connects it to the engine. Reflection exposes its points and style,
 * the registry row creates it with a 120-unit horizontal default, and the scene-file block saves
 * and loads its points as a "points" array. The factory installs LineNode_Render as the node's
 * render hook.
 */
#include "engine/render/line_node.h"

#include <algorithm>
#include <cmath>

#include "engine/base/arena.h"
#include "engine/core/game_context.h"
#include "engine/render/visual_support.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

TOVEK_RECORD(LineNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(points, ""),
             TOVEK_FIELD(width, R"(gui:"true" min:"0.5" max:"100")"),
             TOVEK_FIELD(color, R"(gui:"true")"),
             TOVEK_FIELD(closed, R"(gui:"true")"),
             TOVEK_FIELD(rounded, R"(gui:"true")"));

// Each point is moved to world space and every segment is drawn with one thickness: width times
// the larger absolute scale. Example: width 4 with scale (1,3) gives 12. `closed` adds the
// last-to-first segment, and `rounded` puts a circle of half the thickness on every point to fill
// joints and caps.
void LineNode_Render(Node* node, GameContext*) {
  auto* line = static_cast<LineNode*>(node);
  size_t n = line->points.size();
  if (n < 2 || !Game_HasWindow()) return;
  float thickness = line->width * std::max(std::fabs(line->globalScale.x), std::fabs(line->globalScale.y));
  std::pmr::vector<Vector2> world(Temp_Allocator());
  world.reserve(n);
  for (Vector2 p : line->points) world.push_back(Visual_LocalToWorld(line, p));
  for (size_t i = 0; i + 1 < n; ++i) DrawLineEx(world[i], world[i + 1], thickness, line->color);
  if (line->closed) DrawLineEx(world[n - 1], world[0], thickness, line->color);
  if (line->rounded) {
    for (Vector2 p : world) DrawCircleV(p, thickness / 2, line->color);
  }
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_line(Scene* scene, Node* parent) {
  auto* node = Kind_New<LineNode>(scene, "Line");
  if (!node) return nullptr;
  // An allocation failure leaves fewer default points. The node is still made, and with under two
  // points it draws nothing.
  try {
    node->points.push_back(Vector2{-60, 0});
    node->points.push_back(Vector2{60, 0});
  } catch (const std::bad_alloc&) {
  }
  node->width = 4;
  node->color = KIND_WHITE;
  node->rounded = true;
  node->render = LineNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view LINE_KEYWORDS[] = {"line", "line2d"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "points": the line's points.

namespace {

// Writes the points as one JSON array of vectors separated by ", ".
void write_line(Json_Writer* w, Node* node, bool* first) {
  auto* line = static_cast<LineNode*>(node);
  Json_Key(w, "points", first);
  w->builder.push_back('[');
  for (size_t i = 0; i < line->points.size(); ++i) {
    if (i > 0) w->builder.append(", ");
    Json_Vec2(w, line->points[i]);
  }
  w->builder.push_back(']');
}

void read_line(Node* node, const JsonValue* record, GameContext*) {
  auto* line = static_cast<LineNode*>(node);
  const JsonValue* list = sj_arr(record, "points");
  // Without a "points" array the line keeps its current points; with one, they are replaced.
  if (!list) return;
  try {
    line->points.clear();
    for (const JsonValue& item : *list) {
      // Entries that are not arrays of at least two items are skipped, and items past the second
      // are ignored.
      if (item.kind != JsonKind::Array || item.count < 2) continue;
      line->points.push_back(Vector2{Float_Narrow(sb_number_at(&item, 0)), Float_Narrow(sb_number_at(&item, 1))});
    }
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

constexpr Node_KindHooks LINE_NODE_KIND{
    .factory = factory_line,
    .keywords = LINE_KEYWORDS,
    .writeBlock = write_line,
    .readBlock = read_line,
    .scriptTypeName = "LineNode",
};
