#pragma once
// Symbols of Lua scripts without a language server: one line-based scan
// finds function definitions, top-level locals and the exported properties of
// a script, on unsaved text as well as on files. Go to Symbol in File and in
// Project show them in the palette.

#include <string>
#include <string_view>
#include <vector>

#include "editor/shell/palette.h"

struct EditorState;

// Appends the symbols of `lines` to `out`: every item carries `path`;
// function items name `display` in their detail. With `functions_only`,
// locals and properties are left out.
void code_file_symbols(std::vector<Palette_Location>* out, std::string_view path, std::string_view display,
                       bool functions_only, const std::vector<std::string_view>& lines);

// "Go to Symbol in File...": the active script's symbols in the palette.
void Code_CmdOutline(EditorState* state);
// "Go to Symbol in Project...": the functions of every script of the project.
void Code_CmdWorkspaceSymbols(EditorState* state);
