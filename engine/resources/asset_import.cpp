/*
 * Reads, caches, writes and lists per-asset import settings files, and re-encodes images as QOI
 * for export. Asset_ImportGet keys a process-wide cache by project-relative path, finds the
 * settings text on disk or in the package, and parses it once into a record that the deque keeps
 * at a fixed address. Asset_ImportSave evicts every matching key before writing or deleting the
 * file, so the next get reads the new settings. Listing walks a folder for settings files, and the
 * export step loads each image that asks for compression and encodes it in memory. The texture
 * import table is a separate global vector that is replaced whole.
 */
#include "engine/resources/asset_import.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory_resource>

#include <absl/container/flat_hash_map.h>

#include <qoi.h>  // raylib's bundled encoder (compiled into the raylib library)

#include "engine/base/json.h"
#include "engine/base/numbers.h"
#include "engine/base/json_writer.h"
#include "engine/osx/osx.h"
#include "engine/resources/resource_manager.h"
#include "engine/osx/files.h"

namespace {

// Parsed settings by project-relative path. Records never move, so pointers
// handed out stay valid until the cache is reset.
struct ImportCache {
  std::deque<Asset_Import> records;
  absl::flat_hash_map<std::string, Asset_Import*> byPath;
};

ImportCache* imports = nullptr;
std::vector<Texture_Import_Entry> textureImports;

constexpr std::string_view IMPORT_SUFFIX = ".import.json";

std::string_view project_dir(const ResourceManager* rm) {
  if (!rm) return {};
  std::string_view dir = rm->projectDir;
  while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
  return dir;
}

// A number truncated toward zero, saturating at the ends of int64.
int64_t truncate_number(const JsonValue& v) {
  // Integers pass unchanged; floats such as 2.9 and -2.9 give 2 and -2.
  return v.kind == JsonKind::Integer ? v.integer : Float_ToInt64Saturated(v.number);
}

// One "slice" pair: an array of at least two elements; a non-number element
// counts 0. Anything else gives (0, 0).
void read_pair(const JsonValue* slice, std::string_view key, int64_t out[2]) {
  out[0] = out[1] = 0;
  const JsonValue* v = Json_Get(slice, key);
  if (!v || v->kind != JsonKind::Array || v->count < 2) return;
  for (int i = 0; i < 2; ++i) {
    const JsonValue& e = v->Items()[i];
    out[i] = e.IsNumber() ? truncate_number(e) : 0;
  }
}

// True when every field matches a value-initialised Asset_Import; hasFile is not compared, so a
// record read from a file can still count as default.
bool is_default(const Asset_Import& r) {
  for (int i = 0; i < 2; ++i) {
    if (r.grid[i] || r.margin[i] || r.spacing[i]) return false;
  }
  return r.filter == Texture_Filter::Point && r.wrap == Texture_Wrap::Repeat && !r.mipmaps && !r.atlas &&
         !r.compress && r.gain_db == 0 && r.bus.empty();
}

// The text of an asset's settings file: beside the asset on disk (also tried
// under the project folder for a relative path), else from the package.
bool import_bytes(ResourceManager* rm, std::string_view path, std::string* text) {
  // Example: "art/hero.png" tries "art/hero.png.import.json", then that name joined under the
  // project folder when it does not already start with it, and finally the package under the
  // unjoined name.
  std::string candidate = std::string(path) + std::string(IMPORT_SUFFIX);
  bool onDisk = File_IsRegular(candidate);
  std::string_view dir = project_dir(rm);
  if (!onDisk && !dir.empty() && !std::string_view(candidate).starts_with(dir)) {
    std::string inProject = Path_Join(dir, candidate);
    if (File_IsRegular(inProject)) {
      candidate = std::move(inProject);
      onDisk = true;
    }
  }
  if (onDisk) return File_ReadAll(candidate, text);
  return resource_bytes(rm, candidate, text);
}

}  // namespace

std::string Asset_RelPath(const ResourceManager* rm, std::string_view path) {
  std::string_view dir = project_dir(rm);
  // The "/" check keeps a sibling such as "/proj2/a.png" from being cut against "/proj"; a path
  // equal to the folder, or to the folder plus "/", comes back whole.
  if (!dir.empty() && path.size() > dir.size() + 1 && path.starts_with(dir) && path[dir.size()] == '/') {
    return std::string(path.substr(dir.size() + 1));
  }
  return std::string(path);
}

Asset_Import* Asset_ImportGet(ResourceManager* rm, std::string_view path) {
  if (!imports) {
    imports = new ImportCache();
    imports->byPath.reserve(64);
  }
  std::string key = Asset_RelPath(rm, path);
  // Missing settings are cached too: a failed read still stores a default record, so each key asks
  // the file system once.
  if (auto it = imports->byPath.find(key); it != imports->byPath.end()) return it->second;
  // The record is added before parsing, and the deque never moves it, so the pointer stays valid
  // as more assets are cached.
  Asset_Import* record = &imports->records.emplace_back();
  std::string text;
  if (import_bytes(rm, path, &text)) Asset_ImportParse(text, record);
  imports->byPath.emplace(std::move(key), record);
  return record;
}

void Asset_ImportParse(std::string_view text, Asset_Import* record) {
  if (!record) return;
  // The parsed tree lives in this buffer and is freed on return; the only string kept, bus, is
  // copied into the record.
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* root = Json_Parse(text, &memory);
  if (!root || root->kind != JsonKind::Object) return;
  record->hasFile = true;

  std::string_view s;
  if (Json_GetString(root, "filter", &s)) {
    record->filter = Enum_ParseOr(s, Texture_Filter::Point, Enum_Case::Snake);
  }
  if (Json_GetString(root, "wrap", &s)) record->wrap = Enum_ParseOr(s, Texture_Wrap::Repeat, Enum_Case::Snake);
  Json_GetBool(root, "mipmaps", &record->mipmaps);
  if (const JsonValue* slice = Json_Get(root, "slice"); slice && slice->kind == JsonKind::Object) {
    read_pair(slice, "grid", record->grid);
    read_pair(slice, "margin", record->margin);
    read_pair(slice, "spacing", record->spacing);
    // Negative grid counts become 0; margin and spacing keep their sign.
    for (int64_t& g : record->grid) g = g < 0 ? 0 : g;
  }
  Json_GetBool(root, "atlas", &record->atlas);
  // Only "qoi" turns compression on; any other string turns it off.
  if (Json_GetString(root, "compress", &s)) record->compress = s == "qoi";
  double gain = 0;
  // NaN is ignored; other values clamp, e.g. -100 becomes -60 and 30 becomes 24.
  if (Json_GetNumber(root, "gain_db", &gain) && !std::isnan(gain)) {
    record->gain_db = gain < -60 ? -60.0f : gain > 24 ? 24.0f : (float)gain;
  }
  if (Json_GetString(root, "bus", &s)) record->bus = std::string(s);
}

std::string Asset_ImportToJSON(const Asset_Import& r) {
  std::string out = "{";
  bool first = true;
  // Writes a comma only between entries, then a newline, a two-space indent and the quoted key; an
  // all-default record comes out as "{" followed by "\n}\n".
  auto key = [&](std::string_view name) {
    out += first ? "\n  " : ",\n  ";
    first = false;
    out += '"';
    out += name;
    out += "\": ";
  };
  if (r.filter != Texture_Filter::Point) {
    key("filter");
    Json_String(&out, r.filter == Texture_Filter::Trilinear ? "trilinear" : "bilinear");
  }
  if (r.wrap == Texture_Wrap::Clamp) {
    key("wrap");
    out += "\"clamp\"";
  }
  if (r.mipmaps) {
    key("mipmaps");
    out += "true";
  }
  bool slice = false;
  // The slice object is written with all three pairs once any one value is non-zero, since reading
  // a pair that is absent gives 0 anyway.
  for (int i = 0; i < 2; ++i) slice = slice || r.grid[i] || r.margin[i] || r.spacing[i];
  if (slice) {
    key("slice");
    char buffer[256];
    // 256 bytes hold the fixed text plus six int64 values of at most 20 characters each.
    std::snprintf(buffer, sizeof buffer,
                  "{\"grid\": [%lld, %lld], \"margin\": [%lld, %lld], \"spacing\": [%lld, %lld]}",
                  (long long)r.grid[0], (long long)r.grid[1], (long long)r.margin[0], (long long)r.margin[1],
                  (long long)r.spacing[0], (long long)r.spacing[1]);
    out += buffer;
  }
  if (r.atlas) {
    key("atlas");
    out += "true";
  }
  if (r.compress) {
    key("compress");
    out += "\"qoi\"";
  }
  if (r.gain_db != 0) {
    key("gain_db");
    char buffer[64];
    // One decimal, e.g. -6 is written as "-6.0".
    std::snprintf(buffer, sizeof buffer, "%.1f", (double)r.gain_db);
    out += buffer;
  }
  if (!r.bus.empty()) {
    key("bus");
    Json_String(&out, r.bus);
  }
  out += "\n}\n";
  return out;
}

bool Asset_ImportSave(std::string_view assetPath, const Asset_Import& record, std::string* error) {
  // Drop the cached settings of this asset, whichever key it was cached under
  // (the path itself, or its project-relative tail).
  if (imports) {
    // The key may be the relative tail while the caller passes a full path, so every key is
    // compared: "art/a.png" matches "/proj/art/a.png" through the "/" before the tail.
    for (auto it = imports->byPath.begin(); it != imports->byPath.end();) {
      const std::string& key = it->first;
      bool same = key == assetPath || (assetPath.size() > key.size() && assetPath.ends_with(key) &&
                                       assetPath[assetPath.size() - key.size() - 1] == '/');
      if (same) imports->byPath.erase(it++);
      else ++it;
    }
  }
  std::string file = std::string(assetPath) + std::string(IMPORT_SUFFIX);
  // A default record is stored as no file at all, so a file that is already missing (ENOENT) is
  // not an error.
  if (is_default(record)) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      if (error) *error = "cannot delete " + file + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  return File_WriteAtomic(file, Asset_ImportToJSON(record), error);
}

void Asset_ImportsReset() {
  delete imports;
  imports = nullptr;
}

size_t Asset_ImportsCached() { return imports ? imports->byPath.size() : 0; }

void Texture_ImportsSet(std::span<const Texture_Import_Entry> rows) {
  if (rows.empty()) {
    // Swapping with an empty vector frees the storage instead of only clearing it.
    std::vector<Texture_Import_Entry>().swap(textureImports);
    return;
  }
  textureImports.assign(rows.begin(), rows.end());
}

const std::vector<Texture_Import_Entry>& Texture_Imports() { return textureImports; }

std::string Image_ExtFor(std::string_view bytes, std::string_view path) {
  // QOI data begins with "qoif", so such bytes decode as QOI whatever extension the path has.
  if (bytes.starts_with("qoif")) return ".qoi";
  std::string_view name = Resource_FileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string(".png") : std::string(name.substr(dot));
}

bool Image_EncodeQOI(const Image& image, std::string* out) {
  if (!out || !image.data || image.width <= 0 || image.height <= 0) return false;
  Image pixels = image;
  bool converted = false;
  // Other formats are copied and converted to 8-bit RGBA, since the encoder takes 3- or 4-channel
  // bytes; only that copy is unloaded below, never the caller's image.
  if (image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8 && image.format != PIXELFORMAT_UNCOMPRESSED_R8G8B8A8) {
    pixels = ImageCopy(image);
    ImageFormat(&pixels, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    converted = true;
  }
  bool ok = false;
  if (pixels.data && pixels.mipmaps >= 1) {
    qoi_desc desc{(unsigned)pixels.width, (unsigned)pixels.height,
                  (unsigned char)(pixels.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8 ? 3 : 4), QOI_SRGB};
    int size = 0;
    void* data = qoi_encode(pixels.data, &desc, &size);
    if (data && size > 0) {
      out->assign(static_cast<const char*>(data), (size_t)size);
      ok = true;
    }
    std::free(data);  // the encoder allocates with malloc
  }
  if (converted) UnloadImage(pixels);
  return ok;
}

std::vector<Asset_Imported> Asset_ListImported(const std::string& dir, TovekPackage_Filter filter, void* filterData) {
  std::vector<Asset_Imported> out;
  std::error_code ec;
  // An absolute root lets lexically_relative work for a relative dir; when it cannot be made the
  // list is empty.
  std::filesystem::path root = std::filesystem::absolute(dir, ec);
  if (ec) return out;
  for (const std::string& file : walk_files(root.string())) {
    if (file.size() < IMPORT_SUFFIX.size() || !std::string_view(file).ends_with(IMPORT_SUFFIX)) continue;
    std::string asset = file.substr(0, file.size() - IMPORT_SUFFIX.size());
    std::filesystem::path rel = std::filesystem::path(asset).lexically_relative(root);
    // Settings files that resolve outside the root, or to an empty relative path, are skipped.
    if (rel.empty() || rel.native().starts_with("..")) continue;
    std::string packagePath = rel.generic_string();
    for (char& c : packagePath) c = c == '\\' ? '/' : c;
    if (filter && !filter(packagePath, filterData)) continue;
    std::string text;
    // An unreadable settings file leaves its asset out of the list.
    if (!File_ReadAll(file, &text)) continue;
    Asset_Imported item{std::move(asset), std::move(packagePath), {}};
    Asset_ImportParse(text, &item.settings);
    out.push_back(std::move(item));
  }
  return out;
}

int64_t Asset_ExportOverrides(const std::string& dir, TovekPackage_ExtraFiles* extraFiles, TovekPackage_Filter filter,
                              void* filterData) {
  if (!extraFiles) return 0;
  int64_t added = 0;
  for (const Asset_Imported& item : Asset_ListImported(dir, filter, filterData)) {
    // Only assets with compress set are handled, and a package path that extraFiles already holds
    // keeps the caller's bytes.
    if (!item.settings.compress || extraFiles->count(item.packagePath)) continue;
    // Encoded in memory: no temporary file another user could plant or read.
    Image image = LoadImage(item.path.c_str());
    std::string bytes;
    // An image that fails to load or to encode is skipped and not counted.
    bool encoded = image.data && Image_EncodeQOI(image, &bytes);
    if (image.data) UnloadImage(image);
    if (!encoded) continue;
    (*extraFiles)[item.packagePath] = std::move(bytes);
    ++added;
  }
  return added;
}
