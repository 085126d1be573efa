// Accessibility settings: the script functions, their JSON form, the
// player's file and the project's stored settings.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/input/accessibility.h"
#include "engine/project/project_apply.h"
#include "tests/engine/input/input_test_support.h"

namespace {

// With a base pointer only fields that differ from it are written; with nullptr every field is
// written in a fixed order; settings equal to the base give "{}". Floats print with two decimals.
TEST(AccessibilityJson, WritesWhatDiffers) {
  Access_Settings builtin;
  Access_Settings s;
  s.uiScale = 1.5f;
  s.colorblind = Colorblind_Mode::Deuteranopia;
  EXPECT_EQ(Access_ToJSON(s, &builtin), R"({"ui_scale": 1.50, "colorblind": "deuteranopia"})");
  EXPECT_EQ(Access_ToJSON(s, nullptr),
            R"({"ui_scale": 1.50, "colorblind": "deuteranopia", "colorblind_strength": 1.00, )"
            R"("colorblind_simulate": false, "subtitles": true, "captions": false, "subtitle_scale": 1.00, )"
            R"("subtitle_background": 0.60, "screen_shake": 1.00})");
  EXPECT_EQ(Access_ToJSON(builtin, &builtin), "{}");

  struct Case {
    const char* name;
    Colorblind_Mode mode;
    bool ok;
  };
  // Names match without regard to case and accept short forms such as "Protan"; an empty name is
  // None and valid, and an unknown one gives None with ok set to false.
  const Case modes[] = {
      {"", Colorblind_Mode::None, true},          {"NONE", Colorblind_Mode::None, true},
      {"Protan", Colorblind_Mode::Protanopia, true}, {"DEUTAN", Colorblind_Mode::Deuteranopia, true},
      {"tritanopia", Colorblind_Mode::Tritanopia, true}, {"red", Colorblind_Mode::None, false},
  };
  for (const Case& c : modes) {
    // ok starts as the opposite of the expected value, so the check proves Colorblind_Parse wrote
    // it.
    bool ok = !c.ok;
    EXPECT_EQ(Colorblind_Parse(c.name, &ok), c.mode) << c.name;
    EXPECT_EQ(ok, c.ok) << c.name;
  }
  // A user file: an unknown mode name gives None, a string is no number,
  // and values are held to their ranges.
  Access_Settings base;
  base.colorblind = Colorblind_Mode::Tritanopia;
  base.uiScale = 2.0f;
  // Worked through: "sepia" is unknown, so colorblind becomes None instead of the base's
  // Tritanopia; "3" is a string, so uiScale keeps the base 2.0; subtitle_background 5 is held to
  // 1.0; screen_shake -1 is held to 0.0.
  Access_Settings u = Access_FromUserText(
      R"({"colorblind": "sepia", "ui_scale": "3", "subtitle_background": 5, "screen_shake": -1})", base);
  EXPECT_EQ(u.colorblind, Colorblind_Mode::None);
  EXPECT_EQ(u.uiScale, 2.0f);
  EXPECT_EQ(u.subtitleBackground, 1.0f);
  EXPECT_EQ(u.screenShake, 0.0f);
}

TEST(AccessibilityJson, ProjectStoresOnlyWhatDiffersFromTheBuiltIns) {
  ProjectConfig config;
  config.accessibility = R"({"ui_scale": 2})";
  // Settings equal to the built-ins are stored as an empty string, replacing the earlier text.
  ProjectConfig_SetAccessibility(&config, Access_Settings{});
  EXPECT_EQ(config.accessibility, "");
  Access_Settings s;
  s.captions = true;
  s.screenShake = 7;  // held to 2
  ProjectConfig_SetAccessibility(&config, s);
  EXPECT_EQ(config.accessibility, R"({"captions": true, "screen_shake": 2.00})");
  Access_Settings back = ProjectConfig_Accessibility(&config);
  EXPECT_TRUE(back.captions);
  EXPECT_EQ(back.screenShake, 2.0f);
}

class AccessibilityScriptTest : public InputGameTest {};

TEST_F(AccessibilityScriptTest, SetClampsAndWarnsOnUnknownKeysAndNames) {
  struct Case {
    const char* set;  // a call to Accessibility.set
    const char* result;
    const char* key;
    const char* value;  // Accessibility.get(key) afterwards
  };
  // The rows run in order on one game, so each get sees what every earlier set left. For example,
  // 10 is held to 3.0, '0.2' is read as a number and held to 0.5, 'red' returns false and leaves
  // deuteranopia, 0 makes subtitles true, and nil makes captions false.
  const Case cases[] = {
      {"Accessibility.set('ui_scale', 10)", "true", "ui_scale", "3.0"},
      {"Accessibility.set('ui_scale', 0)", "true", "ui_scale", "1.0"},
      {"Accessibility.set('ui_scale', 'big')", "true", "ui_scale", "1.0"},
      {"Accessibility.set('ui_scale', '0.2')", "true", "ui_scale", "0.5"},
      {"Accessibility.set('colorblind', 'DeUtAn')", "true", "colorblind", "deuteranopia"},
      {"Accessibility.set('colorblind', 'red')", "false", "colorblind", "deuteranopia"},
      {"Accessibility.set('colorblind', false)", "true", "colorblind", "none"},
      {"Accessibility.set('subtitles', 0)", "true", "subtitles", "true"},
      {"Accessibility.set('captions', nil)", "true", "captions", "false"},
      {"Accessibility.set('screen_shake', -3)", "true", "screen_shake", "0.0"},
      {"Accessibility.set('colorblind_simulate', 1)", "true", "colorblind_simulate", "true"},
      {"Accessibility.set('volume', 1)", "false", "volume", "nil"},
  };
  LogCapture log;
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(c.set), c.result) << c.set;
    EXPECT_EQ(Eval(std::string("Accessibility.get('") + c.key + "')"), c.value) << c.set;
  }
  // Each of the two refused sets logs exactly one warning naming its key.
  EXPECT_EQ(log.Count(LogLevel::Warning, "Accessibility.set: unknown setting or value 'colorblind'"), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Accessibility.set: unknown setting or value 'volume'"), 1);
  // Keys that are not strings return nil.
  EXPECT_EQ(Eval("Accessibility.get(5)"), "nil");
  EXPECT_EQ(Eval("Accessibility.get({})"), "nil");
}

TEST_F(AccessibilityScriptTest, ResetSaveAndAFailedWrite) {
  // The defaults raise ui_scale to 2.0, so saving unchanged settings writes "{}": the player's
  // file holds only what differs from the game's defaults.
  game->accessDefaults.uiScale = 2.0f;
  game->access = game->accessDefaults;
  EXPECT_EQ(Eval("Accessibility.save()"), "true");
  EXPECT_EQ(UserFile("accessibility.json"), "{}");
  ASSERT_EQ(Run("Accessibility.set('captions', true) Accessibility.set('ui_scale', 1.25)"), "ok");
  int keys = 0;
  ASSERT_EQ(Run("n = 0 for k, v in pairs(Accessibility.get_all()) do n = n + 1 end"), "ok");
  keys = std::stoi(Eval("n"));
  // get_all holds all nine settings, the same keys the full JSON form writes.
  EXPECT_EQ(keys, 9);
  EXPECT_EQ(Eval("Accessibility.get_all().captions"), "true");
  EXPECT_EQ(Eval("Accessibility.save()"), "true");
  std::string saved = UserFile("accessibility.json");
  // ui_scale 1.25 differs from the 2.0 default and captions from false; nothing else is written.
  EXPECT_EQ(saved, R"({"ui_scale": 1.25, "captions": true})");

  // The file cannot be replaced: the old one stays.
  std::filesystem::create_directory(user / "accessibility.json.tmp");
  ASSERT_EQ(Run("Accessibility.set('screen_shake', 0)"), "ok");
  EXPECT_EQ(Eval("Accessibility.save()"), "false");
  EXPECT_EQ(UserFile("accessibility.json"), saved);

  // reset goes back to the game's defaults (ui_scale 2.0), not to the saved file.
  ASSERT_EQ(Run("Accessibility.reset()"), "ok");
  EXPECT_EQ(Eval("Accessibility.get('ui_scale')"), "2.0");
  EXPECT_EQ(Eval("Accessibility.get('captions')"), "false");

  // A running project reads the saved file over its defaults.
  std::filesystem::remove(user / "accessibility.json.tmp");
  ProjectConfig config;
  // The saved file, read over the defaults, restores ui_scale 1.25 and captions; the screen_shake
  // 0 set earlier was never saved.
  Project_ApplyAccessibility(game, &config, true);
  EXPECT_EQ(game->access.uiScale, 1.25f);
  EXPECT_TRUE(game->access.captions);
}

}  // namespace
