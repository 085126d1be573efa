#pragma once
// Save slots: the players' progress and options, kept by scripts through the
// Lua table `Save` (engine/project/lua_save.cpp) and written as one JSON file per slot in the game's
// user-data folder.
//
// The store of the current slot is one Lua table in the game-script state,
// kept in the registry under "__tovek_save". It is read from the slot file on
// first use and written back by `Save.flush()`, on a slot switch and when the
// game ends. A slot file that exists but cannot be understood is moved aside
// (to "<file>.bad") before the first write, so that a player's data is never
// silently replaced by an empty store.

#include <string>
#include <string_view>

struct lua_State;

// The project's name; the user-data folder is named after it.
void Save_SetGameName(std::string_view name);
// The folder given on the command line with --user-data; used as it is, the
// game's name is not added. Empty means none.
void Save_SetDirectory(std::string_view folder);
// Forgets the game name, the user-data folder and the slot (slot "save").
void Save_ResetState();

// The user-data folder: the --user-data folder when one was given, else
// $XDG_DATA_HOME (or $HOME/.local/share) joined with the game's safe name.
std::string Save_UserDataDir(std::string_view gameName);
// The current slot file: the user-data folder joined with "<slot>.json".
std::string Save_FilePath();
// A file of the game's own in the user-data folder ("accessibility.json",
// "input_bindings.json"): the folder joined with the name.
std::string Save_UserFilePath(std::string_view fileName);
// Writes a file of the game's own in the user-data folder (made when
// missing) through a temporary file, so a failed write keeps the old one.
bool Save_WriteUserFile(std::string_view fileName, std::string_view text);
// The current slot name ("save" when none was chosen).
std::string Save_SlotName();
// A name that is safe as one path component ("TovekGame" when nothing is
// left of it).
std::string Save_SafeName(std::string_view name);

// Writes the save table of the state to the slot file, atomically. True when
// there was nothing to write (the store was never used) or the file was
// replaced; false without a state or when the write failed (logged, the old
// file is left intact).
bool Save_Flush(lua_State* L);

// Pushes the store of the current slot, reading the slot file when the store
// is not in use yet (a file that cannot be understood is marked to be moved
// aside before the first write).
void Save_PushStore(lua_State* L);
// Empties the store of the current slot; its file is looked at first.
void Save_ClearStore(lua_State* L);
// Makes `name` (up to a NUL) the current slot, writing the store of the old
// one first; an empty name or the current one changes nothing.
void Save_SwitchSlot(lua_State* L, std::string_view name);
