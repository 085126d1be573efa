#pragma once
// The Add Node dialog: the node catalogue searched by a text, one row chosen
// with the mouse or the arrow keys, and the node of that kind created in the
// edited scene. Opened through `showAddNodeDialog` (the Scene window's add
// button and menu, the node.add command); drawn every frame after the dock.

#include <span>
#include <string_view>

struct EditorState;

// The catalogue rows in the order the dialog lists them: grouped by category
// (the categories in the order they first appear in the catalogue, each
// heading once), in catalogue order within a category.
std::span<const int> addnode_rows();
// The selection after the search text (lower-cased) changed from `last`:
// a non-empty text moves it to the first row whose label or kind name holds
// the text; then a selection that is none or does not match moves to the
// first matching row (in the list's order). No match leaves it as it was.
int addnode_select_after_typing(int selected, std::string_view text, std::string_view last);
// The next (step 1) or previous (step -1) matching row from `selected` in
// the list's order, wrapping round; `selected` when nothing matches.
int addnode_step(int selected, int step, std::string_view text);
// Creates the selected row's node in the edited scene, logging
// "Created new node: <name> (<label>)"; the dialog closes in every case.
void AddNode_Create(EditorState* state);
// Draws the modal while `showAddNodeDialog` is set.
void AddNode_Render(EditorState* state);
