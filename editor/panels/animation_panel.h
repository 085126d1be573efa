#pragma once
// The animation panel's state that the viewport reads: the onion-skin
// settings (ghosts of the frames around the current one of the selected
// animation player).

#include <cstdint>

struct Onion_Settings {
  bool enabled = false;
  int64_t before = 2;  // frames drawn before the current one
  int64_t after = 1;   // frames drawn after it
  float opacity = 0.25f;
};
extern Onion_Settings onion;
