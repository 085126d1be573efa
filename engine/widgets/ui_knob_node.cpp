/*
 * A rotary knob holding a value between minValue and maxValue. Left and Right move it while the
 * knob is focused, and dragging moves it by the vertical pointer distance from where the drag
 * began. Every change goes through change_to, which reports it in a fixed order.
 * UIKnobNode_GetGeometry sizes the dial from the element rectangle, and Render draws it with a
 * 270-degree arc and a pointer line. The value text below is printed through a user format that is
 * validated first.
 */
#include "engine/widgets/ui_knob_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

TOVEK_RECORD(UIKnobNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"0" max:"100")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"1" max:"1000")"),
             TOVEK_FIELD(defaultValue, R"(gui:"true")"),
             TOVEK_FIELD(format, ""),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(dragStartMouse, ""),
             TOVEK_FIELD(dragStartVal, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

namespace {

// Stores a changed value and reports it: onChange, onChangedCallback, then the event.
void change_to(UIKnobNode* knob, float v, GameContext* ctx) {
  // An unchanged value, such as one already clamped at a limit, is not reported again.
  if (v == knob->value) return;
  knob->value = v;
  if (knob->onChange) knob->onChange(knob);
  if (knob->onChangedCallback) knob->onChangedCallback(knob, ctx, knob->value);
  Notify(&knob->onChanged, knob, EventValue{knob->value}, ctx);
}

// Whether the format prints one floating-point value safely: any text, "%%",
// and exactly one conversion of f, F, e, E, g, G, a or A with flags, width and
// precision given as digits.
bool float_format_ok(std::string_view format) {
  // "%5.1f%%" passes, "%%" alone fails with no conversion, and "%d", "%lf" or "%*f" fail on their
  // conversion letter. A trailing lone '%' also fails.
  int conversions = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    if (++i < format.size() && format[i] == '%') continue;
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) ++i;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    if (i < format.size() && format[i] == '.') {
      ++i;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
    }
    if (i >= format.size() || std::string_view("fFeEgGaA").find(format[i]) == std::string_view::npos) return false;
    ++conversions;
  }
  return conversions == 1;
}

// Raylib's own left-button release (the knob reads no test field for it).
bool device_released() { return IsWindowReady() && IsMouseButtonReleased(MOUSE_BUTTON_LEFT); }

}  // namespace

void UIKnobNode_Update(Node* node, GameContext* ctx, float) {
  auto* knob = static_cast<UIKnobNode*>(node);
  if (!knob->enabled) return;
  const float range = knob->maxValue - knob->minValue;
  const bool shift = UI_IsShiftDown(ctx);
  // Keys are ignored in the frame focus arrived and during a drag. A step is 5% of the range, or
  // 1% with Shift, so 5 or 1 on 0 to 100.
  if (knob->focused && !knob->justFocused && !knob->isDragging) {
    const float step = range * (shift ? 0.01f : 0.05f);
    float v = knob->value;
    if (UI_IsKeyPressedLeft(ctx)) v -= step;
    else if (UI_IsKeyPressedRight(ctx)) v += step;
    // This runs every focused frame, but change_to reports nothing unless a key changed the value.
    change_to(knob, std::clamp(v, knob->minValue, knob->maxValue), ctx);
  }
  const Vector2 p = UI_MousePosition(ctx);
  knob->hovered = UI_PointInRect(p, UI_ElementRect(knob));
  // A press anywhere on the element starts a drag, saving the pointer and value it starts from.
  if (knob->hovered && UI_IsMousePressed(ctx)) {
    knob->isDragging = true;
    knob->dragStartMouse = p;
    knob->dragStartVal = knob->value;
  }
  if (!knob->isDragging) return;
  // The release frame ends the drag without applying that frame's movement.
  if (device_released()) {
    knob->isDragging = false;
    return;
  }
  const float k = shift ? 0.005f : 0.02f;
  // Moving up raises the value by 2% of the range per unit, or 0.5% with Shift. On 0 to 100,
  // starting at 50, 10 units up gives 50 + 100*10*0.02 = 70, clamped to the range.
  const float v = knob->dragStartVal + range * (knob->dragStartMouse.y - p.y) * k;
  change_to(knob, std::clamp(v, knob->minValue, knob->maxValue), ctx);
}

void UIKnobNode_FormatValue(const UIKnobNode* knob, char* out, size_t size) {
  // A format that fails the check falls back to "%.1f".
  const char* format = float_format_ok(knob->format) ? UI_TempCString(knob->format) : "%.1f";
  // The pattern was checked above to print exactly one double.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(out, size, format, static_cast<double>(knob->value));
#pragma GCC diagnostic pop
}

UIKnobNode_Geometry UIKnobNode_GetGeometry(const UIKnobNode* knob) {
  const Rectangle e = UI_ElementRect(knob);
  UIKnobNode_Geometry g;
  // The max guards a zero range. The ratio is clamped to 0 to 1, and NaN becomes 0.
  g.ratio = std::clamp((knob->value - knob->minValue) / std::max(knob->maxValue - knob->minValue, 0.0001f), 0.0f, 1.0f);
  if (std::isnan(g.ratio)) g.ratio = 0;
  // The dial's diameter is the height left after 16 for a label, 14 for the value text and 4 of
  // gap. It is never below 16 and never above the width. For the default 64x80 with a label: 46,
  // giving radius 23, inner radius 20 and body radius 14.
  const float d = std::min(e.width, std::max(16.0f, e.height - (knob->label.empty() ? 0.0f : 16.0f) - 14 - 4));
  g.centre = Vector2{e.x + e.width * 0.5f, e.y + d * 0.5f};
  g.radius = d * 0.5f;
  g.innerRadius = g.radius - std::max(0.1f * g.radius, 3.0f);
  g.bodyRadius = std::max(8.0f, g.innerRadius - std::max(0.2f * g.radius, 6.0f));
  return g;
}

void UIKnobNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* knob = static_cast<UIKnobNode*>(node);
  const UIKnobNode_Geometry g = UIKnobNode_GetGeometry(knob);
  const Vector2 c = g.centre;
  // The track runs from 135 to 405 degrees, bottom-left clockwise to bottom-right. The value arc
  // covers 270*ratio of it.
  DrawRing(c, g.innerRadius, g.radius, 135, 405, 36, Color{48, 54, 68, 255});
  // Under half a percent no value arc is drawn.
  if (g.ratio > 0.005f) {
    const Color ring = knob->isDragging                   ? Color{96, 165, 250, 255}
                       : knob->hovered || knob->focused ? Color{80, 150, 250, 255}
                                                        : Color{59, 130, 246, 255};
    DrawRing(c, g.innerRadius - 0.5f, g.radius + 0.5f, 135, 135 + 270 * g.ratio, 36, ring);
  }
  DrawCircleV(c, g.bodyRadius, Color{32, 36, 46, 255});
  DrawCircleLines(static_cast<int>(std::round(c.x)), static_cast<int>(std::round(c.y)), g.bodyRadius,
                  knob->focused ? Color{110, 168, 254, 255} : Color{60, 66, 82, 255});
  if (knob->focused) {
    ui::DrawFocusRing(Rectangle{c.x - g.radius - 2, c.y - g.radius - 2, 2 * g.radius + 4, 2 * g.radius + 4});
  }
  const float a = (135 + 270 * g.ratio) * DEG2RAD;
  const Vector2 dir{std::cos(a), std::sin(a)};
  // The pointer line runs from a quarter of rp out to rp, at the same angle as the arc's end.
  const float rp = g.bodyRadius - 3;
  DrawLineEx(Vector2{c.x + dir.x * rp * 0.25f, c.y + dir.y * rp * 0.25f}, Vector2{c.x + dir.x * rp, c.y + dir.y * rp}, 2.5f,
             WHITE);
  char text[128];
  UIKnobNode_FormatValue(knob, text, sizeof text);
  // The value text sits 4 below the dial, with the label 16 below that.
  const float ty = c.y + g.radius + 4;
  ui::DrawText(text, c.x - ui::MeasureText(text, 13).x * 0.5f, ty, 13, Color{230, 235, 245, 255});
  if (!knob->label.empty()) {
    const char* label = UI_TempCString(knob->label);
    ui::DrawText(label, c.x - ui::MeasureText(label, 14).x * 0.5f, ty + 16, 14, Color{210, 215, 228, 255});
  }
}

// Destroying the knob releases its onChanged subject, which the factory set up.
void UIKnobNode_Destroy(Node* node, GameContext*) { DestroySubject(&static_cast<UIKnobNode*>(node)->onChanged); }

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_knob(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIKnobNode>(scene, "Knob", WidgetType::Knob, Vector2{64, 80});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Volume");
  node->value = 50;
  node->minValue = 0;
  node->maxValue = 100;
  node->defaultValue = 50;
  node->format = Node_CopyString(node, "%.1f");
  node->update = UIKnobNode_Update;
  node->render = UIKnobNode_Render;
  node->onDestroy = UIKnobNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_KNOB_KEYWORDS[] = {"uiknob"};

}  // namespace

constexpr Node_KindHooks UI_KNOB_NODE_KIND{
    .factory = factory_knob,
    .keywords = UI_KNOB_KEYWORDS,
};
