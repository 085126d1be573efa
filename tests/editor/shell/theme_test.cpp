/*
 * Tests the editor theme: colour text parsing and printing, the presets, and Theme_Apply, which
 * copies a theme into the UI_* globals and the light flag and, when a GUI context exists, into the
 * GUI style. Theme_SetColor applies a change at once and renames the theme to Custom.
 * Theme_ChoosePreset restores a preset, and Theme_Editor's preset button does the same when
 * clicked in a headless frame. ThemeTest re-applies the Default preset after every test so the
 * theme globals do not leak between tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/shell/theme.h"
#include "tests/editor/gui_test_window.h"

namespace {

void expect_color(const ImVec4& got, const ImVec4& want, const std::string& what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.z, want.z) << what;
  EXPECT_FLOAT_EQ(got.w, want.w) << what;
}

// Records a test failure if the text does not parse, then returns whatever was written.
ImVec4 parsed(const char* text) {
  ImVec4 c;
  EXPECT_TRUE(theme_parse_color(text, &c)) << text;
  return c;
}

class ThemeTest : public ::testing::Test {
 protected:
  void TearDown() override { Theme_Apply(Theme_PresetColors(Theme_Preset::Default)); }
};

}  // namespace

TEST_F(ThemeTest, ColourTextsParseWithOrWithoutHashAndAlpha) {
  // Each channel is its byte divided by 255, so 5c, 8d, ff and the default alpha ff give
  // (0x5c/255, 0x8d/255, 1, 1).
  const ImVec4 want(0x5c / 255.0f, 0x8d / 255.0f, 1.0f, 1.0f);
  // The hash and alpha are optional, upper case is accepted, and surrounding spaces or tabs are
  // trimmed.
  for (const char* text : {"#5c8dff", "5c8dff", "  #5c8dffff\t", "#5C8DFF"}) expect_color(parsed(text), want, text);
  expect_color(parsed("#00000080"), ImVec4(0, 0, 0, 128 / 255.0f), "alpha");
  for (const char* bad : {"#5c8df", "#5c8dff0", "#gg0000", "", "#", "##5c8dff", "+5c8dff", "0x5c8dff", "#5c 8dff"}) {
    ImVec4 c(1, 1, 1, 1);
    EXPECT_FALSE(theme_parse_color(bad, &c)) << bad;
    // Every failed parse zeroes its output, even though it started as all ones.
    expect_color(c, ImVec4(0, 0, 0, 0), bad);
  }
}

TEST_F(ThemeTest, ColourTextsAreClampedLowerCaseAndRoundTrip) {
  // Channels are clamped to 0..1 before printing, so 2.0 becomes ff and -1 becomes 00.
  EXPECT_EQ(theme_color_text(ImVec4(2.0f, -1.0f, 0, 0)), "#ff000000");
  EXPECT_EQ(theme_color_text(ImVec4(1, 1, 1, 1)), "#ffffffff");
  for (const char* text : {"#5c8dffff", "#01020304", "#abcdef80"}) EXPECT_EQ(theme_color_text(parsed(text)), text);
}

TEST_F(ThemeTest, PresetsCarryTheirNamesColoursAndLightness) {
  struct Case {
    Theme_Preset preset;
    const char* name;
    const char* accent;
    bool light;
  } cases[] = {
      {Theme_Preset::Default, "Default", "#5c8dffff", false},
      {Theme_Preset::Dark, "Dark", "#7c6cffff", false},
      {Theme_Preset::MidDay, "Mid-day", "#6fb3ffff", false},
      {Theme_Preset::Light, "Light", "#2f6bf2ff", true},
  };
  for (const Case& c : cases) {
    EditorTheme theme = Theme_PresetColors(c.preset);
    EXPECT_EQ(theme.name, c.name);
    EXPECT_EQ(theme_color_text(theme.colors[(int)Theme_Color::Accent]), c.accent);
    // Every preset colour is fully opaque.
    for (const ImVec4& color : theme.colors) EXPECT_EQ(color.w, 1.0f) << c.name;
    Theme_Apply(theme);
    EXPECT_EQ(UI_THEME_LIGHT, c.light) << c.name;
    expect_color(UI_ACCENT, theme.colors[(int)Theme_Color::Accent], c.name);
    expect_color(CODE_BG, theme.colors[(int)Theme_Color::CodeBg], c.name);
    // The soft accent is the accent colour at alpha 0.18.
    expect_color(UI_ACCENT_SOFT, ImVec4(UI_ACCENT.x, UI_ACCENT.y, UI_ACCENT.z, 0.18f), c.name);
    // Line colour is black on light themes and white on dark ones.
    EXPECT_EQ(UI_LINE_RGB[0], c.light ? 0.0f : 1.0f) << c.name;
  }
  EXPECT_STREQ(THEME_COLOR_INFO[(int)Theme_Color::BgRaised].key, "bg_raised");
  EXPECT_STREQ(THEME_COLOR_INFO[(int)Theme_Color::BgRaised].label, "Inputs & Cards");
}

TEST_F(ThemeTest, EqualPanelAndTextLumaCountsAsDark) {
  EditorTheme theme = Theme_PresetColors(Theme_Preset::Light);
  // With text and panel at equal brightness, the tie counts as dark, so lightness needs the panel
  // strictly brighter than the text.
  theme.colors[(int)Theme_Color::Text] = theme.colors[(int)Theme_Color::BgPanel];
  Theme_Apply(theme);
  EXPECT_FALSE(UI_THEME_LIGHT);
  EXPECT_EQ(UI_LINE_RGB[2], 1.0f);
}

TEST_F(ThemeTest, EditingAColourMakesTheThemeCustomAndAPresetRestoresIt) {
  EditorTheme theme = Theme_PresetColors(Theme_Preset::Dark);
  Theme_SetColor(&theme, Theme_Color::Danger, ImVec4(1, 0, 0, 1));
  EXPECT_EQ(theme.name, "Custom");
  // Each Theme_SetColor applies at once. It renames a preset to Custom, but keeps a name the user
  // has already changed.
  expect_color(UI_DANGER, ImVec4(1, 0, 0, 1), "applied while editing");
  Theme_SetColor(&theme, Theme_Color::Text, ImVec4(0.5f, 0.5f, 0.5f, 1));
  EXPECT_EQ(theme.name, "Custom");
  theme.name = "Custom night";
  Theme_SetColor(&theme, Theme_Color::Text, ImVec4(0.6f, 0.5f, 0.5f, 1));
  EXPECT_EQ(theme.name, "Custom night");

  // Choosing a preset restores both its name and every colour, and applies them.
  Theme_ChoosePreset(&theme, Theme_Preset::Dark);
  EditorTheme dark = Theme_PresetColors(Theme_Preset::Dark);
  EXPECT_EQ(theme.name, "Dark");
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) expect_color(theme.colors[i], dark.colors[i], THEME_COLOR_INFO[i].key);
  expect_color(UI_DANGER, dark.colors[(int)Theme_Color::Danger], "applied at once");
}

TEST_F(ThemeTest, ApplyingWritesTheGuiStyle) {
  ImGuiContext* context = ImGui::CreateContext();
  Theme_Apply(Theme_PresetColors(Theme_Preset::Light));
  const ImGuiStyle& s = ImGui::GetStyle();
  EXPECT_EQ(s.WindowPadding.x, 12);
  EXPECT_EQ(s.WindowPadding.y, 10);
  EXPECT_EQ(s.FrameRounding, 5);
  EXPECT_EQ(s.WindowMenuButtonPosition, ImGuiDir_None);
  expect_color(s.Colors[ImGuiCol_WindowBg], UI_BG_PANEL, "WindowBg");
  // Borders are black on light themes at 1.6 times the dark theme's 0.06 alpha, and white on dark
  // themes.
  expect_color(s.Colors[ImGuiCol_Border], ImVec4(0, 0, 0, 0.06f * 1.6f), "Border on a light theme");
  expect_color(s.Colors[ImGuiCol_PopupBg], ImVec4(UI_BG_PANEL.x, UI_BG_PANEL.y, UI_BG_PANEL.z, 0.99f), "PopupBg");
  expect_color(s.Colors[ImGuiCol_TableRowBgAlt], ImVec4(0, 0, 0, 0.032f), "TableRowBgAlt");
  expect_color(s.Colors[ImGuiCol_ChildBg], ImVec4(0, 0, 0, 0), "ChildBg");

  Theme_Apply(Theme_PresetColors(Theme_Preset::Default));
  expect_color(s.Colors[ImGuiCol_Border], ImVec4(1, 1, 1, 0.06f), "Border on a dark theme");
  ImVec4 mean((UI_BG_PANEL.x + UI_BG_RAISED.x) / 2, (UI_BG_PANEL.y + UI_BG_RAISED.y) / 2,
              (UI_BG_PANEL.z + UI_BG_RAISED.z) / 2, 0.99f);
  // On a dark theme the popup background is the mean of panel and raised, at alpha 0.99. On a
  // light theme it is the panel colour.
  expect_color(s.Colors[ImGuiCol_PopupBg], mean, "PopupBg");
  expect_color(s.Colors[ImGuiCol_HeaderActive], ImVec4(UI_ACCENT.x, UI_ACCENT.y, UI_ACCENT.z, 0.26f), "HeaderActive");
  expect_color(s.Colors[ImGuiCol_TabSelected], UI_BG_PANEL, "TabSelected");
  ImGui::DestroyContext(context);
}

namespace {

// A GUI context without a window: the default font, fixed display size.
class ThemeEditorGui : public ThemeTest {
 protected:
  void SetUp() override {
    context = GuiTest_StartHeadless(800, 900);
  }
  void TearDown() override {
    ImGui::DestroyContext(context);
    ThemeTest::TearDown();
  }
  // Draws the theme editor in a fixed full-size window with no title bar, so the preset row lands
  // where the test computes it.
  void Frame(EditorTheme* theme) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 900));
    ImGui::Begin("Theme", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
    Theme_Editor(theme);
    ImGui::End();
    ImGui::Render();
  }
  // Clicks where the first preset button was drawn.
  void ClickFirstPreset(EditorTheme* theme) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(firstPreset.x + 6, firstPreset.y + 6);
    Frame(theme);
    io.AddMouseButtonEvent(0, true);
    Frame(theme);
    io.AddMouseButtonEvent(0, false);
    Frame(theme);
  }
  ImGuiContext* context = nullptr;
  ImVec2 firstPreset;
};

}  // namespace

TEST_F(ThemeEditorGui, ClickingAPresetButtonRestoresThePresetAtOnce) {
  EditorTheme theme = Theme_PresetColors(Theme_Preset::Dark);
  Theme_SetColor(&theme, Theme_Color::Accent, ImVec4(1, 0, 1, 1));
  ASSERT_EQ(theme.name, "Custom");
  Frame(&theme);
  // Window padding (12, 10) from the applied style; one line of dim text and
  // the item spacing above the preset row.
  const ImGuiStyle& style = ImGui::GetStyle();
  // The first preset button sits at x = 12 (window padding), and y = 10 + one font line + item
  // spacing below the dim text. The +6 offsets in the click land inside it.
  firstPreset = ImVec2(style.WindowPadding.x, style.WindowPadding.y + ImGui::GetFontSize() + style.ItemSpacing.y);
  ClickFirstPreset(&theme);
  EXPECT_EQ(theme.name, "Default");
  EditorTheme preset = Theme_PresetColors(Theme_Preset::Default);
  for (int i = 0; i < THEME_COLOR_COUNT; ++i) expect_color(theme.colors[i], preset.colors[i], THEME_COLOR_INFO[i].key);
  expect_color(UI_ACCENT, preset.colors[(int)Theme_Color::Accent], "applied at once");
}
