#pragma once
// Names for new scripts.

#include <string>
#include <string_view>

// The class name of a script name: "_" and "-" are dropped and start a new
// word, a lower-case ASCII letter that starts a word becomes upper case,
// everything else is kept. A result that would start with a digit gets a
// leading "_" so that it stays a valid identifier: player_controller gives
// PlayerController, 3d_view gives _3dView.
std::string script_class_name(std::string_view name);
