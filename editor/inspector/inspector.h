#pragma once
// The inspector: the window that shows the primary selected node as a header
// and sections of its properties, with the help pane below. Main thread only,
// inside the editor frame.

#include <string_view>

struct EditorState;
struct Node;

// The window's contents inside the Inspector dock host: the body region and,
// while the help pane is on, the pane in the last 140 pixels.
void Inspector_Window(EditorState* state);
// Everything shown for the current selection, once per frame.
void inspector_body(EditorState* state);
// Drawn instead of the body while the Scene panel shows the running game (the
// play-test link installs it): true when it drew.
extern bool (*inspectorRemoteBody)(EditorState* state);
// Whether the node lies in a component instance and its script is that
// instance's own (an override), not the component's.
bool Inspector_ScriptIsOverride(EditorState* state, Node* node);
// Whether a reflected row of the node's kind is drawn in "Properties" (rows
// another section edits, or that do not apply, are hidden).
bool prop_relevant(const Node* node, std::string_view name);
