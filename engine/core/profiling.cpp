/*
 * Parses the profiling command-line options into the global `prof`. Values are read by
 * Prof_ParseInt, which takes a sign and a base prefix and saturates on overflow.
 */
#include "engine/core/profiling.h"

#include <algorithm>
#include <limits>

#include "engine/base/log.h"

Prof_Options prof;

namespace {

// Gives the digit value for bases up to 36, letters in either case. Any other character gets 99,
// which is above every base used, so the caller's `d >= base` test stops there.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

int64_t Prof_ParseInt(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  int base = 10;
  // A prefix needs a '0' followed by at least one more character. An unknown second character is
  // not a prefix: "012" stays base 10, and its '0' is read as a digit.
  if (i + 1 < text.size() && text[i] == '0') {
    switch (text[i + 1]) {
      case 'b': base = 2; break;
      case 'o': base = 8; break;
      case 'd': base = 10; break;
      case 'z': base = 12; break;
      case 'x': base = 16; break;
      default: base = 0; break;
    }
    if (base != 0) {
      i += 2;
    } else {
      base = 10;
    }
  }
  // Accumulate the magnitude as unsigned and saturate at the signed range.
  const uint64_t limit = negative ? (uint64_t)std::numeric_limits<int64_t>::max() + 1
                                  : (uint64_t)std::numeric_limits<int64_t>::max();
  uint64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = digit_value(text[i]);
    if (d >= base) break;
    // Checks that value * base + d fits the limit before computing it. Once the limit is reached
    // the value stays there for the remaining digits. "-9223372036854775808" reaches the limit
    // 2^63 and gives the minimum int64.
    if (value > (limit - (uint64_t)d) / (uint64_t)base) {
      value = limit;
      continue;
    }
    value = value * (uint64_t)base + (uint64_t)d;
  }
  if (negative) return value == limit ? std::numeric_limits<int64_t>::min() : -(int64_t)value;
  return (int64_t)value;
}

void Prof_ParseArgs(const std::vector<std::string_view>& args) {
  Prof_Options options;
  for (std::string_view arg : args) {
    // A flag counts at any position, even where an option expects its value.
    if (arg == "--prof-alloc-sites") options.allocSites = true;
  }
  // Each value option takes the argument after it. When an option is given twice the last one
  // wins, and negative frame counts become 0.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string_view option = args[i - 1];
    if (option == "--prof-frames") {
      options.recordFrames = std::max<int64_t>(Prof_ParseInt(args[i]), 0);
    } else if (option == "--prof-skip") {
      options.skipFrames = std::max<int64_t>(Prof_ParseInt(args[i]), 0);
    } else if (option == "--prof") {
      options.outputPath = std::string(args[i]);
    }
  }
  // The frame counters are carried over, so parsing again does not reset them.
  options.frameCounters[0] = prof.frameCounters[0];
  options.frameCounters[1] = prof.frameCounters[1];
  prof = options;
  if (!prof.outputPath.empty()) {
    Log_Warning("--prof %s: this build has no profiling (build with -define:TOVEK_PROF=true)", prof.outputPath.c_str());
  }
}
