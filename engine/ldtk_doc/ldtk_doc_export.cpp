/*
 * Writes the document's external exports into the folder given by Ldtk_Doc_ExternalDir: PNG images
 * for each level or layer, followed by calls to the simplified and Tiled exporters. Each folder
 * that make_export_dir creates gets a marker file (LDTK_EXPORT_MARKER). ldtk_export_remove_dir
 * deletes a folder only when that marker is present, so an unmarked folder of the same name is
 * refused rather than emptied. Problems do not stop a run: they are collected as messages in
 * result.errors, and each file written adds one to result.count. Tileset and background pictures
 * are loaded once per path through an Ldtk_ImageCache.
 */
#include "engine/ldtk_doc/ldtk_doc_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/osx/files.h"
#include "engine/resources/png_encode.h"
#include "lib/text/paths.h"

namespace fs = std::filesystem;

namespace {

// Falls back when the key is missing or holds another kind.
bool root_bool(const Ldtk_Doc* doc, std::string_view key, bool fallback) {
  const LdtkJson* v = LdtkJson_Get(doc->root, key);
  return v && v->kind == LdtkJson_Kind::Bool ? v->boolean : fallback;
}

std::string_view root_text(const Ldtk_Doc* doc, std::string_view key, std::string_view fallback) {
  const LdtkJson* v = LdtkJson_Get(doc->root, key);
  return v && v->kind == LdtkJson_Kind::String ? v->text : fallback;
}

// Uses symlink_status, so a link to a directory does not count as a directory.
bool is_dir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec));
}

// An export folder is a real directory holding the marker as a regular file, not as a link.
bool is_export_dir(const std::string& path) {
  std::error_code ec;
  return is_dir(path) && fs::is_regular_file(fs::symlink_status(Path_Join(path, LDTK_EXPORT_MARKER), ec));
}

// IntGrid layers count only when they have a tileset, whose auto tiles are drawn.
bool has_tiles_to_draw(const Ldtk_LayerDefCache* def) {
  return def && (def->type == LdtkLayerType::Tiles || def->type == LdtkLayerType::AutoLayer ||
                 (def->type == LdtkLayerType::IntGrid && def->tilesetDefUid >= 0));
}

void replace_all(std::string* text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // expanded again.
  for (size_t at = text->find(from); at != std::string::npos; at = text->find(from, at + to.size())) {
    text->replace(at, from.size(), to);
  }
}

// At least 1×1 and fully transparent, so a zero or negative size still gives a valid image.
Image blank(int64_t w, int64_t h) {
  return GenImageColor((int)std::max<int64_t>(1, w), (int)std::max<int64_t>(1, h), BLANK);
}

void draw_over(Image* dst, const Image& src) {
  ImageDraw(dst, src, Rectangle{0, 0, (float)src.width, (float)src.height},
            Rectangle{0, 0, (float)src.width, (float)src.height}, WHITE);
}

// Draws one opaque pixel per cell in that IntGrid value's colour. Cells holding 0 or an undefined
// value stay transparent.
Image intgrid_image(const Ldtk_Doc* doc, const Ldtk_DocLayer& layer) {
  Image image = blank(layer.cWid, layer.cHei);
  const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, layer);
  const absl::flat_hash_map<int64_t, size_t> values =
      def ? ldtk_export_value_index(*def) : absl::flat_hash_map<int64_t, size_t>();
  for (int64_t y = 0; y < layer.cHei; ++y) {
    for (int64_t x = 0; x < layer.cWid; ++x) {
      const int32_t v = layer.intGrid[(size_t)(y * layer.cWid + x)];
      if (!v || !def) continue;
      const auto found = values.find(v);
      if (found == values.end()) continue;
      const Color color = def->intGridValues[found->second].color;
      ImageDrawPixel(&image, (int)x, (int)y, Color{color.r, color.g, color.b, 255});
    }
  }
  return image;
}

}  // namespace

void Ldtk_ImageCache_Destroy(Ldtk_ImageCache* cache) {
  for (auto& [path, image] : cache->images) {
    // Skips images that failed to load; their entries are cached with null data.
    if (image.data) UnloadImage(image);
  }
  cache->images.clear();
}

absl::flat_hash_map<int64_t, size_t> ldtk_export_value_index(const Ldtk_LayerDefCache& def) {
  absl::flat_hash_map<int64_t, size_t> out;
  out.reserve(def.intGridValues.size());
  // try_emplace keeps the first index when two entries share a value.
  for (size_t i = 0; i < def.intGridValues.size(); ++i) out.try_emplace(def.intGridValues[i].value, i);
  return out;
}

bool ldtk_export_name_ok(std::string_view name) {
  // Rejects ".", "..", slashes, backslashes, control characters and DEL, so the name stays a
  // single path component inside its folder.
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (c == '/' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

void export_err(Ldtk_ExportResult* result, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char buffer[1024];
  // Messages longer than the 1024-byte buffer are cut short by vsnprintf.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  result->errors.emplace_back(buffer);
}

bool ldtk_export_write(Ldtk_ExportResult* result, const std::string& path, std::string_view text) {
  std::string error;
  // The writer's error text is dropped; only the path goes into the message. The count grows only
  // on success.
  if (!File_WriteAtomic(path, text, &error)) {
    export_err(result, "Could not write %s", path.c_str());
    return false;
  }
  ++result->count;
  return true;
}

void ldtk_export_remove_dir(const std::string& folder) {
  if (!is_export_dir(folder)) return;
  std::error_code ec;
  fs::remove_all(folder, ec);  // removes links inside, never their targets
}

static bool make_export_dir(const std::string& folder, Ldtk_ExportResult* result) {
  std::error_code ec;
  // An existing non-directory, such as a file or a link, is refused. A missing folder is created,
  // and then the marker is written into it.
  if (!is_dir(folder)) {
    if (fs::exists(fs::symlink_status(folder, ec))) {
      export_err(result, "Could not write %s", folder.c_str());
      return false;
    }
    fs::create_directories(folder, ec);
    std::string error;
    File_WriteAtomic(Path_Join(folder, LDTK_EXPORT_MARKER), "", &error);
  }
  // The second check also refuses an existing directory without the marker, and it catches a
  // failed create or a marker that could not be written.
  if (!is_export_dir(folder)) {
    export_err(result, "Could not write %s", folder.c_str());
    return false;
  }
  return true;
}

bool init_dir(const std::string& folder, std::string_view extension, Ldtk_ExportResult* result) {
  if (!make_export_dir(folder, result)) return false;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink(ec) || entry.is_directory(ec)) continue;
    // Removes only files ending in `extension` directly inside the folder. Links, subfolders and
    // other files stay.
    if (name.size() >= extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
      fs::remove(entry.path(), ec);
    }
  }
  return true;
}

bool ldtk_export_fresh_dir(const std::string& folder, Ldtk_ExportResult* result) {
  // Deletes a marked folder with everything in it, then makes it again, empty.
  ldtk_export_remove_dir(folder);
  return make_export_dir(folder, result);
}

void write_png(Ldtk_ExportResult* result, const Image& image, const std::string& folder, std::string_view name) {
  const std::string path = Path_Join(folder, std::string(name) + ".png");
  if (!ldtk_export_name_ok(name)) {
    export_err(result, "Could not write %s", path.c_str());
    return;
  }
  std::string png;
  // Only RGBA8 images with pixel data are encoded. Any other image, or a failed encode, is
  // reported and nothing is written.
  if (image.format == PIXELFORMAT_UNCOMPRESSED_R8G8B8A8 && image.data) {
    png = Png_EncodeRgba((const uint8_t*)image.data, image.width, image.height, false);
  }
  if (png.empty()) {
    export_err(result, "Could not write %s", path.c_str());
    return;
  }
  ldtk_export_write(result, path, png);
}

// Paths are relative to doc->dir. A failed or missing load is cached with null data, so the file
// is not tried again, and nil is returned for it. Loaded images are converted to RGBA8.
const Image* cache_get(const Ldtk_Doc* doc, Ldtk_ImageCache* cache, std::string_view path) {
  if (path.empty()) return nullptr;
  auto it = cache->images.find(path);
  if (it == cache->images.end()) {
    Image image{};
    const std::string full = Path_Join(doc->dir, path);
    std::error_code ec;
    if (fs::is_regular_file(full, ec)) {
      image = LoadImage(full.c_str());
      if (image.data) ImageFormat(&image, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8);
    }
    it = cache->images.emplace(std::string(path), image).first;
  }
  return it->second.data ? &it->second : nullptr;
}

void draw_tile(Image* destination, const Image& tileset, int64_t sx, int64_t sy, int64_t size, int64_t dx, int64_t dy,
               double alpha, uint8_t flips) {
  // Alpha is rounded to 0..255 (0.5 becomes 128), and a tile that is fully transparent is skipped.
  const int a = (int)std::clamp(alpha * 255 + 0.5, 0.0, 255.0);
  if (a == 0) return;
  const Color tint{255, 255, 255, (unsigned char)a};
  const Rectangle dst{(float)dx, (float)dy, (float)size, (float)size};
  if (!flips) {
    ImageDraw(destination, tileset, Rectangle{(float)sx, (float)sy, (float)size, (float)size}, dst, tint);
    return;
  }
  // Bit 1 flips horizontally and bit 2 vertically. A flipped tile is drawn from a temporary copy,
  // which is freed afterwards.
  Image tile = ImageFromImage(tileset, Rectangle{(float)sx, (float)sy, (float)size, (float)size});
  if (flips & 1) ImageFlipHorizontal(&tile);
  if (flips & 2) ImageFlipVertical(&tile);
  ImageDraw(destination, tile, Rectangle{0, 0, (float)tile.width, (float)tile.height}, dst, tint);
  UnloadImage(tile);
}

// Writes decimal values separated by commas, with no comma after the last one. The reserve assumes
// about four characters per cell.
void csv_append(std::string* out, std::span<const uint32_t> cells) {
  out->reserve(out->size() + cells.size() * 4);
  char digits[16];
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i) out->push_back(',');
    out->append(digits, std::to_chars(digits, digits + sizeof digits, cells[i]).ptr);
  }
}

std::string csv_string(int64_t width, int64_t height, const std::map<int64_t, uint32_t>& cells) {
  // A width×height grid of zeros. A negative area gives an empty grid, and cells outside the grid
  // are dropped.
  std::vector<uint32_t> dense((size_t)std::max<int64_t>(0, width * height), 0);
  for (const auto& [cell, value] : cells) {
    if (cell >= 0 && (size_t)cell < dense.size()) dense[(size_t)cell] = value;
  }
  std::string out;
  csv_append(&out, dense);
  return out;
}

std::string Ldtk_Doc_PngFileName(const Ldtk_Doc* doc, std::string_view pattern, int64_t level, int64_t layerUid,
                                 std::string_view suffix) {
  // The pattern comes from the argument, else the root "pngFilePattern", else a default chosen by
  // the image export mode.
  std::string text(pattern.empty() ? root_text(doc, "pngFilePattern", "") : pattern);
  if (text.empty()) {
    text = root_text(doc, "imageExportMode", "") == "OneImagePerLevel" ? "%level_name" : "%level_name__%layer_name";
  }
  // `level` must be a valid index into doc->levels.
  const Ldtk_DocLevel& lv = doc->levels[(size_t)level];
  replace_all(&text, "%level_name", ldtk_text(lv.level, "identifier"));
  std::string world = "World";
  if (!LdtkJson_Arr(doc->root, "worlds").empty()) {
    const LdtkJson* owner = ldtk_world_owner(doc, lv.world);
    world = std::string(ldtk_text(owner, "identifier", "World"));
  }
  replace_all(&text, "%world", world);
  int64_t index = 0;
  // %level_idx counts the earlier levels of the same world. The third level of its world gives
  // "0002".
  for (int64_t l = 0; l < level; ++l) index += doc->levels[(size_t)l].world == lv.world ? 1 : 0;
  char number[32];
  std::snprintf(number, sizeof number, "%04lld", (long long)index);
  replace_all(&text, "%level_idx", number);
  std::string layerName;
  int64_t layerIdx = 0;
  // %layer_idx counts the non-entity layer definitions before this one. An unknown uid gives an
  // empty name and the count of all non-entity definitions.
  for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
    if (def.uid == layerUid) {
      layerName = std::string(def.identifier);
      break;
    }
    if (def.type != LdtkLayerType::Entities) ++layerIdx;
  }
  replace_all(&text, "%layer_name", layerName);
  std::snprintf(number, sizeof number, "%02lld", (long long)layerIdx);
  replace_all(&text, "%layer_idx", number);
  // For example, with the default pattern, level "Level_0", layer "Ground" and suffix "int", the
  // name is "Level_0__Ground-int".
  if (!suffix.empty()) text += "-" + std::string(suffix);
  return text;
}

Image Ldtk_Doc_RenderLayer(Ldtk_Doc* doc, int64_t level, int64_t layer, Ldtk_ImageCache* cache) {
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  Image image = blank(size.x, size.y);
  const Ldtk_DocLayer& record = doc->levels[(size_t)level].layers[(size_t)layer];
  const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, record);
  const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(doc, &record);
  const Image* source = tileset ? cache_get(doc, cache, tileset->relPath) : nullptr;
  // Without a definition or a loaded tileset image, the result is a transparent image of the
  // level's size.
  if (!def || !source) return image;
  // Each tile is shifted by the instance's total pixel offset, and its alpha is multiplied by the
  // layer's display opacity.
  const int64_t ox = ldtk_int(record.instance, "__pxTotalOffsetX", 0), oy = ldtk_int(record.instance, "__pxTotalOffsetY", 0);
  auto draw = [&](const Ldtk_DocTile& tile) {
    draw_tile(&image, *source, tile.src[0], tile.src[1], tileset->tileGridSize, tile.px[0] + ox, tile.px[1] + oy,
              tile.a * def->displayOpacity, tile.f);
  };
  for (const Ldtk_DocTile& tile : record.autoTiles) draw(tile);
  // Grid tiles are drawn after auto tiles, so they end up on top.
  for (const Ldtk_DocTile& tile : record.gridTiles) draw(tile);
  return image;
}

Image Ldtk_Doc_RenderLevelBg(Ldtk_Doc* doc, int64_t level, Ldtk_ImageCache* cache, bool withImage) {
  const LdtkJson* object = doc->levels[(size_t)level].level;
  const LdtkJson* bg = LdtkJson_Get(object, "__bgColor");
  const std::string_view text =
      bg && bg->kind == LdtkJson_Kind::String ? bg->text : root_text(doc, "defaultLevelBgColor", "#696A79");
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  Image image = GenImageColor((int)std::max<int64_t>(1, size.x), (int)std::max<int64_t>(1, size.y),
                              Ldtk_ParseHexColor(text, BLACK));
  const Image* picture = withImage ? cache_get(doc, cache, ldtk_text(object, "bgRelPath")) : nullptr;
  if (!picture) return image;
  int pos = 2;
  const std::string_view posName = ldtk_text(object, "bgPos", "Cover");
  // An unknown position name keeps index 2. Index 3 stretches each axis on its own, 2 scales both
  // axes by the larger ratio, 1 by the smaller ratio, and 0 and 4 keep scale 1.
  for (int i = 0; i < 5; ++i) pos = LDTK_BG_POS_NAMES[i] == posName ? i : pos;
  const double px = ldtk_num(object, "bgPivotX", 0.5), py = ldtk_num(object, "bgPivotY", 0.5);
  const double lx = image.width, ly = image.height, ix = std::max(1, picture->width), iy = std::max(1, picture->height);
  double sx = 1, sy = 1;
  if (pos == 3) {
    sx = lx / ix;
    sy = ly / iy;
  } else if (pos == 2) {
    sx = sy = std::max(lx / ix, ly / iy);
  } else if (pos == 1) {
    sx = sy = std::min(lx / ix, ly / iy);
  }
  // ux and uy are the part of the picture that is shown, capped at its size; the pivot picks both
  // where that part is taken from and where it lands. For a 200×100 level and a 100×100 picture at
  // index 2: s=2, ux=100, uy=50, the source y is 25 at pivot 0.5, and the destination is 200×100
  // at 0,0.
  const double ux = std::min(lx / sx, ix), uy = std::min(ly / sy, iy);
  const Rectangle part{(float)(px * (ix - ux)), (float)(py * (iy - uy)), (float)ux, (float)uy};
  if (pos != 4) {
    ImageDraw(&image, *picture, part,
              Rectangle{(float)std::trunc(px * (lx - ux * sx)), (float)std::trunc(py * (ly - uy * sy)), (float)(ux * sx),
                        (float)(uy * sy)},
              WHITE);
  } else if (ux >= 1 && uy >= 1) {
    // The start is moved back by whole tiles so that the tiling follows the pivot. With lx=100,
    // ux=30 and px=0.5: floor(-100/30)=-4, so -120+100=-20, times 0.5 gives -10.
    const double x0 = (std::floor(-lx / ux) * ux + lx) * px, y0 = (std::floor(-ly / uy) * uy + ly) * py;
    for (double y = y0; y < ly; y += uy) {
      for (double x = x0; x < lx; x += ux) ImageDraw(&image, *picture, part, Rectangle{(float)x, (float)y, (float)ux, (float)uy}, WHITE);
    }
  }
  return image;
}

namespace {

// Writes a PNG unless another image of this run already took the name.
struct PngWriter {
  Ldtk_ExportResult* result;
  std::set<std::string> written;
  void Write(const Image& image, const std::string& folder, const std::string& name) {
    const std::string path = Path_Join(folder, name + ".png");
    // A second image aiming at the same path is reported, and the first one written stays.
    if (!written.insert(path).second) {
      export_err(result, "Two images are named %s: only the first was written", path.c_str());
      return;
    }
    write_png(result, image, folder, name);
  }
};

void export_images(Ldtk_Doc* doc, Ldtk_ExportResult* result, const std::string& base, bool simplified,
                   std::string_view mode) {
  // A simplified export writes one subfolder per level under "simplified", after deleting and
  // recreating the whole folder. Otherwise "png" keeps its other files, and only the old PNGs are
  // deleted.
  const std::string folder = Path_Join(base, simplified ? "simplified" : "png");
  if (simplified ? !ldtk_export_fresh_dir(folder, result) : !init_dir(folder, ".png", result)) return;
  const bool withBg = root_bool(doc, "exportLevelBg", true);
  Ldtk_ImageCache cache;
  PngWriter png{result, {}};
  for (size_t l = 0; l < doc->levels.size(); ++l) {
    const int64_t level = (int64_t)l;
    const std::string name(ldtk_text(doc->levels[l].level, "identifier"));
    const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
    // A level larger than the limit on either side is reported and gets no images.
    if (size.x > LDTK_EXPORT_MAX_SIDE || size.y > LDTK_EXPORT_MAX_SIDE) {
      export_err(result, "Level %s is larger than %lld px a side: no images were made for it", name.c_str(),
                 (long long)LDTK_EXPORT_MAX_SIDE);
      continue;
    }
    std::string out = folder;
    if (simplified) {
      out = Path_Join(folder, name);
      // The level name becomes a folder name, so it is checked first.
      if (!ldtk_export_name_ok(name)) {
        export_err(result, "Could not write %s", out.c_str());
        continue;
      }
      std::error_code ec;
      fs::create_directories(out, ec);
    }
    const std::vector<Ldtk_DocLayer>::size_type count = doc->levels[l].layers.size();
    if (mode == "OneImagePerLevel") {
      Image image = withBg ? Ldtk_Doc_RenderLevelBg(doc, level, &cache, true) : blank(size.x, size.y);
      // Layers are drawn from last to first, so layer 0 ends up on top.
      for (size_t k = count; k-- > 0;) {
        if (!has_tiles_to_draw(Ldtk_Doc_RecordDef(doc, doc->levels[l].layers[k]))) continue;
        Image layer = Ldtk_Doc_RenderLayer(doc, level, (int64_t)k, &cache);
        draw_over(&image, layer);
        UnloadImage(layer);
      }
      // The first layer definition only fills the pattern's layer fields; the image holds every
      // layer.
      const int64_t first = doc->layerDefs.empty() ? -1 : doc->layerDefs[0].uid;
      png.Write(image, out, Ldtk_Doc_PngFileName(doc, "", level, first, ""));
      UnloadImage(image);
    } else if (mode == "OneImagePerLayer" || mode == "LayersAndLevels") {
      if (withBg) {
        Image bg = Ldtk_Doc_RenderLevelBg(doc, level, &cache, true);
        png.Write(bg, out, simplified ? "_bg" : name + "_bg");
        UnloadImage(bg);
      }
      std::map<size_t, Image> layers;
      for (size_t k = 0; k < count; ++k) {
        const Ldtk_DocLayer& record = doc->levels[l].layers[k];
        const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, record);
        if (!def) continue;
        // A simplified export names files by layer name alone, because each level has its own
        // folder.
        const std::string file = Ldtk_Doc_PngFileName(doc, simplified ? "%layer_name" : "", level, def->uid, "");
        if (has_tiles_to_draw(def)) {
          // Rendered layers are kept for the composite and unloaded after the level is done.
          layers[k] = Ldtk_Doc_RenderLayer(doc, level, (int64_t)k, &cache);
          png.Write(layers[k], out, file);
        }
        // An IntGrid layer also gets a value map, named with the "int" suffix.
        if (def->type == LdtkLayerType::IntGrid) {
          Image grid = intgrid_image(doc, record);
          png.Write(grid, out, Ldtk_Doc_PngFileName(doc, simplified ? "%layer_name" : "", level, def->uid, "int"));
          UnloadImage(grid);
        }
      }
      if (mode == "LayersAndLevels") {
        // The composite uses the background colour without the picture (withImage false).
        Image merged = withBg ? Ldtk_Doc_RenderLevelBg(doc, level, &cache, false) : blank(size.x, size.y);
        // Goes through the layers by descending index, so lower layers end on top, as in the
        // single-image mode.
        for (auto it = layers.rbegin(); it != layers.rend(); ++it) draw_over(&merged, it->second);
        png.Write(merged, out, simplified ? "_composite" : name);
        UnloadImage(merged);
      }
      for (auto& [k, image] : layers) UnloadImage(image);
    }
  }
  Ldtk_ImageCache_Destroy(&cache);
}

// One problem per tileset and layer whose tiles cannot be drawn because the
// tileset's image file is not there: the images and maps are written
// without them.
void report_missing_tileset_images(Ldtk_Doc* doc, Ldtk_ExportResult* result) {
  std::set<std::pair<int64_t, int64_t>> told;  // (tileset uid, layer definition uid)
  std::map<std::string, bool, std::less<>> present;
  for (const Ldtk_DocLevel& level : doc->levels) {
    for (const Ldtk_DocLayer& record : level.layers) {
      const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc, record);
      // Skips layers with nothing to draw, so a missing picture that no tile uses is not reported.
      if (!has_tiles_to_draw(def) || (record.autoTiles.empty() && record.gridTiles.empty())) continue;
      const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(doc, &record);
      if (!tileset || tileset->relPath.empty()) continue;
      auto it = present.find(tileset->relPath);
      if (it == present.end()) {
        std::error_code ec;
        it = present.emplace(std::string(tileset->relPath), fs::is_regular_file(Path_Join(doc->dir, tileset->relPath), ec))
                 .first;
      }
      // A present file, or a pair that was already reported, adds no message.
      if (it->second || !told.emplace(tileset->uid, def->uid).second) continue;
      export_err(result, "Tileset %s: its image %s is missing, so layer %s is exported without its tiles",
                 std::string(tileset->identifier).c_str(), std::string(tileset->relPath).c_str(),
                 std::string(def->identifier).c_str());
    }
  }
}

}  // namespace

Ldtk_ExportResult Ldtk_Doc_RunExports(Ldtk_Doc* doc) {
  Ldtk_ExportResult result;
  const bool simplified = root_bool(doc, "simplifiedExport", false);
  // A simplified export forces "LayersAndLevels" whatever the image mode says.
  const std::string mode(simplified ? "LayersAndLevels" : root_text(doc, "imageExportMode", "None"));
  const std::string base = Ldtk_Doc_ExternalDir(doc);
  // Missing tileset pictures are reported only when images or a Tiled export will be written.
  if (mode != "None" || root_bool(doc, "exportTiled", false)) report_missing_tileset_images(doc, &result);
  if (mode == "None") {
    ldtk_export_remove_dir(Path_Join(base, "png"));
  } else {
    export_images(doc, &result, base, simplified, mode);
    // After a simplified image export, any earlier "png" folder is deleted.
    if (simplified) ldtk_export_remove_dir(Path_Join(base, "png"));
  }
  Ldtk_Doc_ExportSimplified(doc, &result);
  if (root_bool(doc, "exportTiled", false)) {
    Ldtk_Doc_ExportTiled(doc, &result);
  } else {
    // With the Tiled export off, an earlier marked "tiled" folder is deleted.
    ldtk_export_remove_dir(Path_Join(base, "tiled"));
  }
  std::error_code ec;
  // The base folder is removed when the run leaves it as an empty directory.
  if (is_dir(base) && fs::is_empty(base, ec)) fs::remove(base, ec);
  return result;
}
