/*
 * Sums measured frame and phase times into a Frame_Timing, clears them, and turns the sums into
 * one benchmark line of per-frame means; FrameTiming_AddFrame must run for each measured frame
 * before FrameTiming_BenchReport reads the totals.
 */
#include "editor/frame_timing.h"

#include "editor/console_log.h"

Frame_Timing frameTiming;

void FrameTiming_AddFrame(Frame_Timing* timing, double frameMs, const double (&phaseMs)[FRAME_PHASE_COUNT]) {
  timing->frames += 1;
  timing->frameMs += frameMs;
  for (int i = 0; i < FRAME_PHASE_COUNT; ++i) timing->phaseMs[i] += phaseMs[i];
}

void FrameTiming_Reset(Frame_Timing* timing) { *timing = Frame_Timing{}; }

std::string FrameTiming_BenchReport(const Frame_Timing& timing, std::string_view label) {
  // Means divide by the frame count, or by 1 below two frames: 40 frames summing 200 ms give a 5
  // ms whole frame and 200 fps.
  double n = timing.frames >= 2 ? (double)timing.frames : 1.0;
  double whole = timing.frameMs / n;
  double fps = 1000.0 / whole;
  double phase[FRAME_PHASE_COUNT];
  for (int i = 0; i < FRAME_PHASE_COUNT; ++i) phase[i] = timing.phaseMs[i] / n;
  std::string name(label);
  return Editor_Format(
      "[bench] editor %-22s %lld frames: whole frame %.3f ms (%.0f fps) | poll %.3f | ui %.3f | viewport %.3f | "
      "draw %.3f | present %.3f%s",
      name.c_str(), (long long)timing.frames, whole, fps, phase[0], phase[1], phase[2], phase[3], phase[4], "");
}

bool FolderBrowser_NameLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }
