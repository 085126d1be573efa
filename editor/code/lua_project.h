#pragma once
// The project's set-up for the Lua language server: ".luarc.json" at the
// project root and the definitions folder ".tovek/definitions" with the
// engine API stub, the plugin API stub (only while the project has a
// "plugins" folder) and the generated project types. Every file is written
// only when its bytes differ, so an unchanged file keeps its modification
// time and the server does not re-index for nothing. Main thread only.

#include <string>
#include <string_view>

struct EditorState;

// The fixed text of ".luarc.json".
std::string_view Lua_LuarcText();

// Writes `bytes` as the whole file unless it already holds exactly them;
// missing folders are made. True when the file holds the bytes afterwards.
bool write_if_changed(const std::string& path, std::string_view bytes);

// The open project's folder made absolute; empty when there is none or it
// is not a folder (a package file).
std::string Lua_ProjectFolder(const EditorState* state);

// Writes the set-up into the open project and gives the absolute path of
// its definitions folder; empty (and nothing written) without a project
// folder. A ".luarc.json" of the developer's own (one that does not name the
// definitions folder) is left alone.
std::string Lua_ProjectSetup(EditorState* state);

// Rebuilds "project_types.lua" and, when its bytes changed, writes it and
// tells a starting or running language server that the file changed.
void Lua_WriteProjectTypes(EditorState* state);
