// The Assets panel's file operations: delete (after the dialog's
// confirmation, never following symbolic links), duplicate, copy and paste,
// new folders and renaming through the name prompt.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/assets/asset_actions.h"
#include "editor/services/frame_upkeep.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/name_prompt.h"
#include "engine/base/log.h"
#include "engine/osx/files.h"
#include "engine/project/project_config.h"
#include "tests/editor/gui_headless.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Fixture that puts each test's project one level below a temporary top folder, so a symbolic link
// or an escaping path can point outside the project and still be removed when the test ends.
class AssetActionsTest : public ::testing::Test {
 protected:
  // Logs below Fatal are silenced, and the cached project file list is invalidated so a listing
  // from an earlier test's folder is not reused for this one.
  void SetUp() override {
    Log_SetStderrLevel(LogLevel::Fatal);
    top = Test_TempDir("tovek_actions_");
    root = top / "project";
    fs::create_directories(root);
    state.projectDir = root.string();
    Editor_InvalidateProjectFiles();
  }
  void TearDown() override {
    // The pending delete and rename, the clipboard, the prompt and the project types mark are
    // globals that outlive the fixture; clearing them stops a dialog or a copied path from one
    // test reaching the next.
    pendingDelete.clear();
    pendingRename.clear();
    assetClipboard.clear();
    prompt = {};
    projectTypesMark = {};
    Editor_InvalidateProjectFiles();
    fs::remove_all(top);
    Log_SetStderrLevel(LogLevel::Info);
  }
  void Put(const std::string& rel, const std::string& text) { WriteText((root / rel).string(), text); }
  // symlink_status does not follow links, so a link counts as present even when its target is
  // gone, and a deleted link counts as absent.
  bool Has(const std::string& rel) const { return fs::exists(fs::symlink_status(root / rel)); }
  // An empty log gives "", so a test can compare against "" to mean nothing was logged.
  std::string LastLog() const { return state.log.empty() ? "" : state.log.back().message; }

  fs::path top;
  fs::path root;
  EditorState state;
};

}  // namespace

TEST_F(AssetActionsTest, DeletingAFolderRemovesItsLinksButNotWhatTheyPointAt) {
  Put("levels/a.scene.json", "{}");
  Put("levels/deep/b.png", "b");
  Put("keep.scene.json", "{}");
  fs::create_directories(top / "outside");
  WriteText((top / "outside" / "precious.txt").string(), "keep me");
  fs::create_directory_symlink(top / "outside", root / "levels" / "deep" / "link");
  // "levels2.scene.json" starts with "levels" but is not below that folder, so it must stay in the
  // scene list; only "levels/a.scene.json" is dropped.
  state.project.scenes = {"keep.scene.json", "levels/a.scene.json", "levels2.scene.json"};

  ASSERT_TRUE(Asset_Delete(&state, "levels"));
  EXPECT_EQ(LastLog(), "Deleted levels");
  EXPECT_FALSE(Has("levels"));
  EXPECT_EQ(ReadText((top / "outside" / "precious.txt").string()), "keep me");
  EXPECT_EQ(state.project.scenes, (std::vector<std::string>{"keep.scene.json", "levels2.scene.json"}));
  EXPECT_NE(ReadText((root / "project.json").string()).find("levels2.scene.json"), std::string::npos);

  // Deleting a file also deletes its ".import.json" settings file; a second delete of the same
  // path fails and logs that it could not delete.
  Put("textures/a.png", "a");
  Put("textures/a.png.import.json", "{}");
  ASSERT_TRUE(Asset_Delete(&state, "textures/a.png"));
  EXPECT_FALSE(Has("textures/a.png.import.json"));
  EXPECT_FALSE(Asset_Delete(&state, "textures/a.png"));
  EXPECT_EQ(LastLog(), "Could not delete textures/a.png");
}

TEST_F(AssetActionsTest, TheDeleteDialogDeletesOnlyOnConfirmation) {
  Put("sounds/a.wav", "a");
  Put("sounds/b.wav", "b");
  Gui_Headless gui(1280, 720);
  auto draw = [&] { AssetDelete_Render(&state); };

  // Asset_BeginDelete only queues the request; frames are drawn before the dialog's buttons are
  // clicked, and nothing is removed until the ok button is clicked.
  Asset_BeginDelete("sounds");
  gui.frame(draw);
  EXPECT_TRUE(Has("sounds")) << "asking deletes nothing";
  gui.frame(draw);
  ASSERT_TRUE(gui.click("delete.cancel", draw));
  EXPECT_TRUE(Has("sounds"));
  EXPECT_TRUE(pendingDelete.empty());
  gui.frame(draw);
  // After cancel, the next frame shows no ok button, so the request is not kept.
  EXPECT_EQ(Drive_Find("delete.ok"), nullptr) << "a cancelled dialog does not come back";

  Asset_BeginDelete("sounds/a.wav");
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("delete.ok", draw));
  EXPECT_FALSE(Has("sounds/a.wav"));
  EXPECT_TRUE(Has("sounds/b.wav"));
  EXPECT_EQ(LastLog(), "Deleted sounds/a.wav");
}

TEST_F(AssetActionsTest, DuplicatesAndPastesTakeTheFirstFreeCopyName) {
  Put("scenes/level1.scene.json", "{\"root\": {}}");
  Put("textures/a.png", "png");
  Put("textures/a.png.import.json", "{\"filter\": \"bilinear\"}");
  Put("README", "read");
  struct Case {
    const char* source;
    const char* folder;
    const char* copy;
  };
  // The second duplicate gets "_copy_2" because "_copy" is taken; the suffix goes before the whole
  // ".scene.json"; a name with no extension gets "_copy" at its end; folder "" is the project
  // root; a different target folder such as "sprites" starts again at "_copy".
  const Case cases[] = {
      {"scenes/level1.scene.json", "scenes", "scenes/level1_copy.scene.json"},
      {"scenes/level1.scene.json", "scenes", "scenes/level1_copy_2.scene.json"},
      {"textures/a.png", "textures", "textures/a_copy.png"},
      {"README", "", "README_copy"},
      {"textures/a.png", "sprites", "sprites/a_copy.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Asset_Duplicate(&state, c.source, c.folder), c.copy);
    EXPECT_EQ(LastLog(), std::string("Copied ") + c.source + " to " + c.copy);
  }
  // The image's settings file is copied along with it under the copy's name.
  EXPECT_EQ(ReadText((root / "textures/a_copy.png.import.json").string()), "{\"filter\": \"bilinear\"}");
  // Only the scene copies join the project's scene list, in the order they were made.
  EXPECT_EQ(state.project.scenes,
            (std::vector<std::string>{"scenes/level1_copy.scene.json", "scenes/level1_copy_2.scene.json"}));
  EXPECT_NE(ReadText((root / "project.json").string()).find("level1_copy_2"), std::string::npos);

  EXPECT_EQ(Asset_Paste(&state, "levels"), "") << "an empty clipboard pastes nothing";
  Asset_Copy("textures/a.png");
  EXPECT_EQ(Asset_Paste(&state, "levels"), "levels/a_copy.png");
  EXPECT_EQ(ReadText((root / "levels/a_copy.png").string()), "png");
  // Copying a missing path is accepted; the failure shows only when pasting, which returns "" and
  // logs it.
  Asset_Copy("textures/gone.png");
  EXPECT_EQ(Asset_Paste(&state, "levels"), "");
  EXPECT_EQ(LastLog(), "Could not read textures/gone.png");
}

TEST_F(AssetActionsTest, ANewFolderGetsAFreeNameAndIsRenamedThroughThePrompt) {
  fs::create_directories(root / "art" / "New Folder");
  fs::create_directories(root / "art" / "New Folder 2");
  // "New Folder" and "New Folder 2" exist, so the next free name is "New Folder 3"; the new
  // folder's name is put in the rename prompt.
  EXPECT_EQ(Asset_NewFolder(&state, "art"), "art/New Folder 3");
  EXPECT_EQ(LastLog(), "Created art/New Folder 3");
  EXPECT_EQ(prompt.kind, Prompt_Kind::RenameAsset);
  EXPECT_STREQ(prompt.text, "New Folder 3");

  // Spaces around the typed name are trimmed, so confirming moves the folder to "art/tiles".
  std::strcpy(prompt.text, " tiles ");
  EXPECT_TRUE(Prompt_Confirm(&state, nullptr));
  EXPECT_TRUE(Has("art/tiles"));
  EXPECT_EQ(LastLog(), "Moved art/New Folder 3 to art/tiles (0 reference(s) in 0 file(s) updated)");
}
