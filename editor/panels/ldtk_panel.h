#pragma once
// The LDtk level-node panel's state that the viewport reads: the entity it
// asked to highlight, until a deadline.

#include <cstdint>
#include <string>
#include <string_view>

struct Ldtk_EntityHighlight {
  std::string iid;          // the entity instance's iid; empty: none
  int64_t deadlineNs = 0;   // wall-clock time, nanoseconds
};
extern Ldtk_EntityHighlight ldtkHighlight;

// The highlighted iid while its deadline has not passed at `nowNs`, else "".
std::string_view Ldtk_HighlightedIid(int64_t nowNs);
