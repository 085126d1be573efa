// The Export page's presets: naming, conversion from targets, pattern text,
// and the section's buttons on a headless GUI.

#include <gtest/gtest.h>

#include "editor/settings/export_presets.h"
#include "editor/shell/editor_state.h"
#include "engine/project/project_config.h"
#include "tests/editor/gui_headless.h"

// Drives the Export page's preset helpers through the globals they share. preset_add numbers
// repeated names and moves the global presetSel to the preset it adds. presets_from_targets turns
// the ticked target bits into presets and selects the first. pattern_lines and export_safe_name
// clean up text. export_presets_section is drawn in a headless ImGui window, and its buttons are
// clicked by id.
TEST(ExportPresets, NamesAreMadeUniqueByNumber) {
  Export_Settings e;
  for (int i = 0; i < 3; ++i) preset_add(&e, Export_Target::Linux);
  ASSERT_EQ(e.presets.size(), 3u);
  EXPECT_EQ(e.presets[0].name, "linux");
  EXPECT_EQ(e.presets[1].name, "linux 2");
  EXPECT_EQ(e.presets[2].name, "linux 3");
  // presetSel is global, so it points at the newest preset, index 2.
  EXPECT_EQ(presetSel, 2);
}

TEST(ExportPresets, UsePresetsMakesOnePerTickedTargetInOrder) {
  Export_Settings e;
  e.targets = Export_TargetBit(Export_Target::Web) | Export_TargetBit(Export_Target::Windows);
  presets_from_targets(&e);
  ASSERT_EQ(e.presets.size(), 2u);
  // Windows comes first although Web's bit is named first; OR-ing the bits carries no order, so
  // the order comes from presets_from_targets itself.
  EXPECT_EQ(e.presets[0].name, "windows");
  EXPECT_EQ(e.presets[0].target, Export_Target::Windows);
  EXPECT_EQ(e.presets[1].name, "web");
  EXPECT_EQ(presetSel, 0);
}

TEST(ExportPresets, PatternLinesDropBlanksAndCarriageReturns) {
  // The "\r" is stripped, the line of spaces and the empty line are dropped, and the spaces around
  // "*.psd" are trimmed.
  EXPECT_EQ(pattern_lines("scenes\r\n   \n  *.psd  \n\nraw/"), (std::vector<std::string>{"scenes", "*.psd", "raw/"}));
  EXPECT_TRUE(pattern_lines("").empty());
  // Each space and parenthesis becomes an underscore, so the 12 characters stay 12.
  EXPECT_EQ(export_safe_name("My demo (v2)"), "My_demo__v2_");
}

TEST(ExportPresets, SectionDuplicatesAndRemovesBackToTheConvertForm) {
  EditorState state;
  ProjectConfig project;
  Gui_Headless gui(1200, 900);
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 900));
    ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoTitleBar);
    export_presets_section(&state, &project);
    ImGui::End();
  };
  // Two frames are drawn before any click, so the convert button exists to be found.
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("settings.preset-convert", draw));
  ASSERT_EQ(project.exportSettings.presets.size(), 1u);  // Linux alone when no target is ticked
  project.exportSettings.presets[0].name = "demo";
  gui.frame(draw);
  ASSERT_TRUE(gui.click("settings.preset-dup", draw));
  // The selection is put back on "demo", so the second duplicate also copies "demo" and not its
  // copy.
  presetSel = 0;
  ASSERT_TRUE(gui.click("settings.preset-dup", draw));
  ASSERT_EQ(project.exportSettings.presets.size(), 3u);
  EXPECT_EQ(project.exportSettings.presets[1].name, "demo copy");
  EXPECT_EQ(project.exportSettings.presets[2].name, "demo copy");
  // Each click removes the selected preset. Once the list is empty, the section shows the convert
  // form again, and Drive_Find confirms this.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(gui.click("settings.preset-remove", draw));
  EXPECT_TRUE(project.exportSettings.presets.empty());
  EXPECT_NE(Drive_Find("settings.preset-convert"), nullptr);
}
