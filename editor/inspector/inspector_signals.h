#pragma once
// The inspector's "Signals" section: the events a node can raise, the
// connections its scene file stores for each (target node and script
// method), the handler a script defines implicitly, and buttons that open a
// handler in the code editor or remove a connection. It edits the primary
// node only. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct EditorState;
struct Node;
struct Signal_Connection;

// The method name proposed for a node's event: "on_", the node's name in
// snake case (Text_SnakeCase), "_" and the event: PlayerShip + body_entered
// gives on_player_ship_body_entered.
std::string Signal_HandlerName(std::string_view nodeName, std::string_view event);
// The 0-based line of the script text that defines `method` (a line holding
// "function" and ":<method>(" or ".<method>("); -1 when none does.
int64_t Signal_HandlerLine(std::string_view text, std::string_view method);
// Whether the script text defines the implicit handler ":on_<event>(".
bool Signal_HasImplicitHandler(std::string_view text, std::string_view event);
// Every event whose implicit handler the text defines, sorted, each once
// (names of up to 256 bytes).
std::vector<std::string> Signal_ImplicitHandlers(std::string_view text);
// What the connect dialog opens with for an event of a node: the node as
// source, the nearest node from it upward (itself first) with a script as
// target (the node itself when none has one) and the proposed handler name,
// at most 127 bytes.
struct Signal_ConnectProposal {
  Node* source = nullptr;
  std::string signal;
  Node* target = nullptr;
  std::string method;
};
Signal_ConnectProposal Signals_ConnectProposal(Node* node, std::string_view event);
// Opens the script of `target` in the code editor with the caret at column
// 4 of the line after the definition of `method` (just opened when the
// script does not define it). Nothing for a node without a script.
void Signals_OpenHandler(EditorState* state, Node* target, std::string_view method);
// Removes the first connection of `node` equal to `connection` (signal,
// target path and method) with the undo step "Disconnect <signal>" and logs
// it. Unless another connection of the scene still calls the method on the
// same node, the handler goes from the target's script (asking first when
// its body holds code).
void Signals_Disconnect(EditorState* state, Node* node, const Signal_Connection& connection);
// The section, for any node but the scene's root.
void Inspector_Signals(EditorState* state, Node* node);
