/*
 * Lua entry points for project-level work. Each one fetches the game bound to the Lua state and
 * returns a safe default when there is none: false, "{}" or nil. Loading and exporting go through
 * optional function hooks on the game, and file reads and checks go through the asset manager, so
 * an open package hides the disk.
 */
#include "engine/project/lua_project.h"

#include <lua.hpp>

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/game.h"
#include "engine/lua54/lua_args.h"
#include "engine/project/asset_manager.h"
#include "engine/scene_files/scene_file.h"

namespace {

bool exists_on_disk(const std::filesystem::path& path) {
  std::error_code error;
  // The error_code overload makes an unreadable path count as absent instead of throwing.
  return std::filesystem::exists(path, error);
}

}  // namespace

int lua_project_load(lua_State* L) {
  Game* game = Lua_GameOf(L);
  std::string_view path;
  // The evaluation short-circuits, so false means either no game, no loadProject hook, a non-text
  // path, or the hook itself reporting failure.
  bool ok = game && game->loadProject && Lua_TextArg(L, 1, &path) && game->loadProject(game, std::string(path));
  lua_pushboolean(L, ok);
  return 1;
}

int lua_project_export_tovek(lua_State* L) {
  Game* game = Lua_GameOf(L);
  std::string_view folder, output;
  bool ok = game && game->exportTovek && Lua_TextArg(L, 1, &folder) && Lua_TextArg(L, 2, &output) &&
            game->exportTovek(std::string(folder), std::string(output));
  lua_pushboolean(L, ok);
  return 1;
}

int lua_project_serialize_scene(lua_State* L) {
  Game* game = Lua_GameOf(L);
  // With no game, or no current scene, the result is the empty object "{}", never nil.
  Scene* scene = game ? game->sceneManager.currentScene : nullptr;
  if (!scene) {
    lua_pushliteral(L, "{}");
    return 1;
  }
  Lua_PushText(L, Scene_SerializeToJSON(scene));
  return 1;
}

int lua_project_read_file(lua_State* L) {
  Game* game = Lua_GameOf(L);
  std::string_view path;
  std::string bytes;
  // Any failure gives nil: no game, a non-text path, or a file the asset manager cannot read.
  if (!game || !Lua_TextArg(L, 1, &path) || !AssetManager_ReadFileBytes(&game->assetManager, path, &bytes)) {
    lua_pushnil(L);
    return 1;
  }
  Lua_PushText(L, bytes);  // whole, zero bytes included
  return 1;
}

int lua_project_has_file(lua_State* L) {
  Game* game = Lua_GameOf(L);
  std::string_view path;
  if (!game || !Lua_TextArg(L, 1, &path)) {
    lua_pushboolean(L, false);
    return 1;
  }
  const AssetManager& assets = game->assetManager;
  bool found = false;
  // With a package open, only the package is asked; files on disk are not consulted.
  if (assets.package_) {
    found = TovekPackage_HasFile(assets.package_.get(), path);
  } else {
    // The path is tried under the project folder first, then as written, relative to the working
    // folder. For example, with projectDir "/p" and "a.png", "/p/a.png" is tried, then "a.png".
    std::filesystem::path asWritten{std::string(path)};
    found = (!assets.projectDir.empty() && exists_on_disk(std::filesystem::path(assets.projectDir) / asWritten)) ||
            exists_on_disk(asWritten);
  }
  lua_pushboolean(L, found);
  return 1;
}
