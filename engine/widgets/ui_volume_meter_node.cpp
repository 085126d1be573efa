/*
 * Draws a segmented level meter: either a vertical column of one or two channels with clip lamps,
 * held peak lines and a dB scale, or a horizontal bar of the left level alone. Levels in dB are
 * mapped to 0 .. 1 by UIVolumeMeterNode_Fraction. On the vertical path Render captures new peaks
 * and clips into the node's VolumeMeterState, and Update ages them by the frame time so they fall
 * back. Levels are set from outside, for example by ReadBus copying a mixer bus's peaks. The
 * factory builds a vertical meter over -60 .. 3 dB with the right channel hidden.
 */
#include "engine/widgets/ui_volume_meter_node.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_element.h"
#include "engine/audio/mixer.h"
#include "ui/font.h"

// levelR's range reaches down to -120, below the -100 at which Render drops the right channel.
TOVEK_RECORD(UIVolumeMeterNode,
             TOVEK_BASE(UIElement),
             TOVEK_FIELD(label, R"(gui:"true")"),
             TOVEK_FIELD(levelL, R"(gui:"true" min:"-60" max:"3")"),
             TOVEK_FIELD(levelR, R"(gui:"true" min:"-120" max:"3")"),
             TOVEK_FIELD(minDb, R"(gui:"true" min:"-100" max:"0")"),
             TOVEK_FIELD(maxDb, R"(gui:"true" min:"0" max:"12")"),
             TOVEK_FIELD(orientation, R"(gui:"true")"),
             TOVEK_FIELD(state, ""),
             TOVEK_FIELD(userData, ""));

namespace {

// g is the segment's place on the meter from 0 to 1: g >= 0.9 takes the first color pair, 0.7 ..
// 0.9 the second, and the rest the third. lit picks the bright member of the pair. Example: the
// topmost of 24 vertical segments has g = 1 - 0.5/24 ≈ 0.979, so it takes the first pair.
Color segment_color(float g, bool lit) {
  if (g >= 0.9f) return lit ? Color{239, 68, 68, 255} : Color{55, 20, 20, 255};
  if (g >= 0.7f) return lit ? Color{245, 158, 11, 255} : Color{55, 40, 15, 255};
  return lit ? Color{16, 185, 129, 255} : Color{16, 45, 32, 255};
}

// While the hold timer is positive it only counts down. After that the peak falls by 0.45 of the
// range per second, floored at 0. Example: at dt 0.016 a peak drops 0.0072 per frame, so a
// full-scale peak needs about 2.2 s to reach 0.
void age_peak(float& peak, float& timer, float d) {
  if (timer > 0) timer -= d;
  else peak = std::max(0.0f, peak - 0.45f * d);
}

// The timer counts down only while the lamp is lit, and the lamp goes out once the timer reaches
// zero or below.
void age_clip(bool& clip, float& timer, float d) {
  if (!clip) return;
  timer -= d;
  if (timer <= 0) clip = false;
}

// A fraction of 0.98 or more lights the clip lamp. On the default -60 .. 3 dB range that is -60 +
// 0.98 * 63 ≈ 1.74 dB. A new higher peak replaces the held one and restarts its 1.2 s hold.
void capture(float a, float& peak, float& timer, bool& clip) {
  if (a >= 0.98f) clip = true;
  if (a > peak) {
    peak = a;
    timer = 1.2f;
  }
}

// Linear amplitude to decibels; silence reads -100 dB.
float amplitude_db(float amplitude) { return amplitude > 0.00001f ? 20 * std::log10(amplitude) : -100.0f; }

}  // namespace

// Example on -60 .. 3: 0 dB gives 60/63 ≈ 0.952, and -70 dB clamps to 0. When minDb equals maxDb,
// an equal level gives 0/0 = NaN, which reads 0; any other level gives an infinity that clamps to
// 0 or 1.
float UIVolumeMeterNode_Fraction(const UIVolumeMeterNode* meter, float level) {
  const float f = (level - meter->minDb) / (meter->maxDb - meter->minDb);
  return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, 1.0f);
}

// The first bus with a matching index wins. Silence is written as -100, which is not below -100,
// so the right channel stays shown.
bool UIVolumeMeterNode_ReadBus(UIVolumeMeterNode* meter, int64_t bus) {
  for (const Mixer_Bus_Info& info : Mixer_Buses()) {
    if (info.index != bus) continue;
    meter->levelL = amplitude_db(info.peakLeft);
    meter->levelR = amplitude_db(info.peakRight);
    return true;
  }
  return false;
}

// A dt of zero or less is taken as 0.016 s. A disabled meter freezes its peak and clip aging.
void UIVolumeMeterNode_Update(Node* node, GameContext*, float dt) {
  auto* meter = static_cast<UIVolumeMeterNode*>(node);
  if (!meter->enabled) return;
  const float d = dt > 0 ? dt : 0.016f;
  VolumeMeterState& st = meter->state;
  age_peak(st.peakL, st.peakHoldTimerL, d);
  age_peak(st.peakR, st.peakHoldTimerR, d);
  age_clip(st.clipL, st.clipHoldTimerL, d);
  age_clip(st.clipR, st.clipHoldTimerR, d);
}

void UIVolumeMeterNode_Render(Node* node, GameContext*) {
  if (!IsWindowReady()) return;
  auto* meter = static_cast<UIVolumeMeterNode*>(node);
  const Rectangle r = UI_ElementRect(meter);
  DrawRectangleRec(r, Color{20, 22, 28, 255});
  DrawRectangleLinesEx(r, 1, Color{50, 56, 70, 255});

  // 32 segments and 31 one-pixel gaps fill B, the width less 8 px on each side. Example: width 120
  // gives B = 104 and s = (104 - 31)/32 ≈ 2.28. This path returns before any peak or clip capture.
  if (meter->orientation == MeterOrientation::Horizontal) {
    const float B = std::max(r.width - 16, 40.0f);
    const float bh = std::max(r.height - 12, 12.0f);
    const float s = (B - 31) / 32;
    const float a = UIVolumeMeterNode_Fraction(meter, meter->levelL);
    for (int i = 0; i < 32; ++i) {
      const float g = (i + 0.5f) / 32;
      DrawRectangleRec(Rectangle{r.x + 8 + i * (s + 1), r.y + 6, s, bh}, segment_color(g, a >= g));
    }
    return;
  }

  // A label takes an 18 px band at the top; without one only 4 px are kept.
  const float L = meter->label.empty() ? 4.0f : 18.0f;
  if (!meter->label.empty()) ui::DrawTextStr(meter->label, r.x + 6, r.y + 4, 11, Color{200, 205, 220, 255});
  // H is the segment column height. Example: height 320 with a label gives 320 - 18 - 8 - 10 =
  // 284, and the column starts 10 px below the top of the 7 px lamp row.
  const float H = std::max(r.height - L - 8, 30.0f) - 10;
  const float y0 = r.y + L + 10;
  VolumeMeterState& st = meter->state;
  const float aL = UIVolumeMeterNode_Fraction(meter, meter->levelL);
  const float aR = UIVolumeMeterNode_Fraction(meter, meter->levelR);
  // Capture runs here, on the levels just mapped, so the held peaks and lamps follow what this
  // frame draws.
  capture(aL, st.peakL, st.peakHoldTimerL, st.clipL);
  capture(aR, st.peakR, st.peakHoldTimerR, st.clipR);

  // A right level of -100 or more draws a second channel. The two channels share W with a 4 px
  // gap, and 34 px stay free on the right for the scale.
  const bool stereo = meter->levelR >= -100;
  const float W = std::max(r.width - 34, 16.0f);
  const float w = stereo ? (W - 4) / 2 : W;
  // 24 segments and 23 one-pixel gaps fill H. Row 0 is at the top, so g falls as i rises.
  const float h = (H - 23) / 24;
  for (int k = 0; k < (stereo ? 2 : 1); ++k) {
    const float x = r.x + 6 + k * (w + 4);
    const bool clip = k == 0 ? st.clipL : st.clipR;
    const float a = k == 0 ? aL : aR;
    const float peak = k == 0 ? st.peakL : st.peakR;
    const Rectangle lamp{x, r.y + L, w, 7};
    DrawRectangleRec(lamp, clip ? Color{239, 68, 68, 255} : Color{70, 20, 20, 255});
    DrawRectangleLinesEx(lamp, 1, Color{100, 30, 30, 255});
    for (int i = 0; i < 24; ++i) {
      const float g = 1 - (i + 0.5f) / 24;
      DrawRectangleRec(Rectangle{x, y0 + i * (h + 1), w, h}, segment_color(g, a >= g));
    }
    // The held peak is drawn as a 2 px line at its height and is hidden below 0.02.
    if (peak > 0.02f) DrawRectangleRec(Rectangle{x, y0 + (1 - peak) * H - 1, w, 2}, Color{240, 248, 255, 255});
  }

  char text[16];
  // Each mark sits where Fraction puts it, so a mark outside minDb .. maxDb is clamped to an end
  // of the column. The 0 mark and positive marks take their own colors.
  static constexpr float MARKS[] = {3, 0, -6, -12, -24, -48};
  for (float mark : MARKS) {
    const bool zero = std::fabs(mark) < 0.1f;
    if (zero) std::snprintf(text, sizeof text, "0");
    else std::snprintf(text, sizeof text, "%.0f", mark);
    const Color color = zero ? Color{245, 158, 11, 255} : mark > 0 ? Color{239, 68, 68, 255} : Color{120, 130, 150, 255};
    ui::DrawText(text, r.x + r.width - 22, y0 + (1 - UIVolumeMeterNode_Fraction(meter, mark)) * H - 5, 9, color);
  }
}

void UIVolumeMeterNode_Destroy(Node*, GameContext*) {}

// --- Registry row -------------------------------------------------------------

namespace {

// Returns null when the element cannot be made. The label is copied into the node's own storage,
// and the left level starts at the bottom of the range.
Node* factory_volumemeter(Scene* scene, Node* parent) {
  auto* node = UIElement_New<UIVolumeMeterNode>(scene, "VolumeMeter", WidgetType::VolumeMeter, Vector2{120, 320});
  if (!node) return nullptr;
  node->label = Node_CopyString(node, "VU");
  node->levelL = -60;
  node->levelR = -120;
  node->minDb = -60;
  node->maxDb = 3;
  node->orientation = MeterOrientation::Vertical;
  node->update = UIVolumeMeterNode_Update;
  node->render = UIVolumeMeterNode_Render;
  node->onDestroy = UIVolumeMeterNode_Destroy;
  Kind_Place(scene, node, parent);
  return node;
}

constexpr std::string_view UI_VOLUME_METER_KEYWORDS[] = {"uivolumemeter"};

}  // namespace

// The registry row pairs the factory with its one keyword.
constexpr Node_KindHooks UI_VOLUME_METER_NODE_KIND{
    .factory = factory_volumemeter,
    .keywords = UI_VOLUME_METER_KEYWORDS,
};
