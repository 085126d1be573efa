#pragma once

#include <string>

struct Editor_Args;

// The editor's main procedure; its result is the process exit status.
int editor_main(int argc, char** argv);

// Start-up's decisions, apart from the window so that tests can call them.

// The crash report folder: `crashDirVar` (the TOVEK_CRASH_DIR variable) unless
// it is unset or empty, else "crashes" in the --user-data folder, else
// ".config/tovek_editor/crashes" in `home` (the HOME variable); empty when
// none of them is given, and reports then go to standard error.
std::string crash_dir_choice(const Editor_Args& args, const char* crashDirVar, const char* home);

// The editor settings file: ".editor_settings.ini" in the project folder for a
// --drive run, else ".config/tovek_editor/settings.ini" in `home`, else
// ".editor_settings.ini" in the working directory.
std::string settings_path_choice(const Editor_Args& args, const std::string& projectDir, const char* home);

// Moves the per-user folder's former name ".config/qiv_editor" in `home` to
// ".config/tovek_editor", once: not for runs with --user-data, --test-e2e or
// --drive, and not when the new folder is there. Logs the move or why it
// failed; true when it moved.
bool migrate_legacy_settings(const Editor_Args& args, const char* home);

// The window's configuration flags (raylib's FLAG_*): resizable; vertical
// sync unless --uncapped, --test-e2e or --drive; hidden and unfocused with
// --hidden.
unsigned window_flags(const Editor_Args& args);

// A window's place on the desktop: its content's corner and size in pixels.
struct Window_Place {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Window_Place&) const = default;
};
// The window's first place on a screen whose work area (the part of the
// monitor panels leave free) is `work`, the window frame taking `frame`'s
// pixels (x left, y top, w right, h bottom) around the content: false when
// the content of `w` x `h` fits with its frame and stays as it opened (centred);
// else true, with `place` the size that fits, at most `w` x `h`, centred
// in the work area.
bool window_fit(Window_Place work, Window_Place frame, int w, int h, Window_Place* place);
