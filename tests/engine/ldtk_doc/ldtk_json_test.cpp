/*
 * Checks the tree's access and edit calls. Lookups need an exact key and miss on null or
 * non-object nodes. Setters keep member order and do nothing when the value is unchanged. The
 * tests also cover removal, duplicate keys, deep cloning into another arena, and new nodes. Each
 * tree is parsed into an LdtkTestArena and checked by its minified text.
 */
#include <gtest/gtest.h>

#include "engine/ldtk_doc/ldtk_json.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

TEST(LdtkJsonTree, LookupsMissOnNilArraysAndKeyPrefixes) {
  // Keys match whole, so "ab" and "abcd" both miss "abc". LdtkJson_Index gives the member's
  // position, 1 for "list", and -1 on a miss or a null node. LdtkJson_Arr is empty for a non-array
  // or missing member.
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"abc": 1, "list": [1], "obj": {"x": 1}})");
  EXPECT_EQ(LdtkJson_Get(nullptr, "abc"), nullptr);
  EXPECT_EQ(LdtkJson_Get(LdtkJson_Get(root, "list"), "abc"), nullptr);
  EXPECT_EQ(LdtkJson_Get(root, "ab"), nullptr);
  EXPECT_EQ(LdtkJson_Get(root, "abcd"), nullptr);
  EXPECT_EQ(LdtkJson_Index(root, "list"), 1);
  EXPECT_EQ(LdtkJson_Index(root, "ab"), -1);
  EXPECT_EQ(LdtkJson_Index(nullptr, "abc"), -1);
  EXPECT_EQ(LdtkJson_Arr(root, "list").size(), 1u);
  EXPECT_TRUE(LdtkJson_Arr(root, "obj").empty());
  EXPECT_TRUE(LdtkJson_Arr(root, "missing").empty());
}

TEST(LdtkJsonTree, SetKeepsKeyPositionsAndAppendsNewKeys) {
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"a": 1, "b": 2, "c": 3})");
  LdtkJson_Set(root, "b", jstr("x", a.get()), a.get());
  LdtkJson_SetInt(root, "d", 4, a.get());
  EXPECT_EQ(Ldtk_Minified(root), R"({"a":1,"b":"x","c":3,"d":4})");
  // Writing to a non-object is ignored.
  LdtkJson* list = a.Parse("[1]");
  LdtkJson_SetInt(list, "k", 1, a.get());
  LdtkJson_Set(nullptr, "k", jstr("x", a.get()), a.get());
  EXPECT_EQ(Ldtk_Minified(list), "[1]");
}

TEST(LdtkJsonTree, UnchangedValuesKeepTheirNodeAndSourceText) {
  // Each setter compares first. An equal value, even 2 against "2.0", keeps the node and its
  // source text and allocates nothing, as the unchanged Arena_Used shows. A changed value gets a
  // new node without source text, so "n" writes 3.
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"n": 2.0, "s": "same", "z": null, "b": true})");
  const LdtkJson* n = LdtkJson_Get(root, "n");
  const size_t used = Arena_Used(&a.arena);
  LdtkJson_SetInt(root, "n", 2, a.get());
  LdtkJson_SetFloat(root, "n", 2.0, a.get());
  LdtkJson_SetStr(root, "s", "same", a.get());
  LdtkJson_SetNull(root, "z", a.get());
  LdtkJson_SetBool(root, "b", true, a.get());
  EXPECT_EQ(Arena_Used(&a.arena), used);
  EXPECT_EQ(LdtkJson_Get(root, "n"), n);
  EXPECT_EQ(Ldtk_Minified(root), R"({"n":2.0,"s":"same","z":null,"b":true})");
  LdtkJson_SetInt(root, "n", 3, a.get());
  LdtkJson_SetStr(root, "s", "other", a.get());
  LdtkJson_SetNull(root, "b", a.get());
  EXPECT_EQ(Ldtk_Minified(root), R"({"n":3,"s":"other","z":null,"b":null})");
}

TEST(LdtkJsonTree, RemoveKeepsOrderAndIgnoresMissingKeys) {
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"a": 1, "b": 2, "c": 3})");
  LdtkJson_Remove(root, "missing");
  EXPECT_EQ(Ldtk_Minified(root), R"({"a":1,"b":2,"c":3})");
  LdtkJson_Remove(root, "b");
  EXPECT_EQ(Ldtk_Minified(root), R"({"a":1,"c":3})");
}

TEST(LdtkJsonTree, DuplicateKeysAreReachedFirstOnly) {
  // Get, Set and Remove reach only the first "k". After the removal, the second one becomes the
  // one found.
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"k": 1, "k": 2})");
  EXPECT_EQ(LdtkJson_Get(root, "k")->number, 1);
  LdtkJson_SetInt(root, "k", 5, a.get());
  EXPECT_EQ(Ldtk_Minified(root), R"({"k":5,"k":2})");
  LdtkJson_Remove(root, "k");
  EXPECT_EQ(Ldtk_Minified(root), R"({"k":2})");
  // jadd appends without looking.
  jadd(root, "k", LdtkJson_NewInt(7, a.get()), a.get());
  EXPECT_EQ(Ldtk_Minified(root), R"({"k":2,"k":7})");
}

TEST(LdtkJsonTree, CloneSharesNothingWithItsSource) {
  LdtkTestArena source;
  LdtkTestArena target;
  LdtkJson* root = source.Parse(R"({"a": {"s": "t\u0041", "n": 1.50, "l": [true, null]}})");
  LdtkJson* copy = LdtkJson_Clone(LdtkJson_Get(root, "a"), target.get());
  EXPECT_EQ(LdtkJson_Clone(nullptr, target.get()), nullptr);
  EXPECT_EQ(Ldtk_Minified(copy), R"({"s":"t\u0041","n":1.50,"l":[true,null]})");
  // Every text of the copy lies in the target arena: the source arena can go.
  const LdtkJson* s = LdtkJson_Get(copy, "s");
  EXPECT_NE(s->text.data(), LdtkJson_Get(LdtkJson_Get(root, "a"), "s")->text.data());
  EXPECT_EQ(s->text, "tA");
  LdtkJson_SetInt(copy, "n", 9, target.get());
  LdtkJson_Get(copy, "l")->items.pop_back();
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(root, "a")), R"({"s":"t\u0041","n":1.50,"l":[true,null]})");
  EXPECT_EQ(Ldtk_Minified(copy), R"({"s":"t\u0041","n":9,"l":[true]})");
}

TEST(LdtkJsonTree, NewNodesHoldTheirValues) {
  LdtkTestArena a;
  LdtkJson* object = LdtkJson_New(LdtkJson_Kind::Object, a.get());
  jadd(object, "i", LdtkJson_NewInt(-3, a.get()), a.get());
  jadd(object, "f", LdtkJson_NewFloat(0.25, a.get()), a.get());
  jadd(object, "s", LdtkJson_NewString("", a.get()), a.get());
  jadd(object, "l", LdtkJson_New(LdtkJson_Kind::Array, a.get()), a.get());
  EXPECT_EQ(Ldtk_Minified(object), R"({"i":-3,"f":0.25,"s":"","l":[]})");
  EXPECT_TRUE(LdtkJson_New(LdtkJson_Kind::Array, a.get())->items.empty());
  // A new object reserves no list storage until a member is added.
  EXPECT_EQ(LdtkJson_New(LdtkJson_Kind::Object, a.get())->items.capacity(), 0u);
}

}  // namespace
