// Blocks of the texture kinds: texture, frame animation, nine-slice and
// parallax, read and written alone and with a game that loads their files.

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/scene_files/sprite_block_test.h"
#include "engine/base/json_tree.h"
#include "engine/core/node_origin.h"
#include "engine/render/nine_slice_node.h"
#include "engine/render/parallax_node.h"
#include "engine/resources/resource_manager.h"
#include "engine/sprites/frame_animation_node.h"
#include "engine/sprites/texture_node.h"

namespace {

// The writer drops the leading "./" from the texture path, so the written key carries
// "img/hero.png", and the origin goes out as a two-number array with 12.5 kept exact.
TEST_F(SpriteBlockTest, TextureRoundTripKeepsPathAndOrigin) {
  auto* texture = Make<TextureNode>("TextureNode");
  texture->filePath = Node_CopyString(texture, "./img/hero.png");
  texture->origin = Vector2{8, 12.5f};
  std::string text = Write(texture);
  EXPECT_TRUE(Has(text, "\"texture\": \"img/hero.png\"")) << text;
  EXPECT_TRUE(Has(text, "\"origin\": [8, 12.5]")) << text;
  auto* copy = Make<TextureNode>("TextureNode");
  // Reading the written text gives the normalised path, not the "./" form that was set on the
  // original.
  Read(copy, text);
  EXPECT_EQ(copy->filePath, "img/hero.png");
  // "origin" is applied with the pivot by the node record; the block writes
  // what the node holds.
  copy->origin = texture->origin;
  // With the origin copied over by hand, the copy writes the same text as the original, so path
  // and origin survive one full write and read.
  EXPECT_EQ(Write(copy), text);
}

// When both keys are present, "texture_path" is the one read, so "a.png" wins over "b.png"; the
// object form with a "path" key is read too.
TEST_F(SpriteBlockTest, TextureReadsTheOlderPathForms) {
  auto* a = Make<TextureNode>("TextureNode");
  Read(a, R"({"texture_path": "a.png", "texture": "b.png"})");
  EXPECT_EQ(a->filePath, "a.png");
  auto* b = Make<TextureNode>("TextureNode");
  Read(b, R"({"texture": {"path": "c.png"}})");
  EXPECT_EQ(b->filePath, "c.png");
  auto* c = Make<TextureNode>("TextureNode");
  EXPECT_EQ(Write(c), "{\n}");  // no path and no origin: nothing
}

// Defaults come from the block: 12 frames per second, looping and running. The number 3 among the
// frames is skipped, which leaves two paths and makes the end frame the last index, 1.
TEST_F(SpriteBlockTest, FrameAnimationDefaultsAndRoundTrip) {
  auto* frames = Make<FrameAnimationNode>("FrameAnimationNode");
  Read(frames, R"({"frames": ["a.png", 3, "b.png"]})");
  EXPECT_FLOAT_EQ(frames->ticker.framesPerSecond, 12);
  EXPECT_TRUE(frames->loop);
  EXPECT_TRUE(frames->ticker.running);
  ASSERT_EQ(frames->framePaths.size(), 2u);
  EXPECT_EQ(frames->end, 1);

  frames->loop = false;
  frames->ticker.setFPS(&frames->ticker, 7.5f);
  // The keys are written in the order fps, loop, frames, and the fps keeps its fraction.
  std::string text = RoundTrip(frames, "FrameAnimationNode");
  EXPECT_EQ(text, "{\n  \"fps\": 7.5,\n  \"loop\": false,\n  \"frames\": [\"a.png\", \"b.png\"]\n}");
}

// A texture reports its own size as its origin size. An animation player reports one cell of its
// sheet, here 128 / 4 by 64 / 2, so 32 x 32.
TEST_F(SpriteBlockTest, OriginSizes) {
  auto* texture = Make<TextureNode>("TextureNode");
  texture->size = Vector2{32, 16};
  Vector2 size = Node_OriginSize(texture, &ctx);
  EXPECT_FLOAT_EQ(size.x, 32);
  EXPECT_FLOAT_EQ(size.y, 16);

  auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode");
  EXPECT_FLOAT_EQ(Node_OriginSize(player, &ctx).x, 0);  // no animations
  SharedTexture sheet;
  sheet.gpu.width = 128;
  sheet.gpu.height = 64;
  SpriteSheetAnimation* cut = AnimationPlayerNode_AddSheetAnimation(player, nullptr, "cut", "", 4, 2, 0, 7, true);
  cut->sheet = &sheet;
  size = Node_OriginSize(player, &ctx);
  EXPECT_FLOAT_EQ(size.x, 32);
  EXPECT_FLOAT_EQ(size.y, 32);
  // With a margin of 2 on each side and spacing 1 between cells, a cell is (128 - 2 * 2 - 3 * 1) /
  // 4 = 30.25 wide and (64 - 2 * 2 - 1 * 1) / 2 = 29.5 high.
  cut->margin[0] = cut->margin[1] = 2;
  cut->spacing[0] = cut->spacing[1] = 1;
  size = Node_OriginSize(player, &ctx);
  EXPECT_FLOAT_EQ(size.x, 30.25f);
  EXPECT_FLOAT_EQ(size.y, 29.5f);

  auto* frames = Make<FrameAnimationNode>("FrameAnimationNode");
  EXPECT_FLOAT_EQ(Node_OriginSize(frames, &ctx).x, 0);
  SharedTexture small, large;
  small.gpu.width = small.gpu.height = 8;
  large.gpu.width = 64;
  large.gpu.height = 48;
  frames->frames.assign({&small, &large});
  // Frame 3 of two frames is index 1, the 64 x 48 texture, so that is the size reported.
  frames->currentFrame = 3;  // 3 modulo 2
  size = Node_OriginSize(frames, &ctx);
  EXPECT_FLOAT_EQ(size.x, 64);
  EXPECT_FLOAT_EQ(size.y, 48);
  frames->frames.clear();  // the textures above are the test's own
  // The sheet pointer is cleared too, so no animation keeps the address of the stack texture.
  cut->sheet = nullptr;
}

// Frames load through the game's resources. A file that fails leaves a null slot in its place, so
// the frame count still matches the record, and one error line names the file.
TEST_F(SpriteBlockGameTest, FrameAnimationLoadsItsFramesAndGivesThemBack) {
  ASSERT_TRUE(WriteImage(dir / "f/1.png", 4, 4, RED));
  ASSERT_TRUE(WriteImage(dir / "f/2.png", 4, 4, BLUE));
  LogCapture log;
  auto* node = Make<FrameAnimationNode>("FrameAnimationNode");
  std::string record = R"({"fps": 8, "loop": true, "frames": ["f/1.png", "f/missing.png", "f/2.png"]})";
  Read(node, record);
  ASSERT_EQ(node->frames.size(), 3u);
  ASSERT_NE(node->frames[0], nullptr);
  EXPECT_EQ(node->frames[0]->path, dir / "f/1.png");
  EXPECT_EQ(node->frames[1], nullptr);
  ASSERT_NE(node->frames[2], nullptr);
  EXPECT_EQ(log.Count(LogLevel::Error, "Error adding frame. Texture file loading error: f/missing.png"), 1);
  // Written back as read, the missing frame included.
  EXPECT_EQ(Json_WriteValue(JsonTree_From(BlockTest::Parse(BlockTest::Write(node)))),
            Json_WriteValue(JsonTree_From(BlockTest::Parse(record))));

  // A second node that reads the same file gets the same texture, which then counts two
  // references.
  auto* twin = Make<FrameAnimationNode>("FrameAnimationNode");
  Read(twin, R"({"frames": ["f/1.png"]})");
  EXPECT_EQ(twin->frames[0], node->frames[0]);
  EXPECT_EQ(node->frames[0]->refs, 2);

  // Destroying a node clears its frame slots and drops one reference from each. The shared texture
  // stays registered until the twin, its last holder, is destroyed too.
  FrameAnimationNode_Destroy(node, ctx());
  EXPECT_EQ(node->frames[0], nullptr);
  ASSERT_EQ(resources()->textures.size(), 1u);  // the twin's frame is still held
  EXPECT_EQ(twin->frames[0]->refs, 1);
  FrameAnimationNode_Destroy(twin, ctx());
  EXPECT_TRUE(resources()->textures.empty());
}

// Each node is handed a texture that holds two references. Its destroy hook gives back one, and
// the test releases the other, after which the manager holds no textures.
TEST_F(SpriteBlockGameTest, NineSliceAndParallaxGiveTheirTexturesBack) {
  ASSERT_TRUE(WriteImage(dir / "ui/panel.png", 8, 8, RED));
  for (const char* type : {"NineSliceNode", "ParallaxNode"}) {
    Node* node = Node_CreateByTypeName(scene, type, nullptr);
    ASSERT_NE(node, nullptr) << type;
    SharedTexture* texture = nullptr;
    // Loading the same file twice returns one texture with two references, one for the node and
    // one for the test.
    ASSERT_TRUE(resources()->loadTexture(resources(), dir / "ui/panel.png", &texture));
    ASSERT_TRUE(resources()->loadTexture(resources(), dir / "ui/panel.png", &texture));
    if (auto* slice = Node_As<NineSliceNode>(node)) slice->texture = texture;
    if (auto* layer = Node_As<ParallaxNode>(node)) layer->texture = texture;
    node->onDestroy(node, nullptr);  // the node's own context is used
    EXPECT_EQ(texture->refs, 1) << type;
    ResourceManager_ReleaseTexture(resources(), texture);
    EXPECT_TRUE(resources()->textures.empty()) << type;
  }
}

}  // namespace
