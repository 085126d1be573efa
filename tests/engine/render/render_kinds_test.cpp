/*
 * Checks how nodes are ordered, culled and marked opaque for drawing, and how pausing reaches
 * physics bodies. Render_BatchOrder groups a later draw with an earlier one of the same texture
 * unless a node between them overlaps it or has no bounds. render_bucket culls against the global
 * renderView, counts into renderStats and draws the rest in that order. Both use
 * Node_RenderBounds, whose rectangle depends on the node kind, while Render_DrawsOpaque and
 * Image_IsOpaque decide which sprites may skip blending.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/scene_draw.h"
#include "tests/engine/test_support.h"
#include "engine/physics/area_node.h"
#include "engine/core/game.h"
#include "engine/physics/physics_world.h"
#include "engine/core/node_registry.h"
#include "engine/physics/physics_nodes.h"
#include "engine/core/scene_run.h"
#include "engine/skeleton/skeleton_node.h"
#include "engine/physics/static_body_node.h"
#include "engine/sprites/texture_node.h"
#include "engine/render/material.h"
#include "engine/render/render_kinds.h"
#include "engine/render/tile_map_node.h"

namespace {

}  // namespace

class RenderKindsTest : public SceneTest {
 protected:
  TextureNode* Sprite(const char* name, SharedTexture* texture, Vector2 at) {
    auto* t = static_cast<TextureNode*>(Node_CreateByTypeName(&scene, "sprite", nullptr));
    Node_SetName(t, name);
    t->texture = texture;
    t->size = SharedTexture_Size(texture);
    t->position = at;
    return t;
  }
  // Bounds read global positions, so every move needs a Settle before the next check.
  void Settle() {
    Flush();
    Node_SetGlobalPositions(scene.rootNode, {0, 0}, {1, 1}, 0);
  }
  // Two 16 × 16 textures differing only in their first value, which is enough for batching to
  // treat them apart.
  SharedTexture red{{7, 16, 16, 1, 7}}, blue{{8, 16, 16, 1, 7}};
};

// With the pivot at the centre, each sprite spans 16 around its x, so C covers [192, 208). B at
// 195 covers [187, 203) and overlaps it, so C cannot pass B. At 216, B covers [208, 224), only
// touching C, and C joins A again.
TEST_F(RenderKindsTest, DrawsOfOneTextureAreGroupedUnlessSomethingOverlapsBetween) {
  TextureNode* a = Sprite("A", &red, {0, 0});
  TextureNode* b = Sprite("B", &blue, {100, 0});
  TextureNode* c = Sprite("C", &red, {200, 0});
  Settle();
  std::pmr::vector<Node*> order{a, b, c};
  EXPECT_EQ(Tree_Names(Render_BatchOrder(order)), (std::vector<std::string>{"A", "C", "B"}));
  b->position = {195, 0};  // B now overlaps C
  Settle();
  EXPECT_EQ(Tree_Names(Render_BatchOrder(order)), (std::vector<std::string>{"A", "B", "C"}));
  b->position = {216, 0};  // touching edges are no overlap
  c->position = {200, 0};
  Settle();
  EXPECT_EQ(Tree_Names(Render_BatchOrder(order)), (std::vector<std::string>{"A", "C", "B"}));
}

// plain has no render bounds, so C is not moved past it to sit next to A.
TEST_F(RenderKindsTest, NodesWithoutBoundsStopTheLookBack) {
  TextureNode* a = Sprite("A", &red, {0, 0});
  Node* plain = Add("plain");
  TextureNode* c = Sprite("C", &red, {200, 0});
  TextureNode* d = Sprite("D", &blue, {400, 0});
  Settle();
  std::pmr::vector<Node*> order{a, plain, c, d};
  EXPECT_EQ(Tree_Names(Render_BatchOrder(order)), (std::vector<std::string>{"A", "plain", "C", "D"}));
}

// 'edge' spans [100, 116) and touches the view's right edge at 100, yet it is still drawn, so
// culling keeps touching rectangles. The unbounded node is not culled, and only 'out' counts as
// culled.
TEST_F(RenderKindsTest, CullingSkipsNodesOutsideTheViewAndCountsThem) {
  TextureNode* in = Sprite("in", &red, {50, 50});
  TextureNode* edge = Sprite("edge", &red, {108, 50});  // left edge touches the view's right edge
  TextureNode* out = Sprite("out", &red, {500, 50});
  Node* unbounded = Add("unbounded");
  Settle();
  // Static so the captureless lambdas stored as render callbacks can reach it.
  static std::vector<std::string> drawn;
  drawn.clear();
  for (Node* n : {(Node*)in, (Node*)edge, (Node*)out, unbounded}) {
    n->render = [](Node* node, GameContext*) { drawn.emplace_back(node->name); };
  }
  renderView = Render_View{Rectangle{0, 0, 100, 100}, true};
  renderStats = Render_Stats{};
  std::pmr::vector<Node*> bucket{in, edge, out, unbounded};
  render_bucket(&scene, bucket, &ctx, 0);
  // renderView is shared state, so resetting it keeps later tests from culling.
  renderView = Render_View{};
  EXPECT_EQ(drawn, (std::vector<std::string>{"in", "edge", "unbounded"}));
  EXPECT_EQ(renderStats.culled, 1);
  EXPECT_EQ(renderStats.drawn, 3);
}

// The bucket draws in the batch order of what survives culling: a culled
// draw of another texture between two draws of one texture lets them join;
// draws of one texture keep their order.
TEST_F(RenderKindsTest, BucketDrawsInTheBatchOrderOfTheKeptNodes) {
  static std::vector<std::string> drawn;
  struct Case {
    std::vector<std::pair<SharedTexture*, Vector2>> sprites;
    std::vector<std::string> expected;
  };
  // The view's x spans [-20, 180). In case 1, blue 3 at 500 is culled, so red 4 at (0, 40), clear
  // of blue 1, joins reds 0 and 2. In case 2, the culled 2 simply drops out. In case 3, blue at 8
  // overlaps both 16-wide reds, so the order stays.
  const Case cases[] = {
      {{{&red, {0, 0}}, {&blue, {40, 0}}, {&red, {80, 0}}, {&blue, {500, 0}}, {&red, {0, 40}}}, {"0", "2", "4", "1"}},
      {{{&red, {0, 0}}, {&red, {40, 0}}, {&red, {500, 0}}, {&red, {80, 0}}}, {"0", "1", "3"}},
      {{{&red, {0, 0}}, {&blue, {8, 0}}, {&red, {16, 0}}}, {"0", "1", "2"}},
  };
  for (const Case& c : cases) {
    std::pmr::vector<Node*> bucket;
    for (size_t i = 0; i < c.sprites.size(); ++i) {
      TextureNode* t = Sprite(std::to_string(i).c_str(), c.sprites[i].first, c.sprites[i].second);
      t->render = [](Node* node, GameContext*) { drawn.emplace_back(node->name); };
      bucket.push_back(t);
    }
    Settle();
    drawn.clear();
    renderView = Render_View{Rectangle{-20, -20, 200, 200}, true};
    render_bucket(&scene, bucket, &ctx, 0);
    renderView = Render_View{};
    EXPECT_EQ(drawn, c.expected);
  }
}

// Scale 2 makes t 32 wide centred on 100, so x is 84, and the mirrored sprite's negative scale
// gives the same rectangle. The map is not centred, so x is its position 10. Its zero x scale
// leaves the width at 20 × 32 = 640, while the height is 12 × 32 × 2 = 768. The skeleton's 64 box
// centres on 300, so x is 268.
TEST_F(RenderKindsTest, RenderBoundsByKind) {
  TextureNode* t = Sprite("t", &red, {100, 100});  // 16 x 16, pivot (0.5, 0.5)
  Node* mirrored = Sprite("m", &red, {100, 100});
  mirrored->scale = {-2, 2};
  t->scale = {2, 2};
  auto* map = static_cast<TileMapNode*>(Node_CreateByTypeName(&scene, "tilemap", nullptr));
  map->position = {10, 20};
  map->scale = {0, 2};  // a zero scale counts as 1
  auto* skeleton = static_cast<SkeletonNode*>(Node_CreateByTypeName(&scene, "skeleton", nullptr));
  skeleton->position = {300, 300};
  Node* plain = Add("plain");
  Settle();
  Rectangle r;
  ASSERT_TRUE(Node_RenderBounds(t, &r));
  EXPECT_FLOAT_EQ(r.x, 84);
  EXPECT_FLOAT_EQ(r.width, 32);
  Rectangle m;
  ASSERT_TRUE(Node_RenderBounds(mirrored, &m));
  EXPECT_FLOAT_EQ(m.x, r.x);
  EXPECT_FLOAT_EQ(m.width, r.width);
  ASSERT_TRUE(Node_RenderBounds(map, &r));  // 20 x 12 tiles of 32
  EXPECT_FLOAT_EQ(r.x, 10);
  EXPECT_FLOAT_EQ(r.width, 640);
  EXPECT_FLOAT_EQ(r.height, 768);
  ASSERT_TRUE(Node_RenderBounds(skeleton, &r));  // no skeleton bounds yet: 64 x 64
  EXPECT_FLOAT_EQ(r.x, 268);
  EXPECT_FLOAT_EQ(r.width, 64);
  EXPECT_FALSE(Node_RenderBounds(plain, &r));
  t->texture = nullptr;
  EXPECT_FALSE(Node_RenderBounds(t, &r));
  t->texture = &red;
  t->isUI = true;
  EXPECT_FALSE(Node_RenderBounds(t, &r));
}

// Opaque needs a texture marked opaque, a tint of full alpha or all zero, and no material; any one
// missing makes it false.
TEST_F(RenderKindsTest, OnlyAnOpaqueTextureWithAnOpaqueTintAndNoMaterialDrawsOpaque) {
  SharedTexture solid{{9, 16, 16, 1, 7}};
  solid.opaque = true;
  struct Case {
    SharedTexture* texture;
    Color tint;
    bool material;
    bool opaque;
  };
  const Case cases[] = {
      {&solid, {255, 255, 255, 255}, false, true},
      {&solid, {0, 0, 0, 0}, false, true},  // all zero: drawn white
      {&solid, {90, 40, 200, 255}, false, true},
      {&solid, {255, 255, 255, 254}, false, false},
      {&solid, {255, 255, 255, 255}, true, false},
      {&red, {255, 255, 255, 255}, false, false},  // may hold transparent texels
      {nullptr, {255, 255, 255, 255}, false, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    TextureNode* t = Sprite("t", cases[i].texture, {0, 0});
    t->tint = cases[i].tint;
    if (cases[i].material) Material_SetShader(t, "builtin:grayscale");
    EXPECT_EQ(Render_DrawsOpaque(t), cases[i].opaque) << "case " << i;
  }
  EXPECT_FALSE(Render_DrawsOpaque(Add("plain")));
}

// RGB has no alpha, so it counts as opaque; float formats are not looked into, and null data is
// not opaque. Lowering only the final alpha flips the result, so the scan reaches every pixel.
TEST(ImageOpaqueTest, NoTransparentPixelAtAll) {
  unsigned char rgba[] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 0, 0, 0, 255};
  unsigned char rgb[] = {1, 2, 3, 4, 5, 6};
  unsigned char grey[] = {10, 255, 20, 255};
  float floats[] = {1, 1, 1, 0.5f};
  auto image = [](void* data, int w, int h, int format) { return Image{data, w, h, 1, format}; };
  EXPECT_TRUE(Image_IsOpaque(image(rgba, 2, 2, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8)));
  EXPECT_TRUE(Image_IsOpaque(image(rgb, 2, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8)));
  EXPECT_TRUE(Image_IsOpaque(image(grey, 2, 1, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA)));
  EXPECT_FALSE(Image_IsOpaque(image(floats, 1, 1, PIXELFORMAT_UNCOMPRESSED_R32G32B32A32)));  // not looked into
  EXPECT_FALSE(Image_IsOpaque(image(nullptr, 2, 2, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8)));
  rgba[15] = 254;  // the last pixel
  EXPECT_FALSE(Image_IsOpaque(image(rgba, 2, 2, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8)));
  grey[1] = 0;
  EXPECT_FALSE(Image_IsOpaque(image(grey, 2, 1, PIXELFORMAT_UNCOMPRESSED_GRAY_ALPHA)));
}

class BodyPauseTest : public SceneTest {
 protected:
  // Each test gets its own physics world, made current, and a Game whose treePaused flag the
  // update reads through ctx.game.
  void SetUp() override {
    SceneTest::SetUp();
    PhysicsWorld_Init(&physics);
    Physics_SetCurrent(&physics);
    game = new Game();
    ctx.game = game;
  }
  void TearDown() override {
    SceneTest::TearDown();  // the nodes' destroy procedures still reach the game
    delete game;
    PhysicsWorld_Destroy(&physics);
  }
  PhysicsWorld physics;
  Game* game;
};

// Pausing disables the static body on the next hierarchy update and leaves the area enabled;
// unpausing enables the body again on the next one.
TEST_F(BodyPauseTest, PausingTheTreeSwitchesBodiesButNotAreas) {
  auto* body = static_cast<StaticBodyNode*>(Node_CreateByTypeName(&scene, "staticbody", nullptr));
  auto* area = static_cast<AreaNode*>(Node_CreateByTypeName(&scene, "area", nullptr));
  body->bodyId = PhysicsBody_Create(&physics, PhysicsBodyType::Static, {0, 0}, 0);
  area->bodyId = PhysicsBody_Create(&physics, PhysicsBodyType::Static, {0, 0}, 0);
  Flush();
  game->treePaused = true;
  Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, 0.016f);
  EXPECT_FALSE(PhysicsBody_IsEnabled(&physics, body->bodyId));
  EXPECT_TRUE(PhysicsBody_IsEnabled(&physics, area->bodyId));
  game->treePaused = false;
  Scene_UpdateNodeHirearchy(&scene, scene.rootNode, &ctx, 0.016f);
  EXPECT_TRUE(PhysicsBody_IsEnabled(&physics, body->bodyId));
}

// Asking for physics on a disabled node still leaves its body disabled; once the node is enabled,
// the same call enables it.
TEST_F(BodyPauseTest, EnablingThePhysicsOfADisabledNodeDisablesItsBody) {
  auto* body = static_cast<StaticBodyNode*>(Node_CreateByTypeName(&scene, "staticbody", nullptr));
  body->bodyId = PhysicsBody_Create(&physics, PhysicsBodyType::Static, {0, 0}, 0);
  body->enabled = false;
  Node_SetPhysicsEnabled(body, true);
  EXPECT_FALSE(PhysicsBody_IsEnabled(&physics, body->bodyId));
  body->enabled = true;
  Node_SetPhysicsEnabled(body, true);
  EXPECT_TRUE(PhysicsBody_IsEnabled(&physics, body->bodyId));
  Node_SetPhysicsEnabled(Add("plain"), true);  // not a body: nothing happens
}
