/*
 * Keeps a scene's nodes: the stored list with reusable vacated places, the addition and removal
 * queues, the per-kind lists, the children arrays and the world-transform passes.
 * ProcessNodeQueues first drains the removal queue, where process_removals unlinks each node,
 * raises its events, frees its children array, ends it and vacates its place. It then stores the
 * queued additions and raises Entered_Tree for those still living. Every edit of a children array
 * calls Node_TreeChanged, which moves nodeTreeVersion so that a cached Node_WalkOrder is rebuilt
 * before Node_PlaceTree walks it. The kind map and the tree version are shared by every manager.
 */
#include "engine/core/node_manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include <absl/container/flat_hash_map.h>

#include "engine/core/events.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/node_pool.h"
#include "engine/core/signals.h"

namespace {

// Every node stored or removed asks for its kind's list: a map, as the
// registered kinds are many (each UI element kind among them).
absl::flat_hash_map<TypeId, NodeManager_List>& list_kinds() {
  // Made with new and never freed, so the map is never destroyed at exit and any late
  // static-duration code can still read it.
  static auto* kinds = new absl::flat_hash_map<TypeId, NodeManager_List>();
  return *kinds;
}

// The manager's vector for the node's registered kind; nil for an unregistered kind or one
// registered as None.
std::vector<Node*>* special_list(NodeManager* manager, const Node* node) {
  const auto& kinds = list_kinds();
  auto it = kinds.find(node->typeId);
  if (it == kinds.end()) return nullptr;
  switch (it->second) {
    case NodeManager_List::Notifiers: return &manager->notifiers;
    case NodeManager_List::NavRegions: return &manager->navRegions;
    case NodeManager_List::NavAgents: return &manager->navAgents;
    case NodeManager_List::AdvCameras: return &manager->advCameras;
    case NodeManager_List::PostEffects: return &manager->postEffects;
    case NodeManager_List::Widgets: return &manager->widgets;
    case NodeManager_List::None: return nullptr;
  }
  return nullptr;
}

void special_list_add(NodeManager* manager, Node* node) {
  std::vector<Node*>* list = special_list(manager, node);
  if (!list) return;
  // The index is the size before the push, e.g. a list of 3 gives index 3.
  node->listIndex = (int32_t)list->size();
  list->push_back(node);
}

void special_list_remove(NodeManager* manager, Node* node) {
  std::vector<Node*>* list = special_list(manager, node);
  // -1 means never added or already removed, so a second removal does nothing.
  if (!list || node->listIndex < 0) return;  // never stored
  size_t i = (size_t)node->listIndex;
  // A stale index falls back to a linear search; a node not found leaves the list unchanged.
  if (i >= list->size() || (*list)[i] != node) {
    auto it = std::find(list->begin(), list->end(), node);
    if (it == list->end()) return;
    i = (size_t)(it - list->begin());
  }
  if (list == &manager->advCameras) {
    // Keeps addition order (a scene has few of them).
    list->erase(list->begin() + (ptrdiff_t)i);
    // Erasing shifts every later entry down one, so each of their indices is rewritten.
    for (size_t k = i; k < list->size(); ++k) (*list)[k]->listIndex = (int32_t)k;
  } else {
    (*list)[i] = list->back();
    (*list)[i]->listIndex = (int32_t)i;
    list->pop_back();
  }
  node->listIndex = -1;
}

// Order-keeping removal of a child from a children array. A child is in the
// array once; the search starts at the end, where a child just added (and
// moved on at once, as kind factories do) sits.
void children_remove(Node* parent, Node* child) {
  Node_Children& c = parent->children;
  // The tree version moves only when the child is found, so an absent child changes nothing.
  for (int32_t i = c.len; i-- > 0;) {
    if (c.data[i] == child) {
      Node_TreeChanged();
      // Shifts the tail left by one: len 4 and i 1 move two pointers.
      std::memmove(c.data + i, c.data + i + 1, sizeof(Node*) * (size_t)(c.len - i - 1));
      --c.len;
      return;
    }
  }
}

// Clearing `pool` first makes a second call do nothing. A node in the pool's free list is
// swap-removed from it, otherwise it counts as active; `created` drops either way.
void pool_forget(Node* node) {
  Node_Pool* pool = node->pool;
  if (!pool) return;
  node->pool = nullptr;
  auto it = std::find(pool->free.begin(), pool->free.end(), node);
  if (it != pool->free.end()) {
    *it = pool->free.back();
    pool->free.pop_back();
  } else if (pool->active > 0) {
    --pool->active;
  }
  --pool->created;
}

// Trusts managerIndex - 1 (managerIndex 5 gives place 4) only when that entry holds the node, else
// searches; -1 when not stored.
int64_t place_of(NodeManager* manager, Node* node) {
  int64_t place = node->managerIndex - 1;
  if (place >= 0 && place < (int64_t)manager->nodes.size() && manager->nodes[(size_t)place] == node) return place;
  auto it = std::find(manager->nodes.begin(), manager->nodes.end(), node);
  return it == manager->nodes.end() ? -1 : it - manager->nodes.begin();
}

// One pass over a batch of queued removals.
void process_removals(NodeManager* manager, std::span<Node*> batch, GameContext* ctx) {
  // Each affected parent's children array is rewritten once for all of its
  // removed children.
  std::pmr::unordered_set<Node*> pruned(Temp_Allocator());
  // Each parent that is not itself being removed has its array compacted once, dropping every
  // child marked removing; a removing parent loses its children one at a time below.
  for (Node* x : batch) {
    Node* p = x->parent;
    if (!p || p->removing || pruned.count(p)) continue;
    pruned.insert(p);
    Node_Children& c = p->children;
    int32_t kept = 0;
    for (int32_t i = 0; i < c.len; ++i) {
      // Stable compaction: [A, B*, C] becomes [A, C] with len 2.
      if (!c.data[i]->removing) c.data[kept++] = c.data[i];
    }
    if (kept != c.len) Node_TreeChanged();
    c.len = kept;
  }

  for (Node* x : batch) {
    if (Node* p = x->parent) {
      // Both events are raised whether or not the parent's array was already compacted.
      Node_RaiseEvent(p, Node_Event::Child_Removed, EventValue{x}, ctx);
      Node_RaiseEvent(x, Node_Event::Parent_Removed, EventValue{p}, ctx);
      // A compacted parent no longer holds x; a removing parent still does.
      if (!pruned.count(p)) children_remove(p, x);
      x->parent = nullptr;
    }
    // Iterates a copy, as children_remove edits the array during the loop; remove_tree queues
    // children before their parent, so most children were unlinked by their own entry already.
    for (Node* c : GetChildrenTemp(x)) {
      Node_RaiseEvent(x, Node_Event::Child_Removed, EventValue{c}, ctx);
      Node_RaiseEvent(c, Node_Event::Parent_Removed, EventValue{x}, ctx);
      children_remove(x, c);
      c->parent = nullptr;
    }
    // The array goes back to the list allocator before the node ends.
    children_free(manager, x);

    int64_t place = place_of(manager, x);
    if (place < 0) {
      // Queued for addition and removal before one flush: it never entered
      // the tree, so it leaves the queue and dies here instead of being
      // stored later without a parent.
      auto pending = std::find(manager->addition.begin(), manager->addition.end(), x);
      if (pending != manager->addition.end()) {
        manager->addition.erase(pending);
        x->gameContext = ctx;
        pool_forget(x);
        Node_Terminate(x);
      } else {
        // Neither stored nor pending: clearing the mark lets remove_tree queue it again.
        x->removing = false;
      }
      continue;
    }
    if (Log_Enabled(LogLevel::Debug)) Log_Debug("Removing node from tree: %s", Node_Describe(x).c_str());
    x->gameContext = ctx;
    Node_RaiseEvent(x, Node_Event::Exited_Tree, EventValue{}, ctx);
    pool_forget(x);
    special_list_remove(manager, x);
    // `unready` counts only stored nodes, so an unreadied one leaving takes itself off.
    if (!x->isReady) --manager->unready;
    Node_Terminate(x);
    // The place is left nil and offered to the next addition, the last vacated first.
    manager->nodes[(size_t)place] = nullptr;
    manager->free.push_back(place);
  }
}

}  // namespace

// A later registration of the same kind replaces the earlier one.
void NodeManager_RegisterListKind(TypeId type, NodeManager_List list) { list_kinds()[type] = list; }

void NodeManager_Init(NodeManager* manager, std::pmr::memory_resource* listAllocator) {
  manager->nodes.clear();
  manager->addition.clear();
  manager->removal.clear();
  manager->notifiers.clear();
  manager->navRegions.clear();
  manager->navAgents.clear();
  manager->advCameras.clear();
  manager->postEffects.clear();
  manager->widgets.clear();
  manager->free.clear();
  manager->free.reserve(16);
  manager->unready = 0;
  // With no allocator given, the manager owns a pool for children arrays.
  if (!listAllocator) {
    manager->childPool = std::make_unique<std::pmr::unsynchronized_pool_resource>();
    listAllocator = manager->childPool.get();
  }
  manager->listAllocator = listAllocator;
  manager->arena.minBlockSize = NODE_MANAGER_BLOCK;
  manager->arena.populate = true;  // records fill their blocks densely
  // Failure is only logged; Init goes on.
  if (!Arena_Reserve(&manager->arena, NODE_MANAGER_BLOCK)) {
    Log_Error("NodeManager_Init: could not reserve the node arena (out of memory)");
  }
}

Node* NodeManager_AllocRecord(NodeManager* manager, size_t size, size_t align) {
  // Nil for a nil manager, which CreateNode checks.
  if (!manager) return nullptr;
  // The caller value-initialises the record, which zeroes it.
  return static_cast<Node*>(Arena_Alloc(&manager->arena, size, align));
}

void NodeManager_Terminate(NodeManager* manager) {
  if (!manager) return;
  // Children arrays are freed before the list allocator is reset below.
  for (Node* node : manager->nodes) {
    if (!node) continue;
    children_free(manager, node);
    Node_Terminate(node);
  }
  for (Node* node : manager->addition) {
    if (node->managerIndex != 0) continue;  // stored, done above
    children_free(manager, node);
    Node_Terminate(node);
  }
  // Swapping with an empty vector releases the capacity, which clear would keep.
  std::vector<Node*>().swap(manager->nodes);
  std::vector<Node*>().swap(manager->addition);
  std::vector<Node*>().swap(manager->removal);
  std::vector<Node*>().swap(manager->notifiers);
  std::vector<Node*>().swap(manager->navRegions);
  std::vector<Node*>().swap(manager->navAgents);
  std::vector<Node*>().swap(manager->advCameras);
  std::vector<Node*>().swap(manager->postEffects);
  std::vector<Node*>().swap(manager->widgets);
  std::vector<int64_t>().swap(manager->free);
  manager->unready = 0;
  // Nodes made in this manager but never stored in it (made, then dropped
  // before being added) go with its arena: end them first.
  Node_TerminateWithin(
      [](const Node* node, const void* arena) { return Arena_Contains(static_cast<const Arena*>(arena), node); },
      &manager->arena);
  // Every record pointer into this arena is dangling from here on.
  Arena_Destroy(&manager->arena);
  manager->childPool.reset();  // every children array was freed above
  manager->listAllocator = nullptr;
}

void ProcessNodeQueues(NodeManager* manager, GameContext* ctx) {
  if (!manager) return;
  // Removal events may queue further removals; they are taken in the same
  // flush until the queue is empty.
  while (!manager->removal.empty()) {
    // Removals are copied and the queue cleared before processing, so removals queued by events
    // land in a fresh queue that the loop takes next.
    std::pmr::vector<Node*> batch(manager->removal.begin(), manager->removal.end(), Temp_Allocator());
    manager->removal.clear();
    process_removals(manager, batch, ctx);
  }

  if (manager->addition.empty()) return;
  // An entry handler may end later nodes of the batch; each is checked by its
  // live slot, which stays in cache where a pointer lookup of a large scene
  // would not.
  struct Added {
    Node* node;
    Node_Place place;
  };
  std::pmr::vector<Added> added(Temp_Allocator());
  const size_t count = manager->addition.size();
  added.reserve(count);
  // Reserves only growth beyond the vacated places: 10 queued and 3 free reserve 7 more.
  if (count > manager->free.size()) manager->nodes.reserve(manager->nodes.size() + count - manager->free.size());
  // Both passes read a few lines of each node, in queue order: ask for the
  // lines of a node some places ahead, as a large batch is not in cache.
  constexpr size_t AHEAD = 8;
  for (size_t i = 0; i < count; ++i) {
    // Asks for three lines of the node eight places ahead.
    if (i + AHEAD < count) Node_Prefetch(manager->addition[i + AHEAD], 3);
    Node* node = manager->addition[i];
    node->gameContext = ctx;
    int64_t place;
    if (!manager->free.empty()) {
      place = manager->free.back();
      manager->free.pop_back();
      Log_Debug("Adding node using free list");
      manager->nodes[(size_t)place] = node;
    } else {
      Log_Debug("Adding node");
      place = (int64_t)manager->nodes.size();
      manager->nodes.push_back(node);
    }
    // 1-based so that 0 keeps meaning not stored: place 0 gives 1.
    node->managerIndex = place + 1;
    if (!node->isReady) ++manager->unready;
    // The place is read now, while the node is known to live.
    added.push_back({node, Node_PlaceOf(node)});
    special_list_add(manager, node);
  }
  // Cleared before any Entered_Tree event, so nodes queued by entry handlers wait for the next
  // call.
  manager->addition.clear();
  for (size_t i = 0; i < count; ++i) {
    if (i + AHEAD < count) Node_Prefetch(added[i + AHEAD].node, 3);
    const Added& a = added[i];
    // A node ended by an earlier handler of this batch gets no Entered_Tree.
    if (Node_StillInPlace(a.node, a.place)) Node_RaiseEvent(a.node, Node_Event::Entered_Tree, EventValue{}, ctx);
  }
}

// Marks the subtree depth first and queues each child before its parent; an already marked node
// returns at once, so nothing is queued twice.
void remove_tree(NodeManager* manager, Node* node) {
  if (!node || node->removing) return;
  node->removing = true;
  for (Node* child : GetChildrenTemp(node)) remove_tree(manager, child);
  manager->removal.push_back(node);
}

void AddChild(NodeManager* manager, Node* parent, Node* child) {
  if (!parent || !child) {
    Log_Error("AddChild: missing parent or child");
    return;
  }
  // Refuses self-parenting and re-adding to the same parent; moving a child from another parent is
  // allowed.
  if (parent == child) {
    Log_Error("Child node cannot be it's own parent");
    return;
  }
  if (child->parent == parent) {
    Log_Error("Parent already has child");
    return;
  }
  Node* oldParent = child->parent;
  if (oldParent) {
    // Leaving the old parent raises no events.
    children_remove(oldParent, child);
    child->parent = nullptr;
  }
  // On failure the child has already left its old parent and stays parentless.
  if (!children_insert(manager, parent, parent->children.len, child)) return;
  child->parent = parent;
  // The parent's context is preferred; the child's is used when the parent has none.
  GameContext* ctx = parent->gameContext ? parent->gameContext : child->gameContext;
  Node_RaiseEvent(parent, Node_Event::Child_Added, EventValue{child}, ctx);
  Node_RaiseEvent(child, Node_Event::Parent_Added, EventValue{parent}, ctx);
}

// Unlinks at once: no queue, no events, no termination.
void RemoveChild(Node* parent, Node* child) {
  if (!child || child->parent != parent || !parent) {
    Log_Error("Child Relationship not found. Cannot remove");
    return;
  }
  children_remove(parent, child);
  child->parent = nullptr;
}

bool children_insert(NodeManager* manager, Node* parent, int32_t index, Node* child) {
  Node_Children& c = parent->children;
  // Any index outside 0..len appends.
  if (index < 0 || index > c.len) index = c.len;
  if (c.len == c.cap) {
    std::pmr::memory_resource* memory = manager && manager->listAllocator ? manager->listAllocator : std::pmr::new_delete_resource();
    // Capacity grows 0, 4, 8, 16, ...; arrays come from the list allocator, or new/delete without
    // a manager.
    int32_t cap = std::max<int32_t>(4, c.cap * 2);
    Node** data = nullptr;
    try {
      data = static_cast<Node**>(memory->allocate(sizeof(Node*) * (size_t)cap, alignof(Node*)));
    } catch (const std::bad_alloc&) {
      Log_Error("AddChild: out of memory (Out_Of_Memory)");
      return false;
    }
    if (c.len) std::memcpy(data, c.data, sizeof(Node*) * (size_t)c.len);
    if (c.data) memory->deallocate(c.data, sizeof(Node*) * (size_t)c.cap, alignof(Node*));
    c.data = data;
    c.cap = cap;
  }
  // Opens a gap at index: len 3 and index 1 move two pointers.
  std::memmove(c.data + index + 1, c.data + index, sizeof(Node*) * (size_t)(c.len - index));
  c.data[index] = child;
  ++c.len;
  Node_TreeChanged();
  return true;
}

void children_free(NodeManager* manager, Node* node) {
  Node_Children& c = node->children;
  if (c.len) Node_TreeChanged();
  if (c.data) {
    // Must use the same resource that children_insert chose for this array.
    std::pmr::memory_resource* memory = manager && manager->listAllocator ? manager->listAllocator : std::pmr::new_delete_resource();
    memory->deallocate(c.data, sizeof(Node*) * (size_t)c.cap, alignof(Node*));
  }
  // Leaves an empty array, so a second call frees nothing.
  c = Node_Children{};
}

std::pmr::vector<Node*> GetChildren(const Node* node, std::pmr::memory_resource* memory) {
  std::pmr::vector<Node*> out(memory);
  // A nil node gives an empty vector.
  if (node) out.assign(node->children.begin(), node->children.end());
  return out;
}

std::span<Node*> GetChildrenTemp(const Node* node) {
  if (!node || node->children.len == 0) return {};
  size_t n = (size_t)node->children.len;
  // The copy lives in the temporary arena; allocation failure throws std::bad_alloc.
  auto* copy = static_cast<Node**>(Arena_Alloc(Temp_Arena(), sizeof(Node*) * n, alignof(Node*)));
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy, node->children.data, sizeof(Node*) * n);
  return {copy, n};
}

void Node_SetGlobalPositions(Node* node, Vector2 parentPosition, Vector2 parentScale, float parentRotation) {
  if (!node) return;
  Node_SetGlobalTransform(node, parentPosition, parentScale, parentRotation);
  Node_PrefetchChildren(node);
  // Each child gets the global values just stored on this node.
  for (Node* child : node->children) {
    Node_SetGlobalPositions(child, node->globalPosition, node->globalScale, node->globalRotation);
  }
}

// Starts at 1, so a walk order at version 0 never matches.
uint64_t nodeTreeVersion = 1;

void Node_TreeChanged() {
  ++nodeTreeVersion;
  Node_PathsChanged();
}

// Reused while the tree version and root are unchanged.
const Node_WalkOrder& Node_WalkOrderOf(Node_WalkOrder* order, const Node* root) {
  if (order->version == nodeTreeVersion && order->root == root) return *order;
  order->entries.clear();
  order->root = root;
  order->version = nodeTreeVersion;
  if (!root) return *order;
  // Depth first, children in order: each node is entered where the recursive
  // walk would enter it.
  std::vector<Node_WalkOrder::Entry> stack;
  stack.push_back({const_cast<Node*>(root), -1, 0});
  while (!stack.empty()) {
    Node_WalkOrder::Entry e = stack.back();
    stack.pop_back();
    const int32_t place = (int32_t)order->entries.size();
    e.end = place + 1;
    order->entries.push_back(e);
    const Node_Children& c = e.node->children;
    // Children are pushed in reverse so the first pops first: [A,B,C] pushes C,B,A. `end` is
    // provisional (place + 1).
    for (int32_t i = c.len; i-- > 0;) stack.push_back({c.data[i], place, 0});
  }
  // A subtree ends where the subtree of its last child does.
  std::vector<Node_WalkOrder::Entry>& entries = order->entries;
  // In reverse pre-order every child's end is final before it widens its parent's. R, A, A1, B: A
  // ends at 3, R and B at 4. Place 0 is the root, whose parent is -1.
  for (size_t i = entries.size(); i-- > 1;) {
    Node_WalkOrder::Entry& parent = entries[(size_t)entries[i].parent];
    parent.end = std::max(parent.end, entries[i].end);
  }
  return *order;
}

void Node_PlaceTree(Node_WalkOrder* order, Node* root) {
  if (!root) return;
  const Node_WalkOrder& walk = Node_WalkOrderOf(order, root);
  const size_t n = walk.entries.size();
  const Node_WalkOrder::Entry* entries = walk.entries.data();
  constexpr size_t AHEAD = NODE_WALK_AHEAD;
  // The root is placed from the identity; each later entry's parent comes before it, so its
  // globals are already set.
  Node_SetGlobalTransform(root, Vector2{0, 0}, Vector2{1, 1}, 0);
  for (size_t i = 1; i < n; ++i) {
    // The second line, where the transform fields are, of the node NODE_WALK_AHEAD places ahead.
    if (i + AHEAD < n) __builtin_prefetch(reinterpret_cast<const char*>(entries[i + AHEAD].node) + NODE_LINE, 1);
    Node* node = entries[i].node;
    const Node* parent = entries[(size_t)entries[i].parent].node;
    Node_SetGlobalTransform(node, parent->globalPosition, parent->globalScale, parent->globalRotation);
  }
}

// Built from local fields only, root first, without reading cached global values.
Vector2 Node_ComputeWorldPosition(const Node* node) {
  if (!node) return Vector2{0, 0};
  std::pmr::vector<const Node*> chain(Temp_Allocator());
  for (const Node* n = node; n; n = n->parent) chain.push_back(n);
  Vector2 position{0, 0}, scale{1, 1};
  float rotation = 0;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node* n = *it;
    position = Node_TransformPoint(n->position, position, scale, rotation);
    scale = Vector2{scale.x * n->scale.x, scale.y * n->scale.y};
    rotation += n->rotation;
  }
  return position;
}

void NodeManager_NoteReady(NodeManager* manager, Node* node) {
  // Only stored nodes are counted, and the count never goes below zero.
  if (manager && node->managerIndex != 0 && manager->unready > 0) --manager->unready;
}
