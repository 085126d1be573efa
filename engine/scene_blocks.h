#pragma once
// The kind blocks of node records: each kind that keeps settings outside
// "properties" writes and reads its own block ("texture", "frames", "shapes",
// "joint", "tilemap", "color_ramp", "points", "follow", "timer", "audio",
// "ldtk", "state_machine", ...), and older files' blocks are still read.

#include "engine/game_context.h"
#include "engine/json.h"
#include "engine/json_writer.h"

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
