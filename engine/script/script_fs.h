#pragma once
// The script file system: embedded script texts a game build may carry, then
// the disk under "assets/scripts/", "scripts/" and "./". `require` and modules
// the project cannot supply are looked up here.

#include <optional>
#include <string>
#include <string_view>

struct lua_State;

void ScriptVFS_Init();
// The text of a script by name; nothing when no embedded entry or file matches.
// `diskPath`, when given, receives the file read (empty for an embedded text).
std::optional<std::string> ScriptVFS_Load(std::string_view name, std::string* diskPath = nullptr);
// Records (or replaces) an embedded script under a name.
void ScriptVFS_RegisterEmbedded(std::string_view name, std::string_view text);
// The module searcher installed at index 2 of package.searchers.
int lua_vfs_searcher(lua_State* L);
