/*
 * Checks the frame-timing summary: frames are added with a whole-frame time and five phase times,
 * the bench report gives their means, reset clears the sums, and folder names sort by their bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/frame_timing.h"

// With 0 frames the means come out 0.000 and the rate inf; the third label is longer than the
// padded column, and the report keeps it whole.
TEST(FrameTiming, ReportGivesMeansOverTheMeasuredFrames) {
  struct Case {
    int frames;
    double frameMs;  // per frame
    const char* label;
    const char* line;
  } cases[] = {
      {0, 0.0, "idle", "[bench] editor idle                   0 frames: whole frame 0.000 ms (inf fps) | poll 0.000 | ui 0.000 | viewport 0.000 | draw 0.000 | present 0.000"},
      {1, 10.0, "one", "[bench] editor one                    1 frames: whole frame 10.000 ms (100 fps) | poll 1.000 | ui 2.000 | viewport 3.000 | draw 4.000 | present 5.000"},
      {3, 16.667, "a-label-longer-than-twenty-two", "[bench] editor a-label-longer-than-twenty-two 3 frames: whole frame 16.667 ms (60 fps) | poll 1.000 | ui 2.000 | viewport 3.000 | draw 4.000 | present 5.000"},
  };
  for (const Case& c : cases) {
    Frame_Timing timing;
    // Every frame gets the same phases, so the report's means for poll, ui, viewport, draw and
    // present are 1 to 5.
    for (int i = 0; i < c.frames; ++i) FrameTiming_AddFrame(&timing, c.frameMs, {1, 2, 3, 4, 5});
    EXPECT_EQ(FrameTiming_BenchReport(timing, c.label), c.line);
  }
}

TEST(FrameTiming, ResetStartsTheSumsAgain) {
  Frame_Timing timing;
  FrameTiming_AddFrame(&timing, 40, {10, 10, 10, 5, 5});
  FrameTiming_AddFrame(&timing, 20, {5, 5, 5, 3, 2});
  // Means over two frames: (40+20)/2 = 30 ms, shown as 33 fps, and poll (10+5)/2 = 7.5.
  EXPECT_NE(FrameTiming_BenchReport(timing, "x").find("2 frames: whole frame 30.000 ms (33 fps) | poll 7.500"),
            std::string::npos);
  FrameTiming_Reset(&timing);
  EXPECT_EQ(timing.frames, 0);
  EXPECT_EQ(timing.frameMs, 0);
  EXPECT_EQ(timing.phaseMs[4], 0);
}

TEST(FrameTiming, FolderBrowserSortsNamesByBytes) {
  std::vector<std::string> names = {"b", "B", "a", "_x", "ab", "a b"};
  std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) { return FolderBrowser_NameLess(x, y); });
  // In byte order 'B' < '_' < 'a', and "a b" comes before "ab" because a space sorts below 'b'.
  EXPECT_EQ(names, (std::vector<std::string>{"B", "_x", "a", "a b", "ab", "b"}));
}
