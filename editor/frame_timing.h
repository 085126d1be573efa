#pragma once
// How long each part of the editor frame takes: the main loop adds every
// frame's whole time and its five phases; FrameTiming_BenchReport turns the
// sums into the one-line benchmark report that test scripts print.

#include <cstdint>
#include <string>
#include <string_view>

enum class Frame_Phase : uint8_t { Poll, UI, Viewport, Draw, Present };
inline constexpr int FRAME_PHASE_COUNT = 5;

struct Frame_Timing {
  int64_t frames = 0;      // frames measured
  double frameMs = 0;      // sum of whole-frame times
  double phaseMs[FRAME_PHASE_COUNT] = {};
};
extern Frame_Timing frameTiming;

// Adds one measured frame: its whole time and its phase times, in ms.
void FrameTiming_AddFrame(Frame_Timing* timing, double frameMs, const double (&phaseMs)[FRAME_PHASE_COUNT]);
// Starts the sums again (the frame-rate cap was lifted or restored).
void FrameTiming_Reset(Frame_Timing* timing);
// "[bench] editor <label padded to 22> <n> frames: whole frame ... ms (.. fps) | poll ... | present ...":
// means over the frames (at least 1 divides).
std::string FrameTiming_BenchReport(const Frame_Timing& timing, std::string_view label);

// The in-editor folder browser's entry order: names in ascending byte order.
bool FolderBrowser_NameLess(std::string_view a, std::string_view b);
