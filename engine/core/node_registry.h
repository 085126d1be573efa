#pragma once
// The registry of node kinds: the one place that ties a kind's name (as scene
// files, component files, scripts and editor commands write it) to its record
// type and to the factory that makes a fresh, fully defaulted instance.

#include <cstddef>
#include <span>
#include <string_view>

#include "engine/core/node.h"

struct Scene;

// Makes one instance of a kind under `parent` (never nil when called by
// Node_CreateByTypeName); nil on failure.
using Node_Factory = Node* (*)(Scene* scene, Node* parent);

struct Node_TypeInfo {
  std::string_view name;  // the kind name, also the name of its record type
  TypeId typeId = nullptr;
  Node_Factory factory = nullptr;
  std::span<const std::string_view> keywords;  // other accepted names, lower case
};

inline constexpr size_t NODE_TYPE_COUNT = 60;
// The kinds in lookup order. Names and keywords are unique under case folding.
// Filled during static initialisation: do not read it from another static
// initialiser.
extern const Node_TypeInfo NODE_TYPES[NODE_TYPE_COUNT];

// The row whose name or keyword equals the text under simple case folding
// (whole texts only: no trimming, prefixes or parts); nil when none does.
const Node_TypeInfo* Node_TypeInfoByName(std::string_view text);

// Makes a node of the kind the text selects (a plain Node when it selects
// none), places it under `parent` (the scene's root when nil) and gives it;
// nil without a scene or node manager, or when the kind's factory fails.
Node* Node_CreateByTypeName(Scene* scene, std::string_view typeName, Node* parent);

// The kind name of a node: the name of the row of its type identifier;
// "Node" for identifiers of no row.
std::string_view Node_KindName(const Node* node);

// The timer factory, also used directly by scripts that make timers.
Node* factory_timer(Scene* scene, Node* parent);
