/*
 * Takes the open document one undo or redo step. A step that is done then clears the merge key,
 * ends any running pick and drops the selection, and clamps the active level and layer back into
 * range.
 */
#include "editor/level/level_history.h"

#include <algorithm>
#include <string>

#include "editor/level/level_fields.h"
#include "editor/level/level_selection.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/shell/console_log.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

namespace {

void after_step() {
  level_clear_selection();
  level_fix_indices();
}

void step(EditorState* state, bool redo) {
  Ldtk_Doc* doc = GlobalLevel.doc;
  if (!doc) return;
  std::string error;
  const bool done = redo ? Ldtk_Doc_Redo(doc, &error) : Ldtk_Doc_Undo(doc, &error);
  if (!done) {
    if (!error.empty()) Editor_Log(state, Editor_LogLevel::Error, "%s", error.c_str());
    return;
  }
  // Cleared so the next edit starts its own step instead of merging into one from before this
  // step.
  doc->mergeKey = nullptr;
  level_pick_end();
  after_step();
}

}  // namespace

void level_undo(EditorState* state) { step(state, false); }
void level_redo(EditorState* state) { step(state, true); }

void level_fix_indices() {
  Level_State& lv = GlobalLevel;
  if (!lv.doc) return;
  const int64_t levels = int64_t(lv.doc->levels.size());
  // With 3 levels, 5 becomes 2 and -1 becomes 0; with no levels the index is 0 and the block below
  // is skipped.
  lv.level = std::min(std::max<int64_t>(lv.level, 0), std::max<int64_t>(levels - 1, 0));
  if (levels > 0) {
    const Ldtk_DocLevel& level = lv.doc->levels[size_t(lv.level)];
    lv.world = level.world;
    const int64_t n = int64_t(level.layers.size());
    lv.layer = std::min(std::max<int64_t>(lv.layer, 0), std::max<int64_t>(n - 1, 0));
  }
  level_sync_palette();
}
