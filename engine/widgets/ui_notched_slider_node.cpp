/*
 * Implements the notched slider: a value between minValue and maxValue with evenly spaced notch
 * marks, optionally snapping to them. Every change goes through UINotchedSliderNode_SetValue,
 * which clamps, ignores moves of 0.0001 or less, and then reports the value and its nearest notch.
 * Update moves the value with the arrow keys, by one notch when snapping, or by a fraction of a
 * segment otherwise or with Shift held. It also drags the value to the pointer's place on the
 * track. Render draws a horizontal or vertical track with its marks, labels, handle and value
 * text. Segments and NotchOf hold the notch arithmetic the other parts share.
 */
#include "engine/widgets/ui_notched_slider_node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"
#include "ui/kit.h"

TOVEK_RECORD(UINotchedSliderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(value, R"(gui:"true")"),
             TOVEK_FIELD(minValue, R"(gui:"true")"),
             TOVEK_FIELD(maxValue, R"(gui:"true")"),
             TOVEK_FIELD(numNotches, R"(gui:"true" min:"2" max:"32")"),
             TOVEK_FIELD(notchLabels, ""),
             TOVEK_FIELD(snapToNotches, R"(gui:"true")"),
             TOVEK_FIELD(orientation, R"(gui:"true")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(fineMode, ""),
             TOVEK_FIELD(dragStartMouse, ""),
             TOVEK_FIELD(dragStartVal, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

namespace {

// The range is floored at 0.0001, so an empty or inverted range does not divide by zero. Example:
// range 0..4 with value 3 gives 0.75.
float fraction_of(const UINotchedSliderNode* s, float value) {
  const float t = (value - s->minValue) / std::max(s->maxValue - s->minValue, 0.0001f);
  return std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
}

void set_to_notch(UINotchedSliderNode* s, int64_t notch, GameContext* ctx) {
  const int64_t m = UINotchedSliderNode_Segments(s);
  // Notch k is k segments above minValue; for 0..4 with 4 segments, notch 3 gives 3.
  UINotchedSliderNode_SetValue(s, s->minValue + (s->maxValue - s->minValue) / (float)m * (float)notch, ctx);
}

// One notch text: its label when it has one, else the value in `fmt`.
const char* notch_text(const UINotchedSliderNode* s, bool fine, const char* fineFmt, const char* plainFmt,
                       char* buffer, size_t size) {
  // Fine mode always shows the number, even when a notch label exists.
  if (fine) {
    std::snprintf(buffer, size, fineFmt, s->value);
    return buffer;
  }
  // A label is used only when snapping and only if the nearest notch has one; a shorter
  // notchLabels falls back to the number.
  if (s->snapToNotches) {
    const int64_t k = UINotchedSliderNode_NotchOf(s, s->value);
    if (k < (int64_t)s->notchLabels.size()) {
      // The %.*s form prints the view by its length, so the label needs no terminating zero.
      std::snprintf(buffer, size, "%.*s", (int)s->notchLabels[k].size(), s->notchLabels[k].data());
      return buffer;
    }
  }
  std::snprintf(buffer, size, plainFmt, s->value);
  return buffer;
}

}  // namespace

int64_t UINotchedSliderNode_Segments(const UINotchedSliderNode* s) {
  // With 0, 1 or 2 notches this gives 1 segment; with 5 notches it gives 4.
  return s->numNotches < 3 ? 1 : s->numNotches - 1;
}

int64_t UINotchedSliderNode_NotchOf(const UINotchedSliderNode* s, float value) {
  // Rounds to the nearest mark. For 0..4 with 4 segments, value 2.6 gives 0.65 × 4 = 2.6, so notch
  // 3.
  return (int64_t)std::round(fraction_of(s, value) * (float)UINotchedSliderNode_Segments(s));
}

void UINotchedSliderNode_SetValue(UINotchedSliderNode* s, float value, GameContext* ctx) {
  // The upper bound is max(min, max), so an inverted range clamps everything to minValue and
  // std::clamp never gets lo > hi.
  float v = std::isnan(value) ? s->minValue : std::clamp(value, s->minValue, std::max(s->minValue, s->maxValue));
  // Moves of 0.0001 or less change nothing and report nothing, so a drag that holds still sends no
  // events.
  if (std::fabs(v - s->value) <= 0.0001f) return;
  s->value = v;
  if (s->onChanged.notify) s->onChanged.notify(&s->onChanged, s, EventValue{v}, ctx);
  // The event carries the value; both callbacks also receive the nearest notch, which they get
  // even when not snapping.
  const int64_t notch = UINotchedSliderNode_NotchOf(s, v);
  if (s->onChangedCallback) s->onChangedCallback(s, notch, ctx, s->value);
  if (s->onChange) s->onChange(s, notch, s->value);
}

void UINotchedSliderNode_Update(Node* node, GameContext* ctx, float) {
  ctx = UI_Context(node, ctx);
  auto* s = static_cast<UINotchedSliderNode*>(node);
  if (!s->enabled) return;
  const Rectangle r = UI_ElementRect(s);
  const Vector2 p = UI_MousePosition(ctx);
  s->hovered = UI_PointInRect(p, r) && !UI_BlockedByOpenList(ctx, s, p);
  // Fine mode lasts only while Shift is held and the slider is focused or being dragged.
  s->fineMode = UI_IsShiftDown(ctx) && (s->focused || s->isDragging);
  const int64_t m = UINotchedSliderNode_Segments(s);
  const bool horizontal = s->orientation != SliderOrientation::Vertical;

  // Keys are ignored while dragging and on the frame focus arrives. Left or Down decreases, and
  // decrease wins if both keys are pressed.
  if (s->focused && !s->justFocused && !s->isDragging) {
    const bool dec = horizontal ? UI_IsKeyPressedLeft(ctx) : UI_IsKeyPressedDown(ctx);
    const bool inc = !dec && (horizontal ? UI_IsKeyPressedRight(ctx) : UI_IsKeyPressedUp(ctx));
    if (dec || inc) {
      if (!s->snapToNotches || s->fineMode) {
        // A step is 20% of a segment, or 5% in fine mode; with range 0..4 and 4 segments, that is
        // 0.2 or 0.05.
        const float step = (s->fineMode ? 0.05f : 0.2f) * (s->maxValue - s->minValue) / (float)m;
        UINotchedSliderNode_SetValue(s, dec ? s->value - step : s->value + step, ctx);
      } else {
        const int64_t k = UINotchedSliderNode_NotchOf(s, s->value);
        // Moves one notch from the nearest one, within 0..m. At value 2.6 (notch 3), Right goes to
        // notch 4.
        set_to_notch(s, dec ? std::max<int64_t>(k - 1, 0) : std::min(k + 1, m), ctx);
      }
    }
  }

  if (s->hovered && UI_IsMousePressed(ctx)) {
    s->isDragging = true;
    s->dragStartMouse = p;
    s->dragStartVal = s->value;
  }
  if (!s->isDragging) return;
  // The drag ends when the button is up or was released this frame, and that frame does not set
  // the value.
  if (!UI_IsMouseDown(ctx) || UI_IsMouseReleased(ctx)) {
    s->isDragging = false;
    return;
  }
  // The pointer is measured between margins of 24 on each end, with the span floored at 10. A
  // vertical slider counts up from the bottom. Example: r.x 0, width 360, p.x 180 gives 156 / 312
  // = 0.5, so 2 on 0..4.
  float t = horizontal ? (p.x - (r.x + 24)) / std::max(r.width - 48, 10.0f)
                       : ((r.y + r.height - 24) - p.y) / std::max(r.height - 48, 10.0f);
  t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
  // Snaps to the nearest of the m + 1 marks: t 0.6 with m 4 gives round(2.4) / 4 = 0.5.
  if (s->snapToNotches && !s->fineMode) t = std::round(t * (float)m) / (float)m;
  UINotchedSliderNode_SetValue(s, s->minValue + t * (s->maxValue - s->minValue), ctx);
}

void UINotchedSliderNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* s = static_cast<UINotchedSliderNode*>(node);
  const Rectangle r = UI_ElementRect(s);
  const int64_t m = UINotchedSliderNode_Segments(s);
  const float ratio = fraction_of(s, s->value);
  // -1 means no notch is highlighted when the slider does not snap.
  const int64_t selected = s->snapToNotches ? UINotchedSliderNode_NotchOf(s, s->value) : -1;
  // A label takes 16 above the track; without one, the track moves up.
  const float lh = s->label.empty() ? 0.0f : 16.0f;
  const Color amber{245, 158, 11, 255};
  const Color blue{96, 165, 250, 255};
  const Color labelColor{215, 222, 238, 255};
  const Color handleFill = s->isDragging ? Color{45, 52, 68, 255}
                           : s->hovered  ? Color{38, 44, 58, 255}
                                         : Color{32, 37, 48, 255};
  // Fine mode's amber outline takes precedence over the hover, drag and focus outline.
  const Color handleOutline = s->fineMode                                   ? amber
                              : (s->hovered || s->isDragging || s->focused) ? Color{110, 168, 254, 255}
                                                                            : Color{75, 84, 105, 255};
  const Color handleLine = s->fineMode ? amber : blue;
  const Color trackFill{22, 25, 33, 255};
  const Color trackOutline{55, 62, 78, 255};
  const Color valueFill = s->fineMode ? Color{245, 158, 11, 220} : Color{59, 130, 246, 200};
  const auto notch_color = [&](int64_t i) { return i == selected ? blue : Color{80, 88, 105, 255}; };
  const auto notch_label = [&](int64_t i, float x, float y, bool centred) {
    if (i >= (int64_t)s->notchLabels.size()) return;
    const std::string_view text = s->notchLabels[i];
    const float w = centred ? ui::MeasureTextStr(text, 9).x : 0.0f;
    ui::DrawTextStr(text, x - w / 2, y, 9, notch_color(i));
  };
  char buffer[64];

  if (s->orientation != SliderOrientation::Vertical) {
    const char* value_text = notch_text(s, s->fineMode, "FINE: %.2f", "%.1f", buffer, sizeof buffer);
    const float vw = ui::MeasureText(value_text, 11).x;
    ui::DrawText(value_text, r.x + r.width - vw - 2, r.y + 2, 11, s->fineMode ? amber : blue);
    if (!s->label.empty()) ui::DrawTextStr(s->label, r.x + 2, r.y + 2, 12, labelColor);
    const float W = std::max(30.0f, r.width - 24);
    const Rectangle track{r.x + 12, r.y + lh + 10, W, 6};
    DrawRectangleRec(track, trackFill);
    DrawRectangleLinesEx(track, 1, trackOutline);
    if (ratio > 0) DrawRectangleRec(Rectangle{track.x + 1, track.y + 1, ratio * W, 4}, valueFill);
    for (int64_t i = 0; i <= m; ++i) {
      // Mark i sits i/m of the way along the track; m is at least 1, so this never divides by
      // zero.
      const float x = track.x + (float)i / (float)m * W;
      const bool sel = i == selected;
      DrawLineEx(Vector2{x, track.y + 8}, Vector2{x, track.y + 8 + (sel ? 9.0f : 6.0f)}, sel ? 1.5f : 1.0f,
                 notch_color(i));
      notch_label(i, x, track.y + 18, true);
    }
    const float hx = track.x + ratio * W;
    const Rectangle handle{hx - 9, track.y - 6, 18, 18};
    DrawRectangleRec(handle, handleFill);
    DrawRectangleLinesEx(handle, 1, handleOutline);
    DrawLineEx(Vector2{hx, handle.y + 3}, Vector2{hx, handle.y + 15}, 2, handleLine);
  } else {
    if (!s->label.empty()) ui::DrawTextStr(s->label, r.x + 2, r.y + 2, 11, labelColor);
    const float x0 = r.x + 0.4f * r.width;
    const float top = r.y + lh + 14;
    const float L = std::max(30.0f, r.height - lh - 46);
    const Rectangle track{x0, top, 6, L};
    DrawRectangleRec(track, trackFill);
    DrawRectangleLinesEx(track, 1, trackOutline);
    // The vertical fill grows upward from the track's bottom end.
    if (ratio > 0) DrawRectangleRec(Rectangle{x0 + 1, top + L - ratio * L, 4, ratio * L}, valueFill);
    for (int64_t i = 0; i <= m; ++i) {
      const float y = top + L - (float)i / (float)m * L;
      const bool sel = i == selected;
      DrawLineEx(Vector2{x0 + 8, y}, Vector2{x0 + 8 + (sel ? 9.0f : 6.0f), y}, sel ? 1.5f : 1.0f, notch_color(i));
      notch_label(i, x0 + 20, y - 5, false);
    }
    const float hy = top + L - ratio * L;
    const Rectangle handle{x0 - 6, hy - 9, 18, 18};
    DrawRectangleRec(handle, handleFill);
    DrawRectangleLinesEx(handle, 1, handleOutline);
    DrawLineEx(Vector2{x0 - 3, hy}, Vector2{x0 + 9, hy}, 2, handleLine);
    // The vertical value text shows one fewer decimal than the horizontal one.
    const char* value_text = notch_text(s, s->fineMode, "FINE: %.1f", "%.0f", buffer, sizeof buffer);
    const float vw = ui::MeasureText(value_text, 10).x;
    ui::DrawText(value_text, r.x + (r.width - vw) * 0.5f, r.y + r.height - 14, 10, labelColor);
  }
  if (s->focused) ui::DrawFocusRing(r);
}

void UINotchedSliderNode_Destroy(Node* node, GameContext*) {
  auto* s = static_cast<UINotchedSliderNode*>(node);
  // An empty vector on the node's allocator releases the label list's storage.
  std::pmr::vector<std::string_view>(&s->allocator).swap(s->notchLabels);
  DestroySubject(&s->onChanged);
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_notchedslider(Scene* scene, Node* parent) {
  // Five notches over 0..4 put each notch on a whole number.
  auto* node = UIElement_New<UINotchedSliderNode>(scene, "NotchedSlider", WidgetType::NotchedSlider, Vector2{360, 48});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Detents");
  node->value = 0;
  node->minValue = 0;
  node->maxValue = 4;
  node->numNotches = 5;
  node->snapToNotches = true;
  node->orientation = SliderOrientation::Horizontal;
  node->update = UINotchedSliderNode_Update;
  node->render = UINotchedSliderNode_Render;
  node->onDestroy = UINotchedSliderNode_Destroy;
  // Named "value_changed"; the destroy procedure tears the subject down.
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_NOTCHED_SLIDER_KEYWORDS[] = {"uinotchedslider"};

}  // namespace

constexpr Node_KindHooks UI_NOTCHED_SLIDER_NODE_KIND{
    .factory = factory_notchedslider,
    .keywords = UI_NOTCHED_SLIDER_KEYWORDS,
};
