// Drawing a scene through a real OpenGL context (a hidden window; under a
// virtual X server in CI) and reading the pixels back.
#include <gtest/gtest.h>

#include <memory_resource>

#include "engine/render/camera_node.h"
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/render/material.h"
#include "engine/scene_files/node_property.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/core/recording_service.h"
#include "tests/engine/gl_test_support.h"

namespace {

constexpr int RENDER_W = 320, RENDER_H = 180;

class RenderGlTest : public GlSceneTest<RENDER_W, RENDER_H> {
 protected:
  void TearDown() override {
    GlSceneTest::TearDown();
    for (SharedTexture* t : textures) {
      UnloadTexture(t->gpu);
      delete t;
    }
  }

  SharedTexture* Solid(Color c) {
    auto* t = new SharedTexture();
    t->gpu = SolidTexture(16, 16, c);
    textures.push_back(t);
    return t;
  }
  TextureNode* Sprite(Color c, Vector2 at, int z = 0, RenderLayer layer = RenderLayer::Layer1) {
    auto* t = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
    t->texture = Solid(c);
    t->size = Vector2{16, 16};
    t->position = at;
    t->zIndex = z;
    t->layer = layer;
    return t;
  }
  // One frame into the render texture; gives the pixel at (x, y) of the screen.
  Image Frame() { return FrameImage(); }

  std::vector<SharedTexture*> textures;
};

bool same(Color a, Color b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

TEST_F(RenderGlTest, HigherZDrawsOnTopWhateverTheTreeOrder) {
  Sprite(RED, {100, 100}, 1);
  Sprite(BLUE, {104, 100}, 0);  // later in the tree, lower z: below
  Image image = Frame();
  EXPECT_TRUE(same(GetImageColor(image, 102, 100), RED));
  EXPECT_TRUE(same(GetImageColor(image, 96, 100), RED));
  EXPECT_TRUE(same(GetImageColor(image, 110, 100), BLUE));
  UnloadImage(image);
}

TEST_F(RenderGlTest, CameraMovesTargetedLayersOnly) {
  CameraNode* camera = CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
  // Heads for and stands at a point 50 to the right of the screen's centre.
  camera->targetPosition = camera->currentPosition = Vector2{RENDER_W / 2.0f + 50, RENDER_H / 2.0f};
  Sprite(GREEN, {100, 40});                              // world space: appears at x 50
  Sprite(YELLOW, {100, 140}, 0, RenderLayer::Layer8);    // not targeted: stays at x 100
  Image image = Frame();
  EXPECT_TRUE(same(GetImageColor(image, 50, 40), GREEN));
  EXPECT_TRUE(same(GetImageColor(image, 100, 40), BLACK));
  EXPECT_TRUE(same(GetImageColor(image, 100, 140), YELLOW));
  UnloadImage(image);
}

TEST_F(RenderGlTest, MirroredSpriteKeepsItsPlace) {
  TextureNode* t = Sprite(WHITE, {160, 90});
  Image image = GenImageColor(16, 16, BLACK);
  ImageDrawRectangle(&image, 0, 0, 8, 16, RED);  // left half red
  UpdateTexture(t->texture->gpu, image.data);
  UnloadImage(image);
  t->scale = Vector2{-1, 1};
  Image frame = Frame();
  EXPECT_TRUE(same(GetImageColor(frame, 165, 90), RED));  // the red half is now on the right
  EXPECT_TRUE(same(GetImageColor(frame, 155, 90), BLACK));
  UnloadImage(frame);
}

TEST_F(RenderGlTest, ServiceRowsSeeTheDrawingInItsOrder) {
  CameraNode_Create(scene, "Camera", nullptr, &game->gameContext);
  TextureNode* plain = Sprite(RED, {100, 100});
  TextureNode* shaded = Sprite(BLUE, {140, 100}, 1);
  Node_Material material(std::pmr::get_default_resource());
  shaded->material = &material;
  (void)plain;
  std::vector<std::string> calls;
  {
    RecordingService recording;
    UnloadImage(Frame());
    calls = recording.calls;
  }
  shaded->material = nullptr;
  // The light map goes over the last layer the camera draws, after the nodes.
  EXPECT_EQ(calls, (std::vector<std::string>{"before tree", "after tree", "prepare lit", "begin material",
                                             "end material", "composite", "draw over"}));
}

// What the editor sets in a node's fields (the inspector, a live edit) stays
// through the drawing of its frames: no kind's drawing takes a field back
// from something it mirrors. Every kind, every saved number field with a
// range.
TEST_F(RenderGlTest, DrawingANodeKeepsTheNumbersSetInItsFields) {
  const auto draw = [&](Node* node) {
    BeginTextureMode(target);
    if (node->render) node->render(node, &game->gameContext);
    EndTextureMode();
    Rectangle bounds;
    Node_RenderBounds(node, &bounds);
  };
  for (const Node_TypeInfo& row : NODE_TYPES) {
    if (row.factory == nullptr) continue;
    Node* node = Node_CreateByTypeName(scene, row.name, nullptr);
    ASSERT_NE(node, nullptr) << row.name;
    ProcessNodeQueues(scene->manager, &game->gameContext);
    draw(node);
    std::pmr::monotonic_buffer_resource memory;
    for (const Node_Property& prop : Node_CollectProperties(node, &memory)) {
      if (prop.noSave || !prop.hasRange || !(prop.max > prop.min) || prop.ownerType == "Node") continue;
      if (prop.kind == Property_Kind::Float) {
        const float before = Property_GetFloat(prop);
        float set = prop.min + (prop.max - prop.min) * 0.37f;
        if (set == before) set = prop.min + (prop.max - prop.min) * 0.61f;
        if (prop.typeInfo->size == 8) *static_cast<double*>(prop.ptr) = set;
        else *static_cast<float*>(prop.ptr) = set;
        draw(node);
        EXPECT_EQ(Property_GetFloat(prop), set) << row.name << "." << prop.name;
      }
    }
    SceneRemoveNode(scene, node);
    ProcessNodeQueues(scene->manager, &game->gameContext);
  }
}
