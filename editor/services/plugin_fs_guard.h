#pragma once
// The places Editor.fs never writes to (nor makes folders in), though they
// lie in the project or in the plugin's own folder: places whose content the
// editor, or a program that it or the user runs on the project, takes as a
// grant or as something to run.
//   - plugin.json of a plugin (it grants permissions);
//   - the project's and the user's plugin folders, except the plugin's own
//     folder (another plugin's files run with that plugin's permissions);
//   - the editor's settings (the trust answers, the programs it starts): the
//     settings file in use, any ".editor_settings.ini", and the editor's
//     folder in the user's configuration;
//   - ".git" (its settings and hooks name programs that git runs) and files
//     named "HEAD" (with one, git takes the folder for a repository of its
//     own, with settings of its own);
//   - ".luarc.json" and ".luarc.jsonc" (the language server loads and runs a
//     plugin file that they name).
// Names are compared without regard to case (a project may sit on a disk
// that ignores case); each rule is checked on the path as written and on the
// path with its links resolved.

#include <string>

struct EditorState;
struct Plugin;

// Why `plugin` may not write at `path` (absolute and cleaned), as the text
// that follows "fs.write: " in the error; empty when it may. A write it
// allows into the plugin's own folder is noted (Plugin_NoteOwnChange), so
// that the reload poll takes the change for the plugin's own.
std::string PluginFs_WriteRefusal(const EditorState* state, const Plugin* plugin, const std::string& path);
