/*
 * Draws the bottom panel's Particles tab for the selected particle emitter node: a preview toggle,
 * a restart button, a live particle count and six inner tabs. Five of the tabs are tables of
 * property rows looked up by path in the node, so a path the node lacks is simply left out. The
 * Color tab edits the emitter's colour ramp instead, through a gradient bar with draggable stop
 * markers, a form for the selected stop and a plot whose white points set each stop's alpha. The
 * ramp's selection and drag state live in pp across frames, and each edit records an undo step
 * before it changes the node.
 */
#include "editor/panels/particle_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/viewport.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/render/particle_emitter_node.h"

// Kept across frames: selectedStop is the stop the form edits, while dragStop and alphaDragStop
// hold the stop that a bar drag or a plot drag moves, or -1 when no drag runs.
Particle_Panel_State pp;

namespace {

// One inner tab: its visible label, the name it is registered under with Drive_Item, and the
// property paths it shows as rows, in order.
struct Particle_Tab {
  const char* label;
  const char* id;
  std::initializer_list<const char*> rows;
};

const Particle_Tab EMISSION_TAB = {"Emission", "particles.tab:emission",
                               {"emitter.amount", "emitter.lifetime", "emitter.burst", "emitter.emitting",
                                "emitter.continuous", "emitter.shape"}};
const Particle_Tab SHAPE_TAB = {"Shape", "particles.tab:shape",
                            {"emitter.spread", "emitter.angle", "emitter.angleVariance", "emitter.angleSpread"}};
const Particle_Tab MOTION_TAB = {"Motion", "particles.tab:motion",
                             {"emitter.velocity", "emitter.velocityVariance", "emitter.velocitySpread",
                              "emitter.velocityScale", "emitter.acceleration", "emitter.gravityDirection",
                              "emitter.gravityVelocity", "emitter.wind"}};
const Particle_Tab SIZE_TAB = {"Size & Rotation", "particles.tab:size",
                           {"emitter.size", "emitter.sizeVariance", "emitter.sizeSpread", "emitter.scaleStart",
                            "emitter.scaleEnd", "emitter.rotation", "emitter.rotationVariance",
                            "emitter.rotationSpread", "emitter.torque", "emitter.torqueVariance",
                            "emitter.torqueSpread", "emitter.torqueAcceleration"}};
const Particle_Tab COLLISION_TAB = {"Collision", "particles.tab:collision",
                                {"emitter.collisionEnabled", "emitter.elasticity"}};

// The theme's line colour with its alpha picked by theme: the second value in the light theme, the
// first in the dark theme.
ImU32 particle_line_colour(float dark, float light) {
  return ImGui::GetColorU32(ImVec4(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], UI_THEME_LIGHT ? light : dark));
}

ImU32 im_rgba(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }

// A byte from a 0..1 value, rounded.
unsigned char byte_of(float v) { return (unsigned char)(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); }

// The 8-pixel checkerboard behind colours with alpha.
void checkerboard(ImDrawList* list, ImVec2 min, ImVec2 max) {
  // Fills the whole area with the dark squares first. It then draws each light square where row
  // plus column is even, trimming the last row and column at max so nothing spills past the area.
  list->AddRectFilled(min, max, ImGui::GetColorU32(ImVec4(0.35f, 0.35f, 0.38f, 1)));
  const ImU32 light = ImGui::GetColorU32(ImVec4(0.55f, 0.55f, 0.58f, 1));
  int row = 0;
  for (float y = min.y; y < max.y; y += 8, ++row) {
    int column = 0;
    for (float x = min.x; x < max.x; x += 8, ++column) {
      if ((row + column) % 2 == 0)
        list->AddRectFilled(ImVec2(x, y), ImVec2(std::min(x + 8, max.x), std::min(y + 8, max.y)), light);
    }
  }
}

// Draws one inner tab of property rows; names the node lacks are skipped.
void particle_section(EditorState* state, Node* node, const Particle_Tab& tab) {
  // The tab is registered with Drive_Item whether or not it is open, so its header stays
  // reachable; only the open tab draws rows.
  const bool open = ImGui::BeginTabItem(tab.label);
  Drive_Item(tab.id);
  if (!open) return;
  // EndChild runs even when BeginChild fails, as ImGui requires, while EndTable runs only when the
  // table began.
  if (ImGui::BeginChild("##ptab") && UI_BeginProps("##pprops")) {
    for (const char* path : tab.rows) {
      Node_Property prop;
      if (!Node_FindProperty(node, path, &prop)) continue;
      prop_row_label(node, pretty_name(path), prop);
      property_widget(state, node, prop, false);
    }
    ImGui::EndTable();
  }
  ImGui::EndChild();
  ImGui::EndTabItem();
}

// Draws one row the same way particle_section does, for rows the Color tab shows only in some
// states; a path the node lacks draws nothing.
void property_row(EditorState* state, Node* node, const char* path, const char* label) {
  Node_Property prop;
  if (!Node_FindProperty(node, path, &prop)) return;
  prop_row_label(node, label, prop);
  property_widget(state, node, prop, false);
}

void remove_stop(EditorState* state, ColorRamp* ramp, int64_t index) {
  // Never takes the ramp below two stops and ignores indexes out of range. The stops after the
  // index shift down one place, and the selection is clamped. For example, removing the selected
  // last stop of three leaves the selection at 1.
  if (ramp->count < 3 || index < 0 || index >= ramp->count) return;
  Editor_RecordUndo(state, "Remove color stop");
  for (int64_t i = index; i + 1 < ramp->count; ++i) ramp->stops[i] = ramp->stops[i + 1];
  ramp->count -= 1;
  pp.selectedStop = std::clamp<int64_t>(pp.selectedStop, 0, ramp->count - 1);
}

void reset_gradient(EditorState* state, ColorRamp* ramp) {
  // Undo is recorded first so the old ramp can come back. The ramp is then set to three fixed
  // stops, opaque at 0 and 0.5 and fully transparent at 1, and the first stop is selected.
  Editor_RecordUndo(state, "Reset gradient");
  ramp->stops[0] = ColorStop{0, Color{255, 230, 100, 255}};
  ramp->stops[1] = ColorStop{0.5f, Color{230, 50, 40, 255}};
  ramp->stops[2] = ColorStop{1, Color{40, 40, 40, 0}};
  ramp->count = 3;
  pp.selectedStop = 0;
}

// The bar, its stop markers and what a click or drag on them does.
void gradient_bar(EditorState* state, ColorRamp* ramp, float x0, float y0, float w) {
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 barMin(x0, y0), barMax(x0 + w, y0 + 28);
  checkerboard(list, barMin, barMax);
  // Draws the ramp as 64 slices, each shaded between the ramp's colours at its two ends. The
  // corner order left, right, right, left makes the blend run horizontally. With w = 256, each
  // slice is 4 pixels wide.
  for (int i = 0; i < 64; ++i) {
    const float a = x0 + w * float(i) / 64, b = x0 + w * float(i + 1) / 64;
    const ImU32 left = im_rgba(ColorRamp_Evaluate(ramp, float(i) / 64));
    const ImU32 right = im_rgba(ColorRamp_Evaluate(ramp, float(i + 1) / 64));
    list->AddRectFilledMultiColor(ImVec2(a, y0), ImVec2(b, y0 + 28), left, right, right, left);
  }
  list->AddRect(barMin, barMax, particle_line_colour(0.25f, 0.40f), 3);
  ImGui::SetCursorScreenPos(barMin);
  // Makes the bar a widget so hover and double-click can be tested on it; the width is kept at 1
  // or more because ImGui needs a nonzero size.
  ImGui::InvisibleButton("##gradbar", ImVec2(std::max(w, 1.0f), 28));
  Drive_Item("particles.gradient");
  UI_Tooltip("Double-click to add a color stop");
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // A double-click adds a stop at the clicked fraction, coloured with what the ramp already shows
  // there, so the gradient looks the same until the stop is edited. For example, x0 = 10, w = 200
  // and the mouse at 60 give t = 0.25. Nothing is added once COLOR_RAMP_MAX_STOPS is reached.
  if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(0) && ramp->count < COLOR_RAMP_MAX_STOPS) {
    Editor_RecordUndo(state, "Add color stop");
    const float t = std::clamp((mouse.x - x0) / w, 0.0f, 1.0f);
    const Color c = ColorRamp_Evaluate(ramp, t);
    int64_t added = ramp->count;
    ramp->stops[added] = ColorStop{t, c};
    ramp->count += 1;
    // The new stop's index goes in by address, and what comes back becomes the selection.
    ColorRamp_Sort(ramp, &added);
    pp.selectedStop = added;
  }

  // The markers: a triangle and a swatch under each stop.
  const float rowTop = y0 + 28 + 2;
  // A stop counts as hovered when the mouse is inside its 14-pixel-wide box, from the triangle tip
  // down to the swatch bottom. This is tested only while no drag runs, so a drag never switches
  // stops. Where markers overlap, the later stop wins.
  int64_t hovered = -1;
  for (int64_t i = 0; i < ramp->count; ++i) {
    const float x = x0 + ramp->stops[i].position * w;
    const bool selected = i == pp.selectedStop;
    const ImU32 tip = selected ? ImGui::GetColorU32(UI_ACCENT) : ImGui::GetColorU32(ImVec4(0.85f, 0.85f, 0.9f, 1));
    list->AddTriangleFilled(ImVec2(x, rowTop), ImVec2(x + 7, rowTop + 12), ImVec2(x - 7, rowTop + 12), tip);
    const ImVec2 swatchMin(x - 7, rowTop + 12), swatchMax(x + 7, rowTop + 24);
    checkerboard(list, swatchMin, swatchMax);
    list->AddRectFilled(swatchMin, swatchMax, im_rgba(ramp->stops[i].color));
    if (selected) list->AddRect(swatchMin, swatchMax, ImGui::GetColorU32(UI_ACCENT), 0, 0, 2);
    else list->AddRect(swatchMin, swatchMax, particle_line_colour(0.60f, 0.96f));
    Drive_ItemRect(Text_Format("particles.stop:%d", int(i)), true, ImVec2(x - 7, rowTop), swatchMax);
    if (pp.dragStop < 0 && mouse.x >= x - 7 && mouse.x <= x + 7 && mouse.y >= rowTop && mouse.y <= rowTop + 24)
      hovered = i;
  }
  ImGui::SetCursorScreenPos(ImVec2(x0, rowTop));
  // One button over the whole marker row takes both left and right clicks, so those clicks are
  // caught here and not by the window.
  ImGui::InvisibleButton("##stops", ImVec2(std::max(w, 1.0f), 26), ImGuiButtonFlags_MouseButtonLeft |
                                                                        ImGuiButtonFlags_MouseButtonRight);
  if (hovered >= 0 && ImGui::IsItemHovered()) {
    // A left press selects the stop and starts a drag, recording one undo step for the whole drag
    // rather than one per frame. A right press removes the stop.
    if (ImGui::IsMouseClicked(0)) {
      pp.selectedStop = hovered;
      pp.dragStop = hovered;
      Editor_RecordUndo(state, "Move color stop");
    } else if (ImGui::IsMouseClicked(1)) {
      remove_stop(state, ramp, hovered);
    }
  }
  if (pp.dragStop >= 0) {
    // While the button is held, the dragged stop follows the mouse x, clamped to the bar, even
    // when the mouse is outside it. The ramp is resorted each frame with the index passed by
    // address, so the drag keeps hold of its stop as it passes others. The count check ends the
    // drag once that index is past the ramp's end.
    if (ImGui::IsMouseDown(0) && pp.dragStop < ramp->count) {
      ramp->stops[pp.dragStop].position = std::clamp((mouse.x - x0) / w, 0.0f, 1.0f);
      ColorRamp_Sort(ramp, &pp.dragStop);
      pp.selectedStop = pp.dragStop;
    } else {
      pp.dragStop = -1;
    }
  }
  // Keeps the selection a valid index for stop_properties, which indexes the ramp without a check;
  // with an empty ramp the selection stays 0.
  pp.selectedStop = std::clamp<int64_t>(pp.selectedStop, 0, std::max<int64_t>(ramp->count - 1, 0));
}

void stop_properties(EditorState* state, ColorRamp* ramp) {
  // The EndTable at the end is reached only when the table began.
  if (ramp->count <= 0 || !UI_BeginProps("##stopprops")) return;
  ColorStop& stop = ramp->stops[pp.selectedStop];
  UI_PropLabel(Text_Format("Stop %d of %d", int(pp.selectedStop + 1), int(ramp->count)));
  const float width = std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f);
  ImGui::SetNextItemWidth(width);
  // The slider works in percent of the particle's life; for example, position 0.35 shows as 35.
  float percent = stop.position * 100;
  const bool moved = ImGui::SliderFloat("##stoppos", &percent, 0, 100, "at %.0f%% of life");
  // Undo is recorded once, when the slider becomes active, and not on every change during the
  // drag.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Move color stop");
  Drive_Item("particles.stop-position");
  if (moved) {
    stop.position = std::clamp(percent / 100, 0.0f, 1.0f);
    // Moving a stop past another one changes its index, so the selection follows the stop through
    // the sort.
    ColorRamp_Sort(ramp, &pp.selectedStop);
  }

  UI_PropLabel("Color & Alpha");
  // The stop is looked up again after the sort, because stop may now refer to a different entry.
  ColorStop& edited = ramp->stops[pp.selectedStop];
  // ColorEdit4 edits floats from 0 to 1, and byte_of turns them back into bytes; for example, 0.5
  // becomes 128.
  float colour[4] = {edited.color.r / 255.0f, edited.color.g / 255.0f, edited.color.b / 255.0f,
                     edited.color.a / 255.0f};
  ImGui::SetNextItemWidth(width);
  const bool recoloured = ImGui::ColorEdit4("##stopcolor", colour,
                                            ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf);
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Edit color stop");
  Drive_Item("particles.stop-color");
  if (recoloured)
    edited.color = Color{byte_of(colour[0]), byte_of(colour[1]), byte_of(colour[2]), byte_of(colour[3])};

  UI_PropLabel("");
  // Remove does nothing at two stops, because remove_stop refuses to go lower.
  if (UI_Button(std::string(ICON_TRASH) + "  Remove Stop", "particles.stop-remove"))
    remove_stop(state, ramp, pp.selectedStop);
  ImGui::SameLine();
  if (UI_Button(std::string(ICON_ROTATE_LEFT) + "  Reset Gradient", "particles.gradient-reset"))
    reset_gradient(state, ramp);
  ImGui::EndTable();
}

// The channel plot with a draggable alpha point per stop.
void alpha_plot(EditorState* state, ColorRamp* ramp, float w) {
  const ImVec2 cursor = ImGui::GetCursorScreenPos();
  // The plot is inset 8 pixels right and 4 pixels down, the same offsets as the gradient bar and
  // with the same w. Each stop's point therefore lines up with its marker above.
  const ImVec2 origin(cursor.x + 8, cursor.y + 4);
  const float height = 120;
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->AddRectFilled(origin, ImVec2(origin.x + w, origin.y + height), ImGui::GetColorU32(UI_BG_APP), 4);
  const ImU32 grid = particle_line_colour(0.06f, 0.096f);
  // Grid lines fall at the quarters in both directions.
  for (int q = 1; q < 4; ++q) {
    const float y = origin.y + height * float(q) / 4, x = origin.x + w * float(q) / 4;
    list->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + w, y), grid);
    list->AddLine(ImVec2(x, origin.y), ImVec2(x, origin.y + height), grid);
  }
  const ImVec2 size(w, height);
  // Red, green and blue are drawn tinted and partly transparent, and alpha is drawn last in white
  // so it sits on top.
  particle_color_curve(list, ramp, 0, origin, size, ImGui::GetColorU32(ImVec4(0.94f, 0.37f, 0.37f, 0.8f)));
  particle_color_curve(list, ramp, 1, origin, size, ImGui::GetColorU32(ImVec4(0.30f, 0.81f, 0.55f, 0.8f)));
  particle_color_curve(list, ramp, 2, origin, size, ImGui::GetColorU32(ImVec4(0.36f, 0.55f, 1.0f, 0.8f)));
  particle_color_curve(list, ramp, 3, origin, size, IM_COL32_WHITE);
  ImGui::SetCursorScreenPos(origin);
  ImGui::InvisibleButton("##alphaplot", ImVec2(std::max(w, 1.0f), height));
  Drive_Item("particles.alpha-plot");
  const bool plotHovered = ImGui::IsItemHovered();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  int64_t hovered = -1;
  for (int64_t i = 0; i < ramp->count; ++i) {
    // Each point sits at the stop's position across and at its alpha up, with full alpha at the
    // top: alpha 255 gives y = origin.y, and alpha 0 gives the bottom edge.
    const ImVec2 p(origin.x + ramp->stops[i].position * w, origin.y + (1 - ramp->stops[i].color.a / 255.0f) * height);
    list->AddCircleFilled(p, 5, IM_COL32_WHITE);
    const ImU32 ring = i == pp.selectedStop ? ImGui::GetColorU32(UI_ACCENT) : IM_COL32(0, 0, 0, 153);
    list->AddCircle(p, 6, ring, 0, 1);
    Drive_ItemRect(Text_Format("particles.alpha:%d", int(i)), true, ImVec2(p.x - 6, p.y - 6), ImVec2(p.x + 6, p.y + 6));
    if (std::fabs(mouse.x - p.x) <= 6 && std::fabs(mouse.y - p.y) <= 6) hovered = i;
  }
  // A press on a point selects that stop and starts an alpha drag, with a single undo step for the
  // whole drag.
  if (plotHovered && hovered >= 0 && ImGui::IsMouseClicked(0)) {
    pp.selectedStop = hovered;
    pp.alphaDragStop = hovered;
    Editor_RecordUndo(state, "Edit alpha");
  }
  if (pp.alphaDragStop >= 0) {
    if (ImGui::IsMouseDown(0) && pp.alphaDragStop < ramp->count) {
      // Alpha comes from the mouse height, clamped to 0..1. For example, 30 pixels below the top
      // of the 120-pixel plot gives 0.75, stored as 191. Only alpha changes, so the stop's
      // position and colour stay put.
      const float a = std::clamp(1 - (mouse.y - origin.y) / height, 0.0f, 1.0f);
      ramp->stops[pp.alphaDragStop].color.a = byte_of(a);
      ImGui::SetTooltip("alpha %.0f%%", double(a * 100));
    } else {
      pp.alphaDragStop = -1;
    }
  }
  ImGui::Dummy(ImVec2(0, 8));
}

void particle_color(EditorState* state, Node* node, ParticleEmitter* emitter) {
  const bool open = ImGui::BeginTabItem("Color");
  Drive_Item("particles.tab:color");
  if (!open) return;
  if (ImGui::BeginChild("##pcolor")) {
    const float tabLeft = ImGui::GetCursorScreenPos().x;
    if (UI_BeginProps("##pcolorprops")) {
      UI_PropLabel("Color Over Lifetime");
      // The checkbox edits a copy, so the undo step is recorded before the emitter changes.
      bool ramp = emitter->useColorRamp;
      if (ImGui::Checkbox("Gradient##useramp", &ramp)) {
        Editor_RecordUndo(state, "Toggle gradient");
        emitter->useColorRamp = ramp;
      }
      Drive_Item("particles.use-gradient");
      // Start and end colours apply only when no gradient is used, while colour variance applies
      // either way.
      if (!emitter->useColorRamp) {
        property_row(state, node, "emitter.particleColor", "Particle Color");
        property_row(state, node, "emitter.colorEnd", "Color End");
      }
      property_row(state, node, "emitter.colorVariance", "Color Variance");
      ImGui::EndTable();
    }
    if (emitter->useColorRamp) {
      ColorRamp* ramp = &emitter->colorRamp;
      const ImVec2 cursor = ImGui::GetCursorScreenPos();
      // The bar spans the tab's width less 8 pixels of margin on each side.
      const float x0 = cursor.x + 8, y0 = cursor.y + 4, w = ImGui::GetContentRegionAvail().x - 16;
      gradient_bar(state, ramp, x0, y0, w);
      // Places the stop form under the bar and the marker row, back at the tab's left edge. The
      // markers start 2 pixels below the 28-pixel bar and their button is 26 pixels tall, so they
      // end at y0 + 56; y0 + 62 leaves a 6-pixel gap.
      ImGui::SetCursorScreenPos(ImVec2(tabLeft, y0 + 28 + 34));
      stop_properties(state, ramp);
      ImGui::Dummy(ImVec2(0, 6));
      UI_DimText("   Red, green, blue and alpha over the particle's lifetime (drag the white points to change alpha)");
      alpha_plot(state, ramp, w);
    }
  }
  ImGui::EndChild();
  ImGui::EndTabItem();
}

}  // namespace

void particle_restart(ParticleEmitter* emitter) {
  // Kills every particle and resets the emission timers and cycle counters, so the next update
  // starts a fresh cycle. Emitting is switched back on as well.
  for (Particle& p : emitter->particles) p.alive = false;
  emitter->emitting = true;
  emitter->cycleStarted = false;
  emitter->lifetimer = 0;
  emitter->timer = 0;
  emitter->emittedInCycle = 0;
}

void particle_color_curve(ImDrawList* list, const ColorRamp* ramp, int channel, ImVec2 origin, ImVec2 size,
                          ImU32 color) {
  // Maps a lifetime fraction t to a point: t runs across and the channel's value runs up, with 255
  // at the top. Channels 0, 1 and 2 are red, green and blue, and any other channel picks alpha.
  const auto value = [&](float t) {
    const Color c = ColorRamp_Evaluate(ramp, t);
    const unsigned char v = channel == 0 ? c.r : channel == 1 ? c.g : channel == 2 ? c.b : c.a;
    return ImVec2(origin.x + t * size.x, origin.y + (1 - v / 255.0f) * size.y);
  };
  // The curve is drawn as 80 straight segments, with alpha drawn thicker than the others.
  const float thickness = channel == 3 ? 2.0f : 1.5f;
  for (int i = 0; i < 80; ++i) list->AddLine(value(float(i) / 80), value(float(i + 1) / 80), color, thickness);
}

void ParticlePanel_Render(EditorState* state) {
  // The panel shows only for a selected node that is a live particle emitter; anything else gets a
  // hint instead.
  auto* node = state->selected ? Node_As<ParticleEmitterNode>(state->selected) : nullptr;
  if (!node || !Node_IsAlive(node)) {
    ImGui::Dummy(ImVec2(0, 8));
    UI_DimText("   Select a Particle Emitter node to edit its particles.");
    return;
  }
  ParticleEmitter* emitter = &node->emitter;
  ImGui::Dummy(ImVec2(0, 2));
  // Flips particlePreview; the icon and tooltip show what a click will do.
  if (UI_IconButton(particlePreview ? ICON_PAUSE : ICON_PLAY, "particles.preview",
                    particlePreview ? "Pause the particle preview in the viewport"
                                    : "Play the particle preview in the viewport",
                    26, particlePreview))
    particlePreview = !particlePreview;
  ImGui::SameLine(0, 2);
  // Pushes three colours to make a flat, dim icon button, and pops them right after it.
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  const bool restart = ImGui::Button((std::string(ICON_ROTATE_LEFT) + "##particles.restart").c_str(), ImVec2(26, 26));
  ImGui::PopStyleColor(3);
  Drive_Item("particles.restart");
  UI_Tooltip("Restart emission");
  if (restart) particle_restart(emitter);
  ImGui::SameLine(0, 8);
  ImGui::AlignTextToFramePadding();
  int alive = 0;
  // Counts the live particles each frame by scanning the whole pool.
  for (const Particle& p : emitter->particles) alive += p.alive ? 1 : 0;
  UI_DimText(Text_Format("%d particles alive \xC2\xB7 %d per cycle \xC2\xB7 %.1fs lifetime", alive,
                         int(emitter->amount), double(emitter->lifetime)));

  // The Color tab sits between Size and Collision, and EndTabBar runs only when the tab bar began.
  if (!ImGui::BeginTabBar("##particle_tabs")) return;
  particle_section(state, node, EMISSION_TAB);
  particle_section(state, node, SHAPE_TAB);
  particle_section(state, node, MOTION_TAB);
  particle_section(state, node, SIZE_TAB);
  particle_color(state, node, emitter);
  particle_section(state, node, COLLISION_TAB);
  ImGui::EndTabBar();
}
