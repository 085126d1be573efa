#pragma once
// Components: reusable node trees in files of their own, placed in scenes as
// instances whose differences from the file are kept as overrides.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/game_context.h"
#include "engine/base/json.h"
#include "engine/base/json_tree.h"

struct Node;
struct NodeManager;
struct Scene;

// Builds an instance of the component file under `parent`, with the
// instance record's overrides and own keys laid over it; nil when the file
// cannot be used (the caller then reads the record as a plain node).
Node* read_component_instance(Scene* scene, std::string_view path, const JsonValue* record, Node* parent,
                              GameContext* ctx);
// The instance's overrides as compact JSON, or "" when it has none.
std::string Component_OverridesJSON(Node* node, NodeManager* manager);
// The node record of `node` with its subtree, an instance root written in
// full rather than as overrides.
std::string Component_FullText(Node* node, NodeManager* manager);
// Whether write_node must write this instance root in full (while its
// overrides are being computed).
bool Component_IsWrittenInFull(const Node* node);

// Reads what an instance record says about its root: the link to the
// component file with the base text it was built from (empty when it could
// not be built: the node then stands in for the instance) and the overrides,
// then the record's own keys over the root's values (read_own_keys), "pivot"
// and "connections".
void read_instance_root(Node* root, std::string_view path, const JsonValue* record, std::string_view baseText);

// The override path of a node inside an instance ("." for the root) and the
// instance root; "" and nil outside any instance.
std::string Node_ComponentOverridePath(Node* node, Node** root);
// Readable list of the overrides that concern a node, sorted: "script" when
// its script (attached, replaced or removed) is the instance's own, else
// "script.<property>" per changed script property.
std::vector<std::string> Node_ComponentOverrides(NodeManager* manager, Node* node);

// Rebuilds every instance of a component file in a scene; gives the count.
int Scene_RefreshComponentInstances(Scene* scene, std::string_view path, GameContext* ctx);
// Throws away the overrides of an instance (the root) or of one node in it
// and rebuilds the instance in place; gives the new instance root.
Node* Scene_RevertComponentOverrides(Scene* scene, Node* node, GameContext* ctx);

// The JSON routines the component code shares.
void normalize_base(JsonTree* record, GameContext* ctx);
JsonTree* find_node_obj(JsonTree* root, std::string_view path);
JsonTree* child_by_name(JsonTree* record, std::string_view name);
void merge_keywise(JsonTree* destination, const JsonTree& source);
void deep_fill(JsonTree* record, std::string_view key, const JsonTree& value);
void Component_ApplyOverrides(JsonTree* base, const JsonTree& overrides);
void merge_node(JsonTree* target, const JsonTree& patch);
// Frees the per-kind default records.
void Component_ClearCaches();
