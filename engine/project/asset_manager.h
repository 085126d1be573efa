#pragma once
// File access of the game: the open package when there is one, else the
// project folder on disk; and opening a project (a folder or a package).

#include <memory>
#include <string>
#include <string_view>

#include "engine/project/tovek_package.h"

struct AssetManager {
  std::string projectDir;                  // empty when no folder is set
  std::unique_ptr<TovekPackage> package_;  // the open package, or none
};

void AssetManager_SetProjectDir(AssetManager* assets, std::string_view dir);
// The path joined to the project folder, or the path itself without one; for
// loaders that need a real file on disk.
std::string AssetManager_ResolveDiskPath(const AssetManager* assets, std::string_view path);
// A project file's bytes: from the package when it holds the path, else from
// the project folder, else from the path as given. Logs nothing when the file
// is absent; the caller reports.
bool AssetManager_ReadFileBytes(const AssetManager* assets, std::string_view path, std::string* out);
// Forgets the folder and closes the package.
void AssetManager_Destroy(AssetManager* assets);

struct Game;
// Opens a project folder or package file for the game and applies its
// project.json: the game's `loadProject`. True when project.json was found,
// parsed and applied.
bool Game_LoadProject(Game* game, const std::string& path);
bool Game_LoadProjectFromDirectory(Game* game, const std::string& folder);
bool Game_LoadProjectFromTovek(Game* game, const std::string& path);
// The text of a project's project.json: from a folder, or from a package file
// that then becomes the game's file source (its sprite atlas mounted, hot
// reload off). False, with a one-line error, when the folder has no
// project.json or the package cannot be opened or lacks one.
bool Game_ReadProjectFile(Game* game, const std::string& path, std::string* text);
