#pragma once
// Undo and redo of the open LDtk project in the Level tab: one document step
// back or forward, then the selection is dropped and the active level, world
// and layer come back into range.

struct EditorState;

void level_undo(EditorState* state);
void level_redo(EditorState* state);
// Clamps the level, takes its world, clamps the layer, syncs the palette.
void level_fix_indices();
