#pragma once
// Opening sprite files in the Aseprite program: found from the setting or
// its usual install places, started with the file (an argument list, no
// shell) and never waited for; the desktop's opener when it is missing.

#include <string>

struct EditorState;

// The absolute path of the last file handed to Aseprite_Edit (the test
// driver's "aseprite-open").
extern std::string lastAsepriteOpen;

// The `aseprite_path` setting when set, else the first of the usual places
// that exists; empty when none.
std::string Aseprite_FindProgram();
// Opens the file in Aseprite (logging what happened); under a test-driver
// script only logs "Would open in Aseprite: <path>".
void Aseprite_Edit(EditorState* state, const std::string& path);
// Children started earlier that have ended are collected; gives how many
// are still running.
int Aseprite_Reap();
