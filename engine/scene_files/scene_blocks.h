#pragma once
// The kind blocks of node records: each kind that keeps settings outside
// "properties" writes and reads its own block ("texture", "frames", "shapes",
// "joint", "tilemap", "color_ramp", "points", "follow", "timer", "audio",
// "ldtk", "state_machine", ...), and older files' blocks are still read.

#include <memory_resource>
#include <vector>

#include "engine/core/game_context.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"

struct Node;

// Whether the kind writes "pivot" with the common keys (the six drawable kinds).
bool SceneBlock_HasPivot(const Node* node);
// Writes the keys of the node's kind block into the record being written
// (through Json_Key with the record's first-key flag); nothing for kinds
// without a block.
void write_kind_block(Json_Writer* w, Node* node, bool* first);
// Reads the kind block; runs after "properties".
void read_kind_block(Node* node, const JsonValue* record, GameContext* ctx);
// Reads the "shapes" of the four body kinds.
void read_body_shapes(Node* node, const JsonValue* record);
// Reads the blocks of the older layout ("physics", "area", "camera",
// "raycast", "character", "particles").
void read_legacy_blocks(Node* node, const JsonValue* record);

// State machines ("state_machine"): one condition list written on one line,
// a parsed condition array appended to a list (texts in the node's memory),
// and the node's graph rebuilt from a parsed block.
struct SM_Condition;
struct StateMachineNode;
void write_sm_conditions(Json_Writer* w, const std::pmr::vector<SM_Condition>& conditions);
void read_sm_conditions(Node* node, std::pmr::vector<SM_Condition>& list, const JsonValue* array);
void read_state_machine(StateMachineNode* node, const JsonValue* block);
