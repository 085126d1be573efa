/*
 * Serves the Level tab's shared lookups over GlobalLevel: the active level, layer and layer
 * definition, found by index with bounds checks; re-choosing the active layer and palette pick
 * when levels or definitions change; a 3 x 3 pivot picker widget; and the image caches. Tileset
 * images sit in a map keyed by tileset uid and are resynced only when the document's defsVersion
 * differs from texturesRev. Background images are cached by relative path on first request. Every
 * removal in this file queues the texture through level_unload_later, and level_run_unloads frees
 * the queue at the next frame start.
 */
#include "editor/level/level_sync.h"

#include <imgui.h>

#include <cmath>
#include <set>
#include <string>

#include "editor/drive/test_drive.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/shell/theme.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace {

// Row-major 3 x 3 grid: entry i is column i % 3 and row i / 3, so i = 5 is (1, 0.5), the middle of
// the right edge.
constexpr double PIVOTS[9][2] = {{0, 0},   {0.5, 0},   {1, 0},   {0, 0.5}, {0.5, 0.5},
                                 {1, 0.5}, {0, 1},     {0.5, 1}, {1, 1}};

Ldtk_DocLevel* active_level() {
  Level_State& lv = GlobalLevel;
  if (!lv.doc || lv.level < 0 || lv.level >= int64_t(lv.doc->levels.size())) return nullptr;
  return &lv.doc->levels[size_t(lv.level)];
}

// Reached only after active_level succeeded, so doc is non-nil here; nil when the layer has no
// instance or its defIndex is out of range.
const Ldtk_LayerDefCache* def_of(const Ldtk_DocLayer& layer) {
  const Ldtk_Doc* doc = GlobalLevel.doc;
  if (!layer.instance || layer.defIndex < 0 || layer.defIndex >= int64_t(doc->layerDefs.size())) return nullptr;
  return &doc->layerDefs[size_t(layer.defIndex)];
}

// Gives an id 0 texture when the path is empty, when there is no window (no GL context to load
// into), or when the joined path is not a regular file.
Texture2D load_image_texture(std::string_view relPath) {
  if (relPath.empty() || !IsWindowReady()) return Texture2D{};
  const std::string full = Path_Join(GlobalLevel.doc->dir, relPath);
  if (!File_IsRegular(full)) return Texture2D{};
  return LoadTexture(full.c_str());
}

}  // namespace

const Ldtk_LayerDefCache* level_active_layer(Ldtk_DocLayer** layer) {
  // Cleared first so that the caller sees nil on every early return.
  if (layer) *layer = nullptr;
  Ldtk_DocLevel* level = active_level();
  const int64_t index = GlobalLevel.layer;
  if (!level || index < 0 || index >= int64_t(level->layers.size())) return nullptr;
  Ldtk_DocLayer& record = level->layers[size_t(index)];
  if (layer) *layer = &record;
  return def_of(record);
}

const Ldtk_LayerDefCache* level_layer_def(int64_t index) {
  Ldtk_DocLevel* level = active_level();
  if (!level || index < 0 || index >= int64_t(level->layers.size())) return nullptr;
  return def_of(level->layers[size_t(index)]);
}

void level_pick_default_layer() {
  Ldtk_DocLevel* level = active_level();
  if (!level) return;
  // Stays 0 when the level has no IntGrid or Tiles layer.
  GlobalLevel.layer = 0;
  for (size_t i = 0; i < level->layers.size(); ++i) {
    const Ldtk_LayerDefCache* def = def_of(level->layers[i]);
    if (def && (def->type == LdtkLayerType::IntGrid || def->type == LdtkLayerType::Tiles)) {
      GlobalLevel.layer = int64_t(i);
      break;
    }
  }
  level_sync_palette();
}

void level_follow_layer_uid() {
  Level_State& lv = GlobalLevel;
  if (!lv.doc || lv.doc->levels.empty()) return;
  Ldtk_DocLevel* level = active_level();
  if (!level) return;
  const int64_t n = int64_t(level->layers.size());
  // When the current index already holds the remembered definition, nothing moves.
  if (const Ldtk_LayerDefCache* def = level_layer_def(lv.layer); def && def->uid == lv.layerDefUid) return;
  for (int64_t i = 0; i < n; ++i) {
    const Ldtk_LayerDefCache* def = def_of(level->layers[size_t(i)]);
    if (def && def->uid == lv.layerDefUid) {
      lv.layer = i;
      return;
    }
  }
  // No layer with that uid: the index is clamped, e.g. 3 layers and index 5 give 2; with no layers
  // it becomes 0, level_layer_def fails and layerDefUid is kept.
  lv.layer = std::min(std::max<int64_t>(lv.layer, 0), std::max<int64_t>(n - 1, 0));
  if (const Ldtk_LayerDefCache* def = level_layer_def(lv.layer)) lv.layerDefUid = def->uid;
}

// Entities layers keep the picked entity definition while it still exists, otherwise take the
// first one or -1; IntGrid layers keep the picked value while the layer defines it, otherwise take
// the first or 0; other layer types only record their uid.
void level_sync_palette() {
  Level_State& lv = GlobalLevel;
  const Ldtk_LayerDefCache* def = level_active_layer();
  if (!def) return;
  lv.layerDefUid = def->uid;
  if (def->type == LdtkLayerType::Entities) {
    if (Ldtk_Doc_EntityDef(lv.doc, lv.entityDefUid)) return;
    lv.entityDefUid = lv.doc->entityDefs.empty() ? -1 : lv.doc->entityDefs[0].uid;
  } else if (def->type == LdtkLayerType::IntGrid) {
    for (const Ldtk_IntGridValueCache& value : def->intGridValues)
      if (value.value == lv.intGridValue) return;
    lv.intGridValue = def->intGridValues.empty() ? 0 : def->intGridValues[0].value;
  }
}

bool level_pivot_picker(std::string_view id, std::string_view label, std::string_view topic, double x, double y,
                        double out[2]) {
  // Zeroed first, so out is (0, 0) on frames with no click.
  out[0] = out[1] = 0;
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  draw->AddRectFilled(p, ImVec2(p.x + 58, p.y + 58), ImGui::GetColorU32(UI_BG_RAISED), 3);
  const ImVec4 line(UI_LINE_RGB[0], UI_LINE_RGB[1], UI_LINE_RGB[2], UI_THEME_LIGHT ? 0.4f : 0.25f);
  draw->AddRect(ImVec2(p.x + 11, p.y + 11), ImVec2(p.x + 47, p.y + 47), ImGui::GetColorU32(line), 0, 0, 1);
  bool clicked = false;
  for (int i = 0; i < 9; ++i) {
    // Nine 18 px cells start 2 px inside the 58 px box, so the grid spans 2 to 56 px.
    const ImVec2 c(p.x + 2 + 18.0f * float(i % 3), p.y + 2 + 18.0f * float(i / 3));
    ImGui::SetCursorScreenPos(c);
    // The "##" prefix hides the label while id and cell number keep the nine buttons of each
    // picker distinct.
    if (ImGui::InvisibleButton(Text_Format("##%.*s%d", int(id.size()), id.data(), i).c_str(), ImVec2(18, 18))) {
      clicked = true;
      out[0] = PIVOTS[i][0];
      out[1] = PIVOTS[i][1];
    }
    Drive_Item(Text_Format("%.*s:%d", int(id.size()), id.data(), i));
    const bool hovered = ImGui::IsItemHovered();
    level_tip(Text_Format("%.*s (%.1f, %.1f)", int(label.size()), label.data(), PIVOTS[i][0], PIVOTS[i][1]), topic);
    const ImVec2 dot(c.x + 9, c.y + 9);
    // Compared within 0.01, so stored pivots that are not exactly 0, 0.5 or 1 still mark their
    // cell.
    if (std::fabs(x - PIVOTS[i][0]) < 0.01 && std::fabs(y - PIVOTS[i][1]) < 0.01)
      draw->AddCircleFilled(dot, 5, ImGui::GetColorU32(UI_ACCENT));
    else if (hovered)
      draw->AddCircleFilled(dot, 4, ImGui::GetColorU32(UI_TEXT));
    else
      draw->AddCircleFilled(dot, 3, ImGui::GetColorU32(UI_TEXT_FAINT));
  }
  // Moving back to the box's corner and reserving the whole 58 x 58 area lets the layout advance
  // once past the picker, not past the last cell.
  ImGui::SetCursorScreenPos(p);
  ImGui::Dummy(ImVec2(58, 58));
  return clicked;
}

void level_sync_textures() {
  Level_State& lv = GlobalLevel;
  // Matching versions make this a no-op on most frames; texturesRev 0 forces a pass.
  if (!lv.doc || lv.doc->defsVersion == lv.texturesRev) return;
  lv.texturesRev = lv.doc->defsVersion;
  std::set<int64_t> seen;
  for (const Ldtk_TilesetCache& tileset : lv.doc->tilesets) {
    seen.insert(tileset.uid);
    if (lv.tilesetTextures.contains(tileset.uid)) continue;
    const Texture2D texture = load_image_texture(tileset.relPath);
    // A failed load is not stored, so it is tried again at the next version change.
    if (texture.id != 0) lv.tilesetTextures[tileset.uid] = texture;
  }
  // Images of tilesets no longer in the document are queued for unloading and dropped from the
  // map.
  for (auto it = lv.tilesetTextures.begin(); it != lv.tilesetTextures.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    level_unload_later(it->second);
    it = lv.tilesetTextures.erase(it);
  }
}

const Texture2D* level_texture_ptr(int64_t tilesetUid) {
  const auto it = GlobalLevel.tilesetTextures.find(tilesetUid);
  return it == GlobalLevel.tilesetTextures.end() ? nullptr : &it->second;
}

void level_reload_texture(int64_t tilesetUid) {
  Level_State& lv = GlobalLevel;
  if (const auto it = lv.tilesetTextures.find(tilesetUid); it != lv.tilesetTextures.end()) {
    level_unload_later(it->second);
    lv.tilesetTextures.erase(it);
  }
  // Zeroing the version makes the next level_sync_textures pass load this tileset again.
  lv.texturesRev = 0;
}

Texture2D level_bg_texture(std::string_view relPath) {
  Level_State& lv = GlobalLevel;
  if (const auto it = lv.bgTextures.find(relPath); it != lv.bgTextures.end()) return it->second;
  const Texture2D texture = lv.doc ? load_image_texture(relPath) : Texture2D{};
  // A failed load (id 0) is cached as well, so a missing file is not looked up every frame until
  // level_reload_bg_texture drops it.
  lv.bgTextures.emplace(std::string(relPath), texture);
  return texture;
}

void level_reload_bg_texture(std::string_view relPath) {
  Level_State& lv = GlobalLevel;
  const auto it = lv.bgTextures.find(relPath);
  if (it == lv.bgTextures.end()) return;
  if (it->second.id != 0) level_unload_later(it->second);
  lv.bgTextures.erase(it);
}

void level_unload_later(Texture2D texture) {
  if (texture.id != 0) GlobalLevel.unloadLater.push_back(texture);
}

void level_run_unloads() {
  std::vector<Texture2D> pending;
  // Swapped out first, so the queue is emptied even when there is no window to unload into.
  pending.swap(GlobalLevel.unloadLater);
  if (!IsWindowReady()) return;
  for (const Texture2D& texture : pending) UnloadTexture(texture);
}

void level_drop_textures() {
  Level_State& lv = GlobalLevel;
  for (const auto& [uid, texture] : lv.tilesetTextures) level_unload_later(texture);
  lv.tilesetTextures.clear();
  for (const auto& [path, texture] : lv.bgTextures) level_unload_later(texture);
  lv.bgTextures.clear();
  lv.texturesRev = 0;
}
