#pragma once
// The LDtk level node: shows levels of an LDtk project and builds their
// colliders, triggers and entity nodes.

#include <cstdint>
#include <memory_resource>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"

struct Scene;
struct StaticBodyNode;
struct AreaNode;
struct LdtkProject;
struct LdtkLevel;
struct LdtkEntityInstance;
struct LdtkLevelNode;

enum class LdtkCollisionType : int64_t { None, Solid, OneWay, Trigger };
// Member names follow the file format; Node repeats the base record's name.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
enum class LdtkSpawnMode : int64_t { Auto, Component, Node, None };
#pragma GCC diagnostic pop
enum class LdtkLinkAction : int64_t { Signal, ParentTargetToSource, ParentSourceToTarget };
TOVEK_DECLARE_TYPE(LdtkCollisionType);
TOVEK_DECLARE_TYPE(LdtkSpawnMode);
TOVEK_DECLARE_TYPE(LdtkLinkAction);

// What the cells of one IntGrid value of one layer become.
struct LdtkCollisionRule {
  std::string_view layer;
  int64_t value = 0;
  LdtkCollisionType type = LdtkCollisionType::None;
  float friction = 0;
  float restitution = 0;
};

// How an entity identifier is spawned.
struct LdtkEntityMapping {
  std::string_view entity;
  LdtkSpawnMode mode = LdtkSpawnMode::Auto;
  std::string_view component;  // component file for Component
};

// What to do with an EntityRef field between spawned entities.
struct LdtkLinkRule {
  std::string_view entity;
  std::string_view field;
  LdtkLinkAction action = LdtkLinkAction::Signal;
  std::string_view signal;  // Signal only
  std::string_view method;  // Signal only
};

// One EntityRef value found on a spawned entity; its texts point into the project.
struct Ldtk_Link {
  Node* source = nullptr;
  Node* target = nullptr;  // none when the referenced entity was not spawned here
  std::string_view sourceIid;
  std::string_view targetIid;
  std::string_view field;
  int64_t index = 0;  // position in an array field, -1 for a single value
};

// Spawns one entity; gives the new node or none.
using LdtkEntitySpawner = Node* (*)(LdtkLevelNode* level, LdtkEntityInstance* entity, Scene* scene,
                                    GameContext* ctx);

struct LdtkLevelNode : Node {
  Scene* scene = nullptr;
  LdtkProject* project = nullptr;
  LdtkLevel* level = nullptr;
  std::string_view levelIdentifier;
  std::string_view worldIdentifier;
  // Where level switches keep the two names, reused from switch to switch.
  char* levelBuffer = nullptr;
  size_t levelCapacity = 0;
  char* worldBuffer = nullptr;
  size_t worldCapacity = 0;
  bool worldMode = false;
  std::string_view projectPath;
  bool ownsProject = false;
  bool enablePhysics = false;
  bool spawnEntities = false;
  bool parallax = false;
  bool drawBackground = false;
  bool drawEntityTiles = false;
  Color tintColor{};
  bool drawDebugColliders = false;
  bool drawDebugEntities = false;
  std::string_view collisionLayer;  // older setting, used when collisionRules is empty
  std::string_view solidValues;     // older setting: comma-separated IntGrid values
  std::pmr::vector<LdtkCollisionRule> collisionRules{&allocator};
  std::pmr::vector<LdtkEntityMapping> entityMappings{&allocator};
  std::pmr::vector<LdtkLinkRule> linkRules{&allocator};
  std::pmr::vector<LdtkLevel*> activeLevels{&allocator};
  StaticBodyNode* staticBody = nullptr;
  StaticBodyNode* oneWayBody = nullptr;
  std::pmr::vector<AreaNode*> triggers{&allocator};
  std::string_view solidLayerName;  // points into the project's memory
  LdtkEntitySpawner entitySpawner = nullptr;
  Vector2 spawnOffset{};
  std::pmr::vector<Node*> spawnedEntities{&allocator};
  // Filled anew at every build: their entries come from the heap, where a
  // cleared map's entries go back (the node's arena never takes memory back).
  // Keys point into the project.
  std::pmr::unordered_map<std::string_view, Node*> spawnedByIid{std::pmr::new_delete_resource()};
  std::pmr::unordered_map<Node*, LdtkEntityInstance*> entityOfNode{std::pmr::new_delete_resource()};
  std::pmr::vector<Ldtk_Link> links{&allocator};
  EventSubject onLevelLoaded;    // "level_loaded": the level's identifier
  EventSubject onEntitySpawned;  // "entity_spawned": the spawned node
  bool pendingLoaded = false;
  int64_t fileModTime = 0;   // nanoseconds since the Unix epoch
  int64_t lastFileCheck = 0;  // monotonic nanoseconds
  bool built = false;
  std::pmr::unordered_map<std::string_view, bool> layerVisibility{&allocator};
  bool editorPreview = false;
  bool editorParallax = false;
  Vector2 editorCamera{};
  std::string_view editorSoloLayer;
  std::string_view editorHighlight;
  bool editorShowIntGrid = false;
};
TOVEK_DECLARE_TYPE(LdtkLevelNode);

struct Json_Writer;
struct JsonValue;

// The level node's settings inside the "ldtk" object of its scene record: the
// writer appends them after "project" and "level" (each key preceded by
// ", ", all on one line); the reader takes them from the parsed object (and
// the older "collisionLayer" and "solidValues" of the record's "properties"),
// stores `projectPath` and the level identifier, and leaves loading the
// project to the level node.
void Ldtk_WriteNodeConfig(Json_Writer* w, LdtkLevelNode* node);
void Ldtk_ReadNodeConfig(LdtkLevelNode* node, const JsonValue* ldtk, const JsonValue* record,
                         std::string_view projectPath);

// Loads the project file at `path` (through the game's files: the project
// folder or the open package) and shows the level with identifier `level`, or
// one picked by the stored world; a failed load is logged and shows nothing.
void LdtkLevelNode_SetProject(LdtkLevelNode* node, std::string_view path, std::string_view level);
// Shows another level of the loaded project; false only for none.
bool LdtkLevelNode_SetLevel(LdtkLevelNode* node, LdtkLevel* level);
// Shows a world (by identifier or iid) at its level `level`, or at its first
// level; false without a project or for a world without levels.
bool LdtkLevelNode_SetWorld(LdtkLevelNode* node, std::string_view world, std::string_view level);
void LdtkLevelNode_SetWorldMode(LdtkLevelNode* node, bool on);
// The shown levels: the current level, or in world mode every level of its
// world at its depth.
void LdtkLevelNode_RefreshActiveLevels(LdtkLevelNode* node);
struct LdtkLayerInstance;
bool LdtkLevelNode_LayerVisible(LdtkLevelNode* node, const LdtkLayerInstance* layer);
// Forgets what the node built for its shown levels.
void LdtkLevelNode_ClearBuilt(LdtkLevelNode* node);
// The file reader of the node's projects: the disk, else the asset manager
// (`readerData`, may be none) with the path made relative to its project folder.
bool Ldtk_AssetReader(std::string_view path, void* readerData, std::string_view* bytes);

// Builds colliders, one-way platforms and triggers from the IntGrid cells of
// the shown levels, then spawns their entities and resolves EntityRef links;
// nothing when there is no level or it is built already. Sets `pendingLoaded`.
void LdtkLevelNode_Build(LdtkLevelNode* node, GameContext* ctx);
// Adds or replaces the explicit rule of (rule.layer, rule.value); the first
// call carries the older solid values over as explicit rules.
void LdtkLevelNode_SetCollisionRule(LdtkLevelNode* node, const LdtkCollisionRule& rule);
// The mapping of an entity identifier; (identifier, Auto, "") without one.
LdtkEntityMapping LdtkLevelNode_EntityMapping(LdtkLevelNode* node, std::string_view identifier);
void LdtkLevelNode_SetEntityMapping(LdtkLevelNode* node, const LdtkEntityMapping& mapping);
// The component file an entity is spawned from (temporary memory); empty for
// a plain node or no spawn. An identifier holding "/", "\\" or ".." never
// names a file.
std::string_view LdtkLevelNode_EntityComponent(LdtkLevelNode* node, std::string_view identifier, GameContext* ctx);
// The spawner used when `entitySpawner` is none: the entity's component file
// or a plain node under the level node, named after the entity, at its pivot,
// with its fields given to the script's exported properties.
Node* LdtkLevelNode_DefaultSpawner(LdtkLevelNode* node, LdtkEntityInstance* entity, Scene* scene, GameContext* ctx);
// Gives the entity's single, non-null field values to the properties the
// spawned node's script exports under the same names (Int becomes Float for
// a float property, a Point the centre of its cell in pixels); for spawners
// of a game too.
void LdtkLevelNode_GiveFields(LdtkLevelNode* node, Node* spawned, const LdtkEntityInstance* entity, GameContext* ctx);

// A rectangle of equal cells, ends exclusive.
struct LdtkCellRect {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t cls = 0;
};
// Merges a grid of cell classes (-1: no class), `columns` wide and as many
// rows as the cells given fill, into rectangles: a run grows downwards while
// the next row has a run of the same columns and class.
std::pmr::vector<LdtkCellRect> Ldtk_MergeCells(std::span<const int32_t> classes, int64_t columns,
                                               std::pmr::memory_resource* allocator);

// Reloads the project when its file on disk was saved again, at most once
// every half second of the monotonic clock; true when it reloaded. A file that
// fails to load leaves the shown project and is tried again on a later check.
bool LdtkLevelNode_CheckForChanges(LdtkLevelNode* node);

void LdtkLevelNode_Update(Node* node, GameContext* ctx, float dt);
void LdtkLevelNode_Render(Node* node, GameContext* ctx);
void LdtkLevelNode_Ready(Node* node, GameContext* ctx);
void LdtkLevelNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks LDTK_LEVEL_NODE_KIND;
