/*
 * Keyboard and cross-panel navigation for the open document: each command picks a level of the
 * active world from level positions, sizes or world depths, then activates it or moves the camera.
 * level_goto_neighbour and level_goto_depth report "nothing that way" through Level_Notice on
 * GlobalEditor. level_keep_world_level repairs l.level and l.world after the level list changes.
 */
#include "editor/level/level_navigation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/level/level_editor.h"
#include "editor/level/level_project.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_json.h"

namespace {

// A level's "worldDepth"; 0 when it is missing or no number.
int64_t depth_of(int64_t level) {
  const LdtkJson* value = LdtkJson_Get(lv().doc->levels[size_t(level)].level, "worldDepth");
  // A fractional depth is truncated toward zero.
  return value && value->kind == LdtkJson_Kind::Number ? int64_t(value->number) : 0;
}

struct Centre {
  float x, y;
};

Centre centre_of(int64_t level) {
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(lv().doc, level), size = Ldtk_Doc_LevelSize(lv().doc, level);
  return {float(pos.x) + float(size.x) / 2, float(pos.y) + float(size.y) / 2};
}

}  // namespace

void level_goto_neighbour(int64_t dx, int64_t dy) {
  Level_State& l = lv();
  if (!has_level()) return;
  const Centre from = centre_of(l.level);
  const float fx = float(dx), fy = float(dy);
  int64_t best = -1;
  float bestScore = 1e30f;
  for (size_t i = 0; i < l.doc->levels.size(); ++i) {
    if (int64_t(i) == l.level || l.doc->levels[i].world != l.world) continue;
    const Centre to = centre_of(int64_t(i));
    const float tx = to.x - from.x, ty = to.y - from.y;
    const float along = tx * fx + ty * fy;
    // Only levels whose centre lies strictly ahead in the direction count; the negated test also
    // drops a NaN projection.
    if (!(along > 0)) continue;
    const float across = std::fabs(tx * fy) + std::fabs(ty * fx);
    // Sideways offset costs twice as much as distance ahead. Example for (1, 0): a level at (+300,
    // 0) scores 300 and one at (+100, +200) scores 500, so the first wins.
    const float score = along + 2 * across;
    if (score < bestScore) {
      bestScore = score;
      best = int64_t(i);
    }
  }
  if (best < 0) {
    Level_Notice(&GlobalEditor, Editor_LogLevel::Info, "No level that way");
    return;
  }
  LevelEditor_SetLevel(best);
  l.fitPending = true;
}

void level_goto_depth(int64_t dir) {
  Level_State& l = lv();
  if (!has_level()) return;
  const int64_t d0 = depth_of(l.level);
  std::vector<int64_t> depths;
  for (size_t i = 0; i < l.doc->levels.size(); ++i)
    if (l.doc->levels[i].world == l.world) depths.push_back(depth_of(int64_t(i)));
  bool found = false;
  int64_t target = 0;
  for (int64_t d : depths) {
    // Picks the nearest depth strictly above d0 for dir > 0 (the smallest larger one), otherwise
    // the nearest strictly below.
    if (dir > 0 ? d <= d0 : d >= d0) continue;
    if (!found || (dir > 0 ? d < target : d > target)) target = d;
    found = true;
  }
  if (!found) {
    Level_Notice(&GlobalEditor, Editor_LogLevel::Info, "No level %s (depth %d)", dir > 0 ? "above" : "below", int(d0));
    return;
  }
  const Ldtk_LevelXY from = Ldtk_Doc_LevelPos(l.doc, l.level);
  int64_t best = -1;
  float bestDistance = 0;
  // Among levels at the target depth, picks the one whose top-left corner is closest to the active
  // one's in Manhattan distance; the first wins a tie.
  for (size_t i = 0; i < l.doc->levels.size(); ++i) {
    if (l.doc->levels[i].world != l.world || depth_of(int64_t(i)) != target) continue;
    const Ldtk_LevelXY at = Ldtk_Doc_LevelPos(l.doc, int64_t(i));
    const float distance = std::fabs(float(at.x - from.x)) + std::fabs(float(at.y - from.y));
    if (best < 0 || distance < bestDistance) {
      best = int64_t(i);
      bestDistance = distance;
    }
  }
  LevelEditor_SetLevel(best);
  Editor_Log(&GlobalEditor, Editor_LogLevel::Info, "World depth %d", int(target));
}

void level_move_depth(int64_t delta) {
  Level_State& l = lv();
  if (!has_level()) return;
  // The depth is not bounded; the checkpoint is tied to the active level.
  const int64_t depth = depth_of(l.level) + delta;
  Ldtk_Doc_Checkpoint(l.doc, l.level, "Level Depth");
  Ldtk_Doc_SetLevelDepth(l.doc, l.level, depth);
  const std::string_view id = ldtk_text(l.doc->levels[size_t(l.level)].level, "identifier");
  Editor_Log(&GlobalEditor, Editor_LogLevel::Info, "%.*s: world depth %d", int(id.size()), id.data(), int(depth));
}

void level_fit_world() {
  Level_State& l = lv();
  if (!l.doc) return;
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (size_t i = 0; i < l.doc->levels.size(); ++i) {
    if (l.doc->levels[i].world != l.world) continue;
    const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, int64_t(i)), size = Ldtk_Doc_LevelSize(l.doc, int64_t(i));
    minX = std::min(minX, float(pos.x));
    minY = std::min(minY, float(pos.y));
    maxX = std::max(maxX, float(pos.x + size.x));
    maxY = std::max(maxY, float(pos.y + size.y));
  }
  // With no level in the world, min stays above max and nothing changes; neither does a canvas
  // without a positive width.
  if (minX >= maxX || l.canvasSize[0] <= 0) return;
  l.camera = {(minX + maxX) / 2, (minY + maxY) / 2};
  // Keeps a 40-pixel margin and takes the tighter axis. Example: world 1000x500 on an 840x440
  // canvas gives 0.8 on both axes, so zoom 0.8, clamped to 0.1..8.
  const float zx = (l.canvasSize[0] - 40) / (maxX - minX), zy = (l.canvasSize[1] - 40) / (maxY - minY);
  const float z = std::isnan(zx) ? zy : std::min(zx, zy);
  l.zoom = std::clamp(z, 0.1f, 8.0f);
}

void level_goto_entity(std::string_view iid) {
  Level_State& l = lv();
  if (!l.doc) return;
  const Ldtk_EntityFound found = Ldtk_Doc_FindEntity(l.doc, iid);
  if (!found.found) return;
  LevelEditor_SetLevel(found.level);
  level_select_entity(found.layer, found.entity);
  const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(l.doc, found.level);
  const Ldtk_EntityRect rect = Ldtk_Doc_EntityRect(found.entity);
  // Centres the camera on the entity's middle in world coordinates: the level's position plus the
  // entity's rectangle.
  l.camera = {float(pos.x + rect.x + rect.w / 2), float(pos.y + rect.y + rect.h / 2)};
}

void level_keep_world_level() {
  Level_State& l = lv();
  if (!l.doc || l.doc->levels.empty()) return;
  const int64_t count = int64_t(l.doc->levels.size());
  // The index is clamped into range first. Example: after deleting the last of three levels,
  // l.level 3 becomes 2.
  l.level = std::clamp<int64_t>(l.level, 0, count - 1);
  // When the clamped level is in another world, the first level of the active world is activated;
  // with none there, the clamped level stays.
  if (l.doc->levels[size_t(l.level)].world != l.world) {
    for (int64_t i = 0; i < count; ++i) {
      if (l.doc->levels[size_t(i)].world != l.world) continue;
      const int64_t chosen = i;
      l.level = -1;
      LevelEditor_SetLevel(chosen);
      break;
    }
    if (l.level < 0) l.level = 0;
  }
  // The world follows the active level, so a world left without levels is replaced by that level's
  // world.
  l.world = l.doc->levels[size_t(l.level)].world;
}
