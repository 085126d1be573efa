#include "engine/sprites/ease.h"

TOVEK_ENUM(Ease, TOVEK_MEMBER(Ease, Linear), TOVEK_MEMBER(Ease, In_Sine), TOVEK_MEMBER(Ease, Out_Sine),
           TOVEK_MEMBER(Ease, In_Out_Sine), TOVEK_MEMBER(Ease, In_Quad), TOVEK_MEMBER(Ease, Out_Quad),
           TOVEK_MEMBER(Ease, In_Out_Quad), TOVEK_MEMBER(Ease, In_Cubic), TOVEK_MEMBER(Ease, Out_Cubic),
           TOVEK_MEMBER(Ease, In_Out_Cubic), TOVEK_MEMBER(Ease, In_Quart), TOVEK_MEMBER(Ease, Out_Quart),
           TOVEK_MEMBER(Ease, In_Out_Quart), TOVEK_MEMBER(Ease, In_Expo), TOVEK_MEMBER(Ease, Out_Expo),
           TOVEK_MEMBER(Ease, In_Out_Expo), TOVEK_MEMBER(Ease, In_Back), TOVEK_MEMBER(Ease, Out_Back),
           TOVEK_MEMBER(Ease, In_Out_Back), TOVEK_MEMBER(Ease, In_Elastic), TOVEK_MEMBER(Ease, Out_Elastic),
           TOVEK_MEMBER(Ease, In_Out_Elastic), TOVEK_MEMBER(Ease, In_Bounce), TOVEK_MEMBER(Ease, Out_Bounce),
           TOVEK_MEMBER(Ease, In_Out_Bounce), TOVEK_MEMBER(Ease, Constant))

const char* const EASE_NAMES[EASE_COUNT] = {
    "linear",    "in_sine",     "out_sine",  "in_out_sine",    "in_quad",    "out_quad",    "in_out_quad",
    "in_cubic",  "out_cubic",   "in_out_cubic", "in_quart",    "out_quart",  "in_out_quart", "in_expo",
    "out_expo",  "in_out_expo", "in_back",   "out_back",       "in_out_back", "in_elastic", "out_elastic",
    "in_out_elastic", "in_bounce", "out_bounce", "in_out_bounce", "constant",
};

Ease Ease_Parse(std::string_view name, bool* known) {
  for (int i = 0; i < EASE_COUNT; ++i) {
    if (name == EASE_NAMES[i]) {
      if (known) *known = true;
      return (Ease)i;
    }
  }
  if (known) *known = false;
  return Ease::Linear;
}
