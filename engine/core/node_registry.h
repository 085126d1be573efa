#pragma once
// The registry of node kinds: the one place that ties a kind's name (as scene
// files, component files, scripts and editor commands write it) to its record
// type, to the factory that makes a fresh, fully defaulted instance and to
// the kind's hooks. A kind lives in its own files: its header declares
// `extern const Node_KindHooks <KIND>_KIND;`, its source defines it (factory,
// keywords, hooks), and its row in NODE_TYPES names it.

#include <cstddef>
#include <memory_resource>
#include <span>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/node.h"

struct Scene;
struct Json_Writer;
struct JsonValue;
struct PhysicsBodyId;
struct PhysicsShape;

// Makes one instance of a kind under `parent` (never nil when called by
// Node_CreateByTypeName); nil on failure.
using Node_Factory = Node* (*)(Scene* scene, Node* parent);

// The physics parts of a body kind: its body, its shape list, and whether it
// is an area (areas are left alone when bodies are paused or pooled).
struct Node_Body {
  PhysicsBodyId* body = nullptr;
  std::pmr::vector<PhysicsShape>* shapes = nullptr;
  bool area = false;
};

// What a kind gives the engine besides its record: the procedures the engine
// calls on nodes of the kind instead of testing their type. Each kind defines
// its own in its source file (declared in its header as `<KIND>_KIND`); a nil
// procedure means the kind has none and the engine's default applies.
struct Node_KindHooks {
  Node_Factory factory = nullptr;
  std::span<const std::string_view> keywords;  // other accepted names, lower case
  // World-space bounds of what the node draws, for culling and batching;
  // false when it has none now (Node_RenderBounds).
  bool (*bounds)(Node* node, Rectangle* out) = nullptr;
  // The size in pixels of what the node draws, for pivots (Node_OriginSize).
  Vector2 (*originSize)(Node* node, GameContext* ctx) = nullptr;
  // The drawable kinds: "pivot" with the common keys of a scene record and
  // the base property "origin".
  bool hasPivot = false;
  // The pivot of a record of a `hasPivot` kind from the keys older files
  // kept it in ("origin", the "centered" property), after "pivot" itself has
  // been read; `hasPivotKey` tells whether the record has "pivot".
  void (*readLegacyPivot)(Node* node, const JsonValue* record, bool hasPivotKey, GameContext* ctx) = nullptr;
  // The kind block of a scene record: writes its keys (Json_Key with the
  // record's first-key flag), and reads them after "properties".
  void (*writeBlock)(Json_Writer* w, Node* node, bool* first) = nullptr;
  void (*readBlock)(Node* node, const JsonValue* record, GameContext* ctx) = nullptr;
  // The kind's block of the older scene layout ("physics", "camera", ...),
  // read before "properties" so that newer values win; nothing writes it.
  void (*readLegacyBlock)(Node* node, const JsonValue* record) = nullptr;
  // The kind name scripts see from get_type; empty: "Node".
  std::string_view scriptTypeName;
  // The physics parts of the body kinds (Node_PhysicsBody).
  Node_Body (*body)(Node* node) = nullptr;
  // Properties of the kind that are not tagged fields of its record, by name
  // (node_type_property); `out` comes cleared.
  bool (*property)(Node* node, std::string_view name, Node_Property* out) = nullptr;
};

// One registry row: the kind's name and record type, with its hooks.
struct Node_TypeInfo : Node_KindHooks {
  std::string_view name;  // the kind name, also the name of its record type
  TypeId typeId = nullptr;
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

// The row of a node's kind (by its type identifier); nil for nil, an unset
// kind or an identifier of no row.
const Node_TypeInfo* Node_TypeInfoOf(const Node* node);

// The kind name of a node: the name of the row of its type identifier;
// "Node" for identifiers of no row.
std::string_view Node_KindName(const Node* node);

// The timer factory, also used directly by scripts that make timers.
Node* factory_timer(Scene* scene, Node* parent);

// The plain node's row (engine/core/node.cpp).
extern const Node_KindHooks NODE_KIND;
