/*
 * Checks LdtkJson_ToString in its three styles. Compact reproduces the layout of project files: it
 * chooses one-line or broken containers by their length, pads depending on the first element, and
 * splits long number arrays into rows. Minified drops all spacing except " : " before an empty
 * object, and Full breaks every container. Numbers with source text are written as read and others
 * in JavaScript's number format, while strings are escaped so that they read back. Arrays held
 * outside the tree must write exactly as the trees their values make.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "engine/osx/files.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"

namespace {

// Joins the integers first..last inclusive, so Numbers(1, 3, ",") gives "1,2,3".
std::string Numbers(int first, int last, const char* separator) {
  std::string out;
  for (int i = first; i <= last; ++i) {
    if (i > first) out += separator;
    out += std::to_string(i);
  }
  return out;
}

TEST(LdtkJsonWrite, ProjectsSavedByLdtkComeBackByteForByte) {
  // Each sample project must be written back in Compact byte for byte, which relies on the source
  // text kept for numbers and strings.
  for (const char* name : {"AutoLayers_1_basic.ldtk", "AutoLayers_2_stamps.ldtk", "AutoLayers_4_Assistant.ldtk",
                           "Entities.ldtk"}) {
    std::string text;
    ASSERT_TRUE(File_ReadAll(Ldtk_SamplePath(name), &text)) << name;
    LdtkTestArena a;
    LdtkJson* root = a.Parse(text);
    ASSERT_NE(root, nullptr) << name;
    EXPECT_TRUE(Ldtk_Compact(root) == text) << name;
    // The minified text reads back to the same tree.
    const std::string minified = Ldtk_Minified(root);
    EXPECT_EQ(Ldtk_Minified(a.Parse(minified)), minified) << name;
  }
}

TEST(LdtkJsonWrite, ProjectRootAndHeaderBreakAndShortDefsStayOnOneLine) {
  // The root and "__header__" break onto tab-indented lines, while "defs", holding only empty
  // lists, stays on one line padded inside its braces.
  LdtkTestArena a;
  LdtkJson* root = a.Parse(
      R"({"__header__": {"a": 1}, "defs": {"layers": [], "entities": [], "tilesets": [], "enums": [],
          "externalEnums": [], "levelFields": []}})");
  EXPECT_EQ(Ldtk_Compact(root),
            "{\n\t\"__header__\": {\n\t\t\"a\": 1\n\t},\n\t\"defs\": { \"layers\": [], \"entities\": [], \"tilesets\": [], "
            "\"enums\": [], \"externalEnums\": [], \"levelFields\": [] }\n}");
  EXPECT_EQ(Ldtk_Minified(root),
            R"({"__header__":{"a":1},"defs":{"layers":[],"entities":[],"tilesets":[],"enums":[],"externalEnums":[],"levelFields":[]}})");
}

TEST(LdtkJsonWrite, OneLineObjectHoldsMultiLineChildren) {
  LdtkTestArena a;
  // "defs" has six keys (estimate 60): one line; its "layers" breaks.
  LdtkJson* root = a.Parse(
      R"({"__header__": {"a": 1}, "defs": {"layers": [{"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9}],
          "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []}})");
  // The nine-key element breaks with its keys at three tabs, and the broken "layers" closes at one
  // tab inside the one-line "defs".
  std::string element = "\t\t{\n";
  for (int i = 1; i <= 9; ++i) element += "\t\t\t\"k" + std::to_string(i) + "\": " + std::to_string(i) + (i < 9 ? ",\n" : "\n");
  element += "\t\t}";
  EXPECT_EQ(Ldtk_Compact(root), "{\n\t\"__header__\": {\n\t\t\"a\": 1\n\t},\n\t\"defs\": { \"layers\": [\n" + element +
                                    "\n\t], \"entities\": [], \"tilesets\": [], \"enums\": [], \"externalEnums\": [], \"levelFields\": [] }\n}");
}

TEST(LdtkJsonWrite, EmptyObjectMembersGetASpaceBeforeTheColon) {
  // A member holding an empty object gets a space before its colon in both styles, and an empty
  // array does not.
  LdtkTestArena a;
  LdtkJson* root = a.Parse(R"({"a": {}, "b": []})");
  EXPECT_EQ(Ldtk_Compact(root), R"({ "a" : {}, "b": [] })");
  EXPECT_EQ(Ldtk_Minified(root), R"({"a" : {},"b":[]})");
}

TEST(LdtkJsonWrite, NumberArraysByLength) {
  // Up to 49 numbers stay on one line, and 70 go one per line. 100 and 105 go in rows of 35, and
  // 105, which fills its last row exactly, is followed by an empty tab-indented row.
  LdtkTestArena a;
  const struct {
    int count;
    std::string expected;
  } cases[] = {
      {49, "[" + Numbers(1, 49, ",") + "]"},
      {70, "[\n\t" + Numbers(1, 70, ",\n\t") + "\n]"},
      {100, "[\n\t" + Numbers(1, 35, ",") + ",\n\t" + Numbers(36, 70, ",") + ",\n\t" + Numbers(71, 100, ",") + "\n]"},
      {105, "[\n\t" + Numbers(1, 35, ",") + ",\n\t" + Numbers(36, 70, ",") + ",\n\t" + Numbers(71, 105, ",") + "\n\t\n]"},
  };
  for (const auto& c : cases) {
    LdtkJson* list = a.Parse("[" + Numbers(1, c.count, ",") + "]");
    EXPECT_EQ(Ldtk_Compact(list), c.expected) << c.count;
    EXPECT_EQ(Ldtk_Minified(list), "[" + Numbers(1, c.count, ",") + "]") << c.count;
  }
}

TEST(LdtkJsonWrite, OneLineArrayPaddingFollowsTheFirstElement) {
  // A number first leaves the array unpadded, while a string, boolean or null first pads it,
  // though a single string stays unpadded. An object first leaves the brackets bare while padding
  // the object itself.
  LdtkTestArena a;
  const struct {
    const char* in;
    const char* compact;
  } cases[] = {
      {"[1.5, 2]", "[1.5,2]"},
      {R"(["a", "b"])", R"([ "a", "b" ])"},
      {R"(["a"])", R"(["a"])"},
      {"[true, true, true, true, true]", "[ true, true, true, true, true ]"},
      {"[null, 1]", "[ null, 1 ]"},
      {R"([{"a": 1}])", R"([{ "a": 1 }])"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ldtk_Compact(a.Parse(c.in)), c.compact) << c.in;
}

TEST(LdtkJsonWrite, FullStyleBreaksEveryContainer) {
  LdtkTestArena a;
  EXPECT_EQ(LdtkJson_ToString(a.Parse(R"({"a": [1], "b": {}})"), LdtkJson_Style::Full),
            "{\n\t\"a\": [\n\t\t1\n\t],\n\t\"b\" : {}\n}");
}

TEST(LdtkJsonWrite, NumbersWithoutSourceTextAreWrittenAsJavaScriptDoes) {
  // Values without source text use exponents from 1e21 up and below 1e-6, with plain digits in
  // between. So 999999999999999868928 writes its shortest digits padded with zeros, -0 writes "0",
  // and 9007199254740993, which no double holds, is written as 9007199254740992.
  LdtkTestArena a;
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {3, "3"},
      {1e21, "1e+21"},
      {999999999999999868928.0, "999999999999999900000"},
      {0.1, "0.1"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {1e-6, "0.000001"},
      {-2.5, "-2.5"},
      {-0.0, "0"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {-1e100, "-1e+100"},
      {9007199254740993.0, "9007199254740992"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ldtk_Compact(LdtkJson_NewFloat(c.value, a.get())), c.text) << c.text;
  }
  // ldtk_js_number writes NaN and the infinities with JavaScript's names.
  EXPECT_EQ(ldtk_js_number(std::numeric_limits<double>::quiet_NaN()), "NaN");
  EXPECT_EQ(ldtk_js_number(-INFINITY), "-Infinity");
  EXPECT_EQ(ldtk_js_number(1e21), "1e+21");
  EXPECT_EQ(ldtk_js_number(-0.0), "0");
}

TEST(LdtkJsonWrite, EditedStringsAndKeysAreEscapedAndReadBack) {
  LdtkTestArena a;
  LdtkJson* root = LdtkJson_New(LdtkJson_Kind::Object, a.get());
  const std::string multiLine = "anim=1,2\nfps=12\tx\r\x01\"\\/\xC3\xA9";
  jadd(root, "text", jstr(multiLine, a.get()), a.get());
  jadd(root, "a \"key\"\n", LdtkJson_NewInt(1, a.get()), a.get());
  const std::string written = Ldtk_Minified(root);
  EXPECT_EQ(written, "{\"text\":\"anim=1,2\\nfps=12\\tx\\r\\u0001\\\"\\\\/\xC3\xA9\",\"a \\\"key\\\"\\n\":1}");
  LdtkJson* back = a.Parse(written);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(LdtkJson_Get(back, "text")->text, multiLine);
  EXPECT_EQ(back->keys[1], "a \"key\"\n");
  // Bytes that are not UTF-8 are written as U+FFFD.
  EXPECT_EQ(Ldtk_Minified(jstr("a\xFF", a.get())), "\"a\xEF\xBF\xBD\"");
}

TEST(LdtkJsonWrite, MinifiedAddsNoSpacingBetweenTokens) {
  // Whitespace between tokens is dropped, but the space inside "b c" is string content and stays.
  LdtkTestArena a;
  LdtkJson* root = a.Parse("{\n\t\"__header__\": { \"a\": \"b c\" },\n\t\"l\": [ \"x\", true, [ 1 ] ]\n}");
  EXPECT_EQ(Ldtk_Minified(root), R"({"__header__":{"a":"b c"},"l":["x",true,[1]]})");
}

TEST(LdtkJsonWrite, AppendsToTheTextGivenAndGrowsPastItsFirstBlock) {
  // Output is appended after "prefix", and 5000 alternating values push it past its first block.
  // Odd i give i + 0.5, written "i.5", and even i give -i, with 0 written "0".
  LdtkTestArena a;
  LdtkJson* root = LdtkJson_New(LdtkJson_Kind::Object, a.get());
  jadd(root, "k\n", jstr("x\"y", a.get()), a.get());
  jadd(root, "f", LdtkJson_NewFloat(0.1, a.get()), a.get());
  LdtkJson* big = LdtkJson_New(LdtkJson_Kind::Array, a.get());
  std::string expected = "prefix{\"k\\n\":\"x\\\"y\",\"f\":0.1,\"big\":[";
  for (int i = 0; i < 5000; ++i) {
    big->items.push_back(i % 2 ? LdtkJson_NewFloat(i + 0.5, a.get()) : LdtkJson_NewInt(-i, a.get()), big->allocator);
    expected += (i ? "," : "") + (i % 2 ? std::to_string(i) + ".5" : std::to_string(-i));
  }
  jadd(root, "big", big, a.get());
  jadd(root, "e\xC3\xA9", LdtkJson_New(LdtkJson_Kind::Null, a.get()), a.get());
  expected += "],\"e\xC3\xA9\":null}";
  std::string out = "prefix";
  LdtkJson_ToString(root, LdtkJson_Style::Minified, &out);
  EXPECT_EQ(out, expected);
}

}  // namespace

// Arrays held outside the tree are written as the trees their values make:
// cells as Number nodes, tiles as ldtk_tiles_json objects, at every length
// where the layout changes, in every style, as a member of a long object, of
// a short object and as an element of a short array (whose layouts read the
// arrays' estimates).
TEST(LdtkJsonWrite, HeldArraysWriteAsTheTreesTheirValuesMake) {
  const LdtkJson_Style styles[] = {LdtkJson_Style::Compact, LdtkJson_Style::Minified, LdtkJson_Style::Full};
  // The counts sit on both sides of the layout changes seen in number arrays. Cells run from -1 to
  // 11, and rule alternates between 12 and -1. The alphas cycle through whole, fractional, zero,
  // negative-zero, small-exponent, large and unrounded values.
  for (size_t count : {0, 1, 2, 5, 6, 7, 49, 50, 51, 85, 86, 87, 105, 106}) {
    std::vector<int32_t> cells(count);
    std::vector<Ldtk_DocTile> tiles(count);
    for (size_t i = 0; i < count; ++i) {
      cells[i] = (int32_t)(i * 7919 % 13) - 1;
      Ldtk_DocTile& tile = tiles[i];
      tile.px[0] = (int32_t)i * 16;
      tile.px[1] = -(int32_t)i;
      tile.src[0] = 5000;
      tile.t = (int32_t)i;
      tile.coord = (int32_t)(i * 3);
      tile.rule = i % 2 ? 12 : -1;
      tile.f = (uint8_t)(i % 4);
      const double alphas[] = {1, 0.5, 0, -0.0, 1e-7, 4096, 1e22, 0.1 + 0.2};
      tile.a = alphas[i % 8];
    }
    // shape 0 is an object of seven members, shape 1 an object of two, and shape 2 a two-element
    // array. kind 0 is cells, 1 grid tiles and 2 auto-layer tiles.
    for (int shape = 0; shape < 3; ++shape) {
      for (int kind = 0; kind < 3; ++kind) {
        LdtkTestArena a;
        LdtkJson* built = nullptr;
        LdtkJson_Held held;
        if (kind == 0) {
          built = LdtkJson_New(LdtkJson_Kind::Array, a.get());
          for (int32_t cell : cells) built->items.push_back(LdtkJson_NewInt(cell, a.get()), a.get());
          held.cells = cells.data();
        } else {
          built = ldtk_tiles_json(tiles, kind == 2, a.get());
          held.tiles = tiles.data();
          held.isTiles = true;
          held.autoTiles = kind == 2;
        }
        held.count = count;
        // held names this empty array node by pointer, and the writer puts the held values where
        // it meets that node, so tiles write correctly even under the key "intGridCsv".
        LdtkJson* standIn = LdtkJson_New(LdtkJson_Kind::Array, a.get());
        held.node = standIn;
        auto make = [&](LdtkJson* array) {
          LdtkJson* root = nullptr;
          if (shape == 2) {
            root = LdtkJson_New(LdtkJson_Kind::Array, a.get());
            root->items.push_back(jstr("x", a.get()), a.get());
            root->items.push_back(array, a.get());
            return root;
          }
          root = LdtkJson_New(LdtkJson_Kind::Object, a.get());
          jadd(root, "__identifier", jstr("Ground", a.get()), a.get());
          jadd(root, "intGridCsv", array, a.get());
          if (shape == 0) {
            for (const char* key : {"k1", "k2", "k3", "k4", "k5"}) jadd(root, key, LdtkJson_NewInt(3, a.get()), a.get());
          }
          return root;
        };
        const LdtkJson* plain = make(built);
        const LdtkJson* held_root = make(standIn);
        for (LdtkJson_Style style : styles) {
          std::string text;
          // The tree written with the one-entry held span must match the plain tree written
          // without any span, in every style.
          LdtkJson_ToString(held_root, style, &text, std::span<const LdtkJson_Held>(&held, 1));
          EXPECT_TRUE(text == LdtkJson_ToString(plain, style))
              << "count " << count << " shape " << shape << " kind " << kind << " style " << (int)style << "\n"
              << text << "\n---\n" << LdtkJson_ToString(plain, style);
        }
        // Without the held arrays the stand-in is the empty array it is.
        EXPECT_EQ(Ldtk_Minified(held_root).find("[]") != std::string::npos, true);
      }
    }
  }
}
