#pragma once
// The Level tab tests' common fixture: a fresh game project folder, the
// Level tab's state reset before and after each test, a new LDtk project
// shown at zoom 1 with world pixels at screen pixels, and the driver's
// "level." queries.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "editor/level/level_editor.h"
#include "editor/level/level_new_project.h"
#include "editor/level/level_state.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/status_bar.h"
#include "editor/shell/settings.h"
#include "tests/editor/drive/query_cases.h"
#include "tests/test_dirs.h"

class LevelTabTest : public ::testing::Test {
 protected:
  // `prefix` names the temporary project folder (the test's name follows).
  explicit LevelTabTest(std::string prefix, EditorState* editor = nullptr)
      : prefix_(std::move(prefix)), editor_(editor ? editor : &state) {}
  void SetUp() override {
    reset();
    root = Test_TempDir(prefix_);
    editor_->projectDir = root.string();
  }
  void TearDown() override {
    reset();
    std::filesystem::remove_all(root);
  }
  static void reset() {
    LevelEditor_Shutdown();
    GlobalLevel = Level_State{};
    rootTabs = Root_Tabs{};
    GlobalSettings.ldtk_trust.clear();
  }
  // Creates and opens "world.ldtk" (one level, an IntGrid layer); the
  // canvas shows world pixel (x, y) at screen pixel (x, y).
  void open_new_world() {
    ASSERT_TRUE(LevelNew_Create(editor_, "world.ldtk"));
    Level_State& lv = GlobalLevel;
    lv.canvasPos = {0, 0};
    lv.canvasSize = {0, 0};
    lv.camera = {0, 0};
    lv.zoom = 1;
  }
  static std::string ask(std::string_view key) { return Drive_Ask(LevelEditor_DriveQuery, key); }
  std::filesystem::path root;
  EditorState state;

 private:
  std::string prefix_;
  EditorState* editor_;
};
