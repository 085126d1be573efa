#pragma once
// The editor's resource folder: templates, runners and fonts.

#include <initializer_list>
#include <string>
#include <string_view>

struct Editor_Resources {
  std::string dir;
  bool checkout = false;  // a source checkout of the editor
};

extern Editor_Resources editorResources;

// True when the folder holds the editor's main source file under "editor"
// and an "engine" folder.
bool resources_is_checkout(const std::string& dir);
// The resource folder: `env_dir` (TOVEK_EDITOR_RESOURCES) when set; else the
// first source checkout among the executable's folder, its parent and its
// parent's parent; else "../Resources" beside the executable when it is a
// folder, else the executable's folder. The working directory is never looked
// at on its own: a checkout there supplies nothing unless named by env_dir.
Editor_Resources Resources_Find(const std::string& argv0, const char* env_dir);
// The parts joined under the resource folder.
std::string Resource_Path(std::initializer_list<std::string_view> parts);
// A path under HOME; empty when HOME is not set.
std::string Home_Path(std::string_view rest);
// Copies a folder tree; true on success.
bool resources_copy_tree(const std::string& from, const std::string& to);
