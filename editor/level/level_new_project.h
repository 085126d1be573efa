#pragma once
// A new LDtk project from the built-in template: the prompt for its path in
// the game project, and the file written with one level, an Entities layer
// and an IntGrid layer "Collisions" with the value "walls", then opened.

#include <string>
#include <string_view>

struct EditorState;

// The template's text with the two iids put in.
std::string LevelNew_Template(std::string_view iid, std::string_view worldIid);
// The relative path the prompt's text stands for: trimmed, ".ldtk" added
// unless it ends in it (and is at least 5 bytes long).
std::string LevelNew_RelPath(std::string_view text);
// Writes the project at the relative path and opens it; false when a file
// is there or the path is empty.
bool LevelNew_Create(EditorState* state, std::string_view relPath);
// The prompt "New LDtk Project###LevelNewPrompt" (requested by newPrompt).
void LevelNew_Render(EditorState* state);
