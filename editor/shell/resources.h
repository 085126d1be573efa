#pragma once
// The editor's resource folder (fonts, templates, documentation, sample
// projects, runners): located once at start-up; every resource file is then
// addressed through Resource_Path. When the editor runs from a source checkout
// of itself, the checkout's root is the folder and `checkout` is set.

#include <initializer_list>
#include <string>
#include <string_view>

struct Editor_Resources {
  std::string dir;  // absolute
  bool checkout = false;  // a source checkout of the editor
  std::string exeDir;     // the executable's folder (absolute); empty when unknown
};
extern Editor_Resources editorResources;

// Finds the folder (run once at start-up; the result goes into
// editorResources), first match wins:
//  1. `envDir`, TOVEK_EDITOR_RESOURCES, when set and not empty (made absolute
//     against the working directory);
//  2. the first checkout among the executable's folder (from `argv0`), its
//     parent and its grandparent; the working directory is not searched, so a
//     checkout the editor merely starts in supplies nothing;
//  3. "../Resources" beside the executable when it is a folder, else the
//     executable's folder.
// Never fails.
Editor_Resources Resources_Find(const std::string& argv0, const char* envDir);

// The resource folder joined with the parts.
std::string Resource_Path(std::initializer_list<std::string_view> parts);

// Whether the folder holds "editor/shell/main.cpp" as a regular file and a folder
// "engine".
bool resources_is_checkout(const std::string& folder);

// Copies a folder tree into `target` (created with its parents), replacing
// files that are there and keeping others; symbolic links are copied as
// what they point at. Stops at the first failure; true on complete success.
bool resources_copy_tree(const std::string& source, const std::string& target);

// A path under HOME; empty when HOME is not set.
std::string Home_Path(std::string_view rest);
// A path under the folder `home` (the value of HOME); empty when it is unset
// (nil) or empty.
std::string Home_PathIn(const char* home, std::string_view rest);
