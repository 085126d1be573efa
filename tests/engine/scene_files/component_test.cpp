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
    // `mkdtemp` rewrites the XXXXXX in place, so the array then holds the name of the folder it
    // created.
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
    // Removes the whole temporary folder with every component file the test wrote.
    ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0);
  }
  void WriteFile(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
  std::string Path(const std::string& name) { return dir + "/" + name; }
  // `extra` is pasted inside the record after the component key, so it must begin with `", "`.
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

// The record keeps only the link; the children come from the file. Moving the root is not an
// override.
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

// A file may wrap its node record under a `"node"` key; the other top-level keys are ignored.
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
  // Removed nodes are named by their path from the instance root.
  EXPECT_TRUE(Has(text, R"("$removed": ["Body/Hand"])")) << text;
  EXPECT_TRUE(Has(text, R"("$added": {".": [)")) << text;
  EXPECT_TRUE(Has(text, R"(".": {"z_index": 4})")) << text;
  // The summary counts added or removed children and lists changed keys, per node.
  EXPECT_EQ(Node_ComponentOverrides(scene.manager, n), (std::vector<std::string>{"+1 child(ren)", "z_index"}));
  EXPECT_EQ(Node_ComponentOverrides(scene.manager, body), (std::vector<std::string>{"-1 child(ren)"}));

  Node* again = Scene_InstantiateNodeFromJSON(&scene, text, nullptr, &ctx);
  Flush();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->zIndex, 4);
  EXPECT_EQ(again->children.len, 3);
  EXPECT_EQ(again->children[0]->children.len, 0);
  EXPECT_EQ(again->children[2]->name, "Extra");
  // Loading the written record and writing it again gives the same text.
  EXPECT_EQ(Record(again), text);
}

TEST_F(ComponentTest, OverrideObjectIsLaidOverTheBase) {
  // Of the `"$removed"` entries only `"Body/Hand"` matches a node; `"Hand"` names nothing at the
  // root and 5 is not a string, so the original two children plus the two added ones make four.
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
  // The failing path is logged as written in the record.
  EXPECT_EQ(log.Count(LogLevel::Error, "[SceneLoader] Component file not found: nowhere.component.json"), 1);
  EXPECT_EQ(n->name, "Ghost");
  std::string text = Record(n);
  EXPECT_TRUE(Has(text, R"("component": "nowhere.component.json")")) << text;
  EXPECT_TRUE(Has(text, R"("overrides": {".": {"z_index": 2}})")) << text;
}

// Distinct files nested one inside another stop at the nesting limit.
TEST_F(ComponentTest, NestingStopsAtTheLimit) {
  // c0 to c11 each nest the next file, and c12 does not exist.
  for (int i = 0; i < 12; ++i) {
    WriteFile("c" + std::to_string(i) + ".component.json",
              "{\"name\": \"C" + std::to_string(i) + "\", \"children\": [{\"component\": \"" +
                  Path("c" + std::to_string(i + 1) + ".component.json") + "\"}]}");
  }
  LogCapture log;
  Node* n = Scene_InstantiateNodeFromJSON(&scene, "{\"component\": \"" + Path("c0.component.json") + "\"}", nullptr, &ctx);
  Flush();
  ASSERT_NE(n, nullptr);
  int depth = 0;
  for (Node* c = n; c->children.len > 0; c = c->children[0]) ++depth;
  // c0 to c8 expand; the reference to c9 is refused and stays childless, so nine nodes along the
  // first-child chain have children.
  EXPECT_EQ(depth, 9);
  EXPECT_EQ(log.Count(LogLevel::Error, "[SceneLoader] Component '" + Path("c9.component.json") + "' nests too deep (recursive?)"), 1);
  // The refused c9 is the only message at warning level or above.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 1);
}

// A component met again inside itself, directly or through another, under
// any spelling of its path, is not expanded: one error line names the cycle
// and the record is read as a plain node that keeps the link.
TEST_F(ComponentTest, ComponentInsideItselfIsRefused) {
  std::string self = Path("self.component.json");
  // Another spelling of the same file; the cycle is still caught, so paths are compared in
  // normalized form.
  std::string selfAgain = dir + "/./sub/../self.component.json";
  WriteFile("self.component.json", "{\"name\": \"S\", \"children\": [{\"component\": \"" + self + "\"}, {\"component\": \"" +
                                       selfAgain + "\", \"name\": \"B\"}, {\"component\": \"" + self + "\", \"name\": \"C\"}]}");
  WriteFile("a.component.json", "{\"name\": \"A\", \"children\": [{\"component\": \"" + Path("b.component.json") + "\"}]}");
  WriteFile("b.component.json", "{\"name\": \"B\", \"children\": [{\"component\": \"" + Path("a.component.json") + "\"}]}");
  LogCapture log;
  Node* n = Scene_InstantiateNodeFromJSON(&scene, "{\"component\": \"" + self + "\"}", nullptr, &ctx);
  Flush();
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->children.len, 3);
  for (Node* child : n->children) {
    EXPECT_EQ(child->children.len, 0);
    EXPECT_TRUE(child->componentMissing);
  }
  // Two of the three references spell the path the same way, and each logs the chain in its own
  // spelling.
  EXPECT_EQ(log.Count(LogLevel::Error, "[SceneLoader] Component '" + self + "' contains itself: " + self + " -> " + self), 2);
  EXPECT_EQ(log.Count(LogLevel::Error, "contains itself: " + self + " -> " + selfAgain), 1);
  EXPECT_FALSE(Has(Record(n), "overrides")) << Record(n);

  Node* a = Scene_InstantiateNodeFromJSON(&scene, "{\"component\": \"" + Path("a.component.json") + "\"}", nullptr, &ctx);
  Flush();
  ASSERT_NE(a, nullptr);
  // b expands inside a, but a inside b is refused, so the deepest node has no children.
  ASSERT_EQ(a->children.len, 1);
  EXPECT_EQ(a->children[0]->name, "B");
  EXPECT_EQ(a->children[0]->children[0]->children.len, 0);
  EXPECT_EQ(log.Count(LogLevel::Error, "contains itself: " + Path("a.component.json") + " -> " + Path("b.component.json") +
                                           " -> " + Path("a.component.json")),
            1);
  // Three refusals from the self file plus one from the a/b cycle.
  EXPECT_EQ(log.CountAtLeast(LogLevel::Warning), 4);
  EXPECT_FALSE(Has(Record(a), "overrides")) << Record(a);
}

// Instances inside a component, named or not and whether their file can be
// read or not, are written back without overrides when nothing was edited,
// and follow later changes of their own component.
TEST_F(ComponentTest, NestedInstancesWriteNoOverridesWithoutEdits) {
  std::string inner = Path("inner.component.json");
  WriteFile("inner.component.json", R"({"type": "TimerNode", "name": "Inner", "position": [1, 2], "tags": ["t"],
      "z_index": 3, "children": [{"name": "Leaf"}]})");
  WriteFile("outer.component.json", "{\"name\": \"Outer\", \"children\": [{\"component\": \"" + inner +
                                        "\"}, {\"component\": \"" + inner + "\", \"name\": \"Named\", \"position\": [5, 5], " +
                                        "\"overrides\": {\".\": {\"z_index\": 4}}}, {\"type\": \"TimerNode\"}, " +
                                        "{\"component\": \"missing.component.json\"}]}");
  LogCapture log;
  Node* n = Scene_InstantiateNodeFromJSON(&scene, "{\"component\": \"" + Path("outer.component.json") + "\"}", nullptr, &ctx);
  Flush();
  ASSERT_NE(n, nullptr);
  ASSERT_EQ(n->children.len, 4);
  EXPECT_EQ(n->children[0]->name, "Inner");
  EXPECT_EQ(n->children[1]->zIndex, 4);
  EXPECT_EQ(n->children[2]->name, "TimerNode");
  std::string text = Record(n);
  EXPECT_FALSE(Has(text, "overrides")) << text;

  Node* again = Scene_InstantiateNodeFromJSON(&scene, text, nullptr, &ctx);
  Flush();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Record(again), text);
  WriteFile("inner.component.json", R"({"type": "TimerNode", "name": "Inner", "position": [7, 8]})");
  // Built from the same text after the inner file changed, so unedited nested instances pick up
  // the new file.
  Node* later = Scene_InstantiateNodeFromJSON(&scene, text, nullptr, &ctx);
  Flush();
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->children[0]->position.x, 7);  // follows the inner file
  EXPECT_EQ(later->children[0]->children.len, 0);
  EXPECT_EQ(later->children[1]->position.x, 5);  // its own record's value
  EXPECT_FALSE(Has(Record(later), "overrides")) << Record(later);
}

// An instance root and the plain node that stands in for an instance whose
// file is missing read the record's own keys the same way.
TEST_F(ComponentTest, InstanceRootsAndStandInsReadTheirOwnKeysAlike) {
  // Two sets of the record's own keys. The first gives a name and ordinary values; the second has
  // no name and unusual values (negative layer, capitalised pause mode, a number for tags).
  const char* records[] = {
      R"("name": "N", "position": [3, 4], "scale": [2, 2], "rotation": 45, "layer": 12, "z_index": 1e12,
         "y_sort": true, "pause_mode": "always", "paused": true, "editor_hidden": true, "tags": ["a", " a ", "b"])",
      R"("layer": -3, "pause_mode": "Always", "tags": 7, "y_sort_offset": 2.5, "editor_locked": true)",
  };
  for (const char* own : records) {
    Node* built = Instance(std::string(", ") + own);
    Node* standIn = Scene_InstantiateNodeFromJSON(&scene, std::string(R"({"component": "nowhere.json", "type": "TimerNode", )") + own + "}",
                                                  nullptr, &ctx);
    Flush();
    ASSERT_NE(built, nullptr);
    ASSERT_NE(standIn, nullptr);
    EXPECT_TRUE(standIn->componentMissing);
    EXPECT_EQ(standIn->componentPath, "nowhere.json");
    EXPECT_EQ(built->name, own == records[0] ? "N" : "Enemy");
    EXPECT_EQ(standIn->name, own == records[0] ? "N" : "TimerNode");
    for (Node* node : {built, standIn}) {
      SCOPED_TRACE(std::string(node->name) + " from " + own);
      Json_Writer w;
      write_node(&w, node, nullptr);
      std::string text = w.builder;
      // Only the span between the `"position"` and `"component"` keys is compared, which covers
      // the record's own keys.
      size_t from = text.find("\"position\""), to = text.find("\"component\"");
      ASSERT_NE(from, std::string::npos);
      ASSERT_NE(to, std::string::npos);
      EXPECT_EQ(text.substr(from, to - from), [&] {
        Json_Writer other;
        write_node(&other, built, nullptr);
        std::string t = other.builder;
        return t.substr(t.find("\"position\""), t.find("\"component\"") - t.find("\"position\""));
      }());
    }
  }
}

TEST_F(ComponentTest, RevertingANodeRestoresItsChildrenOnly) {
  Node* n = Instance();
  Node* body = n->children[0];
  SceneRemoveNode(&scene, body->children[0]);  // Body/Hand removed
  n->zIndex = 3;                                // a root override
  Flush();
  // Reverting Body rebuilds it in place with Hand back, but leaves the root's own override alone.
  Node* fresh = Scene_RevertComponentOverrides(&scene, body, &ctx);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(scene.rootNode->children[0], fresh);  // same place among siblings
  EXPECT_EQ(fresh->children[0]->children.len, 1);  // Hand is back
  EXPECT_EQ(fresh->zIndex, 3);                      // the root's override stays
  SceneRemoveNode(&scene, fresh->children[1]);  // Eye removed
  Flush();
  // Reverting the instance root drops every override of the instance, so Eye returns; the record's
  // own keys stay.
  Node* clean = Scene_RevertComponentOverrides(&scene, fresh, &ctx);
  ASSERT_NE(clean, nullptr);
  EXPECT_EQ(clean->children.len, 2);  // every override of the instance goes ...
  EXPECT_EQ(clean->zIndex, 3);        // ... while the record's own keys stay
  // A node that is not part of an instance cannot be reverted.
  EXPECT_EQ(Scene_RevertComponentOverrides(&scene, Add("outside"), &ctx), nullptr);
}

TEST_F(ComponentTest, RefreshRebuildsFromTheChangedFileKeepingOverrides) {
  Node* first = Add("first");
  Node* n = Instance();
  (void)first;
  n->zIndex = 5;
  WriteFile("enemy.component.json", R"({"type": "TimerNode", "name": "Enemy", "children": [{"name": "Body"}, {"name": "Tail"}]})");
  // Returns how many instances were rebuilt: one here.
  EXPECT_EQ(Scene_RefreshComponentInstances(&scene, Path("enemy.component.json"), &ctx), 1);
  // Index 1, because `"first"` was added to the root before the instance.
  Node* rebuilt = scene.rootNode->children[1];
  EXPECT_EQ(rebuilt->componentPath, Path("enemy.component.json"));
  EXPECT_EQ(rebuilt->zIndex, 5);
  ASSERT_EQ(rebuilt->children.len, 2);
  EXPECT_EQ(rebuilt->children[1]->name, "Tail");
}

// Keywise merging keeps the destination's order, drops nulled keys, replaces
// changed ones in place and appends new ones in the source's order, however
// wide the objects are.
TEST(ComponentJson, MergeKeywiseKeepsOrderInSmallAndWideObjects) {
  // Widths 3 and 40 run the same checks.
  for (int width : {3, 40}) {
    std::string destination = "{", source = "{";
    for (int i = 0; i < width; ++i) {
      destination += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
      // Only odd keys appear in the source: those with i % 4 == 1 are nulled (dropped) and those
      // with i % 4 == 3 become `"x"`. With width 3 only k1 is touched, leaving k0 and k2.
      if (i % 2) source += "\"k" + std::to_string(i) + "\": " + (i % 4 == 1 ? std::string("null") : "\"x\"") + ", ";
    }
    destination += "\"end\": true}";
    // `"gone"` is nulled but absent from the destination, so it is neither removed nor added.
    source += "\"new1\": 1, \"gone\": null, \"new2\": [2]}";
    JsonTree d, s;
    ASSERT_TRUE(JsonTree_Parse(destination, &d));
    ASSERT_TRUE(JsonTree_Parse(source, &s));
    merge_keywise(&d, s);
    std::vector<std::string> keys;
    for (const auto& [key, value] : d.members) keys.push_back(key);
    std::vector<std::string> expected;
    for (int i = 0; i < width; ++i) {
      if (i % 4 != 1) expected.push_back("k" + std::to_string(i));
    }
    expected.insert(expected.end(), {"end", "new1", "new2"});
    EXPECT_EQ(keys, expected) << width;
    if (width > 3) {
      EXPECT_EQ(d.Get("k3")->string, "x");
    }
    EXPECT_EQ(d.Get("k2")->integer, 2);
    EXPECT_TRUE(d.Get("new2")->IsArray());
  }
  Temp_FreeAll();
}

// A component file nesting values as deep as the JSON reader allows goes
// through the editable tree (reading, comparing, writing) without trouble.
TEST_F(ComponentTest, ValuesNestedToTheReadersLimitAreHandled) {
  // The value reaches the reader's depth limit exactly once it sits inside the record.
  const int depth = JSON_MAX_DEPTH - 2;  // the record is at 0, its "extra" at 1
  WriteFile("deep.component.json", "{\"name\": \"Deep\", \"extra\": " + std::string((size_t)depth, '[') +
                                       std::string((size_t)depth, ']') + "}");
  Node* n = Scene_InstantiateNodeFromJSON(&scene, "{\"component\": \"" + Path("deep.component.json") + "\"}", nullptr, &ctx);
  Flush();
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "Deep");
  // The node does not keep `"extra"`, so the written instance lists it as nulled under the root's
  // overrides.
  EXPECT_TRUE(Has(Record(n), R"("overrides": {".": {"extra": null}})")) << Record(n);
}
