// The light map drawn through a real OpenGL context: a dark ambient darkens
// what the camera sees, lights brighten it, spot cones turn with the node and
// bodies cast shadows.
#include <gtest/gtest.h>

#include "engine/core/node_registry.h"
#include "engine/physics/static_body_node.h"
#include "engine/render/camera_node.h"
#include "engine/render/light_node.h"
#include "engine/render/lighting.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int LIGHTING_W = 160, LIGHTING_H = 90;
constexpr Color DARK{20, 20, 40, 255};

class LightingGlTest : public GlSceneTest<LIGHTING_W, LIGHTING_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    texture.gpu = SolidTexture(8, 8, WHITE);
    CameraNode* camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
    camera->position = camera->targetPosition = camera->currentPosition = Vector2{LIGHTING_W / 2.0f, LIGHTING_H / 2.0f};
    Backdrop(RenderLayer::Layer1, Vector2{LIGHTING_W / 2.0f, LIGHTING_H / 2.0f});
  }
  void TearDown() override {
    GlSceneTest::TearDown();
    UnloadTexture(texture.gpu);
  }
  // A white sprite over a w x h area centred on `at`.
  void Backdrop(RenderLayer layer, Vector2 at, Vector2 size = {LIGHTING_W, LIGHTING_H}) {
    auto* t = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
    t->texture = &texture;
    t->size = size;
    t->position = at;  // sprites are placed by their centre
    t->layer = layer;
  }
  LightNode* Light(Light_Kind kind, float rotation = 0) {
    auto* light = static_cast<LightNode*>(Node_CreateByTypeName(scene, "light", nullptr));
    light->position = Vector2{LIGHTING_W / 2.0f, LIGHTING_H / 2.0f};
    light->color = WHITE;
    light->radius = 40;
    light->kind = kind;
    light->rotation = rotation;
    return light;
  }
  // Red channel of the frame at points offset from the centre.
  std::vector<int> Red(std::initializer_list<Vector2> offsets) {
    Image image = FrameImage();
    std::vector<int> out;
    for (Vector2 d : offsets) out.push_back(GetImageColor(image, LIGHTING_W / 2 + (int)d.x, LIGHTING_H / 2 + (int)d.y).r);
    UnloadImage(image);
    return out;
  }

  SharedTexture texture;
};

}  // namespace

TEST_F(LightingGlTest, OnlyADarkeningAmbientOrALightMakesAMap) {
  struct Case {
    Color ambient;
    bool light;
    bool map;
    int far;  // red away from any light
  } cases[] = {{BLANK, false, false, 255}, {WHITE, false, false, 255}, {DARK, false, true, DARK.r},
               {BLANK, true, true, 255}};
  for (const Case& c : cases) {
    scene->ambient = c.ambient;
    LightNode* light = c.light ? Light(Light_Kind::Point) : nullptr;
    DrawFrame();
    Camera2D view{Vector2{LIGHTING_W / 2.0f, LIGHTING_H / 2.0f}, Vector2{LIGHTING_W / 2.0f, LIGHTING_H / 2.0f}, 0, 1};
    EXPECT_EQ(Lighting_Prepare(scene, view, LIGHTING_W, LIGHTING_H), c.map) << (int)c.ambient.r << " " << c.light;
    lighting.active = false;
    // Without darkening the map stays white: the scene looks as it is.
    EXPECT_NEAR(Red({{70, 40}})[0], c.far, 2);
    if (light) light->enabled = false;
  }
}

TEST_F(LightingGlTest, ADarkAmbientDarkensTheCameraLayersButNotTheOnesAbove) {
  scene->ambient = DARK;
  Backdrop(RenderLayer::Layer8, Vector2{10, 10}, Vector2{8, 8});  // screen-fixed, above the light map
  Image image = FrameImage();
  Color lit = GetImageColor(image, LIGHTING_W / 2, LIGHTING_H / 2);
  EXPECT_NEAR(lit.r, DARK.r, 2);
  EXPECT_NEAR(lit.b, DARK.b, 2);
  EXPECT_EQ(GetImageColor(image, 10, 10).r, 255);
  UnloadImage(image);
  EXPECT_FALSE(lighting.active);  // composited and cleared
}

TEST_F(LightingGlTest, APointLightBrightensTowardsItsCentre) {
  scene->ambient = DARK;
  Light(Light_Kind::Point);
  std::vector<int> red = Red({{0, 0}, {20, 0}, {0, 20}, {60, 0}});
  EXPECT_GT(red[0], 230);
  EXPECT_GT(red[1], DARK.r + 30);  // half the radius: a quarter of the light
  EXPECT_LT(red[1], red[0]);
  EXPECT_NEAR(red[2], red[1], 3);  // round
  EXPECT_NEAR(red[3], DARK.r, 2);  // beyond the radius
}

TEST_F(LightingGlTest, ASpotTurnedBy90DegreesPointsDown) {
  scene->ambient = DARK;
  Light(Light_Kind::Spot, 90);
  std::vector<int> red = Red({{0, 15}, {0, -15}, {15, 0}, {-15, 0}});
  EXPECT_GT(red[0], DARK.r + 50);
  EXPECT_NEAR(red[1], DARK.r, 2);
  EXPECT_NEAR(red[2], DARK.r, 2);
  EXPECT_NEAR(red[3], DARK.r, 2);
}

TEST_F(LightingGlTest, ALightInsideABoxLightsOnlyTheInside) {
  scene->ambient = DARK;
  StaticBodyNode* box = StaticBodyNode_Create(scene, "Box", nullptr);
  box->position = Vector2{LIGHTING_W / 2.0f, LIGHTING_H / 2.0f};
  box->shapes.push_back(PhysicsShape_Default(&box->allocator, PhysicsShapeType::Box, Vector2{30, 30}));
  LightNode* light = Light(Light_Kind::Point);
  for (bool shadows : {true, false}) {
    light->shadows = shadows;
    std::vector<int> red = Red({{8, 0}, {22, 0}, {0, 22}});
    EXPECT_GT(red[0], DARK.r + 50) << shadows;
    if (shadows) {
      EXPECT_NEAR(red[1], DARK.r, 2);
      EXPECT_NEAR(red[2], DARK.r, 2);
    } else {
      EXPECT_GT(red[1], DARK.r + 10);
      EXPECT_GT(red[2], DARK.r + 10);
    }
  }
}
