// The Connect Signal dialog's rules: which handler names may be written into
// a script, and the target and method it proposes.

#include "editor/dialogs/signal_dialog.h"

#include <gtest/gtest.h>

#include "engine/core/node_registry.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

TEST(SignalDialog, HandlerNamesMustBeIdentifiersAndNoLuaWords) {
  const struct {
    const char* name;
    bool valid;
  } rows[] = {{"on_hit", true}, {"  _x2 ", true}, {"1x", false},      {"end", false},  {"function", false},
              {"nil", false},   {"End", true},    {"on hit", false},  {"on-hit", false}, {"", false},
              {"   ", false},   {"ö", false},     {"until_", true}};
  for (const auto& r : rows) EXPECT_EQ(signal_method_valid(r.name), r.valid) << r.name;
}

class SignalDialogTest : public SceneStateTest {};

TEST_F(SignalDialogTest, TheDialogProposesTheNodeAndASnakeCaseMethod) {
  Node* camera = Node_CreateByTypeName(&scene, "Node", nullptr);
  Node_SetName(camera, "MainCamera");
  Signals_OpenConnectDialog(&state, camera, "child_added");
  EXPECT_EQ(Signals_Method(), "on_main_camera_child_added");
  EXPECT_EQ(Signals_Target(), camera);  // no script anywhere up the tree
}

}  // namespace
