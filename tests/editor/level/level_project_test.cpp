// The open LDtk project of the Level tab: a new project from the template,
// opening, saving with backups, the unsaved-changes prompt (also while the
// project's before-save commands hold the save back), and the queries.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/level/level_commands.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_keys.h"
#include "editor/level/level_new_project.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/playtest/playtest.h"
#include "editor/services/game_processes.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/settings.h"
#include "editor/shell/unsaved_prompts.h"
#include "editor/level/level_sync.h"
#include "editor/shell/status_bar.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/level/level_test_support.h"
#include "tests/env_override.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelProject : public LevelTabTest {
 protected:
  LevelProject() : LevelTabTest("tovek_level_project_") {}
  // The index of the first log line holding `text`, or -1.
  int logged(std::string_view text) const {
    for (size_t i = 0; i < state.log.size(); ++i)
      if (state.log[i].message.find(text) != std::string::npos) return int(i);
    return -1;
  }
  // Pumps the commands until none runs or waits (bounded by a deadline).
  void pump_until_idle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((LevelCommands_Busy() || LevelCommands_SavePending()) && std::chrono::steady_clock::now() < deadline)
      LevelCommands_Update(&state);
  }
};

}  // namespace

// A new project holds the template's keys in order, two fresh iids, one
// 256 x 256 level and the two layers; it opens at once. A second create at
// the same path writes nothing.
TEST_F(LevelProject, NewProjectFromTheTemplate) {
  ASSERT_TRUE(LevelNew_Create(&state, "levels/world.ldtk"));
  const std::string path = (root / "levels/world.ldtk").string();
  const std::string bytes = ReadText(path);
  Ldtk_Doc* doc = Ldtk_Doc_Load(path, std::pmr::new_delete_resource());
  ASSERT_NE(doc, nullptr);
  ASSERT_GE(doc->root->keys.size(), 3u);
  EXPECT_EQ(doc->root->keys[0], "__header__");
  EXPECT_EQ(doc->root->keys[1], "iid");
  EXPECT_EQ(doc->root->keys[2], "jsonVersion");
  EXPECT_EQ(ldtk_text(doc->root, "jsonVersion"), "1.5.3");
  const std::string_view iid = ldtk_text(doc->root, "iid"), world = ldtk_text(doc->root, "dummyWorldIid");
  EXPECT_EQ(iid.size(), 36u);
  EXPECT_EQ(world.size(), 36u);
  EXPECT_NE(iid, world);
  Ldtk_Doc_Destroy(doc);

  EXPECT_GE(logged("Created levels/world.ldtk"), 0);
  EXPECT_TRUE(rootTabs.levelActive);
  EXPECT_EQ(ask("level.open"), "levels/world.ldtk");
  EXPECT_EQ(ask("level.size"), "256,256");
  EXPECT_EQ(ask("level.pos"), "0,0");
  EXPECT_EQ(ask("level.layerdefs"), "Entities,Collisions");
  EXPECT_EQ(ask("level.layer"), "Collisions");
  EXPECT_EQ(ask("level.value"), "1");
  EXPECT_EQ(ask("level.modified"), "false");

  // The same path again: the prompt shows the warning and creates nothing.
  EXPECT_EQ(LevelNew_RelPath("  levels/world "), "levels/world.ldtk");
  EXPECT_EQ(LevelNew_RelPath("a.ldtk"), "a.ldtk");
  EXPECT_EQ(LevelNew_RelPath(""), ".ldtk");
  EXPECT_FALSE(LevelNew_Create(&state, "levels/world.ldtk"));
  EXPECT_FALSE(LevelNew_Create(&state, ".ldtk"));
  Gui_Headless gui(1200, 800);
  GlobalLevel.newPrompt = true;
  const std::string_view typed = "levels/world";
  std::copy(typed.begin(), typed.end(), GlobalLevel.newPathBuf.begin());
  auto draw = [&] { LevelNew_Render(&state); };
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("level.new.create", draw));
  EXPECT_EQ(ReadText(path), bytes);
  EXPECT_FALSE(fs::exists(root / ".ldtk"));
}

// With "backupOnSave" the files on disk are copied before the write, so the
// backup holds the previous bytes; the log says so before the save line.
TEST_F(LevelProject, SaveMakesABackupFirst) {
  ASSERT_TRUE(LevelNew_Create(&state, "world.ldtk"));
  const std::string path = (root / "world.ldtk").string();
  const std::string before = ReadText(path);
  Ldtk_Doc* doc = GlobalLevel.doc;
  LdtkJson_Set(doc->root, "backupOnSave", LdtkJson_NewBool(true, &doc->allocator), &doc->allocator);
  Ldtk_Doc_Mark(doc);
  ASSERT_TRUE(LevelEditor_Save(&state));
  const int backup = logged("Backup: "), saved = logged("Saved level world.ldtk");
  ASSERT_GE(backup, 0);
  ASSERT_GT(saved, backup);
  const std::string folder = state.log[size_t(backup)].message.substr(8);
  bool found = false;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".ldtk") found = ReadText(entry.path().string()) == before;
  EXPECT_TRUE(found) << folder;
  EXPECT_NE(ReadText(path), before);
  EXPECT_EQ(ask("level.modified"), "false");
}

// Opening another project while the open one is modified asks first:
// Cancel keeps both, Don't Save opens the other one unsaved.
TEST_F(LevelProject, ClosePromptCancelAndDiscard) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  ASSERT_TRUE(LevelNew_Create(&state, "b.ldtk"));
  EXPECT_EQ(ask("level.open"), "b.ldtk");
  EXPECT_TRUE(LevelEditor_Open(&state, "b.ldtk"));  // already open: nothing read
  Ldtk_Doc_Mark(GlobalLevel.doc);
  EXPECT_FALSE(LevelEditor_Open(&state, "a.ldtk"));
  EXPECT_TRUE(GlobalLevel.closePrompt);
  EXPECT_EQ(GlobalLevel.pendingPath, "a.ldtk");
  LevelClosePrompt_Cancel();
  EXPECT_EQ(ask("level.open"), "b.ldtk");
  EXPECT_EQ(ask("level.modified"), "true");
  EXPECT_FALSE(LevelEditor_Open(&state, "a.ldtk"));
  LevelClosePrompt_Discard(&state);
  EXPECT_EQ(ask("level.open"), "a.ldtk");
  // A file that is no project leaves the open one alone.
  WriteText((root / "bad.ldtk").string(), "[1, 2");
  EXPECT_FALSE(LevelEditor_Open(&state, "bad.ldtk"));
  EXPECT_GE(logged("Could not open bad.ldtk as an LDtk project"), 0);
  EXPECT_EQ(ask("level.open"), "a.ldtk");
}

// "Save" in the unsaved-changes prompt of a project with before-save
// commands: the close waits until the commands ran and their save wrote
// the file; only then is the other project opened.
TEST_F(LevelProject, ClosePromptWaitsForTheDeferredSave) {
  ASSERT_TRUE(LevelNew_Create(&state, "a.ldtk"));
  ASSERT_TRUE(LevelNew_Create(&state, "b.ldtk"));
  Ldtk_Doc* doc = GlobalLevel.doc;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, a);
  LdtkJson_Set(entry, "command", LdtkJson_NewString("true", a), a);
  LdtkJson_Set(entry, "when", LdtkJson_NewString("BeforeSave", a), a);
  LdtkJson* commands = LdtkJson_Get(doc->root, "customCommands");
  ASSERT_NE(commands, nullptr);
  commands->items.push_back(entry, a);
  Ldtk_Doc_Mark(doc);
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(doc)] = true;
  EXPECT_FALSE(LevelEditor_Open(&state, "a.ldtk"));
  EXPECT_TRUE(LevelClosePrompt_Save(&state));
  EXPECT_TRUE(LevelClosePrompt_Waiting());
  EXPECT_EQ(ask("level.open"), "b.ldtk");  // not closed before its save
  // A second save meanwhile is refused.
  EXPECT_FALSE(LevelEditor_Save(&state));
  EXPECT_GE(logged("A custom command is running: save again when it ends"), 0);
  pump_until_idle();
  EXPECT_GE(logged("Saved level b.ldtk"), 0);
  Gui_Headless gui(1200, 800);
  gui.frame([&] { LevelClosePrompt_Render(&state); });
  EXPECT_FALSE(LevelClosePrompt_Waiting());
  EXPECT_EQ(ask("level.open"), "a.ldtk");
  EXPECT_NE(ReadText((root / "b.ldtk").string()).find("BeforeSave"), std::string::npos);
}

// The quit prompt counts a modified level; "Save All and Quit" saves it and
// quits. With before-save commands the prompt waits for their save, then
// quits.
TEST_F(LevelProject, QuitPromptSavesTheLevel) {
  const Action_Seams saved = actionSeams;
  actionSeams = Action_Seams{};
  LevelEditor_InstallSeams();
  ASSERT_TRUE(LevelNew_Create(&state, "q.ldtk"));
  EXPECT_EQ(Editor_UnsavedCount(&state), 0);
  Ldtk_Doc_Mark(GlobalLevel.doc);
  EXPECT_EQ(Editor_UnsavedCount(&state), 1);
  state.quitPromptOpen = true;
  QuitPrompt_SaveAll(&state);
  EXPECT_TRUE(state.quitConfirmed);
  EXPECT_FALSE(state.quitPromptOpen);
  EXPECT_GE(logged("Saved level q.ldtk"), 0);

  // Before-save commands: the quit waits for the save they hold back.
  Ldtk_Doc* doc = GlobalLevel.doc;
  std::pmr::memory_resource* a = &doc->allocator;
  LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, a);
  LdtkJson_Set(entry, "command", LdtkJson_NewString("true", a), a);
  LdtkJson_Set(entry, "when", LdtkJson_NewString("BeforeSave", a), a);
  LdtkJson_Get(doc->root, "customCommands")->items.push_back(entry, a);
  Ldtk_Doc_Mark(doc);
  GlobalSettings.ldtk_trust[LevelCommands_TrustKey(doc)] = true;
  state.quitConfirmed = false;
  state.quitPromptOpen = true;
  QuitPrompt_SaveAll(&state);
  EXPECT_TRUE(state.quitPromptOpen);
  EXPECT_TRUE(QuitPrompt_WaitingForLevel());
  EXPECT_FALSE(state.quitConfirmed);
  Gui_Headless gui(1200, 800);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!state.quitConfirmed && std::chrono::steady_clock::now() < deadline) {
    gui.frame([&] {
      LevelEditor_Frame(&state);
      QuitPrompt_Render(&state);
    });
  }
  EXPECT_TRUE(state.quitConfirmed);
  EXPECT_FALSE(GlobalLevel.doc->modified);
  actionSeams = saved;
}

// Play writes a modified LDtk project before the game starts, so that the
// game reads the level as it is edited.
TEST_F(LevelProject, PlaySavesTheModifiedProject) {
  const Action_Seams saved = actionSeams;
  actionSeams = Action_Seams{};
  LevelEditor_InstallSeams();
  ASSERT_TRUE(LevelNew_Create(&state, "p.ldtk"));
  Ldtk_Doc* doc = GlobalLevel.doc;
  LdtkJson_Set(doc->root, "bgColor", LdtkJson_NewString("#123456", &doc->allocator), &doc->allocator);
  Ldtk_Doc_Mark(doc);
  const fs::path player = root / "quits";
  {
    std::ofstream(player) << "#!/bin/sh\nexit 0\n";
  }
  fs::permissions(player, fs::perms::owner_all);
  EnvOverride bin("TOVEK_GAME_BIN", player.c_str());
  Editor_PlayRequest(&state, false, "");
  EXPECT_FALSE(GlobalLevel.doc->modified);
  EXPECT_NE(ReadText((root / "p.ldtk").string()).find("#123456"), std::string::npos);
  EXPECT_GE(logged("Saved level p.ldtk"), 0);
  Procs_StopGame(&state);
  state.gamePipe.close();
  actionSeams = saved;
}

// Cmd+S while a text field of the Level tab is being edited lets the field
// go and saves at the next frame, with the field's text applied.
TEST_F(LevelProject, SaveKeyWhileATextFieldIsEdited) {
  ASSERT_TRUE(LevelNew_Create(&state, "t.ldtk"));
  rootTabs.levelActive = true;
  Ldtk_Doc* doc = GlobalLevel.doc;
  Gui_Headless gui(800, 600);
  char text[64] = "";
  auto draw = [&] {
    LevelKeys_Dispatch(&state);
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 200));
    ImGui::Begin("fields");
    ImGui::InputText("##note", text, sizeof text);
    Drive_Item("note");
    // The field applies its text when it is let go.
    if (ImGui::IsItemDeactivatedAfterEdit()) {
      LdtkJson_SetStr(doc->root, "bgColor", text, &doc->allocator);
      Ldtk_Doc_Mark(doc);
    }
    ImGui::End();
  };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("note", draw));
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("#abcdef");
  gui.frame(draw);
  ASSERT_TRUE(io.WantTextInput);
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_S, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_S, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_FALSE(io.WantTextInput);
  EXPECT_GE(logged("Saved level t.ldtk"), 0);
  EXPECT_FALSE(doc->modified);
  EXPECT_NE(ReadText((root / "t.ldtk").string()).find("#abcdef"), std::string::npos);
}

TEST(LevelPivotPicker, ClickGivesThePivot) {
  Gui_Headless gui(400, 300);
  double out[2] = {-1, -1};
  bool clicked = false;
  auto draw = [&] {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(200, 200));
    ImGui::Begin("pivot");
    double pivot[2];
    if (level_pivot_picker("pv", "Pivot", "", 0.5, 0.5, pivot)) {
      clicked = true;
      out[0] = pivot[0];
      out[1] = pivot[1];
    }
    ImGui::End();
  };
  gui.frame(draw);
  ASSERT_NE(Drive_Find("pv:8"), nullptr);
  ASSERT_TRUE(gui.click("pv:7", draw));
  EXPECT_TRUE(clicked);
  EXPECT_EQ(out[0], 0.5);
  EXPECT_EQ(out[1], 1.0);
}
