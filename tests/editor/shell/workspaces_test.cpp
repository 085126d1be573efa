// Saved workspaces: where their files live, the menu's list, and saving,
// loading (applied before the next frame), deleting and bad files.

#include "editor/shell/workspaces.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/services/frame_upkeep.h"
#include "editor/shell/main_menu.h"
#include "editor/shell/name_prompt.h"
#include "editor/drive/test_drive.h"
#include "tests/env_override.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary root whose "home" folder becomes HOME, plus a project path. The
// global dock is reset and then laid out once over a 1600 by 900 work area, so Dock_ToText has a
// layout to compare.
class WorkspacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = Test_TempDir("tovek_workspaces_");
    fs::create_directories(root / "home");
    // The override is optional so that TearDown can end it with reset() before the folder is
    // removed.
    home.emplace("HOME", (root / "home").c_str());
    state.projectDir = (root / "project").string();
    Dock_Reset(&GlobalDock);
    Dock_Update(&dock, 7, area, false, nullptr);
  }
  void TearDown() override {
    home.reset();
    // pendingIni is global, and clearing it keeps a load that a test left unapplied from reaching
    // the next test.
    pendingIni.clear();
    Dock_Reset(&GlobalDock);
    fs::remove_all(root);
  }
  std::string LastLog() const { return state.log.empty() ? "" : state.log.back().message; }

  fs::path root;
  std::optional<EnvOverride> home;
  EditorState state;
  // dock refers to GlobalDock, so the resets in SetUp and TearDown also reset the dock that every
  // test works on.
  Dock_Editor& dock = GlobalDock;  // a loaded layout is applied to the main dock
  const Dock_Rect area = Editor_WorkArea(1600, 900, EDITOR_MENU_BAR_PX);
};

}  // namespace

// Without the driver the folder lies under HOME's .config. With GlobalDrive.active it lies inside
// the project. With no HOME at all it falls back to a relative ".editor_workspaces".
TEST_F(WorkspacesTest, FolderFollowsTheDriverAndHome) {
  EXPECT_EQ(workspaces_dir(&state), (root / "home/.config/tovek_editor/workspaces").string());
  GlobalDrive.active = true;
  EXPECT_EQ(workspaces_dir(&state), (root / "project/.editor_workspaces").string());
  // The driver is switched off again first, so the last case tests the HOME fallback and not the
  // project folder.
  GlobalDrive.active = false;
  unsetenv("HOME");
  EXPECT_EQ(workspaces_dir(&state), ".editor_workspaces");
}

// Example: "  Art / Tiles " is trimmed to "Art / Tiles", then each "/" becomes "_", giving "Art _
// Tiles.ini". Inner spaces stay as they are.
TEST_F(WorkspacesTest, FileNamesAreTrimmedWithSlashesReplaced) {
  const std::string dir = workspaces_dir(&state);
  struct Case {
    const char* name;
    const char* file;
  };
  for (const Case& k : {Case{"  Art / Tiles ", "Art _ Tiles.ini"}, Case{"Mine", "Mine.ini"}, Case{"a/b/c", "a_b_c.ini"}})
    EXPECT_EQ(workspace_file(&state, k.name), dir + "/" + k.file) << k.name;
}

TEST_F(WorkspacesTest, SavedLayoutListsLoadsBackAndDeletes) {
  EXPECT_TRUE(Workspaces_List(&state).empty());  // no folder yet
  const std::string saved = Dock_ToText(dock);
  // The log keeps the name as typed, while currentWorkspace records the trimmed "Wide".
  ASSERT_TRUE(Workspace_Save(&state, &dock, " Wide "));
  EXPECT_EQ(LastLog(), "Saved workspace  Wide ");
  EXPECT_EQ(dock.currentWorkspace, "Wide");
  ASSERT_TRUE(Workspace_Save(&state, &dock, "Default"));
  // A file that is not a workspace is left out of the list. The list is ordered by name, not by
  // save order, since "Default" was saved second but comes first.
  std::ofstream(fs::path(workspaces_dir(&state)) / "notes.txt") << "not a workspace";
  EXPECT_EQ(Workspaces_List(&state), (std::vector<std::string>{"Default", "Wide"}));

  // Another layout, then the saved one is loaded and applied before a frame.
  Menu_ChoosePreset(&dock, Layout_Preset::Animation);
  Dock_Update(&dock, 7, area, false, nullptr);
  ASSERT_NE(Dock_ToText(dock), saved);
  // The layout is compared only after Workspace_BeforeFrame, which also leaves pendingIni empty.
  Workspace_Load(&state, &dock, "Wide");
  EXPECT_EQ(LastLog(), "Workspace Wide");
  EXPECT_EQ(dock.currentWorkspace, "Wide");
  Workspace_BeforeFrame(&state);
  EXPECT_EQ(Dock_ToText(dock), saved);
  EXPECT_TRUE(pendingIni.empty());

  EXPECT_TRUE(Workspace_Delete(&state, "Wide"));
  EXPECT_EQ(LastLog(), "Deleted workspace Wide");
  EXPECT_EQ(Workspaces_List(&state), (std::vector<std::string>{"Default"}));
  // Deleting a name whose file is already gone returns false.
  EXPECT_FALSE(Workspace_Delete(&state, "Wide"));
}

// A missing name logs "not found", keeps "Default" and queues nothing. A file that does not parse
// leaves the layout as it was and logs why it was not applied.
TEST_F(WorkspacesTest, MissingOrBrokenFilesKeepTheLayout) {
  Workspace_Load(&state, &dock, "Nowhere");
  EXPECT_EQ(LastLog(), "Workspace Nowhere not found");
  EXPECT_EQ(dock.currentWorkspace, "Default");
  EXPECT_TRUE(pendingIni.empty());

  const std::string before = Dock_ToText(dock);
  fs::create_directories(workspaces_dir(&state));
  std::ofstream(workspace_file(&state, "Broken")) << "tovek-dock 1\nnode what\n";
  Workspace_Load(&state, &dock, "Broken");
  Workspace_BeforeFrame(&state);
  EXPECT_EQ(Dock_ToText(dock), before);
  EXPECT_EQ(LastLog().rfind("Workspace layout not applied: ", 0), 0u) << LastLog();
}

// The prompt opens filled with the current workspace name. An all-blank entry is refused, and a
// padded one saves trimmed. Prompt_Open cuts a 400-character name to 255 characters.
TEST_F(WorkspacesTest, SaveWorkspaceAsPromptSavesUnderTheTypedName) {
  dock.currentWorkspace = "Level Design";
  Menu_SaveWorkspaceAs(&dock);
  EXPECT_EQ(prompt.kind, Prompt_Kind::SaveWorkspace);
  EXPECT_TRUE(prompt.openPending);
  EXPECT_STREQ(prompt.text, "Level Design");
  std::snprintf(prompt.text, sizeof prompt.text, "   ");
  EXPECT_FALSE(Prompt_Confirm(&state, &dock));  // an empty value does nothing
  std::snprintf(prompt.text, sizeof prompt.text, " Tiles ");
  EXPECT_TRUE(Prompt_Confirm(&state, &dock));
  EXPECT_EQ(Workspaces_List(&state), (std::vector<std::string>{"Tiles"}));
  EXPECT_EQ(dock.currentWorkspace, "Tiles");
  const std::string longName(400, 'x');
  Prompt_Open(Prompt_Kind::SaveWorkspace, longName.c_str());
  EXPECT_EQ(std::string(prompt.text).size(), 255u);
  // prompt is global, and resetting it keeps this test's prompt state out of later tests.
  prompt = Name_Prompt{};
}
