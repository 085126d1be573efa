// Materials without a window: parameter scanning, the built-in table, the
// shader cache and its change check, and what drawing would begin.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/ticker.h"
#include "engine/core/node_registry.h"
#include "engine/render/material.h"
#include "tests/engine/project_test_support.h"
#include "tests/engine/resource_test_support.h"
#include "tests/engine/test_support.h"

namespace {

// Searches the list by name and returns null when no parameter has it.
const Shader_Param* find(const std::vector<Shader_Param>& params, const std::string& name) {
  for (const Shader_Param& p : params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// Each case holds one scanned line and what it must yield; range and defaultValue are zero where a
// row gives {}.
struct ParamCase {
  const char* line;
  const char* name;  // nullptr: the line declares no parameter
  Shader_Param_Kind kind;
  bool isColor, hasRange, automatic;
  float range[2];
  float defaultValue[4];
};

}  // namespace

TEST(ShaderParseUniforms, ReadsDeclarationsAndAnnotations) {
  using K = Shader_Param_Kind;
  // A color annotation alone defaults to 1 1 1 1, while an explicit three-number default leaves
  // the fourth slot at 0. Default reading stops at x, so "3 x 5" gives 3. Array names keep their
  // brackets, a trailing carriage return and a missing semicolon are accepted, bool reads as int,
  // and only float time and vec2 resolution are automatic. Matrices, ivec2, colDiffuse, texture0,
  // a nameless or capitalised declaration and a commented-out line declare nothing.
  const ParamCase cases[] = {
      {"uniform vec4 tint; // color", "tint", K::ParamVec4, true, false, false, {}, {1, 1, 1, 1}},
      {"uniform vec4 tint; // color default 0 0 0", "tint", K::ParamVec4, true, false, false, {}, {0, 0, 0, 0}},
      {"uniform float amount; // range 0 1 default 0.8", "amount", K::ParamFloat, false, true, false, {0, 1},
       {0.8f, 0, 0, 0}},
      {"uniform float weights[4];", "weights[4]", K::ParamFloat, false, false, false, {}, {}},
      {"\t\tuniform vec2 offset; // default 3 x 5", "offset", K::ParamVec2, false, false, false, {}, {3, 0, 0, 0}},
      {"uniform float time;\r", "time", K::ParamFloat, false, false, true, {}, {}},
      {"uniform vec2 resolution;", "resolution", K::ParamVec2, false, false, true, {}, {}},
      {"uniform vec3 resolution;", "resolution", K::ParamVec3, false, false, false, {}, {}},
      {"uniform vec2 time;", "time", K::ParamVec2, false, false, false, {}, {}},
      {"uniform bool on; // default 1", "on", K::ParamInt, false, false, false, {}, {1, 0, 0, 0}},
      {"uniform int count", "count", K::ParamInt, false, false, false, {}, {}},
      {"uniform sampler2D mask;", "mask", K::ParamSampler2D, false, false, false, {}, {}},
      {"uniform mat4 transform;", nullptr, {}, false, false, false, {}, {}},
      {"uniform ivec2 cells;", nullptr, {}, false, false, false, {}, {}},
      {"uniform vec4 colDiffuse;", nullptr, {}, false, false, false, {}, {}},
      {"uniform sampler2D texture0;", nullptr, {}, false, false, false, {}, {}},
      {"uniform float;", nullptr, {}, false, false, false, {}, {}},
      {"Uniform float big;", nullptr, {}, false, false, false, {}, {}},
      {"// uniform float commented;", nullptr, {}, false, false, false, {}, {}},
  };
  for (const ParamCase& c : cases) {
    // Each line sits between a version line and a main, so the scan has to pick it out of a whole
    // source.
    std::vector<Shader_Param> params = Shader_ParseUniforms(std::string("#version 330\n") + c.line + "\nvoid main() {}\n");
    if (!c.name) {
      EXPECT_TRUE(params.empty()) << c.line;
      continue;
    }
    // This is ASSERT rather than EXPECT because params[0] is read next.
    ASSERT_EQ(params.size(), 1u) << c.line;
    const Shader_Param& p = params[0];
    EXPECT_EQ(p.name, c.name) << c.line;
    EXPECT_EQ(p.kind, c.kind) << c.line;
    EXPECT_EQ(p.isColor, c.isColor) << c.line;
    EXPECT_EQ(p.hasRange, c.hasRange) << c.line;
    EXPECT_EQ(p.automatic, c.automatic) << c.line;
    EXPECT_FLOAT_EQ(p.range[0], c.range[0]) << c.line;
    EXPECT_FLOAT_EQ(p.range[1], c.range[1]) << c.line;
    // All four default slots are checked, including those the annotation left untouched.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p.defaultValue[i], c.defaultValue[i]) << c.line << " #" << i;
  }
}

TEST(ShaderParseUniforms, KeepsSourceOrder) {
  // The mat3 line is skipped and the indented vec3 is still found; the three parameters kept stay
  // in source order.
  auto params = Shader_ParseUniforms("uniform float b;\nuniform mat3 m;\n  uniform vec3 a;\nuniform int c;\n");
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].name, "b");
  EXPECT_EQ(params[1].name, "a");
  EXPECT_EQ(params[2].name, "c");
}

TEST(BuiltinShaders, DeclareTheirParametersWithoutTheDisk) {
  struct Expect {
    const char* name;
    std::vector<std::string> params;
  };
  // Lists every builtin with its parameters in declared order; passthrough declares none.
  const Expect table[] = {
      {"builtin:flash", {"flash_color", "amount"}},
      {"builtin:outline", {"outline_color", "width"}},
      {"builtin:dissolve", {"threshold", "edge_width", "edge_color"}},
      {"builtin:grayscale", {"amount"}},
      {"builtin:wave", {"time", "amplitude", "frequency", "speed"}},
      {"builtin:vignette", {"strength", "radius", "tint"}},
      {"builtin:crt", {"time", "resolution", "curvature", "scanlines", "noise"}},
      {"builtin:pixelate", {"resolution", "pixel_size"}},
      {"builtin:chromatic", {"amount"}},
      {"builtin:passthrough", {}},
  };
  TempDir dir;
  ScopedChdir here(dir.path());  // nothing of these names on disk
  // The table covers every builtin, so a new one fails this check until it is listed.
  ASSERT_EQ(Shader_BuiltinNames().size(), std::size(table));
  for (const Expect& e : table) {
    // A null context means no GL, yet the parameters are known, so they come from the built-in
    // table rather than from compiling.
    Shader_Entry* entry = shader_entry(e.name, nullptr);
    ASSERT_NE(entry, nullptr) << e.name;
    EXPECT_FALSE(entry->failed) << e.name;
    // Builtins have no path and a zero modification time, so change checks have nothing to compare
    // for them.
    EXPECT_TRUE(entry->path.empty()) << e.name;
    EXPECT_EQ(entry->modTime, 0) << e.name;
    EXPECT_EQ(shader_entry(e.name, nullptr), entry) << e.name;  // cached
    std::vector<std::string> names;
    for (const Shader_Param& p : entry->params) names.push_back(p.name);
    EXPECT_EQ(names, e.params) << e.name;
  }
  // The dissolve shader's edge colour is flagged as a colour, with default (1, 0.5, 0.1, 1).
  const Shader_Param* edge = find(shader_entry("builtin:dissolve", nullptr)->params, "edge_color");
  ASSERT_NE(edge, nullptr);
  EXPECT_TRUE(edge->isColor);
  EXPECT_FLOAT_EQ(edge->defaultValue[0], 1);
  EXPECT_FLOAT_EQ(edge->defaultValue[1], 0.5f);
  EXPECT_FLOAT_EQ(edge->defaultValue[2], 0.1f);
  EXPECT_FLOAT_EQ(edge->defaultValue[3], 1);
  const Shader_Param* radius = find(shader_entry("builtin:vignette", nullptr)->params, "radius");
  ASSERT_NE(radius, nullptr);
  EXPECT_TRUE(radius->hasRange);
  EXPECT_FLOAT_EQ(radius->range[0], 0.2f);
  EXPECT_FLOAT_EQ(radius->range[1], 1.5f);
  EXPECT_FLOAT_EQ(radius->defaultValue[0], 0.75f);
  // In these three shaders, exactly the time and resolution parameters are automatic and every
  // other one is not.
  for (const char* automatic : {"builtin:crt", "builtin:wave", "builtin:pixelate"}) {
    for (const Shader_Param& p : shader_entry(automatic, nullptr)->params) {
      EXPECT_EQ(p.automatic, p.name == "time" || p.name == "resolution") << automatic << " " << p.name;
    }
  }
  // Near misses are project paths, which do not exist here.
  for (const char* other : {"builtin:Flash", "builtin:flash ", "BUILTIN:crt"}) {
    // Each near miss still gets an entry, marked failed and carrying a path, which shows it was
    // treated as a file.
    Shader_Entry* entry = shader_entry(other, nullptr);
    ASSERT_NE(entry, nullptr) << other;
    EXPECT_TRUE(entry->failed) << other;
    EXPECT_FALSE(entry->path.empty()) << other;
  }
  // A plain TEST has no fixture teardown, so the cache is emptied here.
  Shader_UnloadAll();
}

TEST(MaterialBlend, ParsesExactNames) {
  const std::pair<const char*, Material_Blend> cases[] = {
      {"alpha", Material_Blend::Alpha},
      {"additive", Material_Blend::Additive},
      {"multiply", Material_Blend::Multiply},
      {"add_colors", Material_Blend::AddColors},
      {"subtract_colors", Material_Blend::SubtractColors},
      {"premultiplied", Material_Blend::Premultiplied},
      {"Additive", Material_Blend::Alpha},
      {"additive ", Material_Blend::Alpha},
      {"", Material_Blend::Alpha},
  };
  // Only exact lower-case names parse; a change of case, a trailing space or the empty string
  // gives Alpha.
  for (const auto& [name, blend] : cases) EXPECT_EQ(Material_BlendParse(name), blend) << name;
  // These enum values match raylib's blend constants, so a Material_Blend can be cast straight to
  // a raylib blend mode.
  EXPECT_EQ((int)Material_Blend::Premultiplied, BLEND_ALPHA_PREMULTIPLY);
  EXPECT_EQ((int)Material_Blend::SubtractColors, BLEND_SUBTRACT_COLORS);
}

class MaterialTest : public SceneTest {
 protected:
  // Here the cache is emptied before the scene is torn down.
  void TearDown() override {
    Shader_UnloadAll();
    SceneTest::TearDown();
  }
  // Makes a plain node by type name; it has no material until a material call makes one.
  Node* Make() { return Node_CreateByTypeName(&scene, "node", nullptr); }
};

TEST_F(MaterialTest, SetParamKeepsTextureWhenNoneGiven) {
  Node* n = Make();
  Material_SetParam(n, "mask", "img/a.png", 1, 2, 3, 4);
  // An empty texture keeps img/a.png, while the four values are replaced by 5 to 8.
  Material_SetParam(n, "mask", "", 5, 6, 7, 8);
  // Mask differs only in case, so it becomes a second entry.
  Material_SetParam(n, "Mask", "", 9, 0, 0, 0);  // another name: case matters
  Node_Material* m = Node_GetMaterial(n);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->params.size(), 2u);
  EXPECT_EQ(m->params[0].texture, "img/a.png");
  EXPECT_FLOAT_EQ(m->params[0].value[0], 5);
  EXPECT_FLOAT_EQ(m->params[0].value[3], 8);
  // A non-empty texture replaces the stored one.
  Material_SetParam(n, "mask", "img/b.png", 0, 0, 0, 0);
  EXPECT_EQ(m->params[0].texture, "img/b.png");
  Material_SetShader(n, "builtin:flash");
  EXPECT_EQ(m->params.size(), 2u);  // the shader change keeps parameters
  // Ensure hands back the existing material and does not make a second.
  EXPECT_EQ(Node_EnsureMaterial(n), m);
}

TEST_F(MaterialTest, GetParamFallsBackToDeclaredDefaults) {
  Node* n = Make();
  float v[4];
  std::string_view texture;
  // Reading fails while the node has no material.
  EXPECT_FALSE(Material_GetParam(n, "amount", nullptr, v, &texture));  // no material
  Material_SetShader(n, "builtin:flash");
  ASSERT_TRUE(Material_GetParam(n, "amount", nullptr, v, &texture));
  // Nothing has been set yet, so the value is the flash shader's declared default and the texture
  // is empty.
  EXPECT_FLOAT_EQ(v[0], 0.8f);
  EXPECT_TRUE(texture.empty());
  Material_SetParam(n, "amount", "", 0.25f, 0, 0, 0);
  ASSERT_TRUE(Material_GetParam(n, "amount", nullptr, v, &texture));
  EXPECT_FLOAT_EQ(v[0], 0.25f);
  // A name neither set nor declared reads false and zeroes the output: v[0] goes from 0.25 to 0.
  EXPECT_FALSE(Material_GetParam(n, "undeclared", nullptr, v, &texture));
  EXPECT_FLOAT_EQ(v[0], 0);

  TempDir dir;
  // The empty working directory makes shaders/none.fs a missing file.
  ScopedChdir here(dir.path());
  Node* missing = Make();
  Material_SetShader(missing, "shaders/none.fs");
  Material_SetParam(missing, "set", "", 1, 0, 0, 0);
  // A failed shader declares nothing, so only parameters the node set itself can be read; the
  // texture output may be left out.
  EXPECT_FALSE(Material_GetParam(missing, "amount", nullptr, v));
  EXPECT_TRUE(Material_GetParam(missing, "set", nullptr, v));
  EXPECT_TRUE(shader_entry("shaders/none.fs", nullptr)->failed);
}

TEST_F(MaterialTest, BeginsNothingWithoutAWindow) {
  Node* n = Make();
  EXPECT_FALSE(Material_Begin(n, &ctx));  // no material
  Node_EnsureMaterial(n)->blend = Material_Blend::Additive;
  Material_SetShader(n, "builtin:grayscale");
  // Even with a blend and a shader set, nothing begins without a window, and the shader is not
  // loaded.
  EXPECT_FALSE(Material_Begin(n, &ctx));
  EXPECT_FALSE(shader_entry("builtin:grayscale", &ctx)->loaded);
}

TEST_F(MaterialTest, ChangedShaderFilesLeaveTheCacheTwiceASecondAtMost) {
  static int64_t now = 0;
  now = Time_MonotonicNs() + 1'000'000'000'000;  // past any earlier check
  // The clock is replaced so the half-second gate can be stepped to the nanosecond; now is static
  // because the lambda captures nothing.
  Time_SetClock([] { return now; });
  TempDir dir;
  std::string path = dir.Write("a.fs", "uniform float a; // default 1\n");
  std::string empty = dir.Write("empty.fs", "");
  // Fixed modification times let later edits move them up or down on purpose.
  SetModTime(path, 1'000'000);
  SetModTime(empty, 1'000'000);
  Shader_CheckForChanges();  // starts the half-second gate
  Shader_Entry* first = shader_entry(path, nullptr);
  ASSERT_FALSE(first->failed);
  ASSERT_EQ(first->params.size(), 1u);
  EXPECT_GT(first->modTime, 0);
  // The empty file fails to load as a shader.
  EXPECT_TRUE(shader_entry(empty, nullptr)->failed);
  // A builtin is put in the cache as well, to show that change checks leave it alone.
  shader_entry("builtin:passthrough", nullptr);

  dir.Write("a.fs", "uniform float a; // default 1\nuniform float b;\n");
  SetModTime(path, 1'000'010);
  // One nanosecond short of half a second after the check that started the gate, the check returns
  // 0 even though a.fs has changed.
  now += 500'000'000 - 1;
  EXPECT_EQ(Shader_CheckForChanges(), 0);  // too soon
  // At exactly 500 000 000 ns the check runs and finds the one changed file.
  now += 1;
  EXPECT_EQ(Shader_CheckForChanges(), 1);
  // The entry was rebuilt from the new text, which declares two parameters.
  Shader_Entry* second = shader_entry(path, nullptr);
  EXPECT_EQ(second->params.size(), 2u);

  // An earlier time is a change too: a file restored from a backup.
  dir.Write("a.fs", "uniform float a; // default 1\n");
  SetModTime(path, 1'000'005);
  now += 500'000'000;
  EXPECT_EQ(Shader_CheckForChanges(), 1);
  second = shader_entry(path, nullptr);
  EXPECT_EQ(second->params.size(), 1u);

  // An unchanged time keeps the entry; a later one revives the failed file.
  dir.Write("empty.fs", "uniform vec2 c;\n");
  // The time is the same but the content is new; since only the time is compared, no change is
  // found.
  SetModTime(empty, 1'000'000);
  now += 500'000'000;
  EXPECT_EQ(Shader_CheckForChanges(), 0);
  // empty.fs gets a later time while a.fs is removed, so the single change counted is empty.fs.
  SetModTime(empty, 1'000'020);
  std::filesystem::remove(path);  // a file that cannot be examined stays
  now += 500'000'000;
  EXPECT_EQ(Shader_CheckForChanges(), 1);
  // The removed file's entry is the same one as before.
  EXPECT_EQ(shader_entry(path, nullptr), second);
  EXPECT_FALSE(shader_entry(empty, nullptr)->failed);
  // The checks leave the builtin untouched.
  EXPECT_FALSE(shader_entry("builtin:passthrough", nullptr)->failed);
  Time_SetClock(nullptr);
}
