#pragma once
// The node clipboard: copy, cut and paste of scene nodes with their subtrees,
// inside one scene, between scenes and between editor processes. The nodes
// travel as text on the system clipboard: "tovek-nodes:" followed by a JSON
// array with one node object (the scene-file form) per element. The editor
// also remembers the last copied array with the scene it came from and the
// nodes' world positions, so a paste into another scene keeps them in place.
// Main thread only.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Node;

inline constexpr std::string_view NODE_CLIPBOARD_PREFIX = "tovek-nodes:";

// The texts of a JSON array's top-level elements that are objects or arrays,
// as views into `text`; numbers, strings and words between them are skipped.
// Empty for a text that is not an array or holds nothing.
std::vector<std::string_view> split_json_array(std::string_view text);

// "Copy": the selection roots go to the clipboard; logs "Copied %d node(s)".
void Editor_CopySelection(EditorState* state);
// "Cut": copy, then delete the selection under one undo step.
void Editor_CutSelection(EditorState* state);
// "Paste": the nodes on the system clipboard (else the editor's own copy)
// beside the primary selection under the undo step "Paste"; into the scene
// they came from they move by the grid size (16 without a grid), into another
// scene they keep their world positions. Logs "Pasted %d node(s)".
void Editor_PasteNodes(EditorState* state);
// "Paste as Child": the editor's own copy under `parent`, each at (0, 0).
void Editor_PasteNodesInto(EditorState* state, Node* parent);

// Whether the editor's own copy holds anything.
bool Editor_NodeClipboardFull();
// The enabled test of "Paste": a scene is edited and the copy holds anything.
bool Editor_CanPaste(EditorState* state);
// Forgets the editor's own copy and its origin (tests, project switch).
void Editor_ClearNodeClipboard();

// The system clipboard as the node clipboard reads and writes it: the GUI's
// while a GUI context exists, else a text kept in the process.
std::string NodeClipboard_SystemText();
void NodeClipboard_SetSystemText(std::string_view text);
