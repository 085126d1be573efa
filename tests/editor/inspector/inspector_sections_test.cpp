// The logic of the inspector's tags, signals, material and scene sections
// without a window: handler names and lines, disconnecting, shader labels,
// the new-shader template and files, the scene colour bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/inspector/inspector_material.h"
#include "editor/inspector/inspector_scene.h"
#include "editor/inspector/inspector_signals.h"
#include "engine/core/node_registry.h"
#include "engine/core/signals.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace fs = std::filesystem;

namespace {

class InspectorSections : public SceneStateTest {
 protected:
  void TearDown() override {
    Code_CloseAll();
    if (!folder.empty()) fs::remove_all(folder);
    SceneStateTest::TearDown();
  }
  Node* Make(const char* kind, const char* name, Node* parent = nullptr) {
    Node* node = Node_CreateByTypeName(&scene, kind, parent);
    Node_SetName(node, name);
    return node;
  }
  void Project() {
    folder = fs::temp_directory_path() / ("tovek_sections_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    state.projectDir = folder.string();
  }
  std::string Connections(const Node* node) const {
    std::string out;
    for (const Signal_Connection& c : node->signalConnections)
      out.append(c.signal).append("->").append(c.target).append(":").append(c.method).append(";");
    return out;
  }
  fs::path folder;
};

std::vector<std::string> Lines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(SignalHandlerName, SnakeCaseNodeAndEvent) {
  const struct {
    const char* node;
    const char* event;
    const char* handler;
  } cases[] = {{"PlayerShip", "body_entered", "on_player_ship_body_entered"},
               {"My Node 2", "entered_tree", "on_my_node_2_entered_tree"},
               {"HUD", "timeout", "on_hud_timeout"},
               {"a.b", "x", "on_a_b_x"}};
  for (const auto& c : cases) EXPECT_EQ(Signal_HandlerName(c.node, c.event), c.handler) << c.node;
}

TEST(SignalHandlerLine, DefinitionLineOfTheMethod) {
  const std::string text =
      "local Player = {}\n-- Player:on_hit( in a comment\nfunction Player:on_hit(value, source)\n  return 1\nend\n"
      "function Player.on_timeout()\nend\n";
  EXPECT_EQ(Signal_HandlerLine(text, "on_hit"), 2);
  EXPECT_EQ(Signal_HandlerLine(text, "on_timeout"), 5);
  EXPECT_EQ(Signal_HandlerLine(text, "on_missing"), -1);
  EXPECT_EQ(Signal_HandlerLine(text, ""), -1);
  EXPECT_TRUE(Signal_HasImplicitHandler("function Player:on_entered_tree()\nend", "entered_tree"));
  EXPECT_FALSE(Signal_HasImplicitHandler("function Player:on_entered_treeX()\nend", "entered_tree"));
}

TEST_F(InspectorSections, DisconnectRemovesOneConnectionAndKeepsTheOthersInOrder) {
  Node* target = Make("Node", "Target");
  Node* node = Make("Node", "Source");
  Node_AddConnection(node, "entered_tree", "../Target", "on_a");
  Node_AddConnection(node, "entered_tree", "../Target", "on_b");
  Node_AddConnection(node, "exited_tree", "../Target", "on_a");
  (void)target;
  const Signal_Connection copy = node->signalConnections[1];
  const size_t undos = state.history.undoStack.size();
  Signals_Disconnect(&state, node, copy);
  EXPECT_EQ(Connections(node), "entered_tree->../Target:on_a;exited_tree->../Target:on_a;");
  EXPECT_EQ(state.history.undoStack.size(), undos + 1);
  EXPECT_EQ(LastLog(), "Disconnected Source.entered_tree from on_b");
  Signals_Disconnect(&state, node, node->signalConnections[1]);  // a copy is taken before the erase
  EXPECT_EQ(Connections(node), "entered_tree->../Target:on_a;");
}

TEST(ShaderLabel, NoneBuiltinOrPath) {
  EXPECT_EQ(shader_label(""), "None");
  EXPECT_EQ(shader_label("builtin:flash"), "Flash (built-in)");
  EXPECT_EQ(shader_label("builtin:crt"), "Crt (built-in)");
  EXPECT_EQ(shader_label("shaders/glow.fs"), "shaders/glow.fs");
}

TEST(ShaderTemplate, TwentyThreeLinesNamedAfterTheFile) {
  const std::string text = Shader_TemplateText("glow_orb");
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 23u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[1], "// glow_orb: a fragment shader for a node's Material (Inspector > Material).");
  EXPECT_EQ(lines[6], "// \"time\" is set automatically (seconds). Lua: node:set_shader_param(name, ...).");
  EXPECT_EQ(lines[16], "uniform float strength;  // range 0 1 default 0.5");
  EXPECT_EQ(text.find("$NAME$"), std::string::npos);
}

TEST_F(InspectorSections, NewShaderTakesTheNextFreeNumberedFile) {
  Project();
  EXPECT_EQ(Editor_NewShader(&state, "glow_orb"), "shaders/glow_orb.fs");
  EXPECT_EQ(Editor_NewShader(&state, "glow_orb"), "shaders/glow_orb_2.fs");
  const std::vector<std::string> second = Lines(folder / "shaders/glow_orb_2.fs");
  ASSERT_EQ(second.size(), 23u);
  EXPECT_EQ(second[1], "// glow_orb_2: a fragment shader for a node's Material (Inspector > Material).");
  EXPECT_EQ(LastLog(), "Created shaders/glow_orb_2.fs");
}

TEST_F(InspectorSections, NewShaderThatCannotBeWrittenLogsAndGivesNothing) {
  Project();
  std::ofstream(folder / "shaders") << "a file where the folder should be";
  EXPECT_EQ(Editor_NewShader(&state, "glow"), "");
  EXPECT_EQ(LastLog(), "Could not create shaders/glow.fs");
}

TEST(SceneSettings, ColourBytesAndPresets) {
  EXPECT_EQ(Scene_BackgroundByte(0.5f), 127);
  EXPECT_EQ(Scene_AmbientByte(0.5f), 128);
  EXPECT_EQ(Scene_BackgroundByte(1.0f), 255);
  EXPECT_EQ(Scene_AmbientByte(0.0f), 0);
  const Color dusk = Scene_AmbientPreset(1);
  EXPECT_EQ(dusk.r, 150);
  EXPECT_EQ(dusk.a, 255);
  EXPECT_EQ(Scene_AmbientPreset(0).a, 0);
  EXPECT_EQ(Scene_AmbientPreset(3).b, 12);
}
