#include "engine/widgets/ui_xy_plot_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"

TOVEK_RECORD(UIXYPlotNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(title, ""),
             TOVEK_FIELD(xLabel, ""),
             TOVEK_FIELD(yLabel, ""),
             TOVEK_FIELD(series1Name, ""),
             TOVEK_FIELD(series2Name, ""),
             TOVEK_FIELD(points, ""),
             TOVEK_FIELD(secondaryPoints, ""),
             TOVEK_FIELD(xMin, R"(gui:"true")"),
             TOVEK_FIELD(xMax, R"(gui:"true")"),
             TOVEK_FIELD(yMin, R"(gui:"true")"),
             TOVEK_FIELD(yMax, R"(gui:"true")"),
             TOVEK_FIELD(autoScaleX, R"(gui:"true")"),
             TOVEK_FIELD(autoScaleY, R"(gui:"true")"),
             TOVEK_FIELD(showGrid, R"(gui:"true")"),
             TOVEK_FIELD(showPoints, R"(gui:"true")"),
             TOVEK_FIELD(showCrosshair, R"(gui:"true")"),
             TOVEK_FIELD(lineColor, R"(gui:"true")"),
             TOVEK_FIELD(secondaryLineColor, R"(gui:"true")"),
             TOVEK_FIELD(gridColor, R"(gui:"true")"),
             TOVEK_FIELD(hoveredDataPos, ""));

// Input handling comes with the game UI subsystem.
void UIXYPlotNode_Update(Node*, GameContext*, float) {}

// Drawing comes with the game UI subsystem.
void UIXYPlotNode_Render(Node*, GameContext*) {}

// Releasing what the widget holds comes with the game UI subsystem.
void UIXYPlotNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_xyplot(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIXYPlotNode>(scene, "Plot", WidgetType::XYPlot, Vector2{380, 180});
  if (!node) return nullptr;
  node->title = Node_CopyString(node, "Signal vs Time");
  node->xLabel = Node_CopyString(node, "X Axis");
  node->series1Name = Node_CopyString(node, "Series A");
  node->series2Name = Node_CopyString(node, "Series B");
  node->xMin = 0;
  node->xMax = 10;
  node->yMin = -1.5f;
  node->yMax = 1.5f;
  node->autoScaleX = false;
  node->autoScaleY = false;
  node->showGrid = true;
  node->showPoints = true;
  node->showCrosshair = true;
  node->lineColor = Color{59, 130, 246, 255};
  node->secondaryLineColor = Color{245, 158, 11, 255};
  node->gridColor = Color{40, 44, 55, 255};
  node->update = UIXYPlotNode_Update;
  node->render = UIXYPlotNode_Render;
  node->onDestroy = UIXYPlotNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"uixyplot"};

}  // namespace

constexpr Node_KindHooks UI_XY_PLOT_NODE_KIND{
    .factory = factory_xyplot,
    .keywords = KIND_KEYWORDS,
};
