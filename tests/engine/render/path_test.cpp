// Path baking, sampling and closest points, and followers moving along a path.

#include <cmath>

#include "engine/core/node_registry.h"
#include "engine/render/path_follow_node.h"
#include "engine/render/path_node.h"
#include "tests/engine/test_support.h"

namespace {

// Sets ctx.scene and creates one PathNode per test. Global transform fields are set by hand here
// rather than computed, so the scale starts at 1 and a test may place the path itself.
class PathNodeTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    ctx.scene = &scene;
    path = static_cast<PathNode*>(Node_CreateByTypeName(&scene, "PathNode", nullptr));
    Flush();
    path->globalScale = Vector2{1, 1};
  }

  // A straight open path from (0, 0) to (length, 0).
  void Straight(float length) {
    path->points.clear();
    // Zero handles keep the segment straight.
    path->points.push_back(Path_Point{{0, 0}, {0, 0}, {0, 0}});
    path->points.push_back(Path_Point{{length, 0}, {0, 0}, {0, 0}});
  }

  PathFollowNode* Follower(Path_Loop loop, float speed, float progress) {
    auto* f = static_cast<PathFollowNode*>(Node_CreateByTypeName(&scene, "PathFollowNode", path));
    Flush();
    f->loop = loop;
    f->speed = speed;
    f->progress = progress;
    // The counters tally each looped and finished event, so tests can check that an event fires
    // exactly once.
    Subscribe(&f->onLooped, count, &looped);
    Subscribe(&f->onFinished, count, &finished);
    return f;
  }

  static void count(Node*, const EventValue&, GameContext*, void* counter) { ++*static_cast<int*>(counter); }

  PathNode* path = nullptr;
  int looped = 0, finished = 0;
};

TEST_F(PathNodeTest, OnePointBakesToItself) {
  path->points.resize(1);
  path->points[0].pos = Vector2{7, 8};
  Vector2 p, t;
  PathNode_SampleLocal(path, 30, &p, &t);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 8);
  EXPECT_EQ(t.x, 1);
  EXPECT_EQ(PathNode_Length(path), 0);
}

// Closing adds the segment from (100, 0) back to the start, doubling the length; offset 150 is 50
// along it, at x 50 heading −x.
TEST_F(PathNodeTest, ClosedPathReturnsToItsStart) {
  Straight(100);
  EXPECT_FLOAT_EQ(PathNode_Length(path), 100);
  path->closed = true;  // the bake notices the change
  EXPECT_FLOAT_EQ(PathNode_Length(path), 200);
  Vector2 p, t;
  PathNode_SampleLocal(path, 150, &p, &t);
  EXPECT_FLOAT_EQ(p.x, 50);
  EXPECT_FLOAT_EQ(t.x, -1);
  // Two segments exactly as close: the earlier one wins.
  EXPECT_FLOAT_EQ(PathNode_ClosestOffset(path, Vector2{50, 3}), 50);
}

// Turned 90° and scaled 2, local (30, 0) lands at (1000, 60), the foot of (990, 60) on the path,
// so the offset is given in the path's own units.
TEST_F(PathNodeTest, ClosestOffsetWorksInThePathsSpace) {
  Straight(100);
  path->globalPosition = Vector2{1000, 0};
  path->globalRotation = 90;  // the path runs down from (1000, 0)
  path->globalScale = Vector2{2, 2};
  EXPECT_NEAR(PathNode_ClosestOffset(path, Vector2{990, 60}), 30, 1e-3);
}

// 85 + 100 × 0.1 = 95 passes the end at 90 by 5, so it wraps to 5 and fires one loop event.
TEST_F(PathNodeTest, LoopFollowerWrapsOnce) {
  Straight(90);
  PathFollowNode* f = Follower(Path_Loop::Loop, 100, 85);
  PathFollowNode_Update(f, &ctx, 0.1f);
  EXPECT_NEAR(f->progress, 5, 1e-4);
  EXPECT_EQ(looped, 1);
  EXPECT_NEAR(f->position.x, 5, 1e-4);
}

// 83 + 10 = 93 overshoots 90 by 3, so it reflects to 87 and reverses direction.
TEST_F(PathNodeTest, PingPongFollowerTurnsBack) {
  Straight(90);
  PathFollowNode* f = Follower(Path_Loop::PingPong, 100, 83);
  PathFollowNode_Update(f, &ctx, 0.1f);
  EXPECT_NEAR(f->progress, 87, 1e-4);
  EXPECT_EQ(f->direction, -1);
  EXPECT_EQ(looped, 1);
  EXPECT_NEAR(std::fabs(f->rotation), 180, 1e-4);  // facing back along the path
}

TEST_F(PathNodeTest, StopFollowerMovingBackFromZeroFinishesAtOnce) {
  Straight(90);
  PathFollowNode* f = Follower(Path_Loop::Stop, -50, 0);
  PathFollowNode_Update(f, &ctx, 0.1f);
  EXPECT_TRUE(f->finished);
  EXPECT_EQ(f->progress, 0);
  EXPECT_EQ(finished, 1);
  // A finished follower does not fire the event again.
  PathFollowNode_Update(f, &ctx, 0.1f);
  EXPECT_EQ(finished, 1);
}

TEST_F(PathNodeTest, SideOffsetIsToTheRightOfTheDirection) {
  Straight(90);
  PathFollowNode* f = Follower(Path_Loop::Stop, 0, 30);
  f->sideOffset = 10;
  // Speed 0 keeps it at 30. With y growing downwards, right of +x is +y, so the offset moves it to
  // y 10.
  PathFollowNode_Update(f, &ctx, 0.1f);
  EXPECT_FLOAT_EQ(f->position.x, 30);
  EXPECT_FLOAT_EQ(f->position.y, 10);
}

TEST_F(PathNodeTest, CurvedSegmentBakesAtTheInterval) {
  // The default path: one curved segment, baked into short steps.
  path->points.clear();
  path->points.push_back(Path_Point{{-100, 0}, {0, 0}, {50, -60}});
  path->points.push_back(Path_Point{{100, 0}, {-50, -60}, {0, 0}});
  PathNode_Bake(path);
  ASSERT_GT(path->baked.size(), 20u);
  for (size_t i = 1; i < path->baked.size(); ++i) EXPECT_LE(path->bakedLen[i] - path->bakedLen[i - 1], 6.0f);
  EXPECT_FLOAT_EQ(path->baked.back().x, 100);
  Vector2 p, t;
  // The handles are relative, so the control points are (−100, 0), (−50, −60), (50, −60) and (100,
  // 0). At t ½ the curve is (P0 + 3P1 + 3P2 + P3) / 8 = (0, −45), and since it is symmetric, half
  // the length lands there.
  PathNode_SampleLocal(path, PathNode_Length(path) / 2, &p, &t);
  EXPECT_NEAR(p.x, 0, 0.5);
  EXPECT_NEAR(p.y, -45, 0.5);  // the curve's middle: 3/4 of the handles' height
}

}  // namespace
