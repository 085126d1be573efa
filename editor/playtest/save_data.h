#pragma once
// The game's save data as the editor sees it: the user-data folder the
// player writes its save files into, opened in the desktop's file browser
// or emptied of its save files. Main thread only.

#include <string>

struct EditorState;

// The open project's user-data folder (the --user-data folder when given).
std::string Editor_SaveDataDir(EditorState* state);

// Creates the folder when missing and opens it with the desktop's opener; a
// failure to start the opener is logged.
void Editor_OpenSaveDataFolder(EditorState* state);

// Removes every ".json" file directly in the folder (other files and
// subfolders stay), forgets the hosted game's loaded save and logs the
// count.
void Editor_DeleteSaveData(EditorState* state);
