#pragma once
// The live properties of the node selected in the running game, edited in
// place: each edit goes to the game as a "set" command (while a widget is
// dragged at most one every 50 ms, and a final one when it is released), and
// Apply to Scene copies the live values onto the node of the same path in the
// edited scene as one undoable step. Main thread only.

#include <string_view>

struct EditorState;

// Draws the table (the inspector's body and the Game tab beside the tree).
void RemoteProps_Render(EditorState* state);
// Sends one live edit of the selected node; a non-final one within 50 ms of
// the last is dropped.
void remote_send(std::string_view name, std::string_view value, bool final);
// Copies the selected node's live values (all but the read-only ones) into
// the edited scene, whether the game or the user changed them.
void RemoteGame_ApplyToScene(EditorState* state);
