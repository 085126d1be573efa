/*
 * Draws an XY plot of up to two point series in a plot area that UIXYPlotNode_PlotArea carves out
 * of the element. Update and Render both use that same area, so hover and drawing line up. Update
 * maps the pointer into data coordinates and marks the game's mouse as consumed. Render draws the
 * frame, legends, grid, both series, an optional crosshair with the stored readout, and the end
 * values of the axes. Destroy hands the point storage back to the node's allocator.
 */
#include "engine/widgets/ui_xy_plot_node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/base/numbers.h"
#include "engine/core/game.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"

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

namespace {

// The spans are floored at 0.0001, so a zero or inverted range never divides by zero. Points
// outside the range are clamped to the area's edge. Example: on x 0 .. 10 a point at 2.5 lands a
// quarter of the way across. Points are joined in stored order, so a single point draws only its
// dot, and only when showPoints is set.
void draw_series(const UIXYPlotNode* plot, const std::pmr::vector<Vector2>& points, Rectangle area, Color color) {
  const float sx = std::max(plot->xMax - plot->xMin, 0.0001f);
  const float sy = std::max(plot->yMax - plot->yMin, 0.0001f);
  Vector2 previous{};
  for (size_t i = 0; i < points.size(); ++i) {
    const Vector2 at{area.x + Float_ClampUnit((points[i].x - plot->xMin) / sx) * area.width,
                     area.y + (1 - Float_ClampUnit((points[i].y - plot->yMin) / sy)) * area.height};
    if (i > 0) DrawLineEx(previous, at, 2, color);
    if (plot->showPoints) DrawCircleV(at, 3, color);
    previous = at;
  }
}

void draw_legend(std::string_view name, float x, float y, Color color) {
  DrawRectangleRec(Rectangle{x, y + 3, 10, 8}, color);
  ui::DrawTextStr(name, x + 14, y, 12, color);
}

}  // namespace

// The area keeps 38 px on the left for the value labels, 10 px on the right and 20 px below.
// Example: a titled 380x180 element gives a 332x136 area. The isnan checks are needed because
// std::max(NaN, 40) returns NaN.
Rectangle UIXYPlotNode_PlotArea(const UIXYPlotNode* plot) {
  const Rectangle r = UI_ElementRect(plot);
  const float T = plot->title.empty() ? 6.0f : 24.0f;
  const float w = r.width - 48, h = r.height - T - 20;
  return Rectangle{r.x + 38, r.y + T, std::isnan(w) ? 40.0f : std::max(w, 40.0f),
                   std::isnan(h) ? 30.0f : std::max(h, 30.0f)};
}

// A disabled plot leaves hovered as it was. An open list over the pointer, or a pointer outside
// the view, clears hovered.
void UIXYPlotNode_Update(Node* node, GameContext* ctx, float) {
  ctx = UI_Context(node, ctx);
  auto* plot = static_cast<UIXYPlotNode*>(node);
  if (!plot->enabled) return;
  const Vector2 p = UI_MousePosition(ctx);
  if (UI_BlockedByOpenList(ctx, plot, p) || !UI_PointerInView(ctx)) {
    plot->hovered = false;
    return;
  }
  const Rectangle area = UIXYPlotNode_PlotArea(plot);
  plot->hovered = UI_PointInRect(p, area);
  if (!plot->hovered) return;
  if (ctx && ctx->game) ctx->game->uiMouseConsumed = true;
  // The y axis is flipped so the area's top reads yMax. Example: on x 0 .. 10, a pointer a quarter
  // of the way across gives 2.5.
  const float nx = Float_ClampUnit((p.x - area.x) / area.width);
  const float ny = Float_ClampUnit(1 - (p.y - area.y) / area.height);
  plot->hoveredDataPos = Vector2{plot->xMin + nx * (plot->xMax - plot->xMin), plot->yMin + ny * (plot->yMax - plot->yMin)};
}

void UIXYPlotNode_Render(Node* node, GameContext* ctx) {
  ctx = UI_Context(node, ctx);
  if (!IsWindowReady()) return;
  auto* plot = static_cast<UIXYPlotNode*>(node);
  const Rectangle r = UI_ElementRect(plot);
  const Rectangle A = UIXYPlotNode_PlotArea(plot);
  const Vector2 p = UI_MousePosition(ctx);

  DrawRectangleRec(r, Color{20, 22, 28, 255});
  DrawRectangleLinesEx(r, 1, Color{58, 64, 78, 255});
  if (!plot->title.empty()) ui::DrawTextStr(plot->title, r.x + 8, r.y + 4, 13, Color{200, 210, 228, 255});
  // A legend appears only for a series that has both points and a name, at 150 and 75 px from the
  // right edge.
  if (!plot->points.empty() && !plot->series1Name.empty()) {
    draw_legend(plot->series1Name, r.x + r.width - 150, r.y + 4, plot->lineColor);
  }
  if (!plot->secondaryPoints.empty() && !plot->series2Name.empty()) {
    draw_legend(plot->series2Name, r.x + r.width - 75, r.y + 4, plot->secondaryLineColor);
  }
  DrawRectangleRec(A, Color{14, 16, 20, 255});
  // The three lines in each direction split the area into quarters. A separate zero line is added
  // only when the y range strictly spans 0.
  if (plot->showGrid) {
    const float qx = A.width / 4, qy = A.height / 4;
    for (int k = 1; k <= 3; ++k) {
      DrawLineEx(Vector2{A.x + k * qx, A.y}, Vector2{A.x + k * qx, A.y + A.height}, 1, plot->gridColor);
    }
    for (int k = 1; k <= 3; ++k) {
      DrawLineEx(Vector2{A.x, A.y + k * qy}, Vector2{A.x + A.width, A.y + k * qy}, 1, plot->gridColor);
    }
    if (plot->yMin < 0 && 0 < plot->yMax) {
      const float y0 = A.y + (1 - (0 - plot->yMin) / (plot->yMax - plot->yMin)) * A.height;
      DrawLineEx(Vector2{A.x, y0}, Vector2{A.x + A.width, y0}, 1, Color{75, 82, 98, 255});
    }
  }
  draw_series(plot, plot->points, A, plot->lineColor);
  // The secondary series is drawn after the primary, so it lies on top where they cross.
  draw_series(plot, plot->secondaryPoints, A, plot->secondaryLineColor);

  char text[64];
  // The crosshair follows the current pointer, while the readout shows hoveredDataPos as it stood
  // after the last Update.
  if (plot->hovered && plot->showCrosshair) {
    const Color cross{250, 204, 21, 160};
    DrawLineEx(Vector2{p.x, A.y}, Vector2{p.x, A.y + A.height}, 1, cross);
    DrawLineEx(Vector2{A.x, p.y}, Vector2{A.x + A.width, p.y}, 1, cross);
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", plot->hoveredDataPos.x, plot->hoveredDataPos.y);
    ui::DrawText(text, A.x + 6, A.y + 4, 12, Color{250, 204, 21, 255});
  }
  // The border goes on after the series, so it covers lines clamped to the edges.
  DrawRectangleLinesEx(A, 1, Color{68, 74, 88, 255});

  const Color ends{140, 146, 160, 255};
  std::snprintf(text, sizeof text, "%.1f", plot->yMax);
  ui::DrawText(text, r.x + 4, A.y, 11, ends);
  std::snprintf(text, sizeof text, "%.1f", plot->yMin);
  ui::DrawText(text, r.x + 4, A.y + A.height - 12, 11, ends);
  std::snprintf(text, sizeof text, "%.1f", plot->xMin);
  ui::DrawText(text, A.x, A.y + A.height + 3, 11, ends);
  std::snprintf(text, sizeof text, "%.1f", plot->xMax);
  // The xMax label is right-aligned by measuring its text.
  ui::DrawText(text, A.x + A.width - ui::MeasureText(text, 11).x, A.y + A.height + 3, 11, ends);
  if (!plot->xLabel.empty()) {
    const float w = ui::MeasureTextStr(plot->xLabel, 11).x;
    ui::DrawTextStr(plot->xLabel, A.x + (A.width - w) / 2, A.y + A.height + 3, 11, Color{165, 172, 188, 255});
  }
}

// Swapping with empty vectors built on the same allocator frees their capacity, which clear would
// keep. Equal allocators are what make the pmr swap valid.
void UIXYPlotNode_Destroy(Node* node, GameContext*) {
  auto* plot = static_cast<UIXYPlotNode*>(node);
  std::pmr::vector<Vector2>(&plot->allocator).swap(plot->points);
  std::pmr::vector<Vector2>(&plot->allocator).swap(plot->secondaryPoints);
}

// --- Registry row -------------------------------------------------------------

namespace {

// Returns null when the element cannot be made. The defaults are a fixed -1.5 .. 1.5 by 0 .. 10
// range with the grid, points and crosshair on.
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

constexpr std::string_view UI_XY_PLOT_KEYWORDS[] = {"uixyplot"};

}  // namespace

// The registry row pairs the factory with its one keyword.
constexpr Node_KindHooks UI_XY_PLOT_NODE_KIND{
    .factory = factory_xyplot,
    .keywords = UI_XY_PLOT_KEYWORDS,
};
