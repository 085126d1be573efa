// The frame's upkeep on an injected clock and set file times: the project
// types' delay, a dropped node property waiting for its script, hot reload
// summaries, a pending workspace layout and the selection that drops freed
// nodes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/services/frame_upkeep.h"
#include "editor/scene/scene_history.h"
#include "editor/scene/scene_tabs.h"
#include "engine/base/arena.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/ldtk/ldtk_level_node.h"
#include "engine/project/asset_manager.h"
#include "engine/script/script_hot_reload.h"
#include "engine/script/script_manager.h"
#include "tests/engine/resource_test_support.h"
#include "tests/editor/scene/open_scenes_fixture.h"

namespace fs = std::filesystem;

namespace {

// One millisecond in the injected clock's units, 1e6 ticks. upkeep_clock returns the global, so
// tests move time by assigning to upkeepNow.
constexpr int64_t UPKEEP_MS = 1'000'000;
constexpr int64_t UPKEEP_SECOND = 1000 * UPKEEP_MS;
int64_t upkeepNow = 0;
int64_t upkeep_clock() { return upkeepNow; }


// A root with one child named "Box". The LDtk text holds one world "A" with one level "A0".
constexpr const char* UPKEEP_SCENE_TEXT =
    R"({"name": "a", "root": {"type": "Node", "name": "root", "children": [{"type": "Node", "name": "Box"}]}})";
constexpr const char* LDTK_TEXT = R"({"worlds": [{"identifier": "A", "levels": [{"identifier": "A0"}]}]})";

class FrameUpkeepTest : public HostedScenesTest {
 protected:
  void SetUp() override {
    // Starts the clock well away from zero, then resets the file-scope pending state so nothing
    // carries over from an earlier test.
    upkeepNow = 1000 * UPKEEP_SECOND;
    Time_SetClock(upkeep_clock);
    HostScenes("tovek_upkeep_", UPKEEP_SCENE_TEXT, {"a"});
    scene = Open("a");
    ASSERT_NE(scene, nullptr);
    box = Scene_FindNodeByName(scene, "Box");
    ASSERT_NE(box, nullptr);
    projectTypesMark = {};
    projectTypesWriter = nullptr;
    pendingNodeProp = {};
    pendingIni.clear();
  }
  // Pending state and hooks are cleared and tabs closed before the base teardown. The real clock
  // is restored last.
  void TearDown() override {
    pendingNodeProp = {};
    projectTypesWriter = nullptr;
    sceneTabs.open.clear();
    HostedScenesTest::TearDown();
    Time_SetClock(nullptr);
  }
  std::string Write(const std::string& name, const std::string& text) {
    return WriteText((root / name).string(), text);
  }
  // A node added under the scene's root and stored.
  Node* Add(const char* type) {
    Node* node = Node_CreateByTypeName(scene, type, nullptr);
    SceneAddNode(scene, node, scene->rootNode);
    // Processes the queued addition so that the caller sees the node stored in the scene at once.
    ProcessNodeQueues(scene->manager, &state.game->gameContext);
    return node;
  }
  int Lines(const std::string& text) const {
    // Counts log entries whose message equals the text exactly.
    return int(std::count_if(state.log.begin(), state.log.end(), [&](const LogEntry& e) { return e.message == text; }));
  }

  Scene* scene = nullptr;
  Node* box = nullptr;
};

}  // namespace

// --- Deferred edits -------------------------------------------------------------

TEST_F(FrameUpkeepTest, ProjectTypesAreWrittenOnceHalfASecondAfterTheFirstChange) {
  // Static, so the captureless lambda can reach it. It is reset for each run.
  static int writes;
  writes = 0;
  projectTypesWriter = [](EditorState*) { ++writes; };
  Editor_UpdateProjectTypes(&state);
  EXPECT_EQ(writes, 0);  // nothing marked
  Lua_MarkProjectTypesDirty();  // first asset move
  upkeepNow += 300 * UPKEEP_MS;
  Lua_MarkProjectTypesDirty();  // second, 0.3 s later: the time stays the first's
  Editor_UpdateProjectTypes(&state);
  // 300 + 199 = 499 ms after the first mark: still short of half a second.
  upkeepNow += 199 * UPKEEP_MS;
  Editor_UpdateProjectTypes(&state);
  EXPECT_EQ(writes, 0);
  upkeepNow += 1 * UPKEEP_MS;  // 0.5 s after the first
  Editor_UpdateProjectTypes(&state);
  // A second call at the same time does not write again, because the write clears the mark.
  Editor_UpdateProjectTypes(&state);
  EXPECT_EQ(writes, 1);
  EXPECT_FALSE(projectTypesMark.dirty);
}

TEST_F(FrameUpkeepTest, ADroppedNodePropertyIsSetAsOneUndoStepOnceTheReloadedScriptHasIt) {
  const std::string path = Write("scripts/mover.lua", "return { properties = { speed = { type = 'float', default = 1 } } }");
  ScriptManager* scripts = &state.game->scriptManager;
  ASSERT_NE(Script_AttachToNode(box, path, {}, scripts), nullptr);
  // Queued at the current time, for a property the attached script does not yet declare.
  pendingNodeProp = {NodeRef_Make(box), true, "target", "../Box", upkeepNow};

  Editor_ApplyPendingNodeProp(&state);  // the script has no "target" yet: wait
  EXPECT_TRUE(pendingNodeProp.active);
  EXPECT_FALSE(Editor_CanUndo(&state));

  Write("scripts/mover.lua", "return { properties = { speed = { type = 'float', default = 1 },"
                             " target = { type = 'node' } } }");
  // After the reload the script declares "target", so the next call sets it as a string and
  // records exactly one undo step labelled "Set target".
  ASSERT_TRUE(ScriptManager_ReloadModule(scripts, path, true));
  Editor_ApplyPendingNodeProp(&state);
  EXPECT_FALSE(pendingNodeProp.active);
  auto* instance = static_cast<ScriptInstance*>(box->scriptInstance);
  EXPECT_EQ(instance->properties["target"].type, ScriptPropertyType::String);
  EXPECT_EQ(instance->properties["target"].valString, "../Box");
  ASSERT_TRUE(Editor_CanUndo(&state));
  EXPECT_EQ(state.history.undoStack.back().label, "Set target");
  EXPECT_EQ(state.history.undoStack.size(), 1u);
}

TEST_F(FrameUpkeepTest, APendingPropertyIsForgottenWithItsNodeItsScriptOrAfterTenMinutes) {
  const std::string path = Write("scripts/s.lua", "return { properties = {} }");
  struct Case {
    const char* what;
    bool script;      // the node has a script instance
    bool kill;        // the node is freed before the check
    int64_t waitedMs;
    bool kept;
  };
  // Exactly 600000 ms is still kept and one more millisecond drops it. A node without a script, or
  // one already freed, is dropped at the first check. s.lua declares no "target", so no case ever
  // sets the value or makes an undo step.
  const Case cases[] = {
      {"waiting", true, false, 600'000, true},
      {"too long", true, false, 600'001, false},
      {"no script", false, false, 0, false},
      {"node freed", true, true, 0, false},
  };
  for (const Case& c : cases) {
    Node* node = Add("Node");
    if (c.script) {
      ASSERT_NE(Script_AttachToNode(node, path, {}, &state.game->scriptManager), nullptr);
    }
    pendingNodeProp = {NodeRef_Make(node), true, "target", "x", upkeepNow};
    if (c.kill) {
      SceneRemoveNode(scene, node);
      ProcessNodeQueues(scene->manager, &state.game->gameContext);
    }
    // The clock keeps moving across cases, but each case queues at the fresh upkeepNow, so only
    // its own waitedMs counts.
    upkeepNow += c.waitedMs * UPKEEP_MS;
    Editor_ApplyPendingNodeProp(&state);
    EXPECT_EQ(pendingNodeProp.active, c.kept) << c.what;
    EXPECT_FALSE(Editor_CanUndo(&state)) << c.what;
  }
}

// --- Hot reload -----------------------------------------------------------------

TEST_F(FrameUpkeepTest, ChangedScriptsAndLdtkLevelsAreReloadedWithOneLineEach) {
  ScriptManager* scripts = &state.game->scriptManager;
  const std::string a = Write("scripts/a.lua", "return {}");
  const std::string b = Write("scripts/b.lua", "return {}");
  // Fixed modification times, so a change is only what SetModTime writes later, never the real
  // write time.
  for (const std::string& p : {a, b}) SetModTime(p, 5000);
  ASSERT_NE(Script_AttachToNode(box, a, {}, scripts), nullptr);
  ASSERT_NE(Script_AttachToNode(Add("Node"), b, {}, scripts), nullptr);
  const std::string level = Write("levels/w.ldtk", LDTK_TEXT);
  SetModTime(level, 5000);
  auto* first = static_cast<LdtkLevelNode*>(Add("LdtkLevelNode"));
  auto* second = static_cast<LdtkLevelNode*>(Add("LdtkLevelNode"));
  // Two level nodes share one project file, so one change reloads both.
  for (LdtkLevelNode* n : {first, second}) LdtkLevelNode_SetProject(n, level, "A0");
  ASSERT_NE(first->project, nullptr);

  state.log.clear();
  // The first poll after 600 ms finds nothing changed and logs nothing.
  upkeepNow += 600 * UPKEEP_MS;
  Editor_HotReload(&state);  // nothing changed yet
  EXPECT_EQ(state.log.size(), 0u);

  // Both scripts and the level file are saved within one poll interval.
  for (const std::string& p : {a, b}) SetModTime(p, 6000);
  SetModTime(level, 6000);
  upkeepNow += 600 * UPKEEP_MS;
  Editor_HotReload(&state);
  // Both modification times moved within one interval. The immediate second poll does nothing
  // because the interval has not elapsed, which leaves one summary line for both scripts plus one
  // line per level node: three entries.
  Editor_HotReload(&state);  // polled again at once: the checks wait their interval
  EXPECT_EQ(Lines("Reloaded 2 changed script(s)"), 1);
  EXPECT_EQ(Lines("Reloaded LDtk level " + level), 2);  // once per node
  EXPECT_EQ(state.log.size(), 3u);
}

// --- Workspace layout -------------------------------------------------------------

TEST_F(FrameUpkeepTest, APendingLayoutReplacesTheDockBeforeTheFrameAndBadTextChangesNothing) {
  // Workspace_BeforeFrame replaces the global dock, so it is saved here and restored at the end.
  Dock_Editor saved = GlobalDock;
  Dock_Editor built;
  Dock_BuildLayout(&built, 7, Layout_Preset::LevelDesign, Dock_Rect{0, 0, 1600, 900}, &state);
  built.editorDockspaceID = 7;
  state.log.clear();
  pendingIni = Dock_ToText(built);
  Workspace_BeforeFrame(&state);
  EXPECT_TRUE(pendingIni.empty());
  EXPECT_EQ(Dock_ToText(GlobalDock), Dock_ToText(built));

  // Text that fails to parse still clears the pending layout, keeps the dock as built, and logs
  // one error line starting with the parser's reason.
  pendingIni = "tovek-dock 1\nroot 99\n";
  Workspace_BeforeFrame(&state);
  EXPECT_TRUE(pendingIni.empty());
  EXPECT_EQ(Dock_ToText(GlobalDock), Dock_ToText(built));  // kept as it was
  ASSERT_FALSE(state.log.empty());
  EXPECT_EQ(state.log.back().level, Editor_LogLevel::Error);
  EXPECT_EQ(state.log.back().message.rfind("Workspace layout not applied: Dock layout line", 0), 0u)
      << state.log.back().message;
  Workspace_BeforeFrame(&state);  // nothing pending: nothing happens
  EXPECT_EQ(state.log.size(), 1u);
  GlobalDock = saved;
}

// --- Selection ----------------------------------------------------------------------

TEST_F(FrameUpkeepTest, TheSelectionDropsFreedNodesAndFollowsItsPrimaryNode) {
  Node* c = Add("Node");
  Node* d = Add("Node");
  // Removed and its queue processed, so "gone" is freed before any case uses it. "other" belongs
  // to no scene.
  Node* gone = Add("Node");
  SceneRemoveNode(scene, gone);
  ProcessNodeQueues(scene->manager, &state.game->gameContext);
  Node other;  // a node of no scene
  struct Case {
    const char* what;
    std::vector<Node*> selection;
    Node* selected;
    bool sceneOpen;
    std::vector<Node*> wantSelection;
    Node* wantSelected;
  };
  // A freed entry is dropped from the list. A live primary missing from the list becomes the whole
  // selection. A primary that is freed, outside the scene or null clears everything, and so does
  // having no open scene.
  const Case cases[] = {
      {"kept", {box, c}, c, true, {box, c}, c},
      {"freed entry dropped", {box, gone, c}, c, true, {box, c}, c},
      {"primary not listed", {box, c}, d, true, {d}, d},
      {"primary freed", {box, c}, gone, true, {}, nullptr},
      {"primary outside the scene", {box}, &other, true, {}, nullptr},
      {"no primary", {box, c}, nullptr, true, {}, nullptr},
      {"no scene", {box}, box, false, {}, nullptr},
  };
  for (const Case& k : cases) {
    state.selection = k.selection;
    state.selected = k.selected;
    state.scene = k.sceneOpen ? scene : nullptr;
    Editor_SyncSelection(&state);
    EXPECT_EQ(state.selection, k.wantSelection) << k.what;
    EXPECT_EQ(state.selected, k.wantSelected) << k.what;
  }
  // Puts the scene back for the fixture's teardown.
  state.scene = scene;
}
