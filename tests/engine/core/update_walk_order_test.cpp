// The frame's update walk runs over the flat walk order; the recursive walk
// (update_tree) is its reference. Random trees are edited from inside update
// and ready calls (nodes added, removed, reparented, moved, disabled, paused),
// and both walks must visit the same nodes in the same order and leave the
// same tree and pause states behind.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/scene_run.h"
#include "tests/engine/test_support.h"

namespace {

struct EditRun {
  Scene scene;
  GameContext ctx;
  std::mt19937 rng;
  std::vector<Node*> made;  // a node's number is its place here
  std::unordered_map<const Node*, int> number;
  std::string log;
  bool edits = true;
};

EditRun* currentRun;

std::string name_of(const Node* node) { return std::to_string(currentRun->number.at(node)); }

void on_update(Node* node, GameContext*, float);
void on_ready(Node* node, GameContext*);

Node* make(Node* parent) {
  Node* n = CreateNode<Node>(currentRun->scene.manager);
  n->update = on_update;
  n->ready = on_ready;
  currentRun->number[n] = (int)currentRun->made.size();
  currentRun->made.push_back(n);
  SceneAddNode(&currentRun->scene, n, parent);
  return n;
}

// Now and then, one random change of the tree or of a node's flags.
void maybe_edit() {
  std::mt19937& rng = currentRun->rng;
  if (!currentRun->edits || rng() % 3 != 0) return;
  std::vector<Node*> all, movable;
  Tree_Preorder(currentRun->scene.rootNode, &all);
  for (Node* n : all) {
    if (n != currentRun->scene.rootNode && !n->removing) movable.push_back(n);
  }
  auto pick = [&](const std::vector<Node*>& from) { return from[rng() % from.size()]; };
  // Adds, reparenting and moves most often; removals seldom, so that the
  // tree keeps its size over the frames.
  static const int weights[] = {30, 3, 22, 15, 8, 7, 7, 8};
  int roll = (int)(rng() % 100), edit = 0;
  while (roll >= weights[edit]) roll -= weights[edit++];
  if (movable.empty() || edit == 0) {
    Node* parent = pick(all);
    if (!parent->removing) make(parent);
    return;
  }
  Node* node = pick(movable);
  switch (edit) {
    case 1:
      SceneRemoveNode(&currentRun->scene, node);
      break;
    case 2: {
      Node* parent = pick(all);
      if (!Tree_Inside(parent, node) && node->parent != parent && !parent->removing) {
        AddChild(currentRun->scene.manager, parent, node);
      }
      break;
    }
    case 3: {
      Node* parent = node->parent;
      RemoveChild(parent, node);
      children_insert(currentRun->scene.manager, parent, (int32_t)(rng() % (uint32_t)(parent->children.len + 1)), node);
      node->parent = parent;
      break;
    }
    case 4:
      node->enabled = !node->enabled;
      break;
    case 5:
      node->paused = !node->paused;
      break;
    case 6:
      node->pauseMode = (Pause_Mode)(rng() % 3);
      break;
    default:
      // What a nested frame does: the walk order is asked for (and rebuilt)
      // while the walk runs.
      Node_PlaceTree(&currentRun->scene.manager->walkOrder, currentRun->scene.rootNode);
      break;
  }
}

void on_update(Node* node, GameContext*, float) {
  currentRun->log += " u" + name_of(node);
  maybe_edit();
}

void on_ready(Node* node, GameContext*) {
  currentRun->log += " r" + name_of(node);
  maybe_edit();
}

// The tree after a frame: every node with its flags, in pre-order.
void log_tree(Node* node) {
  currentRun->log += " [" + name_of(node) + (node->enabled ? "" : "d") + (node->pausedNow ? "p" : "") +
              (node->isReady ? "" : "n");
  for (Node* c : node->children) log_tree(c);
  currentRun->log += "]";
}

// Makes `state` the current run and loads its empty scene.
void begin_run(EditRun* state) {
  currentRun = state;
  InitializeScene(&state->scene);
  state->number[state->scene.rootNode] = -1;
  Scene_Load(&state->scene, &state->ctx);
}

std::string frames(uint32_t seed, bool flat) {
  EditRun state;
  state.rng.seed(seed);
  begin_run(&state);
  for (int i = 0; i < 24; ++i) {
    std::vector<Node*> all;
    Tree_Preorder(state.scene.rootNode, &all);
    Node* n = make(all[state.rng() % all.size()]);
    if (state.rng() % 5 == 0) n->pauseMode = (Pause_Mode)(state.rng() % 3);
    if (state.rng() % 7 == 0) n->paused = true;
  }
  for (int frame = 0; frame < 20; ++frame) {
    ProcessNodeQueues(state.scene.manager, &state.ctx);
    state.log += "\nframe " + std::to_string(frame) + ":";
    if (flat) {
      Scene_UpdateNodeHirearchy(&state.scene, state.scene.rootNode, &state.ctx, 0.016f);
    } else {
      update_tree(&state.scene, state.scene.rootNode, &state.ctx, false, Pause_Mode::Pausable, 0.016f);
    }
    state.log += "\n tree:";
    log_tree(state.scene.rootNode);
    Temp_FreeAll();
  }
  TerminateScene(nullptr, &state.scene);
  Temp_FreeAll();
  currentRun = nullptr;
  return state.log;
}

}  // namespace

TEST(FlatUpdateWalk, VisitsAsTheRecursiveWalkDoesUnderRandomEditsInsideCallbacks) {
  Log_SetStderrLevel(LogLevel::Warning);
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const std::string recursive = frames(seed, false);
    const std::string flat = frames(seed, true);
    ASSERT_EQ(flat, recursive) << "seed " << seed;
  }
  Log_SetStderrLevel(LogLevel::Info);
}

// Without edits the order is built once: each frame walks it again and hands
// it back unchanged.
TEST(FlatUpdateWalk, KeepsItsOrderAcrossFramesWithoutEdits) {
  EditRun state;
  state.edits = false;
  begin_run(&state);
  Node* a = make(nullptr);
  make(a);
  make(nullptr);
  ProcessNodeQueues(state.scene.manager, &state.ctx);
  Scene_CallReady(&state.scene, state.scene.rootNode, &state.ctx);
  state.log.clear();
  Scene_UpdateNodeHirearchy(&state.scene, state.scene.rootNode, &state.ctx, 0.016f);
  const Node_WalkOrder& order = state.scene.manager->walkOrder;
  const uint64_t built = order.version;
  EXPECT_EQ(built, Node_TreeVersion());
  Scene_UpdateNodeHirearchy(&state.scene, state.scene.rootNode, &state.ctx, 0.016f);
  EXPECT_EQ(order.version, built);
  EXPECT_EQ(order.entries.size(), 4u);
  EXPECT_EQ(state.log, " u0 u1 u2 u0 u1 u2");
  TerminateScene(nullptr, &state.scene);
  Temp_FreeAll();
  currentRun = nullptr;
}

namespace {

// One change made from inside a node's update in the first frame, on the tree
//   0 [1 2] 3 [4] 5
// (0, 3 and 5 under the root; 1 and 2 under 0; 4 under 3).
struct WalkEditCase {
  const char* name;
  int trigger;                  // the node whose update makes the change
  void (*edit)(EditRun* run);  // the change
  void (*setup)(EditRun* run);  // before the first frame, or nil
  const char* expected;         // each frame's visits, then the tree after it
};

const WalkEditCase* currentCase;
int currentFrame;

void on_update_once(Node* node, GameContext*, float) {
  currentRun->log += " u" + name_of(node);
  if (currentFrame == 0 && currentRun->number.at(node) == currentCase->trigger) currentCase->edit(currentRun);
}

Node* nth(EditRun* run, int i) { return run->made[(size_t)i]; }

void move_to(EditRun* run, Node* node, Node* parent, int32_t index) {
  RemoveChild(node->parent, node);
  children_insert(run->scene.manager, parent, index, node);
  node->parent = parent;
}

const WalkEditCase WALK_EDIT_CASES[] = {
    {"add child in update", 0, [](EditRun* run) { make(nth(run, 0)); }, nullptr,
     "\nframe 0: u0 u1 u2 u3 u4 u5 [-1 [0 [1] [2] [6n]] [3 [4]] [5]]"
     "\nframe 1: u0 u1 u2 r6 u6 u3 u4 u5 [-1 [0 [1] [2] [6]] [3 [4]] [5]]"},
    {"add child to a node ahead", 1, [](EditRun* run) { make(nth(run, 3)); }, nullptr,
     "\nframe 0: u0 u1 u2 u3 u4 r6 u6 u5 [-1 [0 [1] [2]] [3 [4] [6]] [5]]"
     "\nframe 1: u0 u1 u2 u3 u4 u6 u5 [-1 [0 [1] [2]] [3 [4] [6]] [5]]"},
    {"remove self", 3, [](EditRun* run) { SceneRemoveNode(&run->scene, nth(run, 3)); }, nullptr,
     "\nframe 0: u0 u1 u2 u3 u4 u5 [-1 [0 [1] [2]] [3 [4]] [5]]"
     "\nframe 1: u0 u1 u2 u5 [-1 [0 [1] [2]] [5]]"},
    {"remove a sibling ahead", 0, [](EditRun* run) { SceneRemoveNode(&run->scene, nth(run, 3)); }, nullptr,
     "\nframe 0: u0 u1 u2 u3 u4 u5 [-1 [0 [1] [2]] [3 [4]] [5]]"
     "\nframe 1: u0 u1 u2 u5 [-1 [0 [1] [2]] [5]]"},
    {"disable a sibling ahead", 1, [](EditRun* run) { nth(run, 3)->enabled = false; }, nullptr,
     "\nframe 0: u0 u1 u2 u5 [-1 [0 [1] [2]] [3d [4]] [5]]"
     "\nframe 1: u0 u1 u2 u5 [-1 [0 [1] [2]] [3d [4]] [5]]"},
    {"reparent a node ahead under one passed", 2, [](EditRun* run) { AddChild(run->scene.manager, nth(run, 1), nth(run, 4)); },
     nullptr,
     "\nframe 0: u0 u1 u2 u3 u5 [-1 [0 [1 [4]] [2]] [3] [5]]"
     "\nframe 1: u0 u1 u4 u2 u3 u5 [-1 [0 [1 [4]] [2]] [3] [5]]"},
    {"reparent a passed node ahead", 2, [](EditRun* run) { AddChild(run->scene.manager, nth(run, 5), nth(run, 1)); },
     nullptr,
     "\nframe 0: u0 u1 u2 u3 u4 u5 u1 [-1 [0 [2]] [3 [4]] [5 [1]]]"
     "\nframe 1: u0 u2 u3 u4 u5 u1 [-1 [0 [2]] [3 [4]] [5 [1]]]"},
    {"move a sibling ahead in front", 0, [](EditRun* run) { move_to(run, nth(run, 5), run->scene.rootNode, 0); }, nullptr,
     "\nframe 0: u0 u1 u2 u3 u4 u5 [-1 [5] [0 [1] [2]] [3 [4]]]"
     "\nframe 1: u5 u0 u1 u2 u3 u4 [-1 [5] [0 [1] [2]] [3 [4]]]"},
    {"reorder the children of a node entered", 1, [](EditRun* run) { move_to(run, nth(run, 5), run->scene.rootNode, 1); }, nullptr,
     "\nframe 0: u0 u1 u2 u3 u4 u5 [-1 [0 [1] [2]] [5] [3 [4]]]"
     "\nframe 1: u0 u1 u2 u5 u3 u4 [-1 [0 [1] [2]] [5] [3 [4]]]"},
    {"pause a sibling ahead", 0, [](EditRun* run) { nth(run, 3)->paused = true; }, nullptr,
     "\nframe 0: u0 u1 u2 u5 [-1 [0 [1] [2]] [3p [4p]] [5]]"
     "\nframe 1: u0 u1 u2 u5 [-1 [0 [1] [2]] [3p [4p]] [5]]"},
    {"unpause a sibling ahead", 0, [](EditRun* run) { nth(run, 3)->paused = false; },
     [](EditRun* run) { nth(run, 3)->paused = true; },
     "\nframe 0: u0 u1 u2 u3 u4 u5 [-1 [0 [1] [2]] [3 [4]] [5]]"
     "\nframe 1: u0 u1 u2 u3 u4 u5 [-1 [0 [1] [2]] [3 [4]] [5]]"},
    {"a child that always runs under a paused node", 0, [](EditRun* run) { nth(run, 3)->paused = true; },
     [](EditRun* run) { nth(run, 4)->pauseMode = Pause_Mode::Always; },
     "\nframe 0: u0 u1 u2 u4 u5 [-1 [0 [1] [2]] [3p [4]] [5]]"
     "\nframe 1: u0 u1 u2 u4 u5 [-1 [0 [1] [2]] [3p [4]] [5]]"},
};

std::string edit_frames(const WalkEditCase& c, bool flat) {
  EditRun state;
  currentCase = &c;
  state.edits = false;
  begin_run(&state);
  Node* n0 = make(nullptr);
  make(n0);
  make(n0);
  Node* n3 = make(nullptr);
  make(n3);
  make(nullptr);
  for (Node* n : state.made) n->update = on_update_once;
  ProcessNodeQueues(state.scene.manager, &state.ctx);
  Scene_CallReady(&state.scene, state.scene.rootNode, &state.ctx);
  if (c.setup) c.setup(&state);
  state.log.clear();
  for (currentFrame = 0; currentFrame < 2; ++currentFrame) {
    ProcessNodeQueues(state.scene.manager, &state.ctx);
    state.log += "\nframe " + std::to_string(currentFrame) + ":";
    if (flat) {
      Scene_UpdateNodeHirearchy(&state.scene, state.scene.rootNode, &state.ctx, 0.016f);
    } else {
      update_tree(&state.scene, state.scene.rootNode, &state.ctx, false, Pause_Mode::Pausable, 0.016f);
    }
    log_tree(state.scene.rootNode);
    Temp_FreeAll();
  }
  TerminateScene(nullptr, &state.scene);
  Temp_FreeAll();
  currentRun = nullptr;
  currentCase = nullptr;
  return state.log;
}

}  // namespace

// Nodes added, removed, disabled, reparented, reordered and paused from inside
// an update: the flat walk visits what the recursive walk visits, as listed.
TEST(FlatUpdateWalk, ChangesMadeInsideAnUpdate) {
  for (const WalkEditCase& c : WALK_EDIT_CASES) {
    const std::string flat = edit_frames(c, true);
    EXPECT_EQ(flat, edit_frames(c, false)) << c.name;
    EXPECT_EQ(flat, c.expected) << c.name;
  }
}
