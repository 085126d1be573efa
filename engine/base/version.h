#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The version of this engine and editor build.
inline constexpr const char* TOVEK_VERSION = "0.1.0-dev.260";

struct Version_Parts {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  std::string_view preRelease;
};

// Semantic-version order of two version texts ("v" prefix allowed): -1, 0 or 1.
int Version_Compare(std::string_view a, std::string_view b);
Version_Parts Version_Split(std::string_view text);
