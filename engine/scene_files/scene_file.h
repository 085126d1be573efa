#pragma once
// Scene and component files: node records (write_node / read_node), the
// scene document around them, and the small readers every block uses.
//
// A node record is written in one fixed order: the common keys, the kind's
// own block (engine/scene_blocks.h), "properties", "script", "connections",
// "material" and "children". Reading is lenient: a missing key or a value of
// another JSON kind takes the field's default, unknown keys are ignored.

#include <memory_resource>
#include <string>
#include <string_view>

#include <raylib.h>

#include "engine/core/game_context.h"
#include "engine/base/json.h"
#include "engine/base/json_writer.h"

struct Node;
struct NodeManager;
struct Scene;

// Node trees are written and read down to this many levels below the root
// (the scene root is level 0); the children of a node at the last level are
// left out with one error line, by the writer and the reader alike. A node
// level costs at most four levels of JSON (a record in "children" two, one
// added to an instance in its "overrides" four) and a record nests its own
// values at most SCENE_RECORD_MAX_NESTING deep (script values written as JSON
// text included), so whatever the writer writes the JSON reader reads.
constexpr int SCENE_MAX_NODE_DEPTH = 1000;
constexpr int SCENE_RECORD_MAX_NESTING = 48;
static_assert(1 + 4 * SCENE_MAX_NODE_DEPTH + SCENE_RECORD_MAX_NESTING <= JSON_MAX_DEPTH);

// "texture_path", else "texture" as a string, else the "path" of "texture".
std::string_view sj_texture_path(const JsonValue* object);

// The project-relative form of an asset path for writing.
std::string asset_rel(const Node* node, std::string_view path);

// Stores a TextureNode's file path (as given) and loads its texture through
// the game's resources when there is a game and a window; the path is kept
// whatever the load gives.
void load_texture_into(Node* node, std::string_view path, GameContext* ctx);

// --- Node records.
// Appends the record of `node` at the writer's level; with a manager the
// subtree is written too ("children").
void write_node(Json_Writer* w, Node* node, NodeManager* manager);
// Builds a node and its subtree under `parent` (the scene root when nil).
Node* read_node(Scene* scene, const JsonValue* object, Node* parent, GameContext* ctx);
void read_tags(Node* node, const JsonValue* object);
// Applies the keys a record holds for its node itself (name, transform,
// flags, tags) over the node's current values: a key that is missing or of
// another kind keeps the value, except the editor flags, which are false
// unless set. read_node starts an ordinary record from the record defaults;
// an instance root starts from its component's root.
void read_own_keys(Node* node, const JsonValue* record);
void write_connections(Json_Writer* w, Node* node, bool* first);
void read_connections(Node* node, const JsonValue* record);

// --- Documents.
// The scene's file text. `complete` (when given) tells whether every node was
// written: nodes nested deeper than SCENE_MAX_NODE_DEPTH are left out, and a
// caller that saves to a file should then keep the old file.
std::string Scene_SerializeToJSON(Scene* scene, bool* complete = nullptr);
// False when the text does not parse (the scene is left unchanged).
bool Scene_InstantiateFromJSON(Scene* scene, std::string_view text, GameContext* ctx);
Node* Scene_InstantiateNodeFromJSON(Scene* scene, std::string_view text, Node* parent, GameContext* ctx);
// The setup procedure of scenes registered from files.
void Scene_JsonSetup(Scene* scene, GameContext* ctx);
// The document of a scene's sourceJson, parsed already (into the frame's
// temporary memory): the next Scene_JsonSetup of that scene reads it instead
// of parsing the text again, as long as sourceJson is still the text at
// `text` of `size` bytes. One document is offered at a time; null withdraws it.
struct Scene_ParsedSource {
  const Scene* scene = nullptr;
  const char* text = nullptr;
  size_t size = 0;
  const JsonValue* root = nullptr;
};
void Scene_OfferParsedSource(const Scene_ParsedSource* parsed);

