// The subtitle track's rules as the audio nodes' captions use them.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/accessibility.h"
#include "engine/text/subtitles.h"

namespace {

TEST(Subtitles, ShowFollowsTheSettingsAndKeepsThreeLines) {
  Subtitles_Clear();
  Access_Settings access;  // spoken lines on, captions off
  const Subtitle_Track& subs = Subtitles_Track();
  int64_t before = subs.nextId - 1;
  // With the default settings, empty text and a caption both return 0, as does speech once
  // subtitles are off, so nothing is stored.
  EXPECT_EQ(Subtitles_Show(access, "", "", false, Color{}, 2), 0);
  EXPECT_EQ(Subtitles_Show(access, "[door]", "", true, Color{}, 2), 0);
  access.captions = true;
  access.subtitles = false;
  EXPECT_EQ(Subtitles_Show(access, "Hello", "Ann", false, Color{}, 2), 0);
  EXPECT_TRUE(subs.lines.empty());

  access.subtitles = true;
  // With both settings on, ids follow on from the track's counter and NaN durations are accepted.
  EXPECT_EQ(Subtitles_Show(access, "[door]", "", true, Color{}, NAN), before + 1);
  EXPECT_EQ(Subtitles_Show(access, "Hello", "Ann", false, Color{}, 0.01f), before + 2);
  EXPECT_EQ(Subtitles_Show(access, "Bye", "Ann", false, Color{1, 2, 3, 4}, 3), before + 3);
  EXPECT_EQ(Subtitles_Show(access, "Again", "Bo", false, Color{}, 3), before + 4);
  ASSERT_EQ(subs.lines.size(), 3u);
  EXPECT_EQ(subs.lines[0].text, "Hello");  // the oldest gave way
  EXPECT_EQ(subs.lines[0].speaker, "Ann");
  // A 0.01 duration is raised to 0.1. The default color is replaced, while an explicit color is
  // kept.
  EXPECT_FLOAT_EQ(subs.lines[0].duration, 0.1f);
  EXPECT_EQ(subs.lines[0].color.r, 240);
  EXPECT_EQ(subs.lines[1].color.a, 4);
  Subtitles_Clear();
  EXPECT_TRUE(subs.lines.empty());
  Subtitles_Show(access, "[bell]", "", true, Color{}, 1);
  // A caption's default color differs from that of a speech line.
  EXPECT_EQ(subs.lines[0].color.g, 205);
  EXPECT_EQ(subs.lines[0].id, before + 5);  // ids keep counting
  Subtitles_Clear();
}

}  // namespace
