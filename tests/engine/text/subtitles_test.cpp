// The subtitle track's rules and the Subtitles script table.

#include <gtest/gtest.h>

#include "engine/input/accessibility.h"
#include "engine/text/subtitles.h"
#include "tests/engine/input/input_test_support.h"

namespace {

// Only known tags are left out of the count: color with a name or hex value, size with a number,
// wave, shake and any closing tag. An unknown tag or a bad value counts every byte, so
// "[color=nope]x" gives 13. UTF-8 counts one per character, and a newline counts as one.
TEST(PlainLength, MarkupTagsAreNotCounted) {
  struct Case {
    const char* text;
    int64_t length;
  };
  const Case cases[] = {
      {"", 0},
      {"hello", 5},
      {"[color=red]hi[/color]", 2},
      {"[color=#FFAA00]a[/c] [size=20]b[/] [wave]c[/wave][shake]d[/]", 6},
      {"[[x]", 3},           // "[[" shows one bracket
      {"[bold]x", 7},        // an unknown tag is text
      {"[color=nope]x", 13},
      {"[size=big]x", 11},
      {"a [ b", 5},          // no closing bracket
      {"[]", 2},
      {"line\nbreak", 9},
      {"\xc3\xa9t\xc3\xa9", 3},  // UTF-8: one per character
  };
  for (const Case& c : cases) EXPECT_EQ(Text_PlainLength(c.text), c.length) << c.text;
}

class SubtitlesTest : public InputGameTest {
 protected:
  const Subtitle_Track& track() { return Subtitles_Track(); }
};

// The reading time is characters / 15 + 0.8 with markup left out, and never less than 1.5. For
// example, 30 characters give 2 + 0.8 = 2.8, and "abc" gives 1.0, which is raised to 1.5. A
// duration of zero or below falls back to the reading time. A NaN or 0.05 duration becomes 0.1,
// and 7 is kept.
TEST_F(SubtitlesTest, ShowUsesTheReadingTimeAndTheSettings) {
  std::vector<std::pair<std::string, float>> calls = {
      {"Subtitles.show('" + std::string(30, 'x') + "')", 2.8f},
      {"Subtitles.show('abc')", 1.5f},
      {"Subtitles.show('[color=red]" + std::string(30, 'y') + "[/color]', {duration = 0})", 2.8f},
      {"Subtitles.show('abc', {duration = -4})", 1.5f},
      {"Subtitles.show('abc', {duration = 0.05})", 0.1f},
      {"Subtitles.show('abc', {duration = 0/0})", 0.1f},
      {"Subtitles.show('abc', {duration = 7})", 7.0f},
  };
  for (const auto& [call, duration] : calls) {
    // show returns the new line's id, and a non-zero id means the line was shown.
    EXPECT_NE(Eval(call), "0") << call;
    EXPECT_FLOAT_EQ(track().lines.back().duration, duration) << call;
  }
  // Seven lines were shown, but the track keeps three.
  EXPECT_EQ(Eval("Subtitles.count()"), "3");
  // Spoken lines only while subtitles are on; captions only while captions are.
  ASSERT_EQ(Run("Accessibility.set('subtitles', false)"), "ok");
  EXPECT_EQ(Eval("Subtitles.show('said')"), "0");
  EXPECT_EQ(Eval("Subtitles.show('bang', {caption = true})"), "0");
  ASSERT_EQ(Run("Accessibility.set('captions', true)"), "ok");
  EXPECT_NE(Eval("Subtitles.show('bang', {caption = true, speaker = 'Door'})"), "0");
  EXPECT_EQ(track().lines.back().speaker, "Door");
  EXPECT_EQ(track().lines.back().kind, Subtitle_Kind::Caption);
  // Empty text is never shown.
  EXPECT_EQ(Eval("Subtitles.show('')"), "0");
}

TEST_F(SubtitlesTest, ColoursCountsHidingAndClearing) {
  ASSERT_EQ(Run("Accessibility.set('captions', true)"), "ok");
  struct Case {
    const char* options;
    Color color;
  };
  // Components clamp to 0-255 and decimals truncate, so 300 gives 255, -5 gives 0 and 7.9 gives 7;
  // the non-number 'x' comes out as 255. An all-zero colour or a non-table colour falls back to
  // the kind's default: spoken lines get 240 grey and captions get 170, 205, 255.
  const Case cases[] = {
      {"{color = {10, 20, 30}}", {10, 20, 30, 255}},
      {"{color = {300, -5, 'x', 7.9}}", {255, 0, 255, 7}},
      {"{color = {0, 0, 0, 0}}", {240, 240, 240, 255}},
      {"{color = {0, 0, 0, 0}, caption = true}", {170, 205, 255, 255}},
      {"{color = 'red'}", {240, 240, 240, 255}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run(std::string("Subtitles.show('line', ") + c.options + ")"), "ok");
    const Color& got = track().lines.back().color;
    EXPECT_TRUE(got.r == c.color.r && got.g == c.color.g && got.b == c.color.b && got.a == c.color.a) << c.options;
  }
  // Five lines were shown and three remain.
  EXPECT_EQ(Eval("Subtitles.count()"), "3");  // the oldest went
  int64_t oldest = track().lines.front().id;
  // hide with 0 or a non-number runs without error, and only the oldest line goes.
  ASSERT_EQ(Run("Subtitles.hide(" + std::to_string(oldest) + ") Subtitles.hide(0) Subtitles.hide('x')"), "ok");
  EXPECT_EQ(Eval("Subtitles.count()"), "2");
  EXPECT_NE(track().lines.front().id, oldest);
  int64_t last = track().lines.back().id;
  ASSERT_EQ(Run("Subtitles.clear()"), "ok");
  EXPECT_EQ(Eval("Subtitles.count()"), "0");
  // Clearing keeps the id counter, so the next id follows the last one.
  EXPECT_EQ(Eval("Subtitles.show('again')"), std::to_string(last + 1));
  // The frame counts the lines down.
  Frame(1.0f);
  EXPECT_EQ(Eval("Subtitles.count()"), "1");
  Frame(1.0f);
  EXPECT_EQ(Eval("Subtitles.count()"), "0");
}

TEST_F(SubtitlesTest, IdsCountFromOneAndAFourthLinePushesTheOldestOut) {
  Subtitles_Clear();
  Subtitles_Track().nextId = 1;  // as in a game that has shown nothing yet
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(Eval("Subtitles.show('a')"), std::to_string(id));
  EXPECT_EQ(Eval("Subtitles.count()"), "3");
  // The fourth show pushed out id 1.
  EXPECT_EQ(track().lines.front().id, 2);
  // Captions are off by default: a caption is not shown, spoken lines still are.
  EXPECT_EQ(Eval("Subtitles.show('[thunder]', {caption = true})"), "0");
  // The refused caption used up no id, so the next line gets 5.
  EXPECT_EQ(Eval("Subtitles.show('b')"), "5");
}

TEST_F(SubtitlesTest, ALineStaysUpForItsReadingTime) {
  struct Case {
    std::string text;
    double seconds;
  };
  const Case cases[] = {
      {std::string(30, 'x'), 2.8},             // 30 / 15 + 0.8
      {"Hello", 1.5},                          // never shorter than 1.5 s
      {"[color=red]" + std::string(45, 'y') + "[/color]", 3.8},  // markup is not read
  };
  for (const Case& c : cases) {
    Subtitles_Clear();
    ASSERT_NE(Eval("Subtitles.show('" + c.text + "')"), "0");
    double shown = 0;
    // The count is polled in 0.01-second frames for at most 1000 frames, or ten seconds.
    for (int k = 0; k < 1000 && Eval("Subtitles.count()") == "1"; ++k) {
      Frame(0.01f);
      shown += 0.01;
    }
    // The tolerance covers the one-frame step and the float sums.
    EXPECT_NEAR(shown, c.seconds, 0.015) << c.text;
  }
}

TEST_F(SubtitlesTest, TheTextSizeFollowsTheScreenHeightAndTheSubtitleScale) {
  struct Case {
    Vector2 virtualSize;
    float scale;
    float size;
  };
  // The size is the virtual height / 30 x the scale. For example, 720 / 30 = 24, and x 1.5 gives
  // 36; 300 / 30 x 2 = 20. A zero width alone is enough to use 720.
  const Case cases[] = {
      {{1280, 720}, 1.5f, 36},
      {{1280, 720}, 1, 24},
      {{400, 300}, 2, 20},
      {{0, 300}, 1, 24},  // no virtual size: 1280 x 720
  };
  for (const Case& c : cases) {
    game->virtualSize = c.virtualSize;
    game->access.subtitleScale = c.scale;
    EXPECT_FLOAT_EQ(Subtitles_FontSize(&game->gameContext), c.size) << c.virtualSize.y << " " << c.scale;
  }
  EXPECT_FLOAT_EQ(Subtitles_FontSize(nullptr), 24);
}

}  // namespace
