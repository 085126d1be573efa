#pragma once

// The version of this engine and editor build.
inline constexpr const char* TOVEK_VERSION = "0.1.0-dev.260";
