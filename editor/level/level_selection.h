#pragma once
// The canvas selection of the Level tab: which entities and cells are
// selected, kept consistent with the document after every edit.

#include <cstdint>

struct LdtkJson;

// Drops from the selection (and from the inspector and a running field pick)
// whatever no longer exists in the document.
void level_sync_selection();
// Makes the entity (of the active level's layer `layer`) the whole selection
// and the inspected entity; nil empties the selection.
void level_select_entity(int64_t layer, LdtkJson* entity);
