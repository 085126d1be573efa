// Painting on the canvas: a stroke drawn as a gap-free line, one undo step
// per stroke that changed something, the 4-connected fill, and the wheel
// zoom.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory_resource>
#include <string>

#include "editor/level/level_canvas.h"
#include "editor/level/level_editor.h"
#include "editor/level/level_keys.h"
#include "editor/level/level_new_project.h"
#include "editor/level/level_paint.h"
#include "editor/level/level_project.h"
#include "editor/level/level_state.h"
#include "editor/level/level_sync.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/status_bar.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/level/level_test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelPaint : public LevelTabTest {
 protected:
  LevelPaint() : LevelTabTest("tovek_level_paint_") {}
  // Cell (x, y) of the 16 px grid lies at screen pixels 16x .. 16x + 15.
  void SetUp() override {
    LevelTabTest::SetUp();
    open_new_world();
  }
  // One frame of painting input with the mouse at cell (x, y)'s centre.
  void at(Gui_Headless& gui, int x, int y, int button = -1, bool down = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(float(x * 16 + 8), float(y * 16 + 8));
    if (button >= 0) io.AddMouseButtonEvent(button, down);
    gui.frame([] {
      Ldtk_DocLayer* layer = nullptr;
      const Ldtk_LayerDefCache* def = level_active_layer(&layer);
      cells_input(layer, def, ImGui::IsMouseClicked(ImGuiMouseButton_Left),
                  ImGui::IsMouseClicked(ImGuiMouseButton_Right));
    });
  }
  int cell(int x, int y) {
    Ldtk_DocLayer* layer = nullptr;
    level_active_layer(&layer);
    return int(Ldtk_Doc_GetIntGrid(layer, x, y));
  }
};

}  // namespace

// A stroke whose last cell is (1,1) and whose mouse reaches (5,3) in one
// frame paints the line between them without a gap; it is one undo step,
// and the same stroke again changes nothing and records none.
TEST_F(LevelPaint, StrokeIsALineAndOneUndoStep) {
  Gui_Headless gui(800, 600);
  ASSERT_EQ(ask("level.layer"), "Collisions");
  for (int round = 0; round < 2; ++round) {
    at(gui, 1, 1, 0, true);
    at(gui, 5, 3);
    at(gui, 5, 3, 0, false);
    at(gui, 5, 3);
    EXPECT_FALSE(GlobalLevel.stroke);
    EXPECT_EQ(ask("level.undo"), "1") << round;
  }
  for (auto [x, y] : {std::pair{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}}) EXPECT_EQ(cell(x, y), 1) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 1}, {3, 3}, {4, 2}, {5, 2}}) EXPECT_EQ(cell(x, y), 0) << x << "," << y;
  EXPECT_EQ(ask("level.cell:3,2"), "1");
  EXPECT_EQ(ask("level.cell: 3 , 2 "), "1");
  EXPECT_EQ(ask("level.cell:3"), "<need cx,cy>");
  EXPECT_EQ(ask("level.cell:-1,0"), "0");
  // The right button erases along the line back, which steps through
  // (4,2), (3,2), (2,1), (1,1).
  at(gui, 5, 3, 1, true);
  at(gui, 1, 1);
  at(gui, 1, 1, 1, false);
  at(gui, 1, 1);
  for (auto [x, y] : {std::pair{1, 1}, {3, 2}, {5, 3}}) EXPECT_EQ(cell(x, y), 0) << x << "," << y;
  for (auto [x, y] : {std::pair{2, 2}, {4, 3}}) EXPECT_EQ(cell(x, y), 1) << x << "," << y;
  EXPECT_EQ(ask("level.undo"), "2");
}

// An IntGrid layer of 80 x 30 cells whose rules put tiles on its cells and
// their empty neighbours (a 3 x 3 pattern, flipped), half of it filled.
std::string stroke_rules_project() {
  std::string csv;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 80; ++x) csv += std::string(x || y ? "," : "") + ((x / 5 + y / 3) % 2 ? "2" : "0");
  return R"({"defs": {"tilesets": [{"uid": 1, "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
    "layers": [{"uid": 1, "identifier": "Ground", "type": "IntGrid", "gridSize": 16, "tilesetDefUid": 1,
                "intGridValues": [{"value": 1}, {"value": 2}],
                "autoRuleGroups": [{"uid": 10, "active": true, "rules": [
                  {"uid": 100, "size": 3, "pattern": [0,0,0, 1000001,-1000001,0, 0,0,0], "flipX": true, "tileIds": [3]},
                  {"uid": 101, "size": 1, "pattern": [1], "tileIds": [1]},
                  {"uid": 102, "size": 1, "pattern": [2], "chance": 0.5, "tileIds": [2]}]}]}]},
    "levels": [{"pxWid": 1280, "pxHei": 480, "layerInstances": [
      {"layerDefUid": 1, "__cWid": 80, "__cHei": 30, "seed": 3, "intGridCsv": [)" + csv + "]}]}]}";
}

// A stroke's frame whose mouse moved 59 cells runs the layer's rules once
// over the cells it painted: one logged change of the auto tiles (views
// follow it, where a change per cell would overrun the log they read), and
// the tiles of a run after each cell, as before.
TEST_F(LevelPaint, AStrokeFrameRunsTheRulesOnceOverItsCells) {
  Gui_Headless gui(1400, 600);
  level_close_doc();
  const std::string text = stroke_rules_project();
  GlobalLevel.doc = Ldtk_Doc_LoadFromMemory(text, (root / "rules.ldtk").string(), std::pmr::new_delete_resource());
  ASSERT_NE(GlobalLevel.doc, nullptr);
  Ldtk_Doc_ApplyRulesFull(GlobalLevel.doc, 0);
  GlobalLevel.level = GlobalLevel.layer = 0;
  GlobalLevel.intGridValue = 1;
  Ldtk_Doc* reference = Ldtk_Doc_LoadFromMemory(text, (root / "reference.ldtk").string(), std::pmr::new_delete_resource());
  ASSERT_NE(reference, nullptr);
  Ldtk_Doc_ApplyRulesFull(reference, 0);
  const Ldtk_DocLayer& layer = GlobalLevel.doc->levels[0].layers[0];
  at(gui, 1, 1, 0, true);
  const uint64_t version = layer.autoLog.version;
  at(gui, 60, 10);
  EXPECT_EQ(layer.autoLog.version, version + 1);
  at(gui, 60, 10, 0, false);
  at(gui, 60, 10);
  EXPECT_FALSE(GlobalLevel.stroke);
  // The line is x-major: one cell a column, left to right as painted.
  int painted = 0;
  for (int x = 1; x <= 60; ++x)
    for (int y = 0; y < 30; ++y) {
      if (Ldtk_Doc_GetIntGrid(&reference->levels[0].layers[0], x, y) == cell(x, y)) continue;
      ASSERT_TRUE(Ldtk_Doc_SetIntGrid(reference, 0, 0, x, y, cell(x, y)));
      Ldtk_Doc_ApplyRules(reference, 0, 0, x, y, x, y);
      ++painted;
    }
  EXPECT_GT(painted, 20);
  const auto& want = reference->levels[0].layers[0].autoTiles;
  ASSERT_EQ(layer.autoTiles.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Ldtk_DocTile &a = layer.autoTiles[i], &b = want[i];
    EXPECT_TRUE(a.coord == b.coord && a.t == b.t && a.f == b.f && a.px[0] == b.px[0] && a.px[1] == b.px[1] &&
                a.rank == b.rank && a.seq == b.seq)
        << "tile " << i;
  }
  Ldtk_Doc_Destroy(reference);
}

// The fill is 4-connected: two regions touching at a corner fill apart;
// a fill onto the value already there records nothing.
TEST_F(LevelPaint, FillKeepsCornerTouchingRegionsApart) {
  Gui_Headless gui(800, 600);
  Level_State& lv = GlobalLevel;
  Ldtk_Doc_SetIntGrid(lv.doc, lv.level, lv.layer, 0, 0, 1);
  Ldtk_Doc_SetIntGrid(lv.doc, lv.level, lv.layer, 1, 0, 1);
  Ldtk_Doc_SetIntGrid(lv.doc, lv.level, lv.layer, 2, 1, 1);
  lv.tool = Level_Tool::Fill;
  at(gui, 0, 0, 0, true);
  at(gui, 0, 0, 0, false);
  EXPECT_EQ(ask("level.undo"), "0");  // the area already holds the value
  at(gui, 0, 0, 1, true);             // the right button empties the area
  at(gui, 0, 0, 1, false);
  EXPECT_EQ(cell(0, 0), 0);
  EXPECT_EQ(cell(1, 0), 0);
  EXPECT_EQ(cell(2, 1), 1);
  EXPECT_EQ(ask("level.undo"), "1");
}

// The rectangle tool sets every cell between press and release (the release
// clamped to the layer) in one undo step, which brings the cells back.
TEST_F(LevelPaint, RectangleSetsItsCellsInOneStep) {
  Gui_Headless gui(800, 600);
  GlobalLevel.tool = Level_Tool::Rect;
  at(gui, 3, 2, 0, true);
  at(gui, 1, 1);
  at(gui, 1, 1, 0, false);
  at(gui, 1, 1);
  for (int y = 0; y <= 3; ++y)
    for (int x = 0; x <= 4; ++x) EXPECT_EQ(cell(x, y), x >= 1 && x <= 3 && y >= 1 && y <= 2 ? 1 : 0) << x << "," << y;
  EXPECT_EQ(ask("level.undo"), "1");
  ASSERT_TRUE(Ldtk_Doc_Undo(GlobalLevel.doc));
  for (int y = 1; y <= 2; ++y)
    for (int x = 1; x <= 3; ++x) EXPECT_EQ(cell(x, y), 0) << x << "," << y;
}

TEST(LevelFloodArea, ScanlineSpansMatchTheConnectedArea) {
  // 0 = open, 1 = wall; the seed's area is every 4-connected 0.
  const char* rows[] = {
      "00100",
      "01100",
      "10001",
      "00110",
  };
  auto value = [&](int64_t x, int64_t y) { return rows[y][x] - '0'; };
  Level_FillArea area;
  ASSERT_TRUE(level_flood_area(5, 4, 4, 0, value, &area));
  const char* expected[] = {
      "00011",
      "00011",
      "01110",
      "11000",
  };
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(area.mask[size_t(y * 5 + x)], expected[y][x] - '0') << x << "," << y;
  EXPECT_EQ(area.x0, 0);
  EXPECT_EQ(area.x1, 4);
  EXPECT_EQ(area.y0, 0);
  EXPECT_EQ(area.y1, 3);
  EXPECT_TRUE(level_flood_area(5, 4, 0, 0, value, &area));
  EXPECT_EQ(area.x1, 1);
  EXPECT_EQ(area.y1, 1);
  EXPECT_FALSE(level_flood_area(5, 4, 5, 0, value, &area));
}

TEST_F(LevelPaint, WheelZoomAndFit) {
  struct Case {
    float zoom, notches, expected;
  } cases[] = {{10, 1, 11.5f}, {15, 1, 16}, {0.1f, -1, 0.1f}, {2, -1, 1.7f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(level_wheel_zoom(c.zoom, c.notches), c.expected) << c.zoom;
  GlobalLevel.zoom = level_wheel_zoom(10, 1);
  EXPECT_EQ(ask("level.zoom"), "11.50");
  // The 256 x 256 level in a 1000 x 600 canvas: 560 / 256 = 2.19, whole 2.
  level_fit(1000, 600);
  EXPECT_EQ(GlobalLevel.zoom, 2);
  EXPECT_EQ(GlobalLevel.camera, (std::array<float, 2>{128, 128}));
  level_fit(200, 200);
  EXPECT_FLOAT_EQ(GlobalLevel.zoom, 160.0f / 256.0f);
}

// The Level tab's keys: a row that matches takes the frame (true); a digit
// beyond the layer's values, or any key while a text field has the
// keyboard, does not; F1 always does.
TEST_F(LevelPaint, KeysMatchInOrder) {
  Gui_Headless gui(800, 600);
  rootTabs.levelActive = true;
  ImGuiIO& io = ImGui::GetIO();
  auto press = [&](ImGuiKey key, ImGuiKey mod = ImGuiKey_None) {
    bool matched = false;
    if (mod != ImGuiKey_None) io.AddKeyEvent(mod, true);
    io.AddKeyEvent(key, true);
    gui.frame([&] { matched = LevelKeys_Dispatch(&state); });
    io.AddKeyEvent(key, false);
    if (mod != ImGuiKey_None) io.AddKeyEvent(mod, false);
    gui.frame([] {});
    return matched;
  };
  EXPECT_TRUE(press(ImGuiKey_R));
  EXPECT_EQ(GlobalLevel.tool, Level_Tool::Rect);
  EXPECT_TRUE(press(ImGuiKey_R, ImGuiMod_Shift));
  EXPECT_TRUE(GlobalLevel.tileRandom);
  EXPECT_EQ(GlobalLevel.tool, Level_Tool::Rect);
  EXPECT_TRUE(press(ImGuiKey_R, ImGuiMod_Alt));
  EXPECT_TRUE(GlobalLevel.autoTilesHidden);
  EXPECT_TRUE(press(ImGuiKey_X));
  EXPECT_TRUE(press(ImGuiKey_Y));
  EXPECT_EQ(GlobalLevel.tileFlip, 3);
  GlobalLevel.intGridValue = 0;
  EXPECT_FALSE(press(ImGuiKey_2));  // "Collisions" has one value
  EXPECT_TRUE(press(ImGuiKey_1));
  EXPECT_EQ(GlobalLevel.intGridValue, 1);
  EXPECT_TRUE(press(ImGuiKey_L));
  EXPECT_TRUE(GlobalLevel.panelTabPending);
  EXPECT_EQ(GlobalLevel.panelTabRequest, Level_Panel_Tab::Layers);
  EXPECT_FALSE(press(ImGuiKey_Q));
  rootTabs.levelActive = false;
  EXPECT_FALSE(press(ImGuiKey_B));
  EXPECT_EQ(GlobalLevel.tool, Level_Tool::Rect);
}
