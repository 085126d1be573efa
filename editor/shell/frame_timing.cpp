/*
 * Turns the frame loop's measured sums into the one-line benchmark report, and orders the folder
 * browser's names by plain byte comparison.
 */
#include "editor/shell/frame_timing.h"

#include "engine/base/text_format.h"

std::string FrameTiming_BenchReport(const Frame_Timing& timing, std::string_view label) {
  // Fewer than two measured frames divide by 1, so a count of 0 or 1 reports the raw sums.
  double n = timing.benchCount >= 2 ? (double)timing.benchCount : 1.0;
  double whole = timing.benchFrameMs / n;
  double fps = 1000.0 / whole;
  double phase[PHASE_COUNT];
  for (int i = 0; i < PHASE_COUNT; ++i) phase[i] = timing.benchMs[i] / n;
  std::string name(label);
  return Text_Format(
      "[bench] editor %-22s %lld frames: whole frame %.3f ms (%.0f fps) | poll %.3f | ui %.3f | viewport %.3f | "
      "draw %.3f | present %.3f%s",
      name.c_str(), (long long)timing.benchCount, whole, fps, phase[PHASE_POLL], phase[PHASE_UI],
      phase[PHASE_VIEWPORT], phase[PHASE_DRAW], phase[PHASE_PRESENT], "");
}

bool FolderBrowser_NameLess(std::string_view a, std::string_view b) { return a.compare(b) < 0; }
