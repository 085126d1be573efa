#include "engine/skeleton/skeleton_cache.h"

#include <algorithm>
#include <unordered_map>

#include "engine/base/arena.h"
#include "engine/core/game.h"
#include "engine/osx/files.h"
#include "engine/project/asset_manager.h"
#include "engine/base/ticker.h"
#include "engine/core/services.h"
#include "engine/script/script_hot_reload.h"
#include "engine/script/script_manager.h"
#include "engine/skeleton/dragonbones_reader.h"
#include "engine/skeleton/skeleton_data.h"
#include "engine/skeleton/spine_atlas.h"
#include "engine/skeleton/spine_reader.h"

namespace {

struct Skel_CacheEntry {
  Skeleton_Data* skeleton = nullptr;
  int64_t refCount = 0;
};

std::unordered_map<std::string, Skel_CacheEntry>& skelCache() {
  static std::unordered_map<std::string, Skel_CacheEntry> cache;
  return cache;
}

// A load that failed, reported once: the modification time of the file then
// (0 while it is missing) and when that was last compared.
struct Skel_Failure {
  int64_t modTime = 0;
  int64_t checkedNs = 0;
};

std::unordered_map<std::string, Skel_Failure>& skelFailures() {
  static std::unordered_map<std::string, Skel_Failure> failures;
  return failures;
}

// The file's modification time on disk, 0 when it is not there.
int64_t file_mod_time(Game* game, std::string_view file) {
  int64_t modTime = 0;
  std::string disk = AssetManager_ResolveDiskPath(&game->assetManager, file);
  if (File_IsRegular(disk, &modTime)) return modTime;
  if (disk != file && File_IsRegular(std::string(file), &modTime)) return modTime;
  return 0;
}

// Whether a failed load is to be tried again: only with hot reload on, at
// most once per hot-reload interval, and only when the file appeared or
// changed since. Between tries nothing is read from the disk.
bool retry_failure(Game* game, std::string_view file, Skel_Failure* failure) {
  if (!game->scriptManager.hotReload) return false;
  int64_t now = Time_MonotonicNs();
  if (now - failure->checkedNs < SCRIPT_HOT_RELOAD_INTERVAL_NS) return false;
  failure->checkedNs = now;
  return file_mod_time(game, file) != failure->modTime;
}

// DragonBones by its name or by an "armature" key near the start.
bool is_dragonbones(std::string_view file, std::string_view text) {
  return file.ends_with("_ske.json") ||
         text.substr(0, std::min<size_t>(text.size(), 4096)).find("\"armature\"") != std::string_view::npos;
}

}  // namespace

std::string Skeleton_LoadKey(std::string_view file, std::string_view atlas, std::string_view armature) {
  std::string key(file);
  key += '|';
  key += atlas;
  key += '|';
  key += armature;
  return key;
}

Skeleton_Data* Skeleton_LoadFile(Game* game, std::string_view file, std::string_view atlas, std::string_view armature) {
  std::string key = Skeleton_LoadKey(file, atlas, armature);
  auto& cache = skelCache();
  if (auto found = cache.find(key); found != cache.end()) {
    ++found->second.refCount;
    return found->second.skeleton;
  }
  // Failures are remembered by the file on disk: another project's file of
  // the same name is another file.
  std::string failureKey = Skeleton_LoadKey(AssetManager_ResolveDiskPath(&game->assetManager, file), atlas, armature);
  auto& failures = skelFailures();
  if (auto failed = failures.find(failureKey); failed != failures.end()) {
    if (!retry_failure(game, file, &failed->second)) return nullptr;
    failures.erase(failed);
  }
  const int64_t modTimeBefore = file_mod_time(game, file);
  // A failure is remembered with the file's state before the read, so a
  // change made while reading is still seen as a change.
  auto fail = [&](bool missing) -> Skeleton_Data* {
    failures[failureKey] = Skel_Failure{modTimeBefore, Time_MonotonicNs()};
    int length = static_cast<int>(file.size());
    if (missing) Script_Problem(SCRIPT_WARNING, "Skeleton file not found: %.*s", length, file.data());
    else Script_Problem(SCRIPT_WARNING, "Could not read the skeleton %.*s", length, file.data());
    return nullptr;
  };
  std::string json;
  if (!AssetManager_ReadFileBytes(&game->assetManager, file, &json)) return fail(true);
  Skeleton_Data* data = nullptr;
  if (is_dragonbones(file, json)) {
    // The texture atlas: the one named, else name_ske.json's name_tex.json.
    std::string texturePath(atlas);
    if (texturePath.empty()) {
      std::string_view stem = file;
      if (stem.size() >= 5 && stem.ends_with(".json")) stem.remove_suffix(5);
      if (stem.size() >= 4 && stem.ends_with("_ske")) stem.remove_suffix(4);
      texturePath = std::string(stem) + "_tex.json";
    }
    std::string textureText;
    if (!AssetManager_ReadFileBytes(&game->assetManager, texturePath, &textureText)) textureText.clear();
    Skeleton_LoadDragonBones(json, textureText, armature, Skel_LoadContext{game, Path_Dir(texturePath)}, &data);
  } else {
    std::string atlasText, atlasPath;
    if (!atlas.empty()) {
      atlasPath = atlas;
      if (!AssetManager_ReadFileBytes(&game->assetManager, atlas, &atlasText)) atlasText.clear();
    } else {
      for (const std::pmr::string& candidate : Skeleton_AtlasPathFor(file, Temp_Allocator())) {
        if (AssetManager_ReadFileBytes(&game->assetManager, candidate, &atlasText)) {
          atlasPath = candidate;
          break;
        }
        atlasText.clear();
      }
    }
    std::string folder = atlasPath.empty() ? std::string() : Path_Dir(atlasPath);
    Skeleton_LoadSpine(json, atlasText, Skel_LoadContext{game, folder}, &data);
  }
  if (!data) return fail(false);
  cache.emplace(std::move(key), Skel_CacheEntry{data, 1});
  return data;
}

void Skeleton_Release(Game* game, Skeleton_Data* data) {
  if (!data) return;
  auto& cache = skelCache();
  for (auto entry = cache.begin(); entry != cache.end(); ++entry) {
    if (entry->second.skeleton != data) continue;
    if (--entry->second.refCount <= 0) {
      Skeleton_DataDestroy(data, game ? &game->resourceManager : nullptr);
      cache.erase(entry);
    }
    return;
  }
}

int64_t Skeleton_CacheRefs(const Skeleton_Data* data) {
  for (const auto& [key, entry] : skelCache()) {
    if (entry.skeleton == data) return entry.refCount;
  }
  return 0;
}

// A failed load is reported once per game: the next game reports it again.
const Engine_Service SKELETONS_SERVICE{
    .name = "skeletons",
    .shutdown = [](Game*) { skelFailures().clear(); },
};
