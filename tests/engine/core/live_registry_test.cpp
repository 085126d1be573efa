// The live-node registry: liveness by address and identities indexed on
// demand.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/test_support.h"

class LiveRegistryTest : public SceneTest {};

// Liveness answers for the node's own address only: other lines and bytes of
// a living record, and records elsewhere, are not nodes.
TEST_F(LiveRegistryTest, LivenessIsExactPerAddress) {
  Node* a = Add("a");
  Node* b = Add("b");
  alignas(Node) static Node outside;  // far from the scene's records
  InitializeNode(&outside);
  const char* at = reinterpret_cast<const char*>(a);
  struct Probe {
    const char* what;
    const void* address;
    bool alive;
  };
  const Probe probes[] = {
      {"a", a, true},
      {"b", b, true},
      {"a node outside the scene's memory", &outside, true},
      {"a's second line", at + NODE_LINE, false},
      {"a byte into a", at + 1, false},
      {"the line before a", at - NODE_LINE, false},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(Node_IsAlive(static_cast<const Node*>(p.address)), p.alive) << p.what;
  }
  Node_Terminate(&outside);
  EXPECT_FALSE(Node_IsAlive(&outside));
  EXPECT_TRUE(Node_IsAlive(a));
  EXPECT_TRUE(Node_IsAlive(b));
}

// Identities made while nobody asks, nodes that came and went meanwhile, and
// nodes made after a look-up are all answered exactly.
TEST_F(LiveRegistryTest, IdentitiesAreFoundHoweverManyNodesCameAndWentBeforeTheLookUp) {
  std::vector<Node*> kept;
  std::vector<UUID> gone;
  for (int wave = 0; wave < 6; ++wave) {
    std::vector<Node*> made;
    for (int i = 0; i < 2000; ++i) made.push_back(Add("n"));
    Flush();
    for (size_t i = 0; i < made.size(); ++i) {
      if (i % 10 == 0) {
        kept.push_back(made[i]);
      } else {
        gone.push_back(made[i]->id);
        SceneRemoveNode(&scene, made[i]);
      }
    }
    Flush();
  }
  for (Node* n : kept) ASSERT_EQ(Node_FindById(n->id), n);
  for (const UUID& id : gone) ASSERT_EQ(Node_FindById(id), nullptr);

  Node* late = Add("late");
  EXPECT_EQ(Node_FindById(late->id), late);
  const UUID before = late->id;
  InitializeNode(late);  // a new identity for the same record
  EXPECT_EQ(Node_FindById(before), nullptr);
  EXPECT_EQ(Node_FindById(late->id), late);
  const UUID first = kept.front()->id;
  SceneRemoveNode(&scene, kept.front());
  Flush();
  EXPECT_EQ(Node_FindById(first), nullptr);
}
