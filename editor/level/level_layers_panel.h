#pragma once
// The Layers window of the Level tab: the active level's layers (choose,
// show or hide, drag into another order, a context menu per row) and, under
// them, the palette of the active layer.

struct EditorState;

void level_layers_panel(EditorState* state);
