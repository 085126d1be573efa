#pragma once
// Global scripts from the Assets panel: making a script a project global
// (its module table a Lua global every script can use) or removing it.

#include <string>
#include <string_view>

struct EditorState;

// The name a newly global script gets from its file name: ASCII letters and
// digits kept, every other character dropped and starting a new word whose
// first letter is upper-cased; "_" before a leading digit; "Global" when
// nothing is left. scripts/2d_hud.lua gives _2dHud, ui.LUA gives UiLUA.
std::string Globals_DefaultName(std::string_view path);
// The default name made unique among the project's other globals by "_2",
// "_3", ...: two scripts of the same file name never share a global.
std::string Globals_UniqueName(const EditorState* state, std::string_view path);
// Adds the script to the project's globals or removes it; saves project.json
// and reloads the editor's global scripts (not while simulating).
void Editor_SetScriptGlobal(EditorState* state, const std::string& path, bool makeGlobal);
