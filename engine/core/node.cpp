#include "engine/core/node.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <absl/container/flat_hash_map.h>

#include "engine/core/events.h"
#include "engine/base/log.h"
#include "engine/script/script_manager.h"
#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/core/signals.h"
#include "engine/core/services.h"

TOVEK_ENUM(RenderLayer, TOVEK_MEMBER(RenderLayer, Layer1), TOVEK_MEMBER(RenderLayer, Layer2),
           TOVEK_MEMBER(RenderLayer, Layer3), TOVEK_MEMBER(RenderLayer, Layer4), TOVEK_MEMBER(RenderLayer, Layer5),
           TOVEK_MEMBER(RenderLayer, Layer6), TOVEK_MEMBER(RenderLayer, Layer7), TOVEK_MEMBER(RenderLayer, Layer8))

TOVEK_ENUM(Pause_Mode, TOVEK_MEMBER(Pause_Mode, Inherit), TOVEK_MEMBER(Pause_Mode, Pausable),
           TOVEK_MEMBER(Pause_Mode, Always))

TOVEK_RECORD(Node,
             TOVEK_FIELD(enabled, R"(gui:"true")"),
             TOVEK_FIELD(pauseMode, ""),
             TOVEK_FIELD(paused, ""),
             TOVEK_FIELD(pausedNow, ""),
             TOVEK_FIELD(bodyPaused, ""),
             TOVEK_FIELD(isReady, ""),
             TOVEK_FIELD(poolSpawn, ""),
             TOVEK_FIELD(isUI, ""),
             TOVEK_FIELD(editorHidden, ""),
             TOVEK_FIELD(renderable, R"(gui:"true")"),
             TOVEK_FIELD(ySort, ""),
             TOVEK_FIELD(layer, ""),
             TOVEK_FIELD(zIndex, ""),
             TOVEK_FIELD(position, R"(gui:"true" min:"0" max:"1280")"),
             TOVEK_FIELD(scale, R"(gui:"true" min:"0.01" max:"10")"),
             TOVEK_FIELD(rotation, R"(gui:"true" min:"0" max:"360")"),
             TOVEK_FIELD(globalRotation, ""),
             TOVEK_FIELD(globalPosition, ""),
             TOVEK_FIELD(globalScale, ""),
             TOVEK_FIELD(ySortOffset, ""),
             TOVEK_FIELD(liveSlot, ""),
             TOVEK_FIELD(pivot, ""),
             TOVEK_FIELD(inTree, ""),
             TOVEK_FIELD(removing, ""),
             TOVEK_FIELD(transient, ""),
             TOVEK_FIELD(editorLocked, ""),
             TOVEK_FIELD(managerIndex, ""),
             TOVEK_FIELD(name, ""),
             TOVEK_FIELD(componentPath, ""),
             TOVEK_FIELD(componentBase, ""));

// --- Live-node registry ---------------------------------------------------

namespace {

// Liveness of a pointer is a bit per line of the address space, kept in one
// bitmap per 1 MiB window that holds nodes: a node starts on a line of its own
// (Node is line-aligned), and nodes made one after another lie next to each
// other, so registering and asking touch a few cached words where a hash set
// of pointers would probe a random place of a table as large as the scene.
constexpr unsigned LIVE_WINDOW_SHIFT = 20;
constexpr size_t LIVE_WINDOW_LINES = ((size_t)1 << LIVE_WINDOW_SHIFT) / NODE_LINE;
static_assert((NODE_LINE & (NODE_LINE - 1)) == 0 && alignof(Node) >= NODE_LINE);

struct LiveWindow {
  uint64_t bits[LIVE_WINDOW_LINES / 64] = {};
  uint32_t count = 0;  // bits set
};

struct LiveSlot {
  Node* node = nullptr;
  uint32_t generation = 0;
  bool indexed = false;  // the node's identity is in the identity map
};

// A slot registered since the identity map was last brought up to date; stale
// once the slot's generation has moved on.
struct Unindexed {
  uint32_t slot;
  uint32_t generation;
};

// The maps live on the heap and are dropped when the last node goes, so that
// nodes torn down during static destruction find no destroyed map.
struct Registry {
  absl::flat_hash_map<uintptr_t, LiveWindow*>* windows = nullptr;
  // Identities are indexed when first asked for (Node_FindById), not when a
  // node is made: a random identity is a random probe per node, and only
  // handles whose node has gone ask.
  absl::flat_hash_map<UUID, Node*, UUIDHash>* ids = nullptr;
  std::vector<Unindexed> unindexed;
  std::vector<LiveSlot> liveSlots;
  std::vector<uint32_t> freeSlots;
  size_t live = 0;
};

Registry registry;

// The first blocks of node arenas (main thread only, as nodes are).
ArenaSlab& node_slab() {
  static ArenaSlab slab{NODE_ARENA_FIRST_BLOCK};
  return slab;
}

// The second blocks, for the arenas that outgrow their first.
ArenaSlab& node_second_slab() {
  static ArenaSlab slab{NODE_ARENA_SECOND_BLOCK};
  return slab;
}

LiveWindow* live_window(uintptr_t address) {
  if (!registry.windows) return nullptr;
  auto it = registry.windows->find(address >> LIVE_WINDOW_SHIFT);
  return it == registry.windows->end() ? nullptr : it->second;
}

size_t live_line(uintptr_t address) { return (address / NODE_LINE) & (LIVE_WINDOW_LINES - 1); }

// The word of a window that holds an address's bit, and that bit.
uint64_t& live_word(LiveWindow* window, uintptr_t address) { return window->bits[live_line(address) / 64]; }
uint64_t live_bit(uintptr_t address) { return (uint64_t)1 << (live_line(address) % 64); }

void live_mark(const Node* node) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(node);
  if (!registry.windows) registry.windows = new absl::flat_hash_map<uintptr_t, LiveWindow*>();
  LiveWindow*& window = (*registry.windows)[address >> LIVE_WINDOW_SHIFT];
  if (!window) window = new LiveWindow();
  uint64_t& word = live_word(window, address);
  const uint64_t bit = live_bit(address);
  if (word & bit) return;
  word |= bit;
  ++window->count;
  ++registry.live;
}

// False when the node was not marked.
bool live_unmark(const Node* node) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(node);
  LiveWindow* window = live_window(address);
  if (!window) return false;
  uint64_t& word = live_word(window, address);
  const uint64_t bit = live_bit(address);
  if (!(word & bit)) return false;
  word &= ~bit;
  --registry.live;
  if (--window->count == 0) {
    registry.windows->erase(address >> LIVE_WINDOW_SHIFT);
    delete window;
  }
  return true;
}

bool slot_holds(uint32_t slot, uint32_t generation) {
  return slot < registry.liveSlots.size() && registry.liveSlots[slot].node &&
         registry.liveSlots[slot].generation == generation;
}

// Drops the entries of nodes that have gone, when they outnumber the living:
// the list stays in proportion to the scene however many nodes come and go
// between two identity look-ups.
void unindexed_compact() {
  auto& list = registry.unindexed;
  if (list.size() < 4096 || list.size() < 2 * registry.live) return;
  size_t kept = 0;
  for (const Unindexed& u : list) {
    if (slot_holds(u.slot, u.generation)) list[kept++] = u;
  }
  list.resize(kept);
}

void node_register(Node* node) {
  live_mark(node);
  uint32_t index;
  if (!registry.freeSlots.empty()) {
    index = registry.freeSlots.back();
    registry.freeSlots.pop_back();
  } else {
    index = (uint32_t)registry.liveSlots.size();
    registry.liveSlots.push_back({});
  }
  LiveSlot& slot = registry.liveSlots[index];
  slot.node = node;
  slot.indexed = false;
  node->liveSlot = (int32_t)index + 1;
  unindexed_compact();
  registry.unindexed.push_back({index, slot.generation});
}

// Brings the identity map up to date with the nodes registered since.
void index_identities() {
  if (registry.unindexed.empty()) return;
  if (!registry.ids) registry.ids = new absl::flat_hash_map<UUID, Node*, UUIDHash>();
  registry.ids->reserve(registry.ids->size() + registry.unindexed.size());
  for (const Unindexed& u : registry.unindexed) {
    if (!slot_holds(u.slot, u.generation)) continue;
    LiveSlot& slot = registry.liveSlots[u.slot];
    (*registry.ids)[slot.node->id] = slot.node;
    slot.indexed = true;
  }
  registry.unindexed.clear();
}

}  // namespace

bool Node_IsAlive(const Node* node) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(node);
  if (!node || address % NODE_LINE != 0) return false;
  LiveWindow* window = live_window(address);
  return window && (live_word(window, address) & live_bit(address)) != 0;
}

void Node_Unregister(Node* node) {
  if (!node || !live_unmark(node)) return;
  if (node->liveSlot != 0) {
    size_t index = (size_t)node->liveSlot - 1;
    if (node->liveSlot > 0 && index < registry.liveSlots.size() && registry.liveSlots[index].node == node) {
      LiveSlot& slot = registry.liveSlots[index];
      if (slot.indexed && registry.ids) {
        auto it = registry.ids->find(node->id);
        if (it != registry.ids->end() && it->second == node) registry.ids->erase(it);
      }
      slot.node = nullptr;
      slot.indexed = false;
      ++slot.generation;
      registry.freeSlots.push_back((uint32_t)index);
    }
    node->liveSlot = 0;
  }
  if (registry.live == 0) {
    delete registry.ids;
    delete registry.windows;
    registry.ids = nullptr;
    registry.windows = nullptr;
    registry.unindexed.clear();  // keeps its capacity, as the slot table does
  }
}

Node_Place Node_PlaceOf(const Node* node) {
  Node_Place place;
  if (!node || node->liveSlot <= 0 || (size_t)node->liveSlot > registry.liveSlots.size()) return place;
  const LiveSlot& slot = registry.liveSlots[(size_t)node->liveSlot - 1];
  if (slot.node != node) return place;
  place.slot = node->liveSlot;
  place.generation = slot.generation;
  return place;
}

bool Node_StillInPlace(const Node* node, Node_Place place) {
  if (place.slot <= 0) return Node_IsAlive(node);
  // Node_Unregister empties the slot and moves its generation on.
  if ((size_t)place.slot > registry.liveSlots.size()) return false;
  const LiveSlot& slot = registry.liveSlots[(size_t)place.slot - 1];
  return node && slot.node == node && slot.generation == place.generation;
}

Node* Node_FindById(const UUID& id) {
  index_identities();
  if (!registry.ids) return nullptr;
  auto it = registry.ids->find(id);
  return it == registry.ids->end() ? nullptr : it->second;
}

NodeRef NodeRef_Make(Node* node) {
  NodeRef ref;
  if (!Node_IsAlive(node)) return ref;
  ref.ptr = node;
  ref.id = node->id;
  ref.slot = (uint32_t)node->liveSlot;
  if (ref.slot && ref.slot <= registry.liveSlots.size()) ref.generation = registry.liveSlots[ref.slot - 1].generation;
  return ref;
}

Node* NodeRef_Resolve(NodeRef* ref) {
  if (!ref || !ref->ptr) return nullptr;
  if (ref->slot && ref->slot <= registry.liveSlots.size()) {
    // A slot's generation moves on whenever its node goes (Node_Unregister),
    // so a live slot that still holds the handle's pointer and generation
    // holds the node the handle was made for: no identity compare needed,
    // and the node's memory is not read.
    const LiveSlot& slot = registry.liveSlots[ref->slot - 1];
    if (slot.node == ref->ptr && slot.generation == ref->generation) return slot.node;
  }
  Node* node = Node_FindById(ref->id);
  if (!node) return nullptr;
  // The same identity under a new slot (re-registered): refresh the handle.
  *ref = NodeRef_Make(node);
  return node;
}

// --- Life cycle -------------------------------------------------------------

void InitializeNode(Node* node) {
  if (!node) return;
  if (Node_IsAlive(node)) Node_Unregister(node);
  node->id = UUID_NewV4();
  node_register(node);
  if (!node->typeId) node->typeId = TypeId_Of<Node>();
  node->position = Vector2{0, 0};
  node->scale = Vector2{1, 1};
  node->rotation = 0;
  node->pivot = Vector2{0.5f, 0.5f};
  node->enabled = true;
  node->layer = RenderLayer::Layer1;
  node->renderable = true;
  node->events = nullptr;
}

namespace {

// Releases the listener arrays of the event subjects a kind record holds.
void destroy_kind_subjects(const TypeInfo& type, char* data) {
  if (type.kind != TypeKind::Record) return;
  const TypeInfo& subjectType = TypeOf<EventSubject>();
  for (const FieldInfo& field : type.fields) {
    const TypeInfo& fieldType = field.type();
    if (&fieldType == &subjectType) {
      DestroySubject(reinterpret_cast<EventSubject*>(data + field.offset));
    } else if (field.embedded && &fieldType != &TypeOf<Node>()) {
      destroy_kind_subjects(fieldType, data + field.offset);
    }
  }
}

}  // namespace

void Node_Terminate(Node* node) {
  if (!node) return;
  node->inTree = false;
  node->managerIndex = 0;
  // `removing` stays set through the kind's destroy procedure, which so tells
  // a node leaving the tree from one torn down with its whole scene.
  if (NodeProc destroy = node->onDestroy) {
    node->onDestroy = nullptr;
    destroy(node, node->gameContext);
  }
  node->removing = false;
  Script_ForgetUnloaded(node, node->gameContext ? node->gameContext->scriptManager : nullptr);
  if (auto* instance = static_cast<ScriptInstance*>(node->scriptInstance)) {
    instance->node = nullptr;
    node->scriptInstance = nullptr;
    ScriptInstance_Destroy(instance, node->gameContext ? node->gameContext->scriptManager : nullptr);
  }
  if (node->events) {
    for (EventSubject& subject : node->events->subjects) DestroySubject(&subject);
    node->events = nullptr;
  }
  if (node->typeId && node->typeId != TypeId_Of<Node>()) {
    destroy_kind_subjects(*node->typeId, reinterpret_cast<char*>(node));
  }
  ScriptManager* manager = node->gameContext && node->gameContext->scriptManager ? node->gameContext->scriptManager : scriptManager;
  if (manager) {
    for (size_t i = manager->connections.size(); i-- > 0;) {
      if (manager->connections[i].source == node) release_connection(manager, i);
    }
  }
  Node_Unregister(node);

  // The node's containers point into its arena: empty them before the arena
  // goes, so that nothing reads recycled memory through them.
  node->tags = std::pmr::vector<std::string_view>(&node->allocator);
  node->signalConnections = std::pmr::vector<Signal_Connection>(&node->allocator);
  Arena& arena = node->allocator.arena;
  Arena_Destroy(&arena);  // the first block goes back to the node slab
  arena = Arena{};
}

void Node_TerminateWithin(bool (*within)(const Node* node, const void* context), const void* context) {
  std::vector<Node*> found;
  for (const LiveSlot& slot : registry.liveSlots) {
    if (slot.node && within(slot.node, context)) found.push_back(slot.node);
  }
  for (Node* node : found) Node_Terminate(node);
}

void Node_ReleaseArenaPool() {
  ArenaSlab_Release(&node_slab());
  ArenaSlab_Release(&node_second_slab());
}

size_t Node_ParkedArenaCount() { return node_slab().freeCount; }

// --- Node memory ------------------------------------------------------------

void* NodeAllocator::do_allocate(size_t bytes, size_t align) {
  if (!Arena_HasMemory(&arena)) {
    if (!arena.minBlockSize) arena.minBlockSize = NODE_ARENA_BLOCK;
    if (!Arena_ReserveFromSlab(&arena, &node_slab())) throw std::bad_alloc();
  }
  void* mem = Arena_TryAlloc(&arena, bytes, align);
  // An arena outgrowing its first block takes a second from the slab of
  // larger blocks while that can hold the request; after that its blocks are
  // mappings of its own.
  if (!mem && !arena.current->prev && arena.current->slab == &node_slab() &&
      bytes + align <= NODE_ARENA_SECOND_BLOCK - ARENA_BLOCK_HEADER && Arena_GrowFromSlab(&arena, &node_second_slab())) {
    mem = Arena_TryAlloc(&arena, bytes, align);
  }
  if (!mem) mem = Arena_Alloc(&arena, bytes, align);
  if (!mem) throw std::bad_alloc();
  return mem;
}

void* Node_Alloc(Node* node, size_t size, size_t align) {
  try {
    return node->allocator.allocate(size, align);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::string_view Node_CopyString(Node* node, std::string_view text) {
  if (!node) return {};
  if (text.empty()) return "";  // no memory needed (and none reserved for it)
  char* copy = static_cast<char*>(Node_Alloc(node, text.size() + 1, 1));
  if (!copy) return {};
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return std::string_view(copy, text.size());
}

std::string_view Node_StoreString(Node* node, std::string_view text, char** buffer, size_t* capacity) {
  if (!node) return {};
  if (!*buffer || text.size() + 1 > *capacity) {
    size_t grown = std::max<size_t>(std::max(text.size() + 1, *capacity * 2), 32);
    auto* fresh = static_cast<char*>(Node_Alloc(node, grown, 1));
    if (!fresh) return {};
    if (!text.empty()) std::memcpy(fresh, text.data(), text.size());
    *buffer = fresh;
    *capacity = grown;
  } else if (!text.empty()) {
    std::memmove(*buffer, text.data(), text.size());  // the text may be the buffer's own
  }
  (*buffer)[text.size()] = '\0';
  return std::string_view(*buffer, text.size());
}

void Node_SetName(Node* node, std::string_view name) {
  if (!node) return;
  node->name = Node_CopyString(node, name);
  Node_PathsChanged();
}

std::string Node_Describe(const Node* node) {
  if (!node) return "nil";
  return std::string(node->name) + " (" + Node_TypeName(node) + ") " + UUID_ToString(node->id);
}

// --- Properties -------------------------------------------------------------

namespace {

template <typename T>
Node_Property base_property(std::string_view name, Property_Kind kind, T* field) {
  Node_Property p;
  p.name = name;
  p.kind = kind;
  p.ptr = field;
  p.typeInfo = &TypeOf<T>();
  p.ownerType = "Node";
  return p;
}

}  // namespace

bool Node_BaseProperty(Node* node, std::string_view name, Node_Property* out) {
  if (!node) return false;
  if (name == "position") *out = base_property("position", Property_Kind::Vec2, &node->position);
  else if (name == "rotation") *out = base_property("rotation", Property_Kind::Float, &node->rotation);
  else if (name == "scale") *out = base_property("scale", Property_Kind::Vec2, &node->scale);
  else if (name == "origin") {
    // Only the drawable kinds have one.
    const Node_TypeInfo* row = Node_TypeInfoOf(node);
    if (!row || !row->hasPivot) return false;
    *out = base_property("origin", Property_Kind::Vec2, &node->pivot);
  } else if (name == "layer") *out = base_property("layer", Property_Kind::Enum, &node->layer);
  else if (name == "zIndex") *out = base_property("zIndex", Property_Kind::Int, &node->zIndex);
  else if (name == "ySort") *out = base_property("ySort", Property_Kind::Bool, &node->ySort);
  else if (name == "ySortOffset") *out = base_property("ySortOffset", Property_Kind::Float, &node->ySortOffset);
  else if (name == "pauseMode") *out = base_property("pauseMode", Property_Kind::Enum, &node->pauseMode);
  else if (name == "paused") *out = base_property("paused", Property_Kind::Bool, &node->paused);
  else if (name == "enabled") *out = base_property("enabled", Property_Kind::Bool, &node->enabled);
  else return node_type_property(node, name, out);
  return true;
}

bool node_type_property(Node* node, std::string_view name, Node_Property* out) {
  *out = Node_Property{};
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row && row->property && row->property(node, name, out);
}

bool Node_FindProperty(Node* node, std::string_view name, Node_Property* out) {
  if (!node) return false;
  if (node->typeId && node->typeId != TypeId_Of<Node>()) {
    if (const Node_Property* p = Type_FindProperty(node->typeId, name)) {
      *out = Property_At(*p, node);
      return true;
    }
  }
  return Node_BaseProperty(node, name, out);
}

// --- Geometry ---------------------------------------------------------------

bool Node_RenderBounds(Node* node, Rectangle* out) {
  if (!node || node->isUI) return false;
  // Aseprite documents and laid-out text give bounds once those services exist.
  const Node_TypeInfo* row = Node_TypeInfoOf(node);
  return row && row->bounds && row->bounds(node, out);
}

Vector2 Node_WorldToParent(const Node* node, Vector2 point) {
  if (!node || !node->parent) return point;
  const Node* parent = node->parent;
  Vector2 p{point.x - parent->globalPosition.x, point.y - parent->globalPosition.y};
  if (parent->globalRotation != 0) {
    float r = -parent->globalRotation * (float)(M_PI / 180.0);
    float c = std::cos(r), s = std::sin(r);
    p = Vector2{p.x * c - p.y * s, p.x * s + p.y * c};
  }
  float sx = parent->globalScale.x == 0 ? 1 : parent->globalScale.x;
  float sy = parent->globalScale.y == 0 ? 1 : parent->globalScale.y;
  return Vector2{p.x / sx, p.y / sy};
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_node(Scene* scene, Node*) { return Kind_New<Node>(scene); }

constexpr std::string_view NODE_KEYWORDS[] = {"node", "empty"};

}  // namespace

constexpr Node_KindHooks NODE_KIND{
    .factory = factory_node,
    .keywords = NODE_KEYWORDS,
};

// The parked node arenas and the memory blocks kept for reuse go with the
// game.
const Engine_Service NODES_SERVICE{
    .name = "nodes",
    .shutdown =
        [](Game*) {
          Node_ReleaseArenaPool();
          Arena_ReleaseKeptBlocks();
        },
};
