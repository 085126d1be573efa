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
//
// Every path a plugin names (Editor.fs, the files an importer returns,
// package.searchpath) is first confined here to the project's folder or the
// plugin's own, with its links resolved: a link inside the project that
// leads out of it (a cloned project may carry one) leads nowhere.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Plugin;

// The folders a plugin's path may lie in.
enum class PluginFs_Roots { ProjectOrOwn, Project };
// The absolute, cleaned path that `path` names for the plugin (a relative
// one from the project's folder), when it lies in the project's folder (or,
// with ProjectOrOwn, the plugin's own) once the deepest part of it that
// exists has its links followed; empty otherwise.
std::string PluginFs_Allowed(const EditorState* state, const Plugin* plugin, std::string_view path,
                             PluginFs_Roots roots = PluginFs_Roots::ProjectOrOwn);
// Writes `bytes` as the whole file at `path` (allowed, and let through by
// PluginFs_WriteRefusal), making its missing folders. The folder is checked
// again once it is open, so a link put in its way since the check leads
// nowhere; the file and the temporary file beside it are never written
// through a link. A written file inside the plugin's own folder is noted as
// its own change (Plugin_NoteOwnWrite). False with `error` set otherwise.
bool PluginFs_Write(const EditorState* state, Plugin* plugin, const std::string& path, std::string_view bytes,
                    std::string* error);
// Makes the folder at `path` (allowed and let through) with its missing
// parents, noted as the plugin's own like a write; whether it is a folder
// inside the allowed places afterwards.
bool PluginFs_MakeFolder(const EditorState* state, Plugin* plugin, const std::string& path);

// Why `plugin` may not write at `path` (absolute and cleaned), as the text
// that follows "fs.write: " in the error; empty when it may. `batch` holds
// the paths (absolute and cleaned) written together with it, as an
// importer's files are: they count as written already, since together they
// may make what none of them makes alone.
std::string PluginFs_WriteRefusal(const EditorState* state, const Plugin* plugin, const std::string& path,
                                  const std::vector<std::string>& batch = {});
// The open project's folder (the working folder when none is set),
// absolute and cleaned.
std::string PluginFs_ProjectRoot(const EditorState* state);
