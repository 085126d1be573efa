// The key curve editor: a popup giving one property key a cubic timing curve
// for the segment to the next key, by dragging its two control points or
// picking a preset.

#include <algorithm>
#include <cmath>
#include <iterator>

#include "editor/drive/test_drive.h"
#include "editor/panels/animation_panel_parts.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/skeleton/timing_curve.h"
#include "engine/sprites/animation_tracks.h"

namespace {

// A named preset; points holds the two control points as x1, y1, x2, y2, the same layout as
// key->curve.
struct Curve_Preset {
  const char* name;
  float points[4];
};

// Six presets, laid out three to a row by the button loop further down (i % 3).
constexpr Curve_Preset PRESETS[] = {
    {"Ease In", {0.42f, 0, 1, 1}},         {"Ease Out", {0, 0, 0.58f, 1}},        {"Ease In Out", {0.42f, 0, 0.58f, 1}},
    {"Back Out", {0.34f, 1.56f, 0.64f, 1}}, {"Anticipate", {0.36f, -0.4f, 0.66f, 1}}, {"Snap", {0.9f, 0, 0.1f, 1}},
};

// Canvas geometry in pixels. UNIT pixels span one unit of time or value, and ZERO_Y is value 0
// measured from the canvas top, so value 1 sits at 50 and the canvas keeps 50 pixels above 1 and
// below 0 for overshooting curves.
constexpr float CANVAS_W = 220, CANVAS_H = 320, ZERO_Y = 270, UNIT = 220;
// The value range a dragged handle may take, matching those 50-pixel margins (about -0.227 to
// 1.227), so a handle never leaves the canvas vertically.
constexpr float LOW = -50.0f / 220.0f, HIGH = 1 + 50.0f / 220.0f;

// The control points a key without a curve starts from, by its ease's name.
void default_points(Ease ease, float out[4]) {
  // An ease index past the table falls back to the linear name. After that, only prefixes of the
  // name choose the points.
  const std::string_view name = int(ease) < EASE_COUNT ? EASE_NAMES[int(ease)] : "linear";
  // Points on the diagonal give a straight line. Any name matching none of the prefixes below,
  // such as the linear one, keeps them.
  float p[4] = {0.25f, 0.25f, 0.75f, 0.75f};
  // "in_out" must be tested before "in_" because it also starts with "in_".
  if (name.starts_with("in_out")) p[0] = 0.42f, p[1] = 0, p[2] = 0.58f, p[3] = 1;
  else if (name.starts_with("in_")) p[0] = 0.42f, p[1] = 0, p[2] = 1, p[3] = 1;
  else if (name.starts_with("out_")) p[0] = 0, p[1] = 0, p[2] = 0.58f, p[3] = 1;
  std::copy(p, p + 4, out);
}

// Looks up the key the popup was opened for, by curveEdit's track index and frame, and gives null
// when the animation, the track or the key is gone. The loop does not break, so if several keys
// fall within TRACK_KEY_EPSILON the last one is returned.
Track_Key* requested_key(Animation* animation) {
  if (!animation || curveEdit.trackIndex < 0 || curveEdit.trackIndex >= int64_t(animation->tracks.size())) return nullptr;
  Property_Track& track = animation->tracks[size_t(curveEdit.trackIndex)];
  Track_Key* found = nullptr;
  for (Track_Key& key : track.keys) {
    if (std::fabs(key.frame - curveEdit.keyFrame) < TRACK_KEY_EPSILON) found = &key;
  }
  return found;
}

// Kept across frames because the mouse leaves a handle's 8-pixel pick radius as soon as it moves
// faster than the handle.
int dragging = 0;  // 0 none, 1 the first control point, 2 the second

}  // namespace

void CurveEditor_Render(EditorState* state, Animation* animation) {
  if (curveEdit.open) {
    ImGui::OpenPopup("##curve_editor");
    curveEdit.open = false;
  }
  // A closed popup drops any drag, so no handle index carries over into the next opening.
  if (!ImGui::BeginPopup("##curve_editor")) {
    dragging = 0;
    return;
  }
  Track_Key* key = requested_key(animation);
  // The key vanished while the popup was open, so the popup closes itself.
  if (!key) {
    dragging = 0;
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  const std::string easeName = int(key->ease) < EASE_COUNT ? EASE_NAMES[int(key->ease)] : "linear";
  // Frames are shown 1-based.
  UI_PanelTitle(ANIM_ICON_BEZIER, Text_Format("Curve from frame %d to the next key", int(key->frame) + 1), "", 0);
  if (!key->hasCurve)
    UI_DimText(Text_Format("Easing: %s - drag a handle or pick a preset for a custom curve.", easeName.c_str()));

  const ImVec2 c = ImGui::GetCursorScreenPos();
  ImGui::InvisibleButton("##curve_canvas", ImVec2(CANVAS_W, CANVAS_H));
  Drive_Item("anim.curve-canvas");
  const bool activated = ImGui::IsItemActivated();
  const bool held = ImGui::IsItemActive();
  // Maps curve space (t to the right, v upward) to screen space; for example (0.5, 1) lands at
  // (c.x + 110, c.y + 50).
  const auto at = [&](float t, float v) { return ImVec2(c.x + UNIT * t, c.y + ZERO_Y - UNIT * v); };
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(c, ImVec2(c.x + CANVAS_W, c.y + CANVAS_H), anim_line(0.03f), 4);
  list->AddRect(at(0, 1), at(1, 0), anim_line(0.12f), 0, 0, 1);
  for (int i = 1; i < 4; ++i) {
    const float q = float(i) / 4;
    list->AddLine(at(q, 0), at(q, 1), anim_line(0.05f), 1);
    list->AddLine(at(0, q), at(1, q), anim_line(0.05f), 1);
  }

  // The frame's working copy of the points: the stored curve, or the ease's default points when
  // the key has no curve.
  float points[4];
  if (key->hasCurve) std::copy(key->curve, key->curve + 4, points);
  else default_points(key->ease, points);

  // The handle under the mouse.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const ImVec2 p1 = at(points[0], points[1]), p2 = at(points[2], points[3]);
  int under = 0;
  // Handle 1 is tested first, so where the two handles overlap it is the one picked.
  if (std::hypot(mouse.x - p1.x, mouse.y - p1.y) < 8) under = 1;
  else if (std::hypot(mouse.x - p2.x, mouse.y - p2.y) < 8) under = 2;
  // Only a press that starts on a handle begins a drag. Undo is recorded once, before the first
  // change. A key without a curve takes the default points first, so the drag starts from the
  // shape that was shown.
  if (activated && under != 0) {
    dragging = under;
    Editor_RecordUndo(state, "Key curve");
    if (!key->hasCurve) {
      std::copy(points, points + 4, key->curve);
      key->hasCurve = true;
    }
  }
  if (held && dragging != 0) {
    // Time is clamped to 0..1 and value to LOW..HIGH. For example, a mouse 20 pixels above the
    // canvas gives (270 + 20) / 220 ≈ 1.32, which is clamped to about 1.227.
    const float x = std::clamp((mouse.x - c.x) / UNIT, 0.0f, 1.0f);
    const float y = std::clamp((c.y + ZERO_Y - mouse.y) / UNIT, LOW, HIGH);
    key->curve[(dragging - 1) * 2] = x;
    key->curve[(dragging - 1) * 2 + 1] = y;
    // Copied back so that the lines drawn this frame already show the moved handle.
    std::copy(key->curve, key->curve + 4, points);
  }
  // Releasing the mouse anywhere ends the drag.
  if (!held) dragging = 0;

  if (key->hasCurve) {
    list->AddLine(at(0, 0), at(points[0], points[1]), ImGui::GetColorU32(UI_TEXT_DIM), 1);
    list->AddLine(at(1, 1), at(points[2], points[3]), ImGui::GetColorU32(UI_TEXT_DIM), 1);
  }
  ImVec2 line[49];
  line[0] = at(0, 0);
  for (int i = 1; i <= 48; ++i) {
    const float t = float(i) / 48;
    // Without a curve the line samples the ease itself, not the default points, so it shows the
    // easing the key really uses. There are 48 uniform steps in t.
    const float v = key->hasCurve ? Curve_Eval(points[0], points[1], points[2], points[3], t) : Ease_Apply(key->ease, t);
    line[i] = at(t, v);
  }
  list->AddPolyline(line, 49, ImGui::GetColorU32(UI_ACCENT), ImDrawFlags_None, 2);
  // The handles are drawn after the curve so they sit on top. Each is highlighted while under the
  // mouse or dragged, and each is registered by its 1-based number.
  for (int h = 1; h <= 2; ++h) {
    const ImVec2 p = at(points[(h - 1) * 2], points[(h - 1) * 2 + 1]);
    const bool hot = under == h || dragging == h;
    list->AddCircleFilled(p, 5, ImGui::GetColorU32(hot ? UI_WARNING : UI_TEXT));
    Drive_ItemRect(Text_Format("anim.curve-handle:%d", h), true, ImVec2(p.x - 5, p.y - 5), ImVec2(p.x + 5, p.y + 5));
  }

  for (size_t i = 0; i < std::size(PRESETS); ++i) {
    if (i % 3 != 0) ImGui::SameLine(0, 4);
    const Curve_Preset& preset = PRESETS[i];
    if (UI_Button(preset.name, std::string("anim.curve-preset:") + preset.name)) {
      Editor_RecordUndo(state, "Key curve");
      // Each preset click is one undo step and replaces all four numbers.
      std::copy(preset.points, preset.points + 4, key->curve);
      key->hasCurve = true;
    }
  }
  if (key->hasCurve) {
    // The numbers are shown in the notation of CSS's cubic-bezier().
    UI_DimText(Text_Format("cubic-bezier(%.2f, %.2f, %.2f, %.2f)", double(key->curve[0]), double(key->curve[1]),
                           double(key->curve[2]), double(key->curve[3])));
    if (UI_Button(Text_Format("Use Easing (%s)", easeName.c_str()), "anim.curve-clear")) {
      Editor_RecordUndo(state, "Key curve");
      // Only the flag is cleared; the stored numbers stay, but the next drag or preset overwrites
      // them.
      key->hasCurve = false;
    }
  }
  // The popup grows by the curve's lines once a key has one.
  UI_KeepWindowInDisplay();
  ImGui::EndPopup();
}
