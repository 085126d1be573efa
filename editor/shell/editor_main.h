#pragma once

#include <string>

struct Editor_Args;

// The editor's main procedure; its result is the process exit status.
int editor_main(int argc, char** argv);

// The crash report folder: `crashDirVar` (the TOVEK_CRASH_DIR variable) unless
// it is unset or empty, else "crashes" in the --user-data folder, else
// ".config/tovek_editor/crashes" in `home` (the HOME variable); empty when
// none of them is given, and reports then go to standard error.
std::string crash_dir_choice(const Editor_Args& args, const char* crashDirVar, const char* home);
