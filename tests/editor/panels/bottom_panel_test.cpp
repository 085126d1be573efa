// The bottom panel's tab strip: requests from other panels and the tab that
// follows the selected node's kind.

#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string_view>

#include "editor/panels/bottom_panel.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/settings.h"
#include "engine/core/scene.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace {

class BottomPanel : public HostedScenesTest {
 protected:
  void SetUp() override {
    HostScenes("tovek_bottom_panel_",
               R"({"name": "s", "root": {"type": "Node", "name": "root", "children": [
                  {"type": "ParticleEmitterNode", "name": "Sparks"},
                  {"type": "AnimationPlayerNode", "name": "Anim"},
                  {"type": "Node", "name": "Plain"},
                  {"type": "Node", "name": "Other"}]}})",
               {"s"});
    ASSERT_NE(Open("s"), nullptr);
    GlobalSettings = Editor_DefaultSettings();
    Dock_Reset(&GlobalDock);
    bottomTabRequest = {};
    bottomFollow = {};
    particleTabRequest = ldtkTabRequest = false;
    frames(2);
  }
  void TearDown() override {
    GlobalSettings = Editor_DefaultSettings();
    ImGui::GetStyle().FontScaleMain = 1;
    HostedScenesTest::TearDown();
  }
  void draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, height));
    // The host's padding, as the editor's dock draws it.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(ImGui::GetStyle().WindowPadding.x, BOTTOM_PANEL_PADDING_Y));
    ImGui::Begin("Console###BottomPanelWindow");
    ImGui::PopStyleVar();
    BottomPanel_Render(&state);
    ImGui::End();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) gui.frame([this] { draw(); });
  }
  void select(const char* name) {
    state.selected = name ? Scene_FindNodeByName(state.scene, name) : nullptr;
    frames(2);
  }
  bool click(const char* id) {
    return gui.click(id, [this] { draw(); });
  }

  float width = 1200, height = 300;
  Gui_Headless gui{1280, 720};
};

}  // namespace

TEST_F(BottomPanel, EveryTabIsDrawnUnderItsIdInOrder) {
  const char* ids[] = {"bottom:console", "bottom:profiler", "bottom:game", "bottom:animation", "bottom:particles",
                       "bottom:ldtk", "bottom:stategraph", "bottom:mixer", "bottom:search"};
  ASSERT_EQ(BottomPanel_Tabs().size(), std::size(ids));
  float x = -1;
  for (size_t i = 0; i < std::size(ids); ++i) {
    EXPECT_STREQ(BottomPanel_Tabs()[i].id, ids[i]);
    const Drive_Rect* r = Drive_Find(ids[i]);
    ASSERT_NE(r, nullptr) << ids[i];
    EXPECT_GT(r->min.x, x) << ids[i];
    x = r->min.x;
  }
  EXPECT_EQ(state.bottomTab, BottomTab::Console);
}

TEST_F(BottomPanel, FollowsAnEmitterAndReturnsOnAPlainNode) {
  select("Sparks");
  EXPECT_EQ(state.bottomTab, BottomTab::Particles);
  select("Plain");
  EXPECT_EQ(state.bottomTab, BottomTab::Console);
  // An animation player in between still returns to the Console.
  select("Sparks");
  select("Anim");
  EXPECT_EQ(state.bottomTab, BottomTab::Animation);
  select("Other");
  EXPECT_EQ(state.bottomTab, BottomTab::Console);
}

TEST_F(BottomPanel, AHandSwitchDropsTheWayBack) {
  select("Sparks");
  ASSERT_EQ(state.bottomTab, BottomTab::Particles);
  ASSERT_TRUE(click("bottom:profiler"));
  EXPECT_EQ(state.bottomTab, BottomTab::Profiler);
  select("Plain");
  EXPECT_EQ(state.bottomTab, BottomTab::Profiler);
}

TEST_F(BottomPanel, ATabShownByChoiceIsKept) {
  ASSERT_TRUE(click("bottom:particles"));
  select("Sparks");
  EXPECT_FALSE(bottomFollow.switched);
  select("Plain");
  EXPECT_EQ(state.bottomTab, BottomTab::Particles);
}

TEST_F(BottomPanel, WithTheSettingOffTheSelectionIsNotFollowed) {
  GlobalSettings.auto_bottom_panel = false;
  select("Sparks");
  EXPECT_EQ(state.bottomTab, BottomTab::Console);
  // Turning it on acts only at the next change of selection.
  GlobalSettings.auto_bottom_panel = true;
  frames(2);
  EXPECT_EQ(state.bottomTab, BottomTab::Console);
  select("Anim");
  EXPECT_EQ(state.bottomTab, BottomTab::Animation);
}

TEST_F(BottomPanel, OneShotRequestsLdtkWinsAndAllAreTaken) {
  struct Case {
    bool anim, particles, ldtk;
    BottomTab shown;
  };
  const Case cases[] = {
      {true, false, false, BottomTab::Animation},
      {false, true, false, BottomTab::Particles},
      {true, true, false, BottomTab::Particles},
      {true, true, true, BottomTab::Ldtk},
  };
  for (const Case& c : cases) {
    GlobalDock.animTabRequest = c.anim;
    particleTabRequest = c.particles;
    ldtkTabRequest = c.ldtk;
    frames(2);
    EXPECT_EQ(state.bottomTab, c.shown);
    EXPECT_FALSE(GlobalDock.animTabRequest || particleTabRequest || ldtkTabRequest);
    BottomPanel_Request(BottomTab::Console);
    frames(2);
  }
  BottomPanel_Request(BottomTab::Search);
  frames(2);
  EXPECT_EQ(state.bottomTab, BottomTab::Search);
  EXPECT_FALSE(bottomTabRequest.pending);
}

TEST_F(BottomPanel, ConsoleLabelCountsErrorsAndKeepsItsIdentity) {
  const BottomPanel_Tab& console = BottomPanel_Tabs()[0];
  EXPECT_EQ(BottomPanel_TabLabel(state, console), "\uF120  Console###ConsoleTab");
  Editor_Log(&state, Editor_LogLevel::Error, "bad");
  Editor_Log(&state, Editor_LogLevel::Warn, "meh");
  Editor_Log(&state, Editor_LogLevel::Error, "worse");
  EXPECT_EQ(BottomPanel_TabLabel(state, console), "\uF120  Console  \uF057 2###ConsoleTab");
  frames(2);
  EXPECT_EQ(state.bottomTab, BottomTab::Console);
}

// A tab whose editor is not built in asks for a node of its kind only while
// none is selected; with one selected it names the node instead.
TEST_F(BottomPanel, TabWithoutItsEditorNamesTheSelectedNodeOfItsKind) {
  const BottomPanel_Tab* animation = nullptr;
  const BottomPanel_Tab* ldtk = nullptr;
  for (const BottomPanel_Tab& row : BottomPanel_Tabs()) {
    if (row.tab == BottomTab::Animation) animation = &row;
    if (row.tab == BottomTab::Ldtk) ldtk = &row;
  }
  ASSERT_NE(animation, nullptr);
  ASSERT_NE(ldtk, nullptr);
  select("Plain");
  EXPECT_EQ(BottomPanel_EmptyText(state, *animation), "Animation editor: select a node of its kind.");
  select("Anim");
  const std::string text = BottomPanel_EmptyText(state, *animation);
  EXPECT_EQ(text.find("select a node of its kind"), std::string::npos) << text;
  EXPECT_NE(text.find("Anim in the Inspector"), std::string::npos) << text;
  EXPECT_EQ(BottomPanel_EmptyText(state, *ldtk), "LDtk editor: select a node of its kind.");
}

// At a larger UI scale or in a narrow panel no tab is cut short or scrolled
// out of the row: when the labels do not all fit whole they give up their
// texts (each tab is then named in its tooltip), every tab lies inside the
// window, and a click on it shows it.
TEST_F(BottomPanel, EveryTabFitsWholeAndIsClickableAtAnyScale) {
  struct Case {
    float scale, width;
    bool texts;
  };
  const Case cases[] = {{1, 1200, true}, {1.5f, 1200, true}, {1.5f, 800, false}, {2, 400, false}};
  for (const Case& c : cases) {
    ImGui::GetStyle().FontScaleMain = c.scale;
    width = c.width;
    frames(3);
    bool fits = false;  // measured inside a frame, at the frame's font size
    gui.frame([&] { fits = BottomPanel_TabTextsFit(state, c.width - 2 * ImGui::GetStyle().WindowPadding.x); });
    EXPECT_EQ(fits, c.texts) << c.scale << " in " << c.width;
    frames(1);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiTabBar* bar = nullptr;
    for (int i = 0; i < g.TabBars.GetMapSize(); ++i) {
      const ImGuiTabBar* b = g.TabBars.TryGetMapData(i);
      if (b && b->Tabs.Size == int(BottomPanel_Tabs().size())) bar = b;
    }
    ASSERT_NE(bar, nullptr);
    for (const ImGuiTabItem& tab : bar->Tabs) EXPECT_GE(tab.Width, tab.ContentWidth) << c.scale << " in " << c.width;
    for (const BottomPanel_Tab& row : BottomPanel_Tabs()) {
      const Drive_Rect* r = Drive_Find(row.id);
      ASSERT_NE(r, nullptr) << row.id;
      EXPECT_GE(r->min.x, 0) << row.id << " at " << c.scale << " in " << c.width;
      EXPECT_LE(r->max.x, c.width) << row.id << " at " << c.scale << " in " << c.width;
      EXPECT_LT(r->max.y, 300) << row.id;
      ASSERT_TRUE(click(row.id)) << row.id;
      EXPECT_EQ(state.bottomTab, row.tab) << row.id << " at " << c.scale << " in " << c.width;
    }
  }
}

// In a panel 100 pixels high a tab of fixed content is laid out at its least
// height and scrolls with the wheel, so its lower part can be reached; a tab
// whose lists shrink (the Console, the Game tab, Search) is laid out in the
// panel's height with its rows in view and nothing scrolls. A tall panel
// lays every content out in its own height.
TEST_F(BottomPanel, FixedContentScrollsInALowPanelAndShrinkingTabsFitIt) {
  struct Case {
    const char* id;
    const char* node;  // selected first: a tab of its kind shows its editor
    const char* row;   // for a tab that fits: a row that stays in view
  };
  const Case cases[] = {
      {"bottom:console", nullptr, "console.lua"},
      {"bottom:profiler", nullptr, nullptr},
      {"bottom:game", nullptr, ""},
      {"bottom:animation", "Anim", nullptr},
      {"bottom:particles", "Sparks", nullptr},
      {"bottom:ldtk", nullptr, nullptr},
      {"bottom:stategraph", nullptr, nullptr},
      {"bottom:mixer", nullptr, nullptr},
      {"bottom:search", nullptr, "search.run"},
  };
  ASSERT_EQ(std::size(cases), BottomPanel_Tabs().size());
  // The outermost active child whose name holds `name`.
  const auto window = [](std::string_view name) {
    ImGuiWindow* found = nullptr;
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      const std::string_view n(w->Name);
      if (w->Active && n.find(name) != n.npos && (found == nullptr || n.size() < std::string_view(found->Name).size()))
        found = w;
    }
    return found;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    height = 100;
    GlobalSettings.auto_bottom_panel = false;
    select(c.node);
    ASSERT_TRUE(click(c.id));
    frames(2);
    ImGuiWindow* scroller = window("##bottom_scroll");
    ImGuiWindow* content = window("##bottom_content");
    ASSERT_NE(scroller, nullptr);
    ASSERT_NE(content, nullptr);
    if (c.row != nullptr) {
      EXPECT_EQ(scroller->ScrollMax.y, 0.0f);
      EXPECT_EQ(content->ScrollMax.y, 0.0f);
      EXPECT_LE(content->Pos.y + content->Size.y, 100.0f);
      if (*c.row != '\0') {
        const Drive_Rect* row = Drive_Find(c.row);
        ASSERT_NE(row, nullptr) << c.row;
        EXPECT_LE(row->max.y, scroller->Pos.y + scroller->Size.y) << c.row;
        EXPECT_GE(row->min.y, scroller->Pos.y) << c.row;
      }
      continue;
    }
    EXPECT_GE(content->Size.y, BOTTOM_CONTENT_MIN_H);
    EXPECT_GT(scroller->ScrollMax.y, 0.0f);
    EXPECT_TRUE(scroller->ScrollbarY);
    EXPECT_LE(scroller->Pos.y + scroller->Size.y, 100.0f);
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(scroller->Pos.x + 40, scroller->Pos.y + scroller->Size.y * 0.5f);
    frames(1);
    io.AddMouseWheelEvent(0, -3);
    frames(2);
    EXPECT_GT(scroller->Scroll.y, 0.0f);
    height = 500;
    frames(3);
    EXPECT_EQ(scroller->ScrollMax.y, 0.0f);
    EXPECT_GE(content->Size.y, BOTTOM_CONTENT_MIN_H);
  }
}
