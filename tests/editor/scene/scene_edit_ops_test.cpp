/*
 * Checks the editor's scene edit operations on a SceneStateTest fixture: unique child naming, node
 * creation, default body shapes, duplication, reparenting, deletion, script attachment and asset
 * drops. Each test builds nodes with Add and commits them with Flush before it calls an operation
 * on `state`. It then reads back the tree, the selection, the newest undo label and the last log
 * line. Operations that refuse their input are expected to leave the undo stack as it was, except
 * where a test says the step stays.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/assets/file_drops.h"
#include "editor/scene/scene_edit_ops.h"
#include "editor/scene/scene_selection.h"
#include "engine/core/node_registry.h"
#include "engine/physics/area_node.h"
#include "engine/physics/dynamic_body_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/material.h"
#include "engine/script/script_manager.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

using EditOpsTest = SceneStateTest;
using Nodes = std::vector<Node*>;

}  // namespace

// The cases pin the naming rule. Trailing digits are the number and the rest is the stem. A taken
// name gets its stem plus a free number counted from 2, so Enemy2 and Enemy3 taken give Enemy4,
// and Door07 does not block Door2. An all-digit name is its own stem, so 42 gives 422. A name no
// sibling has is kept.
TEST_F(EditOpsTest, UniqueNamesCountUpFromTheStem) {
  struct Case {
    std::vector<const char*> siblings;
    const char* name;
    const char* expected;
  } cases[] = {
      {{"Enemy"}, "Enemy", "Enemy2"},
      {{"Enemy2", "Enemy3"}, "Enemy2", "Enemy4"},
      {{"Door07"}, "Door07", "Door2"},
      {{"42"}, "42", "422"},
      {{"Other"}, "Enemy", "Enemy"},
  };
  for (const Case& k : cases) {
    // A fresh Parent for each case keeps one case's siblings from clashing with the next case's
    // names.
    Node* parent = Add("Parent");
    for (const char* sibling : k.siblings) Add(sibling, parent);
    Flush();
    // Passing nullptr as the node to ignore makes every existing child a rival.
    EXPECT_EQ(Editor_UniqueChildName(&state, parent, k.name, nullptr), k.expected) << k.name;
    // A node is never its own rival.
    EXPECT_EQ(Editor_UniqueChildName(&state, parent, k.siblings[0], parent->children[0]), k.siblings[0]);
  }
}

// Naming many new children in a row gives what naming them one by one, each
// added before the next, gives.
TEST_F(EditOpsTest, NamesGivenInARowMatchNamesGivenOneByOne) {
  // The siblings exist before naming starts. The added names are asked for in order, and each may
  // clash with results handed out earlier.
  struct Case {
    std::vector<const char*> siblings;
    std::vector<const char*> added;
  } cases[] = {
      {{"Enemy", "Enemy3"}, {"Enemy", "Enemy", "Enemy3", "Enemy"}},
      {{"Door07", "Door2"}, {"Door07", "Door07", "Door"}},
      {{"42", "422"}, {"42", "42", "4"}},
      {{}, {"A", "A", "A2", "B"}},
      {{"Enemy0", "Enemy01", "Enemy2"}, {"Enemy", "Enemy", "Enemy"}},
  };
  // Both parents start with the same siblings. oneByOne is the reference: each name is made unique
  // and then really added, so later lookups see it. inARow gets no new children, so names.Take
  // must remember every name it has already handed out for the two results to match.
  for (const Case& k : cases) {
    Node* oneByOne = Add("OneByOne");
    Node* inARow = Add("InARow");
    for (const char* sibling : k.siblings) {
      Add(sibling, oneByOne);
      Add(sibling, inARow);
    }
    Flush();
    // Built once, before any Take, from the children inARow has at that point.
    Editor_ChildNames names(inARow);
    for (const char* name : k.added) {
      const std::string expected = Editor_UniqueChildName(&state, oneByOne, name, nullptr);
      Add(expected.c_str(), oneByOne);
      Flush();
      EXPECT_EQ(names.Take(name), expected) << name;
    }
  }
  // With no parent there are no siblings, so the name comes back unchanged.
  EXPECT_EQ(Editor_ChildNames(nullptr).Take("A"), "A");
}

// A paste of many same-stem nodes numbers them after the siblings and each
// other.
TEST_F(EditOpsTest, PastedSameStemNodesNumberOnFromTheFreeNumbers) {
  // Enemy, Enemy3 and Enemy2 are taken, so three pasted copies of Enemy count on to Enemy4, Enemy5
  // and Enemy6, and each pasted name counts as taken for the next.
  Node* enemy = Add("Enemy");
  Add("Enemy3");
  Add("Enemy2");
  Flush();
  const std::string text = Editor_SerializeNodes(&state, {enemy, enemy, enemy});
  // With nothing selected, the pasted nodes land under the scene root next to their sources, which
  // is where the names are read from.
  state.selected = nullptr;
  ASSERT_EQ(Editor_InstantiateNodes(&state, text, {}, Vector2{16, 16}), 3);
  std::vector<std::string> names;
  for (const Node* child : scene.rootNode->children) names.emplace_back(child->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Enemy", "Enemy3", "Enemy2", "Enemy4", "Enemy5", "Enemy6"}));
}

TEST_F(EditOpsTest, CreatedNodesAreNamedWithoutSpacesAndPlacedOnTheGrid) {
  Add("PlayerShip");
  Flush();
  // The new node goes to the view target, rounded to the 32 grid: 47/32 ≈ 1.47 gives 32, and
  // -47/32 ≈ -1.47 gives -32.
  state.viewTarget = {47, -47};
  state.snapToGrid = true;
  state.gridSize = 32;
  // The space in "Player Ship" is dropped, and PlayerShip is already taken, hence PlayerShip2. The
  // undo label names the kind, not the node.
  Node* ship = Editor_CreateNode(&state, "Sprite", "Player Ship");
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->name, "PlayerShip2");
  EXPECT_EQ(ship->parent, scene.rootNode);
  EXPECT_EQ(ship->position.x, 32);
  EXPECT_EQ(ship->position.y, -32);
  EXPECT_EQ(state.selected, ship);
  EXPECT_EQ(state.history.undoStack.back().label, "Add Sprite");

  // Under the selected parent at (10, 0): local (37, -47) rounds to (32, -32).
  Node* parent = Add("Parent");
  Flush();
  parent->position = {10, 0};
  Editor_UpdateTransforms(&state);
  state.selected = parent;
  // The selected node becomes the parent, and an empty name falls back to the type name.
  Node* child = Editor_CreateNode(&state, "Node", "");
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->parent, parent);
  EXPECT_EQ(child->name, "Node");
  EXPECT_EQ(child->position.x, 32);
  // The local x is snapped to 32, so the world x is the parent's 10 plus 32.
  EXPECT_EQ(child->globalPosition.x, 42);
  EXPECT_EQ(child->globalPosition.y, -32);

  // An unknown kind makes nothing; its step stays.
  const size_t steps = state.history.undoStack.size();
  EXPECT_EQ(Editor_CreateNode(&state, "NoSuchKind", ""), nullptr);
  EXPECT_EQ(state.history.undoStack.size(), steps + 1);
  // Without a scene there is nowhere to put a node, so nothing is made.
  state.scene = nullptr;
  EXPECT_EQ(Editor_CreateNode(&state, "Node", ""), nullptr);
}

// Each body kind comes with one box shape of its own size. Only the area is a sensor, and every
// shape starts in Layer1 with a mask of all layers.
TEST_F(EditOpsTest, NewBodiesGetTheirDefaultBox) {
  struct Case {
    const char* kind;
    Vector2 size;
    bool sensor;
  } cases[] = {{"AreaNode", {128, 128}, true}, {"StaticBodyNode", {256, 32}, false}, {"DynamicBodyNode", {64, 64}, false}};
  for (const Case& k : cases) {
    Node* node = Editor_CreateNode(&state, k.kind, "");
    ASSERT_NE(node, nullptr) << k.kind;
    Node_Body body = Node_TypeInfoOf(node)->body(node);
    ASSERT_NE(body.shapes, nullptr);
    ASSERT_EQ(body.shapes->size(), 1u) << k.kind;
    const PhysicsShape& shape = body.shapes->front();
    EXPECT_EQ(shape.type, PhysicsShapeType::Box);
    EXPECT_EQ(shape.size.x, k.size.x) << k.kind;
    EXPECT_EQ(shape.size.y, k.size.y) << k.kind;
    EXPECT_EQ(shape.isSensor, k.sensor) << k.kind;
    EXPECT_TRUE(shape.categoryLayers.Has(CollisionLayer::Layer1));
    EXPECT_EQ(shape.maskLayers.bits, COLLISION_ALL_LAYERS);
    // Creation puts a new node under the selected one, so the selection is cleared to keep each
    // new body under the root.
    state.selected = nullptr;
  }
}

TEST_F(EditOpsTest, DuplicatesSitBesideTheSourceOffsetByTheGrid) {
  Node* enemy = Add("Enemy");
  Add("Eye", enemy);
  Flush();
  // The copy is offset by one grid step from its source: 5 + 16 = 21 with this fixture's grid
  // size, just as the 8-grid case below gives 5 + 8 = 13.
  enemy->position = {5, 5};
  Node* copy = Editor_DuplicateNode(&state, enemy);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, "Enemy2");
  EXPECT_EQ(copy->position.x, 21);
  EXPECT_EQ(copy->position.y, 21);
  ASSERT_EQ(copy->children.len, 1);
  EXPECT_EQ(copy->children[0]->name, "Eye");
  EXPECT_EQ(state.selected, copy);
  EXPECT_EQ(state.history.undoStack.back().label, "Duplicate Enemy");
  EXPECT_EQ(Editor_DuplicateNode(&state, scene.rootNode), nullptr);

  // Two roots: one step, both copied beside their sources and selected.
  Node* other = Add("Other");
  Flush();
  state.gridSize = 8;
  // Neither selected node holds the other, so each is copied once, and both copies share a single
  // undo step.
  state.selection = {enemy, other};
  state.selected = other;
  SceneHierarchy_DuplicateSelected(&state);
  EXPECT_EQ(LastLog(), "Duplicated 2 nodes");
  EXPECT_EQ(state.history.undoStack.back().label, "Duplicate 2 nodes");
  ASSERT_EQ(state.selection.size(), 2u);
  // Enemy2 already exists from the first duplicate, so this copy of Enemy is Enemy3. It sits at 5
  // + 8 = 13, measured from the source and not from the earlier copy.
  EXPECT_EQ(state.selection[0]->name, "Enemy3");
  EXPECT_EQ(state.selection[0]->position.x, 13);
  EXPECT_EQ(state.selection[1]->name, "Other2");
}

// The parent is moved, turned 90 degrees and scaled by 2, so keeping the node's world position
// needs a full inverse transform and not just a subtraction.
TEST_F(EditOpsTest, ReparentingKeepsTheWorldPosition) {
  Node* parent = Add("Parent");
  Node* node = Add("Node");
  Add("Node", parent);
  Flush();
  parent->position = {100, 50};
  parent->rotation = 90;
  parent->scale = {2, 2};
  node->position = {30, 70};
  node->rotation = 15;
  node->scale = {1, 1};
  Editor_UpdateTransforms(&state);
  // The node keeps its world position (30, 70) while its local position is recomputed. Its own
  // rotation of 15 is left as it is. The name becomes Node2 because the parent already has a child
  // named Node.
  ASSERT_TRUE(Editor_ReparentNode(&state, node, parent));
  EXPECT_EQ(node->parent, parent);
  EXPECT_EQ(node->name, "Node2");
  EXPECT_NEAR(node->globalPosition.x, 30, 1e-3);
  EXPECT_NEAR(node->globalPosition.y, 70, 1e-3);
  EXPECT_EQ(node->rotation, 15);
  EXPECT_EQ(state.history.undoStack.back().label, "Move Node");

  // Already there, onto itself or onto its own descendant: nothing.
  const size_t steps = state.history.undoStack.size();
  EXPECT_FALSE(Editor_ReparentNode(&state, node, parent));
  EXPECT_FALSE(Editor_ReparentNode(&state, parent, parent));
  EXPECT_FALSE(Editor_ReparentNode(&state, parent, node));
  EXPECT_EQ(state.history.undoStack.size(), steps);
}

TEST_F(EditOpsTest, NodesInsideAComponentStayWhereTheyAre) {
  Node* instance = Add("Door");
  // Setting componentPath makes Door a component instance, so its child Hinge belongs to the
  // component.
  instance->componentPath = Node_CopyString(instance, "components/door.component.json");
  Node* hinge = Add("Hinge", instance);
  Node* target = Add("Target");
  Flush();
  // Moving a node that lives inside an instance is refused and explained in the log, while the
  // instance itself can still move.
  EXPECT_FALSE(Editor_ReparentNode(&state, hinge, target));
  EXPECT_EQ(LastLog(), "'Hinge' belongs to a component: delete it here or move it in the component");
  EXPECT_EQ(hinge->parent, instance);
  EXPECT_TRUE(Editor_ReparentNode(&state, instance, target));
}

// Deleting the root alone logs a warning and records no step. In a mixed selection the root is
// skipped and the rest are deleted in one step, with the count in the log and the label. A single
// node is named in the log and the label instead.
TEST_F(EditOpsTest, DeletingTheRootWarnsAndARootInASelectionIsSkipped) {
  Node* a = Add("A");
  Node* b = Add("B");
  Flush();
  state.selected = scene.rootNode;
  state.selection = {scene.rootNode};
  SceneHierarchy_DeleteSelected(&state);
  EXPECT_EQ(LastLog(), "Cannot delete the root node");
  EXPECT_TRUE(state.history.undoStack.empty());

  state.selection = {scene.rootNode, a, b};
  SceneHierarchy_DeleteSelected(&state);
  EXPECT_EQ(LastLog(), "Deleted 2 nodes");
  EXPECT_EQ(scene.rootNode->children.len, 0);
  EXPECT_TRUE(state.selection.empty());
  EXPECT_EQ(state.selected, nullptr);
  EXPECT_EQ(state.history.undoStack.back().label, "Delete 2 nodes");

  Node* c = Add("C");
  Flush();
  state.selected = c;
  state.selection = {c};
  SceneHierarchy_DeleteSelected(&state);
  EXPECT_EQ(LastLog(), "Deleted node 'C'");
  EXPECT_EQ(state.history.undoStack.back().label, "Delete C");
  EXPECT_EQ(Scene_FindNodeByName(&scene, "C"), nullptr);
}

TEST_F(EditOpsTest, AttachingTheScriptANodeHasRecordsNothing) {
  StartScripts();
  Node* a = Add("A");
  Flush();
  ASSERT_NE(AttachScript(a, "return {}", "scripts/a.lua"), nullptr);
  // This path differs from the attached one only by the spaces and the leading './', yet it counts
  // as the same script, so nothing is recorded or logged.
  EXPECT_TRUE(Editor_AttachScript(&state, a, " ./scripts/a.lua "));
  EXPECT_TRUE(state.history.undoStack.empty());
  EXPECT_TRUE(state.log.empty());

  // A script that cannot load: one step, the error line.
  EXPECT_FALSE(Editor_AttachScript(&state, a, "scripts/missing.lua"));
  EXPECT_EQ(state.history.undoStack.back().label, "Attach script");
  EXPECT_EQ(LastLog(), "Could not attach scripts/missing.lua to A (see errors above)");
}

// An asset dropped on the viewport: an image becomes a sprite named after
// the file at the drop point, under one step; a script with no node to take
// it only warns.
TEST_F(EditOpsTest, DroppedAssetsArePlacedAtThePoint) {
  Node* parent = Add("Parent");
  Flush();
  // The parent is offset so that globalPosition can tell a node placed at the world point apart
  // from one given the point as its local position.
  parent->position = {10, 20};
  Editor_UpdateTransforms(&state);
  Editor_DropAsset(&state, "images/ship.png", {100, 50});
  // The sprite is named after the file, without its folder or extension.
  Node* ship = Scene_FindNodeByName(&scene, "ship");
  ASSERT_NE(ship, nullptr);
  EXPECT_STREQ(Node_TypeName(ship), "TextureNode");
  EXPECT_EQ(ship->globalPosition.x, 100);
  EXPECT_EQ(ship->globalPosition.y, 50);
  EXPECT_EQ(state.selected, ship);
  EXPECT_EQ(state.history.undoStack.back().label, "Add TextureNode");

  // With nothing selected and the drop point far from every node, a script or shader has no node
  // to go to, so each drop only logs a hint and records no step.
  state.selected = nullptr;
  state.selection.clear();
  const size_t steps = state.history.undoStack.size();
  Editor_DropAsset(&state, "scripts/a.lua", {-500, -500});
  EXPECT_EQ(LastLog(), "Drop the script onto a node to attach it");
  EXPECT_EQ(state.history.undoStack.size(), steps);
  Editor_DropAsset(&state, "shaders/glow.fs", {-500, -500});
  EXPECT_EQ(LastLog(), "Drop the shader onto a node to apply it");
  EXPECT_EQ(state.history.undoStack.size(), steps);
}

// With grid snapping on, a dropped image lands on the grid like a node from
// the Add Node dialog; with it off, at the exact point.
TEST_F(EditOpsTest, DroppedAssetsFollowGridSnapping) {
  // On a 32 grid, 200 rounds to 192 (6.25 cells), and 96 is already on the grid (3 cells).
  state.snapToGrid = true;
  state.gridSize = 32;
  Editor_DropAsset(&state, "images/ship.png", {200, 96});
  Node* ship = Scene_FindNodeByName(&scene, "ship");
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->globalPosition.x, 192);
  EXPECT_EQ(ship->globalPosition.y, 96);
  state.snapToGrid = false;
  state.selected = nullptr;
  state.selection.clear();
  // With snapping off, the exact drop point is kept.
  Editor_DropAsset(&state, "images/rock.png", {200, 100});
  Node* rock = Scene_FindNodeByName(&scene, "rock");
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->globalPosition.x, 200);
  EXPECT_EQ(rock->globalPosition.y, 100);
}

// A shader dropped on a node (else on the primary one) becomes its shader
// under one step.
TEST_F(EditOpsTest, DroppedShadersGoToTheNodeUnderThePoint) {
  Node* plain = Add("Plain");
  Flush();
  state.selected = plain;
  // The point hits no node, so the selected node takes the shader. Its material records the path
  // under one "Set shader" step.
  Editor_DropAsset(&state, "shaders/glow.fs", {-500, -500});
  ASSERT_NE(Node_GetMaterial(plain), nullptr);
  EXPECT_EQ(Node_GetMaterial(plain)->shader, "shaders/glow.fs");
  EXPECT_EQ(state.history.undoStack.back().label, "Set shader");
  EXPECT_EQ(LastLog(), "Plain uses shaders/glow.fs");
}
