#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/json.h"

namespace {

class JsonTest : public ::testing::Test {
 protected:
  void TearDown() override { Temp_FreeAll(); }
  const JsonValue* Parse(const std::string& text) {
    error = JsonError{};
    return Json_Parse(text, Temp_Allocator(), &error);
  }
  JsonError error;
};

}  // namespace

TEST_F(JsonTest, PlainJsonDocument) {
  const JsonValue* v = Parse(R"({"name": "root", "n": 3, "pi": 3.5, "ok": true, "none": null, "list": [1, "a", false]})");
  ASSERT_NE(v, nullptr) << error.message;
  ASSERT_EQ(v->kind, JsonKind::Object);
  std::string_view name;
  EXPECT_TRUE(Json_GetString(v, "name", &name));
  EXPECT_EQ(name, "root");
  const JsonValue* n = Json_Get(v, "n");
  ASSERT_EQ(n->kind, JsonKind::Integer);
  EXPECT_EQ(n->integer, 3);
  EXPECT_EQ(n->number, 3.0);
  EXPECT_EQ(Json_Get(v, "pi")->kind, JsonKind::Float);
  EXPECT_EQ(Json_Get(v, "none")->kind, JsonKind::Null);
  const JsonValue* list = Json_Get(v, "list");
  ASSERT_EQ(list->Length(), 3u);
  EXPECT_EQ(list->Items()[1].String(), "a");
  EXPECT_EQ(Json_Get(v, "missing"), nullptr);
}

TEST_F(JsonTest, Json5Extensions) {
  const JsonValue* v = Parse(R"(
    // line comment
    {
      unquoted: 'single',   /* block
                               comment */
      $id_2: 0x1F,
      lead: .5, trail: 5., plus: +1,
      inf: -Infinity, nan: NaN,
      "arr": [1, 2, 3,],
    })");
  ASSERT_NE(v, nullptr) << error.message;
  std::string_view s;
  EXPECT_TRUE(Json_GetString(v, "unquoted", &s));
  EXPECT_EQ(s, "single");
  EXPECT_EQ(Json_Get(v, "$id_2")->integer, 31);
  EXPECT_EQ(Json_Get(v, "lead")->number, 0.5);
  EXPECT_EQ(Json_Get(v, "trail")->number, 5.0);
  EXPECT_EQ(Json_Get(v, "plus")->integer, 1);
  EXPECT_TRUE(std::isinf(Json_Get(v, "inf")->number) && Json_Get(v, "inf")->number < 0);
  EXPECT_TRUE(std::isnan(Json_Get(v, "nan")->number));
  EXPECT_EQ(Json_Get(v, "arr")->Length(), 3u);
}

TEST_F(JsonTest, StringEscapes) {
  const JsonValue* v = Parse(R"(["a\tb\"c\\", "\u00e9\u20AC", "\uD83D\uDE00", 'it\'s', "line\
continued", "\x41\0"])");
  ASSERT_NE(v, nullptr) << error.message;
  const JsonValue* s = v->Items();
  EXPECT_EQ(s[0].String(), "a\tb\"c\\");
  EXPECT_EQ(s[1].String(), "\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(s[2].String(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(s[3].String(), "it's");
  EXPECT_EQ(s[4].String(), "linecontinued");
  EXPECT_EQ(s[5].String(), std::string_view("A\0", 2));
}

TEST_F(JsonTest, NumbersKeepIntegersApartFromFloats) {
  const JsonValue* v = Parse("[0, -7, 1.0, 1e3, 9223372036854775807, -9223372036854775808, 9223372036854775808, 1e400]");
  ASSERT_NE(v, nullptr) << error.message;
  const JsonValue* n = v->Items();
  EXPECT_EQ(n[0].kind, JsonKind::Integer);
  EXPECT_EQ(n[1].integer, -7);
  EXPECT_EQ(n[2].kind, JsonKind::Float);
  EXPECT_EQ(n[3].kind, JsonKind::Float);
  EXPECT_EQ(n[3].number, 1000.0);
  EXPECT_EQ(n[4].integer, INT64_MAX);
  EXPECT_EQ(n[5].integer, INT64_MIN);
  EXPECT_EQ(n[6].kind, JsonKind::Float);  // beyond 64 bits
  EXPECT_TRUE(std::isinf(n[7].number));
}

TEST_F(JsonTest, LastDuplicateKeyWins) {
  const JsonValue* v = Parse(R"({"a": 1, "a": 2})");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(Json_Get(v, "a")->integer, 2);
}

struct BadJson {
  const char* text;
  int line;
  int column;
};

void PrintTo(const BadJson& bad, std::ostream* os) { *os << '"' << bad.text << '"'; }

class JsonErrors : public JsonTest, public ::testing::WithParamInterface<BadJson> {};

TEST_P(JsonErrors, GiveOneLineWithPosition) {
  const BadJson& bad = GetParam();
  EXPECT_EQ(Parse(bad.text), nullptr);
  EXPECT_EQ(error.line, bad.line) << error.message;
  EXPECT_EQ(error.column, bad.column) << error.message;
  EXPECT_EQ(error.message.find('\n'), std::string::npos);
  EXPECT_EQ(error.message.rfind("line ", 0), 0u) << error.message;
}

INSTANTIATE_TEST_SUITE_P(Cases, JsonErrors,
                         ::testing::Values(BadJson{"", 1, 1}, BadJson{"{\"a\": 1", 1, 8}, BadJson{"[1,,2]", 1, 4},
                                           BadJson{"{\n  a 1\n}", 2, 5}, BadJson{"\"open", 1, 1},
                                           BadJson{"[1] 2", 1, 5}, BadJson{"/* never closed", 1, 1},
                                           BadJson{"[tru]", 1, 2}, BadJson{"\"a\nb\"", 1, 3},
                                           BadJson{"[01x]", 1, 2}),
                         [](const ::testing::TestParamInfo<BadJson>& param) { return "case" + std::to_string(param.index); });

TEST_F(JsonTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '[');
  EXPECT_EQ(Parse(deep), nullptr);
  EXPECT_NE(error.message.find("nesting too deep"), std::string::npos) << error.message;
}

TEST_F(JsonTest, NestingUpToTheLimitIsRead) {
  for (int depth : {JSON_MAX_DEPTH, JSON_MAX_DEPTH + 1}) {
    // The number sits at `depth`: inside that many arrays.
    std::string text = std::string((size_t)depth, '[') + "1" + std::string((size_t)depth, ']');
    const JsonValue* v = Parse(text);
    if (depth <= JSON_MAX_DEPTH) {
      EXPECT_NE(v, nullptr) << error.message;
    } else {
      EXPECT_EQ(v, nullptr);
      EXPECT_NE(error.message.find("nesting too deep"), std::string::npos) << error.message;
    }
  }
}

TEST_F(JsonTest, TruncatedDocumentsFailCleanly) {
  std::string doc = R"({"nodes": [{"name": "a", "position": [1, 2], "tags": ["x"]}], "v": 'q'})";
  ASSERT_NE(Parse(doc), nullptr);
  for (size_t cut = 0; cut < doc.size(); ++cut) {
    EXPECT_EQ(Parse(doc.substr(0, cut)), nullptr) << "cut at " << cut;
  }
}

// Repeated short texts may share one copy; texts that differ only in bytes
// away from their ends and middle must still read back as themselves.
TEST_F(JsonTest, SimilarShortTextsStayApart) {
  const JsonValue* v = Parse(R"({"abXcd": "abXcd", "aYXcd": "aYXcd", "abXZd": ["abXcd", "aYXcd", "abXZd"], "abXcd": 2})");
  ASSERT_NE(v, nullptr) << error.message;
  ASSERT_EQ(v->Length(), 4u);
  const char* keys[] = {"abXcd", "aYXcd", "abXZd", "abXcd"};
  for (uint32_t i = 0; i < 4; ++i) {
    const JsonMember& m = v->Members()[i];
    EXPECT_EQ(m.key, keys[i]);
    EXPECT_EQ(m.key.data()[m.key.size()], '\0');
  }
  EXPECT_EQ(v->Members()[1].value.String(), "aYXcd");
  const JsonValue* list = Json_Get(v, "abXZd");
  ASSERT_EQ(list->Length(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(list->Items()[i].String(), keys[i]);
  EXPECT_EQ(Json_Get(v, "abXcd")->integer, 2);
}

// Indentation of every length up to past two words, before values, keys,
// closing brackets and the end of the text.
TEST_F(JsonTest, RunsOfSpacesOfAnyLength) {
  for (int n = 0; n <= 20; ++n) {
    std::string pad(n, ' ');
    std::string text = pad + "{" + pad + "\n" + pad + "\"a\"" + pad + ":" + pad + "[" + pad + "1" + pad + ",\n" + pad +
                       "2" + pad + "]" + pad + "\n" + pad + "}" + pad;
    const JsonValue* v = Parse(text);
    ASSERT_NE(v, nullptr) << n << ": " << error.message;
    const JsonValue* a = Json_Get(v, "a");
    ASSERT_NE(a, nullptr) << n;
    ASSERT_EQ(a->Length(), 2u) << n;
    EXPECT_EQ(a->Items()[1].integer, 2) << n;
  }
  const JsonValue* bad = Parse("{\"a\":        x}");
  EXPECT_EQ(bad, nullptr);
  EXPECT_EQ(error.column, 14);
}

// Every kind of value side by side in one array, read back whole: short and
// long texts (with escapes), integers at the ends of their range, reals,
// nested arrays and objects, empty ones. A value's kind, text, number and
// exact integer come through unchanged, each next to values of other kinds.
TEST_F(JsonTest, ValuesOfEveryKindReadBackSideBySide) {
  const std::string longText(300, 'x');
  struct Case {
    std::string text;
    JsonKind kind;
    std::string string = "";
    double number = 0;
    int64_t integer = 0;
    uint32_t length = 0;
  };
  const std::vector<Case> cases = {
      {R"("")", JsonKind::String, ""},
      {R"("a")", JsonKind::String, "a"},
      {"\"" + longText + "\"", JsonKind::String, longText},
      {R"("tab\there \"q\" \u00e9\n")", JsonKind::String, "tab\there \"q\" \xc3\xa9\n"},
      {R"('single \x41')", JsonKind::String, "single A"},
      {"0", JsonKind::Integer, "", 0, 0},
      {"-7", JsonKind::Integer, "", -7, -7},
      {"9223372036854775807", JsonKind::Integer, "", 9223372036854775807.0, INT64_MAX},
      {"-9223372036854775808", JsonKind::Integer, "", -9223372036854775808.0, INT64_MIN},
      {"0x7fff", JsonKind::Integer, "", 32767, 32767},
      {"1.5", JsonKind::Float, "", 1.5},
      {"-2.5e3", JsonKind::Float, "", -2500},
      {"1e400", JsonKind::Float, "", INFINITY},
      {"true", JsonKind::Bool},
      {"null", JsonKind::Null},
      {"[]", JsonKind::Array, "", 0, 0, 0},
      {"[1, [2, [3]], {\"k\": \"v\"}]", JsonKind::Array, "", 0, 0, 3},
      {"{}", JsonKind::Object, "", 0, 0, 0},
      {R"({"a": {"b": {"c": [true]}}, "n": 12})", JsonKind::Object, "", 0, 0, 2},
  };
  std::string text = "[";
  for (size_t i = 0; i < cases.size(); ++i) text += (i ? ", " : "") + cases[i].text;
  const JsonValue* v = Parse(text + "]");
  ASSERT_NE(v, nullptr) << error.message;
  ASSERT_EQ(v->Length(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const JsonValue& item = v->Items()[i];
    ASSERT_EQ(item.kind, c.kind) << c.text;
    EXPECT_EQ(item.String(), c.string) << c.text;
    if (item.IsNumber()) {
      EXPECT_EQ(item.number, c.number) << c.text;
    }
    if (c.kind == JsonKind::Integer) {
      EXPECT_EQ(item.integer, c.integer) << c.text;
    }
    if (c.kind == JsonKind::Bool) {
      EXPECT_TRUE(item.boolean) << c.text;
    }
    EXPECT_EQ(item.Length(), c.length) << c.text;
  }
  // The nested values are whole too.
  const JsonValue& nested = v->Items()[16];
  EXPECT_EQ(nested.Items()[1].Items()[1].Items()[0].integer, 3);
  EXPECT_EQ(Json_Get(&nested.Items()[2], "k")->String(), "v");
  const JsonValue* c = Json_Get(Json_Get(Json_Get(&v->Items()[18], "a"), "b"), "c");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->Items()[0].boolean);
  EXPECT_EQ(Json_Get(&v->Items()[18], "n")->integer, 12);
  // A value gives its kind's view only.
  EXPECT_EQ(v->Items()[5].Items(), nullptr);
  EXPECT_EQ(v->Items()[5].Members(), nullptr);
  EXPECT_EQ(v->Items()[0].Items(), nullptr);
  EXPECT_EQ(v->Items()[15].Members(), nullptr);
}

namespace {

// Reals are read as the double nearest their text, as strtod gives it: short
// decimals, decimals with exponents, and texts past the exactly computable
// range, side by side with random decimals of up to seventeen digits.
TEST_F(JsonTest, RealsReadAsTheNearestDouble) {
  std::vector<std::string> texts = {"0.1", "0.3", "4.35", "-20.000", "0.250", "1.", ".5", "-0.0", "1e22", "1e23",
                                    "1234.5e-3", "0.000001", "123456789012345.6", "9007199254740993.0",
                                    "1.7976931348623157e308", "5e-324", "2.2250738585072014e-308", "1e-22", "3e-23",
                                    "999999999999999.9", "100000000000000000000000.0", "0.1e+2", "7E-1"};
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  for (int i = 0; i < 2000; ++i) {
    std::string digits;
    while (digits.size() < 17) digits += std::to_string(next());
    digits.resize(1 + next() % 17);
    const size_t point = next() % (digits.size() + 1);
    std::string text = digits.substr(0, point) + "." + digits.substr(point);
    if (text == ".") text = "0.0";
    if (next() % 3 == 0) text += "e" + std::to_string((int)(next() % 60) - 30);
    texts.push_back(text);
  }
  std::string doc = "[";
  for (size_t i = 0; i < texts.size(); ++i) doc += (i ? "," : "") + texts[i];
  const JsonValue* v = Parse(doc + "]");
  ASSERT_NE(v, nullptr) << error.message;
  ASSERT_EQ(v->Length(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    const double expected = std::strtod(texts[i].c_str(), nullptr);
    const double read = v->Items()[i].number;
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof read), 0) << texts[i] << " read as " << read;
  }
}

// Texts of every length up to past four words, ended by their quote or broken
// by an escape or a line break at every place: the quote is found wherever it
// falls, and a quote of the other kind does not end a text.
TEST_F(JsonTest, TextsEndAtTheirOwnQuoteWhereverItFalls) {
  for (size_t n = 0; n <= 34; ++n) {
    const std::string body(n, 'a');
    const JsonValue* plain = Parse("[\"" + body + "\", '" + body + "\"x']");
    ASSERT_NE(plain, nullptr) << n << ": " << error.message;
    EXPECT_EQ(plain->Items()[0].String(), body) << n;
    EXPECT_EQ(plain->Items()[1].String(), body + "\"x") << n;
    for (size_t at = 0; at < n; ++at) {
      std::string escaped = body;
      escaped.replace(at, 1, "\\t");
      const JsonValue* v = Parse("\"" + escaped + "\"");
      ASSERT_NE(v, nullptr) << n << " " << at << ": " << error.message;
      std::string expected = body;
      expected[at] = '\t';
      EXPECT_EQ(v->String(), expected) << n << " " << at;
      std::string broken = body;
      broken[at] = '\n';
      EXPECT_EQ(Parse("\"" + broken + "\""), nullptr) << n << " " << at;
    }
  }
}

// Keys that differ in one byte only, for every length a shared key can have
// and every place of the difference, stay two keys.
TEST_F(JsonTest, KeysDifferingInOneByteStayApart) {
  for (size_t n = 1; n <= 32; ++n) {
    for (size_t at = 0; at < n; ++at) {
      std::string a(n, 'k'), b(n, 'k');
      b[at] = 'q';
      const JsonValue* v = Parse("{\"" + a + "\": 1, \"" + b + "\": 2, \"" + a + "\": 3}");
      ASSERT_NE(v, nullptr) << error.message;
      ASSERT_EQ(v->Length(), 3u);
      EXPECT_EQ(v->Members()[1].key, b) << n << " " << at;
      EXPECT_EQ(v->Members()[2].key, a) << n << " " << at;
      EXPECT_EQ(Json_Get(v, b)->integer, 2) << n << " " << at;
    }
  }
}

}  // namespace
