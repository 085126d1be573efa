/*
 * Checks the script edits offered when a node is renamed or moved. Each test writes a script's
 * text into a temporary project, changes the tree, then reads refs.edits, refs.open, the file and
 * the log. apply_edits writes the offered replacements and returns how many literals it replaced;
 * clear_edits drops the offers unapplied. The replacements go into an open buffer when the lookup
 * hook returns one, and into the file otherwise. Editor_ReparentNode and Rename_Confirm leave
 * their offers in refs.edits; a bare Node_SetName is bracketed by hand with NodeRefs_Capture and
 * NodeRefs_AfterChange.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editor/scene/node_refs.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_selection.h"
#include "editor/settings/project_files.h"
#include "engine/core/node_manager.h"
#include "engine/script/script_manager.h"
#include "tests/editor/scene/scene_state_fixture.h"
#include "text_editor/buffer/buffer.h"

namespace fs = std::filesystem;

namespace {

// The open-buffer lookup installed as nodeRefsOpenBuffer. A buffer counts as open only when the
// path asked for equals openBufferPath exactly, so a test must store the full path (dir /
// rel).string(), not the relative one.
Buffer* openBuffer = nullptr;
std::string openBufferPath;
Buffer* find_open_buffer(const std::string& path) { return path == openBufferPath ? openBuffer : nullptr; }

// A scene Level { Wave1, Enemy, Door } with a script on Level whose text is
// in a project folder of its own.
class NodeRefsTest : public SceneStateTest {
 protected:
  // Scripts are started before any AttachScript, and the folder name carries the process id so
  // concurrent test processes do not share it. clear_edits runs after the tree is built so each
  // test starts with no offers, and assetThumbsStale is lowered so a test can see apply_edits
  // raise it.
  void SetUp() override {
    SceneStateTest::SetUp();
    StartScripts();
    dir = fs::temp_directory_path() / ("tovek_node_refs_" + std::to_string(::getpid()));
    fs::create_directories(dir / "scripts");
    state.projectDir = dir.string();
    level = Add("Level");
    wave = Add("Wave1", level);
    enemy = Add("Enemy", level);
    door = Add("Door", level);
    Flush();
    Editor_UpdateTransforms(&state);
    clear_edits();
    nodeRefsOpenBuffer = find_open_buffer;
    assetThumbsStale = false;
  }
  // Offers are cleared and the hook and buffer pointer are reset before the folder goes, because a
  // test's Buffer lives on its stack and is already destroyed here.
  void TearDown() override {
    clear_edits();
    nodeRefsOpenBuffer = nullptr;
    openBuffer = nullptr;
    fs::remove_all(dir);
    SceneStateTest::TearDown();
  }
  // Writes the script's text and attaches a script with these exported
  // properties to the node.
  ScriptInstance* Script(Node* node, const std::string& rel, const std::string& text,
                         const std::string& properties = "") {
    // The file holds the text the references are searched in. The attached source only declares
    // the exported properties, so no node names appear in it.
    std::ofstream(dir / rel) << text;
    return AttachScript(node, "return { properties = {" + properties + "} }", rel);
  }
  std::string Read(const std::string& rel) const {
    std::ifstream in(dir / rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Rename(Node* node, const char* name) {
    renamePrompt.target = NodeRef_Make(node);
    std::snprintf(renamePrompt.text, sizeof renamePrompt.text, "%s", name);
    ASSERT_TRUE(Rename_Confirm(&state));
  }
  // Formats each edit as script, pattern, old and new literal, e.g. "scripts/level.lua
  // self.node:get_node(Enemy -> Wave1/Enemy". The quote is in neither the pattern nor the names.
  std::vector<std::string> Offered() const {
    std::vector<std::string> out;
    for (const NodeRefs_Edit& e : refs.edits) out.push_back(e.script + " " + e.pattern + e.from + " -> " + e.to);
    return out;
  }
  // Counts error entries in the editor log; each comparison adds its bool as 0 or 1.
  int Errors() const {
    int n = 0;
    for (const LogEntry& entry : state.log) n += entry.level == Editor_LogLevel::Error;
    return n;
  }

  fs::path dir;
  Node *level = nullptr, *wave = nullptr, *enemy = nullptr, *door = nullptr;
};

}  // namespace

TEST_F(NodeRefsTest, MovingANodeOffersTheNewPath) {
  Script(level, "scripts/level.lua", "local e = self.node:get_node('Enemy')\n");
  ASSERT_TRUE(Editor_ReparentNode(&state, enemy, wave));
  EXPECT_EQ(Offered(), std::vector<std::string>{"scripts/level.lua self.node:get_node(Enemy -> Wave1/Enemy"});
  EXPECT_TRUE(refs.open);
  EXPECT_EQ(apply_edits(&state), 1);
  EXPECT_EQ(Read("scripts/level.lua"), "local e = self.node:get_node('Wave1/Enemy')\n");
  EXPECT_EQ(LastLog(), "Updated 1 script reference(s)");
  EXPECT_TRUE(refs.edits.empty());
  EXPECT_TRUE(assetThumbsStale);  // the project's files changed
  assetThumbsStale = false;
}

TEST_F(NodeRefsTest, RenameOffersTheNewNameButNotAChildThatMovedAway) {
  Script(level, "scripts/level.lua",
         "Scene.find_node(\"Door\")\nself.node:get_child(\"Enemy\")\nself.node:get_node(\"Nobody\")\n");
  Rename(door, "Gate");
  EXPECT_EQ(Offered(), std::vector<std::string>{"scripts/level.lua Scene.find_node(Door -> Gate"});
  // Drops the rename's offer so the move's offers are checked alone.
  clear_edits();
  ASSERT_TRUE(Editor_ReparentNode(&state, enemy, wave));
  EXPECT_TRUE(refs.edits.empty());  // get_child no longer reaches it; the typo never resolved
  EXPECT_FALSE(refs.open);
}

TEST_F(NodeRefsTest, OneEditPerLiteralReplacesEveryOccurrenceOfBothQuoteKinds) {
  const std::string text =
      "a = self.node:get_node('Enemy') b = self.node:get_node(\"Enemy\")\n"
      "c = self.node:get_node(  'Enemy') d = self.node:get_node('Enemy')\n";
  Script(level, "scripts/level.lua", text);
  ASSERT_TRUE(Editor_ReparentNode(&state, enemy, wave));
  // The single- and double-quoted forms of one literal share one edit; the number of replacements
  // shows only when apply_edits runs.
  ASSERT_EQ(refs.edits.size(), 1u);
  EXPECT_EQ(apply_edits(&state), 3);  // the spaced call is not the literal text written back
  EXPECT_EQ(Read("scripts/level.lua"),
            "a = self.node:get_node('Wave1/Enemy') b = self.node:get_node(\"Wave1/Enemy\")\n"
            "c = self.node:get_node(  'Enemy') d = self.node:get_node('Wave1/Enemy')\n");
}

TEST_F(NodeRefsTest, AnOpenBufferIsEditedInEveryLineAsOneUndoGroup) {
  Script(level, "scripts/level.lua", "on disk\n");
  Buffer buffer;
  buffer_init(&buffer);
  buffer_set_text(&buffer, "x(self.node:get_node('Enemy'), self.node:get_node('Enemy'))\ny = 1\n");
  openBuffer = &buffer;
  // The full path, as the lookup is asked for it, routes the edit into the buffer instead of the
  // file.
  openBufferPath = (dir / "scripts/level.lua").string();
  ASSERT_TRUE(Editor_ReparentNode(&state, enemy, wave));
  EXPECT_EQ(apply_edits(&state), 2);
  EXPECT_EQ(buffer_to_string(&buffer),
            "x(self.node:get_node('Wave1/Enemy'), self.node:get_node('Wave1/Enemy'))\ny = 1\n");
  EXPECT_EQ(Read("scripts/level.lua"), "on disk\n");  // the buffer stays unsaved
  buffer_undo(&buffer);
  EXPECT_EQ(buffer_to_string(&buffer), "x(self.node:get_node('Enemy'), self.node:get_node('Enemy'))\ny = 1\n");
  buffer_destroy(&buffer);
}

TEST_F(NodeRefsTest, AScriptThatCannotBeReadIsReportedOnceAndCountsNothing) {
  Script(level, "scripts/level.lua", "self.node:get_child('Door') Scene.find_node('Door')\n");
  Script(enemy, "scripts/enemy.lua", "Scene.find_node('Door')\n");
  Rename(door, "Gate");
  // Level's script gives two edits (get_child and find_node) and Enemy's gives one. With level.lua
  // deleted, only Enemy's edit counts, and the missing file logs a single error even though it had
  // two edits.
  ASSERT_EQ(refs.edits.size(), 3u);
  fs::remove(dir / "scripts/level.lua");
  EXPECT_EQ(apply_edits(&state), 1);
  EXPECT_EQ(Errors(), 1);
  EXPECT_EQ(LastLog(), "Updated 1 script reference(s)");
  EXPECT_EQ(Read("scripts/enemy.lua"), "Scene.find_node('Gate')\n");
}

TEST_F(NodeRefsTest, NamesTheQuotesCannotHoldAreNeverOffered) {
  struct Case {
    const char* script;
    const char* name;
    bool offered;
  } cases[] = {
      {"Scene.find_node('Door')", "Door's", false},
      {"Scene.find_node(\"Door\")", "Door's", true},
      {"Scene.find_node(\"Door\")", "Say \"hi\"", false},
      {"Scene.find_node('Door')", "Back\\slash", false},
      {"Scene.find_node('Door')", "Two\nlines", false},
  };
  // Each case rewrites the file and restores the name Door, so every case starts alike. A
  // single-quoted literal cannot take an apostrophe and a double-quoted one cannot take a double
  // quote; backslashes and line breaks are offered in neither.
  for (const Case& k : cases) {
    Script(level, "scripts/level.lua", k.script);
    // The rename goes through Node_SetName here, so the references are captured before it and
    // compared after it by hand.
    NodeRefs_Record capture;
    NodeRefs_Capture(&state, &capture);
    Node_SetName(door, k.name);
    NodeRefs_AfterChange(&state, capture);
    EXPECT_EQ(refs.edits.size(), k.offered ? 1u : 0u) << k.name;
    if (k.offered) {
      apply_edits(&state);
      EXPECT_EQ(Read("scripts/level.lua"), std::string("Scene.find_node(\"") + k.name + "\")");
    }
    clear_edits();
    Node_SetName(door, "Door");
  }
}

TEST_F(NodeRefsTest, NodePropertiesFollowTheNodeWithoutADialog) {
  ScriptInstance* instance = Script(level, "scripts/level.lua", "", "target = { type = 'node' }");
  ASSERT_NE(instance, nullptr);
  ScriptValue value;
  value.type = ScriptPropertyType::String;
  value.valString = "Enemy";
  // The property holds the string Enemy; after the move it reads Wave1/Enemy with no offer made.
  ASSERT_TRUE(ScriptInstance_SetProperty(instance, "target", value, &scripts));
  ASSERT_TRUE(Editor_ReparentNode(&state, enemy, wave));
  EXPECT_EQ(instance->properties["target"].valString, "Wave1/Enemy");
  EXPECT_TRUE(refs.edits.empty());
  EXPECT_FALSE(refs.open);
}

TEST_F(NodeRefsTest, SkipLeavesTheScriptsAsTheyWere) {
  Script(level, "scripts/level.lua", "self.node:get_node('Enemy')");
  ASSERT_TRUE(Editor_ReparentNode(&state, enemy, wave));
  ASSERT_EQ(refs.edits.size(), 1u);
  // clear_edits acts as the skip: the offer goes and the file keeps its text.
  clear_edits();
  EXPECT_TRUE(refs.edits.empty());
  EXPECT_EQ(Read("scripts/level.lua"), "self.node:get_node('Enemy')");
}
