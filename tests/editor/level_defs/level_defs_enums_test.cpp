// The Enums tab on a copied sample: importing a text file of enums, a
// second import that finds nothing new, a sync whose removed value is
// renamed in the fields using it, and the enum form's rows.

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_enums.h"
#include "editor/settings/project_files.h"
#include "editor/shell/editor_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_field_defs.h"
#include "engine/ldtk_doc/ldtk_doc_fields.h"
#include "tests/editor/level_defs/defs_test_support.h"

namespace {

class DefsEnums : public DefsDocTest {
 protected:
  void SetUp() override {
    DefsDocTest::SetUp();
    le = Level_Enums_State{};
    Open("Entities.ldtk");
    savedDir = GlobalEditor.projectDir;
    GlobalEditor.projectDir = dir.string();
    GlobalEditor.log.clear();
    Editor_InvalidateProjectFiles();
  }
  void TearDown() override {
    le = Level_Enums_State{};
    GlobalEditor.projectDir = savedDir;
    GlobalEditor.log.clear();
    Editor_InvalidateProjectFiles();
    DefsDocTest::TearDown();
  }
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 900));
    ImGui::Begin("panel");
    LevelDefs_Draw(Level_Panel_Tab::Enums);
    ImGui::End();
  }
  std::string LastLog() const { return GlobalEditor.log.empty() ? "" : GlobalEditor.log.back().message; }
  template <typename Draw>
  void Import(Gui_Headless& gui, Draw draw) {
    ASSERT_TRUE(gui.click("defs.enum.import", draw));
    ASSERT_TRUE(gui.click("ctx:Text file", draw));
    ASSERT_TRUE(gui.click("import:weapons.txt", draw));
  }
  std::string savedDir;
};

}  // namespace

// The import selects the new enum and says so; a second import changes
// nothing and records no step; a removed value that a field uses is
// renamed through the Sync Enums dialog.
TEST_F(DefsEnums, ImportThenSyncWithRename) {
  WriteText((dir / "weapons.txt").string(), "Weapon: Sword, Bow\n");
  Gui_Headless gui(1200, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  Import(gui, draw);
  EXPECT_EQ(LastLog(), "weapons.txt: enums imported");
  EXPECT_EQ(Steps(), 1);
  const LdtkJson* weapon = Ldtk_Doc_EnumDef(doc, le.selectedUid);
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(ldtk_text(weapon, "identifier"), "Weapon");
  EXPECT_NE(Drive_Find("defs.enum.sync:weapons.txt"), nullptr);
  Import(gui, draw);
  EXPECT_EQ(LastLog(), "weapons.txt: enums already up to date");
  EXPECT_EQ(Steps(), 1);

  // An Enum field of Weapon on an entity set to Sword.
  const int64_t enumUid = le.selectedUid;
  const int64_t entityUid = doc->entityDefs[0].uid;
  const int64_t fieldUid =
      Ldtk_Doc_AddFieldDef(doc, entityUid, "F_Enum(" + std::to_string(enumUid) + ")", "weapon");
  ASSERT_GT(fieldUid, 0);
  LdtkJson* entity = nullptr;
  ASSERT_TRUE(Ldtk_Doc_PlaceEntity(doc, 0, 0, entityUid, 16, 16, &entity));
  LdtkJson* field = nullptr;
  for (LdtkJson* f : LdtkJson_Arr(entity, "fieldInstances"))
    if (ldtk_int(f, "defUid", 0) == fieldUid) field = f;
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(Ldtk_Doc_SetFieldRaw(doc, field, 0, "Sword", false));
  const int64_t before = Steps();

  WriteText((dir / "weapons.txt").string(), "Weapon: Axe, Bow\n");
  gui.frame(draw);
  ASSERT_TRUE(gui.click("defs.enum.sync:weapons.txt", draw));
  ASSERT_NE(Drive_Find("sync.choice:Weapon.Sword"), nullptr);
  EXPECT_EQ(Steps(), before);
  ASSERT_TRUE(gui.click("sync.choice:Weapon.Sword", draw));
  ASSERT_TRUE(gui.click("pick:Rename to Axe", draw));
  ASSERT_TRUE(gui.click("sync.ok", draw));
  EXPECT_EQ(Steps(), before + 1);
  EXPECT_EQ(LastLog(), "weapons.txt: enums updated");
  EXPECT_EQ(LdtkJson_ToString(LdtkJson_Get(field, "__value"), LdtkJson_Style::Minified), "\"Axe\"");
}

// Adding an enum and values through the form: a name it already has is
// refused with a message and the box empties; an unused value goes at once.
TEST_F(DefsEnums, FormAddsAndRemovesValues) {
  Gui_Headless gui(1200, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("defs.enum.add", draw));
  EXPECT_EQ(Steps(), 1);
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.enum.value.name", "Fire", draw));
  EXPECT_EQ(Steps(), 2);
  // The new row's table settles its height in the frames after it appears.
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(Defs_TypeInto(gui, "defs.enum.value.name", "Fire", draw));
  EXPECT_EQ(LastLog(), "This enum already has that value");
  EXPECT_TRUE(le.newValue.empty());
  ASSERT_NE(Drive_Find("defs.enum.value.remove:Fire"), nullptr);
  ASSERT_TRUE(gui.click("defs.enum.value.remove:Fire", draw));
  EXPECT_EQ(LdtkJson_Arr(Ldtk_Doc_EnumDef(doc, le.selectedUid), "values").size(), 0u);
  EXPECT_EQ(Steps(), 4);
}

// The quiet sync at open leaves a source outside the project folder alone.
TEST_F(DefsEnums, QuietSyncStaysInsideTheProject) {
  WriteText((dir / "weapons.txt").string(), "Weapon: Sword, Bow\n");
  LevelEnums_Sync("weapons.txt", false);
  ASSERT_EQ(Steps(), 1);
  WriteText((dir / "weapons.txt").string(), "Weapon: Sword, Bow, Mace\n");
  const std::string outside = GlobalEditor.projectDir;
  GlobalEditor.projectDir = (dir / "sub").string();
  LevelEnums_SyncChanged();
  EXPECT_EQ(Steps(), 1);
  GlobalEditor.projectDir = outside;
  LevelEnums_SyncChanged();
  EXPECT_EQ(Steps(), 2);
  EXPECT_EQ(LastLog(), "weapons.txt: enums updated");
}
