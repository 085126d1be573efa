/*
 * Progress bar that only draws, since the factory sets a render hook but no update.
 * UIProgressBarNode_Fraction maps value into 0..1 of the min..max range.
 * UIProgressBarNode_FillRect turns that fraction into a fill inset 2 pixels from the frame,
 * growing rightward or upward. Render draws a dark background, the fill, a 1-pixel border and,
 * when showText is set, a rounded percentage. A horizontal bar puts the label inside the bar; a
 * vertical one puts it above.
 */
#include "engine/widgets/ui_progress_bar_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "ui/font.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Each field carries a tag string; value, minValue and maxValue have min and max bounds in theirs.
TOVEK_RECORD(UIProgressBarNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(fillColor, R"(gui:"true")"),
             TOVEK_FIELD(direction, R"(gui:"true")"),
             TOVEK_FIELD(showText, R"(gui:"true")"));

float UIProgressBarNode_Fraction(const UIProgressBarNode* bar) {
  // The divisor is floored at 0.0001 so equal min and max do not divide by zero. Example: value
  // 0.5 with range 0..1 gives 0.5; value 3 with range 3..3 gives 0 / 0.0001 = 0.
  const float t = (bar->value - bar->minValue) / std::max(bar->maxValue - bar->minValue, 0.0001f);
  // A NaN value gives 0; values outside the range are pinned to the ends, so value 2 with range
  // 0..1 shows full.
  return std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
}

Rectangle UIProgressBarNode_FillRect(const UIProgressBarNode* bar) {
  const Rectangle r = UI_ElementRect(bar);
  const float t = UIProgressBarNode_Fraction(bar);
  if (bar->direction == ProgressBarDirection::Vertical) {
    // A vertical fill grows up from the bottom inset. With height 100 and t 0.25, f = 96 * 0.25 =
    // 24 and the fill's top is r.y + 100 - 2 - 24.
    const float f = (r.height - 4) * t;
    return Rectangle{r.x + 2, r.y + r.height - 2 - f, r.width - 4, f};
  }
  return Rectangle{r.x + 2, r.y + 2, (r.width - 4) * t, r.height - 4};
}

void UIProgressBarNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* bar = static_cast<UIProgressBarNode*>(node);
  const Rectangle r = UI_ElementRect(bar);
  DrawRectangleRec(r, Color{24, 27, 34, 255});
  const float t = UIProgressBarNode_Fraction(bar);
  // The fill is skipped at 0 so no zero-size rectangle is drawn.
  if (t > 0) DrawRectangleRec(UIProgressBarNode_FillRect(bar), bar->fillColor);
  DrawRectangleLinesEx(r, 1, Color{62, 68, 82, 255});
  if (!bar->showText) return;
  // Rounded to the nearest whole percent: 0.456 shows 46%.
  const int percent = static_cast<int>(std::round(t * 100));
  const Color text_color{240, 242, 248, 255};
  // snprintf truncates a long label to fit the 320-byte buffer.
  char text[320];
  if (bar->direction == ProgressBarDirection::Horizontal) {
    if (!bar->label.empty()) {
      std::snprintf(text, sizeof text, "%s: %d%%", UI_TempCString(bar->label), percent);
    } else {
      std::snprintf(text, sizeof text, "%d%%", percent);
    }
    const float width = ui::MeasureText(text, 13).x;
    ui::DrawText(text, r.x + (r.width - width) / 2, r.y + (r.height - 13) / 2, 13, text_color);
    return;
  }
  // A vertical bar shows only the percent inside, at size 11, and draws the label centred 14
  // pixels above its top edge.
  std::snprintf(text, sizeof text, "%d%%", percent);
  ui::DrawText(text, r.x + (r.width - ui::MeasureText(text, 11).x) / 2, r.y + (r.height - 11) / 2, 11, text_color);
  if (!bar->label.empty()) {
    const char* label = UI_TempCString(bar->label);
    ui::DrawText(label, r.x + (r.width - ui::MeasureText(label, 11).x) / 2, r.y - 14, 11,
                 Color{170, 175, 190, 255});
  }
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_progress(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIProgressBarNode>(scene, "ProgressBar", WidgetType::ProgressBar, Vector2{360, 22});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Progress");
  // Defaults to a 0..1 range half filled, with a label and text shown.
  node->value = 0.5f;
  node->minValue = 0;
  node->maxValue = 1;
  node->fillColor = Color{16, 185, 129, 255};
  node->direction = ProgressBarDirection::Horizontal;
  node->showText = true;
  node->render = UIProgressBarNode_Render;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_PROGRESS_BAR_KEYWORDS[] = {"uiprogressbar"};

}  // namespace

constexpr Node_KindHooks UI_PROGRESS_BAR_NODE_KIND{
    .factory = factory_ui_progress,
    .keywords = UI_PROGRESS_BAR_KEYWORDS,
};
