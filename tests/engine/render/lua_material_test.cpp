// The material, shader-parameter and light methods of nodes in Lua.

#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "engine/core/node_registry.h"
#include "engine/render/light_node.h"
#include "engine/render/material.h"
#include "tests/engine/lua54/lua_method_support.h"
#include "tests/engine/test_support.h"

namespace {

// Each test gets a scene with scripting started and a Sprite node that Lua can reach as the global
// n.
class LuaMaterialTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    StartScripts();
    L = scripts.L;
    node = Add("Sprite");
    // Flush comes between Add and Lua_Global, which is the order every test here keeps before it
    // hands a new node to Lua.
    Flush();
    Lua_Global(L, "n", node);
  }
  void TearDown() override {
    SceneTest::TearDown();
    Shader_UnloadAll();  // the shader cache outlives the scene, as in a game
  }
  // Results come back as text joined by ", ", and a chunk that returns nothing gives "", which the
  // expectations below rely on.
  std::string Run(const std::string& code) { return Lua_Results(L, code); }
  lua_State* L = nullptr;
  Node* node = nullptr;
};

TEST_F(LuaMaterialTest, NothingHappensWithoutALiveNodeOrWithoutALight) {
  // gone names a node that the callback frees with Flush, so calls on gone reach a dead node.
  Lua_GlobalFreed(L, "gone", &scene, Add("Gone"), [this] { Flush(); });
  // Each listed method is called on each receiver in the last list (a freed node, the number 7 and
  // nil) and must give the paired text: nothing for setters, nil for the parameter read, 0.0 for
  // the energy read.
  Lua_ExpectNeutral(L, "n",
                    {{"set_shader", ""},
                     {"set_shader_param", ""},
                     {"get_shader_param", "nil"},
                     {"set_blend_mode", ""},
                     {"light_set_color", ""},
                     {"light_set_energy", ""},
                     {"light_get_energy", "0.0"},
                     {"light_set_radius", ""}},
                    {"gone", "7", "nil"});
  // The light methods answer only a light; the plain node gets no material
  // from them.
  Lua_ExpectNeutral(L, "n",
                    {{"light_set_color", ""}, {"light_set_energy", ""}, {"light_get_energy", "0.0"}, {"light_set_radius", ""}},
                    {"n"});
  // The material stays null here, so the light calls on a non-light made no material.
  EXPECT_EQ(Node_GetMaterial(node), nullptr);
  // Reading makes no material either.
  EXPECT_EQ(Run("n:get_shader_param('amount')"), "nil");
  EXPECT_EQ(Node_GetMaterial(node), nullptr);
}

TEST_F(LuaMaterialTest, ParametersAreStoredByTheFormOfTheirValue) {
  struct ParamCase {
    const char* args;
    const char* read;
  } cases[] = {
      {"'amount', 0.5", "0.5, 0.0, 0.0, 0.0"},
      {"'tint', {1, 0, 0.25, 1}", "1.0, 0.0, 0.25, 1.0"},
      {"'offset', {x = 1, y = 2}", "0.0, 0.0, 0.0, 0.0"},  // only positions count
      {"'v', 1, 2, 3, 4", "1.0, 2.0, 3.0, 4.0"},
      {"'mask', 'img/mask.png'", "img/mask.png"},
      {"'amount', 0.25", "0.25, 0.0, 0.0, 0.0"},  // replaces the first value
  };
  for (const ParamCase& c : cases) {
    // The name is the text between the first two quotes: in "'amount', 0.5" the closing quote is
    // at index 7, so substr(1, 6) gives amount.
    std::string name = std::string(c.args).substr(1, std::string(c.args).find('\'', 1) - 1);
    // Setting and reading run in one chunk, so each row checks the round trip of its own value.
    EXPECT_EQ(Run(std::string("n:set_shader_param(") + c.args + ") return n:get_shader_param('" + name + "')"), c.read)
        << c.args;
  }
  Node_Material* material = Node_GetMaterial(node);
  ASSERT_NE(material, nullptr);
  // There are six rows but only five names, because the last amount row replaces the first.
  EXPECT_EQ(material->params.size(), 5u);
  // A number used as a name stores nothing and reads nil, and so does a name never set; the count
  // staying at 5 shows no entry was added.
  EXPECT_EQ(Run("n:set_shader_param(5, 1) return n:get_shader_param(5), n:get_shader_param('none')"), "nil, nil");
  EXPECT_EQ(material->params.size(), 5u);
}

TEST_F(LuaMaterialTest, RemovingTheShaderKeepsParametersAndBlend) {
  // None of the three setters returns a value, hence the empty result.
  ASSERT_EQ(Run("n:set_shader('builtin:flash') n:set_blend_mode('additive') n:set_shader_param('amount', 0.5)"), "");
  Node_Material* material = Node_GetMaterial(node);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->shader, "builtin:flash");
  // A parameter the node never set reads as the shader's declared default.
  EXPECT_EQ(Run("n:get_shader_param('flash_color')"), "1.0, 1.0, 1.0, 1.0");
  // Both nil and a non-string argument clear the shader; each round sets the shader first, so both
  // removals start from the same state.
  for (const char* removal : {"n:set_shader(nil)", "n:set_shader(5)"}) {
    Run("n:set_shader('builtin:flash')");
    Run(removal);
    EXPECT_EQ(material->shader, "") << removal;
    EXPECT_EQ(material->blend, Material_Blend::Additive) << removal;
    EXPECT_EQ(Run("n:get_shader_param('amount')"), "0.5, 0.0, 0.0, 0.0") << removal;
    EXPECT_EQ(Run("n:get_shader_param('flash_color')"), "nil") << removal;  // no shader, no defaults
  }
}

TEST_F(LuaMaterialTest, BlendModesByExactLowerCaseName) {
  struct BlendCase {
    const char* arg;
    Material_Blend blend;
  } cases[] = {
      {"'additive'", Material_Blend::Additive},     {"'Additive'", Material_Blend::Alpha},
      {"'multiply'", Material_Blend::Multiply},     {"'add_colors'", Material_Blend::AddColors},
      {"'subtract_colors'", Material_Blend::SubtractColors}, {"'premultiplied'", Material_Blend::Premultiplied},
      {"", Material_Blend::Alpha},                  {"2", Material_Blend::Alpha},
  };
  // The cases cover exact names, a capitalised name, no argument and a number; anything but an
  // exact name ends as Alpha.
  for (const BlendCase& c : cases) {
    // Each case uses a fresh node, so no case sees a material left by another.
    Node* fresh = Add("Fresh");
    Flush();
    Lua_Global(L, "f", fresh);
    Run(std::string("f:set_blend_mode(") + c.arg + ")");
    Node_Material* material = Node_GetMaterial(fresh);
    ASSERT_NE(material, nullptr) << c.arg;  // made even for the default
    EXPECT_EQ(material->blend, c.blend) << c.arg;
    EXPECT_EQ(material->shader, "") << c.arg;
  }
}

TEST_F(LuaMaterialTest, LightColourEnergyAndRadiusAreClampedOnlyBelow) {
  // The light is made by type name rather than through Add, and it is cast so the test can read
  // its color, energy and radius fields.
  auto* light = static_cast<LightNode*>(Node_CreateByTypeName(&scene, "LightNode", nullptr));
  ASSERT_NE(light, nullptr);
  Flush();
  Lua_Global(L, "light", light);
  // Components are scaled to 0..255 and clamped: 2 becomes 255, -1 becomes 0, and 0.5 gives 127.5,
  // stored as 128; alpha is left at 255.
  ASSERT_EQ(Run("light:light_set_color(2, -1, 0.5)"), "");
  EXPECT_EQ(light->color.r, 255);
  EXPECT_EQ(light->color.g, 0);
  EXPECT_EQ(light->color.b, 128);
  EXPECT_EQ(light->color.a, 255);
  struct ValueCase {
    const char* arg;
    float stored;
  } cases[] = {{"20", 20}, {"0.5", 0.5f}, {"-3", 0}, {"'x'", 0}};
  for (const ValueCase& c : cases) {
    // The expected text comes from Lua itself: std::to_string(0.5f) is "0.500000", and Lua prints
    // 0.500000 + 0.0 as 0.5, so both sides share Lua's number format.
    EXPECT_EQ(Run(std::string("light:light_set_energy(") + c.arg + ") return light:light_get_energy()"),
              Run(std::string("return ") + std::to_string(c.stored) + " + 0.0"))
        << c.arg;
    EXPECT_EQ(light->energy, c.stored) << c.arg;
    // The radius is given the same argument and must store the same value.
    Run(std::string("light:light_set_radius(") + c.arg + ")");
    EXPECT_EQ(light->radius, c.stored) << c.arg;
  }
}

}  // namespace
