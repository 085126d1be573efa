#pragma once
// Reading a Spine skeleton exported as JSON (version 3 and version 4 forms)
// with its text atlas into the shared skeleton model. Readers of this y-up
// format negate every y coordinate and angle. Whatever the file holds, the
// model it builds keeps the model's invariants (parents before children, valid
// indices, mesh triangles inside their vertices).

#include <string_view>

#include "engine/skeleton/skeleton_data.h"

struct Game;

struct Skel_LoadContext {
  Game* game = nullptr;          // for page textures; none: pages do not load
  std::string_view atlasFolder;  // the folder of the atlas file
};

// Builds a model from the two texts; the atlas text may be empty. False, with
// *out set to nullptr, when the JSON does not parse or its root is not an
// object. The caller owns the model (Skeleton_DataDestroy).
bool Skeleton_LoadSpine(std::string_view json, std::string_view atlas, const Skel_LoadContext& context,
                        Skeleton_Data** out);

// "rrggbbaa" hexadecimal pairs to a colour; missing pairs are 1.
Skel_Color hex_color(std::string_view text);
