#pragma once
// The running game's scene tree from the last "tree" reply: a filter, a Pick
// button (the game picks the node under the next click in its window), one
// row per node with enabled and visible toggles, and a context menu per row.
// Drawn in the Scene panel's Remote view ("hier") and the Game tab ("game").
// Main thread only.

#include <string_view>
#include <vector>

struct EditorState;
struct Remote_Row;

// Draws the filter, the Pick button and the tree; `suffix` tells the two
// places apart in widget and automation ids.
void RemoteTree_Render(EditorState* state, std::string_view suffix);
// Which rows a filter text shows: those whose name or kind holds it (letter
// case ignored) and their ancestors; every row for an empty filter.
std::vector<bool> RemoteTree_Filter(const std::vector<Remote_Row>& rows, std::string_view filter);
// The Scene panel's Local/Remote switch while a game is linked; true when the
// panel shows the remote tree (drawn here) instead of the edited scene.
bool RemoteTree_SceneView(EditorState* state);
