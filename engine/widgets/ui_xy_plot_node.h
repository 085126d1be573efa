#pragma once
// The XY plot widget: up to two series of points over axes.

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/widgets/ui_element.h"

struct UIXYPlotNode : UIElement {
  std::string_view title;
  std::string_view xLabel;
  std::string_view yLabel;  // carried, not drawn
  std::string_view series1Name;
  std::string_view series2Name;
  std::pmr::vector<Vector2> points{&allocator};
  std::pmr::vector<Vector2> secondaryPoints{&allocator};
  float xMin = 0;
  float xMax = 0;
  float yMin = 0;
  float yMax = 0;
  bool autoScaleX = false;
  bool autoScaleY = false;
  bool showGrid = false;
  bool showPoints = false;
  bool showCrosshair = false;
  Color lineColor{};
  Color secondaryLineColor{};
  Color gridColor{};
  Vector2 hoveredDataPos{};  // data coordinates under the pointer
};
TOVEK_DECLARE_TYPE(UIXYPlotNode);

// The plot area inside the element: below the title band, right of the
// labels of the value ends.
Rectangle UIXYPlotNode_PlotArea(const UIXYPlotNode* plot);
void UIXYPlotNode_Update(Node* node, GameContext* ctx, float dt);
void UIXYPlotNode_Render(Node* node, GameContext* ctx);
void UIXYPlotNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks UI_XY_PLOT_NODE_KIND;
