#pragma once
// A script tab's right-click menu (save, local history, close, pin, close
// others / to the right / saved / all, copy paths, reveal) and the bulk
// close it asks for, carried out at the end of the frame.

struct EditorState;

// Draws the menu of tab `index` (after its tab item); true when it asks to
// close that tab.
bool code_tab_menu(EditorState* state, int index);

// The bulk close requested this frame: modified tabs stay (with a warning,
// except for Close Saved), pinned tabs always stay.
void code_bulk_close(EditorState* state);
