#pragma once
// The World tab: the active world's settings and the list of worlds on the
// left, a map of the world's levels on the right.

#include <cstdint>
#include <string>

struct Level_World_State {
  int64_t menuLevel = -1;   // the level whose map menu is open
  int64_t renameWorld = -1;  // the world being renamed
  std::string renameName;
  bool renameRequest = false;
};
extern Level_World_State lw;

void LevelDefs_WorldPage();
// The settings column; true when an action ended the page for this frame.
bool world_props();
