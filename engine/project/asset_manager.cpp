#include "engine/project/asset_manager.h"

#include "engine/resources/resource_manager.h"

#include <vector>

#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/project/project_apply.h"
#include "engine/project/project_config.h"
#include "engine/project/project_migration.h"
#include "engine/osx/files.h"
#include "engine/base/json.h"
#include "engine/core/services.h"

void AssetManager_SetProjectDir(AssetManager* assets, std::string_view dir) {
  if (assets) assets->projectDir = std::string(dir);
}

std::string AssetManager_ResolveDiskPath(const AssetManager* assets, std::string_view path) {
  if (!assets || assets->projectDir.empty()) return std::string(path);
  return Path_Join(assets->projectDir, path);
}

bool AssetManager_ReadFileBytes(const AssetManager* assets, std::string_view path, std::string* out) {
  out->clear();
  if (!assets) return false;
  if (assets->package_ && TovekPackage_ReadFile(assets->package_.get(), path, out)) return true;
  std::string given(path);
  std::string disk = AssetManager_ResolveDiskPath(assets, path);
  if (File_ReadAll(disk, out)) return true;
  if (disk != given && File_ReadAll(given, out)) return true;
  out->clear();
  return false;
}

void AssetManager_Destroy(AssetManager* assets) {
  if (!assets) return;
  assets->projectDir.clear();
  TovekPackage_Close(&assets->package_);
}

namespace {

bool apply_project_text(Game* game, const std::string& text) {
  ProjectConfig config;
  if (!Project_ParseConfig(text, &config)) return false;
  Game_LoadProjectConfig(game, &config, true);
  return true;
}

}  // namespace

bool Game_LoadProjectFromDirectory(Game* game, const std::string& folder) {
  Project_MigrateLegacyDir(folder);
  AssetManager_SetProjectDir(&game->assetManager, folder);
  game->resourceManager.projectDir = game->assetManager.projectDir;  // resources read from the same folder
  std::string text;
  return Game_ReadProjectFile(game, folder, &text) && apply_project_text(game, text);
}

namespace {

// Opens a package file as the game's file source (its sprite atlas mounted,
// hot reload off); false (logged, the package already open kept) when it
// cannot be opened.
bool mount_package(Game* game, const std::string& path) {
  std::unique_ptr<TovekPackage> package = TovekPackage_Open(path);
  if (!package) {
    Log_Error("[ProjectLoader] Failed to open .tovek archive: %s", path.c_str());
    return false;
  }
  AssetManager* assets = &game->assetManager;
  assets->package_ = std::move(package);  // closes the package it replaces
  // The resource manager reads from the same package and mounts its sprite
  // atlas when it ships one; an atlas of an earlier package goes first.
  ResourceManager* resources = &game->resourceManager;
  resources->package_ = assets->package_.get();
  Atlas_Unmount(&resources->atlas);
  std::string atlas;
  if (TovekPackage_ReadFile(assets->package_.get(), "atlas/atlas.json", &atlas) &&
      Atlas_Parse(&resources->atlas, atlas)) {
    Log_Info("[ProjectLoader] Sprite atlas: %d images on %d page(s)", (int)resources->atlas.entries.size(),
             (int)resources->atlas.pages.size());
  }
  game->scriptManager.hotReload = false;  // a packaged game reloads nothing
  return true;
}

}  // namespace

bool Game_ReadProjectFile(Game* game, const std::string& path, std::string* text) {
  if (Is_PackagePath(path)) {
    if (!mount_package(game, path)) return false;
    if (!AssetManager_ReadFileBytes(&game->assetManager, "project.json", text)) {
      Log_Error("[ProjectLoader] project.json not found in .tovek archive");
      return false;
    }
    return true;
  }
  if (!File_ReadAll(Path_Join(path, "project.json"), text)) {
    Log_Error("[ProjectLoader] Missing project.json in directory: %s", path.c_str());
    return false;
  }
  return true;
}

bool Game_LoadProjectFromTovek(Game* game, const std::string& path) {
  std::string text;
  return Game_ReadProjectFile(game, path, &text) && apply_project_text(game, text);
}

bool Game_LoadProject(Game* game, const std::string& path) {
  if (!game) return false;
  if (Is_PackagePath(path)) return Game_LoadProjectFromTovek(game, path);
  return Game_LoadProjectFromDirectory(game, path);
}

// Every holder is gone with the scenes: whatever is left is freed.
const Engine_Service ASSETS_SERVICE{
    .name = "assets",
    .shutdown = [](Game* game) { AssetManager_Destroy(&game->assetManager); },
};
