/*
 * Checks that LdtkJson_Parse accepts only well-formed JSON, optionally led by a byte-order mark.
 * It also checks that the tree built in the given arena keeps each number's and string's source
 * text, so the writer reproduces the input. Strings are decoded, numbers are read as strtod reads
 * them, and object keys are decoded with duplicates kept in order. Equal short numbers and
 * literals share one node, which setters replace rather than edit. The tree copies what it keeps,
 * so it outlives its input, and LdtkJson_ParseHeld keeps some cell and tile arrays as plain values
 * that are expanded into nodes on demand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <memory>
#include <span>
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
    // ok starts true so that the check proves the parser wrote false, and each case gets a fresh
    // arena so failures do not share allocations.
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
    // Here ok starts false, so a passing case shows that the parser set it.
    bool ok = false;
    LdtkJson* root = LdtkJson_Parse(c.text, a.get(), &ok);
    ASSERT_TRUE(ok) << c.text;
    EXPECT_EQ(Ldtk_Minified(root), c.minified);
  }
}

TEST(LdtkJsonParse, NestsAtMost512LevelsBelowTheRoot) {
  LdtkTestArena a;
  // nested(n) opens n+1 arrays, the root and n below it. nested(512) is 513 brackets deep and
  // parses, while one more level returns nullptr.
  auto nested = [](int levels) { return std::string(levels + 1, '[') + std::string(levels + 1, ']'); };
  EXPECT_NE(LdtkJson_Parse(nested(512), a.get()), nullptr);
  EXPECT_EQ(LdtkJson_Parse(nested(513), a.get()), nullptr);
}

TEST(LdtkJsonParse, NumbersKeepTheirText) {
  // A Number node keeps both its value and its exact text, and Ldtk_Compact writes the text, so
  // "1.0", "-0" and "0.1000" come back unchanged.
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
  // raw is the literal between the quotes, so escapes are written back as they were read. A high
  // surrogate that is not followed by a low one decodes to the same three bytes as a lone low
  // surrogate, and the escape after it is read on its own. An unknown escape such as \x gives its
  // letter.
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

TEST(LdtkJsonParse, WholeNumbersAndOthersReadAsStrtodDoes) {
  // Each text is parsed as the root, as an array element and as an object member. The value and
  // the sign must match strtod, so 1e400 becomes infinity, 1e-400 becomes zero and 5e-324 stays
  // subnormal. Because the raw text is kept, the minified output equals the input.
  LdtkTestArena a;
  const char* cases[] = {
      "0", "-0", "7", "-12", "007", "123456789012345", "-999999999999999",
      "1234567890123456",    // 16 digits: past the exact whole-number path
      "9007199254740993",    // rounds to the nearest double
      "123456789012345678901234567890", "12.5", "-0.0", "1e2", "1E+2", "5e-324", "1e400", "-1e400", "1e-400",
  };
  for (const char* text : cases) {
    for (const std::string& wrapped : {std::string(text), "[" + std::string(text) + "]", "{\"n\":" + std::string(text) + "}"}) {
      LdtkJson* root = a.Parse(wrapped);
      ASSERT_NE(root, nullptr) << wrapped;
      // For an array or object root, the number is its first item.
      const LdtkJson* n = root->kind == LdtkJson_Kind::Number ? root : root->items[0];
      const double expected = std::strtod(text, nullptr);
      EXPECT_EQ(n->number, expected) << wrapped;
      EXPECT_EQ(std::signbit(n->number), std::signbit(expected)) << wrapped;
      EXPECT_EQ(n->raw, text);
      EXPECT_EQ(Ldtk_Minified(root), wrapped);
    }
  }
}

TEST(LdtkJsonParse, TreeOutlivesTheTextItWasReadFrom) {
  // The input is overwritten and freed before any read, so every key, value and raw text must live
  // in the arena, including the "plain" string whose text and raw share one copy.
  LdtkTestArena a;
  auto text = std::make_unique<std::string>(
      "\xEF\xBB\xBF{\"k\\u00e9y\": \"v\\n\", \"plain\": \"p\", \"n\": 1.50, \"list\": [-3, \"s\"], \"k\\u00e9y\": null}");
  LdtkJson* root = a.Parse(*text);
  ASSERT_NE(root, nullptr);
  std::fill(text->begin(), text->end(), 'x');
  text.reset();
  ASSERT_EQ(root->keys.size(), 5u);
  EXPECT_EQ(root->keys[0], "k\xC3\xA9y");
  EXPECT_EQ(root->keys[4], "k\xC3\xA9y");
  EXPECT_EQ(LdtkJson_Get(root, "k\xC3\xA9y")->text, "v\n");
  EXPECT_EQ(LdtkJson_Get(root, "plain")->text, "p");
  EXPECT_EQ(LdtkJson_Get(root, "n")->raw, "1.50");
  EXPECT_EQ(Ldtk_Minified(root), "{\"k\xC3\xA9y\":\"v\\n\",\"plain\":\"p\",\"n\":1.50,\"list\":[-3,\"s\"],\"k\xC3\xA9y\":null}");
}

TEST(LdtkJsonParse, EscapesAtTheEdgesOfALiteral) {
  LdtkTestArena a;
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    bool ok;
    std::string_view decoded;
  } cases[] = {
      {R"(["\"",1])", true, "\""},
      {R"(["a\\",1])", true, "a\\"},
      {R"(["\\\"\\"])", true, "\\\"\\"},
      {R"(["\u0000x"])", true, "\0x"sv},
      {"[\"a\\", false, ""},
      {"[\"a\\\"]", false, ""},
      {"[\"\\u00\"]", false, ""},
  };
  for (const auto& c : cases) {
    // ok starts opposite to the expected result, so the check proves that the parser wrote it.
    bool ok = !c.ok;
    LdtkJson* root = LdtkJson_Parse(c.text, a.get(), &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (!c.ok) continue;
    ASSERT_NE(root, nullptr) << c.text;
    EXPECT_EQ(Ldtk_Minified(root), c.text);
    EXPECT_EQ(root->items[0]->text, c.decoded) << c.text;
  }
}

TEST(LdtkJsonParse, ParsedListsGrowInTheirTreesAllocator) {
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"a": [1, 2], "b": {}})");
  {
    // A member added with a short-lived allocator, as flushing does: the
    // tree's own lists must not move into it (its blocks are unmapped after).
    Arena scratchArena{};
    ArenaResource scratch(&scratchArena);
    jadd(root, "c", LdtkJson_NewInt(3, a.get()), &scratch);
    LdtkJson* list = LdtkJson_Get(root, "a");
    // Pushing 38 more items grows "a" past its parsed size, and passing list->allocator puts the
    // new storage in the tree's arena rather than in scratch.
    for (int i = 3; i <= 40; ++i) list->items.push_back(LdtkJson_NewInt(i, a.get()), list->allocator);
    // keys and items are parallel lists, so the member added with scratch is popped from both
    // before scratch is destroyed.
    root->keys.pop_back();
    root->items.pop_back();
    Arena_Destroy(&scratchArena);
  }
  LdtkJson* list = LdtkJson_Get(root, "a");
  ASSERT_EQ(list->items.size(), 40u);
  for (size_t i = 0; i < 40; ++i) EXPECT_EQ(list->items[i]->number, (double)(i + 1));
  jadd(root, "d", LdtkJson_NewBool(true, a.get()), a.get());
  // Inserting 0 at index 1 gives [1,0,2,3,...,40], and erasing from index 3 up to the last element
  // leaves [1,0,2,40]. The empty "b" is written with " : ".
  list->items.insert(list->items.begin() + 1, LdtkJson_NewInt(0, a.get()), list->allocator);
  list->items.erase(list->items.begin() + 3, list->items.end() - 1);
  EXPECT_EQ(Ldtk_Minified(root), R"({"a":[1,0,2,40],"b" : {},"d":true})");
}

TEST(LdtkJsonParse, EqualNumbersAndLiteralsShareANodeThatEditsReplace) {
  // Sharing follows the text, not only the value: "1" and "1.0" get different nodes, as do "-0"
  // and "0", and long texts are not shared. A setter puts a new node in its slot, so changing "a"
  // leaves "b" alone even though "b" held the same node.
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"a": 1, "b": 1, "c": 1.0, "d": -0, "e": 0, "l": [true, true, false, null, null],
                               "long": 123456789, "long2": 123456789})");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(LdtkJson_Get(root, "a"), LdtkJson_Get(root, "b"));
  EXPECT_NE(LdtkJson_Get(root, "a"), LdtkJson_Get(root, "c"));  // same value, other text
  EXPECT_NE(LdtkJson_Get(root, "d"), LdtkJson_Get(root, "e"));
  EXPECT_TRUE(std::signbit(LdtkJson_Get(root, "d")->number));
  const std::span<LdtkJson* const> l = LdtkJson_Arr(root, "l");
  EXPECT_EQ(l[0], l[1]);
  EXPECT_EQ(l[3], l[4]);
  EXPECT_NE(l[0], l[2]);
  EXPECT_FALSE(l[2]->boolean);
  EXPECT_NE(LdtkJson_Get(root, "long"), LdtkJson_Get(root, "long2"));  // past eight characters
  LdtkJson_SetInt(root, "a", 2, a.get());
  LdtkJson_SetBool(root, "b", false, a.get());
  EXPECT_EQ(Ldtk_Minified(root),
            R"({"a":2,"b":false,"c":1.0,"d":-0,"e":0,"l":[true,true,false,null,null],"long":123456789,"long2":123456789})");
}

TEST(LdtkJsonParse, ManyDistinctNumbersKeepTheirValues) {
  // Twenty thousand distinct values check that sharing never merges different numbers. The
  // trailing 0 and -1 repeat items 0 and 1 and must reuse their nodes, while 7 appears nowhere
  // before.
  LdtkTestArena a;
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) text += (i ? "," : "") + std::to_string(i % 2 ? -i : i * 7);
  text += ",0,-1,7]";
  LdtkJson* root = a.Parse(text);
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->items.size(), 20003u);
  for (int i = 0; i < 20000; ++i) ASSERT_EQ(root->items[(size_t)i]->number, i % 2 ? -i : i * 7) << i;
  EXPECT_EQ(root->items[20000], root->items[0]);
  EXPECT_EQ(root->items[20001], root->items[1]);
  EXPECT_EQ(Ldtk_Minified(root), text);
}

}  // namespace

// Cell and tile arrays whose text is what their values write back become
// held arrays; anything else stays a tree. Either way every style writes
// what the plain parse writes, and the held values come back as nodes from
// LdtkJson_Arr and whole from LdtkJson_Clone.
TEST(LdtkJsonParse, CellAndTileArraysAreHeldOnlyWhenTheyWriteBackTheSame) {
  // The keys of tile run px, src, f, t, d, a, the only order and set that the cases below accept.
  const std::string tile = R"({"px":[16,-32],"src":[0,48],"f":3,"t":12,"d":[7,40],"a":1})";
  struct Case {
    const char* key;
    std::string array;
    bool held;
  };
  // Cells must be plain 32-bit integers in a non-empty array, and whitespace between them is
  // allowed. A leading zero, -0, a fraction, an exponent, an out-of-range value or a string keeps
  // the array a tree. Tiles need a two-element px, f below 256, and a "d" of two elements for
  // autoLayerTiles and one for gridTiles. Their "a" must be written back as its own text, so 0.10,
  // 1.0 and -0 stay trees. entityInstances is not held.
  const Case cases[] = {
      {"intGridCsv", "[0,1,2,-3,2147483647,-2147483648]", true},
      {"intGridCsv", "[ 0 ,\n\t1 ]", true},
      {"intGridCsv", "[]", false},
      {"intGridCsv", "[01]", false},
      {"intGridCsv", "[-0]", false},
      {"intGridCsv", "[1.0]", false},
      {"intGridCsv", "[2147483648]", false},
      {"intGridCsv", "[1e2]", false},
      {"intGridCsv", "[1,\"2\"]", false},
      {"autoLayerTiles", "[" + tile + "," + tile + "]", true},
      {"autoLayerTiles", R"([{ "px": [0,0], "src": [0,0], "f": 0, "t": 0, "d": [1,2], "a": 0.5 }])", true},
      {"autoLayerTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[1,2],"a":5000000000}])", true},
      {"autoLayerTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[1,2],"a":1e-7}])", true},
      {"autoLayerTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[1,2],"a":0.10}])", false},
      {"autoLayerTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[1,2],"a":1.0}])", false},
      {"autoLayerTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[1,2],"a":-0}])", false},
      {"autoLayerTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[2],"a":1}])", false},
      {"autoLayerTiles", R"([{"px":[0,0],"src":[0,0],"f":256,"t":0,"d":[1,2],"a":1}])", false},
      {"autoLayerTiles", R"([{"src":[0,0],"px":[0,0],"f":0,"t":0,"d":[1,2],"a":1}])", false},
      {"autoLayerTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[1,2],"a":1,"x":1}])", false},
      {"autoLayerTiles", R"([{"px":[0,0,0],"src":[0,0],"f":0,"t":0,"d":[1,2],"a":1}])", false},
      {"gridTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[2],"a":1}])", true},
      {"gridTiles", "[" + tile + "]", false},
      {"gridTiles", R"([{"px":[0,0],"src":[0,0],"f":0,"t":0,"d":[2],"a":1},7])", false},
      {"entityInstances", "[1,2]", false},
  };
  for (const Case& c : cases) {
    // The array sits between other members, and "z" holds a nested intGridCsv that must be held
    // too, so holding is found below the root.
    const std::string text = std::string(R"({"a":[1],")") + c.key + "\":" + c.array + R"(,"z":{"intGridCsv":[5]}})";
    LdtkTestArena a;
    LdtkJson* plain = a.Parse(text);
    bool ok = false;
    LdtkJson* held = LdtkJson_ParseHeld(text, a.get(), &ok);
    ASSERT_TRUE(ok && held) << text;
    EXPECT_EQ(LdtkJson_HeldOf(LdtkJson_Get(held, c.key)) != nullptr, c.held) << text;
    EXPECT_NE(LdtkJson_HeldOf(LdtkJson_Get(LdtkJson_Get(held, "z"), "intGridCsv")), nullptr);
    // The plain LdtkJson_Parse holds no arrays.
    EXPECT_EQ(LdtkJson_HeldOf(LdtkJson_Get(plain, c.key)), nullptr);
    for (LdtkJson_Style style : {LdtkJson_Style::Compact, LdtkJson_Style::Minified, LdtkJson_Style::Full}) {
      EXPECT_EQ(LdtkJson_ToString(held, style), LdtkJson_ToString(plain, style)) << text;
    }
    // A clone keeps held arrays held.
    const LdtkJson* copy = LdtkJson_Clone(held, a.get());
    EXPECT_EQ(LdtkJson_HeldOf(LdtkJson_Get(copy, c.key)) != nullptr, c.held);
    EXPECT_EQ(Ldtk_Minified(copy), Ldtk_Minified(plain));
    // Asked for its elements, a held array gives nodes and writes the same.
    EXPECT_EQ(LdtkJson_Arr(held, c.key).size(), LdtkJson_Arr(plain, c.key).size()) << text;
    // Asking for the elements turned the held array into an ordinary node in place, so it is no
    // longer held and still writes the same.
    EXPECT_EQ(LdtkJson_HeldOf(LdtkJson_Get(held, c.key)), nullptr);
    EXPECT_EQ(Ldtk_Compact(held), Ldtk_Compact(plain)) << text;
  }
  bool ok = true;
  LdtkTestArena a;
  // Malformed text fails the whole held parse and sets ok to false.
  EXPECT_EQ(LdtkJson_ParseHeld(R"({"intGridCsv":[1,2)", a.get(), &ok), nullptr);
  EXPECT_FALSE(ok);
}
