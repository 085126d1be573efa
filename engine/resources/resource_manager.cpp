/*
 * Keeps textures by path with reference counts, together with the export atlas index that maps
 * project paths to regions of page textures. A texture is an atlas region sharing a page's GPU
 * texture, or a texture of its own made from a button prompt, an Aseprite file, a file on disk or
 * package bytes, tried in that order. Every record sits both in rm->textures and in the path
 * index; append_texture and remove_texture change the two together, and release checks membership
 * through the index. Atlas pages count their regions, uploading on first use and unloading with
 * the last release. A periodic poll reloads changed disk textures in place.
 */
#include "engine/base/numbers.h"
#include "engine/resources/resource_manager.h"


#include <algorithm>
#include <cctype>
#include <memory_resource>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include "engine/base/json.h"
#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "engine/project/tovek_package.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/sprites/aseprite_resource.h"
#include "engine/core/game.h"
#include "engine/core/services.h"

// Hooks that turn prompt and Aseprite paths into images; while null, loads of such paths fail.
ResourceImageProc Resource_PromptImage = nullptr;
ResourceImageProc Resource_AsepriteImage = nullptr;
// Monotonic time of the last change poll; Terminate resets it to 0, so the next poll runs at once.
int64_t textureCheck = 0;

// Textures by path. A path has at most two textures: an atlas region and a
// texture of its own (made by a standalone load while the region exists);
// they are kept in load order, which is their order in `textures`.
struct ResourceTextureIndex {
  absl::flat_hash_map<std::string, absl::InlinedVector<ResourceTexture*, 1>> byPath;
};

std::string_view Resource_FileName(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

// Disk textures are polled at most every half second.
constexpr int64_t RELOAD_INTERVAL_NS = 500'000'000;

bool is_aseprite_path(std::string_view path) {
  return Text_EndsWithFold(path, ".aseprite") || Text_EndsWithFold(path, ".ase");
}

ResourceTextureIndex* texture_index(ResourceManager* rm) {
  // Built on first use; every lookup treats a missing index as empty.
  if (!rm->index) rm->index = new ResourceTextureIndex();
  return rm->index;
}

// The first texture of the path in load order; with `standalone`, atlas
// regions are passed over.
ResourceTexture* find_by_path(ResourceManager* rm, std::string_view path, bool standalone) {
  if (!rm->index) return nullptr;
  auto it = rm->index->byPath.find(absl::string_view(path.data(), path.size()));
  if (it == rm->index->byPath.end()) return nullptr;
  for (ResourceTexture* t : it->second) {
    // A page above 0 marks an atlas region (its page index plus one); 0 marks a texture of its
    // own.
    if (standalone && t->page > 0) continue;
    return t;
  }
  return nullptr;
}

void append_texture(ResourceManager* rm, ResourceTexture* t) {
  rm->textures.push_back(t);
  // The list and the index grow together, so the index's vector for a path stays in load order.
  texture_index(rm)->byPath[t->path].push_back(t);
}

// Takes a texture out of the list (keeping the order of the rest) and the
// index; false when the manager does not hold it.
bool remove_texture(ResourceManager* rm, SharedTexture* texture) {
  if (!rm->index) return false;
  auto it = rm->index->byPath.find(texture->path);
  if (it == rm->index->byPath.end()) return false;
  auto& same = it->second;
  auto at = std::find(same.begin(), same.end(), texture);
  if (at == same.end()) return false;
  same.erase(at);
  // A path with no textures left leaves the map, so no entry holds an empty list.
  if (same.empty()) rm->index->byPath.erase(it);
  auto pos = std::find(rm->textures.begin(), rm->textures.end(), texture);
  if (pos != rm->textures.end()) rm->textures.erase(pos);
  return true;
}

// Lets release ignore pointers this manager does not hold.
bool holds_texture(ResourceManager* rm, SharedTexture* texture) {
  if (!rm->index) return false;
  auto it = rm->index->byPath.find(texture->path);
  return it != rm->index->byPath.end() && std::find(it->second.begin(), it->second.end(), texture) != it->second.end();
}

// Uploads an image; `opaque`, when given, tells whether no texel of it is
// transparent at all.
Texture2D upload_image(const Image& image, bool* opaque = nullptr) {
  if (opaque) *opaque = false;
  if (!IsWindowReady() || !image.data) return Texture2D{};
  Texture2D gpu = LoadTextureFromImage(image);
  // Opacity is scanned only once the upload has succeeded.
  if (opaque && gpu.id != 0) *opaque = Image_IsOpaque(image);
  return gpu;
}

// upload_image of an image the caller is done with, which goes afterwards.
Texture2D upload_and_unload(Image image, bool* opaque) {
  Texture2D gpu = upload_image(image, opaque);
  if (image.data) UnloadImage(image);
  return gpu;
}

constexpr int64_t MOD_TIME_UNKNOWN = -1;

// A texture of its own for a path: import settings applied, the file's time
// kept when the path names a file on disk (inspected here unless the caller
// already did), registered.
ResourceTexture* register_texture(ResourceManager* rm, std::string_view path, Texture2D gpu, bool opaque,
                                  int64_t modTime = MOD_TIME_UNKNOWN) {
  auto* t = new ResourceTexture();
  t->path = std::string(path);
  t->gpu = gpu;
  t->opaque = opaque;
  t->refs = 1;
  Texture_ApplyImport(&t->gpu, Texture_ImportFor(rm, path));
  // A path that is no file on disk gets time 0, which the change poll skips, so it is never
  // reloaded.
  if (modTime == MOD_TIME_UNKNOWN && !File_IsRegular(t->path, &modTime)) modTime = 0;
  t->modTime = modTime;
  append_texture(rm, t);
  return t;
}

// A region of the export atlas: shares the page's GPU texture, uploading the
// page on the first use of any of its regions.
ResourceTexture* load_atlas_region(ResourceManager* rm, std::string_view path, const Atlas_Entry& entry) {
  Atlas_Page& page = rm->atlas.pages[(size_t)entry.page];
  auto* t = new ResourceTexture();
  t->path = std::string(path);
  t->region = entry.rect;
  // Stored one-based so that 0 can mean standalone: atlas page 0 becomes 1, and release_atlas_page
  // subtracts it back.
  t->page = entry.page + 1;
  t->refs = 1;
  // The page counts each region whether or not its texture could be uploaded.
  ++page.refs;
  // Only the first region used while a window is open uploads the page; later regions share its
  // texture.
  if (page.texture.id == 0 && IsWindowReady()) {
    std::string bytes;
    if (resource_bytes(rm, page.file, &bytes)) {
      Image image = LoadImageFromMemory(".png", reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
      page.texture = upload_and_unload(image, nullptr);
      // Page textures always clamp and never get mipmaps, taking the filter the index gives the
      // page.
      Texture_ApplyImport(&page.texture, Texture_Import_Entry{page.file, page.filter, Texture_Wrap::Clamp, false});
    }
  }
  t->gpu = page.texture;
  append_texture(rm, t);
  return t;
}

void release_atlas_page(ResourceManager* rm, int64_t pageNumber) {
  Atlas_Index& atlas = rm->atlas;
  if (!atlas.ready || pageNumber < 1 || pageNumber > (int64_t)atlas.pages.size()) return;
  Atlas_Page& page = atlas.pages[(size_t)(pageNumber - 1)];
  if (--page.refs > 0) return;
  page.refs = 0;
  if (page.texture.id != 0 && IsWindowReady()) UnloadTexture(page.texture);
  page.texture = Texture2D{};
}

void free_aseprite(ResourceManager* rm) {
  // Each record goes with its document; holders are gone by now.
  for (auto& [path, res] : rm->aseprite.resources) ase_resource_free(res);
  rm->aseprite.resources.clear();
  rm->aseprite.failed.clear();
}

}  // namespace

// Deletes the records only; GPU textures are unloaded by ResourceManager_Terminate.
ResourceManager::~ResourceManager() {
  for (ResourceTexture* t : textures) delete t;
  textures.clear();
  delete index;
  index = nullptr;
}

void ResourceManager_Init(ResourceManager* rm) {
  if (!rm) return;
  rm->textures.clear();
  rm->loadTexture = LoadTexture_FilePath;
  rm->getTexture = GetTexture;
  rm->unloadTexture = UnloadTexture;
  rm->loadAudioSound = ResourceManager_LoadAudioSound;
  rm->getAudioSound = GetAudioSound;
  rm->unloadAudioSound = UnloadAudioSound;
  rm->loadAudioMusic = ResourceManager_LoadAudioMusic;
  rm->getAudioMusic = GetAudioMusic;
  rm->unloadAudioMusic = UnloadAudioMusic;
  Ase_BindTextureLoading();
}

void ResourceManager_Terminate(ResourceManager* rm) {
  if (!rm) return;
  bool window = IsWindowReady();
  for (ResourceTexture* t : rm->textures) {
    // Only textures of their own unload their GPU texture here; regions share page textures, which
    // Atlas_Unmount unloads below.
    if (t->page == 0 && t->gpu.id != 0 && window) UnloadTexture(t->gpu);
    delete t;
  }
  // Swapping with an empty vector also gives back the list's capacity.
  std::vector<ResourceTexture*>().swap(rm->textures);
  delete rm->index;
  rm->index = nullptr;
  free_aseprite(rm);
  Atlas_Unmount(&rm->atlas);
  ResourceManager_ReleaseAllAudio(rm);
  Asset_ImportsReset();
  Texture_ImportsSet({});
  textureCheck = 0;
}

// --- Textures --------------------------------------------------------------------

bool texture_load(ResourceManager* rm, std::string_view path, bool standalone, SharedTexture** out) {
  if (out) *out = nullptr;
  if (!rm || !out) return false;

  if (ResourceTexture* t = find_by_path(rm, path, standalone)) {
    ++t->refs;
    *out = t;
    return true;
  }

  Atlas_Entry entry;
  // The range check keeps an index entry naming a page that is not listed from indexing past
  // rm->atlas.pages; such a path falls through to a load of its own.
  if (!standalone && Atlas_Lookup(rm, path, &entry) && entry.page >= 0 &&
      entry.page < (int64_t)rm->atlas.pages.size()) {
    *out = load_atlas_region(rm, path, entry);
    return true;
  }

  Texture2D gpu{};
  bool opaque = false;
  int64_t modTime = MOD_TIME_UNKNOWN;
  if (path.starts_with("prompts:")) {
    Image image{};
    if (!Resource_PromptImage || !Resource_PromptImage(rm, path, &image)) {
      Log_Error("No button prompt %.*s", (int)path.size(), path.data());
      return false;
    }
    gpu = upload_and_unload(image, &opaque);
  } else if (is_aseprite_path(path)) {
    Image image{};
    if (!Resource_AsepriteImage) {
      Log_Error("Cannot load Aseprite file %.*s: no Aseprite reader in this build", (int)path.size(), path.data());
      return false;
    }
    if (!Resource_AsepriteImage(rm, path, &image)) return false;  // the reader has logged
    gpu = upload_and_unload(image, &opaque);
  } else if (File_IsRegular(std::string(path), &modTime)) {
    // With no window the texture is still registered with an empty GPU texture and the load
    // succeeds.
    if (IsWindowReady()) gpu = upload_and_unload(LoadImage(std::string(path).c_str()), &opaque);
  } else {
    modTime = 0;  // from the package: never reloaded
    std::string bytes;
    if (!resource_bytes(rm, path, &bytes)) {
      Log_Error("Texture not found: %.*s", (int)path.size(), path.data());
      return false;
    }
    if (IsWindowReady()) {
      std::string ext = Image_ExtFor(bytes, path);
      Image image =
          LoadImageFromMemory(ext.c_str(), reinterpret_cast<const unsigned char*>(bytes.data()), (int)bytes.size());
      gpu = upload_and_unload(image, &opaque);
    }
  }
  *out = register_texture(rm, path, gpu, opaque, modTime);
  return true;
}

bool LoadTexture_FilePath(ResourceManager* rm, std::string_view path, SharedTexture** out) {
  return texture_load(rm, path, false, out);
}

bool GetTexture(ResourceManager* rm, std::string_view name, SharedTexture** out) {
  if (out) *out = nullptr;
  if (!rm || !out || name.empty()) return false;
  for (ResourceTexture* t : rm->textures) {
    // Matches by file name alone; with two textures of one name in different folders, the first
    // loaded wins.
    if (t->fileName() == name) {
      ++t->refs;
      *out = t;
      return true;
    }
  }
  return false;
}

void UnloadTexture(ResourceManager* rm, std::string_view name) {
  if (!rm || name.empty()) return;
  for (ResourceTexture* t : rm->textures) {
    if (t->path == name || t->fileName() == name) {
      ResourceManager_ReleaseTexture(rm, t);
      return;
    }
  }
}

void ResourceManager_ReleaseTexture(ResourceManager* rm, SharedTexture* texture) {
  if (!rm || !texture || !holds_texture(rm, texture)) return;
  // The GPU side goes only with the last reference: a texture of its own unloads directly, a
  // region gives back its page.
  if (--texture->refs > 0) return;
  if (texture->page == 0) {
    if (texture->gpu.id != 0 && IsWindowReady()) UnloadTexture(texture->gpu);
  } else {
    release_atlas_page(rm, texture->page);
  }
  remove_texture(rm, texture);
  delete static_cast<ResourceTexture*>(texture);
}

// A texture already held for the path, region or not, is shared and `image` goes unused; the
// caller keeps `image` in every case.
SharedTexture* ResourceManager_TextureFromImage(ResourceManager* rm, std::string_view path, Image image) {
  if (!rm) return nullptr;
  if (ResourceTexture* t = find_by_path(rm, path, false)) {
    ++t->refs;
    return t;
  }
  bool opaque = false;
  Texture2D gpu = upload_image(image, &opaque);
  return register_texture(rm, path, gpu, opaque);
}

Texture_Import_Entry Texture_ImportFor(ResourceManager* rm, std::string_view path) {
  Texture_Import_Entry entry;
  entry.path = Asset_RelPath(rm, path);
  const Asset_Import* own = Asset_ImportGet(rm, path);
  // An asset's own import file takes precedence over the project's table; otherwise the first row
  // with the same relative path applies, else the entry's defaults.
  if (own->hasFile) {
    entry.filter = own->filter;
    entry.wrap = own->wrap;
    entry.mipmaps = own->mipmaps;
    return entry;
  }
  for (const Texture_Import_Entry& row : Texture_Imports()) {
    if (row.path == entry.path) {
      entry.filter = row.filter;
      entry.wrap = row.wrap;
      entry.mipmaps = row.mipmaps;
      break;
    }
  }
  return entry;
}

void Texture_ApplyImport(Texture2D* texture, const Texture_Import_Entry& entry) {
  if (!texture || texture->id == 0 || !IsWindowReady()) return;
  // Mipmaps are made only when the texture has none yet, so applying settings again does not
  // rebuild them.
  if ((entry.mipmaps || entry.filter == Texture_Filter::Trilinear) && texture->mipmaps <= 1) {
    GenTextureMipmaps(texture);
  }
  int filter = entry.filter == Texture_Filter::Trilinear  ? TEXTURE_FILTER_TRILINEAR
               : entry.filter == Texture_Filter::Bilinear ? TEXTURE_FILTER_BILINEAR
                                                          : TEXTURE_FILTER_POINT;
  SetTextureFilter(*texture, filter);
  SetTextureWrap(*texture, entry.wrap == Texture_Wrap::Clamp ? TEXTURE_WRAP_CLAMP : TEXTURE_WRAP_REPEAT);
}

bool resource_bytes(ResourceManager* rm, std::string_view path, std::string* out) {
  if (out) out->clear();
  // Without a mounted package nothing can be read, and the call gives false with `out` cleared.
  if (!rm || !out || !rm->package_) return false;
  // Package paths are project-relative.
  return TovekPackage_ReadFile(rm->package_, Asset_RelPath(rm, path), out);
}

void ResourceManager_CheckForChanges(ResourceManager* rm) {
  if (!rm || !IsWindowReady()) return;
  int64_t now = Time_MonotonicNs();
  // Polls closer than RELOAD_INTERVAL_NS return without looking at any file.
  if (now - textureCheck < RELOAD_INTERVAL_NS) return;
  textureCheck = now;

  Ase_CheckForChanges(rm);

  for (ResourceTexture* t : rm->textures) {
    // Skips package textures (time 0) and atlas regions, whose pages come from the package.
    if (t->modTime == 0 || t->page >= 1) continue;
    int64_t modTime = 0;
    if (!File_IsRegular(t->path, &modTime) || !File_ModTimeChanged(t->modTime, modTime)) continue;
    bool opaque = false;
    Image image{};
    if (is_aseprite_path(t->path)) {
      if (!Resource_AsepriteImage || !Resource_AsepriteImage(rm, t->path, &image)) image = Image{};
    } else {
      image = LoadImage(t->path.c_str());
    }
    const Texture2D fresh = upload_and_unload(image, &opaque);
    if (fresh.id == 0) continue;  // tried again at the next poll
    t->modTime = modTime;
    t->opaque = opaque;
    // The old GPU texture goes only after the new one uploaded, so a failed reload keeps the
    // texture in use.
    if (t->gpu.id != 0) UnloadTexture(t->gpu);
    t->gpu = fresh;
    Texture_ApplyImport(&t->gpu, Texture_ImportFor(rm, t->path));
    std::string_view name = t->fileName();
    Log_Info("Reloaded %.*s", (int)name.size(), name.data());
  }
}

// --- The export atlas ------------------------------------------------------------

bool Atlas_Parse(Atlas_Index* atlas, std::string_view text) {
  if (!atlas) return false;
  Atlas_Unmount(atlas);
  // Marked ready before parsing, so text that does not parse still leaves an index mounted with no
  // entries, in which Atlas_Lookup finds nothing.
  atlas->ready = true;
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  if (!root || root->kind != JsonKind::Object) return false;
  if (const JsonValue* pages = Json_Get(root, "pages"); pages && pages->kind == JsonKind::Array) {
    for (const JsonValue& p : *pages) {
      if (p.kind != JsonKind::Object) continue;
      Atlas_Page page;
      std::string_view file;
      if (Json_GetString(&p, "file", &file)) page.file = std::string(file);
      std::string_view filter;
      // An unknown filter name falls back to point filtering.
      if (Json_GetString(&p, "filter", &filter)) page.filter = Enum_ParseOr(filter, Texture_Filter::Point, Enum_Case::Snake);
      atlas->pages.push_back(std::move(page));
    }
  }
  if (const JsonValue* sprites = Json_Get(root, "sprites"); sprites && sprites->kind == JsonKind::Object) {
    for (uint32_t i = 0; i < sprites->count; ++i) {
      const JsonMember& m = sprites->Members()[i];
      if (m.value.kind != JsonKind::Object) continue;
      Atlas_Entry entry;
      double page = 0;
      // A page number outside [0, 1e9) leaves the entry's default page.
      if (Json_GetNumber(&m.value, "page", &page) && page >= 0 && page < 1e9) entry.page = (int64_t)page;
      const JsonValue* rect = Json_Get(&m.value, "rect");
      if (rect && rect->kind == JsonKind::Array && rect->count >= 4) {
        float r[4] = {0, 0, 0, 0};
        for (int k = 0; k < 4; ++k) {
          // Items that are not numbers stay 0.
          if (rect->Items()[k].IsNumber()) r[k] = Float_Narrow(rect->Items()[k].number);
        }
        entry.rect = Rectangle{r[0], r[1], r[2], r[3]};
      }
      // A key that repeats keeps its last entry.
      atlas->entries[std::string(m.key)] = entry;
    }
  }
  return true;
}

void Atlas_Unmount(Atlas_Index* atlas) {
  // An index never mounted, or already unmounted, is left as it is.
  if (!atlas || !atlas->ready) return;
  bool window = IsWindowReady();
  for (Atlas_Page& page : atlas->pages) {
    if (page.texture.id != 0 && window) UnloadTexture(page.texture);
  }
  atlas->pages.clear();
  atlas->entries.clear();
  atlas->ready = false;
}

bool Atlas_Lookup(const ResourceManager* rm, std::string_view path, Atlas_Entry* out) {
  if (!rm || !rm->atlas.ready || rm->atlas.entries.empty()) return false;
  // Entries are keyed by project-relative path, the form Atlas_Build writes.
  auto it = rm->atlas.entries.find(Asset_RelPath(rm, path));
  if (it == rm->atlas.entries.end()) return false;
  if (out) *out = it->second;
  return true;
}

// Binds the manager to the engine's start, shutdown and reload hooks; reload runs the throttled
// change poll.
const Engine_Service RESOURCES_SERVICE{
    .name = "resources",
    .start = [](Game* game) { ResourceManager_Init(&game->resourceManager); },
    .shutdown = [](Game* game) { ResourceManager_Terminate(&game->resourceManager); },
    .reload = [](Game* game) { ResourceManager_CheckForChanges(&game->resourceManager); },
};
