// The style helpers every panel is built on, in headless GUI frames: the
// automation ids they register, where header buttons sit, what a combo
// reports, and the theme editor's ids and preset buttons.

#include "editor/shell/ui_style.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

#include "editor/shell/theme.h"
#include "tests/editor/gui_headless.h"

namespace {

// Runs `draw` in a full-screen window with no title bar.
template <typename Draw>
auto in_window(Draw draw) {
  // The returned lambda captures `draw` by copy, so one wrapper can be passed to several gui.frame
  // and gui.click calls. Position and size are set on every call, so each frame lays the panel out
  // at the same origin and 800 by 600 size.
  return [draw] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
    draw();
    ImGui::End();
  };
}

}  // namespace

// Each helper must register its automation id with the drive, and the section header's id is its
// title prefixed with "section:". The icon button takes the 26 it is given as both width and
// height. A click found through each id must make its helper return true exactly once.
TEST(UiStyle, EveryHelperRegistersItsId) {
  Gui_Headless gui(800, 600);
  int clicks = 0;
  auto draw = in_window([&] {
    if (UI_Button("Plain", "ui.plain")) ++clicks;
    if (UI_PrimaryButton("Go", "ui.primary")) ++clicks;
    if (UI_IconButton("\xEF\x80\x93", "ui.icon", "Tip with 100%", 26, true)) ++clicks;
    UI_SectionHeader("Transform extras", true);
  });
  gui.frame(draw);
  for (const char* id : {"ui.plain", "ui.primary", "ui.icon", "section:Transform extras"})
    EXPECT_NE(Drive_Find(id), nullptr) << id;
  const Drive_Rect* icon = Drive_Find("ui.icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_FLOAT_EQ(icon->max.x - icon->min.x, 26);
  EXPECT_FLOAT_EQ(icon->max.y - icon->min.y, 26);
  // Each click is a separate drive action, so comparing the count before and after shows that
  // exactly one press came through for that id.
  for (const char* id : {"ui.plain", "ui.primary", "ui.icon"}) {
    const int before = clicks;
    ASSERT_TRUE(gui.click(id, draw)) << id;
    EXPECT_EQ(clicks, before + 1) << id;
  }
}

// Header buttons placed after a panel title must start at the title row's top, be 26 pixels wide
// and sit 2 pixels apart. Drawing them must also leave headerRow.first false.
TEST(UiStyle, HeaderButtonsSitOnTheTitleRowTwoPixelsApart) {
  Gui_Headless gui(800, 600);
  float titleTop = -1;
  auto draw = in_window([&] {
    ImGui::TextUnformatted("above");
    // The cursor is read after "above" and before the title, so the expected top is the title
    // row's top and not the text line's.
    titleTop = ImGui::GetCursorScreenPos().y;
    UI_PanelTitle("", "Assets", "12 files", 0);
    // Example: with a content-region max x of M, the first button spans M − 54 to M − 28. After
    // the 2-pixel gap, the second spans M − 26 to M, so the pair ends at the right edge.
    ImGui::SameLine(ImGui::GetContentRegionMax().x - (26 * 2 + 2));
    // headerRow.first is set by hand before the first button, and the last check confirms that the
    // header buttons cleared it.
    headerRow.first = true;
    UI_HeaderButton("A", "hdr.one");
    UI_HeaderButton("B", "hdr.two");
  });
  gui.frame(draw);
  const Drive_Rect* one = Drive_Find("hdr.one");
  const Drive_Rect* two = Drive_Find("hdr.two");
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  EXPECT_FLOAT_EQ(one->min.y, titleTop);
  EXPECT_FLOAT_EQ(two->min.y, titleTop);
  EXPECT_FLOAT_EQ(two->min.x - one->max.x, 2);
  EXPECT_FLOAT_EQ(one->max.x - one->min.x, 26);
  EXPECT_FALSE(headerRow.first);
}

// Picking a different item reports a change and its index, and picking the current item reports
// none. A mixed selection reports a change even when the current item is picked again. A current
// of −1 changes on any pick.
TEST(UiStyle, ComboReportsTheChosenItemAndAMixedSelectionAlwaysChanges) {
  const std::vector<std::string> items = {"Linear", "Ease In", "Ease Out"};
  struct Case {
    int current;
    bool mixed;
    const char* pick;
    int want;
    bool changed;
  } cases[] = {{0, false, "pick:Ease Out", 2, true},
               {2, false, "pick:Ease Out", 2, false},
               {2, true, "pick:Ease Out", 2, true},
               {-1, false, "pick:Linear", 0, true}};
  for (const Case& c : cases) {
    Gui_Headless gui(800, 600);
    // result starts at the case's current value and moves only in a frame where `now` comes back
    // true.
    int result = c.current;
    bool changed = false, everChanged = false;
    auto draw = in_window([&] {
      // `now` is reset on every frame, so everChanged records a change reported by any of the
      // frames that the clicks run.
      bool now = false;
      const int chosen = UI_Combo("ui.combo", c.current, items, c.mixed, &now);
      if (now) result = chosen, everChanged = true;
      changed = changed || now;
    });
    gui.frame(draw);
    ASSERT_EQ(Drive_Find("pick:Linear"), nullptr);  // closed: only the box
    ASSERT_TRUE(gui.click("ui.combo", draw));
    ASSERT_NE(Drive_Find("pick:Linear"), nullptr);
    ASSERT_TRUE(gui.click(c.pick, draw)) << c.pick;
    EXPECT_EQ(everChanged, c.changed) << c.pick << " from " << c.current;
    // The result is compared only when a change is expected, because otherwise it keeps c.current
    // and the returned index is never taken.
    if (c.changed) {
      EXPECT_EQ(result, c.want) << c.pick;
    }
  }
}

// The theme editor registers one id per preset name, one per colour key and "theme.current".
// Clicking the Light preset renames the edited theme and sets UI_THEME_LIGHT.
TEST(UiStyle, ThemeEditorRegistersItsIdsAndAPresetButtonApplies) {
  Gui_Headless gui(800, 900);
  EditorTheme theme = Theme_PresetColors(Theme_Preset::Dark);
  auto draw = in_window([&] { Theme_Editor(&theme); });
  gui.frame(draw);
  for (const char* name : THEME_PRESET_NAMES) EXPECT_NE(Drive_Find(std::string("theme.preset:") + name), nullptr) << name;
  EXPECT_NE(Drive_Find("theme.current"), nullptr);
  for (const Theme_ColorInfo& info : THEME_COLOR_INFO)
    EXPECT_NE(Drive_Find(std::string("theme.color:") + info.key), nullptr) << info.key;
  ASSERT_TRUE(gui.click("theme.preset:Light", draw));
  EXPECT_EQ(theme.name, "Light");
  EXPECT_TRUE(UI_THEME_LIGHT);
  // The Light click changed global theme state that later tests read, such as UI_TEXT_DIM and
  // UI_ACCENT, so the Default preset is applied again here.
  Theme_Apply(Theme_PresetColors(Theme_Preset::Default));
}

// The glyph takes UI_TEXT_DIM for the all-zero colour and the given colour otherwise. When active,
// it takes UI_ACCENT even over a set colour.
TEST(UiStyle, IconButtonGlyphColourFollowsActiveAndItsColour) {
  Gui_Headless gui(800, 600);
  const ImVec4 red(1, 0, 0, 1);
  struct Case {
    ImVec4 color;
    bool active;
    ImVec4 want;
  } cases[] = {{ImVec4(0, 0, 0, 0), false, UI_TEXT_DIM}, {red, false, red}, {red, true, UI_ACCENT}};
  for (const Case& c : cases) {
    ImU32 glyph = 0, want = 0;
    gui.frame(in_window([&] {
      UI_IconButton("A", "ui.colour", "", 26, c.color, c.active);
      // The read must come right after the button, because anything drawn after it in this frame
      // would add later vertices to the list.
      glyph = ImGui::GetWindowDrawList()->VtxBuffer.back().col;  // the label's last vertex
      // The expected colour is packed through GetColorU32 the same way, including the style's
      // alpha, so both ImU32 values compare exactly.
      want = ImGui::GetColorU32(c.want);
    }));
    EXPECT_EQ(glyph, want) << c.active << " " << c.color.w;
  }
}

// A combo or section title too long for its row ends in "…" and shows whole
// in a tooltip once the mouse rests on it; a short one shows no tooltip.
TEST(UiStyle, CutTitlesShowWholeInATooltip) {
  // The first item is too long for a 160-pixel window but fits within 790 pixels.
  const std::vector<std::string> items = {"levels/backgrounds/a_rather_long_image_name.png", "None"};
  struct Case {
    const char* id;
    bool narrow;
    bool tooltip;
  } cases[] = {{"ui.longcombo", true, true}, {"section:Tileset  a_rather_long_identifier", true, true},
               {"ui.longcombo", false, false}};
  for (const Case& c : cases) {
    Gui_Headless gui(800, 600);
    auto draw = [&] {
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(c.narrow ? 160.0f : 790.0f, 300));
      ImGui::Begin("Narrow", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
      bool changed = false;
      // A width of −1 stretches the combo to the window's right edge, so its width follows the
      // case's window width.
      ImGui::SetNextItemWidth(-1);
      UI_Combo("ui.longcombo", 0, items, false, &changed);
      UI_SectionHeader("Tileset  a_rather_long_identifier", true);
      ImGui::End();
    };
    gui.frame(draw);
    const Drive_Rect* target = Drive_Find(c.id);
    ASSERT_NE(target, nullptr) << c.id;
    // The mouse is put at the centre of the target's rectangle as laid out in the first frame.
    ImGui::GetIO().AddMousePosEvent((target->min.x + target->max.x) / 2, (target->min.y + target->max.y) / 2);
    // Ninety further frames keep the mouse resting long enough for the tooltip delay to pass.
    for (int i = 0; i < 90; ++i) gui.frame(draw);
    // "##Tooltip_00" names the first tooltip window. It counts as shown only while Active, because
    // the window object is kept after it stops being drawn.
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    EXPECT_EQ(tip != nullptr && tip->Active, c.tooltip) << c.id << (c.narrow ? " narrow" : " wide");
  }
}
