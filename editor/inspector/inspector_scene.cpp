/*
 * Draws the "Scene" settings section and converts the colour editors' float channels into stored
 * bytes. Each row records an undo step before the scene changes: on the click for checkboxes and
 * combo picks, and on first activation for colour editors. A zero alpha marks both colours as
 * unset. A transparent background means the game's default. An all-zero ambient means unlit and is
 * shown as white.
 */
#include "editor/inspector/inspector_scene.h"

#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/core/scene.h"

namespace {

// Compares all four channels, alpha included, so the all-zero unset ambient is told apart from
// opaque black.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

void background_row(Scene* scene, EditorState* state) {
  UI_PropLabel("Background");
  // Alpha alone decides whether the background is on. Switching it on stores a fixed opaque
  // colour; switching it off stores all zeros.
  bool on = scene->backgroundColor.a != 0;
  if (ImGui::Checkbox("##scene_bg_on", &on)) {
    Editor_RecordUndo(state, "Scene background");
    scene->backgroundColor = on ? Color{23, 26, 33, 255} : Color{0, 0, 0, 0};
  }
  Drive_Item("insp.scene-background-on");
  UI_Tooltip("Use a background colour for this scene (otherwise the game's default)");
  // Stops before the colour editor when the background is off, so only the checkbox shows.
  if (scene->backgroundColor.a == 0) return;
  ImGui::SameLine();
  ImGui::SetNextItemWidth(-1);
  const Color c = scene->backgroundColor;
  float rgb[3] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
  const bool changed = ImGui::ColorEdit3("##scene_bg", rgb);
  // Undo is recorded on activation, not on each change, so one whole drag of the editor is one
  // undo step.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Scene background");
  if (changed)
    scene->backgroundColor = {Scene_BackgroundByte(rgb[0]), Scene_BackgroundByte(rgb[1]), Scene_BackgroundByte(rgb[2]), 255};
  Drive_Item("insp.scene-background");
}

void ambient_rows(Scene* scene, EditorState* state) {
  UI_PropLabel("Ambient");
  const Color a = scene->ambient;
  // An unlit scene is edited from white, and any edit stores an opaque colour, so touching the
  // editor turns lighting on.
  const bool unlit = same(a, Color{0, 0, 0, 0});
  float rgb[3] = {1, 1, 1};
  if (!unlit) rgb[0] = a.r / 255.0f, rgb[1] = a.g / 255.0f, rgb[2] = a.b / 255.0f;
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  const bool changed = ImGui::ColorEdit3("##scene_ambient", rgb);
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Scene ambient");
  if (changed) scene->ambient = {Scene_AmbientByte(rgb[0]), Scene_AmbientByte(rgb[1]), Scene_AmbientByte(rgb[2]), 255};
  Drive_Item("insp.scene-ambient");
  UI_Tooltip("Light where no light reaches (white = unlit scene). Add Light nodes to light it.");
  // Reset is offered only for a set, non-white ambient, because both the unset and the opaque
  // white ambient look unlit. Reset stores zeros.
  if (field_reset("insp.scene-ambient", !unlit && !same(a, Color{255, 255, 255, 255}))) {
    Editor_RecordUndo(state, "Scene ambient");
    scene->ambient = Color{0, 0, 0, 0};
  }
  UI_PropLabel("");
  static const std::vector<std::string> PRESETS = {"Presets...", "Day (unlit)", "Dusk", "Night", "Dark"};
  ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - 24, 40.0f));
  bool picked = false;
  // The combo is always given index 0, so it keeps showing "Presets...". The choice minus one
  // indexes Scene_AmbientPreset: picking "Night" (3) gives preset 2.
  const int chosen = UI_Combo("insp.scene-ambient-preset", 0, PRESETS, false, &picked);
  if (picked && chosen > 0) {
    Editor_RecordUndo(state, "Scene ambient");
    scene->ambient = Scene_AmbientPreset(chosen - 1);
  }
}

}  // namespace

Color Scene_AmbientPreset(int index) {
  static constexpr Color PRESETS[] = {{0, 0, 0, 0}, {150, 110, 120, 255}, {40, 46, 70, 255}, {8, 8, 12, 255}};
  // An index outside the table gives all zeros, the same as unlit.
  return index >= 0 && index < int(std::size(PRESETS)) ? PRESETS[index] : Color{0, 0, 0, 0};
}

// Truncates after clamping: 0.5 gives 127.5, stored as 127. The ambient version adds 0.5 first, so
// the same channel gives 128.
unsigned char Scene_BackgroundByte(float channel) { return (unsigned char)(std::clamp(channel, 0.0f, 1.0f) * 255); }

unsigned char Scene_AmbientByte(float channel) {
  return (unsigned char)(std::clamp(channel, 0.0f, 1.0f) * 255 + 0.5f);
}

void inspector_scene_settings(Scene* scene, EditorState* state) {
  // Returns without EndTable when the header is collapsed or the table did not begin. The EndTable
  // at the end pairs only with a successful UI_BeginProps.
  if (scene == nullptr || !UI_SectionHeader("Scene", true) || !UI_BeginProps("##scene_props")) return;
  UI_PropLabel("File");
  UI_DimText(scene->filePath.empty() ? std::string("(not saved)") : scene->filePath);
  background_row(scene, state);
  ambient_rows(scene, state);
  UI_PropLabel("Draw Bounds");
  bool bounds = scene->drawBounds;
  if (ImGui::Checkbox("##scene_bounds", &bounds)) {
    Editor_RecordUndo(state, "Draw bounds");
    scene->drawBounds = bounds;
  }
  Drive_Item("insp.scene-draw-bounds");
  UI_Tooltip("Draw node bounds when the game runs (debug)");
  ImGui::EndTable();
}
