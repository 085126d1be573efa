// The Layers tab on a copied sample: the list and its menus, the form's
// opacity slider, the IntGrid values and the tab's confirmations.

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_layers.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "tests/editor/level_defs/defs_test_support.h"

namespace {

class DefsLayers : public DefsDocTest {
 protected:
  void SetUp() override {
    DefsDocTest::SetUp();
    ll = Level_Layers_State{};
    Open("Entities.ldtk");
  }
  void TearDown() override {
    ll = Level_Layers_State{};
    DefsDocTest::TearDown();
  }
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 900));
    ImGui::Begin("panel");
    LevelDefs_Draw(Level_Panel_Tab::Layers);
    ImGui::End();
  }
  LdtkJson* Def(int64_t uid) { return Ldtk_Doc_LayerDef(doc, uid)->json; }
  std::string LastLabel() const { return doc->undo.empty() ? "" : std::string(doc->undo.back().label); }
};

constexpr int64_t COLLISIONS = 13, ENTITIES = 7;

// Ctrl-clicks a slider, types a value and presses Enter.
template <typename Draw>
bool TypeIntoSlider(Gui_Headless& gui, const char* id, const char* text, Draw draw) {
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  const bool ok = gui.click(id, draw);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  gui.frame(draw);
  if (!ok) return false;
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_A, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_A, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  io.AddInputCharactersUTF8(text);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(draw);
  gui.frame(draw);
  return true;
}

}  // namespace

// The list shows every layer; a click selects one and the form follows.
TEST_F(DefsLayers, ListSelectsAndShowsTheForm) {
  Gui_Headless gui(1200, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  for (const char* id : {"defs.layer.new", "filter:layerdefs", "defs.layer:GameEntities", "defs.layer:Collisions",
                         "defs.layer:Bg"})
    EXPECT_NE(Drive_Find(id), nullptr) << id;
  EXPECT_EQ(Drive_Find("defs.layer.name"), nullptr);
  ASSERT_TRUE(gui.click("defs.layer:Collisions", draw));
  EXPECT_EQ(defs.layerUid, COLLISIONS);
  for (const char* id : {"defs.layer.name", "defs.layer.opacity", "defs.layer.grid", "defs.value.add",
                         "defs.value.name:1", "defs.layer.rules"})
    EXPECT_NE(Drive_Find(id), nullptr) << id;
  EXPECT_EQ(Steps(), 0);
}

// One typed opacity is one "Layer Opacity" step, stored as the nearest
// 32-bit float; the layer instances' cached opacity follows on release.
TEST_F(DefsLayers, OpacityIsOneStepAndReachesInstances) {
  defs.layerUid = COLLISIONS;
  Gui_Headless gui(1200, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  ASSERT_TRUE(TypeIntoSlider(gui, "defs.layer.opacity", "0.3", draw));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LastLabel(), "Layer Opacity");
  const std::string text = LdtkJson_ToString(LdtkJson_Get(Def(COLLISIONS), "displayOpacity"), LdtkJson_Style::Minified);
  EXPECT_EQ(text, "0.30000001192092896");
  bool seen = false;
  for (const Ldtk_DocLevel& level : doc->levels)
    for (const Ldtk_DocLayer& layer : level.layers)
      if (ldtk_int(layer.instance, "layerDefUid", 0) == COLLISIONS) {
        seen = true;
        EXPECT_EQ(ldtk_num(layer.instance, "__opacity", 0), 0.30000001192092896);
      }
  EXPECT_TRUE(seen);
  EXPECT_TRUE(doc->modified);
  EXPECT_EQ(doc->mergeKey, nullptr);
}

// Renaming and recolouring an IntGrid value mark the document.
TEST_F(DefsLayers, ValueEditsMarkTheDocument) {
  defs.layerUid = COLLISIONS;
  Gui_Headless gui(1200, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  const int64_t changes = doc->changes;
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.value.name:1", "solid wall", draw));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LastLabel(), "IntGrid Name");
  EXPECT_TRUE(doc->modified);
  EXPECT_GT(doc->changes, changes);
  const LdtkJson* value = LdtkJson_Arr(Def(COLLISIONS), "intGridValues")[0];
  EXPECT_EQ(ldtk_text(value, "identifier"), "solid_wall");
  EXPECT_EQ(Ldtk_Doc_LayerDef(doc, COLLISIONS)->intGridValues[0].identifier, "solid_wall");
}

// Adding a value is one step; removing an unused one is immediate, a
// painted one asks first.
TEST_F(DefsLayers, AddAndRemoveValues) {
  defs.layerUid = COLLISIONS;
  Gui_Headless gui(1200, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("defs.value.add", draw));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(LdtkJson_Arr(Def(COLLISIONS), "intGridValues").size(), 2u);
  ASSERT_TRUE(gui.click("defs.value.remove:2", draw));
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(LastLabel(), "Remove IntGrid Value");
  EXPECT_EQ(LdtkJson_Arr(Def(COLLISIONS), "intGridValues").size(), 1u);
  ASSERT_TRUE(gui.click("defs.value.remove:1", draw));
  EXPECT_EQ(Steps(), 2);
  EXPECT_NE(Drive_Find("removevalue.ok"), nullptr);
  ASSERT_TRUE(gui.click("removevalue.cancel", draw));
  EXPECT_EQ(LdtkJson_Arr(Def(COLLISIONS), "intGridValues").size(), 1u);
  ASSERT_TRUE(gui.click("defs.value.remove:1", draw));
  ASSERT_TRUE(gui.click("removevalue.ok", draw));
  EXPECT_EQ(Steps(), 3);
  EXPECT_TRUE(LdtkJson_Arr(Def(COLLISIONS), "intGridValues").empty());
}

// Deleting a layer an Auto layer reads asks first; another goes at once.
TEST_F(DefsLayers, DeleteAsksWhenAnAutoLayerReadsIt) {
  defs.layerUid = COLLISIONS;
  Gui_Headless gui(1200, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("defs.layer.remove", draw));
  EXPECT_EQ(Steps(), 0);
  ASSERT_NE(Drive_Find("deletelayer.ok"), nullptr);
  ASSERT_TRUE(gui.click("deletelayer.ok", draw));
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Ldtk_Doc_LayerDef(doc, COLLISIONS), nullptr);
  EXPECT_EQ(defs.layerUid, -1);
  delete_layer(ENTITIES);
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(Ldtk_Doc_LayerDef(doc, ENTITIES), nullptr);
}

// Copy and paste after: a new layer right after it, selected.
TEST_F(DefsLayers, CopyThenPasteAfter) {
  ll.clipboard = LdtkJson_ToString(Def(COLLISIONS), LdtkJson_Style::Minified);
  const size_t before = doc->layerDefs.size();
  paste_layer(COLLISIONS);
  EXPECT_EQ(doc->layerDefs.size(), before + 1);
  EXPECT_EQ(doc->layerDefs[3].uid, defs.layerUid);
  EXPECT_EQ(Steps(), 1);
  ll.clipboard = "not a layer";
  paste_layer(-1);
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(doc->layerDefs.size(), before + 1);
}
