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
//   - ".git" (its settings and hooks name programs that git runs), files
//     named "HEAD" (with one, git takes the folder for a repository of its
//     own, with settings of its own), and a folder holding "config",
//     "objects" and "refs" together (git takes it for the shared part of a
//     repository, whose settings it reads, when a repository's "commondir"
//     names it);
//   - ".luarc.json" and ".luarc.jsonc" (the language server loads and runs a
//     plugin file that they name).
// Names are compared without regard to case (a project may sit on a disk
// that ignores case); each rule is checked on the path as written and on the
// path with its links resolved.
// Every write of a plugin's bytes is checked here: Editor.fs.write and
// Editor.fs.mkdir, and the files an importer returns.

#include <string>
#include <vector>

struct EditorState;
struct Plugin;

// Why `plugin` may not write at `path` (absolute and cleaned), as the text
// that follows "fs.write: " in the error; empty when it may. `batch` holds
// the paths (absolute and cleaned) written together with it, as an
// importer's files are: they count as written already, since together they
// may make what none of them makes alone. A write it allows into the
// plugin's own folder is noted (Plugin_NoteOwnChange), so that the reload
// poll takes the change for the plugin's own.
std::string PluginFs_WriteRefusal(const EditorState* state, const Plugin* plugin, const std::string& path,
                                  const std::vector<std::string>& batch = {});
// The open project's folder, absolute and cleaned.
std::string PluginFs_ProjectRoot(const EditorState* state);
