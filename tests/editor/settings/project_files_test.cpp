// The cached project file list: what a scan lists and skips, the folder and
// suffix filter, and when the cache is rebuilt.

#include <gtest/gtest.h>

#include <filesystem>

#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Runs the cached project file list under a fake clock and a fake frame counter. filesNow feeds
// projectFilesNow; the rescan test treats 1'000'000'000 as one second of it. fakeFrame feeds
// projectFilesFrame, which decides how long lists left behind by a rescan are kept in retired.
// Each test writes a small project into a temporary folder and resets the global projectFiles
// cache. Listings are read either whole through Editor_ProjectFiles or filtered by folder and
// suffix through Editor_ListProjectFiles.
int64_t filesNow = 0;
int fakeFrame = 1;

class ProjectFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Test_TempDir("tovek_project_files_");
    state.projectDir = root.string();
    // The files set traps for the scan: a hidden .git folder, .import.json settings files (one
    // named just ".import.json"), an upper-case .PNG, and scenes_old, which shares a prefix with
    // scenes.
    for (const char* f : {"scenes/main.scene.json", "scenes/other.scene.json", "scenes_old/a.scene.json",
                          "textures/Hero.PNG", "textures/hero.png.import.json", "textures/a.import.json",
                          "textures/.import.json", ".git/config", "scripts/ship.lua", "project.json"})
      WriteText((root / f).string(), "x");
    // The cache is global, so each test starts from an empty one.
    projectFiles = Project_Files{};
    filesNow = 0;
    projectFilesNow = [] { return filesNow; };
    projectFilesFrame = [] { return fakeFrame; };
  }
  void TearDown() override { fs::remove_all(root); }
  // The views are copied into strings because they point into cache storage that a rescan can
  // retire.
  std::vector<std::string> List(std::string_view folder, std::initializer_list<std::string_view> suffixes) {
    std::vector<std::string> out;
    for (std::string_view p : Editor_ListProjectFiles(&state, folder, suffixes)) out.emplace_back(p);
    return out;
  }
  fs::path root;
  EditorState state;
};

}  // namespace

TEST_F(ProjectFilesTest, ScanListsSortedAndSkipsHiddenAndImportSettings) {
  const std::vector<std::string> expected = {"project.json",          "scenes/main.scene.json",
                                             "scenes/other.scene.json", "scenes_old/a.scene.json",
                                             "scripts/ship.lua",      "textures/Hero.PNG"};
  // The list is sorted, with .git and the .import.json files left out, while Hero.PNG keeps its
  // case.
  EXPECT_EQ(Editor_ProjectFiles(&state), expected);
  EXPECT_EQ(projectFiles.dirs, (std::vector<std::string>{"scenes", "scenes_old", "scripts", "textures"}));
}

TEST_F(ProjectFilesTest, FolderPrefixesAndSuffixes) {
  const std::vector<std::string> all = {"scenes/main.scene.json", "scenes/other.scene.json",
                                        "scenes_old/a.scene.json"};
  const std::vector<std::string> scenes = {"scenes/main.scene.json", "scenes/other.scene.json"};
  struct Case {
    const char* folder;
    const std::vector<std::string>* expected;
  } cases[] = {{"", &all}, {".", &all}, {"./", &all}, {"/", &all}, {"scenes", &scenes}, {"scenes/", &scenes},
               {"./scenes", &scenes}};
  for (const Case& c : cases) EXPECT_EQ(List(c.folder, {".scene.json"}), *c.expected) << c.folder;
  // The suffix ".png" matches "Hero.PNG", so matching ignores case.
  EXPECT_EQ(List("", {".png"}), std::vector<std::string>{"textures/Hero.PNG"});
  EXPECT_EQ(List("", {".png", ".lua"}), (std::vector<std::string>{"scripts/ship.lua", "textures/Hero.PNG"}));
  // With no suffixes given, nothing is listed.
  EXPECT_TRUE(List("", {}).empty());
}

TEST_F(ProjectFilesTest, RescanAfterASecondOrAnInvalidation) {
  EXPECT_EQ(List("scripts", {".lua"}).size(), 1u);
  WriteText((root / "scripts/new.lua").string(), "x");
  filesNow = 1'000'000'000;
  // At exactly one second after the first scan, the cache still holds; one more tick forces a
  // rescan.
  EXPECT_EQ(List("scripts", {".lua"}).size(), 1u);  // within the second
  filesNow = 1'000'000'001;
  EXPECT_EQ(List("scripts", {".lua"}).size(), 2u);
  WriteText((root / "scripts/third.lua").string(), "x");
  // A file written after that rescan stays unseen until the list is invalidated.
  EXPECT_EQ(List("scripts", {".lua"}).size(), 2u);
  Editor_InvalidateProjectFiles();
  EXPECT_EQ(List("scripts", {".lua"}).size(), 3u);
}

TEST_F(ProjectFilesTest, PathsHandedOutStayValidThroughTheFrame) {
  fakeFrame = 7;
  const std::vector<std::string_view> first = Editor_ListProjectFiles(&state, "scripts", {".lua"});
  Editor_InvalidateProjectFiles();
  // A rescan in the same frame retires the older lists rather than freeing them, so first stays
  // readable.
  Editor_ListProjectFiles(&state, "", {".json"});  // a rescan in the same frame
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], "scripts/ship.lua");
  EXPECT_FALSE(projectFiles.retired.empty());
  fakeFrame = 8;
  Editor_InvalidateProjectFiles();
  Editor_ProjectFiles(&state);
  EXPECT_EQ(projectFiles.retired.size(), 3u);  // only the lists of frame 7's last scan wait
}

TEST_F(ProjectFilesTest, FoldersBelowTheEighthLevelAreListedButNotOpened) {
  // The folders d1 to d8 make eight levels, and d9 is the ninth.
  std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8";
  WriteText((root / deep / "eight.txt").string(), "x");
  WriteText((root / deep / "d9/nine.txt").string(), "x");
  Editor_ProjectFiles(&state);
  const auto& files = projectFiles.files;
  EXPECT_NE(std::find(files.begin(), files.end(), deep + "/eight.txt"), files.end());
  // d9 is listed as a folder, but the files inside it are not read.
  EXPECT_EQ(std::find(files.begin(), files.end(), deep + "/d9/nine.txt"), files.end());
  const auto& dirs = projectFiles.dirs;
  EXPECT_NE(std::find(dirs.begin(), dirs.end(), deep + "/d9"), dirs.end());
}

TEST(ProjectFilesNone, NoProjectFolderListsNothing) {
  EditorState state;
  // A state with no project folder lists nothing.
  EXPECT_TRUE(Editor_ProjectFiles(&state).empty());
}
