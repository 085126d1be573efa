#pragma once
// The "ldtk_" node methods scripts call with the colon syntax. Every node
// handle offers them; each checks its own first argument and answers a
// handle of another kind, a dead handle or a bad argument with its empty
// result (nil, false, 0, "", "none" or an empty table), never a Lua error.
//
// Methods on a level node: levels, worlds, layers, IntGrid cells,
// collisions, triggers, tiles, enums, and the entities, definitions and
// links of what the node shows. Positions are scene positions; the node's
// global position and scale (a zero component counts as 1) turn them into
// the node's own pixels, its rotation is not applied.
//
// Methods on a node a level node spawned for an entity (`ldtk_entity` and
// below): its entity, its level node, its fields and its EntityRef links.

struct lua_State;

// Levels and worlds.
int lua_ldtk_get_levels(lua_State* L);
int lua_ldtk_load_level(lua_State* L);
int lua_ldtk_get_level(lua_State* L);
int lua_ldtk_get_neighbours(lua_State* L);
int lua_ldtk_get_level_size(lua_State* L);
int lua_ldtk_get_level_field(lua_State* L);
int lua_ldtk_get_level_fields(lua_State* L);
int lua_ldtk_level_at(lua_State* L);
int lua_ldtk_get_worlds(lua_State* L);
int lua_ldtk_get_world(lua_State* L);
int lua_ldtk_set_world(lua_State* L);
int lua_ldtk_set_world_mode(lua_State* L);
int lua_ldtk_is_world_mode(lua_State* L);
// Layers, cells, collisions and triggers.
int lua_ldtk_get_layers(lua_State* L);
int lua_ldtk_set_layer_visible(lua_State* L);
int lua_ldtk_is_layer_visible(lua_State* L);
int lua_ldtk_get_int_grid(lua_State* L);
int lua_ldtk_get_int_grid_name(lua_State* L);
int lua_ldtk_get_int_grid_cell(lua_State* L);
int lua_ldtk_get_int_grid_values(lua_State* L);
int lua_ldtk_world_to_cell(lua_State* L);
int lua_ldtk_cell_to_world(lua_State* L);
int lua_ldtk_get_collision(lua_State* L);
int lua_ldtk_get_triggers(lua_State* L);
// Tiles and enums.
int lua_ldtk_get_tile(lua_State* L);
int lua_ldtk_get_tile_enums(lua_State* L);
int lua_ldtk_get_enum(lua_State* L);
int lua_ldtk_get_enums(lua_State* L);
// Entities on a level node.
int lua_ldtk_get_entities(lua_State* L);
int lua_ldtk_get_entities_by_tag(lua_State* L);
int lua_ldtk_get_entity(lua_State* L);
int lua_ldtk_get_entity_node(lua_State* L);
int lua_ldtk_get_entity_defs(lua_State* L);
int lua_ldtk_get_links(lua_State* L);
// On a spawned entity node.
int lua_ldtk_entity(lua_State* L);
int lua_ldtk_level_node(lua_State* L);
int lua_ldtk_field(lua_State* L);
int lua_ldtk_ref(lua_State* L);
int lua_ldtk_refs(lua_State* L);
int lua_ldtk_referenced_by(lua_State* L);

// The current level's identifier on a level node; nil on anything else.
int lua_node_ldtk_get_level_identifier(lua_State* L);
