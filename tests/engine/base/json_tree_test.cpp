#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/json_tree.h"

namespace {

JsonTree parse(const char* text) {
  JsonTree t;
  EXPECT_TRUE(JsonTree_Parse(text, &t)) << text;
  return t;
}

}  // namespace

TEST(JsonTree, WriteValueSortsKeysOnOneLine) {
  EXPECT_EQ(Json_WriteValue(parse(R"({"b": 1, "a": [true, null]})")), R"({"a": [true, null], "b": 1})");
  EXPECT_EQ(Json_WriteValue(parse(R"({"x": 0.333333, "s": "q\"", "o": {"z": 1, "y": {}}})")),
            R"({"o": {"y": {}, "z": 1}, "s": "q\"", "x": 0.3333})");
  Temp_FreeAll();
}

TEST(JsonTree, EqualityToleratesTinyNumberDifferences) {
  JsonTree a = parse(R"({"p": [1, 2.00001], "s": "x", "n": null})");
  JsonTree b = parse(R"({"n": null, "s": "x", "p": [1.0, 2]})");
  JsonTree c = parse(R"({"n": null, "s": "x", "p": [1.0, 2.001]})");
  EXPECT_TRUE(json_equal(&a, &b));
  EXPECT_FALSE(json_equal(&a, &c));
  JsonTree null;
  EXPECT_TRUE(json_equal(&null, nullptr));
  EXPECT_TRUE(json_equal(nullptr, nullptr));
  EXPECT_FALSE(json_equal(nullptr, &a));
  Temp_FreeAll();
}

TEST(JsonTree, EditingMembers) {
  JsonTree t = parse(R"({"a": 1, "b": 2})");
  t.Set("a", JsonTree::Text("x"));
  t.Set("c", JsonTree::Array());
  t.Erase("b");
  EXPECT_EQ(Json_WriteValue(t), R"({"a": "x", "c": []})");
  EXPECT_EQ(t.Get("missing"), nullptr);
  Temp_FreeAll();
}

// A repeated key keeps the place where it first appears and the value it last
// has, in small objects and in wide ones alike.
TEST(JsonTree, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  for (int width : {3, 40, 5000}) {
    std::string text = "{";
    for (int i = 0; i < width; ++i) text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    text += "\"k1\": \"again\", \"k0\": [1], \"k1\": \"last\"}";
    JsonTree t = parse(text.c_str());
    ASSERT_EQ(t.members.size(), (size_t)width) << width;
    EXPECT_EQ(t.members[0].first, "k0");
    EXPECT_TRUE(t.members[0].second.IsArray());
    EXPECT_EQ(t.members[1].first, "k1");
    EXPECT_EQ(t.members[1].second.string, "last");
    EXPECT_EQ(t.members.back().first, "k" + std::to_string(width - 1));
    EXPECT_EQ(t.members.back().second.integer, width - 1);
    Temp_FreeAll();
  }
}

// A lookup gives what JsonTree::Get gives (the last member of a key, nullptr
// for a missing one) whatever order the keys are asked in: the object's own
// order, backwards, skipping, with misses in between, and with a key that
// appears twice.
TEST(JsonTree, LookupAgreesWithGetInAnyOrder) {
  for (int width : {5, 40, 3000}) {
    for (bool repeated : {false, true}) {
      JsonTree object = JsonTree::Object();
      for (int i = 0; i < width; ++i) object.members.emplace_back("k" + std::to_string(i), JsonTree::Text(std::to_string(i)));
      if (repeated) object.members.emplace_back("k2", JsonTree::Text("last"));
      std::vector<std::string> asked;
      for (int i = 0; i < width; ++i) asked.push_back("k" + std::to_string(i));                 // in order
      for (int i = width; i-- > 0;) asked.push_back("k" + std::to_string(i));                   // backwards
      for (int i = 0; i < width; i += 3) asked.insert(asked.end(), {"k" + std::to_string(i), "missing"});
      asked.insert(asked.end(), {"k1", "k2", "k3", "", "k2"});
      JsonTree_Lookup lookup(&object);
      for (const std::string& key : asked) {
        EXPECT_EQ(lookup.Get(key), object.Get(key)) << width << " " << repeated << " " << key;
      }
    }
  }
}

// Wide objects compare equal whatever the order of their members, and a
// single changed or renamed member makes them differ.
TEST(JsonTree, WideObjectsCompareByKeyNotPlace) {
  std::string forward = "{", backward = "{", changed = "{", renamed = "{";
  const int width = 100;
  for (int i = 0; i < width; ++i) {
    const std::string k = "\"k" + std::to_string(i) + "\": " + std::to_string(i);
    const std::string back = "\"k" + std::to_string(width - 1 - i) + "\": " + std::to_string(width - 1 - i);
    forward += (i ? ", " : "") + k;
    backward += (i ? ", " : "") + back;
    changed += (i ? ", " : "") + (i == 50 ? std::string("\"k50\": 51") : k);
    renamed += (i ? ", " : "") + (i == 50 ? std::string("\"k500\": 50") : k);
  }
  JsonTree a = parse((forward + "}").c_str()), b = parse((backward + "}").c_str());
  JsonTree c = parse((changed + "}").c_str()), d = parse((renamed + "}").c_str());
  EXPECT_TRUE(json_equal(&a, &a));
  EXPECT_TRUE(json_equal(&a, &b));
  EXPECT_TRUE(json_equal(&b, &a));
  EXPECT_FALSE(json_equal(&a, &c));
  EXPECT_FALSE(json_equal(&c, &a));
  EXPECT_FALSE(json_equal(&a, &d));
  EXPECT_FALSE(json_equal(&d, &a));
  Temp_FreeAll();
}
