#pragma once
// The per-scene store of nodes. Nodes enter and leave a scene only through the
// addition and removal queues, which ProcessNodeQueues applies (removals first);
// a node's memory is released only there. Also owns the parent/child links and
// the cached world transforms.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <memory_resource>
#include <span>
#include <vector>

#include <raylib.h>

#include "engine/base/arena.h"
#include "engine/core/game_context.h"
#include "engine/core/node.h"
#include "engine/base/reflect.h"

// The pre-order of a tree as a flat array, each entry with its parent's place
// (-1 for the root): walked instead of the tree where a pass visits every
// node. Rebuilt when the tree has changed since (see Node_TreeChanged).
struct Node_WalkOrder {
  struct Entry {
    Node* node;
    int32_t parent;
    int32_t end;  // the place after the node's subtree
  };
  std::vector<Entry> entries;
  const Node* root = nullptr;
  uint64_t version = 0;  // the tree version it was built at; 0 = never
};

struct NodeManager {
  std::vector<Node*> nodes;     // a vacated place holds nil until reused
  std::vector<Node*> addition;  // queued for addition, in order
  std::vector<Node*> removal;   // queued for removal, in order
  std::pmr::memory_resource* listAllocator = nullptr;  // children arrays
  std::vector<int64_t> free;    // vacated places, last vacated reused first
  Arena arena;                  // node records, 1 MiB blocks
  std::vector<Node*> notifiers;
  std::vector<Node*> navRegions;
  std::vector<Node*> navAgents;
  std::vector<Node*> advCameras;  // in addition order
  std::vector<Node*> postEffects;
  std::vector<Node*> widgets;  // the UI element kinds' nodes, in no order
  // Stored nodes whose `ready` has not run yet; while it is 0 the per-frame
  // ready walk has nothing to do and is skipped.
  int64_t unready = 0;
  // Children arrays come from pooled blocks of equal-sized chunks when the
  // caller gives no allocator, which keeps a tree's arrays close together.
  std::unique_ptr<std::pmr::unsynchronized_pool_resource> childPool;
  Node_WalkOrder walkOrder;  // of the scene's tree, for the transform pass
};

// The node records' blocks: whole huge pages, committed up front (the frame's
// walks read every record, and a huge page keeps thousands of them under one
// translation entry).
inline constexpr size_t NODE_MANAGER_BLOCK = 2 * 1024 * 1024;

// The kind lists a manager keeps; kinds register themselves once.
enum class NodeManager_List : uint8_t { None, Notifiers, NavRegions, NavAgents, AdvCameras, PostEffects, Widgets };
void NodeManager_RegisterListKind(TypeId type, NodeManager_List list);

void NodeManager_Init(NodeManager* manager, std::pmr::memory_resource* listAllocator = nullptr);
void NodeManager_Terminate(NodeManager* manager);
void ProcessNodeQueues(NodeManager* manager, GameContext* ctx);

// Counts a stored node as readied (see `unready`).
void NodeManager_NoteReady(NodeManager* manager, Node* node);

void remove_tree(NodeManager* manager, Node* node);
void AddChild(NodeManager* manager, Node* parent, Node* child);
void RemoveChild(Node* parent, Node* child);
bool children_insert(NodeManager* manager, Node* parent, int32_t index, Node* child);
void children_free(NodeManager* manager, Node* node);

// Copies of a node's children, so that a walk may add or remove children.
std::pmr::vector<Node*> GetChildren(const Node* node, std::pmr::memory_resource* memory);
std::span<Node*> GetChildrenTemp(const Node* node);

// A point in a parent's space (its world position, scale and rotation in
// degrees) in world space.
inline Vector2 Node_TransformPoint(Vector2 local, Vector2 parentPosition, Vector2 parentScale, float parentRotation) {
  Vector2 p{local.x * parentScale.x, local.y * parentScale.y};
  if (parentRotation != 0) {
    float r = parentRotation * (float)(M_PI / 180.0);
    float c = std::cos(r), s = std::sin(r);
    p = Vector2{p.x * c - p.y * s, p.x * s + p.y * c};
  }
  return Vector2{parentPosition.x + p.x, parentPosition.y + p.y};
}

// Stores a value only when its bits differ, so that a pass over nodes that
// did not move leaves their lines clean (nothing to write back to memory).
template <typename T>
inline void Node_StoreChanged(T* field, const T& value) {
  if (std::memcmp(field, &value, sizeof(T)) != 0) *field = value;
}

// The world transform of a node from its parent's; ...Positions also does
// the node's subtree. Inline: the frame's flat walks place every node.
inline void Node_SetGlobalTransform(Node* node, Vector2 parentPosition, Vector2 parentScale, float parentRotation) {
  Node_StoreChanged(&node->globalPosition, Node_TransformPoint(node->position, parentPosition, parentScale, parentRotation));
  Node_StoreChanged(&node->globalScale, Vector2{parentScale.x * node->scale.x, parentScale.y * node->scale.y});
  Node_StoreChanged(&node->globalRotation, parentRotation + node->rotation);
}
void Node_SetGlobalPositions(Node* node, Vector2 parentPosition, Vector2 parentScale, float parentRotation);
Vector2 Node_ComputeWorldPosition(const Node* node);

// Every change to a children array (insertion, removal, reordering) calls
// this; it moves the version walk orders are checked against.
void Node_TreeChanged();
extern uint64_t nodeTreeVersion;  // moved only by Node_TreeChanged
inline uint64_t Node_TreeVersion() { return nodeTreeVersion; }
// The walk order of the tree under `root`, rebuilt first if the tree changed.
const Node_WalkOrder& Node_WalkOrderOf(Node_WalkOrder* order, const Node* root);
// Node_SetGlobalPositions from the identity over the whole tree under `root`,
// walking its flat order: the same values in the same order.
void Node_PlaceTree(Node_WalkOrder* order, Node* root);
