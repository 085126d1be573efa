#pragma once
// A scene edited through an editor state without a game: the state's history
// runs on the test's context.

#include <string>

#include "editor/scene/scene_history.h"
#include "editor/scene/scene_selection.h"
#include "editor/shell/editor_state.h"
#include "tests/editor/scene/history_test_support.h"
#include "tests/engine/test_support.h"

class SceneStateTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    state.scene = &scene;
    state.history.ctx = &ctx;
    renamePrompt = Rename_Prompt{};
  }
  void TearDown() override {
    HistoryTest_Free(&state.history);
    SceneTest::TearDown();
  }
  // The newest console line.
  std::string LastLog() const { return state.log.empty() ? std::string() : state.log.back().message; }

  EditorState state;
};
