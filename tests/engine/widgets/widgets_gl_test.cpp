// Meters, faders, plots, lists, tables and toolbars drawn through OpenGL (a
// hidden window; a virtual X server in CI), driven by the game's UI test
// input: the pixels read back, and the presses their drawing handles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/input/accessibility.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_notched_slider_node.h"
#include "engine/widgets/ui_ordered_list_node.h"
#include "engine/widgets/ui_rows.h"
#include "engine/widgets/ui_table_node.h"
#include "engine/widgets/ui_toolbar_node.h"
#include "engine/widgets/ui_unordered_list_node.h"
#include "engine/widgets/ui_volume_fader_node.h"
#include "engine/widgets/ui_volume_meter_node.h"
#include "engine/widgets/ui_xy_plot_node.h"
#include "tests/engine/gl_test_support.h"
#include "ui/font.h"

namespace {

constexpr int WIDGETS_W = 640, WIDGETS_H = 400;

class WidgetsGlTest : public GlSceneTest<WIDGETS_W, WIDGETS_H> {
 protected:
  void SetUp() override {
    GlSceneTest::SetUp();
    if (HasFatalFailure()) return;
    game->uiTestInputEnabled = true;
    immediateNav = nullptr;
  }
  void TearDown() override {
    UnloadImage(picture);
    picture = {};
    GlSceneTest::TearDown();
  }
  template <typename T>
  T* Make(const char* typeName, Vector2 at) {
    auto* node = Node_As<T>(Node_CreateByTypeName(scene, typeName, nullptr));
    EXPECT_NE(node, nullptr);
    if (node) node->position = at;
    return node;
  }
  // One frame with the pointer at p (pressed when asked) and the key set.
  void Draw(Vector2 p = {-100, -100}, bool press = false, bool Game::*key = nullptr) {
    game->uiTestMousePos = p;
    game->uiTestMousePressed = game->uiTestMouseDown = press;
    game->uiTestKeyUp = game->uiTestKeyDown = false;
    if (key) game->*key = true;
    UnloadImage(picture);
    picture = FrameImage(0.016f);
  }
  Color At(float x, float y) const { return GetImageColor(picture, (int)x, (int)y); }
  static bool Near(Color a, Color b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  }
  // Opaque colour c at alpha a over the colour `under`.
  static Color Over(Color c, Color under) {
    const float t = c.a / 255.0f;
    return Color{(unsigned char)(c.r * t + under.r * (1 - t)), (unsigned char)(c.g * t + under.g * (1 - t)),
                 (unsigned char)(c.b * t + under.b * (1 - t)), 255};
  }
  Image picture{};
};

// --- Volume meter ------------------------------------------------------------

TEST_F(WidgetsGlTest, AMeterAtItsTopLightsEverySegmentAndTheClipLamp) {
  auto* meter = Make<UIVolumeMeterNode>("UIVolumeMeterNode", Vector2{10, 10});
  // Default 120 x 320, label "VU": lamp at y 28, bars from y 38, 284 high.
  const float x = 16 + 43, y0 = 38, h = (284.0f - 23) / 24;
  struct Case {
    float level;
    Color top, bottom, lamp;
  };
  const Case cases[] = {
      {3, {239, 68, 68, 255}, {16, 185, 129, 255}, {239, 68, 68, 255}},
      {-60, {55, 20, 20, 255}, {16, 45, 32, 255}, {70, 20, 20, 255}},
      {-21, {55, 20, 20, 255}, {16, 185, 129, 255}, {70, 20, 20, 255}},
  };
  for (const Case& c : cases) {
    meter->levelL = c.level;
    meter->state = VolumeMeterState{};
    Draw();
    EXPECT_TRUE(Near(At(x, y0 + h / 2), c.top)) << c.level;
    EXPECT_TRUE(Near(At(x, y0 + 23 * (h + 1) + h / 2), c.bottom)) << c.level;
    EXPECT_TRUE(Near(At(x, 31), c.lamp)) << c.level;
  }
}

TEST_F(WidgetsGlTest, TheRightChannelShowsFromMinus100Decibels) {
  auto* meter = Make<UIVolumeMeterNode>("UIVolumeMeterNode", Vector2{10, 10});
  meter->levelL = meter->levelR = -100;  // two channels of 41: a gap at x 57 .. 61
  Draw();
  const Color background{20, 22, 28, 255};
  EXPECT_TRUE(Near(At(59, 300), background));
  EXPECT_TRUE(Near(At(80, 300), Color{16, 45, 32, 255}));
  meter->levelR = -100.5f;  // one channel across the whole width
  Draw();
  EXPECT_TRUE(Near(At(59, 300), Color{16, 45, 32, 255}));
}

TEST_F(WidgetsGlTest, ALoudFrameLeavesAHeldPeakMark) {
  auto* meter = Make<UIVolumeMeterNode>("UIVolumeMeterNode", Vector2{10, 10});
  meter->levelL = -60 + 63 * 0.5f;  // half way
  Draw();
  EXPECT_FLOAT_EQ(meter->state.peakL, 0.5f);
  EXPECT_FLOAT_EQ(meter->state.peakHoldTimerL, 1.2f);
  meter->levelL = -60;
  Draw();  // aged 0.016 s: still held
  const float markY = 38 + 0.5f * 284 - 1;
  EXPECT_TRUE(Near(At(40, markY + 1), Color{240, 248, 255, 255}));
  meter->state.peakL = 0.02f;  // too low to show
  meter->state.peakHoldTimerL = 1;
  Draw();
  EXPECT_FALSE(Near(At(40, 38 + 0.98f * 284), Color{240, 248, 255, 255}));
}

TEST_F(WidgetsGlTest, AHorizontalMeterShowsOnlyTheLeftLevel) {
  auto* meter = Make<UIVolumeMeterNode>("UIVolumeMeterNode", Vector2{10, 10});
  meter->orientation = MeterOrientation::Horizontal;
  meter->size = Vector2{336, 30};  // 32 segments of 9 pixels from x 18
  meter->levelL = -60 + 63 * 0.5f;
  meter->levelR = 3;
  Draw();
  EXPECT_TRUE(Near(At(18 + 4, 25), Color{16, 185, 129, 255}));        // first segment lit
  EXPECT_TRUE(Near(At(18 + 31 * 10 + 4, 25), Color{55, 20, 20, 255}));  // last one unlit
  EXPECT_FALSE(meter->state.clipR);                                    // nothing captured
  EXPECT_FLOAT_EQ(meter->state.peakL, 0);
}

// --- Fader and plot ----------------------------------------------------------

TEST_F(WidgetsGlTest, TheFaderCapIsMarkedBlueAtItsDefault) {
  auto* fader = Make<UIVolumeFaderNode>("UIVolumeFaderNode", Vector2{10, 10});
  // Travel from y 300 up to 36, 264 long; centre x 58.
  struct Case {
    float level;
    Color mark;
  };
  const Case cases[] = {{0, {96, 165, 250, 255}}, {0.05f, {96, 165, 250, 255}}, {-30, {240, 245, 255, 255}}};
  for (const Case& c : cases) {
    fader->valueDb = c.level;
    Draw();
    const float cy = 300 - 264 * UIVolumeFaderNode_LevelToPosition(fader, c.level);
    EXPECT_TRUE(Near(At(58, cy - 0.5f), c.mark)) << c.level;
  }
}

TEST_F(WidgetsGlTest, TheNotchedSliderFillsItsTrackUpToTheHandle) {
  auto* slider = Make<UINotchedSliderNode>("UINotchedSliderNode", Vector2{20, 200});
  slider->value = 2;  // track (32, 226) 336 x 6, the handle square at (191, 220)
  const Color track{22, 25, 33, 255};
  struct Case {
    bool fine;
    Color fill, outline;
  };
  const Case cases[] = {{false, {59, 130, 246, 200}, {75, 84, 105, 255}},
                        {true, {245, 158, 11, 220}, {245, 158, 11, 255}}};
  for (const Case& c : cases) {
    slider->focused = c.fine;  // fine mode needs focus (or a drag) and Shift
    game->uiTestShiftDown = c.fine;
    Draw();
    EXPECT_TRUE(Near(At(100, 228), Over(c.fill, track), 10)) << c.fine;
    EXPECT_TRUE(Near(At(300, 228), track)) << c.fine;
    EXPECT_TRUE(Near(At(194, 232), Color{32, 37, 48, 255})) << c.fine;
    EXPECT_TRUE(Near(At(191, 230), c.outline)) << c.fine;
  }
}

TEST_F(WidgetsGlTest, ThePlotDrawsItsZeroLineOnlyWhenZeroIsInRange) {
  auto* plot = Make<UIXYPlotNode>("UIXYPlotNode", Vector2{20, 10});
  plot->showGrid = true;  // area (58, 34) 332 x 136: the zero line at y 102
  const Color zero{75, 82, 98, 255};
  Draw();
  EXPECT_TRUE(Near(At(100, 102), zero));
  plot->yMin = 0;
  Draw();
  EXPECT_FALSE(Near(At(100, 102), zero));
  EXPECT_FALSE(Near(At(100, 34 + 136), zero));
}

TEST_F(WidgetsGlTest, APlotPointOutsideTheRangeIsPinnedToTheEdgeAndJoined) {
  auto* plot = Make<UIXYPlotNode>("UIXYPlotNode", Vector2{20, 10});
  plot->showGrid = false;
  plot->points.push_back(Vector2{-5, 0});  // left of xMin: on the area's left edge
  plot->points.push_back(Vector2{5, 0});
  Draw();
  const Color line = plot->lineColor;
  EXPECT_TRUE(Near(At(58 + 1, 102), line));
  EXPECT_TRUE(Near(At(58 + 80, 102), line));  // the joining line
  EXPECT_TRUE(Near(At(58 + 166, 102 - 2), line));  // the second dot
  plot->points.pop_back();  // one point: a dot and no line
  Draw();
  EXPECT_FALSE(Near(At(58 + 80, 102), line));
}

// --- Lists -------------------------------------------------------------------

class ListGlTest : public WidgetsGlTest {
 protected:
  UIUnorderedListNode* MakeList(Vector2 at) {
    auto* list = Make<UIUnorderedListNode>("UIUnorderedListNode", at);
    for (const char* text : {"one", "two", "three", "four"}) list->items.push_back(ListItem{.text = text});
    Subscribe(&list->onSelect, [](Node*, const EventValue&, GameContext*, void* n) { ++*static_cast<int*>(n); },
              &selected);
    return list;
  }
  int selected = 0;
};

TEST_F(ListGlTest, APressedListMovesItsSelectionWithTheKeysSilently) {
  auto* a = MakeList(Vector2{20, 20});  // rows at y 26 + 24 i
  auto* b = MakeList(Vector2{360, 20});
  Draw(Vector2{100, 26 + 24 * 1 + 10}, true);
  EXPECT_EQ(a->selectedIndex, 1);
  EXPECT_EQ(immediateNav, a);
  EXPECT_EQ(selected, 1);
  Draw({-100, -100}, false, &Game::uiTestKeyDown);
  Draw({-100, -100}, false, &Game::uiTestKeyDown);
  EXPECT_EQ(a->selectedIndex, 3);
  Draw({-100, -100}, false, &Game::uiTestKeyDown);  // the last row holds
  EXPECT_EQ(a->selectedIndex, 3);
  EXPECT_EQ(selected, 1);  // no event for the keys
  EXPECT_TRUE(Near(At(100, 26 + 24 * 3 + 12), Over(Color{45, 90, 180, 200}, Color{24, 25, 28, 255}), 10));

  Draw(Vector2{400, 26 + 10}, true);  // a press on the other list takes the keys away
  EXPECT_EQ(immediateNav, b);
  Draw({-100, -100}, false, &Game::uiTestKeyUp);
  EXPECT_EQ(a->selectedIndex, 3);
  EXPECT_EQ(b->selectedIndex, 0);
}

TEST_F(ListGlTest, AHoveredRowIsHighlightedAndAnEmptyListDrawsNothing) {
  auto* list = MakeList(Vector2{20, 20});
  Draw(Vector2{100, 26 + 24 * 2 + 10});
  EXPECT_TRUE(Near(At(200, 26 + 24 * 2 + 20), Color{32, 38, 52, 255}));
  EXPECT_TRUE(Near(At(200, 26 + 24 * 1 + 20), Color{24, 25, 28, 255}));
  list->items.clear();
  Draw(Vector2{100, 26 + 24 * 2 + 10}, true);
  EXPECT_TRUE(Near(At(200, 26 + 24 * 2 + 20), Color{0, 0, 0, 255}));
  EXPECT_EQ(immediateNav, nullptr);
}

TEST_F(ListGlTest, ADefaultDiscEntryTakesTheListsBullet) {
  auto* list = MakeList(Vector2{20, 20});
  list->defaultBullet = BulletStyle::Square;
  list->selectedIndex = -1;
  Draw();
  // Row 0: x0 = 24 + 12, c = 38; the square covers (37 .. 43, 35 .. 41).
  const Color marker{160, 175, 205, 255};
  EXPECT_TRUE(Near(At(42, 35), marker));
  list->defaultBullet = BulletStyle::Disc;  // radius 3 about (40, 38): the corner stays dark
  Draw();
  EXPECT_FALSE(Near(At(42, 35), marker));
}

// --- Table -------------------------------------------------------------------

class TableGlTest : public WidgetsGlTest {
 protected:
  void SetUp() override {
    WidgetsGlTest::SetUp();
    if (HasFatalFailure()) return;
    table = Make<UITableNode>("UITableNode", Vector2{20, 20});  // 540 x 280
    table->columns.push_back(TableColumn{.title = "Name", .width = 0.5f, .sortable = true});
    table->columns.push_back(TableColumn{.title = "Kind", .width = 0.5f, .sortable = false});
    table->columns.push_back(TableColumn{.title = "Size", .width = 100, .align = Alignment::End, .sortable = true});
    table->rows.resize(5);
    table->onSelectRowCallback = [](Node*, int64_t row, GameContext*) { rows.push_back(row); };
    table->onSortCallback = [](Node*, int64_t column, bool ascending, GameContext*) {
      sorts.push_back(ascending ? column : -column - 1);
    };
    rows.clear();
    sorts.clear();
  }
  // Header cells: (20, 20) 213 wide, (233, 20) 213, (446, 20) 100; 32 high.
  // Rows from y 52, 28 high.
  UITableNode* table = nullptr;
  static inline std::vector<int64_t> rows, sorts;
};

TEST_F(TableGlTest, HeaderPressesChooseTheSortColumnAndDirection) {
  Draw(Vector2{100, 30}, true);  // the sort column: flips
  Draw(Vector2{100, 30}, true);  // and back
  Draw(Vector2{300, 30}, true);  // not sortable: nothing
  Draw(Vector2{480, 30}, true);  // another column: ascending
  EXPECT_EQ(sorts, (std::vector<int64_t>{-1, 0, 2}));
  EXPECT_EQ(table->sortColumn, 2);
  EXPECT_TRUE(table->sortAscending);
  Draw(Vector2{100, 30});  // hovered sortable header cell
  EXPECT_TRUE(Near(At(60, 24), Color{38, 46, 62, 255}));
  Draw(Vector2{300, 30});  // a non-sortable one is not highlighted
  EXPECT_TRUE(Near(At(260, 24), Color{28, 33, 44, 255}));
}

TEST_F(TableGlTest, RowPressesAndKeysReportTheSelection) {
  Draw(Vector2{100, 52 + 28 * 2 + 10}, true);
  Draw(Vector2{100, 52 + 28 * 2 + 10}, true);  // the selected row again: reported again
  EXPECT_EQ(immediateNav, table);
  Draw({-100, -100}, false, &Game::uiTestKeyUp);
  Draw({-100, -100}, false, &Game::uiTestKeyUp);
  Draw({-100, -100}, false, &Game::uiTestKeyUp);  // at the top: no change, no report
  EXPECT_EQ(rows, (std::vector<int64_t>{2, 2, 1, 0}));
  EXPECT_TRUE(sorts.empty());
  table->columns.clear();  // no columns: invisible and inert
  Draw(Vector2{100, 52 + 28 * 3 + 10}, true);
  EXPECT_EQ(table->selectedRow, 0);
  EXPECT_TRUE(Near(At(100, 30), Color{0, 0, 0, 255}));
}

TEST_F(TableGlTest, OddRowsAreShadedAndTheSelectedRowIsBlue) {
  table->selectedRow = 2;
  Draw();
  const Color body{24, 25, 28, 255};
  EXPECT_TRUE(Near(At(100, 52 + 10), body));
  EXPECT_TRUE(Near(At(100, 52 + 28 + 10), Over(Color{24, 28, 38, 200}, body), 10));
  EXPECT_TRUE(Near(At(100, 52 + 56 + 10), Over(Color{45, 90, 180, 200}, body), 10));
}

// --- Toolbar -----------------------------------------------------------------

TEST_F(WidgetsGlTest, AHoveredToolbarItemShowsItsTooltipUnderTheButton) {
  auto* bar = Make<UIToolbarNode>("UIToolbarNode", Vector2{0, 0});
  bar->items.push_back(ToolbarItem{.id = 1, .tooltip = "Play the scene", .disabled = true});
  const Color tipFill{18, 20, 26, 255};
  Draw(Vector2{25, 20});  // buttons at y 5 .. 37; the tooltip from y 55
  const Vector2 size = ui::MeasureTextStr("Play the scene", 14);
  const float left = std::max(8.0f, 25 - (size.x + 16) / 2);
  EXPECT_TRUE(Near(At(left + 3, 58), tipFill)) << At(left + 3, 58).r;
  EXPECT_EQ(bar->hoveredItemId, 1);
  Draw(Vector2{300, 20});
  EXPECT_FALSE(Near(At(left + 3, 58), tipFill));
}

// --- The pointer of rows, headers and tooltips -------------------------------
// The drawing of lists and tables handles the pointer itself; it reads the
// same game pointer as the updates, so a letterboxed view and the UI scale
// hit the row under the pointer.

TEST_F(TableGlTest, RowsAndHeadersAreHitThroughTheUIScale) {
  game->access.uiScale = 1.5f;
  // 200 x 150 in the top-left third: it grows from its top-left corner (10, 10).
  // Columns 43, 43 and 100 wide; rows from y 42, 28 high, the body to y 160.
  table->position = Vector2{10, 10};
  table->size = Vector2{200, 150};
  table->rows.resize(6);
  const auto screen = [](float x, float y) { return Vector2{(x - 10) * 1.5f + 10, (y - 10) * 1.5f + 10}; };
  Draw(screen(146, 26), true);  // the header of column 2, drawn at (214, 34)
  EXPECT_EQ(sorts, (std::vector<int64_t>{2}));
  Draw(screen(100, 42 + 28 * 2 + 14), true);  // row 2, drawn at y 163
  EXPECT_EQ(table->selectedRow, 2);
  EXPECT_EQ(rows, (std::vector<int64_t>{2}));
  Draw(screen(100, 42 + 28 * 1 + 14));  // the hovered row is lit where it is drawn
  EXPECT_TRUE(Near(At(screen(100, 42 + 28 + 14).x, screen(100, 42 + 28 + 14).y), Color{36, 42, 58, 255}));
}

TEST_F(ListGlTest, RowsAreHitInALetterboxedView) {
  auto* list = MakeList(Vector2{20, 20});  // rows at y 26 + 24 i
  // The game's 640 x 400 shown at half size from (200, 100) of the window.
  game->uiTestInputEnabled = false;
  game->viewportCanvasRect = Rectangle{200, 100, 320, 200};
  const Vector2 raw{200 + 100 / 2.0f, 100 + (26 + 24 * 2 + 12) / 2.0f};  // game (100, 86): row 2
  SetMousePosition((int)raw.x, (int)raw.y);
  ASSERT_EQ(GetMousePosition().x, raw.x);
  list->selectedIndex = -1;
  Draw();
  const Color hover{32, 38, 52, 255};
  EXPECT_TRUE(Near(At(200, 26 + 24 * 2 + 12), hover));
  for (int row : {0, 1, 3}) EXPECT_FALSE(Near(At(200, 26 + 24 * row + 12), hover)) << row;
}

TEST_F(WidgetsGlTest, TheTooltipIsCentredUnderTheScaledPointer) {
  game->access.uiScale = 1.5f;
  auto* bar = Make<UIToolbarNode>("UIToolbarNode", Vector2{0, 0});
  bar->size = Vector2{200, 42};  // grows from (0, 0); buttons at x 8, 46, 84 and y 5, 34 x 32
  for (int64_t id : {1, 2, 3}) bar->items.push_back(ToolbarItem{.id = id, .tooltip = "Tip"});
  const Vector2 pointer{101 * 1.5f, 20 * 1.5f};  // over button 3
  Draw(pointer);
  EXPECT_EQ(bar->hoveredItemId, 3);
  // The tooltip box runs from y 55 (drawn at 82.5), centred under the pointer.
  EXPECT_TRUE(Near(At(pointer.x, 90), Color{18, 20, 26, 255}));
}

}  // namespace
