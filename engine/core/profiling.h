#pragma once
// Profiling options, read from the command line at start-up. This build has
// no frame profiler: the options are parsed and kept, and asking for a
// profile file only logs a warning.
//
//   --prof <path>          output path of the profile
//   --prof-skip <n>        frames to skip before recording (default 30)
//   --prof-frames <n>      frames to record (default 300)
//   --prof-alloc-sites     record allocation sites

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Prof_Options {
  std::string outputPath;
  int64_t skipFrames = 30;
  int64_t recordFrames = 300;
  bool allocSites = false;
  // Per-frame counters that the editor's frame benchmark adds up. Nothing in
  // this build increments them, so they stay 0.
  int64_t frameCounters[2] = {0, 0};
};

extern Prof_Options prof;

// Fills `prof` from the process arguments after the program name. Options are
// whole, case-sensitive arguments; a value is the argument after its option.
void Prof_ParseArgs(const std::vector<std::string_view>& args);

// Reads an integer with an optional sign and base prefix (0b, 0o, 0d, 0z, 0x);
// reading stops at the first character that is not a digit and what was read
// counts ("12ab" is 12, "ab" is 0). Out-of-range values saturate.
int64_t Prof_ParseInt(std::string_view text);
