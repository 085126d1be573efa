// The test driver's "level." queries: plain texts read from the Level tab's
// state and the open document. Queries never change anything.

#include <string>
#include <string_view>

#include "editor/level/level_editor.h"
#include "editor/level/level_rules.h"
#include "editor/level/level_state.h"
#include "editor/level/level_topics.h"
#include "engine/base/text_format.h"
#include "engine/ldtk_doc/ldtk_doc.h"

namespace {

const char* flag(bool value) { return value ? "true" : "false"; }

// The keys answered whether or not a project is open.
bool any_time(std::string_view key, std::string* answer) {
  const Level_State& lv = GlobalLevel;
  if (key == "level.tab") *answer = Level_TabShown() ? "level" : "game";
  else if (key == "level.open") *answer = lv.path;
  else if (key == "level.tool") *answer = Level_ToolName(lv.tool);
  else if (key == "level.paneltab") *answer = LEVEL_TAB_NAME[int(lv.panelTab) % LEVEL_PANEL_TAB_COUNT];
  else if (key == "level.tilemode") *answer = lv.tileRandom ? "Random" : "Stamp";
  else if (key == "level.stacking") *answer = flag(lv.tileStack);
  // The layer's tileset override and the reference's section come with the
  // layer list and the reference window; until then neither exists.
  else if (key == "level.layer.override" || key == "level.ref") answer->clear();
  else return false;
  return true;
}

// The keys that read the open project's state.
bool with_project(std::string_view key, std::string* answer) {
  const Level_State& lv = GlobalLevel;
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
  } else if (key == "level.modes") {
    *answer = Text_Format("single=%s auto=%s details=%s empty=%s zen=%s", flag(lv.singleLayer),
                          flag(!lv.autoTilesHidden), flag(!lv.detailsHidden), flag(lv.selectEmpty), flag(lv.zen));
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool LevelEditor_DriveQuery(std::string_view key, std::string* answer) {
  answer->clear();
  if (!key.starts_with("level.")) return false;
  if (any_time(key, answer)) return true;
  if (GlobalLevel.doc == nullptr) {
    *answer = "<no level>";
    return true;
  }
  if (with_project(key, answer)) return true;
  return LevelRules_Query(key, answer);
}
