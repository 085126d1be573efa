#include <gtest/gtest.h>

#include <string>

#include "engine/ldtk_doc/ldtk_json.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

TEST(LdtkJsonParse, RefusesMalformedText) {
  const char* bad[] = {
      "",
      " \t\r\n",
      "\xEF\xBB\xBF",        // a byte-order mark alone
      "[1,]",                // trailing commas
      "{\"a\": 1,}",
      "[1 2]",
      "{\"a\" 1}",
      "{a: 1}",
      "[1",
      "{\"a\": 1",
      "\"open",
      "\"bad \\u12G4\"",
      "\"short \\u12\"",
      "--1",
      "1e",
      "1-2",
      "truex",               // trailing bytes at the root
      "[truex]",             // no comma or bracket after the value
      "True",
      "nul",
      "1 // comment",
      "1 2",
      "'single'",
      "+1",
  };
  for (const char* text : bad) {
    LdtkTestArena a;
    bool ok = true;
    EXPECT_EQ(LdtkJson_Parse(text, a.get(), &ok), nullptr) << text;
    EXPECT_FALSE(ok) << text;
  }
}

TEST(LdtkJsonParse, AcceptsByteOrderMarkEmptyContainersAndTrailingSpace) {
  LdtkTestArena a;
  const struct {
    std::string text;
    const char* minified;
  } cases[] = {
      {"\xEF\xBB\xBF{\"a\": 1}", R"({"a":1})"},
      {"[ \n\t]", "[]"},
      {"{ \r\n }", "{}"},
      {"[true, false, null] \t\r\n ", "[true,false,null]"},
  };
  for (const auto& c : cases) {
    bool ok = false;
    LdtkJson* root = LdtkJson_Parse(c.text, a.get(), &ok);
    ASSERT_TRUE(ok) << c.text;
    EXPECT_EQ(Ldtk_Minified(root), c.minified);
  }
}

TEST(LdtkJsonParse, NestsAtMost512LevelsBelowTheRoot) {
  LdtkTestArena a;
  auto nested = [](int levels) { return std::string(levels + 1, '[') + std::string(levels + 1, ']'); };
  EXPECT_NE(LdtkJson_Parse(nested(512), a.get()), nullptr);
  EXPECT_EQ(LdtkJson_Parse(nested(513), a.get()), nullptr);
}

TEST(LdtkJsonParse, NumbersKeepTheirText) {
  LdtkTestArena a;
  const struct {
    const char* text;
    double value;
  } cases[] = {{"1.0", 1.0}, {"1e3", 1000}, {"-0", -0.0}, {"0.1000", 0.1}, {"-2.5E-2", -0.025}, {"12345678901", 12345678901.0}};
  for (const auto& c : cases) {
    LdtkJson* n = a.Parse(c.text);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->kind, LdtkJson_Kind::Number);
    EXPECT_EQ(n->number, c.value) << c.text;
    EXPECT_EQ(n->raw, c.text);
    EXPECT_EQ(Ldtk_Compact(n), c.text);
  }
}

TEST(LdtkJsonParse, StringsDecodeEscapesAndKeepTheirRawText) {
  LdtkTestArena a;
  const struct {
    const char* literal;  // between the quotes
    const char* decoded;
  } cases[] = {
      {"plain", "plain"},
      {R"(caf\u00e9)", "caf\xC3\xA9"},
      {R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},           // a surrogate pair: one character
      {R"(\ud800x)", "\xEF\xBF\xBD" "x"},                // a lone high surrogate
      {R"(\ud800\u0041)", "\xEF\xBF\xBD" "A"},           // the escape after it stands alone
      {R"(\udc00)", "\xEF\xBF\xBD"},                     // a lone low surrogate
      {R"(\x\/\"\\)", "x/\"\\"},
      {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
  };
  for (const auto& c : cases) {
    LdtkJson* s = a.Parse(std::string("\"") + c.literal + "\"");
    ASSERT_NE(s, nullptr) << c.literal;
    EXPECT_EQ(s->text, c.decoded) << c.literal;
    EXPECT_EQ(s->raw, c.literal);
    EXPECT_EQ(Ldtk_Compact(s), std::string("\"") + c.literal + "\"");
  }
  // Without escapes one copy serves as both value and raw text.
  LdtkJson* plain = a.Parse("\"plain\"");
  EXPECT_EQ(plain->text.data(), plain->raw.data());
  // Control bytes and invalid UTF-8 inside a literal are taken as they are.
  EXPECT_EQ(a.Parse("\"a\x01\xFF\"")->text, "a\x01\xFF");
}

TEST(LdtkJsonParse, KeysAreDecodedAndDuplicatesKept) {
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"\u0041": 1, "k": 2, "k": 3})");
  ASSERT_EQ(root->keys.size(), 3u);
  EXPECT_EQ(root->keys[0], "A");
  EXPECT_EQ(root->keys[1], "k");
  EXPECT_EQ(root->keys[2], "k");
  EXPECT_EQ(root->items[2]->number, 3);
  EXPECT_EQ(Ldtk_Minified(root), R"({"A":1,"k":2,"k":3})");
}

}  // namespace
