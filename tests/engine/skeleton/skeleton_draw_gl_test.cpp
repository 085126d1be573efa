// Skeletons drawn into a hidden window (a virtual X server in CI), pixels read
// back: a weighted mesh whose edges follow two bones, a region stored turned
// on its atlas page shown upright, attachments changed by the skin and by an
// animation, the tint, bone gizmos and the bounds.

#include <gtest/gtest.h>

#include <string>

#include "engine/project/asset_manager.h"
#include "engine/skeleton/skeleton_draw.h"
#include "engine/skeleton/skeleton_node.h"
#include "tests/engine/gl_test_support.h"
#include "tests/engine/resource_test_support.h"

namespace {

constexpr int SKELETON_DRAW_W = 240, SKELETON_DRAW_H = 240;

// Page one is white; page two is 20 x 40, red above blue, holding a 40 x 20
// image stored turned by 90 degrees.
constexpr std::string_view ATLAS = R"(
white.png
size: 16,16
skin
  bounds: 0,0,16,16

flag.png
size: 20,40
flag
  rotate: 90
  bounds: 0,0,40,20
)";

// Bone A holds the mesh's left edge, bone B (40 to the right) its right edge;
// the flag hangs 60 below the root; "arm" is a bone for the gizmos. The skin
// "flagged" shows the flag image round A instead of the mesh, and the
// animation "plain" puts a white region in the flag's place.
constexpr std::string_view RIG = R"({
"skeleton": { "spine": "4.1.20" },
"bones": [ { "name": "root" }, { "name": "A", "parent": "root" }, { "name": "B", "parent": "root", "x": 40 },
           { "name": "arm", "parent": "root", "x": -60, "length": 30 } ],
"slots": [ { "name": "body", "bone": "A", "attachment": "skin" }, { "name": "flag", "bone": "root", "attachment": "flag" } ],
"skins": [ { "name": "default", "attachments": {
  "body": { "skin": { "type": "mesh", "uvs": [0,0, 0,1, 1,1, 1,0], "triangles": [0,1,2, 2,3,0], "hull": 4,
                      "vertices": [1, 1, 0, 10, 1,  1, 1, 0, -10, 1,  1, 2, 0, -10, 1,  1, 2, 0, 10, 1] } },
  "flag": { "flag": { "y": -60, "width": 40, "height": 20 }, "plain": { "path": "skin", "y": -60, "width": 40, "height": 20 } }
} },
  { "name": "flagged", "attachments": { "body": { "skin": { "path": "flag", "width": 40, "height": 20 } } } } ],
"animations": { "plain": { "slots": { "flag": { "attachment": [ { "name": "plain" } ] } } } }
})";

class SkeletonDrawGlTest : public GlSceneTest<SKELETON_DRAW_W, SKELETON_DRAW_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    AssetManager_SetProjectDir(&game->assetManager, dir.path());
    Image white = GenImageColor(16, 16, WHITE);
    ExportImage(white, (dir.path() + "/white.png").c_str());
    UnloadImage(white);
    Image flag = GenImageColor(20, 40, BLUE);
    ImageDrawRectangle(&flag, 0, 0, 20, 20, RED);
    ExportImage(flag, (dir.path() + "/flag.png").c_str());
    UnloadImage(flag);
    WriteText(dir.path() + "/rig.atlas", std::string(ATLAS));
    WriteText(dir.path() + "/rig.json", std::string(RIG));
    node = SkeletonNode_Create(scene, "Skeleton", scene->rootNode);
    node->file = Node_CopyString(node, "rig.json");
    node->autoplay = false;
    node->position = Vector2{120, 120};
    Draw();
    ASSERT_NE(node->data, nullptr);
  }
  void TearDown() override {
    UnloadImage(picture);
    GlSceneTest::TearDown();
  }
  void Draw() {
    UnloadImage(picture);
    picture = FrameImage(0);
  }
  // The drawn colour at a point of the skeleton's own space.
  Color At(float x, float y) { return GetImageColor(picture, 120 + (int)x, 120 + (int)y); }
  static bool Lit(Color c) { return c.r + c.g + c.b > 200; }
  int64_t Bone(std::string_view name) {
    for (size_t i = 0; i < node->data->bones.size(); ++i)
      if (node->data->bones[i].name == name) return (int64_t)i;
    return -1;
  }

  ScratchDir dir;
  SkeletonNode* node = nullptr;
  Image picture{};
};

TEST_F(SkeletonDrawGlTest, AWeightedMeshFollowsEachOfItsBones) {
  ASSERT_TRUE(Lit(At(5, 0)));
  ASSERT_TRUE(Lit(At(36, 7)));
  EXPECT_FALSE(Lit(At(20, 14)));
  // Turning B swings the right edge round B: the mesh leaves its lower right
  // corner; A's side stays.
  ASSERT_TRUE(SkeletonNode_SetBoneRotation(node, "B", 90.0f));
  Draw();
  EXPECT_FALSE(Lit(At(36, 7)));
  EXPECT_TRUE(Lit(At(5, 0)));
  // Turning A instead swings the left edge and leaves B's corner drawn.
  SkeletonNode_SetBoneRotation(node, "B", std::nullopt);
  SkeletonNode_SetBoneRotation(node, "A", 90.0f);
  Draw();
  EXPECT_TRUE(Lit(At(36, 7)));
  EXPECT_FALSE(Lit(At(2, 7)));
}

TEST_F(SkeletonDrawGlTest, MirroredNodesStillDrawEveryTriangle) {
  // Mirrored, the mesh's triangles and the region's quad turn over; none is
  // dropped by back-face culling.
  for (Vector2 scale : {Vector2{-1, 1}, Vector2{1, -1}, Vector2{-1, -1}}) {
    node->scale = scale;
    Draw();
    EXPECT_TRUE(Lit(At(5 * scale.x, 0))) << scale.x << " " << scale.y;
    EXPECT_TRUE(Lit(At(36 * scale.x, 7 * scale.y))) << scale.x << " " << scale.y;
    EXPECT_TRUE(Lit(At(-12 * scale.x, 60 * scale.y))) << scale.x << " " << scale.y;
    EXPECT_FALSE(Lit(At(-5 * scale.x, 0)));
  }
}

TEST_F(SkeletonDrawGlTest, ATurnedAtlasRegionShowsUpright) {
  // 40 wide and 20 high round (0, 60): the page's top (red) on the left.
  Color left = At(-12, 60), right = At(12, 60);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(left.b, 60);
  EXPECT_GT(right.b, 200);
  EXPECT_LT(right.r, 60);
  EXPECT_FALSE(Lit(At(0, 74)));  // 10 below the centre is outside
  EXPECT_FALSE(Lit(At(-24, 60)));
}

TEST_F(SkeletonDrawGlTest, ASlotShowsWhatTheSkinAndTheAnimationGiveItFromFrameToFrame) {
  ASSERT_FALSE(Lit(At(-12, 0)));  // the default skin's mesh starts at A
  SkeletonNode_SetSkin(node, "flagged");
  Draw();
  Color left = At(-12, 0);
  EXPECT_GT(left.r, 200);
  EXPECT_LT(left.b, 60);
  SkeletonNode_SetSkin(node, "default");
  Draw();
  EXPECT_FALSE(Lit(At(-12, 0)));
  EXPECT_TRUE(Lit(At(5, 0)));
  // The animation swaps the flag's attachment for a white one.
  ASSERT_LT(At(-12, 60).g, 60);
  ASSERT_TRUE(SkeletonNode_Play(node, "plain", false, 0));
  Draw();
  Color plain = At(-12, 60);
  EXPECT_GT(plain.r, 200);
  EXPECT_GT(plain.g, 200);
  EXPECT_GT(plain.b, 200);
}

TEST_F(SkeletonDrawGlTest, TintGizmosAndBounds) {
  node->tint = Color{255, 128, 0, 255};
  node->selectedBone = Bone("arm");
  Draw();
  Color body = At(20, 0);
  EXPECT_NEAR(body.r, 255, 2);
  EXPECT_NEAR(body.g, 128, 2);
  EXPECT_NEAR(body.b, 0, 2);
  // The selected bone in amber along its length, the others as blue dots.
  Color arm = At(-45, 0);
  EXPECT_EQ(arm.r, 255);
  EXPECT_NEAR(arm.g, 196, 2);
  EXPECT_EQ(arm.b, 0);
  node->selectedBone = -1;
  Draw();
  EXPECT_FALSE(Lit(At(-45, 0)));  // no gizmos unless asked for
  node->showBones = true;
  Draw();
  Color dot = At(-60, 0);
  EXPECT_GT(dot.b, dot.r);
  EXPECT_GT(dot.b, 120);
  // The bones reach from x -60 to 40 and stay on y 0.
  EXPECT_FLOAT_EQ(node->bounds.x, -60 - 48);
  EXPECT_FLOAT_EQ(node->bounds.y, -48);
  EXPECT_FLOAT_EQ(node->bounds.width, 100 + 96);
  EXPECT_FLOAT_EQ(node->bounds.height, 96);
}

}  // namespace
