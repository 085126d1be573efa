/*
 * Checks the frame loop's timing helpers against hand-worked numbers: the bench report's per-frame
 * means, when frames go idle, when a driven frame's draw is skipped, waiting for a deadline, and
 * the hash of an ImGui frame's draw data. add_frames fills a Frame_Timing's sums as the loop does,
 * and FrameTiming_BenchReport divides them by benchCount. The idle test passes one lastActive
 * through every step, so the steps only hold in their order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "editor/shell/frame_timing.h"

#include <imgui.h>

namespace {

// What the frame loop adds for each measured frame.
void add_frames(Frame_Timing* timing, int frames, double frameMs, const std::vector<double>& phaseMs) {
  // Each frame adds the same times, so each mean in the report equals the value passed; phaseMs is
  // read at indices 0 to PHASE_COUNT - 1.
  for (int i = 0; i < frames; ++i) {
    timing->benchCount += 1;
    timing->benchFrameMs += frameMs;
    for (int p = 0; p < PHASE_COUNT; ++p) timing->benchMs[p] += phaseMs[(size_t)p];
  }
}

}  // namespace

TEST(FrameTiming, ReportGivesMeansOverTheMeasuredFrames) {
  // Labels are padded to one column, and a longer one is followed by a single space; fps is 1000
  // over the mean frame time, so 16.667 ms gives 60 and zero frames give inf.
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
    add_frames(&timing, c.frames, c.frameMs, {1, 2, 3, 4, 5});
    EXPECT_EQ(FrameTiming_BenchReport(timing, c.label), c.line);
  }
}

TEST(FrameTiming, PhaseMeansFollowTheirOrder) {
  Frame_Timing timing;
  // Unequal frames: (40 + 20) / 2 = 30 ms, and 1000 / 30 rounds to 33 fps; poll is (10 + 5) / 2 =
  // 7.5.
  add_frames(&timing, 1, 40, {10, 10, 10, 5, 5});
  add_frames(&timing, 1, 20, {5, 6, 7, 3, 2});
  EXPECT_NE(FrameTiming_BenchReport(timing, "x").find(
                "2 frames: whole frame 30.000 ms (33 fps) | poll 7.500 | ui 8.000 | viewport 8.500 | draw 4.000 | "
                "present 3.500"),
            std::string::npos);
}

TEST(FrameTiming, FolderBrowserSortsNamesByBytes) {
  // Byte order puts 'B' (0x42) before '_' (0x5F) before any lowercase letter, and "a b" before
  // "ab" because a space is below 'b'.
  std::vector<std::string> names = {"b", "B", "a", "_x", "ab", "a b"};
  std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) { return FolderBrowser_NameLess(x, y); });
  EXPECT_EQ(names, (std::vector<std::string>{"B", "_x", "a", "a b", "ab", "b"}));
}

TEST(FrameTiming, FramesGoIdleHalfASecondAfterTheLastActivity) {
  // Timestamps count nanoseconds, and MS is one millisecond of them.
  constexpr int64_t MS = 1'000'000;
  struct Step {
    int64_t at;
    Frame_Activity activity;
    bool idle;
  };
  const Frame_Activity none, input{true}, busy{false, true}, work{false, false, true},
      driven{false, false, false, true}, uncapped{false, false, false, false, true};
  const Step steps[] = {
      {1000 * MS, none, false},      // the first frame counts as activity
      {1499 * MS, none, false},      {1500 * MS, none, true},   {1600 * MS, input, false},
      {2099 * MS, none, false},      {2100 * MS, busy, false},  {2700 * MS, work, false},
      {3199 * MS, none, false},      {3200 * MS, none, true},   {9000 * MS, none, true},
      {9001 * MS, driven, false},    {9600 * MS, uncapped, false}, {10099 * MS, none, false},
      {10100 * MS, none, true},
  };
  // Idle begins 500 ms after the last active frame: input at 1600 keeps 2099 from being idle, and
  // busy, work, driven and uncapped each restart the count in the same way.
  int64_t lastActive = 0;
  for (const Step& s : steps) EXPECT_EQ(Frame_Idle(s.activity, s.at, &lastActive), s.idle) << s.at / MS;
}

TEST(FrameTiming, ADrivenFrameIsDrawnOnlyWhenItsPictureChangedOrIsPhotographed) {
  Frame_Activity driven, measuring, user;
  driven.driven = true;
  measuring.driven = measuring.uncapped = true;
  user.input = true;
  struct Case {
    const Frame_Activity* activity;
    bool samePicture, screenshot, skip;
  } cases[] = {
      {&driven, true, false, true},      {&driven, false, false, false}, {&driven, true, true, false},
      {&measuring, true, false, false},  {&user, true, false, false},    {&user, false, false, false},
  };
  // In these cases only a driven, capped frame with an unchanged picture and no screenshot is
  // skipped.
  for (const Case& c : cases)
    EXPECT_EQ(Frame_SkipDrivenDraw(*c.activity, c.samePicture, c.screenshot), c.skip)
        << c.activity->driven << c.activity->uncapped << c.samePicture << c.screenshot;
}

TEST(FrameTiming, WaitUntilReturnsAtOrAfterItsDeadline) {
  const int64_t past = Frame_Now() - 1'000'000'000;
  Frame_WaitUntil(past);  // returns at once
  // The wait may end late but never early.
  const int64_t deadline = Frame_Now() + 2'000'000;
  Frame_WaitUntil(deadline);
  EXPECT_GE(Frame_Now(), deadline);
}

TEST(FrameTiming, ThePictureHashChangesWithWhatIsDrawn) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(320, 200);
  io.DeltaTime = 1.0f / 60;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // The font atlas is built first because NewFrame needs it; a null IniFilename keeps the context
  // from writing a settings file.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  auto picture = [](const char* text) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::Begin("w");
    ImGui::TextUnformatted(text);
    ImGui::End();
    ImGui::Render();
    return Frame_PictureHash(ImGui::GetDrawData());
  };
  for (int i = 0; i < 3; ++i) picture("a");  // the window sizes itself in its first frames
  const uint64_t a = picture("a");
  EXPECT_EQ(picture("a"), a);
  EXPECT_NE(picture("b"), a);
  // The same text on a display one pixel wider must give a different hash.
  io.DisplaySize = ImVec2(321, 200);
  EXPECT_NE(picture("a"), a);
  ImGui::DestroyContext(context);
}
