// Saving a large level shows "Saving <file>…" in a frame before the write
// holds the editor; whatever needs the file written (a quit, the close
// prompt, opening another project, the end of the frame loop) makes the
// waiting save first.

#include <gtest/gtest.h>

#include <string>

#include "editor/level/level_editor.h"
#include "editor/level/level_keys.h"
#include "editor/level/level_project.h"
#include "editor/level/level_save_notice.h"
#include "editor/level/level_state.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/settings.h"
#include "editor/shell/unsaved_prompts.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/level/level_test_support.h"

namespace {

class LevelSaveNotice : public LevelTabTest {
 protected:
  LevelSaveNotice() : LevelTabTest("tovek_level_save_notice_") {}
  void SetUp() override {
    LevelTabTest::SetUp();
    seams = actionSeams;
    actionSeams = Action_Seams{};
    LevelEditor_InstallSeams();
    confirmQuit = GlobalSettings.confirm_quit;
    GlobalSettings.confirm_quit = true;
    levelSaveNoticeElements = 1;  // every document counts as large
  }
  void TearDown() override {
    levelSaveNoticeElements = LEVEL_SAVE_NOTICE_ELEMENTS;
    GlobalSettings.confirm_quit = confirmQuit;
    actionSeams = seams;
    LevelTabTest::TearDown();
  }
  int logged(std::string_view text) const {
    for (size_t i = 0; i < state.log.size(); ++i)
      if (state.log[i].message.find(text) != std::string::npos) return int(i);
    return -1;
  }
  // Opens `name` and gives it an unsaved change that shows in its file.
  void open_modified(const char* name) {
    ASSERT_TRUE(LevelNew_Create(&state, name));
    Ldtk_Doc* doc = GlobalLevel.doc;
    LdtkJson_Set(doc->root, "bgColor", LdtkJson_NewString("#123456", &doc->allocator), &doc->allocator);
    Ldtk_Doc_Mark(doc);
  }
  bool written(const char* name) const {
    return ReadText((root / name).string()).find("#123456") != std::string::npos;
  }
  Action_Seams seams;
  bool confirmQuit = true;
};

}  // namespace

// Ctrl+S on a large document draws the notice and writes nothing in that
// frame; the next frame writes the file and logs it, and the notice is
// gone. A document under the size is written in the frame of the key.
TEST_F(LevelSaveNotice, CtrlSShowsTheNoticeBeforeTheWrite) {
  struct Case {
    const char* name;
    int64_t threshold;
    bool noticeFirst;
  };
  for (const Case& k : {Case{"big.ldtk", 1, true}, Case{"small.ldtk", LEVEL_SAVE_NOTICE_ELEMENTS, false}}) {
    SCOPED_TRACE(k.name);
    levelSaveNoticeElements = k.threshold;
    open_modified(k.name);
    const std::string savedLine = std::string("Saved level ") + k.name;
    EXPECT_EQ(LevelSave_Elements(GlobalLevel.doc) >= k.threshold, k.noticeFirst);
    Gui_Headless gui(1600, 900);
    auto frame = [&] {
      LevelEditor_Frame(&state);
      LevelKeys_Dispatch(&state);
    };
    ImGuiIO& io = ImGui::GetIO();
    gui.frame(frame);
    io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(ImGuiKey_LeftCtrl, true);
    io.AddKeyEvent(ImGuiKey_S, true);
    gui.frame(frame);
    EXPECT_EQ(Drive_Find("level.saving") != nullptr, k.noticeFirst);
    EXPECT_EQ(written(k.name), !k.noticeFirst);
    EXPECT_EQ(logged(savedLine) >= 0, !k.noticeFirst);
    EXPECT_EQ(ask("level.modified"), k.noticeFirst ? "true" : "false");
    io.AddKeyEvent(ImGuiKey_S, false);
    io.AddKeyEvent(ImGuiKey_LeftCtrl, false);
    io.AddKeyEvent(ImGuiMod_Ctrl, false);
    gui.frame(frame);
    EXPECT_EQ(Drive_Find("level.saving"), nullptr);
    EXPECT_TRUE(written(k.name));
    EXPECT_GE(logged(savedLine), 0);
    EXPECT_EQ(ask("level.modified"), "false");
    EXPECT_FALSE(LevelSave_Pending());
    level_close_doc();
    state.log.clear();
  }
}

// A save asked for and not yet made is made before the quit decides what
// is unsaved: the editor quits without asking, with the file written.
TEST_F(LevelSaveNotice, QuitRightAfterTheSaveStillSaves) {
  open_modified("q.ldtk");
  ASSERT_TRUE(LevelEditor_Save(&state));
  ASSERT_TRUE(LevelSave_Pending());
  EXPECT_FALSE(written("q.ldtk"));
  Editor_RequestQuit(&state);
  EXPECT_TRUE(written("q.ldtk"));
  EXPECT_GE(logged("Saved level q.ldtk"), 0);
  EXPECT_FALSE(state.quitPromptOpen);
  EXPECT_TRUE(state.quitConfirmed);

  // The end of the frame loop (a quit confirmed at once, a script's end)
  // makes it as well.
  state.quitConfirmed = false;
  LdtkJson_Set(GlobalLevel.doc->root, "bgColor", LdtkJson_NewString("#654321", &GlobalLevel.doc->allocator),
               &GlobalLevel.doc->allocator);
  Ldtk_Doc_Mark(GlobalLevel.doc);
  ASSERT_TRUE(LevelEditor_Save(&state));
  LevelSave_Finish(&state);
  EXPECT_NE(ReadText((root / "q.ldtk").string()).find("#654321"), std::string::npos);
  EXPECT_FALSE(LevelSave_Pending());
}

// "Save All and Quit" shows the notice, then quits once the file is written.
TEST_F(LevelSaveNotice, QuitPromptWaitsForTheShownSave) {
  open_modified("p.ldtk");
  state.quitPromptOpen = true;
  Gui_Headless gui(1600, 900);
  auto frame = [&] {
    LevelEditor_Frame(&state);
    QuitPrompt_Render(&state);
  };
  gui.frame([&] {
    LevelEditor_Frame(&state);
    QuitPrompt_SaveAll(&state);
  });
  EXPECT_TRUE(QuitPrompt_WaitingForLevel());
  EXPECT_NE(Drive_Find("level.saving"), nullptr);
  EXPECT_FALSE(written("p.ldtk"));
  EXPECT_FALSE(state.quitConfirmed);
  gui.frame(frame);
  EXPECT_TRUE(written("p.ldtk"));
  EXPECT_TRUE(state.quitConfirmed);
  EXPECT_FALSE(state.quitPromptOpen);
}

// "Save" in the unsaved-changes prompt closes the project after the shown
// save wrote it, then opens the other one; opening another project right
// after a save request makes that save first, so nothing asks.
TEST_F(LevelSaveNotice, CloseAndOpenAfterTheSaveWriteItFirst) {
  ASSERT_TRUE(LevelNew_Create(&state, "other.ldtk"));
  open_modified("a.ldtk");
  EXPECT_FALSE(LevelEditor_Open(&state, "other.ldtk"));  // the prompt asks
  Gui_Headless gui(1600, 900);
  auto frame = [&] {
    LevelEditor_Frame(&state);
    LevelClosePrompt_Render(&state);
  };
  gui.frame([&] {
    LevelEditor_Frame(&state);
    EXPECT_TRUE(LevelClosePrompt_Save(&state));
  });
  EXPECT_TRUE(LevelClosePrompt_Waiting());
  EXPECT_FALSE(written("a.ldtk"));
  EXPECT_EQ(ask("level.open"), "a.ldtk");
  gui.frame(frame);
  EXPECT_TRUE(written("a.ldtk"));
  EXPECT_FALSE(LevelClosePrompt_Waiting());
  EXPECT_EQ(ask("level.open"), "other.ldtk");

  LevelClosePrompt_Cancel();
  open_modified("b.ldtk");
  ASSERT_TRUE(LevelEditor_Save(&state));
  EXPECT_TRUE(LevelEditor_Open(&state, "other.ldtk"));
  EXPECT_TRUE(written("b.ldtk"));
  EXPECT_FALSE(GlobalLevel.closePrompt);
  EXPECT_EQ(ask("level.open"), "other.ldtk");
}
