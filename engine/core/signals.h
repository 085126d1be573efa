#pragma once
// Signal connections (an event of one node wired to a script method of
// another), node paths, and the catalogue of event names.

#include <memory_resource>
#include <string_view>
#include <vector>

#include "engine/core/events.h"

struct Node;
struct NodeManager;

// Adds a connection unless an identical one (signal, target, method) exists.
bool Node_AddConnection(Node* node, std::string_view signal, std::string_view target, std::string_view method);

// Resolves a "/"-separated path relative to `start` ("." itself, ".." parent,
// any other segment a child's exact name). Nil when a step leads nowhere.
Node* Node_ResolvePath(NodeManager* manager, Node* start, std::string_view path);
// Node paths change with every change to a children array (Node_TreeChanged)
// and every rename (Node_SetName, or the "name" field set as a property): a
// path resolved at one version leads to the same node while it stays.
void Node_PathsChanged();
uint64_t Node_PathsVersion();
// Strict lookup by path: every "/"-separated part is the exact name of a
// direct child. A leading "/" starts at the top of `start`'s tree (the
// scene's root) instead of at `start`. An empty path, an empty part, "." or
// ".." and a missing child fail with an error line in the log and give nil.
Node* GetNodeByPath(Node* start, std::string_view path);
// The path from one node to another; "" when they are in different trees.
std::pmr::string Node_RelativePath(const Node* from, const Node* to, std::pmr::memory_resource* memory);

struct Event_Description {
  std::string_view name;
  std::string_view argument;
  std::string_view description;
};

// Argument name and description of an event; "value" and "" when unknown.
Event_Description Event_Describe(std::string_view name);
// The events a node can raise: the six standard ones, then its kind's subjects.
std::pmr::vector<Event_Description> Node_EventNames(const Node* node, std::pmr::memory_resource* memory);
