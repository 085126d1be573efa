/*
 * Tests the node tag functions and their Lua bindings on a SceneTest scene. Adding trims
 * whitespace and refuses empty or duplicate text, while removing and lookup compare the text
 * exactly, case included. Scene_FindByTag collects tagged nodes in pre-order. The Lua test calls
 * StartScripts and Flush before the node is pushed, and checks that a removed node's handle
 * behaves as an invalid node.
 */
#include <gtest/gtest.h>

#include "tests/engine/test_support.h"
#include "engine/core/tags.h"

class TagTest : public SceneTest {};

TEST_F(TagTest, AddTrimsAndRefusesDuplicatesAndEmptyTags) {
  Node* n = Add("n");
  EXPECT_TRUE(Node_AddTag(n, "  enemy \t"));
  EXPECT_EQ(n->tags[0], "enemy");
  EXPECT_FALSE(Node_AddTag(n, "enemy"));
  // The duplicate check runs after trimming, so " enemy " matches the stored "enemy" and is
  // refused.
  EXPECT_FALSE(Node_AddTag(n, " enemy "));
  EXPECT_FALSE(Node_AddTag(n, ""));
  EXPECT_FALSE(Node_AddTag(n, "   "));
  // A null node yields false instead of a tag.
  EXPECT_FALSE(Node_AddTag(nullptr, "x"));
}

TEST_F(TagTest, RemoveDoesNotTrimAndKeepsOrder) {
  Node* n = Add("n");
  for (const char* t : {"a", "b", "c"}) Node_AddTag(n, t);
  // Removal does not trim, so " b " matches nothing and the list stays a, b, c.
  EXPECT_FALSE(Node_RemoveTag(n, " b "));
  EXPECT_TRUE(Node_RemoveTag(n, "b"));
  EXPECT_FALSE(Node_RemoveTag(n, "b"));
  ASSERT_EQ(n->tags.size(), 2u);
  EXPECT_EQ(n->tags[0], "a");
  EXPECT_EQ(n->tags[1], "c");
  EXPECT_FALSE(Node_HasTag(n, "A"));  // case-sensitive
}

TEST_F(TagTest, FindByTagWalksPreOrderIncludingDisabledNodesAndRoot) {
  Node* p = Add("p");
  Node* c = Add("c", p);
  Node* q = Add("q");
  c->enabled = false;
  // Root, p, its disabled child c, then q: the expected result is exactly pre-order, and the
  // disabled flag does not keep c out.
  for (Node* n : {scene.rootNode, p, c, q}) Node_AddTag(n, "hit");
  auto found = Scene_FindByTag(&scene, "hit");
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0], scene.rootNode);
  EXPECT_EQ(found[1], p);
  EXPECT_EQ(found[2], c);
  EXPECT_EQ(found[3], q);
  EXPECT_TRUE(Scene_FindByTag(nullptr, "hit").empty());
}

TEST_F(TagTest, LuaTagMethods) {
  StartScripts();
  Node* n = Add("n");
  Flush();
  lua_State* L = scripts.L;
  push_node_userdata(L, n);
  lua_setglobal(L, "node");
  EXPECT_EQ(Eval("node:add_tag('  Enemy ')"), "true");
  EXPECT_EQ(Eval("node:add_tag('Enemy')"), "false");
  EXPECT_EQ(Eval("node:add_tag('')"), "false");
  // A table is neither text nor a number, so it is refused.
  EXPECT_EQ(Eval("node:add_tag({})"), "false");
  EXPECT_EQ(Eval("node:has_tag('enemy')"), "false");
  EXPECT_EQ(Eval("node:has_tag('Enemy')"), "true");
  EXPECT_EQ(Eval("node:add_tag(42)"), "true");  // numbers convert to text
  EXPECT_EQ(Eval("table.concat(node:get_tags(), ',')"), "Enemy,42");
  EXPECT_EQ(Eval("node:remove_tag(' Enemy ')"), "false");
  EXPECT_EQ(Eval("node:remove_tag('Enemy')"), "true");
  // After Enemy is removed only "42" remains, and the search finds it by the string form of the
  // numeric tag.
  EXPECT_EQ(Eval("#Scene.find_by_tag('42')"), "1");
  EXPECT_EQ(EvalNode("Scene.find_by_tag('42')[1]"), n);
  // With no argument the search returns an empty table.
  EXPECT_EQ(Eval("#Scene.find_by_tag()"), "0");
  SceneRemoveNode(&scene, n);
  Flush();
  // A dead node's handle answers like an invalid node.
  EXPECT_EQ(Eval("node:add_tag('x')"), "false");
  EXPECT_EQ(Eval("#node:get_tags()"), "0");
}
