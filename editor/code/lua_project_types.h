#pragma once
// The generated annotation file "project_types.lua": the project's own
// names (scenes, nodes, tags, assets, input actions, save and locale keys,
// LDtk identifiers, custom events, state-machine states) as string aliases,
// and typed lookups of nodes by name and by path, so that a script's editor
// completes them. Each scene, component and script is read and parsed again
// only when its modification time or size changed since the last run; files
// a run no longer lists are dropped. Main thread only.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;

// The whole text for the open project. Scripts are loaded as modules in the
// hosted game's Lua state (restricted while the project is untrusted), each
// under a time limit; files of the "plugins" folder are never loaded.
std::string Lua_ProjectTypesText(EditorState* state);
// Drops every file kept from earlier runs: the next run reads them all.
// Called when the project closes.
void Lua_ProjectTypesForget();
// How many files are kept from earlier runs.
size_t Lua_ProjectTypesKept();

// Sorted by bytes, empty strings and repeats dropped.
std::vector<std::string> sorted_unique(std::vector<std::string> list);
// The class a script declares: the first "---@class Name" annotation, else
// the identifier its last "return " line gives; empty when none.
std::string script_class(std::string_view text);
// Appends "%q" of the text: double-quoted, with backslash escapes.
void lua_quote(std::string* out, std::string_view text);
