#pragma once
// The entity inspector: the inspected entity's position, size, layer, iid
// and field values, with its help and delete buttons.

struct EditorState;

// Draws the inspector of GlobalLevel.inspectedEntity (part of the Level page).
void level_entity_inspector(EditorState* state);

#include <cstdint>

struct LdtkJson;
struct Ldtk_EntityRect;

// The size an entity of definition object `def` (default size `defWidth` x
// `defHeight`) gets when `width` x `height` is typed over its `current`
// rectangle: the aspect ratio it keeps, then its limits, then at least 1.
void entity_sized(const LdtkJson* def, int64_t defWidth, int64_t defHeight, const Ldtk_EntityRect& current,
                  int64_t* width, int64_t* height);
