#pragma once
// The Scene panel's right-click menus: the node menu of a row, the menu of
// the empty area below the rows, and the "Copy to Scene" and "Move to Scene"
// submenus that send the selection to another scene file. Every entry
// registers "ctx:<id>" for test scripts. Menus are drawn inside the rows, so
// whatever changes the tree is queued (Hier_Defer) and runs after them.

#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Node;
struct Scene;
struct CameraNode;

// One menu entry "<icon>  <label>" with a shortcut hint, greyed out when not
// enabled; registers "ctx:<id>". True when chosen.
bool hier_menu(const char* icon, const char* label, const char* id, bool enabled, const char* shortcut = nullptr);

// What opening the node menu on a row does to the selection: a node outside
// it becomes the selection alone.
void Hier_OpenNodeMenu(EditorState* state, Node* node);
// The node menu "ctx%p" of a row node and the empty-area menu, between the
// GUI's BeginPopup and EndPopup.
void Node_ContextMenu(EditorState* state, Node* node);
void HierEmpty_ContextMenu(EditorState* state);
// The "Copy to Scene" (false) or "Move to Scene" (true) submenu.
void SendToScene_Menu(EditorState* state, bool move);

// Asks for the Add Node dialog with an empty search and the first row.
void Hier_RequestAddNode(EditorState* state);
// Opens a script in the code editor (its seam, when the code editor is there).
void Hier_OpenScript(EditorState* state, const std::string& path);
// Opens a component file as its own document (Editor_OpenComponent).
void Hier_OpenComponent(EditorState* state, const std::string& path);

// --- The entries' operations -----------------------------------------------------

// Moves the node one place earlier (-1) or later (+1) among its siblings
// under one undo step; false at either end, without a parent or inside an
// instance.
bool Hier_MoveSibling(EditorState* state, Node* node, int step);
// The node's children that are not transient become the selection.
void Hier_SelectChildren(EditorState* state, Node* node);
// Sets `enabled` (or `renderable`) of every selection root to the opposite
// of the node's, under one undo step.
void Hier_ToggleEnabled(EditorState* state, Node* node);
void Hier_ToggleVisible(EditorState* state, Node* node);
// The scene's camera: the first current camera in node order, else the
// first camera; nil when there is none.
CameraNode* Hier_SceneCamera(Scene* scene);
// Whether the camera follows the node (its follow path resolves to it).
bool Hier_CameraFollows(Scene* scene, CameraNode* camera, Node* node);
// Makes the camera follow the node, or stop following it when it does.
void Hier_ToggleCameraFollow(EditorState* state, Node* node);
// Sends the selection roots to another scene file: the nodes are copied,
// the target opened and the nodes pasted there at their world positions;
// only then, for a move, are they deleted from the source (one undo step in
// the source). False with nothing deleted when the target does not open.
bool Editor_SendToScene(EditorState* state, const std::string& path, bool move);
