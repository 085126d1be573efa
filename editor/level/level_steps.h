#pragma once
// An undo step kept only when the edit it covers happened: the state is
// captured before the edit, and pushed (dropping redo) only when the edit
// reports that it changed something. A refused edit leaves undo, redo and
// the merge key as they were.

#include <cstdint>
#include <string_view>
#include <utility>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

// `level` a valid level index: a step of that level; otherwise of the whole
// project. Gives what `edit` returned.
template <class Edit>
bool level_step_if(Ldtk_Doc* doc, int64_t level, std::string_view label, Edit&& edit) {
  Ldtk_UndoEntry entry(doc->baseAllocator);
  entry.label = label;
  entry.level = level;
  if (level >= 0 && size_t(level) < doc->levels.size()) {
    entry.kind = Ldtk_UndoKind::Level;
    ldtk_level_texts(doc, level, &entry.texts);
  } else {
    entry.kind = Ldtk_UndoKind::Project;
    entry.level = -1;
    ldtk_project_texts(doc, &entry.texts);
  }
  if (!std::forward<Edit>(edit)()) {
    ldtk_undo_free(doc, &entry);
    return false;
  }
  ldtk_undo_push(doc, std::move(entry));
  return true;
}
