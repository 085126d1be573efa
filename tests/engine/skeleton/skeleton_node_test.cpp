// The skeleton node without a window: loading through the cache, playing and
// crossfading, events, bone overrides and bone attachments, and the node's
// memory staying flat when names are stored over and over.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game.h"
#include "engine/skeleton/bone_attachment_node.h"
#include "engine/skeleton/skeleton_cache.h"
#include "engine/skeleton/skeleton_node.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/skeleton/dragonbones_samples.h"
#include "tests/engine/test_support.h"

namespace {

// Arm is turned 30 with length 10 and hand sits 10 along it; walk turns arm from 0 to 90 over 1 s
// with step at 0.05 and land at 0.95, idle has a single key at 2.5, and idle2 a single scale key
// at 0, so it has no length.
constexpr std::string_view RIG = R"({
"skeleton": { "spine": "4.1.20" },
"bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "rotation": 30, "length": 10 },
           { "name": "hand", "parent": "arm", "x": 10 } ],
"slots": [ { "name": "a", "bone": "arm" } ],
"skins": [ { "name": "default", "attachments": {} }, { "name": "armor", "attachments": {} } ],
"events": { "step": {}, "land": {} },
"animations": {
  "walk": { "bones": { "arm": { "rotate": [ { "time": 0, "value": 0 }, { "time": 1, "value": 90 } ] } },
            "events": [ { "time": 0.05, "name": "step" }, { "time": 0.95, "name": "land" } ] },
  "idle": { "bones": { "arm": { "rotate": [ { "time": 2.5, "value": 10 } ] } } },
  "idle2": { "bones": { "hand": { "scale": [ { "time": 0, "x": 2, "y": 2 } ] } } }
}
})";

class SkeletonNodeTest : public SceneTest {
 protected:
  // The resource manager is started after the scene and stopped after it; ctx points at this
  // fixture's game and scene.
  void SetUp() override {
    SceneTest::SetUp();
    ResourceManager_Init(&game->resourceManager);
    AssetManager_SetProjectDir(&game->assetManager, dir.path());
    ctx.game = game.get();
    ctx.scene = &scene;
    WriteText(dir / "rig.json", std::string(RIG));
  }
  void TearDown() override {
    for (SkeletonNode* node : made) SkeletonNode_Destroy(node, &ctx);
    SceneTest::TearDown();
    ResourceManager_Terminate(&game->resourceManager);
  }
  // Nodes are made without a parent, and both signals are subscribed so each firing lands in
  // raised as "event <name>" or "finished <name>".
  SkeletonNode* Make(std::string_view file = "rig.json") {
    SkeletonNode* node = SkeletonNode_Create(&scene, "Skeleton", nullptr);
    EXPECT_NE(node, nullptr);
    node->gameContext = &ctx;
    node->file = Node_CopyString(node, file);
    Subscribe(&node->onEvent, &SkeletonNodeTest::on_event, this);
    Subscribe(&node->onFinished, &SkeletonNodeTest::on_finished, this);
    made.push_back(node);
    return node;
  }
  // The signal value carries the event's name as a string_view; std::get throws if it holds
  // anything else.
  static void on_event(Node*, const EventValue& value, GameContext*, void* self) {
    static_cast<SkeletonNodeTest*>(self)->raised.push_back("event " + std::string(std::get<std::string_view>(value)));
  }
  static void on_finished(Node*, const EventValue& value, GameContext*, void* self) {
    static_cast<SkeletonNodeTest*>(self)->raised.push_back("finished " +
                                                           std::string(std::get<std::string_view>(value)));
  }
  int64_t Bone(SkeletonNode* node, std::string_view name) {
    for (size_t i = 0; i < node->data->bones.size(); ++i) {
      if (node->data->bones[i].name == name) return static_cast<int64_t>(i);
    }
    return -1;
  }

  ScratchDir dir;
  std::unique_ptr<Game> game = std::make_unique<Game>();
  LogCapture log;
  std::vector<SkeletonNode*> made;
  std::vector<std::string> raised;
};

}  // namespace

// Two nodes on one file share a single cached model counted twice; the key is the file followed by
// two empty parts. Only the node given an animation starts playing, and each destroy clears the
// node's model and drops one reference.
TEST_F(SkeletonNodeTest, ReadyLoadsSharesAndAutoplaysAndDestroyLetsGo) {
  SkeletonNode* first = Make();
  SkeletonNode* second = Make();
  first->animation = Node_CopyString(first, "walk");
  SkeletonNode_Ready(first, &ctx);
  SkeletonNode_Ready(second, &ctx);
  ASSERT_NE(first->data, nullptr);
  EXPECT_EQ(first->data, second->data);
  EXPECT_EQ(Skeleton_CacheRefs(first->data), 2);
  EXPECT_EQ(first->loadedKey, "rig.json||");
  EXPECT_TRUE(first->playing);
  EXPECT_EQ(first->data->animations[first->animIndex].name, "walk");
  EXPECT_FALSE(second->playing);
  EXPECT_EQ(second->animIndex, -1);
  EXPECT_EQ(first->pose.bones.size(), 3u);
  Skeleton_Data* data = first->data;
  SkeletonNode_Destroy(first, &ctx);
  EXPECT_EQ(first->data, nullptr);
  EXPECT_EQ(Skeleton_CacheRefs(data), 1);
  SkeletonNode_Destroy(second, &ctx);
  EXPECT_EQ(Skeleton_CacheRefs(data), 0);
}

// The same file with a different armature name is a separate load; here the empty name gives the
// Dragon armature.
TEST_F(SkeletonNodeTest, ChangingTheFilesReloadsAndAnotherArmatureIsItsOwnLoad) {
  WriteText(dir / "knight_ske.json", std::string(DB_SKE));
  SkeletonNode* knight = Make("knight_ske.json");
  knight->armature = Node_CopyString(knight, "Knight");
  SkeletonNode* dragon = Make("knight_ske.json");
  ASSERT_TRUE(skel_ensure(knight));
  ASSERT_TRUE(skel_ensure(dragon));
  EXPECT_EQ(knight->data->name, "Knight");
  EXPECT_EQ(dragon->data->name, "Dragon");
  // A change of file unloads the old skeleton on the next ensure.
  dragon->file = Node_CopyString(dragon, "rig.json");
  // The file change releases the Dragon load on this ensure, leaving each model with one
  // reference.
  ASSERT_TRUE(skel_ensure(dragon));
  EXPECT_EQ(dragon->data->bones.size(), 3u);
  EXPECT_EQ(dragon->pose.bones.size(), 3u);
  EXPECT_EQ(Skeleton_CacheRefs(dragon->data), 1);
  EXPECT_EQ(Skeleton_CacheRefs(knight->data), 1);
  EXPECT_EQ(dragon->loadedKey, "rig.json||");
}

// Repeated updates on a missing file warn once and allocate nothing more in the node's arena; Play
// and BoneWorld fail, and BoneWorld zeroes its outputs, as at (1, 1) and turn 1 becoming 0.
TEST_F(SkeletonNodeTest, AMissingFileWarnsOnceWithoutGrowingTheNode) {
  SkeletonNode* node = Make("x.json");
  EXPECT_FALSE(skel_ensure(node));
  size_t used = Arena_Used(&node->allocator.arena);
  for (int i = 0; i < 100; ++i) SkeletonNode_Update(node, &ctx, 0.1f);
  EXPECT_EQ(log.Count(LogLevel::Warning, "Skeleton file not found: x.json"), 1);
  EXPECT_EQ(Arena_Used(&node->allocator.arena), used);
  EXPECT_FALSE(SkeletonNode_Play(node, "walk", true, 0));
  Vector2 at{1, 1};
  float turn = 1;
  EXPECT_FALSE(SkeletonNode_BoneWorld(node, "arm", &at, &turn));
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(turn, 0);
}

// An unknown name returns false and leaves the current animation and its time; an animation's
// duration is the time of its last key.
TEST_F(SkeletonNodeTest, PlayingFindsAnimationsByNameAndCrossfadesOnlyWithAMix) {
  SkeletonNode* node = Make();
  ASSERT_TRUE(SkeletonNode_Play(node, "walk", true, 0));
  SkeletonNode_Update(node, &ctx, 0.5f);
  EXPECT_FALSE(SkeletonNode_Play(node, "run", true, 1));  // unknown: walk keeps playing
  EXPECT_EQ(node->animation, "walk");
  EXPECT_FLOAT_EQ(node->time, 0.5f);
  ASSERT_TRUE(SkeletonNode_Play(node, "idle", true, 0));
  EXPECT_FLOAT_EQ(node->data->animations[node->animIndex].duration, 2.5f);  // its only key at 2.5 s

  struct Case {
    float mix;
    bool fades;
  } cases[] = {{0.01f, true}, {1, true}, {-1, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mix);
    node->mixTime = 0.2f;
    ASSERT_TRUE(SkeletonNode_Play(node, "walk", true, 0));
    SkeletonNode_Update(node, &ctx, 0.3f);
    ASSERT_TRUE(SkeletonNode_Play(node, "idle", true, c.mix));
    EXPECT_EQ(node->animation, "idle");
    EXPECT_EQ(node->time, 0);
    if (!c.fades) {
      EXPECT_EQ(node->prevAnim, -1);
      continue;
    }
    EXPECT_EQ(node->data->animations[node->prevAnim].name, "walk");
    EXPECT_FLOAT_EQ(node->prevTime, 0.3f);
    SkeletonNode_Update(node, &ctx, 0.15f);
    EXPECT_GE(node->prevAnim, 0);
    SkeletonNode_Update(node, &ctx, 0.05f);
    EXPECT_EQ(node->prevAnim, -1);
  }
  // The same animation again restarts it without a fade.
  SkeletonNode_Update(node, &ctx, 0.5f);
  ASSERT_TRUE(SkeletonNode_Play(node, "idle", true, 1));
  EXPECT_EQ(node->time, 0);
  EXPECT_EQ(node->prevAnim, -1);
}

// Looping walk from 0.9 by 0.2 wraps to 0.1, raising land and then step; without looping it stops
// at its 1.0 length and raises land then finished; idle2, of no length, finishes at once even when
// looping.
TEST_F(SkeletonNodeTest, UpdatesRaiseEventsAcrossTheLoopAndFinishOnce) {
  struct Case {
    const char* name;
    bool loop;
    float from, dt, time;
    bool playing;
    std::vector<std::string> raised;
  } cases[] = {
      {"walk", true, 0.9f, 0.2f, 0.1f, true, {"event land", "event step"}},
      {"walk", false, 0.9f, 0.2f, 1.0f, false, {"event land", "finished walk"}},
      {"idle2", true, 0, 0.1f, 0, false, {"finished idle2"}},  // a looping animation of no length
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SkeletonNode* node = Make();
    ASSERT_TRUE(SkeletonNode_Play(node, c.name, c.loop, 0));
    node->time = c.from;
    raised.clear();
    SkeletonNode_Update(node, &ctx, c.dt);
    EXPECT_NEAR(node->time, c.time, 1e-5);
    EXPECT_EQ(node->playing, c.playing);
    EXPECT_EQ(raised, c.raised);
    raised.clear();
    // A stopped node raises nothing on the next update, so finished fires only once.
    SkeletonNode_Update(node, &ctx, c.dt);
    if (!c.playing) {
      EXPECT_TRUE(raised.empty());
    }
  }
}

// An override replaces the animated rotation on every pose; setting it again replaces the entry
// rather than adding one, an unknown bone returns false, and nullopt removes it so the animated
// value returns.
TEST_F(SkeletonNodeTest, OverridesHoldABoneUntilRemoved) {
  SkeletonNode* node = Make();
  ASSERT_TRUE(SkeletonNode_Play(node, "walk", true, 0));
  SkeletonNode_Update(node, &ctx, 0.5f);
  int64_t arm = Bone(node, "arm");
  float animated = node->pose.bones[arm].rotation;
  ASSERT_TRUE(SkeletonNode_SetBoneRotation(node, "arm", 45.0f));
  EXPECT_FALSE(SkeletonNode_SetBoneRotation(node, "leg", 45.0f));
  skel_pose(node);
  EXPECT_EQ(node->pose.bones[arm].rotation, 45);
  ASSERT_TRUE(SkeletonNode_SetBoneRotation(node, "arm", 60.0f));
  EXPECT_EQ(node->overrides.size(), 1u);
  skel_pose(node);
  EXPECT_EQ(node->pose.bones[arm].rotation, 60);
  float world = 0;
  Vector2 at{};
  ASSERT_TRUE(SkeletonNode_BoneWorld(node, "arm", &at, &world));
  // The root is unturned, so the arm's world angle has the override's size; fabs allows either
  // sign.
  EXPECT_NEAR(std::fabs(world), 60, 1e-3);
  ASSERT_TRUE(SkeletonNode_SetBoneRotation(node, "arm", std::nullopt));
  EXPECT_TRUE(node->overrides.empty());
  skel_pose(node);
  EXPECT_FLOAT_EQ(node->pose.bones[arm].rotation, animated);
}

// The bone's world point is scaled by the node's scale, turned by its rotation and moved by its
// position: (wx, wy) becomes (2wx, 3wy), turned 90 degrees (-3wy, 2wx), plus (100, 50); the turn
// is the bone's world angle atan2(c, a) in degrees plus 90.
TEST_F(SkeletonNodeTest, BoneWorldGoesThroughTheNodesGlobalTransform) {
  SkeletonNode* node = Make();
  ASSERT_TRUE(skel_ensure(node));
  skel_pose(node);
  const Skel_BonePose& hand = node->pose.bones[Bone(node, "hand")];
  node->globalPosition = Vector2{100, 50};
  node->globalRotation = 90;
  node->globalScale = Vector2{2, 3};
  Vector2 at{};
  float turn = 0;
  ASSERT_TRUE(SkeletonNode_BoneWorld(node, "hand", &at, &turn));
  EXPECT_NEAR(at.x, 100 - hand.wy * 3, 1e-3);
  EXPECT_NEAR(at.y, 50 + hand.wx * 2, 1e-3);
  EXPECT_NEAR(turn, std::atan2(hand.c, hand.a) * 57.29578f + 90, 1e-3);
  EXPECT_FALSE(SkeletonNode_BoneWorld(node, "nobody", &at, &turn));
}

// Attachments on a known bone take its world position, its angle only with followRotation and
// idle2's scale of 2 only with followScale; one on an unknown bone keeps its own (-7, -7) and
// rotation 5.
TEST_F(SkeletonNodeTest, BoneAttachmentsFollowTheirBones) {
  SkeletonNode* node = Make();
  struct Case {
    const char* bone;
    bool followRotation, followScale;
  } cases[] = {{"hand", true, true}, {"hand", false, false}, {"nobody", true, true}};
  std::vector<BoneAttachmentNode*> attachments;
  for (const Case& c : cases) {
    BoneAttachmentNode* a = BoneAttachmentNode_Create(&scene, "BoneAttachment", node);
    ASSERT_NE(a, nullptr);
    a->bone = Node_CopyString(a, c.bone);
    a->followRotation = c.followRotation;
    a->followScale = c.followScale;
    a->position = Vector2{-7, -7};
    a->rotation = 5;
    attachments.push_back(a);
  }
  Flush();
  ASSERT_TRUE(SkeletonNode_Play(node, "idle2", true, 0));
  skel_pose(node);
  const Skel_BonePose& hand = node->pose.bones[Bone(node, "hand")];
  for (size_t i = 0; i < attachments.size(); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    BoneAttachmentNode* a = attachments[i];
    bool known = std::string_view(c.bone) == "hand";
    EXPECT_FLOAT_EQ(a->position.x, known ? hand.wx : -7);
    EXPECT_FLOAT_EQ(a->position.y, known ? hand.wy : -7);
    EXPECT_NEAR(a->rotation, known && c.followRotation ? std::atan2(hand.c, hand.a) * 57.29578f : 5, 1e-4);
    EXPECT_NEAR(a->scale.x, known && c.followScale ? 2 : 1, 1e-4);
    EXPECT_NEAR(a->scale.y, known && c.followScale ? 2 : 1, 1e-4);
  }
  // Without a current scene the attachments are left alone.
  attachments[0]->position = Vector2{-7, -7};
  ctx.scene = nullptr;
  skel_pose(node);
  EXPECT_EQ(attachments[0]->position.x, -7);
}

TEST_F(SkeletonNodeTest, StoringNamesOverAndOverKeepsTheNodesMemoryFlat) {
  SkeletonNode* node = Make();
  const char* names[] = {"walk", "idle2", "idle"};
  const char* skins[] = {"default", "armor", "a much longer skin name than the others"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(SkeletonNode_Play(node, names[i], true, -1));
    SkeletonNode_SetSkin(node, skins[i]);
  }
  // Usage is read after each name has been stored once, so later stores of the same names add
  // nothing.
  size_t used = Arena_Used(&node->allocator.arena);
  for (int i = 0; i < 100000; ++i) {
    SkeletonNode_Play(node, names[i % 3], true, -1);
    SkeletonNode_SetSkin(node, skins[i % 3]);
  }
  EXPECT_EQ(Arena_Used(&node->allocator.arena), used);
  EXPECT_EQ(node->animation, "walk");  // 99999 % 3 == 0
  EXPECT_EQ(node->skin, "default");
  skel_pose(node);
  EXPECT_EQ(node->pose.skin, 0);
  SkeletonNode_SetSkin(node, "armor");
  skel_pose(node);
  EXPECT_EQ(node->pose.skin, 1);
  // An unknown skin name makes the pose fall back to the first skin.
  SkeletonNode_SetSkin(node, "nothing");
  skel_pose(node);
  EXPECT_EQ(node->pose.skin, 0);
}

// --- Script methods ---------------------------------------------------------------

class SkeletonScriptTest : public SkeletonNodeTest {
 protected:
  void SetUp() override {
    SkeletonNodeTest::SetUp();
    StartScripts();
  }
  // The node is pushed as userdata and stored as a Lua global under the given name.
  void Bind(Node* node, const char* name) {
    push_node_userdata(scripts.L, node);
    lua_setglobal(scripts.L, name);
  }
};

// Animation names come back as idle, idle2, walk, not in the file's order, while bones keep file
// order; the arm's 30 reads as -30, and with no current animation or an unknown name the duration
// is 0.
TEST_F(SkeletonScriptTest, NamesLengthsAndBonesOfALoadedSkeleton) {
  SkeletonNode* node = Make();
  Bind(node, "s");
  const std::pair<const char*, const char*> cases[] = {
      {"table.concat(s:skeleton_animations(), ',')", "idle,idle2,walk"},
      {"table.concat(s:skeleton_skins(), ',')", "default,armor"},
      {"table.concat(s:skeleton_bones(), ',')", "root,arm,hand"},
      {"s:skeleton_duration('idle')", "2.5"},
      {"s:skeleton_duration()", "0.0"},  // nothing current yet
      {"s:skeleton_duration('run')", "0.0"},
      {"math.floor(s:skeleton_bone_rotation('arm') * 1000 + 0.5) / 1000", "-30.0"},
      {"s:skeleton_bone_rotation('nobody')", "nil"},
      {"s:skeleton_bone_position('nobody')", "nil"},
      {"getmetatable(s:skeleton_bone_position('root')) == getmetatable(s:skeleton_bone_position('arm'))", "true"},
      {"s:skeleton_play('run')", "false"},
      {"s:skeleton_play('walk', 1)", "true"},  // 1 is no boolean: loops
      {"s:skeleton_is_playing()", "true"},
      {"s:skeleton_duration(5)", "1.0"},  // a number is no name: the current one
      {"(s:skeleton_stop())", "nil"},
      {"s:skeleton_is_playing()", "false"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(Eval(expr), want) << expr;
  // The 1 passed to skeleton_play earlier left looping on.
  EXPECT_TRUE(node->loop);
  EXPECT_EQ(Eval("s:skeleton_play('idle', false, 0)"), "true");
  EXPECT_FALSE(node->loop);
  EXPECT_EQ(node->prevAnim, -1);  // mix 0 cuts
  EXPECT_EQ(Eval("s:skeleton_play('walk', true, 0.5)"), "true");
  EXPECT_GE(node->prevAnim, 0);  // a positive mix fades over the node's mixTime
  // At 99% of mixTime the fade is still running; 2% more ends it.
  SkeletonNode_Update(node, &ctx, node->mixTime * 0.99f);
  EXPECT_GE(node->prevAnim, 0);
  SkeletonNode_Update(node, &ctx, node->mixTime * 0.02f);
  EXPECT_EQ(node->prevAnim, -1);
}

// The root reads 90 through the script because the node's global rotation of 90 is added to the
// bone's angle.
TEST_F(SkeletonScriptTest, SkinsAndBoneTurnsGoThroughTheNode) {
  SkeletonNode* node = Make();
  Bind(node, "s");
  node->globalRotation = 90;
  EXPECT_EQ(Eval("(s:skeleton_set_skin('armor'))"), "nil");
  EXPECT_EQ(node->skin, "armor");
  ASSERT_TRUE(skel_ensure(node));
  skel_pose(node);
  EXPECT_EQ(node->pose.skin, 1);
  Eval("s:skeleton_set_skin('none such')");
  skel_pose(node);
  EXPECT_EQ(node->pose.skin, 0);  // drawn with the first skin
  EXPECT_EQ(Eval("s:skeleton_bone_rotation('root')"), "90.0");
  EXPECT_EQ(Eval("s:skeleton_set_bone_rotation('arm', 45)"), "true");
  skel_pose(node);
  EXPECT_NEAR(node->pose.bones[Bone(node, "arm")].rotation, 45, 1e-4);
  EXPECT_EQ(Eval("s:skeleton_set_bone_rotation('arm')"), "true");
  skel_pose(node);
  // Clearing the override returns the arm to its setup turn, the file's 30 with its sign reversed.
  EXPECT_NEAR(node->pose.bones[Bone(node, "arm")].rotation, -30, 1e-4);
  EXPECT_EQ(Eval("s:skeleton_set_bone_rotation('nobody', 1)"), "false");
}

// A node that is no skeleton and a skeleton whose file is missing both give these same failure
// values.
TEST_F(SkeletonScriptTest, OtherNodesAndMissingFilesGiveTheFailureValues) {
  Node* plain = Add("plain");
  Flush();
  Bind(plain, "p");
  SkeletonNode* missing = Make("x.json");
  Bind(missing, "m");
  for (const char* who : {"p", "m"}) {
    const std::pair<std::string, const char*> cases[] = {
        {"(W:skeleton_play('walk'))", "false"},
        {"#W:skeleton_animations()", "0"},
        {"#W:skeleton_skins()", "0"},
        {"#W:skeleton_bones()", "0"},
        {"W:skeleton_bone_position('arm')", "nil"},
        {"W:skeleton_bone_rotation('arm')", "nil"},
        {"W:skeleton_set_bone_rotation('arm', 3)", "false"},
        {"W:skeleton_duration('walk')", "0.0"},
        {"W:skeleton_is_playing()", "false"},
        {"(W:skeleton_stop())", "nil"},
        {"(W:skeleton_set_skin('armor'))", "nil"},
    };
    for (const auto& [expr, want] : cases) {
      std::string code = expr;
      // Each W is replaced by the global's name; a one-letter name without W ends the search.
      for (size_t at; (at = code.find('W')) != std::string::npos;) code.replace(at, 1, who);
      EXPECT_EQ(Eval(code), want) << code;
    }
  }
  // The skin name is stored on the node even though no skeleton has loaded.
  EXPECT_EQ(missing->skin, "armor");  // set_skin needs no skeleton
  EXPECT_GT(log.Count(LogLevel::Warning, "Skeleton file not found: x.json"), 0);
}
