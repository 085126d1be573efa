/*
 * Slider with a track, a value box and an optional reset button, all placed by
 * UISliderNode_GetLayout, which both Update and Render call. Every change to value passes through
 * UISliderNode_SetValue, which clamps, rounds when isInteger is set, drops changes of 0.0001 or
 * less, and then raises the event and callback. Update checks input in a fixed order: reset, text
 * editing, arrow keys, clicks, then dragging. An earlier branch that returns stops the later ones
 * for that frame. isDragging, isEditingText, editBuffer and fineModeActive are set by Update and
 * read by Render.
 */
#include "engine/widgets/ui_slider_node.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/widgets/ui_widget_support.h"
#include "engine/base/numbers.h"
#include "ui/font.h"
#include "ui/kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Each field carries a tag string; the editable numbers carry min and max bounds in theirs.
TOVEK_RECORD(UISliderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true" min:"-1000" max:"1000")"),
             TOVEK_FIELD(minValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(maxValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(defaultValue, R"(gui:"true" min:"-10000" max:"10000")"),
             TOVEK_FIELD(fineScale, R"(gui:"true" min:"0.01" max:"0.5")"),
             TOVEK_FIELD(isInteger, R"(gui:"true")"),
             TOVEK_FIELD(showResetButton, R"(gui:"true")"),
             TOVEK_FIELD(labelWidth, R"(gui:"true" min:"0" max:"300")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(isEditingText, ""),
             TOVEK_FIELD(fineModeActive, ""),
             TOVEK_FIELD(dragLastMouseX, ""),
             TOVEK_FIELD(editBuffer, ""),
             TOVEK_FIELD(editLen, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""));

UISliderNode_Layout UISliderNode_GetLayout(const UISliderNode* slider) {
  const Rectangle e = UI_ElementRect(slider);
  const float lw = slider->label.empty() ? 0 : slider->labelWidth;
  const float rw = slider->showResetButton ? 22 : 0;
  const float gap = slider->showResetButton ? 8 : 4;
  UISliderNode_Layout layout;
  // Layout example with width 360, label width 110 and the reset button on: the track is 360 - 110
  // - 64 - 22 - 8 = 156 wide, never under 36. The 64-pixel value box follows 4 pixels after the
  // track, and the 22-pixel reset button follows 4 pixels after the box.
  layout.track = Rectangle{e.x + lw, e.y + 1, std::max(e.width - lw - 64 - rw - gap, 36.0f), std::max(e.height - 2, 14.0f)};
  layout.valueBox = Rectangle{layout.track.x + layout.track.width + 4, e.y, 64, std::max(e.height, 16.0f)};
  layout.resetButton = Rectangle{layout.valueBox.x + 64 + 4, e.y, 22, std::max(e.height, 16.0f)};
  return layout;
}

void UISliderNode_SetValue(UISliderNode* slider, float value, GameContext* ctx) {
  // A NaN input becomes minValue; anything else is limited to minValue..maxValue.
  float v = std::isnan(value) ? slider->minValue : std::clamp(value, slider->minValue, slider->maxValue);
  if (slider->isInteger) v = std::round(v);
  // Written as !(a > b) so a NaN difference also counts as no change. Small changes raise no
  // event.
  if (!(std::fabs(v - slider->value) > 0.0001f)) return;
  slider->value = v;
  Notify(&slider->onChanged, slider, EventValue{v}, ctx);
  // The callback gets the stored value, after clamping and rounding.
  if (slider->onChangedCallback) slider->onChangedCallback(slider, ctx, slider->value);
}

void UISliderNode_BeginTextEdit(UISliderNode* slider) {
  slider->isEditingText = true;
  slider->isDragging = false;
  // Seeds the edit buffer with the current value as shown: a whole number, or two decimals.
  int n = slider->isInteger
              ? std::snprintf(slider->editBuffer, sizeof slider->editBuffer, "%d", Float_ToInt32Saturated(std::round(slider->value)))
              : std::snprintf(slider->editBuffer, sizeof slider->editBuffer, "%.2f", static_cast<double>(slider->value));
  // snprintf returns the untruncated length or a negative number on error, so the length is
  // clamped into the buffer.
  slider->editLen = std::clamp<int64_t>(n, 0, sizeof slider->editBuffer - 1);
}

void UISliderNode_CommitTextEdit(UISliderNode* slider, GameContext* ctx) {
  slider->isEditingText = false;
  const auto len = std::clamp<int64_t>(slider->editLen, 0, sizeof slider->editBuffer - 1);
  // Committing an empty buffer leaves the value unchanged.
  if (len == 0) return;
  const std::string text(slider->editBuffer, static_cast<size_t>(len));
  char* end = nullptr;
  const double parsed = std::strtod(text.c_str(), &end);
  // The whole text must parse: "1.5x", "-" or "." leave the value unchanged.
  if (end == text.c_str() || *end != '\0') return;
  // The parsed number still goes through SetValue, so out-of-range input is clamped.
  UISliderNode_SetValue(slider, Float_Narrow(parsed), ctx);
}

namespace {

bool control_down() { return IsWindowReady() && (IsKeyDown(KEY_LEFT_CONTROL) || IsKeyDown(KEY_RIGHT_CONTROL)); }

float value_at(const UISliderNode* slider, const Rectangle& track, float x) {
  // Maps a pointer x to a value: track x 110, width 156 and pointer x 188 give fraction 0.5, so
  // min + 0.5 * range; points past either end pin to min or max.
  return slider->minValue + std::clamp((x - track.x) / track.width, 0.0f, 1.0f) * (slider->maxValue - slider->minValue);
}

// The slider's pointer test: inside the element, and with a game and no test
// input the raw pointer must lie on the game's canvas.
bool slider_hovered(const UISliderNode* slider, GameContext* ctx, Vector2 p) {
  if (!UI_PointInRect(p, UI_ElementRect(slider))) return false;
  if (UI_TestInput(ctx)) return true;
  return IsWindowReady() && UI_PointerInView(ctx);
}

// Typing into the value box.
void edit_text(UISliderNode* slider, GameContext* ctx, Rectangle valueBox, Vector2 p) {
  // Escape leaves editing without applying the typed text.
  if (UI_IsKeyPressedEscape(ctx)) {
    slider->isEditingText = false;
    return;
  }
  // Enter, or a press anywhere outside the value box, applies the typed text.
  if (UI_IsKeyPressedEnter(ctx) || (UI_IsMousePressed(ctx) && !UI_PointInRect(p, valueBox))) {
    UISliderNode_CommitTextEdit(slider, ctx);
    return;
  }
  // Backspace removes one character per press.
  if (UI_IsKeyPressedBackspace(ctx) && slider->editLen > 0) slider->editBuffer[--slider->editLen] = '\0';
  // Drains every character typed this frame. Only digits, '-' and '.' are kept, up to 63
  // characters; the rest is left to strtod on commit.
  for (int c = UI_NextTypedChar(ctx); c != 0; c = UI_NextTypedChar(ctx)) {
    const bool accepted = (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!accepted || slider->editLen >= 63) continue;
    slider->editBuffer[slider->editLen++] = static_cast<char>(c);
    slider->editBuffer[slider->editLen] = '\0';
  }
}

}  // namespace

void UISliderNode_Update(Node* node, GameContext* ctx, float) {
  auto* slider = static_cast<UISliderNode*>(node);
  if (!slider->enabled) return;
  const Vector2 p = UI_MousePosition(ctx);
  // An open list over the pointer blocks all slider input, including keys, for this frame.
  if (UI_BlockedByOpenList(ctx, slider, p)) {
    slider->hovered = false;
    return;
  }
  const UISliderNode_Layout layout = UISliderNode_GetLayout(slider);
  const Rectangle& track = layout.track;
  slider->hovered = slider_hovered(slider, ctx, p);
  const bool shift = UI_IsShiftDown(ctx);
  // Fine mode is on while Shift is held and the slider is being dragged or hovered.
  slider->fineModeActive = shift && (slider->isDragging || slider->hovered);
  if (slider->hovered) UI_ConsumeMouse(ctx);

  // A left press on the reset button, or a right press on the track, restores defaultValue and
  // ends any drag or edit.
  const bool reset_click = slider->showResetButton && UI_PointInRect(p, layout.resetButton) && UI_IsMousePressed(ctx);
  if (reset_click || (UI_PointInRect(p, track) && UI_IsRightMousePressed(ctx))) {
    slider->isDragging = false;
    slider->isEditingText = false;
    UISliderNode_SetValue(slider, slider->defaultValue, ctx);
    return;
  }
  // While editing, typing takes all input; the keys and drag below are not read.
  if (slider->isEditingText) {
    edit_text(slider, ctx, layout.valueBox, p);
    return;
  }
  if (slider->focused && !slider->justFocused) {
    const float range = slider->maxValue - slider->minValue;
    // Arrow steps are 5% of the range, or 1% with Shift. Integer sliders round the step to at
    // least 1: range 0..10 gives 0.5, which rounds to 1.
    float step = (shift ? 0.01f : 0.05f) * range;
    if (slider->isInteger) step = std::max(std::round(step), 1.0f);
    if (UI_IsKeyPressedLeft(ctx)) UISliderNode_SetValue(slider, slider->value - step, ctx);
    else if (UI_IsKeyPressedRight(ctx)) UISliderNode_SetValue(slider, slider->value + step, ctx);
    // Enter on a focused slider opens text editing on the current value.
    if (UI_IsKeyPressedEnter(ctx)) {
      UISliderNode_BeginTextEdit(slider);
      return;
    }
  }
  if (UI_IsMousePressed(ctx)) {
    // A press on the value box, or Ctrl plus a press on the track, opens text editing instead of
    // dragging.
    if (UI_PointInRect(p, layout.valueBox) || (control_down() && UI_PointInRect(p, track))) {
      UISliderNode_BeginTextEdit(slider);
      return;
    }
    if (UI_PointInRect(p, track)) {
      slider->isDragging = true;
      slider->dragLastMouseX = p.x;
      // With Shift, a press does not jump to the pointer; the drag then moves relative to the
      // current value.
      if (!shift) UISliderNode_SetValue(slider, value_at(slider, track, p.x), ctx);
    }
  }
  if (!slider->isDragging) return;
  // The drag ends when the button is no longer down or has just been released.
  if (!UI_IsMouseDown(ctx) || UI_IsMouseReleased(ctx)) {
    slider->isDragging = false;
    return;
  }
  const float previous = slider->dragLastMouseX;
  slider->dragLastMouseX = p.x;
  // No horizontal motion since last frame means no change.
  if (!(std::fabs(p.x - previous) > 0.0001f)) return;
  if (!shift) {
    UISliderNode_SetValue(slider, value_at(slider, track, p.x), ctx);
  } else {
    // A fine drag moves by the pointer's share of the track times the range times fineScale. 10
    // pixels on a 156-pixel track over 0..1 with fineScale 0.1 adds about 0.0064.
    const float moved = (p.x - previous) / track.width * (slider->maxValue - slider->minValue) * slider->fineScale;
    UISliderNode_SetValue(slider, slider->value + moved, ctx);
  }
}

void UISliderNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* slider = static_cast<UISliderNode*>(node);
  ui::GetTheme();
  const ui::Theme& theme = ui::activeTheme;
  const Rectangle e = UI_ElementRect(slider);
  const UISliderNode_Layout layout = UISliderNode_GetLayout(slider);
  const Rectangle& t = layout.track;
  const Rectangle& v = layout.valueBox;
  const bool fine = slider->fineModeActive;
  if (!slider->label.empty()) {
    ui::DrawText(UI_TempCString(slider->label), e.x + 2, e.y + (e.height - 18) * 0.5f, 18, theme.bodyTextColor);
  }
  const Color track_border = fine ? theme.warningColor
                             : slider->hovered || slider->isDragging || slider->focused ? theme.focusColor
                                                                                          : theme.outlineColor;
  ui::DrawThemeRect(theme.fieldColor, track_border, t, theme.smallRadius, -1);
  const float ratio =
      std::clamp((slider->value - slider->minValue) / std::max(slider->maxValue - slider->minValue, 0.0001f), 0.0f, 1.0f);
  // The fill width is the value's share of the inner track, at least 1 pixel wide before scaling.
  const float width = std::max(t.width - 4, 1.0f) * ratio;
  if (width > 0) {
    ui::DrawThemeRect(fine ? theme.warningColor : theme.primaryColor, Color{}, Rectangle{t.x + 2, t.y + 2, width, t.height - 4},
                      theme.smallRadius, -1);
  }
  // The 8-pixel handle follows the fill's end but is kept between the track's left inset and 10
  // pixels short of its right edge.
  const float hx = std::min(t.x + t.width - 10, std::max(t.x + 2, t.x + 2 + width - 4));
  ui::DrawThemeRect(theme.bodyTextColor, Color{}, Rectangle{hx, t.y + 1, 8, t.height - 2}, theme.smallRadius, -1);
  if (fine) ui::DrawText("FINE", t.x + 6, t.y + (t.height - 12) * 0.5f, 12, Color{255, 235, 180, 255});
  if (slider->focused) ui::DrawFocusRing(t);

  ui::DrawThemeRect(slider->isEditingText ? theme.fieldFocusedColor : theme.trackColor,
                    slider->isEditingText ? theme.focusColor : theme.outlineColor, v, theme.smallRadius, -1);
  char text[80];
  if (slider->isEditingText) {
    const auto len = std::clamp<int64_t>(slider->editLen, 0, sizeof slider->editBuffer - 1);
    // While editing, the typed text is shown with a trailing '|' as a cursor.
    std::snprintf(text, sizeof text, "%.*s|", static_cast<int>(len), slider->editBuffer);
  } else if (slider->isInteger) {
    std::snprintf(text, sizeof text, "%d", Float_ToInt32Saturated(std::round(slider->value)));
  } else {
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(slider->value));
  }
  const float ty = e.y + (v.height - 14) * 0.5f;
  // Text is centred in the 64-pixel value box, and the reset "R" uses the same vertical position.
  ui::DrawText(text, v.x + (64 - ui::MeasureText(text, 14).x) * 0.5f, ty, 14, theme.bodyTextColor);
  if (slider->showResetButton) {
    // The reset button is highlighted once the value is more than 0.001 away from defaultValue.
    const bool away = std::fabs(slider->value - slider->defaultValue) > 0.001f;
    ui::DrawThemeRect(away ? theme.trackHoverColor : theme.trackColor, away ? theme.focusColor : theme.outlineColor,
                      layout.resetButton, theme.smallRadius, -1);
    ui::DrawText("R", layout.resetButton.x + 7, ty, 14, away ? theme.bodyTextColor : theme.dimTextColor);
  }
}

void UISliderNode_Destroy(Node* node, GameContext*) { DestroySubject(&static_cast<UISliderNode*>(node)->onChanged); }

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_ui_slider(Scene* scene, Node* parent) {
  // Default slider: 360 x 28, range 0..1, value and default 0.5, fine drags at one tenth speed,
  // reset button shown.
  auto* node = UIElement_New<UISliderNode>(scene, "Slider", WidgetType::Slider, Vector2{360, 28});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Value");
  node->value = 0.5f;
  node->minValue = 0;
  node->maxValue = 1;
  node->defaultValue = 0.5f;
  node->fineScale = 0.1f;
  node->isInteger = false;
  node->showResetButton = true;
  node->labelWidth = 110;
  node->isDragging = false;
  node->isEditingText = false;
  node->fineModeActive = false;
  node->editLen = 0;
  node->update = UISliderNode_Update;
  node->render = UISliderNode_Render;
  node->onDestroy = UISliderNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_SLIDER_KEYWORDS[] = {"uislider"};

}  // namespace

constexpr Node_KindHooks UI_SLIDER_NODE_KIND{
    .factory = factory_ui_slider,
    .keywords = UI_SLIDER_KEYWORDS,
};
