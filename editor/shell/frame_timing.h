#pragma once
// The frame timing report: the sums the frame loop keeps over a measured run
// of frames (frame_loop.h) as the one-line benchmark report that test
// scripts print; and the in-editor folder browser's entry order.

#include <string>
#include <string_view>

#include "editor/shell/frame_loop.h"

// "[bench] editor <label padded to 22> <n> frames: whole frame <ms> ms (<fps> fps) | poll .. | ui .. |
// viewport .. | draw .. | present ..": means over the measured frames (at least 1 divides).
std::string FrameTiming_BenchReport(const Frame_Timing& timing, std::string_view label);

// The folder browser's entry order: names in ascending byte order.
bool FolderBrowser_NameLess(std::string_view a, std::string_view b);
