// The palette's score, its project file list, how a chosen file opens, its
// location list and the short form of code paths.

#include "editor/shell/palette.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor/shell/action_seams.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

// An empty query scores 0 for any candidate, and -1 means some query character was not found in
// the candidate.
TEST(Palette, FuzzyScore) {
  struct Case {
    const char* candidate;
    const char* query;
    int want;
  } cases[] = {
      {"anything", "", 0},
      {"", "a", -1},
      {"scene.save", "sc", 118},  // 7 for the first s, 1 + 4 for c next to it
      {"Save Scene", "ss", 138},  // 7, then 1 + 6 after the blank
      {"Zoom In", "zz", -1},      // one z only
      {"Save", "SAVE", (7 + 5 + 5 + 5) * 10 - 1},
      {"a_b", "b", 70 - 0},       // 1 + 6 after "_": (7) * 10 - 3 / 4
      {"xab", "ab", 60 - 0},      // 1, then 1 + 4: 6 * 10 - 0
      {"\xc3\x89", "\xc3\xa9", -1},  // bytes outside A-Z and a-z compare exactly: É is not é
  };
  for (const Case& c : cases) EXPECT_EQ(fuzzy_score(c.candidate, c.query), c.want) << c.candidate << " / " << c.query;
  EXPECT_EQ(fuzzy_score("\xc3\x89t\xc3\xa9", "t\xc3\xa9"), (1 + 1 + 4 + 1 + 4) * 10 - 1);
}

TEST(Palette, CommandsRankRecentOnesFirstWithAnEmptyQuery) {
  recentActions = {"view.grid", "file.save"};
  // With an empty query, recent commands rank by their place in recentActions (1000, then 999) and
  // all other commands score 0; with a non-empty query, the fuzzy score is used alone.
  EXPECT_EQ(Palette_CommandScore("view.grid", "View: Show Grid", ""), 1000);
  EXPECT_EQ(Palette_CommandScore("file.save", "File: Save", ""), 999);
  EXPECT_EQ(Palette_CommandScore("file.quit", "File: Quit", ""), 0);
  EXPECT_EQ(Palette_CommandScore("file.quit", "File: Quit", "fq"), fuzzy_score("File: Quit", "fq"));
  // recentActions is global, so it is cleared for later tests.
  recentActions.clear();
}

TEST(Palette, ProjectFileListSkipsHiddenDeepAndOtherFiles) {
  const fs::path root = Test_TempDir("tovek_palette_");
  for (const char* f : {"main.lua", "Hero.PNG", "photo.jpeg", ".hidden.lua", ".git/x.lua", "a/b/c/d/e/f/six.lua",
                        "a/b/c/d/e/f/g/seven.lua", "levels/w.ldtk", "scenes/m.scene.json", "notes.txt"})
    WriteText((root / f).string(), "x");
  // The linked directory points at "a"; it must not be walked, or six.lua would also appear under
  // "linked".
  fs::create_directory_symlink(root / "a", root / "linked");
  palette_project_files(root.string());
  // Only lua, png in any case, ldtk and scene.json files stay; hidden names, the seventh directory
  // level and other extensions are dropped; the list is sorted byte by byte, so "Hero.PNG" comes
  // before lowercase paths.
  EXPECT_EQ(pal.files, (std::vector<std::string>{"Hero.PNG", "a/b/c/d/e/f/six.lua", "levels/w.ldtk", "main.lua",
                                                 "scenes/m.scene.json"}));
  // A root that does not exist empties the list instead of keeping the previous one.
  palette_project_files((root / "missing").string());
  EXPECT_TRUE(pal.files.empty());
  fs::remove_all(root);
}

TEST(Palette, ChosenFilesOpenByTheirKind) {
  // Static so the capture-less seam lambdas can append to it.
  static std::vector<std::string> opened;
  opened.clear();
  actionSeams.openScript = [](EditorState*, const std::string& p) { opened.push_back("script " + p); };
  actionSeams.openComponent = [](EditorState*, const std::string& p) { opened.push_back("component " + p); };
  actionSeams.addLevel = [](EditorState*, const std::string& p, Vector2 at) {
    opened.push_back("level " + p + " " + std::to_string(int(at.x)) + "," + std::to_string(int(at.y)));
  };
  actionSeams.selectAsset = [](EditorState*, const std::string& p) { opened.push_back("asset " + p); };
  EditorState state;
  state.projectDir = "/p";
  state.viewTarget = {640, 360};
  for (const char* path : {"scripts/a.lua", "components/c.component.json", "levels/w.ldtk", "images/h.png"})
    palette_open_file(&state, path);
  EXPECT_EQ(opened, (std::vector<std::string>{"script scripts/a.lua", "component components/c.component.json",
                                              "level levels/w.ldtk 640,360", "asset /p/images/h.png"}));
  // Resetting the seams keeps these recorders out of later tests.
  actionSeams = Action_Seams{};
}

TEST(Palette, LocationListAndOpeners) {
  // Showing a list opens the palette in Locations mode with a focus request and keeps each entry's
  // detail text.
  Palette_ShowList("Go to symbol in the project", {{"/p/a.lua", 3, 1, "f", "a.lua:4"}});
  EXPECT_TRUE(pal.open);
  EXPECT_TRUE(pal.focusRequest);
  EXPECT_EQ(pal.mode, Palette_Mode::Locations);
  ASSERT_EQ(pal.locations.size(), 1u);
  EXPECT_EQ(pal.locations[0].detail, "a.lua:4");
  EXPECT_EQ(pal.title, "Go to symbol in the project");
  Palette_ShowList("t", {});
  EXPECT_TRUE(pal.locations.empty());
  // A stale selection is set so the test can show that Palette_Open resets it to 0.
  pal.selected = 4;
  Palette_Open(Palette_Mode::Line, ":");
  EXPECT_EQ(pal.selected, 0);
  EXPECT_STREQ(pal.query, ":");
  // A 400-character query is cut to 255 characters to fit the fixed query buffer.
  Palette_Open(Palette_Mode::Commands, std::string(400, 'x'));
  EXPECT_EQ(std::string(pal.query).size(), 255u);
  // pal is global, so it is reset to defaults.
  pal = Palette_State{};
}

// A trailing slash on the project dir makes no difference, an empty path gives ".", a path outside
// the project falls back to its file name, and an empty project dir leaves the path unchanged.
TEST(Palette, CodeDisplayPath) {
  EXPECT_EQ(code_display_path("/p/game/", "/p/game/scripts/a.lua"), "scripts/a.lua");
  EXPECT_EQ(code_display_path("/p/game", "/p/game/scripts/a.lua"), "scripts/a.lua");
  EXPECT_EQ(code_display_path("/p/game", ""), ".");
  EXPECT_EQ(code_display_path("/p/game", "/tmp/x/y.lua"), "y.lua");
  EXPECT_EQ(code_display_path("", "y.lua"), "y.lua");
}
