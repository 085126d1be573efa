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

// Creates scripts/<name>.lua in the project (scripts/<name>_2.lua, _3 …
// when taken) from `template_text` with "$CLASS$" and "$NAME$" filled in,
// logs "Created %s", and opens it with the caret on the line after the
// first "function " line. Gives the project-relative path, or "" (with
// "Could not create %s" logged) when the file could not be written.
std::string Editor_NewScript(EditorState* state, std::string_view name, std::string_view template_text);
