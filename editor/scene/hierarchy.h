#pragma once
// The Scene panel: the edited scene as a tree of rows below its root, with
// the kind icon and name of each node and buttons for visibility, hiding in
// the editor, the viewport lock and the script. Rows are selected on
// release, filtered by a search text, dragged onto other rows to move nodes
// under other parents or between siblings, and take script files dropped
// from the Assets panel. Main thread, once per frame while the panel shows.
//
// Nothing in the tree changes while its rows are drawn: drops, button clicks
// and menu choices are queued (Hier_Defer) and run after the last row.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_set.h>

#include "engine/core/node.h"

struct EditorState;

// The row filter: white-space separated terms of a lower-cased text, each of
// which a node must pass ("enemy" in the name, "#boss" in a tag, "t:body" in
// the kind's name or catalogue label).
struct Hier_Filter {
  std::string text;  // lower-cased; empty: no filter
  std::vector<std::string> terms;
  // The nodes shown under the filter: those that pass and their ancestors
  // (filled once per frame by Hier_FilterCollect).
  absl::flat_hash_set<const Node*> shown;
};

// Sets the filter from its text, lower-casing it and splitting the terms;
// the shown set is emptied.
void Hier_FilterSet(Hier_Filter* filter, std::string_view text);
// Whether the node itself passes every term.
bool Hier_NodeMatches(const Node* node, const Hier_Filter& filter);
// Fills `shown` from one walk of the subtree under `root` (the root itself
// left out); a node is shown when it passes or a descendant does.
void Hier_FilterCollect(Hier_Filter* filter, const Node* root);
// Whether the node or any descendant passes the filter text (lower-cased);
// an empty text matches everything.
bool subtree_matches(const Node* node, std::string_view filter);

// Where a node dropped on a row goes, by the mouse's height in it: the top
// 28% inserts before the row (when the row has a parent), the bottom 28%
// after it (into it when the row is open and has children), the rest into it.
enum class Hier_Drop { Before, After, Into };
Hier_Drop Hier_DropZone(float mouseY, float rowTop, float rowHeight, bool rowHasParent, bool rowOpenWithChildren);

// Moves `dragged` just before (or after) `row` among the row's siblings,
// under one undo step "Move <name>"; from another parent it keeps its world
// position and takes a unique name. False, with nothing changed, when the
// dragged node is the row or one of its ancestors, the row has no parent, or
// either lies inside a component instance (warned).
bool Editor_InsertNodeAt(EditorState* state, Node* dragged, Node* row, bool after);

// Whether the node lives in the edited scene's tree.
bool Hier_InEditedScene(const EditorState* state, const Node* node);
// A node dropped on a row, after the rows are drawn: into the row
// (Editor_ReparentNode, logging "Moved <node> under <row>") or before or
// after it (Editor_InsertNodeAt). Nothing unless both live in the edited
// scene.
void Hier_DropNode(EditorState* state, Node* dragged, Node* row, Hier_Drop zone);

// Queues a change to the tree for after the rows are drawn.
void Hier_Defer(std::function<void()> change);
// Runs and empties the queue.
void Hier_RunDeferred();

// The row of a left press: a handle to its node and the mouse there.
struct Hier_Press {
  NodeRef node;
  float x = 0, y = 0;
};
extern Hier_Press hierPress;
// How many rows the last frame drew (rows skipped as out of view not counted).
extern int hierRowsDrawn;

// Draws the rows of `nodes` in order and, for open rows, their children.
// `parentRow` is the parent row's automation handle (DRIVE_NO_ROW for the
// root's children, and while no script runs): rows register their ids as
// tree rows, so no row path is built while drawing.
void render_rows(EditorState* state, const Node_Children& nodes, int32_t parentRow, const Hier_Filter& filter);
// The Scene window's contents: title, buttons, filter field, the tree and
// the empty area below it.
void SceneWindow_Draw(EditorState* state);
// Drawn first by the Scene window while a game is linked (the play-test link
// installs it): true when it showed the running game's tree instead.
extern bool (*hierRemoteView)(EditorState* state);
