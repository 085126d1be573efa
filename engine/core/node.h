#pragma once
// The base record of every node kind. A kind derives from Node (its first and
// only base), is made zero-initialised in its scene's node-manager arena and is
// never destroyed one by one: everything a node allocates comes from its own
// arena (`allocator`), which Node_Terminate releases or recycles. Kind records
// therefore hold only plain values, texts in the node's memory
// (Node_CopyString) and containers that allocate from the node's allocator.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/base/arena.h"
#include "engine/core/game_context.h"
#include "engine/scene_files/node_property.h"
#include "engine/base/reflect.h"
#include "engine/base/uuid.h"

struct Node;
struct NodeManager;
struct Node_Material;
struct Node_Pool;
struct Node_Events;

enum class RenderLayer : uint8_t { Layer1, Layer2, Layer3, Layer4, Layer5, Layer6, Layer7, Layer8 };
enum class Pause_Mode : uint8_t { Inherit, Pausable, Always };
TOVEK_DECLARE_TYPE(RenderLayer);
TOVEK_DECLARE_TYPE(Pause_Mode);

using NodeUpdateProc = void (*)(Node* node, GameContext* ctx, float dt);
using NodeProc = void (*)(Node* node, GameContext* ctx);

// Ordered children; the array comes from the node manager's list allocator.
struct Node_Children {
  Node** data = nullptr;
  int32_t len = 0;
  int32_t cap = 0;
  Node** begin() const { return data; }
  Node** end() const { return data + len; }
  Node* operator[](int32_t i) const { return data[i]; }
};

// A node handle that stays safe when the node dies and its address is reused:
// the pointer is trusted only while its live slot holds it with the same
// generation (a slot's generation moves on whenever its node goes); otherwise
// the identity is looked up again.
struct NodeRef {
  Node* ptr = nullptr;
  UUID id;
  uint32_t slot = 0;
  uint32_t generation = 0;
};

// A scene-file connection from one of the node's events to a script method of
// the node at `target` (a path relative to the node).
struct Signal_Connection {
  std::string_view signal;
  std::string_view target;
  std::string_view method;
  NodeRef node;  // the target when already known; empty means resolve the path
};

// The allocator of a node: a growing arena that reserves nothing until the
// first allocation, then takes its first block from the shared node slab
// (where it returns when the node goes); later blocks are its own.
class NodeAllocator final : public std::pmr::memory_resource {
 public:
  NodeAllocator() = default;
  NodeAllocator(const NodeAllocator&) = delete;
  NodeAllocator& operator=(const NodeAllocator&) = delete;
  Arena arena;

 private:
  void* do_allocate(size_t bytes, size_t align) override;
  void do_deallocate(void*, size_t, size_t) override {}
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// The walks of every frame (update, transforms, drawing) read the first two
// cache lines of a node and nothing else: the record is aligned to a line and
// the fields they read come first, in the order they are read.
inline constexpr size_t NODE_LINE = 64;

struct alignas(NODE_LINE) Node {
  Node() = default;
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // First line: whether and how the node and its children are visited.
  Node_Children children;
  bool enabled = false;  // a disabled node and its subtree are not readied, updated or drawn
  Pause_Mode pauseMode = Pause_Mode::Inherit;
  bool paused = false;
  bool pausedNow = false;
  bool bodyPaused = false;
  bool isReady = false;
  bool poolSpawn = false;
  bool isUI = false;
  bool editorHidden = false;
  bool renderable = false;
  bool ySort = false;
  RenderLayer layer = RenderLayer::Layer1;
  int32_t zIndex = 0;
  NodeUpdateProc update = nullptr;
  void* scriptInstance = nullptr;  // ScriptInstance*
  GameContext* gameContext = nullptr;
  NodeProc render = nullptr;
  // Second line: the transform, local then world, and the rest of drawing.
  Vector2 position{};
  Vector2 scale{};
  float rotation = 0;
  float globalRotation = 0;
  Vector2 globalPosition{};
  Vector2 globalScale{};
  NodeProc drawBounds = nullptr;
  float ySortOffset = 0;
  int32_t liveSlot = 0;  // 1-based slot in the live-slot table; 0 = none
  Vector2 pivot{};
  // Read elsewhere.
  Node* parent = nullptr;
  bool inTree = false;
  bool removing = false;
  bool transient = false;
  bool editorLocked = false;
  Node_Material* material = nullptr;  // engine/material.h
  TypeId typeId = nullptr;
  UUID id;
  Node_Events* events = nullptr;
  // With the kind and the events on the third line, which storing a queued
  // node reads.
  int64_t managerIndex = 0;  // 1-based place in the manager's node list; 0 = not stored
  NodeProc ready = nullptr;
  NodeProc onDestroy = nullptr;
  Node_Pool* pool = nullptr;
  std::string_view name;
  void* resource = nullptr;
  NodeAllocator allocator;
  std::string_view componentPath;  // component file of an instance root
  std::string_view componentBase;  // the component's base tree the instance was built from
  // The overrides the instance was read with: written back unchanged when the
  // current ones cannot be computed (the component file is missing).
  std::string_view componentOverrides;
  // The instance could not be built (its component file is missing): the node
  // stands in for it and is written back as the same instance record.
  bool componentMissing = false;
  // The node's place in its manager's list of its kind (notifiers, widgets,
  // ...), so that leaving it costs the same at any size; -1 when in none.
  int32_t listIndex = -1;
  std::pmr::vector<Signal_Connection> signalConnections{&allocator};
  std::pmr::vector<std::string_view> tags{&allocator};
};
TOVEK_DECLARE_TYPE(Node);

// How many places ahead the frame's flat walks ask for a node's lines: far
// enough that a line comes from memory while the nodes between are visited.
inline constexpr size_t NODE_WALK_AHEAD = 24;

// Asks for the lines the frame walks read of each child of `node`, ahead of
// visiting them.
inline void Node_PrefetchChildren(const Node* node) {
  for (Node* child : node->children) {
    __builtin_prefetch(child);
    __builtin_prefetch(reinterpret_cast<const char*>(child) + NODE_LINE);
  }
}

// Asks for the first `lines` lines of a node (at most three) ahead of a pass
// that reads them.
inline void Node_Prefetch(const Node* node, int lines) {
  const char* at = reinterpret_cast<const char*>(node);
  __builtin_prefetch(at, 1);
  if (lines > 1) __builtin_prefetch(at + NODE_LINE, 1);
  if (lines > 2) __builtin_prefetch(at + 2 * NODE_LINE, 1);
}

// Prepares a freshly made record: fresh identity, registration, defaults.
void InitializeNode(Node* node);
// Releases what a node holds; nil is ignored.
void Node_Terminate(Node* node);
// Whether the pointer is a registered, living node. Never reads the node.
bool Node_IsAlive(const Node* node);
void Node_Unregister(Node* node);
// Terminates every node still registered whose record `within` says is in
// memory about to be freed (a manager's arena holding nodes never stored in
// it), so that no registry slot is left pointing at freed memory.
void Node_TerminateWithin(bool (*within)(const Node* node, const void* context), const void* context);

// A living node's place among the living (its slot and the slot's
// generation), read without the liveness lookup: for a caller that knows the
// node lives now and asks again later, over many nodes, with
// Node_StillInPlace. That answer reads neither the node nor a hash table.
struct Node_Place {
  int32_t slot = 0;  // 0: the node has no slot, and Node_StillInPlace asks Node_IsAlive
  uint32_t generation = 0;
};
Node_Place Node_PlaceOf(const Node* node);
bool Node_StillInPlace(const Node* node, Node_Place place);

// Handles that survive address reuse (see NodeRef).
NodeRef NodeRef_Make(Node* node);
Node* NodeRef_Resolve(NodeRef* ref);
inline bool NodeRef_IsAlive(NodeRef* ref) { return NodeRef_Resolve(ref) != nullptr; }
// The living node of an identity, or nil.
Node* Node_FindById(const UUID& id);

// Node memory: allocations from the node's arena, freed with the node.
void* Node_Alloc(Node* node, size_t size, size_t align);
// A NUL-terminated copy of the text in the node's memory.
std::string_view Node_CopyString(Node* node, std::string_view text);
void Node_SetName(Node* node, std::string_view name);
// A NUL-terminated copy of the text in a buffer of the node's memory that is
// reused while later texts fit (grown geometrically otherwise), so that
// storing a text every frame does not grow the node's memory. Out of memory:
// the buffer is left as it was and an empty view is returned.
std::string_view Node_StoreString(Node* node, std::string_view text, char** buffer, size_t* capacity);

// Makes a record of kind T in the manager's arena, initialised and typed.
Node* NodeManager_AllocRecord(NodeManager* manager, size_t size, size_t align);
template <typename T>
T* CreateNode(NodeManager* manager) {
  static_assert(std::is_base_of_v<Node, T>);
  void* mem = NodeManager_AllocRecord(manager, sizeof(T), alignof(T));
  if (!mem) return nullptr;
  T* node = new (mem) T();
  InitializeNode(node);
  node->typeId = TypeId_Of<T>();
  return node;
}

// The node as kind T, or nil when it is of another kind.
template <typename T>
T* Node_As(Node* node) {
  return node && node->typeId == TypeId_Of<T>() ? static_cast<T*>(node) : nullptr;
}
inline bool Node_IsKind(const Node* node, TypeId type) { return node && node->typeId == type; }
inline const char* Node_TypeName(const Node* node) { return node && node->typeId ? node->typeId->name : "Node"; }

// Property lookup by name: the kind's tagged fields, then the base properties.
bool Node_FindProperty(Node* node, std::string_view name, Node_Property* out);
bool Node_BaseProperty(Node* node, std::string_view name, Node_Property* out);
// Extra properties of some kinds that are not tagged fields.
bool node_type_property(Node* node, std::string_view name, Node_Property* out);

// World-space bounds of what the node draws, for culling and batching.
bool Node_RenderBounds(Node* node, Rectangle* out);
// A world point in the node's parent space.
Vector2 Node_WorldToParent(const Node* node, Vector2 point);

// Returns the node slab's memory; run at teardown once every scene is gone
// (nothing is released while a node still holds a block).
void Node_ReleaseArenaPool();
// First blocks released by dead nodes and waiting on the slab for new ones.
size_t Node_ParkedArenaCount();
// A node's first block (header included; most kinds need under 100 bytes,
// a name and a path or two), the second block of an arena that outgrows it,
// both carved from shared slabs, and the arena's later blocks.
inline constexpr size_t NODE_ARENA_FIRST_BLOCK = 192;
inline constexpr size_t NODE_ARENA_SECOND_BLOCK = 2048;
inline constexpr size_t NODE_ARENA_BLOCK = 64 * 1024;

// "Name (Kind) uuid", the form nodes take in log lines.
std::string Node_Describe(const Node* node);
