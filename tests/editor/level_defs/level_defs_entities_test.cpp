// The Entities tab on a copied sample: adding entities and fields, the
// entity form's rows, and the saved file.

#include <gtest/gtest.h>

#include <imgui.h>

#include <fstream>
#include <sstream>
#include <string>

#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_entities.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_field_values.h"
#include "tests/editor/level_defs/defs_test_support.h"

namespace {

class DefsEntities : public DefsDocTest {
 protected:
  void SetUp() override {
    DefsDocTest::SetUp();
    ent = Level_Entities_State{};
    Open("AutoLayers_1_basic.ldtk");
  }
  void TearDown() override {
    ent = Level_Entities_State{};
    DefsDocTest::TearDown();
  }
  void Draw(float width) {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width, 1000));
    ImGui::Begin("panel");
    LevelDefs_Draw(Level_Panel_Tab::Entities);
    ImGui::End();
  }
  // The saved project file as parsed JSON text of its first entity.
  std::string SavedFirstEntity() {
    std::string error;
    EXPECT_TRUE(Ldtk_Doc_Save(doc, path.string(), &error)) << error;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::pmr::monotonic_buffer_resource arena;
    LdtkJson* root = LdtkJson_Parse(text.str(), &arena);
    const LdtkJson* first = LdtkJson_Arr(LdtkJson_Get(root, "defs"), "entities")[0];
    return LdtkJson_ToString(first, LdtkJson_Style::Minified);
  }
};

}  // namespace

// Three adds give Entity, Entity2 and Entity3 in the palette's colours, one
// undo step each; three Int fields give int, int2 and int3, not nullable.
TEST_F(DefsEntities, AddEntitiesThenIntFields) {
  Gui_Headless gui(1400, 1000);
  auto draw = [&] { Draw(1400); };
  gui.frame(draw);
  const char* names[] = {"Entity", "Entity2", "Entity3"};
  const char* colours[] = {"#FB922B", "#FFE762", "#63C64D"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(gui.click("defs.entity.add", draw));
    EXPECT_EQ(Steps(), i + 1);
    ASSERT_EQ(doc->entityDefs.size(), size_t(i + 1));
    EXPECT_EQ(doc->entityDefs[size_t(i)].identifier, names[i]);
    EXPECT_EQ(ldtk_text(doc->entityDefs[size_t(i)].json, "color"), colours[i]);
    EXPECT_EQ(defs.entityUid, doc->entityDefs[size_t(i)].uid);
  }
  ASSERT_NE(Drive_Find("defs.entity:Entity3"), nullptr);
  EXPECT_EQ(Drive_Find("defs.entity.tab:Settings"), nullptr);  // wide: side by side
  ASSERT_TRUE(gui.click("defs.field.type", draw));
  ASSERT_TRUE(gui.click("pick:Int", draw));
  const char* fields[] = {"int", "int2", "int3"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(gui.click("defs.field.add", draw));
    EXPECT_EQ(Steps(), 4 + i);
    const std::span<LdtkJson* const> list = LdtkJson_Arr(doc->entityDefs[2].json, "fieldDefs");
    ASSERT_EQ(list.size(), size_t(i + 1));
    EXPECT_EQ(ldtk_text(list[size_t(i)], "identifier"), fields[i]);
    EXPECT_EQ(ldtk_text(list[size_t(i)], "__type"), "Int");
    EXPECT_FALSE(ldtk_bool(list[size_t(i)], "canBeNull", true));
    EXPECT_EQ(LevelDefs_SelectedFieldUid(), ldtk_int(list[size_t(i)], "uid", -1));
  }
  EXPECT_NE(Drive_Find("defs.field.default"), nullptr);
}

// With Resizable X on, 1e3 as the minimum width stores 1000; a 300-byte
// description is saved whole.
TEST_F(DefsEntities, FormRowsReachTheSavedFile) {
  Gui_Headless gui(900, 1000);
  auto draw = [&] { Draw(900); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("defs.entity.add", draw));
  EXPECT_NE(Drive_Find("defs.entity.tab:Settings"), nullptr);  // narrow: sub-tabs
  EXPECT_EQ(Drive_Find("defs.entity.minw"), nullptr);
  ASSERT_TRUE(gui.click("defs.entity.resizex", draw));
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.entity.minw", "1e3", draw));
  std::string doc300;
  while (doc300.size() < 300) doc300 += "A rather long note. ";
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.entity.doc", doc300, draw));
  EXPECT_EQ(Steps(), 4);
  const std::string saved = SavedFirstEntity();
  EXPECT_NE(saved.find("\"minWidth\":1000"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"doc\":\"" + doc300 + "\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"resizableX\":true"), std::string::npos) << saved;
}

// A size with a zero side stores nothing and records no step.
TEST_F(DefsEntities, ZeroSizeIsIgnored) {
  Gui_Headless gui(900, 1000);
  auto draw = [&] { Draw(900); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("defs.entity.add", draw));
  const int64_t before = Steps();
  const Drive_Rect* r = Drive_Find("defs.entity.size");
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.entity.size", "0", draw));
  EXPECT_EQ(Steps(), before);
  EXPECT_EQ(doc->entityDefs[0].width, 16);
}
