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

struct EditorState;

// Creates scripts/<name>.lua in the project from a template text, taking
// <name>_2, <name>_3, ... while the file exists, with every "$CLASS$"
// replaced by the chosen name's class name and every "$NAME$" by the name.
// Logs "Created scripts/<name>.lua" and opens it with the caret inside the
// first function, or logs "Could not create <path>" (Error). Gives the
// project-relative path, empty on failure.
std::string Editor_NewScript(EditorState* state, std::string_view name, std::string_view templateText);
