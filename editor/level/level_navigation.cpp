#include "editor/level/level_navigation.h"

void level_goto_neighbour(int64_t, int64_t) {}
void level_goto_depth(int64_t) {}
void level_move_depth(int64_t) {}
void level_fit_world() {}
void level_goto_entity(std::string_view) {}
void level_keep_world_level() {}
