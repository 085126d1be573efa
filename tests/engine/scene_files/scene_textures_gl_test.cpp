// Textures of a scene document read with a window: every node gets the
// texture its own path resolves to, whether it is the first or the
// thousandth node naming that image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/project/project_apply.h"
#include "engine/resources/resource_manager.h"
#include "engine/scene_files/scene_file.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/gl_test_support.h"
#include "tests/engine/resource_test_support.h"

namespace {

class SceneTexturesGl : public GlSceneTest<64, 32> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    game->assetManager.projectDir = dir.path();
    game->resourceManager.projectDir = dir.path();
  }

  // A scene document of TextureNodes named `prefix` 0, 1, ... with these paths.
  static std::string Document(const std::vector<std::string>& paths, const std::string& prefix = "t") {
    std::string text = R"({"name": "textures", "root": {"type": "Node", "name": "root", "children": [)";
    for (size_t i = 0; i < paths.size(); ++i) {
      text += (i ? ", " : "") + std::string(R"({"type": "TextureNode", "name": ")") + prefix + std::to_string(i) +
              R"(", "texture": ")" + paths[i] + R"("})";
    }
    return text + "]}}";
  }
  TextureNode* Named(const std::string& name) { return Node_As<TextureNode>(Scene_FindNodeByName(scene, name)); }

  ScratchDir dir;
};

TEST_F(SceneTexturesGl, EachNodeGetsTheTextureItsPathResolvesTo) {
  ASSERT_TRUE(WriteImage(dir / "a.png", 2, 1, RED));
  ASSERT_TRUE(WriteImage(dir / "b.png", 3, 1, BLUE));
  const std::vector<std::string> paths = {"a.png", "b.png", "a.png", "missing.png", "assets/a.png", "a.png", "b.png"};
  ASSERT_TRUE(Scene_InstantiateFromJSON(scene, Document(paths), &game->gameContext));
  for (size_t i = 0; i < paths.size(); ++i) {
    TextureNode* node = Named("t" + std::to_string(i));
    ASSERT_NE(node, nullptr) << i;
    EXPECT_EQ(node->filePath, paths[i]) << i;
    // What loading this one path on its own gives.
    const std::string resolved = Project_ResolveAssetPath(&game->gameContext, paths[i]);
    if (paths[i] == "missing.png") {
      EXPECT_EQ(node->texture, nullptr);
      continue;
    }
    ASSERT_NE(node->texture, nullptr) << i;
    EXPECT_EQ(node->texture->path, resolved) << i;
    EXPECT_EQ(node->texture->path, dir / (paths[i] == "b.png" ? "b.png" : "a.png")) << i;
  }
  EXPECT_EQ(Named("t0")->texture, Named("t4")->texture);  // "assets/a.png" is the project's a.png
  EXPECT_EQ(Named("t0")->texture->refs, 4);
  EXPECT_EQ(Named("t1")->texture->refs, 2);
}

// Paths are looked up anew for each document read: an image added after one
// read is found by the next.
TEST_F(SceneTexturesGl, AnImageAddedBetweenReadsIsFound) {
  ASSERT_TRUE(Scene_InstantiateFromJSON(scene, Document({"late.png"}, "before"), &game->gameContext));
  ASSERT_NE(Named("before0"), nullptr);
  EXPECT_EQ(Named("before0")->texture, nullptr);
  ASSERT_TRUE(WriteImage(dir / "late.png", 2, 2, GREEN));
  ASSERT_TRUE(Scene_InstantiateFromJSON(scene, Document({"late.png"}, "after"), &game->gameContext));
  ASSERT_NE(Named("after0"), nullptr);
  ASSERT_NE(Named("after0")->texture, nullptr);
  EXPECT_EQ(Named("after0")->texture->path, dir / "late.png");
}

}  // namespace
