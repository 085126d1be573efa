// Rich-text layout: markup parsing, line breaking, alignment and extents,
// and the engine font cache's keys and fallbacks (no window).

#include <gtest/gtest.h>

#include <string>

#include "engine/text/rich_text.h"
#include "engine/text/text_font.h"

namespace {

// Every character is ten pixels wide at size 20 (half the size).
float half_size(int32_t, Text_Font*, float size) { return size * 0.5f; }

Text_LayoutResult lay(std::string_view text, float maxWidth = 0, int align = 0, float spacing = 1) {
  return Text_Layout(text, WHITE, 20, align, true, maxWidth, spacing, half_size, nullptr);
}

std::string runes(const Text_LayoutResult& r) {
  std::string s;
  for (const Text_Glyph& g : r.glyphs) s += (char)g.rune;
  return s;
}

TEST(RichText, MarkupShowsOrStylesItsCharacters) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"[[b]", "[b]"},
      {"a ] b", "a ] b"},
      {"[colour=red]x", "[colour=red]x"},
      {"[b]x", "[b]x"},
      {"[color=#f00]x", "[color=#f00]x"},
      {"[/color]x", "x"},
      {"[size=]x", "[size=]x"},
      {"[color=red", "[color=red"},
      {"[]x", "[]x"},
      {"[Wave]x", "[Wave]x"},
      {"a\nb", "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runes(lay(c.text)), c.shown) << c.text;
    EXPECT_EQ(Text_PlainLength(c.text), (int64_t)std::string(c.shown).size()) << c.text;
  }
  EXPECT_EQ(Text_PlainLength("[color=red]x", false), 12);  // markup off: every byte shows
}

TEST(RichText, TagsSetColourSizeAndEffects) {
  Text_LayoutResult r = lay("[color=RED]a[color=#ff000080]b[/]c[/]d");
  ASSERT_EQ(r.glyphs.size(), 4u);
  EXPECT_TRUE(ColorIsEqual(r.glyphs[0].color, Color{239, 68, 68, 255}));
  EXPECT_TRUE(ColorIsEqual(r.glyphs[1].color, Color{255, 0, 0, 128}));
  EXPECT_TRUE(ColorIsEqual(r.glyphs[2].color, Color{239, 68, 68, 255}));
  EXPECT_TRUE(ColorIsEqual(r.glyphs[3].color, WHITE));

  r = lay("[wave]a[/size]b[shake]c");
  ASSERT_EQ(r.glyphs.size(), 3u);
  EXPECT_EQ(r.glyphs[0].effects, TEXT_WAVE);
  EXPECT_EQ(r.glyphs[1].effects, 0);  // any close tag ends the latest open one
  EXPECT_EQ(r.glyphs[2].effects, TEXT_SHAKE);

  r = lay("a[size=40]x");
  ASSERT_EQ(r.glyphs.size(), 2u);
  EXPECT_EQ(r.glyphs[1].size, 40);
  EXPECT_EQ(r.extent.y, 40);
  EXPECT_EQ(r.glyphs[0].y, 20);  // the smaller glyph sits on the line's bottom
  EXPECT_EQ(r.glyphs[1].x, 10);
}

TEST(RichText, LongWordsAreCutAndSpacesEndTheirLine) {
  // 30 characters of 10 pixels in 100: ten per line.
  Text_LayoutResult r = lay(std::string(30, 'w'), 100);
  ASSERT_EQ(r.glyphs.size(), 30u);
  for (size_t i = 0; i < 30; ++i) {
    EXPECT_EQ(r.glyphs[i].x, (float)(i % 10) * 10) << i;
    EXPECT_EQ(r.glyphs[i].y, (float)(i / 10) * 20) << i;
  }
  EXPECT_EQ(r.extent.x, 100);
  EXPECT_EQ(r.extent.y, 60);

  // A character wider than the limit gets a line of its own.
  r = Text_Layout("ab", WHITE, 20, 0, true, 5, 1, half_size, nullptr);
  EXPECT_EQ(r.glyphs[1].y, 20);

  // "aaa bbb" in 50: the space stays at the end of the first line, whose
  // width leaves it out.
  r = lay("aaa bbb", 50, 2);
  ASSERT_EQ(r.glyphs.size(), 7u);
  EXPECT_EQ(r.glyphs[3].y, 0);
  EXPECT_EQ(r.glyphs[4].y, 20);
  EXPECT_EQ(r.extent.x, 30);
  EXPECT_EQ(r.glyphs[0].x, 0);  // right-aligned lines of equal width

  // A leading space is no break point of its own line.
  r = lay(" aaaaaa", 50);
  EXPECT_EQ(r.glyphs[5].y, 20);
  EXPECT_EQ(r.glyphs[5].x, 0);
}

TEST(RichText, ExtentsAndAlignment) {
  Text_LayoutResult r = lay("");
  EXPECT_TRUE(r.glyphs.empty());
  EXPECT_EQ(r.extent.x, 0);
  EXPECT_EQ(r.extent.y, 20);

  r = lay("ab\ncd", 0, 0, 1.5f);
  EXPECT_EQ(r.extent.y, 50);  // 20 x 1.5 + 20
  EXPECT_EQ(r.glyphs[2].y, 30);

  // Centred on the widest line, not on the wrap width.
  r = lay("aaaa\naa", 1000, 1);
  EXPECT_EQ(r.extent.x, 40);
  EXPECT_EQ(r.glyphs[4].x, 10);
  r = lay("aaaa\naa", 0, 2);
  EXPECT_EQ(r.glyphs[4].x, 20);
}

TEST(EngineFonts, KeysFollowPathSizeAndSdf) {
  struct Case {
    const char* path;
    float size;
    bool sdf;
    const char* key;
  };
  const Case cases[] = {
      {"", 30, true, "engine"},
      {"Fonts/Title.TTF", 24, false, "Fonts/Title.TTF|24"},
      {"a.otf", 23.6f, false, "a.otf|24"},
      {"a.otf", 24.4f, false, "a.otf|24"},
      {"a.otf", 24.5f, false, "a.otf|25"},
      {"a.ttf", 12, true, "a.ttf|sdf"},
      {"pixel.fnt", 12, true, "pixel.fnt"},
      {"fonts.v2/title", 12, false, "fonts.v2/title"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text_FontKey(c.path, c.size, c.sdf), c.key) << c.path;
}

TEST(EngineFonts, WithoutAWindowTheUIFontAnswersAndIsRemembered) {
  Text_UnloadFonts();
  Text_Font* a = Text_GetFont("Fonts/Title.ttf", 24, false, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->useUIFont);
  EXPECT_EQ(Text_GetFont("Fonts/Title.ttf", 24.2f, false, nullptr), a);
  EXPECT_NE(Text_GetFont("Fonts/Title.ttf", 30, false, nullptr), a);
  EXPECT_EQ(Text_FontCount(), 2u);
  // The UI font's estimate without a window: 0.55 of the size per byte.
  EXPECT_FLOAT_EQ(Text_MeasureRune(nullptr, 'a', 20), 11);
  EXPECT_FLOAT_EQ(Text_MeasureRune(a, 0xE9, 20), 22);  // two UTF-8 bytes
  Text_UnloadFonts();
  EXPECT_EQ(Text_FontCount(), 0u);
}

}  // namespace
