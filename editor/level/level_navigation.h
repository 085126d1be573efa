#pragma once
// Moving around the open LDtk project's worlds from the keyboard and from
// other panels: neighbouring levels, world depths, the whole world, an
// entity by its iid.

#include <cstdint>
#include <string_view>

// Makes the nearest level in the direction (dx, dy in -1, 0, 1) active.
void level_goto_neighbour(int64_t dx, int64_t dy);
// Goes to the next world depth up (+1) or down (-1).
void level_goto_depth(int64_t dir);
// Changes the active level's own world depth by `delta`.
void level_move_depth(int64_t delta);
// Shows the whole active world.
void level_fit_world();
// Activates the level holding the entity instance with this iid, centres it
// and selects it.
void level_goto_entity(std::string_view iid);
// Keeps the active world and level valid after levels or worlds changed.
void level_keep_world_level();
