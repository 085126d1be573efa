#include "engine/widgets/ui_xy_plot_node.h"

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
