#pragma once
// For tests that record undo steps: a history's steps freed at the end.

#include "editor/scene/scene_history.h"

// Frees every step on both stacks of the history and empties them.
inline void HistoryTest_Free(Editor_SceneEdit* edit) {
  for (std::vector<Undo_Entry>* stack : {&edit->undoStack, &edit->redoStack}) {
    for (Undo_Entry& e : *stack) undo_entry_destroy(&e);
    stack->clear();
  }
}
