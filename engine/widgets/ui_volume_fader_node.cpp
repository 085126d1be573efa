/*
 * A vertical decibel fader. The track maps to a 0..1 position, and LevelToPosition and
 * PositionToLevel convert between that position and dB, with 0 dB fixed at three quarters of the
 * travel. Every value change goes through UIVolumeFaderNode_SetValue, which clamps the value and
 * notifies three listeners in order. Update drives it from keys, a right-click reset and dragging,
 * with a Shift fine mode that moves relative to the drag start. Render draws the scale, groove,
 * cap and readout from the same travel.
 */
#include "engine/widgets/ui_volume_fader_node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "ui/font.h"
#include "ui/kit.h"

TOVEK_RECORD(UIVolumeFaderNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(valueDb, R"(gui:"true" min:"-60" max:"6")"),
             TOVEK_FIELD(minDb, R"(gui:"true" min:"-100" max:"0")"),
             TOVEK_FIELD(maxDb, R"(gui:"true" min:"0" max:"24")"),
             TOVEK_FIELD(defaultDb, R"(gui:"true" min:"-60" max:"6")"),
             TOVEK_FIELD(isDragging, ""),
             TOVEK_FIELD(fineMode, ""),
             TOVEK_FIELD(dragStartMouseY, ""),
             TOVEK_FIELD(dragStartValDb, ""),
             TOVEK_FIELD(userData, ""),
             TOVEK_FIELD(onChanged, ""),
             TOVEK_FIELD(onChangedCallback, ""),
             TOVEK_FIELD(onChange, ""));

namespace {

// The travel: bottom and top y, length and centre x.
struct Travel {
  float yb, yt, H, cx;
};
// Leaves 30 pixels at the bottom for the readout and 26 at the top for the label, and keeps the
// length at 40 or more. For the default 96x320 fader, H is 264.
Travel travel_of(Rectangle r) {
  Travel t;
  t.yb = r.y + r.height - 30;
  t.yt = r.y + 26;
  t.H = std::max(40.0f, t.yb - t.yt);
  t.cx = r.x + r.width * 0.5f;
  return t;
}

float pointer_position(const Travel& t, Vector2 p) {
  // Position 0 is the bottom and 1 the top, clamped between them; NaN gives 0.
  const float v = (t.yb - p.y) / t.H;
  return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
}

}  // namespace

float UIVolumeFaderNode_LevelToPosition(const UIVolumeFaderNode* f, float level) {
  // Below 0 dB the scale runs linearly from minDb at 0 to 0 dB at 0.75; above 0 dB it runs
  // linearly to maxDb at 1. With -60 and 6, -30 dB maps to 0.375 and 3 dB to 0.875. The early
  // returns also keep a zero minDb or maxDb out of the divisions.
  if (level <= f->minDb) return 0;
  if (level >= f->maxDb) return 1;
  if (level >= 0) return 0.75f + 0.25f * level / f->maxDb;
  return 0.75f * (1 - level / f->minDb);
}

float UIVolumeFaderNode_PositionToLevel(const UIVolumeFaderNode* f, float t) {
  // This inverts LevelToPosition: with the defaults, 0.875 gives 0.125 * 4 * 6 = 3 dB and 0.375
  // gives 0.5 * -60 = -30 dB.
  const float level = t >= 0.75f ? (t - 0.75f) * 4 * f->maxDb : (1 - t / 0.75f) * f->minDb;
  // The upper bound max(minDb, maxDb) keeps clamp's low bound at or below its high bound even if
  // maxDb is set under minDb.
  return std::clamp(level, f->minDb, std::max(f->minDb, f->maxDb));
}

void UIVolumeFaderNode_SetValue(UIVolumeFaderNode* f, float level, GameContext* ctx) {
  // NaN resolves to minDb. Changes of 0.0001 dB or less are dropped, so listeners hear only real
  // changes.
  const float v = std::isnan(level) ? f->minDb : std::clamp(level, f->minDb, std::max(f->minDb, f->maxDb));
  if (std::fabs(v - f->valueDb) <= 0.0001f) return;
  f->valueDb = v;
  // Listeners run in this order: the value_changed subject, then onChangedCallback, then onChange.
  if (f->onChanged.notify) f->onChanged.notify(&f->onChanged, f, EventValue{v}, ctx);
  if (f->onChangedCallback) f->onChangedCallback(f, ctx, f->valueDb);
  if (f->onChange) f->onChange(f, f->valueDb);
}

void UIVolumeFaderNode_Update(Node* node, GameContext* ctx, float) {
  ctx = UI_Context(node, ctx);
  auto* f = static_cast<UIVolumeFaderNode*>(node);
  if (!f->enabled) return;
  const Rectangle r = UI_ElementRect(f);
  const Travel tr = travel_of(r);
  const Vector2 p = UI_MousePosition(ctx);
  f->hovered = UI_PointInRect(p, r) && !UI_BlockedByOpenList(ctx, f, p);
  // Fine mode needs Shift plus either focus or an active drag. It is recomputed every frame, so
  // releasing Shift ends it at once.
  f->fineMode = UI_IsShiftDown(ctx) && (f->focused || f->isDragging);

  // Arrow keys step 0.5 dB, or 0.1 in fine mode, only while focused, not on the frame focus
  // arrives and not during a drag.
  if (f->focused && !f->justFocused && !f->isDragging) {
    const float step = f->fineMode ? 0.1f : 0.5f;
    if (UI_IsKeyPressedUp(ctx)) {
      UIVolumeFaderNode_SetValue(f, f->valueDb + step, ctx);
    } else if (UI_IsKeyPressedDown(ctx)) {
      UIVolumeFaderNode_SetValue(f, f->valueDb - step, ctx);
    }
  }
  // A right-click resets to defaultDb and returns, so a left press or drag in the same frame is
  // not handled.
  if (f->hovered && UI_IsRightMousePressed(ctx)) {
    UIVolumeFaderNode_SetValue(f, f->defaultDb, ctx);
    return;
  }
  if (f->hovered && UI_IsMousePressed(ctx)) {
    f->isDragging = true;
    f->dragStartMouseY = p.y;
    f->dragStartValDb = f->valueDb;
    // A normal press jumps the cap to the pointer. A fine press keeps the value and records the
    // start for relative movement.
    if (!f->fineMode) UIVolumeFaderNode_SetValue(f, UIVolumeFaderNode_PositionToLevel(f, pointer_position(tr, p)), ctx);
  }
  if (!f->isDragging) return;
  // The drag ends when the button is up or was released this frame, even if the pointer is still
  // over the fader.
  if (!UI_IsMouseDown(ctx) || UI_IsMouseReleased(ctx)) {
    f->isDragging = false;
    return;
  }
  if (f->fineMode) {
    // A fine drag moves the value by 15% of the dB range per full travel length from the drag
    // start; with -60..6 and H 264, 40 pixels up adds 40 / 264 * 66 * 0.15 = 1.5 dB.
    const float moved = (f->dragStartMouseY - p.y) / tr.H;
    UIVolumeFaderNode_SetValue(f, f->dragStartValDb + (f->maxDb - f->minDb) * moved * 0.15f, ctx);
  } else {
    UIVolumeFaderNode_SetValue(f, UIVolumeFaderNode_PositionToLevel(f, pointer_position(tr, p)), ctx);
  }
}

void UIVolumeFaderNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* f = static_cast<UIVolumeFaderNode*>(node);
  const Rectangle r = UI_ElementRect(f);
  const Travel tr = travel_of(r);
  const float cx = tr.cx;
  const Color amber{245, 158, 11, 255};
  const Color blue{96, 165, 250, 255};

  DrawRectangleRec(r, Color{24, 27, 34, 240});
  DrawRectangleLinesEx(r, 1, f->focused ? Color{110, 168, 254, 255} : Color{55, 62, 78, 255});
  if (f->focused) ui::DrawFocusRing(r);
  if (!f->label.empty()) ui::DrawTextStr(f->label, r.x + 8, r.y + 6, 12, Color{210, 218, 235, 255});

  char text[32];
  // Ticks are placed with the same mapping as the cap, and a tick equal to minDb is labelled -INF.
  // Ticks outside minDb..maxDb land at the ends, because LevelToPosition returns 0 or 1 for them.
  static constexpr float TICKS[] = {6, 0, -6, -12, -24, -36, -48, -60};
  for (float tick : TICKS) {
    const float y = tr.yb - tr.H * UIVolumeFaderNode_LevelToPosition(f, tick);
    const bool zero = std::fabs(tick) < 0.1f;
    const float len = zero ? 8.0f : 5.0f;
    const Color color = zero ? blue : Color{90, 98, 115, 255};
    DrawLineEx(Vector2{cx - 12 - len, y}, Vector2{cx - 12, y}, 1, color);
    DrawLineEx(Vector2{cx + 12, y}, Vector2{cx + 12 + len, y}, 1, color);
    if (zero) std::snprintf(text, sizeof text, "0");
    else if (tick == f->minDb) std::snprintf(text, sizeof text, "-INF");
    else if (tick > 0) std::snprintf(text, sizeof text, "+%.0f", tick);
    else std::snprintf(text, sizeof text, "%.0f", tick);
    const Vector2 size = ui::MeasureText(text, 9);
    ui::DrawText(text, cx - 15 - len - size.x, y - size.y / 2, 9, color);
  }

  const Rectangle groove{cx - 3, tr.yt, 6, tr.H};
  DrawRectangleRec(groove, Color{16, 18, 24, 255});
  DrawRectangleLinesEx(groove, 1, Color{45, 50, 64, 255});
  DrawLineEx(Vector2{cx, tr.yt}, Vector2{cx, tr.yb}, 1, Color{32, 36, 48, 255});

  // The cap is 65% of the width, up to 42 pixels; a 96-wide fader gives 42.
  const float w = std::min(0.65f * r.width, 42.0f);
  const float cy = tr.yb - tr.H * UIVolumeFaderNode_LevelToPosition(f, f->valueDb);
  const Rectangle cap{cx - w / 2, cy - 11, w, 22};
  DrawRectangleRec(cap, f->isDragging ? Color{45, 52, 68, 255}
                        : f->hovered  ? Color{38, 44, 58, 255}
                                      : Color{32, 37, 48, 255});
  DrawLineEx(Vector2{cap.x, cap.y}, Vector2{cap.x + w, cap.y}, 1, Color{90, 100, 125, 255});
  DrawLineEx(Vector2{cap.x, cap.y + 22}, Vector2{cap.x + w, cap.y + 22}, 1, Color{18, 20, 26, 255});
  DrawRectangleLinesEx(cap, 1, Color{75, 84, 105, 255});
  for (float gy : {cap.y + 4, cap.y + 18}) {
    DrawLineEx(Vector2{cap.x + 4, gy}, Vector2{cap.x + w - 4, gy}, 1, Color{55, 62, 78, 255});
  }
  // The centre mark is amber in fine mode, blue within 0.1 dB of defaultDb, and near white
  // otherwise.
  const Color mark = f->fineMode                                  ? amber
                     : std::fabs(f->valueDb - f->defaultDb) < 0.1f ? blue
                                                                  : Color{240, 245, 255, 255};
  DrawRectangleRec(Rectangle{cap.x + 2, cy - 1, w - 4, 2}, mark);

  const Rectangle box{r.x + 6, r.y + r.height - 24, r.width - 12, 18};
  DrawRectangleRec(box, Color{18, 20, 26, 255});
  DrawRectangleLinesEx(box, 1, Color{45, 52, 68, 255});
  // The readout shows FINE in fine mode and -INF dB within 0.1 dB of minDb.
  if (f->fineMode) std::snprintf(text, sizeof text, "FINE");
  else if (f->valueDb <= f->minDb + 0.1f) std::snprintf(text, sizeof text, "-INF dB");
  else if (f->valueDb > 0) std::snprintf(text, sizeof text, "+%.1f dB", f->valueDb);
  else std::snprintf(text, sizeof text, "%.1f dB", f->valueDb);
  const Vector2 size = ui::MeasureText(text, 11);
  ui::DrawText(text, box.x + (box.width - size.x) / 2, box.y + (box.height - size.y) / 2, 11,
               f->fineMode ? amber : Color{230, 235, 245, 255});
}

void UIVolumeFaderNode_Destroy(Node* node, GameContext*) {
  DestroySubject(&static_cast<UIVolumeFaderNode*>(node)->onChanged);
}

// --- Registry row -------------------------------------------------------------

namespace {

// Factory defaults: a -60 to +6 dB range starting at 0 dB, which is also the right-click reset
// value.
Node* factory_volumefader(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIVolumeFaderNode>(scene, "VolumeFader", WidgetType::VolumeFader, Vector2{96, 320});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "Master");
  node->valueDb = 0;
  node->minDb = -60;
  node->maxDb = 6;
  node->defaultDb = 0;
  node->update = UIVolumeFaderNode_Update;
  node->render = UIVolumeFaderNode_Render;
  node->onDestroy = UIVolumeFaderNode_Destroy;
  EventSubject_Init(&node->onChanged, node, "value_changed");
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_VOLUME_FADER_KEYWORDS[] = {"uivolumefader"};

}  // namespace

constexpr Node_KindHooks UI_VOLUME_FADER_NODE_KIND{
    .factory = factory_volumefader,
    .keywords = UI_VOLUME_FADER_KEYWORDS,
};
