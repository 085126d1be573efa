#pragma once
// Reading a DragonBones skeleton (its "_ske.json" with the "_tex.json" atlas)
// into the shared skeleton model. DragonBones is already y-down with clockwise
// angles: coordinates and angles are kept as written.

#include <string_view>

#include "engine/skeleton/spine_reader.h"

// Builds the model of the named armature (empty: the first). False, with *out
// set to nullptr, when the skeleton text does not parse, has no "armature"
// array or no armature of that name. The atlas text may be empty.
bool Skeleton_LoadDragonBones(std::string_view skeleton, std::string_view atlas, std::string_view armature,
                              const Skel_LoadContext& context, Skeleton_Data** out);
