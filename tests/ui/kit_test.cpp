// The game UI kit without a window: theme defaults, the Icon enumeration and
// the embedded icon font, roman numerals, and what each call does while no
// window is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ui/kit.h"
#include "ui/zarn/parse/sfnt.h"

namespace ui {
namespace {

// Exact match on all four channels, alpha included, so a colour that differs only in transparency
// fails.
bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

TEST(UiTheme, GetThemeFillsTheDefaultsOnceAndKeepsLaterChanges) {
  // Clearing the flag and planting a wrong radius first shows that GetTheme writes the defaults
  // itself rather than finding them already in place.
  themeInitialized = false;
  activeTheme.cornerRadius = 99;
  GetTheme();
  EXPECT_TRUE(themeInitialized);
  EXPECT_EQ(activeTheme.cornerRadius, 5);
  EXPECT_EQ(activeTheme.smallRadius, 3);
  EXPECT_EQ(activeTheme.borderWidth, 1);
  const struct {
    Color Theme::*field;
    Color expected;
  } colours[] = {
      {&Theme::fieldFocusedColor, {16, 18, 23, 255}}, {&Theme::trackColor, {34, 38, 48, 255}},
      {&Theme::trackHoverColor, {48, 54, 68, 255}},   {&Theme::fieldColor, {20, 23, 30, 255}},
      {&Theme::outlineColor, {55, 62, 80, 255}},      {&Theme::outlineHoverColor, {90, 102, 130, 255}},
      {&Theme::focusColor, {110, 168, 254, 255}},     {&Theme::bodyTextColor, {240, 243, 250, 255}},
      {&Theme::labelColor, {140, 148, 168, 255}},     {&Theme::dimTextColor, {85, 92, 110, 255}},
      {&Theme::primaryColor, {59, 130, 246, 255}},    {&Theme::primaryHoverColor, {96, 165, 250, 255}},
      {&Theme::warningColor, {251, 191, 36, 255}},
  };
  // The streamed value is the row's index in colours, so a failure names the field that differs.
  for (const auto& c : colours) EXPECT_TRUE(same(activeTheme.*c.field, c.expected)) << &c - colours;
  // Once the flag is set, a second GetTheme call leaves a changed field alone: the 7 survives.
  activeTheme.cornerRadius = 7;
  GetTheme();
  EXPECT_EQ(activeTheme.cornerRadius, 7);
  // Puts back a default-constructed Theme so that later tests do not see the 7; themeInitialized
  // stays true.
  activeTheme = Theme{};
}

TEST(UiIcons, EnumerationHasEveryGlyphAndTheAliases) {
  EXPECT_EQ(ICON_GLYPH_COUNT, 1402u);
  EXPECT_EQ(ICON_ALIAS_COUNT, 21u);
  EXPECT_EQ(std::size(ICON_CODEPOINTS), 1402u);
  // Sorted together with no equal neighbours means strictly ascending, so the 1402 code points
  // hold no duplicate.
  EXPECT_TRUE(std::is_sorted(std::begin(ICON_CODEPOINTS), std::end(ICON_CODEPOINTS)));
  EXPECT_EQ(std::adjacent_find(std::begin(ICON_CODEPOINTS), std::end(ICON_CODEPOINTS)), std::end(ICON_CODEPOINTS));
  EXPECT_EQ(static_cast<uint32_t>(Icon::None), 0u);
  const struct {
    Icon icon;
    // Digits and letters sit at their ASCII values; the other icons sit in the Unicode Private Use
    // Area from 0xF001.
    uint32_t value;
  } rows[] = {
      {Icon::Digit0, 48}, {Icon::Digit9, 57}, {Icon::A, 65}, {Icon::Z, 90}, {Icon::Exclamation, 33},
      {Icon::Hashtag, 35}, {Icon::DollarSign, 36}, {Icon::Percent, 37}, {Icon::Asterisk, 42}, {Icon::Plus, 43},
      {Icon::LessThan, 60}, {Icon::Equals, 61}, {Icon::GreaterThan, 62}, {Icon::Question, 63}, {Icon::At, 64},
      {Icon::Music, 0xF001}, {Icon::MagnifyingGlass, 0xF002}, {Icon::Heart, 0xF004}, {Icon::Star, 0xF005},
      {Icon::Check, 0xF00C}, {Icon::Xmark, 0xF00D}, {Icon::Gear, 0xF013}, {Icon::House, 0xF015},
      {Icon::VolumeHigh, 0xF028}, {Icon::Play, 0xF04B}, {Icon::Pause, 0xF04C}, {Icon::Minus, 0xF068},
      {Icon::TrashCan, 0xF2ED}, {Icon::AddressBook, 0xF2B9}, {Icon::XRay, 0xF497},
      // Aliases.
      {Icon::Settings, 0xF013}, {Icon::Cog, 0xF013}, {Icon::Search, 0xF002}, {Icon::Save, 0xF0C7},
      {Icon::Home, 0xF015}, {Icon::Edit, 0xF044}, {Icon::Close, 0xF00D}, {Icon::Cancel, 0xF00D},
      {Icon::Refresh, 0xF021}, {Icon::Warning, 0xF071}, {Icon::CheckCircle, 0xF058}, {Icon::TimesCircle, 0xF057},
      {Icon::VolumeMute, 0xF6A9}, {Icon::Cut, 0xF0C4}, {Icon::Undo, 0xF2EA}, {Icon::Redo, 0xF01E},
      {Icon::StepForward, 0xF051}, {Icon::StepBackward, 0xF048}, {Icon::Pin, 0xF08D}, {Icon::ZoomIn, 0xF00E},
      {Icon::ZoomOut, 0xF010},
  };
  // The value is printed in hex to match how the table writes it.
  for (const auto& r : rows) EXPECT_EQ(static_cast<uint32_t>(r.icon), r.value) << std::hex << r.value;
  // Aliases are equal values, not new glyphs: Settings and Cog give the same code point as Gear.
  EXPECT_EQ(Icon::Settings, Icon::Gear);
  EXPECT_EQ(Icon::Cog, Icon::Gear);
}

TEST(UiIcons, EmbeddedFontMapsEveryIconCodePoint) {
  EXPECT_EQ(ICON_FONT_SIZE, 426112u);
  const zarn::Bytes data(ICON_FONT_DATA, ICON_FONT_SIZE);
  zarn::Font_Face face;
  // The face is read from offset 0 of the embedded bytes and must be released with font_destroy
  // below.
  ASSERT_TRUE(zarn::font_load_at(data, 0, std::pmr::get_default_resource(), face));
  size_t mapped = 0;
  // A lookup result of 0 counts as unmapped, so every code point must reach a non-zero glyph.
  for (int cp : ICON_CODEPOINTS) mapped += zarn::cmap_lookup(face.cmap, static_cast<uint32_t>(cp)) != 0;
  EXPECT_EQ(mapped, 1402u);
  // The alias resolves through cmap to the same glyph as Gear's code point.
  EXPECT_EQ(zarn::cmap_lookup(face.cmap, 0xF013), zarn::cmap_lookup(face.cmap, static_cast<uint32_t>(Icon::Cog)));
  zarn::font_destroy(face);
}

TEST(UiKit, RomanNumerals) {
  const struct {
    int64_t n;
    bool upper;
    const char* text;
  } rows[] = {
      {0, false, "i."},   {1, false, "i."},      {4, true, "IV."},     {9, false, "ix."},  {10, false, "x."},
      {14, false, "xiv."}, {39, false, "xxxix."}, {40, false, "xxxix."}, {-5, false, "i."}, {27, true, "XXVII."},
  };
  // Inputs below 1 give "i." and 40 gives the same as 39, so the count is held to 1..39; every
  // result ends in a full stop.
  for (const auto& r : rows) EXPECT_EQ(FormatRomanNumeral(r.n, r.upper), r.text) << r.n;
}

TEST(UiKit, Utf8EncodingOfIconCodePoints) {
  const struct {
    uint32_t cp;
    const char* bytes;
  } rows[] = {
      {0x41, "A"}, {0xE9, "\xC3\xA9"}, {0xF013, "\xEF\x80\x93"}, {0x1F600, "\xF0\x9F\x98\x80"},
      {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& r : rows) {
    // Five bytes hold the longest four-byte sequence plus the terminator EXPECT_STREQ needs.
    char out[5];
    EncodeUtf8(r.cp, out);
    EXPECT_STREQ(out, r.bytes) << std::hex << r.cp;
  }
}

// With no window open, each call must return without drawing, and only the view rectangle is
// filled in.
TEST(UiKit, WithoutAWindowOnlyTheScrollViewIsWritten) {
  Vector2 scroll{5, -30};
  Rectangle view{};
  GuiScrollPanel({10, 20, 200, 100}, {0, 0, 200, 400}, &scroll, &view);
  EXPECT_EQ(view.x, 10);
  // Content of 400 overflows the 100-high panel, so 12 pixels of the 200 width go to the bar: 200
  // - 12 = 188.
  EXPECT_EQ(view.width, 188);
  EXPECT_EQ(view.height, 100);
  // With no window the scroll offset is neither clamped nor reset: x stays 5 and y stays -30.
  EXPECT_EQ(scroll.x, 5);
  EXPECT_EQ(scroll.y, -30);
  GuiScrollPanel({10, 20, 200, 100}, {0, 0, 200, 100}, &scroll, &view);
  // Content that fits needs no bar, so the view keeps the full 200.
  EXPECT_EQ(view.width, 200);
  // No icon font is loaded without a window, so its baseSize is 0.
  EXPECT_EQ(GetIconFont(18).baseSize, 0);
  const Vector2 size = MeasureIcon(Icon::Gear, 24);
  // With no font the measure falls back to a square of the asked size, 24 by 24.
  EXPECT_EQ(size.x, 24);
  EXPECT_EQ(size.y, 24);
  DrawIcon(Icon::Gear, WHITE, 0, 0, 24);
  DrawThemeRect(RED, BLUE, {0, 0, 10, 10}, -1, -1);
  DrawFocusRing({0, 0, 10, 10});
  EndClipRect();
}

}  // namespace
}  // namespace ui
