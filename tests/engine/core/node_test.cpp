/*
 * Tests the base Node: initialization defaults and identity, slot-and-generation handles that
 * outlive their nodes, the memory arenas nodes allocate from, termination, the reflected base
 * properties and the world-to-parent transform. Nodes come from the inherited SceneTest helpers,
 * and removals take effect only after Flush, so most tests flush before checking a removed node.
 * Identity is checked through both Node_IsAlive on the pointer and NodeRef_Resolve on a handle,
 * which disagree once an address is reused.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "tests/engine/test_support.h"
#include "engine/scene_files/node_property.h"
#include "engine/core/node_registry.h"

class NodeTest : public SceneTest {};

// A node made by CreateNode is alive, registered under its id and given default transform and
// drawing settings before it joins any scene; it is added to the scene only at the end.
TEST_F(NodeTest, InitializeGivesDefaultsIdentityAndRegistration) {
  Node* n = CreateNode<Node>(scene.manager);
  EXPECT_TRUE(Node_IsAlive(n));
  EXPECT_EQ(n->typeId, TypeId_Of<Node>());
  // The high nibble of byte 6 is the UUID version field, 4 for a random UUID.
  EXPECT_EQ(n->id.bytes[6] >> 4, 4);
  EXPECT_EQ(n->position.x, 0);
  EXPECT_EQ(n->scale.x, 1);
  EXPECT_EQ(n->scale.y, 1);
  EXPECT_EQ(n->pivot.x, 0.5f);
  EXPECT_TRUE(n->enabled);
  EXPECT_TRUE(n->renderable);
  EXPECT_EQ(n->layer, RenderLayer::Layer1);
  // A registered node holds a positive live slot.
  EXPECT_GT(n->liveSlot, 0);
  EXPECT_EQ(Node_FindById(n->id), n);
  SceneAddNode(&scene, n, nullptr);
}

// Initializing a live node again gives it a new id in the same slot with the generation raised by
// one, so handles made earlier stop resolving.
TEST_F(NodeTest, ReinitializingKeepsTheSlotWithANewGeneration) {
  Node* n = Add("n");
  NodeRef old = NodeRef_Make(n);
  UUID oldId = n->id;
  InitializeNode(n);
  EXPECT_TRUE(Node_IsAlive(n));
  EXPECT_NE(n->id, oldId);
  EXPECT_EQ((uint32_t)n->liveSlot, old.slot);
  EXPECT_EQ(NodeRef_Resolve(&old), nullptr);  // the old identity is gone
  NodeRef fresh = NodeRef_Make(n);
  EXPECT_EQ(fresh.generation, old.generation + 1);
  EXPECT_EQ(NodeRef_Resolve(&fresh), n);
}

// Removing a node and flushing kills it, and its handle resolves to null even after a new node
// takes the same slot.
TEST_F(NodeTest, TerminatedNodeIsDeadAndItsHandleResolvesToNothing) {
  Node* a = Add("a");
  Flush();
  NodeRef handle = NodeRef_Make(a);
  SceneRemoveNode(&scene, a);
  Flush();
  EXPECT_FALSE(Node_IsAlive(a));
  EXPECT_EQ(NodeRef_Resolve(&handle), nullptr);
  // A new node takes the freed slot; the old handle still resolves to nothing.
  Node* b = Add("b");
  EXPECT_EQ((uint32_t)b->liveSlot, handle.slot);
  EXPECT_EQ(NodeRef_Resolve(&handle), nullptr);
  EXPECT_EQ(NodeRef_Resolve(nullptr), nullptr);
}

TEST_F(NodeTest, HandleOfADeadNodeStaysDeadWhenItsAddressIsReused) {
  Node* a = Add("a");
  Flush();
  NodeRef handle = NodeRef_Make(a);
  SceneRemoveNode(&scene, a);
  Flush();
  // A new node made at the very same address (as after a scene reload).
  Node* reused = new (a) Node();
  InitializeNode(reused);
  // Node_IsAlive is asked about the address and now sees the new node, while the old handle's
  // generation still no longer matches.
  EXPECT_TRUE(Node_IsAlive(a));                  // the pointer alone cannot tell
  EXPECT_EQ(NodeRef_Resolve(&handle), nullptr);  // the handle can
  Node_Terminate(reused);
}

// The update walk reads one line of a node; the transform and drawing walks
// two. A field moved out of them costs every frame a cache miss per node.
TEST_F(NodeTest, TheFieldsTheFrameWalksReadSitInTheFirstTwoLines) {
  Node* n = Add("n");
  // Nodes start on a NODE_LINE boundary, so field offsets map straight onto lines.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(n) % NODE_LINE, 0u);
  struct Field {
    const char* name;
    const void* at;
    size_t size;
    size_t lines;  // within the first `lines` lines
  };
  const Field fields[] = {
      {"children", &n->children, sizeof n->children, 1},   {"enabled", &n->enabled, 1, 1},
      {"pauseMode", &n->pauseMode, 1, 1},                   {"paused", &n->paused, 1, 1},
      {"pausedNow", &n->pausedNow, 1, 1},                   {"bodyPaused", &n->bodyPaused, 1, 1},
      {"isReady", &n->isReady, 1, 1},                       {"poolSpawn", &n->poolSpawn, 1, 1},
      {"isUI", &n->isUI, 1, 1},                             {"update", &n->update, sizeof n->update, 1},
      {"scriptInstance", &n->scriptInstance, sizeof(void*), 1},
      {"gameContext", &n->gameContext, sizeof(void*), 1},   {"editorHidden", &n->editorHidden, 1, 2},
      {"renderable", &n->renderable, 1, 2},                 {"ySort", &n->ySort, 1, 2},
      {"layer", &n->layer, 1, 2},                           {"zIndex", &n->zIndex, 4, 2},
      {"render", &n->render, sizeof n->render, 2},          {"drawBounds", &n->drawBounds, sizeof n->drawBounds, 2},
      {"position", &n->position, 8, 2},                     {"scale", &n->scale, 8, 2},
      {"rotation", &n->rotation, 4, 2},                     {"globalRotation", &n->globalRotation, 4, 2},
      {"globalPosition", &n->globalPosition, 8, 2},         {"globalScale", &n->globalScale, 8, 2},
      {"ySortOffset", &n->ySortOffset, 4, 2},
  };
  for (const Field& f : fields) {
    size_t offset = (size_t)(static_cast<const char*>(f.at) - reinterpret_cast<const char*>(n));
    EXPECT_LE(offset + f.size, f.lines * NODE_LINE) << f.name;
  }
}

TEST_F(NodeTest, IsAliveIsFalseForNilAndAfterTheRegistryEmptied) {
  EXPECT_FALSE(Node_IsAlive(nullptr));
  Node* a = Add("a");
  Flush();
  // After the scene is terminated, a pointer to a node from it no longer counts as alive.
  TerminateScene(&sceneManager, &scene);  // every node dies: the maps are released
  EXPECT_FALSE(Node_IsAlive(a));
  InitializeScene(&scene);  // the maps come back
  EXPECT_TRUE(Node_IsAlive(scene.rootNode));
  // A new scene's root is alive, but the earlier node stays dead.
  EXPECT_FALSE(Node_IsAlive(a));
}

TEST_F(NodeTest, NodeMemoryComesFromAnArenaThatIsRecycled) {
  Node* a = Add("with a long enough name to need memory");
  Flush();
  ASSERT_TRUE(Arena_HasMemory(&a->allocator.arena));
  // A node with a long name gets its first arena block from the shared node slab.
  EXPECT_NE(a->allocator.arena.current->slab, nullptr) << "the first block comes from the shared node slab";
  size_t parked = Node_ParkedArenaCount();
  SceneRemoveNode(&scene, a);
  Flush();
  // Terminating the node parks its arena, and the next node created takes it back, leaving the
  // count where it started.
  EXPECT_EQ(Node_ParkedArenaCount(), parked + 1);
  Node* b = Add("b");  // takes the parked arena
  EXPECT_EQ(Node_ParkedArenaCount(), parked);
  EXPECT_EQ(b->name, "b");
}

TEST_F(NodeTest, AnArenaOutgrowingItsFirstBlockTakesTheNextFromASlab) {
  Node* a = Add("a");
  Flush();
  Arena& arena = a->allocator.arena;
  // Asking for exactly the first block's size cannot fit in what is left of it, forcing a second
  // block.
  ASSERT_NE(Node_Alloc(a, NODE_ARENA_FIRST_BLOCK, 8), nullptr);
  ASSERT_EQ(Arena_BlockCount(&arena), 2u);
  EXPECT_NE(arena.current->slab, nullptr) << "the second block is carved from a shared slab, not mapped";
  EXPECT_EQ(arena.current->size, NODE_ARENA_SECOND_BLOCK);
  // More than a slab block holds: a mapping of the arena's own.
  ASSERT_NE(Node_Alloc(a, NODE_ARENA_SECOND_BLOCK, 8), nullptr);
  ASSERT_EQ(Arena_BlockCount(&arena), 3u);
  EXPECT_EQ(arena.current->slab, nullptr);
  EXPECT_GE(arena.current->size, NODE_ARENA_BLOCK);
  EXPECT_EQ(a->name, "a") << "earlier memory stays where it was";
}

TEST_F(NodeTest, OnDestroyRunsOnceWithTheContext) {
  // Statics let the capture-free lambda record calls, since it is stored in the onDestroy function
  // pointer.
  static int calls;
  static GameContext* seen;
  calls = 0;
  Node* a = Add("a");
  a->onDestroy = [](Node*, GameContext* c) {
    ++calls;
    seen = c;
  };
  Flush();
  SceneRemoveNode(&scene, a);
  Flush();
  // Terminating an already terminated node leaves the call count at 1.
  Node_Terminate(a);  // a second terminate does not call it again
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, &ctx);
  // A null node is accepted.
  Node_Terminate(nullptr);
}

// The base properties point straight at the node's own fields with fixed kinds, report "Node" as
// owner and carry no range.
TEST_F(NodeTest, BasePropertiesMapToTheirFields) {
  Node* n = Add("n");
  struct Row {
    const char* name;
    Property_Kind kind;
    void* field;
  } rows[] = {
      {"position", Property_Kind::Vec2, &n->position}, {"rotation", Property_Kind::Float, &n->rotation},
      {"scale", Property_Kind::Vec2, &n->scale},       {"layer", Property_Kind::Enum, &n->layer},
      {"zIndex", Property_Kind::Int, &n->zIndex},      {"ySort", Property_Kind::Bool, &n->ySort},
      {"ySortOffset", Property_Kind::Float, &n->ySortOffset}, {"pauseMode", Property_Kind::Enum, &n->pauseMode},
      {"paused", Property_Kind::Bool, &n->paused},     {"enabled", Property_Kind::Bool, &n->enabled},
  };
  for (const Row& row : rows) {
    Node_Property p;
    ASSERT_TRUE(Node_FindProperty(n, row.name, &p)) << row.name;
    EXPECT_EQ(p.kind, row.kind) << row.name;
    EXPECT_EQ(p.ptr, row.field) << row.name;
    EXPECT_EQ(p.ownerType, "Node");
    EXPECT_FALSE(p.hasRange);
  }
  Node_Property p;
  // Node_BaseProperty answers false for unknown names and for a null node.
  EXPECT_FALSE(Node_BaseProperty(n, "origin", &p));  // only drawable kinds have it
  EXPECT_FALSE(Node_BaseProperty(n, "nonsense", &p));
  EXPECT_FALSE(Node_BaseProperty(nullptr, "position", &p));
  ASSERT_TRUE(Node_BaseProperty(n, "layer", &p));
  // The layer enum lists eight members, ending with Layer8.
  ASSERT_EQ(p.typeInfo->members.size(), 8u);
  EXPECT_STREQ(p.typeInfo->members[7].name, "Layer8");
}

// Stack nodes are enough, since the transform reads only the parent's global position, scale and
// rotation.
TEST(NodeGeometry, WorldToParentUndoesTheParentTransform) {
  Node parent, child;
  child.parent = &parent;
  parent.globalPosition = {100, 50};
  parent.globalScale = {0, 2};  // a zero component counts as 1
  parent.globalRotation = 0;
  // (110,70) - (100,50) = (10,20), divided by the scale taken as (1,2), gives (10,10).
  Vector2 p = Node_WorldToParent(&child, {110, 70});
  EXPECT_FLOAT_EQ(p.x, 10);
  EXPECT_FLOAT_EQ(p.y, 10);

  parent.globalScale = {1, 1};
  parent.globalRotation = 90;
  // The offset (0,10) turned by -90 degrees gives (10,0), so rotation is in degrees.
  p = Node_WorldToParent(&child, {100, 60});  // 10 below the parent, turned back by -90
  EXPECT_NEAR(p.x, 10, 1e-4);
  EXPECT_NEAR(p.y, 0, 1e-4);

  Vector2 q = Node_WorldToParent(&parent, {3, 4});  // no parent: unchanged
  EXPECT_EQ(q.x, 3);
  EXPECT_EQ(q.y, 4);
}

// The "animationplayer" keyword creates a player exposing fps as a ranged float up to 120 and
// defaultAnimation as a string, both owned by AnimationPlayerNode.
TEST_F(NodeTest, AnimationPlayersOfferFpsAndDefaultAnimation) {
  Node* player = Node_CreateByTypeName(&scene, "animationplayer", nullptr);
  Node_Property p;
  ASSERT_TRUE(Node_FindProperty(player, "fps", &p));
  EXPECT_EQ(p.kind, Property_Kind::Float);
  EXPECT_TRUE(p.hasRange);
  EXPECT_EQ(p.max, 120);
  EXPECT_EQ(p.ownerType, "AnimationPlayerNode");
  ASSERT_TRUE(Node_FindProperty(player, "defaultAnimation", &p));
  EXPECT_EQ(p.kind, Property_Kind::String);
  // A plain node has no fps property.
  EXPECT_FALSE(Node_FindProperty(Add("plain"), "fps", &p));
}
