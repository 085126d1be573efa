#pragma once
// Easing curves by name, shared by animation tracks, tweens and camera blends.

#include <cstdint>
#include <string_view>

#include "engine/base/reflect.h"

enum class Ease : uint8_t {
  Linear,
  In_Sine,
  Out_Sine,
  In_Out_Sine,
  In_Quad,
  Out_Quad,
  In_Out_Quad,
  In_Cubic,
  Out_Cubic,
  In_Out_Cubic,
  In_Quart,
  Out_Quart,
  In_Out_Quart,
  In_Expo,
  Out_Expo,
  In_Out_Expo,
  In_Back,
  Out_Back,
  In_Out_Back,
  In_Elastic,
  Out_Elastic,
  In_Out_Elastic,
  In_Bounce,
  Out_Bounce,
  In_Out_Bounce,
  Constant,
};
TOVEK_DECLARE_TYPE(Ease);

inline constexpr int EASE_COUNT = 26;
// The file names of the curves, indexed by Ease.
extern const char* const EASE_NAMES[EASE_COUNT];

// The curve of a file name (exact, case-sensitive); Linear and false for a
// name that is none of the 26.
Ease Ease_Parse(std::string_view name, bool* known = nullptr);

// The eased value of the progress x, clamped to 0..1 first (NaN gives 0);
// every curve maps 0 to 0 and 1 to 1 (Constant stays 0 below 1), the back
// and elastic curves overshoot in between. Values outside the enumeration
// behave as Linear.
float Ease_Apply(Ease ease, float x);
// The bounce curve behind the three bounce members.
float bounce_out(float x);
