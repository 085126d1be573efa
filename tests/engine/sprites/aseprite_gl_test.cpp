// Aseprite frame sheets and node drawing with a real OpenGL context.
#include <gtest/gtest.h>

#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/sprites/aseprite_node.h"
#include "engine/sprites/aseprite_resource.h"
#include "tests/engine/gl_test_support.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/sprites/aseprite_writer.h"

using namespace ase_test;

namespace {

// A 2×2 sprite of `frames` frames: layer "base" red, layer "hat" green over
// its left column.
std::string TwoLayers(int frames) {
  File f;
  f.width = f.height = 2;
  for (int k = 0; k < frames; ++k) {
    Frame& fr = f.AddFrame();
    // Layer chunks appear only in frame 0; every frame carries one cel for each layer.
    if (k == 0) fr.chunks = {Layer("base"), Layer("hat")};
    fr.chunks.push_back(CelRaw(0, 0, 0, 2, 2, Fill(4, 255, 0, 0)));
    // The hat cel is 1×2 at x 0, covering just the left column of the 2×2 sprite.
    fr.chunks.push_back(CelRaw(1, 0, 0, 1, 2, Fill(2, 0, 255, 0)));
  }
  return f.Write();
}

// Reads one pixel by copying the texture back into a CPU image, then frees that copy.
Color PixelOf(Texture2D texture, int x, int y) {
  Image image = LoadImageFromTexture(texture);
  Color c = GetImageColor(image, x, y);
  UnloadImage(image);
  return c;
}


}  // namespace

using AsepriteGlTest = GlSceneTest<64, 64>;

// Sheets are cached per pair of layer lists: the same arguments return the same record, while
// hiding "hat" gives another one. Five 2×2 frames in 3 columns make a 6×4 texture. Pixel (0,0) is
// green with the hat and red without it.
TEST_F(AsepriteGlTest, SheetsPerLayerKeyAreRebuiltAfterAReload) {
  ScratchDir dir;
  std::string path = dir / "hero.aseprite";
  WriteText(path, TwoLayers(5));
  ResourceManager* rm = &game->resourceManager;
  Ase_Resource* res = ResourceManager_LoadAseprite(rm, path);
  ASSERT_NE(res, nullptr);
  Ase_Sheet* all = Ase_ResourceSheet(res, "", "");
  Ase_Sheet* hatless = Ase_ResourceSheet(res, "hat", "");
  ASSERT_NE(all, nullptr);
  ASSERT_NE(hatless, nullptr);
  EXPECT_NE(all, hatless);
  EXPECT_EQ(Ase_ResourceSheet(res, "", ""), all);
  EXPECT_EQ(all->cols, 3);
  EXPECT_EQ(all->texture.width, 6);
  EXPECT_EQ(all->texture.height, 4);
  EXPECT_EQ(PixelOf(all->texture, 0, 0).g, 255);
  EXPECT_EQ(PixelOf(hatless->texture, 0, 0).r, 255);
  EXPECT_EQ(PixelOf(hatless->texture, 0, 0).g, 0);

  // The file shrinks to one frame, and its modification time is moved 10 s ahead so the change
  // check sees it.
  WriteText(path, TwoLayers(1));
  SetModTime(path, time(nullptr) + 10);
  Ase_CheckForChanges(rm);
  EXPECT_EQ(res->version, 1);
  // Asking again rebuilds the same record to version 1 and one frame width. The "hat" sheet is not
  // requested, so it stays at version 0, and both records remain.
  EXPECT_EQ(Ase_ResourceSheet(res, "", ""), all);  // the same record, rebuilt
  EXPECT_EQ(all->version, 1);
  EXPECT_EQ(all->texture.width, 2);
  EXPECT_EQ(hatless->version, 0);  // rebuilt on its own next use
  EXPECT_EQ(res->sheets.size(), 2u);
  Ase_ReleaseResource(res);
}

// GameRun loads the resource. At scale 4 from (10,10) the 2×2 sprite covers pixels 10 to 17, so
// (11,11) is inside and (30,30) is outside.
TEST_F(AsepriteGlTest, NodeDrawsItsFrameWithHiddenLayers) {
  ScratchDir dir;
  std::string path = dir / "hero.aseprite";
  WriteText(path, TwoLayers(2));
  auto* node = static_cast<AsepriteNode*>(Node_CreateByTypeName(scene, "aseprite", nullptr));
  ASSERT_NE(node, nullptr);
  node->file = Node_CopyString(node, path);
  node->position = {10, 10};
  node->scale = {4, 4};
  node->hideLayers = "hat";
  GameRun(game, 0);
  ASSERT_NE(node->res, nullptr);
  BeginTextureMode(target);
  ClearBackground(BLANK);
  AsepriteNode_Render(node, &game->gameContext);
  EndTextureMode();
  Image image = LoadImageFromTexture(target.texture);
  // OpenGL render targets read back bottom-up, so the image is flipped to match screen
  // coordinates.
  ImageFlipVertical(&image);
  Color inside = GetImageColor(image, 11, 11), outside = GetImageColor(image, 30, 30);
  UnloadImage(image);
  EXPECT_EQ(inside.r, 255);
  EXPECT_EQ(inside.g, 0);  // the hat is hidden
  EXPECT_EQ(outside.a, 0);
}
