#include <gtest/gtest.h>

#include <fstream>

#include "tests/engine/test_support.h"
#include "engine/scene_files/component.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_file.h"

class ComponentTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    char pattern[] = "/tmp/tovek_component_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Root "Enemy" (a timer) with children Body (with a child Hand) and Eye.
    WriteFile("enemy.component.json", R"({"type": "TimerNode", "name": "Enemy", "children": [
        {"type": "Node", "name": "Body", "children": [{"type": "Node", "name": "Hand"}]},
        {"type": "TextureNode", "name": "Eye", "texture": "img/eye.png"}]})");
  }
  void TearDown() override {
    SceneTest::TearDown();
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
  }
  void WriteFile(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
  std::string Path(const std::string& name) { return dir + "/" + name; }
  Node* Instance(const std::string& extra = "") {
    std::string record = "{\"component\": \"" + Path("enemy.component.json") + "\"" + extra + "}";
    Node* n = Scene_InstantiateNodeFromJSON(&scene, record, nullptr, &ctx);
    Flush();
    return n;
  }
  std::string Record(Node* n) {
    Json_Writer w;
    write_node(&w, n, scene.manager);
    return w.builder;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
  std::string dir;
};

TEST_F(ComponentTest, UnchangedOrMovedInstanceHasNoOverrides) {
  Node* n = Instance();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "Enemy");
  EXPECT_EQ(n->children.len, 2);
  std::string text = Record(n);
  EXPECT_TRUE(Has(text, "\"component\""));
  EXPECT_FALSE(Has(text, "overrides")) << text;
  EXPECT_FALSE(Has(text, "children"));
  n->position = {50, 60};
  EXPECT_FALSE(Has(Record(n), "overrides"));
}

TEST_F(ComponentTest, NodeRecordUnderNodeKeyGivesTheSameInstance) {
  WriteFile("wrapped.component.json", R"({"node": {"type": "TimerNode", "name": "Enemy"}, "other": 1})");
  Node* n = Scene_InstantiateNodeFromJSON(&scene, "{\"component\": \"" + Path("wrapped.component.json") + "\"}", nullptr, &ctx);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(Node_KindName(n), "TimerNode");
}

TEST_F(ComponentTest, ChangesAreRecordedAndReappliedOnLoad) {
  Node* n = Instance();
  n->zIndex = 4;
  Node* body = n->children[0];
  Node* hand = body->children[0];
  SceneRemoveNode(&scene, hand);
  Flush();
  Node* extra = CreateNode<Node>(scene.manager);
  Node_SetName(extra, "Extra");
  SceneAddNode(&scene, extra, n);
  Flush();
  std::string text = Record(n);
  EXPECT_TRUE(Has(text, R"("$removed": ["Body/Hand"])")) << text;
  EXPECT_TRUE(Has(text, R"("$added": {".": [)")) << text;
  EXPECT_TRUE(Has(text, R"(".": {"z_index": 4})")) << text;
  EXPECT_EQ(Node_ComponentOverrides(scene.manager, n), (std::vector<std::string>{"+1 child(ren)", "z_index"}));
  EXPECT_EQ(Node_ComponentOverrides(scene.manager, body), (std::vector<std::string>{"-1 child(ren)"}));

  Node* again = Scene_InstantiateNodeFromJSON(&scene, text, nullptr, &ctx);
  Flush();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->zIndex, 4);
  EXPECT_EQ(again->children.len, 3);
  EXPECT_EQ(again->children[0]->children.len, 0);
  EXPECT_EQ(again->children[2]->name, "Extra");
  EXPECT_EQ(Record(again), text);
}

TEST_F(ComponentTest, OverrideObjectIsLaidOverTheBase) {
  Node* n = Instance(R"(, "layer": 12, "overrides": {"$removed": ["Hand", "Body/Hand", 5], "Eye": {"texture": null},
      "$added": {".": [{"name": "A"}, {"name": "B"}]}})");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->layer, RenderLayer::Layer8);
  EXPECT_EQ(n->children[0]->children.len, 0);
  ASSERT_EQ(n->children.len, 4);
  EXPECT_EQ(n->children[2]->name, "A");
  EXPECT_EQ(n->children[3]->name, "B");
}

TEST_F(ComponentTest, MissingFileKeepsTheLinkAndOverrides) {
  LogCapture log;
  std::string record = R"({"component": "nowhere.component.json", "name": "Ghost", "position": [3, 4],
      "overrides": {".": {"z_index": 2}}})";
  Node* n = Scene_InstantiateNodeFromJSON(&scene, record, nullptr, &ctx);
  Flush();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "[SceneLoader] Component file not found: nowhere.component.json"), 1);
  EXPECT_EQ(n->name, "Ghost");
  std::string text = Record(n);
  EXPECT_TRUE(Has(text, R"("component": "nowhere.component.json")")) << text;
  EXPECT_TRUE(Has(text, R"("overrides": {".": {"z_index": 2}})")) << text;
}

TEST_F(ComponentTest, SelfNestingStopsAtTheLimit) {
  WriteFile("self.component.json", "{\"name\": \"S\", \"children\": [{\"component\": \"" + Path("self.component.json") + "\"}]}");
  LogCapture log;
  Node* n = Scene_InstantiateNodeFromJSON(&scene, "{\"component\": \"" + Path("self.component.json") + "\"}", nullptr, &ctx);
  Flush();
  ASSERT_NE(n, nullptr);
  int depth = 0;
  for (Node* c = n; c->children.len > 0; c = c->children[0]) ++depth;
  EXPECT_EQ(depth, 9);
  EXPECT_EQ(log.Count(LogLevel::Error, "nests too deep (recursive?)"), 1);
}

TEST_F(ComponentTest, RevertingANodeRestoresItsChildrenOnly) {
  Node* n = Instance();
  Node* body = n->children[0];
  SceneRemoveNode(&scene, body->children[0]);  // Body/Hand removed
  n->zIndex = 3;                                // a root override
  Flush();
  Node* fresh = Scene_RevertComponentOverrides(&scene, body, &ctx);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(scene.rootNode->children[0], fresh);  // same place among siblings
  EXPECT_EQ(fresh->children[0]->children.len, 1);  // Hand is back
  EXPECT_EQ(fresh->zIndex, 3);                      // the root's override stays
  SceneRemoveNode(&scene, fresh->children[1]);  // Eye removed
  Flush();
  Node* clean = Scene_RevertComponentOverrides(&scene, fresh, &ctx);
  ASSERT_NE(clean, nullptr);
  EXPECT_EQ(clean->children.len, 2);  // every override of the instance goes ...
  EXPECT_EQ(clean->zIndex, 3);        // ... while the record's own keys stay
  EXPECT_EQ(Scene_RevertComponentOverrides(&scene, Add("outside"), &ctx), nullptr);
}

TEST_F(ComponentTest, RefreshRebuildsFromTheChangedFileKeepingOverrides) {
  Node* first = Add("first");
  Node* n = Instance();
  (void)first;
  n->zIndex = 5;
  WriteFile("enemy.component.json", R"({"type": "TimerNode", "name": "Enemy", "children": [{"name": "Body"}, {"name": "Tail"}]})");
  EXPECT_EQ(Scene_RefreshComponentInstances(&scene, Path("enemy.component.json"), &ctx), 1);
  Node* rebuilt = scene.rootNode->children[1];
  EXPECT_EQ(rebuilt->componentPath, Path("enemy.component.json"));
  EXPECT_EQ(rebuilt->zIndex, 5);
  ASSERT_EQ(rebuilt->children.len, 2);
  EXPECT_EQ(rebuilt->children[1]->name, "Tail");
}
