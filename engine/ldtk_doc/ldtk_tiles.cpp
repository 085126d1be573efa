/*
 * Reads and edits the per-tile JSON kept in a tileset's cached definition object: its
 * "customData", "enumTags" and "savedSelections" arrays, plus the tileset fields of a layer
 * instance. Each entry point first looks up the tileset object through tiles_json, and returns
 * early or answers empty when there is none. Writers build new JSON from the document's allocator
 * and insert tile ids in ascending order where they add them. They call Ldtk_Doc_Mark after a
 * change, and custom data edits also refresh the definition caches. SetTileAnimation rebuilds the
 * custom data text with ldtk_custom_data_set_lines and stores it through SetTileCustomData.
 */
#include "engine/ldtk_doc/ldtk_tiles.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/text_case.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_rules.h"

namespace {

// Null for a negative uid, a uid with no cache, or cached JSON that is not an object; every caller
// treats null as nothing to read or edit.
LdtkJson* tiles_json(const Ldtk_Doc* doc, int64_t tileset) {
  if (tileset < 0) return nullptr;
  const Ldtk_TilesetCache* cache = Ldtk_Doc_Tileset(doc, tileset);
  return cache && cache->json && cache->json->kind == LdtkJson_Kind::Object ? cache->json : nullptr;
}

// The array under the key, made (in place of another kind) when missing.
LdtkJson* tiles_array(Ldtk_Doc* doc, LdtkJson* object, std::string_view key) {
  LdtkJson* array = LdtkJson_Get(object, key);
  if (array && array->kind == LdtkJson_Kind::Array) return array;
  array = LdtkJson_New(LdtkJson_Kind::Array, &doc->allocator);
  LdtkJson_Set(object, key, array, &doc->allocator);
  return array;
}

bool tiles_number(const LdtkJson* node, int64_t* out) {
  if (!node || node->kind != LdtkJson_Kind::Number) return false;
  *out = (int64_t)node->number;
  return true;
}

// The tile id of a "customData" entry; false when it has none.
bool tiles_entry_id(const LdtkJson* entry, int64_t* out) { return tiles_number(LdtkJson_Get(entry, "tileId"), out); }

// Linear scan; items that are not numbers are skipped, and a null or non-array list holds nothing.
bool tiles_holds(const LdtkJson* ids, int64_t tile) {
  if (!ids || ids->kind != LdtkJson_Kind::Array) return false;
  for (const LdtkJson* id : ids->items) {
    int64_t value = 0;
    if (tiles_number(id, &value) && value == tile) return true;
  }
  return false;
}

// Whether an "enumTags" entry is the one of the enum value.
bool tiles_is_value(const LdtkJson* tag, std::string_view value) {
  const LdtkJson* id = LdtkJson_Get(tag, "enumValueId");
  return id && id->kind == LdtkJson_Kind::String && id->text == value;
}

// The key of a custom data line ("key=value" or "key: value"); empty without
// a separator.
std::string_view tiles_line_key(std::string_view line) {
  // The first '=' or ':' splits the line, so "  anim = 1,2" gives "anim" and "fps: 8" gives "fps".
  line = Text_Trim(line);
  const size_t sep = line.find_first_of("=:");
  return sep == std::string_view::npos ? std::string_view() : Text_Trim(line.substr(0, sep));
}

}  // namespace

std::string_view Ldtk_Doc_TileCustomData(const Ldtk_Doc* doc, int64_t tileset, int64_t tile) {
  // The first entry whose tileId matches wins; the returned view points into that entry's JSON and
  // stays valid only until the entry is rewritten.
  for (const LdtkJson* entry : LdtkJson_Arr(tiles_json(doc, tileset), "customData")) {
    int64_t id = 0;
    if (tiles_entry_id(entry, &id) && id == tile) return ldtk_text(entry, "data");
  }
  return {};
}

void Ldtk_Doc_SetTileCustomData(Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::string_view text) {
  LdtkJson* json = tiles_json(doc, tileset);
  if (!json) return;
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson* data = tiles_array(doc, json, "customData");
  // Both indexes start at the array size, meaning "no match" and "append". "before" keeps the
  // first entry with a larger id, so a sorted array stays sorted: for ids 2, 5, 9 and tile 6 it
  // becomes 2, and the new entry lands between 5 and 9.
  size_t found = data->items.size(), before = data->items.size();
  for (size_t i = 0; i < data->items.size(); ++i) {
    int64_t id = 0;
    // Entries without a numeric tileId are skipped and do not affect the insertion point.
    if (!tiles_entry_id(data->items[i], &id)) continue;
    if (id == tile) {
      found = i;
      break;
    }
    if (id > tile && before == data->items.size()) before = i;
  }
  if (found < data->items.size()) {
    if (text.empty()) {
      data->items.erase(data->items.begin() + (ptrdiff_t)found);
    } else {
      LdtkJson_SetStr(data->items[found], "data", text, allocator);
    }
  } else {
    // An empty text for a tile with no entry changes nothing, so the caches are not refreshed and
    // the document is not marked.
    if (text.empty()) return;
    LdtkJson* entry = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    jadd(entry, "tileId", LdtkJson_NewInt(tile, allocator), allocator);
    jadd(entry, "data", jstr(text, allocator), allocator);
    data->items.insert(data->items.begin() + (ptrdiff_t)before, entry, data->allocator);
  }
  // Refresh runs after every change here (update, removal or insertion), before the document is
  // marked.
  Ldtk_Doc_RefreshDefs(doc);
  Ldtk_Doc_Mark(doc);
}

// Keeps lines in order. The first "anim" or "fps" line is replaced in place by key=value, or
// dropped when the value is empty, and later lines with the same key are dropped. For example,
// "solid\nfps=4\nanim=1,2\nfps=6" with anim "3,4" and fps "" gives "solid\nanim=3,4".
std::string ldtk_custom_data_set_lines(std::string_view text, std::string_view anim, std::string_view fps) {
  const std::string_view keys[2] = {"anim", "fps"};
  const std::string_view values[2] = {anim, fps};
  bool met[2] = {false, false};
  std::vector<std::string> lines;
  while (!text.empty()) {
    const size_t feed = text.find('\n');
    std::string_view line = text.substr(0, feed);
    // A last line without '\n' is still read, and a trailing '\n' ends the loop without producing
    // an empty line.
    text = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string_view key = tiles_line_key(line);
    int which = key == keys[0] ? 0 : key == keys[1] ? 1 : -1;
    if (which >= 0) {
      if (!met[which] && !values[which].empty()) lines.push_back(std::string(keys[which]) + "=" + std::string(values[which]));
      met[which] = true;
      continue;
    }
    // Blank lines are dropped; other lines keep their spacing, and only a trailing '\r' is
    // removed, so CRLF text comes out with '\n' separators.
    if (!Text_Trim(line).empty()) lines.emplace_back(line);
  }
  for (int which = 0; which < 2; ++which) {
    // A key never seen in the text is appended at the end, "anim" before "fps", when its value is
    // non-empty.
    if (!met[which] && !values[which].empty()) lines.push_back(std::string(keys[which]) + "=" + std::string(values[which]));
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are joined with '\n' and the result has no trailing newline.
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Frames {3, 4, 5} give "3,4,5". Fewer than 2 frames leave both strings empty, which removes both
// lines. If the rewritten text is then empty, SetTileCustomData removes the tile's entry.
void Ldtk_Doc_SetTileAnimation(Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::span<const int32_t> frames, float fps) {
  if (!tiles_json(doc, tileset)) return;
  std::string anim, rate;
  if (frames.size() >= 2) {
    for (size_t i = 0; i < frames.size(); ++i) {
      if (i) anim += ',';
      anim += std::to_string(frames[i]);
    }
    // The general format writes 12.5 as "12.5" and 12 as "12"; a rate of 0 or less, or exactly 8,
    // leaves "fps" empty and removes its line.
    if (fps > 0 && fps != 8) {
      char buffer[32];
      const auto result = std::to_chars(buffer, buffer + sizeof(buffer), fps, std::chars_format::general);
      rate.assign(buffer, result.ptr);
    }
  }
  // Copied into a std::string because the view points into the JSON that the following call
  // rewrites.
  const std::string current(Ldtk_Doc_TileCustomData(doc, tileset, tile));
  Ldtk_Doc_SetTileCustomData(doc, tileset, tile, ldtk_custom_data_set_lines(current, anim, rate));
}

// True when any "enumTags" entry for this value lists the tile, even if other entries share the
// value.
bool Ldtk_Doc_TileHasTag(const Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::string_view value) {
  for (const LdtkJson* tag : LdtkJson_Arr(tiles_json(doc, tileset), "enumTags")) {
    if (tiles_is_value(tag, value) && tiles_holds(LdtkJson_Get(tag, "tileIds"), tile)) return true;
  }
  return false;
}

void Ldtk_Doc_SetTileTag(Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::string_view value, bool on) {
  LdtkJson* json = tiles_json(doc, tileset);
  if (!json) return;
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson* tags = tiles_array(doc, json, "enumTags");
  LdtkJson* entry = nullptr;
  // No break, so if several entries share the value, the last one is edited.
  for (LdtkJson* tag : tags->items) {
    if (tiles_is_value(tag, value)) entry = tag;
  }
  if (!entry) {
    entry = LdtkJson_New(LdtkJson_Kind::Object, allocator);
    jadd(entry, "enumValueId", jstr(value, allocator), allocator);
    jadd(entry, "tileIds", LdtkJson_New(LdtkJson_Kind::Array, allocator), allocator);
    tags->items.push_back(entry, tags->allocator);
  }
  // Called again so that an entry without a "tileIds" array, or with another kind there, gets one.
  LdtkJson* ids = tiles_array(doc, entry, "tileIds");
  // "at" is the tile's first occurrence and "greater" the first larger id; both default to the
  // size. For ids 1, 4, 7, tagging tile 5 inserts at 2, giving 1, 4, 5, 7.
  size_t at = ids->items.size(), greater = ids->items.size();
  for (size_t i = 0; i < ids->items.size(); ++i) {
    int64_t id = 0;
    if (!tiles_number(ids->items[i], &id)) continue;
    if (id == tile && at == ids->items.size()) at = i;
    if (id > tile && greater == ids->items.size()) greater = i;
  }
  const bool present = at < ids->items.size();
  // Already in the requested state: returns without marking the document.
  if (present == on) return;
  if (present) {
    // Only the first occurrence is removed.
    ids->items.erase(ids->items.begin() + (ptrdiff_t)at);
  } else {
    ids->items.insert(ids->items.begin() + (ptrdiff_t)greater, LdtkJson_NewInt(tile, allocator), ids->allocator);
  }
  Ldtk_Doc_Mark(doc);
}

// Copies the numeric ids of the first selection holding the tile into Temp_Allocator memory as
// int32. Items that are not numbers are skipped, so the span can be shorter than the list. Either
// out pointer may be null, and "random" is true only for a mode of exactly "Random".
bool Ldtk_Doc_SavedSelectionFor(const Ldtk_Doc* doc, int64_t tileset, int64_t tile, std::span<const int32_t>* ids,
                                bool* random) {
  for (const LdtkJson* selection : LdtkJson_Arr(tiles_json(doc, tileset), "savedSelections")) {
    const LdtkJson* list = LdtkJson_Get(selection, "ids");
    if (!tiles_holds(list, tile)) continue;
    auto* copy = static_cast<int32_t*>(
        Temp_Allocator()->allocate(std::max<size_t>(1, list->items.size()) * sizeof(int32_t), alignof(int32_t)));
    size_t n = 0;
    for (const LdtkJson* id : list->items) {
      int64_t value = 0;
      if (tiles_number(id, &value)) copy[n++] = (int32_t)value;
    }
    if (ids) *ids = std::span<const int32_t>(copy, n);
    if (random) *random = ldtk_text(selection, "mode") == "Random";
    return true;
  }
  return false;
}

void Ldtk_Doc_ForgetTileSelection(Ldtk_Doc* doc, int64_t tileset, std::span<const int32_t> ids) {
  // Without an existing array there is nothing to forget; no array is created.
  LdtkJson* saved = LdtkJson_Get(tiles_json(doc, tileset), "savedSelections");
  if (!saved || saved->kind != LdtkJson_Kind::Array) return;
  const size_t before = saved->items.size();
  // remove_if keeps the remaining selections in order and drops each one whose "ids" list holds
  // any of the given ids; the document is marked only when the count drops.
  saved->items.erase(std::remove_if(saved->items.begin(), saved->items.end(),
                                    [&](const LdtkJson* selection) {
                                      const LdtkJson* list = LdtkJson_Get(selection, "ids");
                                      return std::any_of(ids.begin(), ids.end(),
                                                         [&](int32_t id) { return tiles_holds(list, id); });
                                    }),
                     saved->items.end());
  if (saved->items.size() != before) Ldtk_Doc_Mark(doc);
}

void Ldtk_Doc_SaveTileSelection(Ldtk_Doc* doc, int64_t tileset, std::span<const int32_t> ids, bool random) {
  LdtkJson* json = tiles_json(doc, tileset);
  if (!json) return;
  // Overlapping selections are forgotten before the size check, so saving 0 or 1 tile only clears
  // the selections that share it.
  Ldtk_Doc_ForgetTileSelection(doc, tileset, ids);
  if (ids.size() < 2) return;
  std::pmr::memory_resource* allocator = &doc->allocator;
  LdtkJson* saved = tiles_array(doc, json, "savedSelections");
  LdtkJson* list = LdtkJson_New(LdtkJson_Kind::Array, allocator);
  // Ids are stored in the given order, not sorted.
  for (int32_t id : ids) list->items.push_back(LdtkJson_NewInt(id, allocator), list->allocator);
  LdtkJson* selection = LdtkJson_New(LdtkJson_Kind::Object, allocator);
  jadd(selection, "ids", list, allocator);
  // "Random" or "Stamp"; SavedSelectionFor reads back only the "Random" case.
  jadd(selection, "mode", jstr(random ? "Random" : "Stamp", allocator), allocator);
  saved->items.push_back(selection, saved->allocator);
  Ldtk_Doc_Mark(doc);
}

// level and layer must be valid indexes into doc->levels and that level's layers; they are not
// checked.
void Ldtk_Doc_SetLayerTilesetOverride(Ldtk_Doc* doc, int64_t level, int64_t layer, int64_t tileset) {
  Ldtk_DocLevel* lv = &doc->levels[(size_t)level];
  Ldtk_DocLayer* ly = &lv->layers[(size_t)layer];
  LdtkJson* instance = ly->instance;
  std::pmr::memory_resource* allocator = &doc->allocator;
  // Null when the layer's defIndex is out of range; then only a negative tileset clears the
  // override.
  const Ldtk_LayerDefCache* def =
      ly->defIndex >= 0 && (size_t)ly->defIndex < doc->layerDefs.size() ? &doc->layerDefs[(size_t)ly->defIndex] : nullptr;
  // With a definition tileset of 3, passing 3 or -1 writes null and passing 5 writes 5.
  if (tileset < 0 || (def && tileset == def->tilesetDefUid)) {
    LdtkJson_SetNull(instance, "overrideTilesetUid", allocator);
  } else {
    LdtkJson_SetInt(instance, "overrideTilesetUid", tileset, allocator);
  }
  // Looked up after the override is written, so it reflects the new choice; the "__tileset" fields
  // mirror it and become null when no tileset is in use.
  const Ldtk_TilesetCache* used = Ldtk_Doc_LayerTileset(doc, ly);
  if (used) {
    LdtkJson_SetInt(instance, "__tilesetDefUid", used->uid, allocator);
    LdtkJson_SetStr(instance, "__tilesetRelPath", used->relPath, allocator);
  } else {
    LdtkJson_SetNull(instance, "__tilesetDefUid", allocator);
    LdtkJson_SetNull(instance, "__tilesetRelPath", allocator);
  }
  // Each grid tile's src is recomputed from its tile id in the tileset now in use, then the grid
  // is flagged, the rules re-run and the level flagged dirty.
  for (Ldtk_DocTile& tile : ly->gridTiles) ldtk_tile_src(used, tile.t, tile.src);
  ly->gridDirty = true;
  ldtk_rules_run(doc, lv, ly, true, 0, 0, 0, 0);
  lv->dirty = true;
  Ldtk_Doc_Mark(doc);
}
