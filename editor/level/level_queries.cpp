// The test driver's "level." queries: plain texts read from the Level tab's
// state and the open document. Queries never change anything.

#include <algorithm>
#include <string>
#include <string_view>

#include "editor/level/level_commands.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_fields.h"
#include "editor/level/level_rules.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_sync.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "editor/level/level_reference.h"
#include "editor/level_defs/level_defs_entities.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/osx/files.h"
#include "lib/text/paths.h"

namespace {

// Spells a boolean the way every true/false answer of these queries is written.
const char* flag(bool value) { return value ? "true" : "false"; }

// "level.cell:" and "level.tile:" of the active layer.
bool cell_query(std::string_view key, std::string* answer) {
  // Both prefixes are 11 characters, and the coordinates are whatever follows the first ':', e.g.
  // "level.cell:3,7" leaves rest "3,7"; any key with either prefix returns true, so even a
  // malformed request ends the caller's search with an answer.
  const bool tiles = key.starts_with("level.tile:");
  if (!tiles && !key.starts_with("level.cell:")) return false;
  const std::string_view rest = key.substr(key.find(':') + 1);
  const size_t comma = rest.find(',');
  // Exactly one comma is required: "3" and "3,7,1" both answer "<need cx,cy>", and this check
  // comes before the layer lookup, so a format error wins over a missing layer.
  if (comma == std::string_view::npos || rest.find(',', comma + 1) != std::string_view::npos) {
    *answer = "<need cx,cy>";
    return true;
  }
  Ldtk_DocLayer* layer = nullptr;
  // layer starts null, so if the call sets nothing the answer is "<no layer>".
  level_active_layer(&layer);
  if (!layer) {
    *answer = "<no layer>";
    return true;
  }
  // The text before the comma is x, the text after it y.
  const int64_t x = level_read_int(rest.substr(0, comma)), y = level_read_int(rest.substr(comma + 1));
  // IntGrid answer: the one value stored in that cell of the active layer, in decimal.
  if (!tiles) {
    *answer = std::to_string(Ldtk_Doc_GetIntGrid(layer, x, y));
    return true;
  }
  // Tile answer: the ids of the tiles in the cell, in the order Ldtk_Doc_TilesAt lists them,
  // joined by commas; a cell holding tiles 7 then 12 reads "7,12", and an empty cell leaves the
  // answer empty.
  answer->clear();
  for (const Ldtk_DocTile& tile : Ldtk_Doc_TilesAt(layer, x, y)) {
    if (!answer->empty()) *answer += ",";
    *answer += std::to_string(tile.t);
  }
  return true;
}

// The active layer's tileset override: its tileset's identifier, "?" when
// the override names no tileset, empty without an override.
std::string layer_override() {
  // any_time asks for this even while no project is open, so the null document is answered with
  // empty text before any layer lookup.
  if (GlobalLevel.doc == nullptr) return {};
  Ldtk_DocLayer* layer = nullptr;
  level_active_layer(&layer);
  // A missing key and a JSON null both mean no override, so only a set overrideTilesetUid goes on
  // to the tileset lookup.
  const LdtkJson* uid = layer ? LdtkJson_Get(layer->instance, "overrideTilesetUid") : nullptr;
  if (!uid || uid->kind == LdtkJson_Kind::Null) return {};
  const Ldtk_TilesetCache* tileset = Ldtk_Doc_LayerTileset(GlobalLevel.doc, layer);
  // "?" tells an override whose tileset the document can't resolve apart from having no override
  // at all.
  return tileset ? std::string(tileset->identifier) : "?";
}

// "level.tilesetprop:" and "level.layerprop:": one key of a definition's
// JSON object, written as minified JSON.
bool definition_query(const Ldtk_Doc& doc, std::string_view key, std::string* answer) {
  const bool tilesets = key.starts_with("level.tilesetprop:");
  if (!tilesets && !key.starts_with("level.layerprop:")) return false;
  const std::string_view rest = key.substr(key.find(':') + 1);
  // The text after ':' is split at its first '.', so "level.layerprop:Walls.gridSize" looks up
  // layer definition "Walls" and key "gridSize"; an identifier can't hold a dot, while the key
  // part is passed on whole.
  const size_t dot = rest.find('.');
  if (dot == std::string_view::npos) {
    *answer = tilesets ? "<need tileset.key>" : "<need layer.key>";
    return true;
  }
  const std::string_view name = rest.substr(0, dot);
  const LdtkJson* def = nullptr;
  if (tilesets) {
    // The first definition with exactly that identifier wins.
    for (const Ldtk_TilesetCache& tileset : doc.tilesets)
      if (tileset.identifier == name) {
        def = tileset.json;
        break;
      }
  } else {
    for (const Ldtk_LayerDefCache& layer : doc.layerDefs)
      if (layer.identifier == name) {
        def = layer.json;
        break;
      }
  }
  if (!def) {
    *answer = tilesets ? "<no tileset>" : "<no layer>";
    return true;
  }
  const LdtkJson* value = LdtkJson_Get(def, rest.substr(dot + 1));
  *answer = value ? LdtkJson_ToString(value, LdtkJson_Style::Minified) : "<none>";
  return true;
}

// "level.enum:": the value ids of the enum with that identifier, the
// project's own enums before the external ones.
bool enum_query(const Ldtk_Doc& doc, std::string_view key, std::string* answer) {
  if (!key.starts_with("level.enum:")) return false;
  // 11 is the length of "level.enum:", so the rest of the key is the identifier, compared exactly.
  const std::string_view name = key.substr(11);
  const LdtkJson* defs = LdtkJson_Get(doc.root, "defs");
  // "enums" is searched before "externalEnums", so a project enum hides an external enum of the
  // same identifier.
  for (const char* list : {"enums", "externalEnums"})
    for (const LdtkJson* e : LdtkJson_Arr(defs, list)) {
      if (ldtk_text(e, "identifier") != name) continue;
      // A found enum with no values answers empty text, which differs from the "<no enum>" given
      // for an unknown identifier; otherwise its ids are joined by commas in file order.
      answer->clear();
      for (const LdtkJson* value : LdtkJson_Arr(e, "values")) {
        if (!answer->empty()) *answer += ",";
        *answer += ldtk_text(value, "id");
      }
      return true;
    }
  *answer = "<no enum>";
  return true;
}

// "level.bg": the active level's background image and its placement.
std::string level_background(const Ldtk_Doc& doc) {
  const int64_t index = GlobalLevel.level;
  // Both ends are checked, so a negative or out-of-range level index answers empty.
  if (index < 0 || index >= int64_t(doc.levels.size())) return {};
  const LdtkJson* level = doc.levels[size_t(index)].level;
  const std::string_view image = ldtk_text(level, "bgRelPath");
  // Without bgRelPath there is no image, and bgPos alone is not reported.
  if (image.empty()) return {};
  const std::string pos(ldtk_text(level, "bgPos"));
  const LdtkJson* placed = LdtkJson_Get(level, "__bgPos");
  // Without a __bgPos object the answer is only "<bgPos> <path>".
  if (!placed || placed->kind != LdtkJson_Kind::Object) return pos + " " + std::string(image);
  const auto pair = [&](std::string_view name) {
    const auto values = LdtkJson_Arr(placed, name);
    const auto at = [&](size_t i) {
      // A missing or non-number entry reads "0", so a scale array holding one number x gives
      // "scale=x,0" (x as ldtk_js_number writes it), and an absent topLeftPx gives "topLeft=0,0".
      return i < values.size() && values[i]->kind == LdtkJson_Kind::Number ? ldtk_js_number(values[i]->number)
                                                                           : std::string("0");
    };
    return at(0) + "," + at(1);
  };
  return pos + " " + std::string(image) + " topLeft=" + pair("topLeftPx") + " scale=" + pair("scale");
}

// "level.fielddef": the field definition selected in the definitions
// editor, as "identifier type display-mode".
std::string selected_field_def(const Ldtk_Doc& doc) {
  const int64_t uid = LevelDefs_SelectedFieldUid();
  // A uid of zero or below counts as no selection and is never looked up; an unknown uid also
  // answers empty.
  const LdtkJson* def = uid > 0 ? Ldtk_Doc_FieldDef(&doc, uid) : nullptr;
  if (!def) return {};
  // Missing texts leave empty words, so the answer always keeps its two separating spaces.
  return std::string(ldtk_text(def, "identifier")) + " " + std::string(ldtk_text(def, "__type")) + " " +
         std::string(ldtk_text(def, "editorDisplayMode"));
}

// The keys answered whether or not a project is open.
bool any_time(std::string_view key, std::string* answer) {
  // These keys read only the Level tab's state, or guard the document themselves as layer_override
  // does, which is why LevelEditor_DriveQuery asks them before its "<no level>" check.
  const Level_State& lv = GlobalLevel;
  if (key == "level.tab") *answer = Level_TabShown() ? "level" : "game";
  else if (key == "level.open") *answer = lv.path;
  else if (key == "level.tool") *answer = Level_ToolName(lv.tool);
  else if (key == "level.paneltab") *answer = LEVEL_TAB_NAME[int(lv.panelTab) % LEVEL_PANEL_TAB_COUNT];
  else if (key == "level.tilemode") *answer = lv.tileRandom ? "Random" : "Stamp";
  else if (key == "level.stacking") *answer = flag(lv.tileStack);
  else if (key == "level.commandoutput") *answer = LevelCommands_Output();
  else if (key == "level.layer.override") *answer = layer_override();
  else if (key == "level.notice") *answer = lv.notice;
  else return false;
  return true;
}

// The keys that read the open project's state.
bool with_project(std::string_view key, std::string* answer) {
  const Level_State& lv = GlobalLevel;
  // Precondition: GlobalLevel.doc is non-null; LevelEditor_DriveQuery checks that before calling.
  const Ldtk_Doc& doc = *lv.doc;
  if (key == "level.modified") *answer = flag(doc.modified);
  else if (key == "level.levels") *answer = std::to_string(doc.levels.size());
  else if (key == "level.undo") *answer = std::to_string(doc.undo.size());
  else if (key == "level.value") *answer = std::to_string(lv.intGridValue);
  else if (key == "level.zoom") *answer = Text_Format("%.2f", double(lv.zoom));
  else if (key == "level.tilesel") {
    answer->clear();
    for (int32_t id : lv.tileSel) {
      if (!answer->empty()) *answer += ",";
      *answer += std::to_string(id);
    }
  } else if (key == "level.level") {
    *answer = lv.level < int64_t(doc.levels.size()) ? std::string(Ldtk_Doc_LevelName(&doc, lv.level)) : "";
  } else if (key == "level.size" || key == "level.pos") {
    // A level index at or past the end of the level list answers empty for both keys.
    if (lv.level >= int64_t(doc.levels.size())) {
      answer->clear();
      return true;
    }
    // Both keys share the "x,y" form with values cut to int, e.g. a 256 by 128 level reads
    // "256,128".
    const Ldtk_LevelXY xy = key == "level.size" ? Ldtk_Doc_LevelSize(&doc, lv.level) : Ldtk_Doc_LevelPos(&doc, lv.level);
    *answer = Text_Format("%d,%d", int(xy.x), int(xy.y));
  } else if (key == "level.layer") {
    const Ldtk_LayerDefCache* def = level_active_layer();
    *answer = def ? std::string(def->identifier) : "";
  } else if (key == "level.gridtiles") {
    Ldtk_DocLayer* layer = nullptr;
    level_active_layer(&layer);
    *answer = std::to_string(layer ? layer->gridTiles.size() : 0);
  } else if (key == "level.rulerun") {
    // Rule runs queued over frames: "done", or "running" and the share made.
    *answer = Ldtk_Doc_RulesPending(&doc) ? Text_Format("running %d%%", int(Ldtk_Doc_RulesProgress(&doc) * 100)) : "done";
  } else if (key == "level.autotiles") {
    // Counts the auto-layer tiles of the active level's layers only; other levels are not
    // included.
    size_t count = 0;
    if (lv.level < int64_t(doc.levels.size()))
      for (const Ldtk_DocLayer& layer : doc.levels[size_t(lv.level)].layers) count += layer.autoTiles.size();
    *answer = std::to_string(count);
  } else if (key == "level.layerdefs" || key == "level.tilesets") {
    answer->clear();
    // One comma joiner serves both lists, each taken in the document's order.
    auto add = [&](std::string_view id) {
      if (!answer->empty()) *answer += ",";
      *answer += id;
    };
    if (key == "level.layerdefs")
      for (const Ldtk_LayerDefCache& def : doc.layerDefs) add(def.identifier);
    else
      for (const Ldtk_TilesetCache& tileset : doc.tilesets) add(tileset.identifier);
  } else if (key == "level.selection") {
    *answer = Text_Format("%d cells, %d entities", int(Ldtk_Selection_CellCount(&lv.selection)), int(lv.selection.entities.size()));
  } else if (level_selection_query(key, answer)) {
    // The exact key "level.selection" is answered just above; other keys are offered to
    // level_selection_query, and its true return means it has already written the answer.
    return true;
  } else if (key == "level.external") {
    *answer = flag(ldtk_bool(doc.root, "externalLevels", false));
  } else if (key.starts_with("level.file:")) {
    *answer = flag(Path_Exists(Path_Join(doc.dir, key.substr(11))));
  } else if (cell_query(key, answer)) {
    // Reached after the exact keys, so only "level.cell:" and "level.tile:" keys get past its
    // prefix check; its true return carries an answer already written.
    return true;
  } else if (key == "level.worlds") {
    answer->clear();
    // At least one name is listed, for index 0, even when doc.worlds is empty.
    const int64_t worlds = std::max<int64_t>(1, int64_t(doc.worlds.size()));
    for (int64_t i = 0; i < worlds; ++i) {
      if (i > 0) *answer += ",";
      *answer += Ldtk_Doc_WorldName(&doc, i);
    }
  } else if (key == "level.world") {
    *answer = Ldtk_Doc_WorldName(&doc, lv.world);
  } else if (key == "level.depth") {
    // worldDepth defaults to 0 when absent, and an invalid level index also answers "0".
    const bool valid = lv.level >= 0 && lv.level < int64_t(doc.levels.size());
    *answer = std::to_string(valid ? int64_t(ldtk_num(doc.levels[size_t(lv.level)].level, "worldDepth", 0)) : 0);
  } else if (key == "level.levelfile") {
    // Answers empty both for an invalid index and for a level without externalRelPath.
    const bool valid = lv.level >= 0 && lv.level < int64_t(doc.levels.size());
    *answer = valid ? std::string(ldtk_text(doc.levels[size_t(lv.level)].level, "externalRelPath")) : "";
  } else if (definition_query(doc, key, answer) || enum_query(doc, key, answer)) {
    // Each helper returns false for keys without its prefix, so other keys go on down the chain.
    return true;
  } else if (key == "level.bg") {
    *answer = level_background(doc);
  } else if (key == "level.fielddef") {
    *answer = selected_field_def(doc);
  } else if (key == "level.rules") {
    // Totals the rules of every group of every layer definition in the project, not only the
    // active layer's.
    size_t count = 0;
    for (const Ldtk_LayerDefCache& def : doc.layerDefs)
      for (const Ldtk_RuleGroupCache& group : def.ruleGroups) count += group.rules.size();
    *answer = std::to_string(count);
  } else if (key == "level.modes") {
    *answer = Text_Format("single=%s auto=%s details=%s empty=%s zen=%s", flag(lv.singleLayer),
                          flag(!lv.autoTilesHidden), flag(!lv.detailsHidden), flag(lv.selectEmpty), flag(lv.zen));
  } else {
    // An unknown key here lets LevelEditor_DriveQuery try the field and rule queries.
    return false;
  }
  return true;
}

}  // namespace

bool LevelEditor_DriveQuery(std::string_view key, std::string* answer) {
  // Cleared first, so every false return leaves an empty answer.
  answer->clear();
  // Keys outside the "level." space are not answered here.
  if (!key.starts_with("level.")) return false;
  // Answered before anything else, whether or not a project is open; the comma expression stores
  // the selected section's title, or empty text while the window is closed, and returns true.
  if (key == "level.ref") return *answer = LevelRef_IsOpen() ? LevelRef_Selected() : "", true;
  if (any_time(key, answer)) return true;
  // With no project open, every remaining key, known or not, answers "<no level>" and true.
  if (GlobalLevel.doc == nullptr) {
    *answer = "<no level>";
    return true;
  }
  // Fallback order is project state, then fields, then rules; for a key none of them knows,
  // LevelRules_Query's result is the final one.
  if (with_project(key, answer)) return true;
  if (LevelFields_Query(key, answer)) return true;
  return LevelRules_Query(key, answer);
}
