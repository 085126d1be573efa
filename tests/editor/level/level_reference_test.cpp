// The level editor's reference: the built-in manual's sections and topics,
// the cutting rules, opening at a topic, the F1 topic, the contents search,
// and the window's contents list.

#include "editor/level/level_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "editor/level/level_editor.h"
#include "editor/level/level_topics.h"
#include "tests/editor/editor_process_support.h"
#include "tests/editor/gui_headless.h"

namespace {

class LevelReference : public ::testing::Test {
 protected:
  void SetUp() override {
    LevelRef_Shutdown();
    lref = Level_Ref_State{};
  }
  void TearDown() override {
    LevelRef_Shutdown();
    lref = Level_Ref_State{};
  }
};

const Level_Ref_Section* find(std::string_view title) {
  for (const Level_Ref_Section& s : LevelRef_Sections())
    if (s.title == title) return &s;
  return nullptr;
}

}  // namespace

// The manual has 65 sections in four groups; every topic name appears once
// and the group headings carry neither topics nor text.
TEST_F(LevelReference, ManualSectionsAndTopics) {
  const std::vector<Level_Ref_Section>& s = LevelRef_Sections();
  ASSERT_EQ(s.size(), 65u);
  size_t topics = 0;
  std::set<std::string> names;
  for (const Level_Ref_Section& section : s) {
    topics += section.topics.size();
    for (const std::string& t : section.topics) EXPECT_TRUE(names.insert(t).second) << t;
  }
  EXPECT_EQ(topics, 65u);
  struct Row {
    size_t index;
    const char* title;
    int64_t level;
    std::vector<std::string> topics;
  };
  const Row rows[] = {
      {0, "Level Editor", 1, {"overview"}},
      {2, "Tools", 1, {}},
      {6, "Fill", 2, {"tool.fill"}},
      {8, "Select", 2, {"tool.select", "selection"}},
      {10, "Panels", 1, {}},
      {22, "Bottom panel", 1, {}},
      {44, "Rule groups: duplicate and remap", 2, {"rules.groups", "rules.remap"}},
      {57, "Saving", 1, {}},
      {61, "Search", 2, {"search", "palette"}},
      {64, "Files changed on disk", 2, {"files"}},
  };
  for (const Row& row : rows) {
    ASSERT_LT(row.index, s.size());
    EXPECT_EQ(s[row.index].title, row.title);
    EXPECT_EQ(s[row.index].level, row.level) << row.title;
    EXPECT_EQ(s[row.index].topics, row.topics) << row.title;
    if (row.level == 1 && row.topics.empty()) {
      EXPECT_EQ(s[row.index].body.find_first_not_of(" \n"), std::string::npos) << row.title;
    }
  }
  // The one fenced block keeps its "#" comment line as text.
  EXPECT_NE(find("Custom commands")->body.find("```\n# runs in"), std::string::npos);
  // The key table lists G for the grid and F for the fill.
  const std::string& keys = find("Keyboard shortcuts")->body;
  EXPECT_NE(keys.find("| `G` | grid on / off |"), std::string::npos);
  EXPECT_NE(keys.find("| `F` | Fill |"), std::string::npos);
}

// The cutting rules, case by case.
TEST_F(LevelReference, CuttingRules) {
  struct Case {
    const char* text;
    std::vector<std::string> titles;
    std::vector<std::string> bodies;
  };
  const Case cases[] = {
      // Blank text before the first heading is dropped; bodies end each line
      // with a newline and lose carriage returns.
      {"\n  \n# A\r\nline\r\n", {"A"}, {"line\n\n"}},
      // Text before the first heading is a section without a title.
      {"intro\n# A\n", {"", "A"}, {"intro\n", "\n"}},
      // Inside a fence "#" lines and markers are text.
      {"# A\n```\n# not\n<!-- topic: x -->\n```\n", {"A"}, {"```\n# not\n<!-- topic: x -->\n```\n\n"}},
      // An indented "#" line is body text; a bare "###" heading with nothing
      // under it is dropped.
      {"# A\n  # still A\n###\n", {"A"}, {"  # still A\n"}},
  };
  for (const Case& c : cases) {
    const std::vector<Level_Ref_Section> s = lref_parse_text(c.text);
    ASSERT_EQ(s.size(), c.titles.size()) << c.text;
    for (size_t i = 0; i < s.size(); ++i) {
      EXPECT_EQ(s[i].title, c.titles[i]) << c.text;
      EXPECT_EQ(s[i].body, c.bodies[i]) << c.text;
    }
  }
  const std::vector<Level_Ref_Section> s =
      lref_parse_text("## Keys\n  <!-- topic: a , b.c-->\n<!-- topic:d\n<!--topic: e -->\ntext");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].level, 2);
  // A line not starting with "<!-- topic:" exactly stays text.
  EXPECT_EQ(s[0].topics, (std::vector<std::string>{"a", "b.c", "d"}));
  EXPECT_EQ(s[0].body, "<!--topic: e -->\ntext\n");
}

// Opening at a topic shows the first section naming it; an unknown or empty
// topic keeps the shown section. "level.ref" answers its title.
TEST_F(LevelReference, OpenAtTopic) {
  EXPECT_EQ(LevelRef_Selected(), "");
  const struct {
    const char* topic;
    const char* shown;
  } cases[] = {{"tool.fill", "Fill"},         {"selection", "Select"},   {"palette", "Search"},
               {"no.such.topic", "Search"},   {"", "Search"},            {"Tool.Fill", "Search"},
               {"overview", "Level Editor"},  {"rules.remap", "Rule groups: duplicate and remap"}};
  for (const auto& c : cases) {
    LevelRef_Open(nullptr, c.topic);
    EXPECT_TRUE(LevelRef_IsOpen());
    EXPECT_EQ(LevelRef_Selected(), c.shown) << c.topic;
    std::string answer;
    EXPECT_TRUE(LevelEditor_DriveQuery("level.ref", &answer));
    EXPECT_EQ(answer, c.shown);
  }
}

// F1 reads the last frame's topics: the widget before the place, else the
// overview.
TEST_F(LevelReference, F1Topic) {
  EXPECT_EQ(LevelRef_F1Topic(), "overview");
  lref.hoverTopic = "tool.fill";
  lref.areaTopic = "canvas";
  EXPECT_EQ(LevelRef_F1Topic(), "overview");  // this frame's topics count from the next one
  LevelRef_ShiftTopics();
  EXPECT_EQ(LevelRef_F1Topic(), "tool.fill");
  lref.areaTopic = "tab.rules";
  LevelRef_ShiftTopics();
  EXPECT_EQ(LevelRef_F1Topic(), "tab.rules");
  LevelRef_ShiftTopics();
  EXPECT_EQ(LevelRef_F1Topic(), "overview");
}

// The contents search matches titles and bodies in any case.
TEST_F(LevelReference, SearchKeepsMentioningSections) {
  std::vector<std::string> kept;
  for (const int64_t i : LevelRef_Filter("PeRlIn")) kept.push_back(LevelRef_Sections()[size_t(i)].title);
  EXPECT_NE(std::find(kept.begin(), kept.end(), "Perlin noise"), kept.end());
  EXPECT_NE(std::find(kept.begin(), kept.end(), "Rules tab"), kept.end());
  EXPECT_EQ(std::find(kept.begin(), kept.end(), "Brush"), kept.end());
  EXPECT_TRUE(LevelRef_Filter("zzqq nothing like this").empty());
  EXPECT_EQ(LevelRef_Filter("").size(), 65u);
}

// The window lists all 65 entries, level-2 entries 12 px further in than
// level-1 ones; a click on an entry shows it.
TEST_F(LevelReference, WindowContentsAndClick) {
  Gui_Headless gui(1600, 1000);
  LevelRef_Open(nullptr, "overview");
  const auto draw = [] { LevelRef_Render(nullptr); };
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("lref.window"), nullptr);
  ASSERT_NE(Drive_Find("lref.search"), nullptr);
  int entries = 0;
  for (const Level_Ref_Section& s : LevelRef_Sections())
    if (Drive_Find("lref.section:" + s.title)) ++entries;
  EXPECT_EQ(entries, 65);
  const Drive_Rect* tools = Drive_Find("lref.section:Tools");
  const Drive_Rect* brush = Drive_Find("lref.section:Brush");
  ASSERT_TRUE(tools && brush);
  EXPECT_FLOAT_EQ(brush->min.x - tools->min.x, 12.0f);
  ASSERT_TRUE(gui.click("lref.section:Erase", draw));
  EXPECT_EQ(LevelRef_Selected(), "Erase");
  lref.open = false;
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("lref.window"), nullptr);
}

namespace {

class LevelReferenceDrive : public Editor_DriveTest {
 protected:
  LevelReferenceDrive() : Editor_DriveTest("tovek_level_ref_drive_") {}
};

}  // namespace

// The reference window in the editor, driven by a script.
TEST_F(LevelReferenceDrive, OpensSearchesAndShowsSections) {
  Editor_Child child;
  const std::filesystem::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, std::filesystem::path(TOVEK_SOURCE_DIR) / "tests/editor/level/level_reference.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_reference.drive: 8 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(std::filesystem::exists(shots / "01_level-reference.png")) << child.text;
}
