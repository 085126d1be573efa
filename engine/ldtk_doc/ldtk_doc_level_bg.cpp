/*
 * Edits a level's background colour and image and keeps the cached "__bgColor" and "__bgPos"
 * values up to date. Each setter writes to the level's project entry and, when there is one, to
 * the external file's object. It then flags the change through entry->dirty or Ldtk_Doc_Mark. An
 * image change runs ldtk_update_bg_pos, which measures the file with bg_image_size, turns the
 * "bgPos" text into a mode with Ldtk_BgPosIndex and gets the placement from Ldtk_BgPlace. It
 * stores the result as number arrays built by bg_numbers.
 */
#include "engine/ldtk_doc/ldtk_doc_level_bg.h"

#include <raylib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/base/text_case.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/osx/files.h"

namespace {

// found stays false when the file cannot be opened, is too short or cannot be decoded; w and h are
// then 0.
struct BgSize {
  bool found = false;
  int64_t w = 0, h = 0;
};

// Joins four bytes most-significant first, as PNG stores its sizes: bytes 00 00 01 00 give 256.
uint32_t bg_be32(const unsigned char* p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// The extension test is case-insensitive, so ".PNG" also takes the header path.
BgSize bg_image_size(const std::string& path) {
  BgSize size;
  if (Text_Lower(path).ends_with(".png")) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return size;
    unsigned char header[24];
    const size_t read = std::fread(header, 1, sizeof(header), file);
    std::fclose(file);
    // Width and height sit at offsets 16 and 20, after the 8-byte signature and the IHDR chunk's
    // length and type.
    if (read == sizeof(header) && header[1] == 'P' && header[2] == 'N' && header[3] == 'G') {
      size = {true, bg_be32(header + 16), bg_be32(header + 20)};
    }
    return size;
  }
  // Other formats are fully decoded, and only regular files are handed to LoadImage.
  if (!File_IsRegular(path)) return size;
  Image image = LoadImage(path.c_str());
  if (image.data) size = {true, image.width, image.height};
  // The pixels are only needed for the size, so they are freed straight away.
  UnloadImage(image);
  return size;
}

// Makes a JSON array of float nodes in the given allocator, keeping the order of `values`.
LdtkJson* bg_numbers(std::initializer_list<double> values, std::pmr::memory_resource* allocator) {
  LdtkJson* array = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  for (double v : values) array->items.push_back(LdtkJson_NewFloat(v, allocator), array->allocator);
  return array;
}

}  // namespace

// `level` indexes doc->levels without a range check.
void Ldtk_Doc_SetLevelBgColor(Ldtk_Doc* doc, int64_t level, std::string_view color) {
  Ldtk_DocLevel* entry = &doc->levels[(size_t)level];
  std::pmr::memory_resource* allocator = &doc->allocator;
  // An empty colour falls back to the project's "defaultLevelBgColor", or "#696A79" when the
  // project has none.
  const std::string_view effect = color.empty() ? ldtk_text(doc->root, "defaultLevelBgColor", "#696A79") : color;
  for (LdtkJson* object : {entry->level, entry->external}) {
    if (!object) continue;
    if (color.empty()) {
      LdtkJson_SetNull(object, "bgColor", allocator);
    } else {
      LdtkJson_SetStr(object, "bgColor", color, allocator);
    }
    LdtkJson_SetStr(object, "__bgColor", effect, allocator);
  }
  entry->dirty = true;
  Ldtk_Doc_Mark(doc);
}

// `level` is not range-checked; the mode rule is applied to each written object on its own.
void Ldtk_Doc_SetLevelBg(Ldtk_Doc* doc, int64_t level, std::string_view path) {
  Ldtk_DocLevel* entry = &doc->levels[(size_t)level];
  std::pmr::memory_resource* allocator = &doc->allocator;
  for (LdtkJson* object : {entry->level, entry->external}) {
    if (!object) continue;
    if (path.empty()) {
      LdtkJson_Set(object, "bgRelPath", LdtkJson_New(LdtkJson_Kind::Null, allocator), allocator);
      LdtkJson_Set(object, "bgPos", LdtkJson_New(LdtkJson_Kind::Null, allocator), allocator);
      continue;
    }
    const bool had = !ldtk_text(object, "bgRelPath").empty();
    LdtkJson_Set(object, "bgRelPath", jstr(path, allocator), allocator);
    // A replaced image keeps its mode, so "Contain" stays "Contain" when the path changes; a first
    // image, or an empty mode, becomes "Cover".
    if (!had || ldtk_text(object, "bgPos").empty()) LdtkJson_Set(object, "bgPos", jstr("Cover", allocator), allocator);
  }
  // Also runs after clearing, so "__bgPos" turns null and the level is flagged dirty there.
  ldtk_update_bg_pos(doc, level);
  Ldtk_Doc_Mark(doc);
}

size_t Ldtk_BgPosIndex(std::string_view name) {
  const auto found = std::find(std::begin(LDTK_BG_POS_NAMES), std::end(LDTK_BG_POS_NAMES), name);
  // Index 2 is "Cover" in LDTK_BG_POS_NAMES.
  return found == std::end(LDTK_BG_POS_NAMES) ? 2 : (size_t)(found - std::begin(LDTK_BG_POS_NAMES));
}

// Cover (2), image 100x50, level 200x200, pivot 0.5: rx=2, ry=4, scale 4; crop 25,0,50,50;
// top-left 0,0. Contain (1) on the same input gives scale 2, crop 0,0,100,50 and top-left 0,50.
Ldtk_BgPlacement Ldtk_BgPlace(size_t mode, double pivotX, double pivotY, double iw, double ih, double w, double h) {
  Ldtk_BgPlacement place;
  double sx = 1, sy = 1;
  const double rx = w / iw, ry = h / ih;
  switch (mode) {
    // rx is NaN only for 0/0, and then ry decides alone.
    case 1: sx = sy = std::isnan(rx) ? ry : std::min(rx, ry); break;
    case 2: sx = sy = std::isnan(rx) ? ry : std::max(rx, ry); break;
    case 3:
      sx = rx;
      sy = ry;
      break;
    default: break;
  }
  // The visible part is the level size in image pixels, capped at the whole image.
  const double cw = std::min(w / sx, iw), ch = std::min(h / sy, ih);
  place.scale[0] = sx;
  place.scale[1] = sy;
  place.crop[0] = (iw - cw) * pivotX;
  place.crop[1] = (ih - ch) * pivotY;
  place.crop[2] = cw;
  place.crop[3] = ch;
  // The cast drops the fraction toward zero, so -12.5 becomes -12.
  place.topLeft[0] = (double)(int64_t)((w - sx * cw) * pivotX);
  place.topLeft[1] = (double)(int64_t)((h - sy * ch) * pivotY);
  return place;
}

// Source, mode and pivots (0.5 when absent) are read from the project entry only, and the same
// result is written to both objects.
void ldtk_update_bg_pos(Ldtk_Doc* doc, int64_t level) {
  Ldtk_DocLevel* entry = &doc->levels[(size_t)level];
  std::pmr::memory_resource* allocator = &doc->allocator;
  const std::string_view rel = ldtk_text(entry->level, "bgRelPath");
  const BgSize image = rel.empty() ? BgSize{} : bg_image_size(Path_Join(doc->dir, rel));
  const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, level);
  for (LdtkJson* object : {entry->level, entry->external}) {
    if (!object) continue;
    if (!image.found) {
      LdtkJson_SetNull(object, "__bgPos", allocator);
      continue;
    }
    // Clamping to 1 keeps the ratios in Ldtk_BgPlace finite when a header reports a size of 0.
    const double iw = (double)std::max<int64_t>(1, image.w), ih = (double)std::max<int64_t>(1, image.h);
    const Ldtk_BgPlacement place =
        Ldtk_BgPlace(Ldtk_BgPosIndex(ldtk_text(entry->level, "bgPos")), ldtk_num(entry->level, "bgPivotX", 0.5),
                     ldtk_num(entry->level, "bgPivotY", 0.5), iw, ih, (double)size.x, (double)size.y);
    // Each object gets its own new node, so the entry and the external object never share one.
    LdtkJson* pos = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    jadd(pos, "topLeftPx", bg_numbers({place.topLeft[0], place.topLeft[1]}, allocator), allocator);
    jadd(pos, "scale", bg_numbers({place.scale[0], place.scale[1]}, allocator), allocator);
    jadd(pos, "cropRect", bg_numbers({place.crop[0], place.crop[1], place.crop[2], place.crop[3]}, allocator), allocator);
    LdtkJson_Set(object, "__bgPos", pos, allocator);
  }
  entry->dirty = true;
}
