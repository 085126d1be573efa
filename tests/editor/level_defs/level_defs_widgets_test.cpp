// The bound form rows of the definition pages: what each commits, how many
// undo steps it records, and the pieces without a GUI (tile rectangles, the
// picker's scale), on a copied sample project.

#include <gtest/gtest.h>

#include <imgui.h>

#include <string>

#include "editor/level/level_editor.h"
#include "editor/level/level_project.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "editor/shell/ui_style.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "tests/editor/level_defs/defs_test_support.h"

namespace {

class DefsWidgets : public DefsDocTest {
 protected:
  void SetUp() override {
    DefsDocTest::SetUp();
    Open("Entities.ldtk");
    obj = doc->entityDefs[0].json;
  }
  // One window holding one property table of every row kind over `obj`.
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 600));
    ImGui::Begin("rows");
    if (UI_BeginProps("t")) {
      prop_bool("Flag", "t.bool", obj, false, "testFlag", "", "");
      prop_text("Doc", "t.text", obj, "doc", "", "");
      prop_slider("Opacity", "t.slider", obj, 1, "fillOpacity", "", "");
      prop_opt_int("Min", "t.num", obj, "minWidth", "", "");
      static constexpr std::string_view VALUES[] = {"OneA", "TwoB", "ThreeC"};
      static constexpr std::string_view LABELS[] = {"One", "Two", "Three"};
      prop_enum("Choice", "t.enum", obj, "choice", VALUES, LABELS, "", "");
      prop_tags("Tags", "t.tags", obj, "tags", "", "");
      ImGui::EndTable();
    }
    ImGui::End();
  }
  LdtkJson* obj = nullptr;
};

std::string Stored(const LdtkJson* object, std::string_view key) {
  const LdtkJson* value = LdtkJson_Get(object, key);
  return value ? LdtkJson_ToString(value, LdtkJson_Style::Minified) : "<missing>";
}

}  // namespace

// Optional numbers: scientific notation, decimals, empty for null; a text
// that is not one number stores nothing but leaves its undo step; letters
// other than e never reach the box.
TEST_F(DefsWidgets, OptionalNumberRow) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {{"1e3", "1000"}, {"12.5", "12.5"}, {"", "null"}, {"1x2", "12"}, {"1+2", "12"}};
  Gui_Headless gui(800, 600);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  for (const Case& c : cases) {
    const int64_t before = Steps();
    ASSERT_TRUE(Defs_TypeInto(gui, "t.num", c.typed, draw)) << c.typed;
    EXPECT_EQ(Stored(obj, "minWidth"), c.stored) << c.typed;
    EXPECT_EQ(Steps(), before + 1) << c.typed;
  }
}

// A long text with multi-byte characters commits whole; an empty text
// stores null.
TEST_F(DefsWidgets, TextRowKeepsLongTexts) {
  std::string text;
  while (text.size() < 300) text += "é-longer text ";
  Gui_Headless gui(800, 600);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  ASSERT_TRUE(Defs_TypeInto(gui, "t.text", text, draw));
  EXPECT_EQ(ldtk_text(obj, "doc"), text);
  EXPECT_EQ(Steps(), 1);
  ASSERT_TRUE(Defs_TypeInto(gui, "t.text", "", draw));
  EXPECT_EQ(Stored(obj, "doc"), "null");
  EXPECT_EQ(Steps(), 2);
}

// Tags: pieces trimmed, blanks dropped, duplicates kept.
TEST_F(DefsWidgets, TagsRowSplitsAtCommas) {
  Gui_Headless gui(800, 600);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  ASSERT_TRUE(Defs_TypeInto(gui, "t.tags", " a , , b,a ", draw));
  EXPECT_EQ(Stored(obj, "tags"), R"(["a","b","a"])");
  EXPECT_EQ(defs_join_tags(obj, "tags"), "a, b, a");
  EXPECT_EQ(Steps(), 1);
}

// A toggle is one step; the enum row shows the first label for a value it
// does not know, so choosing that label stores nothing.
TEST_F(DefsWidgets, BoolAndEnumRows) {
  Gui_Headless gui(800, 600);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  ASSERT_TRUE(gui.click("t.bool", draw));
  EXPECT_EQ(Stored(obj, "testFlag"), "true");
  EXPECT_EQ(Steps(), 1);
  LdtkJson_SetStr(obj, "choice", "Other", &doc->allocator);
  ASSERT_TRUE(gui.click("t.enum", draw));
  ASSERT_TRUE(gui.click("pick:One", draw));
  EXPECT_EQ(Stored(obj, "choice"), "\"Other\"");
  EXPECT_EQ(Steps(), 1);
  ASSERT_TRUE(gui.click("t.enum", draw));
  ASSERT_TRUE(gui.click("pick:Three", draw));
  EXPECT_EQ(Stored(obj, "choice"), "\"ThreeC\"");
  EXPECT_EQ(Steps(), 2);
}

// One drag of the slider (100 frames) is one step; the next drag is
// a second one; the value is stored as the nearest 32-bit float.
TEST_F(DefsWidgets, SliderDragIsOneStep) {
  Gui_Headless gui(800, 600);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  const Drive_Rect* found = Drive_Find("t.slider");
  ASSERT_NE(found, nullptr);
  const Drive_Rect rect = *found;  // each frame rebuilds the list it points into
  const Drive_Rect* r = &rect;
  const float y = (r->min.y + r->max.y) / 2;
  ImGuiIO& io = ImGui::GetIO();
  for (int drag = 1; drag <= 2; ++drag) {
    io.AddMousePosEvent(r->min.x + 10, y);
    gui.frame(draw);
    io.AddMouseButtonEvent(0, true);
    gui.frame(draw);
    for (int i = 1; i <= 100; ++i) {
      io.AddMousePosEvent(r->min.x + 10 + float(i) * (r->max.x - r->min.x - 20) / 100 / float(drag), y);
      gui.frame(draw);
    }
    io.AddMouseButtonEvent(0, false);
    gui.frame(draw);
    EXPECT_EQ(Steps(), drag);
    EXPECT_EQ(doc->mergeKey, nullptr);
  }
  const double stored = ldtk_num(obj, "fillOpacity", -1);
  EXPECT_EQ(stored, double(float(stored)));
}

// The drag rule without a GUI: a change under the same key merges until the
// drag ends or something was undone.
TEST_F(DefsWidgets, DragStepsMergeByKey) {
  static const char key = 0;
  defs_drag_step(doc, &key, "Layer Opacity");
  defs_drag_step(doc, &key, "Layer Opacity");
  EXPECT_EQ(Steps(), 1);
  defs_drag_end(doc, &key);
  defs_drag_step(doc, &key, "Layer Opacity");
  EXPECT_EQ(Steps(), 2);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc));
  doc->mergeKey = &key;
  defs_drag_step(doc, &key, "Layer Opacity");
  EXPECT_EQ(Steps(), 2);
  EXPECT_TRUE(doc->redo.empty());
}

TEST(DefsTiles, PickerScaleAndTileRectangles) {
  EXPECT_EQ(tile_pick_scale(16, 16), 20.0f);
  EXPECT_EQ(tile_pick_scale(1024, 512), 1.0f);
  EXPECT_EQ(tile_pick_scale(160, 80), 2.0f);
  const Defs_TileRect r = defs_tile_rect(1, 8, 16, 1, 2, 2, 1);
  EXPECT_EQ(r.x, 19);
  EXPECT_EQ(r.y, 1);
  EXPECT_EQ(r.w, 32);
  EXPECT_EQ(r.h, 16);
  EXPECT_EQ(defs_tile_rect(3, 0, 16, 0, 0, 1, 1).x, -1);
}

// Without a picked tile there is no rectangle.
TEST_F(DefsWidgets, PickedTileRectNeedsAPick) {
  int64_t uid = 7;
  Defs_TileRect rect{1, 1, 1, 1};
  EXPECT_FALSE(picked_tile_rect(&uid, &rect));
  EXPECT_EQ(uid, -1);
  EXPECT_EQ(rect.w, 0);
}

// The page seam draws nothing without a document and nothing for Level.
TEST(DefsPage, NothingWithoutADocumentOrForLevel) {
  GlobalLevel = Level_State{};
  Gui_Headless gui(800, 600);
  for (int tab = 0; tab <= 8; ++tab) {
    gui.frame([&] {
      ImGui::Begin("page");
      LevelDefs_Draw(Level_Panel_Tab(tab));
      ImGui::End();
    });
    EXPECT_EQ(Drive_Find("defs.entity.add"), nullptr);
  }
  LevelDefs_Install();
  EXPECT_EQ(LevelDefs_Page, &LevelDefs_Draw);
  EXPECT_NE(LevelDefs_Select, nullptr);
  EXPECT_NE(levelDefsHost.texture, nullptr);
  LevelDefs_Page = nullptr;
  LevelDefs_Select = nullptr;
  LevelEditor_EnumSync = nullptr;
  levelDefsHost = Level_Defs_Host{};
}
