#pragma once
// The Connect Signal dialog, which wires an event of one node to a method of
// another node's script (writing the handler into that script, and making
// the script first when the node has none), and the Remove Handler prompt,
// which asks before a handler holding code is deleted with its connection.

#include <string>
#include <string_view>

struct EditorState;
struct Node;

// Whether a handler name can be written into a script: the trimmed name is
// not empty, made of ASCII letters, digits and "_", does not start with a
// digit and is no Lua reserved word.
bool signal_method_valid(std::string_view method);
// Prepares and requests the dialog for a node's event: the target is the
// node itself when it has a script, else its nearest ancestor with one, else
// the node; the method "on_<node in snake case>_<event>".
void Signals_OpenConnectDialog(EditorState* state, Node* node, std::string_view signal);
// Connects: one undo step "Connect <signal>", a script for a target without
// one, the connection on the source and the handler in the target's script.
// Nothing for an invalid method.
void Signals_Connect(EditorState* state, Node* source, std::string_view signal, Node* target, std::string_view method);
// Draws the Connect Signal and Remove Handler modals.
void Signals_Render(EditorState* state);

// The dialog's state, for the driver and tests.
void Signals_SetMethod(std::string_view method);
std::string Signals_Method();
Node* Signals_Target();
