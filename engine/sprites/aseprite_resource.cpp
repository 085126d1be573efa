/*
 * Keeps one parsed Aseprite document per path in the manager's map, shared by a reference count.
 * ResourceManager_LoadAseprite either hands out the cached entry with one more reference or reads
 * and parses the file. Ase_ReleaseResource drops the entry from the map and frees it, with its
 * sheet textures, when the last reference goes. Paths that fail to load are remembered with the
 * modification time seen then, and are not read again until Ase_CheckForChanges sees that time
 * change. The same check re-parses changed files in place and bumps each resource's version, which
 * Ase_ResourceSheet compares to decide when to rebuild its cached frame sheet textures.
 */
#include "engine/sprites/aseprite_resource.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/base/text_case.h"
#include "engine/osx/files.h"
#include "engine/resources/resource_manager.h"

namespace {

// Larger sheets are not built: they could not be uploaded anyway.
constexpr int64_t SHEET_MAX_BYTES = int64_t{1} << 30;

// The bytes of a file on disk, else of the manager's package.
bool aseprite_bytes(ResourceManager* rm, std::string_view path, std::string* out) {
  // A file on disk takes precedence over the package; with a null manager, a path that is not on
  // disk yields false.
  std::string p(path);
  if (File_IsRegular(p)) return File_ReadAll(p, out);
  return rm && resource_bytes(rm, path, out);
}

void unload_sheet(Ase_Sheet* sheet) {
  // The texture is unloaded only when it has an id and a window exists; otherwise only the field
  // is reset.
  if (sheet->texture.id != 0 && IsWindowReady()) UnloadTexture(sheet->texture);
  sheet->texture = Texture2D{};
}

// Sets the flag of every layer named in a comma-separated list.
void apply_list(const Ase_Document* doc, std::string_view list, bool value, std::span<bool> flags) {
  // Each entry is compared exactly against every layer name, so a name shared by several layers
  // sets all of them and an unknown name changes nothing.
  Ase_ForEachName(list, [&](std::string_view entry) {
    for (int64_t i = 0; i < doc->layers.count; ++i)
      if (doc->layers[i].name == entry) flags[(size_t)i] = value;
  });
}

// Whether a list holds nothing but commas and white space.
bool blank_list(std::string_view list) {
  bool blank = true;
  // Ase_ForEachName skips blank entries, so the callback runs only for a real name; " , ," stays
  // blank.
  Ase_ForEachName(list, [&](std::string_view) { blank = false; });
  return blank;
}

// The Aseprite side of texture loading: frame 0 of the file.
bool aseprite_texture_image(ResourceManager* rm, std::string_view path, Image* out) {
  // Loading goes through the manager, so the file is cached and counted like any other user;
  // releasing right after copying frame 0 frees the document unless someone else holds it.
  Ase_Resource* res = ResourceManager_LoadAseprite(rm, path);
  if (!res) return false;
  *out = Ase_FrameImage(res->doc, nullptr);
  Ase_ReleaseResource(res);
  return true;
}

}  // namespace

void Ase_BindTextureLoading() { Resource_AsepriteImage = aseprite_texture_image; }

void ase_resource_free(Ase_Resource* res) {
  if (!res) return;
  // Each sheet was allocated by Ase_ResourceSheet and owns its texture, so both go here before the
  // document.
  for (Ase_Sheet* sheet : res->sheets) {
    unload_sheet(sheet);
    delete sheet;
  }
  Ase_Destroy(res->doc);
  delete res;
}

void Ase_ReleaseResource(Ase_Resource* res) {
  if (!res) return;
  --res->refs;
  // The resource stays alive and registered until the count reaches zero.
  if (res->refs > 0) return;
  if (res->owner) {
    auto it = res->owner->resources.find(res->path);
    // Erased only if the map entry for this path is still this object, so a different resource
    // stored under the same path is left in place.
    if (it != res->owner->resources.end() && it->second == res) res->owner->resources.erase(it);
  }
  ase_resource_free(res);
}

Ase_Resource* ResourceManager_LoadAseprite(ResourceManager* rm, std::string_view path) {
  if (!rm) return nullptr;
  std::string key(path);
  auto& map = rm->aseprite.resources;
  if (auto it = map.find(key); it != map.end()) {
    // A cache hit costs one more reference, which the caller must balance with
    // Ase_ReleaseResource.
    ++it->second->refs;
    return it->second;
  }
  if (rm->aseprite.failed.contains(key)) return nullptr;  // reported already; the change check retries it
  int64_t modTime = 0;
  // A modification time of 0 stands for "no regular file on disk", for example a path served only
  // from the package; Ase_CheckForChanges never hot-reloads such resources.
  if (!File_IsRegular(key, &modTime)) modTime = 0;
  std::string bytes;
  if (!aseprite_bytes(rm, path, &bytes)) {
    // The time recorded here is what Ase_CheckForChanges compares against to decide when to let
    // the path through again.
    rm->aseprite.failed[key] = modTime;
    Log_Error("Aseprite file not found: %s", key.c_str());
    return nullptr;
  }
  Ase_Load_Result loaded = Ase_Load(bytes);
  if (!loaded.doc) {
    rm->aseprite.failed[key] = modTime;
    Log_Error("Can't read the Aseprite file %s: %s", key.c_str(), loaded.error.c_str());
    return nullptr;
  }
  auto* res = new Ase_Resource();
  res->path = key;
  // The resource takes ownership of the document and frees it with Ase_Destroy in
  // ase_resource_free.
  res->doc = loaded.doc.release();
  res->refs = 1;
  res->modTime = modTime;
  res->owner = &rm->aseprite;
  map[res->path] = res;
  return res;
}

void Ase_CheckForChanges(ResourceManager* rm) {
  if (!rm) return;
  // A failed path that appeared or changed is loaded again by its next user.
  std::erase_if(rm->aseprite.failed, [](const auto& entry) {
    int64_t modTime = 0;
    if (!File_IsRegular(entry.first, &modTime)) modTime = 0;
    return modTime != entry.second;
  });
  for (auto& [path, res] : rm->aseprite.resources) {
    if (res->modTime == 0) continue;
    int64_t modTime = 0;
    // Only a strictly newer time triggers a reload; a missing file or an older time leaves the
    // resource as it is.
    if (!File_IsRegular(res->path, &modTime) || modTime <= res->modTime) continue;
    std::string bytes;
    // Reloads read straight from disk, never from the package.
    if (!File_ReadAll(res->path, &bytes)) continue;
    Ase_Load_Result loaded = Ase_Load(bytes);
    if (!loaded.doc) continue;  // tried again at the next check
    // The old document is destroyed only after the new one parsed, so a failed parse keeps it;
    // pointers into the old document are invalid after this.
    Ase_Destroy(res->doc);
    res->doc = loaded.doc.release();
    res->modTime = modTime;
    // The version bump makes Ase_ResourceSheet treat every existing sheet of this resource as
    // stale.
    ++res->version;
    Log_Info("Reloaded %s", res->path.c_str());
  }
}

int64_t Ase_SheetColumns(int64_t frames) {
  // For 5 frames, c goes 1 (1 < 5), 2 (4 < 5), 3 (9 ≥ 5), giving 3; 0 frames count as 1 and give
  // 1.
  int64_t n = std::max<int64_t>(frames, 1), c = 1;
  while (c * c < n) ++c;
  return c;
}

std::span<bool> Ase_LayerOverrides(const Ase_Document* doc, std::string_view hide, std::string_view show,
                                   std::pmr::memory_resource* memory) {
  // An empty span means no overrides, and it is returned when neither list names anything or the
  // document has no layers.
  if (!doc || (blank_list(hide) && blank_list(show)) || doc->layers.count == 0) return {};
  // Memory comes from the caller's resource and is not returned here.
  auto* flags = static_cast<bool*>(memory->allocate((size_t)doc->layers.count, alignof(bool)));
  std::span<bool> out(flags, (size_t)doc->layers.count);
  // Each flag starts from the layer's own visible bit in the file.
  for (int64_t i = 0; i < doc->layers.count; ++i) out[(size_t)i] = doc->layers[i].flags & ASE_LAYER_VISIBLE;
  apply_list(doc, hide, false, out);
  // Show is applied after hide, so a layer named in both lists ends up visible.
  apply_list(doc, show, true, out);
  return out;
}

Image Ase_SheetImage(const Ase_Document* doc, std::string_view hide, std::string_view show, int64_t* cols) {
  if (cols) *cols = 1;
  if (!doc || doc->width <= 0 || doc->height <= 0) return Image{};
  int64_t frames = doc->frames.count;
  int64_t c = Ase_SheetColumns(frames);
  // Rows round up: 5 frames with c = 3 give (5 + 2) / 3 = 2 rows.
  int64_t rows = (std::max<int64_t>(frames, 1) + c - 1) / c;
  int64_t w = doc->width * c, h = doc->height * rows;
  // The image is refused when its RGBA bytes exceed the sheet limit or a side does not fit the int
  // that raylib takes.
  if (w * h * 4 > SHEET_MAX_BYTES || w > INT32_MAX || h > INT32_MAX) return Image{};
  Image image = GenImageColor((int)w, (int)h, BLANK);
  if (!image.data) return Image{};
  // cols becomes c only after the image exists, so a failed build leaves it at 1.
  if (cols) *cols = c;
  std::span<bool> flags = Ase_LayerOverrides(doc, hide, show, Temp_Allocator());
  Ase_Render_Options options{flags, false};
  std::vector<uint32_t> frame((size_t)(doc->width * doc->height));
  auto* pixels = static_cast<uint32_t*>(image.data);
  for (int64_t k = 0; k < frames; ++k) {
    // The scratch frame is cleared each time because render_children composes onto what is already
    // there.
    std::fill(frame.begin(), frame.end(), 0);
    render_children(doc, k, -1, frame.data(), &options);
    // Frame k goes to column k % c and row k / c; with c = 3, frame 4 lands at column 1, row 1.
    int64_t x = (k % c) * doc->width, y = (k / c) * doc->height;
    for (int64_t row = 0; row < doc->height; ++row)
      std::memcpy(pixels + (y + row) * w + x, frame.data() + row * doc->width, (size_t)doc->width * 4);
  }
  return image;
}

Ase_Sheet* Ase_ResourceSheet(Ase_Resource* res, std::string_view hide, std::string_view show) {
  if (!res || !res->doc) return nullptr;
  std::string key;
  key.reserve(hide.size() + show.size() + 1);
  // The key is the exact text "hide|show", so "a,b" and "b,a" are cached as separate sheets.
  key.append(hide).append("|").append(show);
  Ase_Sheet* sheet = nullptr;
  for (Ase_Sheet* s : res->sheets) {
    if (s->key == key) {
      sheet = s;
      break;
    }
  }
  // A sheet is reused only when it was built for the current document version and its texture is
  // live.
  if (sheet && sheet->version == res->version && sheet->texture.id != 0) return sheet;
  if (!IsWindowReady()) return nullptr;
  int64_t cols = 1;
  Image image = Ase_SheetImage(res->doc, hide, show, &cols);
  // When the build fails, an existing stale sheet is left unchanged.
  if (!image.data) return nullptr;
  if (!sheet) {
    sheet = new Ase_Sheet();
    sheet->key = key;
    res->sheets.push_back(sheet);
  } else {
    // The existing object is kept and only its texture replaced, so pointers handed out earlier
    // still refer to it.
    unload_sheet(sheet);
  }
  sheet->texture = LoadTextureFromImage(image);
  // Point filtering keeps pixels unblended when the sheet is scaled.
  SetTextureFilter(sheet->texture, TEXTURE_FILTER_POINT);
  sheet->cols = cols;
  sheet->version = res->version;
  UnloadImage(image);
  // A sheet whose upload failed stays in the list with id 0, so the next call tries to build it
  // again.
  return sheet->texture.id != 0 ? sheet : nullptr;
}

Image Ase_FrameImage(const Ase_Document* doc, const Ase_Render_Options* options) {
  if (!doc || doc->width <= 0 || doc->height <= 0) return Image{};
  Image image = GenImageColor((int)doc->width, (int)doc->height, BLANK);
  // With no frames the image stays fully transparent.
  if (image.data && doc->frames.count > 0)
    render_children(doc, 0, -1, static_cast<uint32_t*>(image.data), options);
  return image;
}

Image Ase_LoadFileImage(std::string_view path) {
  std::string bytes;
  if (!File_ReadAll(std::string(path), &bytes)) return Image{};
  Ase_Load_Result loaded = Ase_Load(bytes);
  if (!loaded.doc) return Image{};
  // `loaded` keeps ownership of the document, so it goes away when this function returns; nothing
  // here touches the manager's cache.
  return Ase_FrameImage(loaded.doc.get(), nullptr);
}
