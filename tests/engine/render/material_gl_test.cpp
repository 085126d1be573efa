// Materials drawn through a real OpenGL context (a hidden window; under a
// virtual X server in CI): the render walk begins each node's shader and
// blend mode, and the read-back pixels show their effect.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/base/ticker.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene_run.h"
#include "engine/render/material.h"
#include "engine/sprites/texture_node.h"
#include "tests/engine/gl_test_support.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/resource_test_support.h"

namespace {

// This is the render target size; Sprite places its sprite at (80, 45), the point that Centre
// samples.
constexpr int MATERIAL_W = 160, MATERIAL_H = 90;

// A fragment shader that paints red when `ok` holds and green otherwise.
std::string verdict_shader(const std::string& uniforms, const std::string& ok) {
  // Uniform declarations go between the fixed header and main so that ok can use them; the output
  // pixel then answers a yes-or-no question about the shader's inputs.
  return "#version 330\nin vec2 fragTexCoord;\nin vec4 fragColor;\nout vec4 finalColor;\n" + uniforms +
         "void main() { finalColor = (" + ok + ") ? vec4(1.0, 0.0, 0.0, 1.0) : vec4(0.0, 1.0, 0.0, 1.0); }\n";
}

class MaterialGlTest : public GlSceneTest<MATERIAL_W, MATERIAL_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    // When the base setup failed fatally, no texture is made and gtest skips the test body.
    if (HasFatalFailure()) return;
    // The texture is white, so under a passthrough shader the pixel equals the tint.
    texture.gpu = SolidTexture(32, 32, WHITE);
  }
  void TearDown() override {
    GlSceneTest::TearDown();  // also empties the shader cache
    UnloadTexture(texture.gpu);
  }

  // A 32×32 sprite centred on (80, 45), tinted.
  TextureNode* Sprite(Color tint) {
    auto* t = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "sprite", nullptr));
    // The sprite points at the fixture's texture, which the fixture unloads itself in TearDown.
    t->texture = &texture;
    t->size = Vector2{32, 32};
    t->position = Vector2{80, 45};
    t->tint = tint;
    return t;
  }
  // One frame over a background; the colour at the sprite's centre.
  Color Centre(Color background = BLACK) {
    // Draws one frame into the offscreen target with delta 0, reads the target back into a CPU
    // image, takes the centre pixel and frees the image before returning.
    BeginTextureMode(target);
    ClearBackground(background);
    RunScene(scene, &game->gameContext, 0);
    EndTextureMode();
    Image image = LoadImageFromTexture(target.texture);
    Color c = GetImageColor(image, 80, 45);
    UnloadImage(image);
    return c;
  }

  SharedTexture texture;
  TempDir dir;
};

// Alpha is not compared; only the three colour channels must lie within the tolerance.
void expect_near(Color got, Color want, int tolerance, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, tolerance) << what;
  EXPECT_NEAR(got.g, want.g, tolerance) << what;
  EXPECT_NEAR(got.b, want.b, tolerance) << what;
}

}  // namespace

TEST_F(MaterialGlTest, EveryBuiltinCompiles) {
  TextureNode* t = Sprite(WHITE);
  // Drawing once is what loads the shader, so each entry is checked after Centre; having one
  // location per declared parameter shows that every uniform was looked up.
  for (std::string_view name : Shader_BuiltinNames()) {
    Material_SetShader(t, name);
    Centre();
    Shader_Entry* entry = shader_entry(name, &game->gameContext);
    EXPECT_TRUE(entry->loaded) << name;
    EXPECT_FALSE(entry->failed) << name;
    EXPECT_EQ(entry->locations.size(), entry->params.size()) << name;
  }
}

TEST_F(MaterialGlTest, BuiltinsChangeThePixels) {
  struct Case {
    const char* shader;
    std::vector<std::pair<const char*, std::vector<float>>> params;
    Color tint, want;
  };
  // Flash at amount 0.5 mixes red and blue half and half, and 127.5 shows as 128; with no
  // parameters, the defaults mix white at 0.8 over black, 0.8 × 255 = 204. Grayscale turns pure
  // red into grey 76, and amount 0 leaves the tint unchanged.
  const Case cases[] = {
      {"builtin:passthrough", {}, Color{200, 40, 10, 255}, Color{200, 40, 10, 255}},
      {"builtin:flash", {{"flash_color", {0, 0, 1, 1}}, {"amount", {1}}}, PURE_RED, PURE_BLUE},
      {"builtin:flash", {{"flash_color", {0, 0, 1, 1}}, {"amount", {0.5f}}}, Color{255, 0, 0, 255},
       Color{128, 0, 128, 255}},
      {"builtin:flash", {}, Color{0, 0, 0, 255}, Color{204, 204, 204, 255}},  // defaults: white, 0.8
      {"builtin:grayscale", {}, Color{255, 0, 0, 255}, Color{76, 76, 76, 255}},
      {"builtin:grayscale", {{"amount", {0}}}, Color{255, 0, 0, 255}, Color{255, 0, 0, 255}},
  };
  TextureNode* t = Sprite(WHITE);
  for (const Case& c : cases) {
    t->tint = c.tint;
    Material_SetShader(t, c.shader);
    // One sprite serves every case, so its parameters are cleared to stop earlier values carrying
    // over.
    Node_EnsureMaterial(t)->params.clear();
    for (const auto& [name, v] : c.params) {
      // Shorter value lists are padded with zeros to fill the four slots that Material_SetParam
      // takes.
      float x[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < v.size(); ++i) x[i] = v[i];
      Material_SetParam(t, name, "", x[0], x[1], x[2], x[3]);
    }
    // A tolerance of 2 absorbs GPU rounding of blended values.
    expect_near(Centre(), c.want, 2, c.shader);
  }
}

TEST_F(MaterialGlTest, AutomaticUniformsIgnoreTheMaterial) {
  // The shader checks that resolution matches the render size within half a pixel, that time is
  // not negative and that other.z is 7.
  std::string path = dir.Write(
      "auto.fs", verdict_shader("uniform vec2 resolution;\nuniform float time;\nuniform vec3 other;\n",
                                "abs(resolution.x - " + std::to_string(GetRenderWidth()) + ".0) < 0.5 && abs(resolution.y - " +
                                    std::to_string(GetRenderHeight()) + ".0) < 0.5 && time >= 0.0 && other.z == 7.0"));
  TextureNode* t = Sprite(WHITE);
  Material_SetShader(t, path);
  // These values for resolution and time would fail the check, so a red result shows the renderer
  // supplied its own.
  Material_SetParam(t, "resolution", "", 1, 1, 0, 0);
  Material_SetParam(t, "time", "", -100, 0, 0, 0);
  Material_SetParam(t, "other", "", 0, 0, 7, 0);
  expect_near(Centre(), PURE_RED, 0, "automatic uniforms");
  Material_SetParam(t, "other", "", 0, 0, 6, 0);  // an ordinary vec3 takes the material's value
  expect_near(Centre(), PURE_GREEN, 0, "ordinary uniform");
}

TEST_F(MaterialGlTest, IntAndSamplerParameters) {
  std::string mask = dir / "mask.png";
  // A 4×4 solid blue image serves as the sampler parameter.
  ASSERT_TRUE(WriteImage(mask, 4, 4, Color{0, 0, 255, 255}));
  // The "default 2" annotation gives mode its default, so an unset mode already selects the mask.
  std::string path = dir.Write("sample.fs",
                               "#version 330\nin vec2 fragTexCoord;\nout vec4 finalColor;\n"
                               "uniform sampler2D mask;\nuniform int mode; // default 2\n"
                               "void main() { finalColor = mode == 2 ? texture(mask, fragTexCoord) : vec4(1.0); }\n");
  TextureNode* t = Sprite(WHITE);
  Material_SetShader(t, path);
  Material_SetParam(t, "mask", mask, 0, 0, 0, 0);
  // Blue means both the default int and the bound mask texture reached the shader.
  expect_near(Centre(), PURE_BLUE, 0, "default int, bound texture");
  Material_SetParam(t, "mode", "", 2.9f, 0, 0, 0);  // truncated toward zero
  expect_near(Centre(), PURE_BLUE, 0, "2.9 as int");
  // Any int other than 2 yields white.
  Material_SetParam(t, "mode", "", 3, 0, 0, 0);
  expect_near(Centre(), WHITE, 0, "another int");
}

TEST_F(MaterialGlTest, BlendWithoutShaderAndFailedShaders) {
  TextureNode* t = Sprite(Color{0, 100, 0, 255});
  Node_EnsureMaterial(t)->blend = Material_Blend::Additive;
  // Additive blending adds sprite to background: (100, 0, 0) plus (0, 100, 0) gives (100, 100, 0).
  expect_near(Centre(Color{100, 0, 0, 255}), Color{100, 100, 0, 255}, 1, "additive");

  // A shader that does not compile: one message, then drawn with the blend alone.
  std::string broken = dir.Write("broken.fs", "#version 330\nvoid main() { this is not glsl }\n");
  Material_SetShader(t, broken);
  ::testing::internal::CaptureStderr();
  // Standard error is captured across two frames so the compile message can be counted.
  Color first = Centre(Color{100, 0, 0, 255});
  Color second = Centre(Color{100, 0, 0, 255});
  std::string err = ::testing::internal::GetCapturedStderr();
  expect_near(first, Color{100, 100, 0, 255}, 1, "failed shader, additive");
  expect_near(second, Color{100, 100, 0, 255}, 1, "failed shader, additive");
  size_t at = err.find("[Material] Shader failed to compile");
  ASSERT_NE(at, std::string::npos) << err;
  // A search from just past the first match must find nothing, so the message is logged once and
  // not every frame.
  EXPECT_EQ(err.find("[Material] Shader failed to compile", at + 1), std::string::npos) << err;
  EXPECT_TRUE(shader_entry(broken, &game->gameContext)->failed);

  Material_SetShader(t, dir / "missing.fs");
  Node_EnsureMaterial(t)->blend = Material_Blend::Alpha;
  // With Alpha, the opaque sprite covers the background, so only its own green remains.
  expect_near(Centre(Color{100, 0, 0, 255}), Color{0, 100, 0, 255}, 1, "missing shader, plain");
}

TEST_F(MaterialGlTest, EditedShaderRecompilesAtTheNextDraw) {
  // The clock is a lambda with no captures, so the time it returns lives in a static that the
  // lambda can reach.
  static int64_t now = 0;
  now = Time_MonotonicNs() + 1'000'000'000'000;  // past any earlier check
  Time_SetClock([] { return now; });
  std::string path = dir.Write("edit.fs", verdict_shader("", "true"));
  // Setting the modification times explicitly makes the edit register as a later time, however
  // quickly the two writes follow each other.
  SetModTime(path, 2'000'000);
  TextureNode* t = Sprite(WHITE);
  Material_SetShader(t, path);
  expect_near(Centre(), PURE_RED, 0, "first text");
  dir.Write("edit.fs", verdict_shader("", "false"));
  SetModTime(path, 2'000'001);
  // This moves the clock half a second on, the interval the change check waits for.
  now += 500'000'000;
  // Exactly one file, the edited one, counts as changed.
  EXPECT_EQ(Shader_CheckForChanges(), 1);
  expect_near(Centre(), PURE_GREEN, 0, "edited text");
  // Restores the real clock for later tests.
  Time_SetClock(nullptr);
}
