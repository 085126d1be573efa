// The XY plot's hover readout and the volume meter's peak and clip memory,
// without a window; the meter's levels from a mixer bus.

#include <cmath>
#include <vector>

#include "engine/audio/mixer.h"
#include "engine/widgets/ui_volume_meter_node.h"
#include "engine/widgets/ui_xy_plot_node.h"
#include "tests/engine/widgets/widget_input_support.h"

namespace {

class XYPlotTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    plot = Add<UIXYPlotNode>("UIXYPlotNode");
    plot->position = Vector2{20, 10};  // 380 x 180: area (58, 34) 332 x 136
  }
  void Hover(Vector2 p) {
    Pointer(p);
    game->uiMouseConsumed = false;
    UIXYPlotNode_Update(plot, ctx, 0.016f);
  }
  UIXYPlotNode* plot = nullptr;
};

TEST_F(XYPlotTest, ThePlotAreaLeavesRoomForTheTitleAndTheLabels) {
  const Rectangle a = UIXYPlotNode_PlotArea(plot);
  EXPECT_FLOAT_EQ(a.x, 58);
  EXPECT_FLOAT_EQ(a.y, 34);
  EXPECT_FLOAT_EQ(a.width, 332);
  EXPECT_FLOAT_EQ(a.height, 136);
  plot->title = {};  // no title: 6 pixels below the top, 18 taller
  const Rectangle b = UIXYPlotNode_PlotArea(plot);
  EXPECT_FLOAT_EQ(b.y, 16);
  EXPECT_FLOAT_EQ(b.height, 154);
  plot->size = Vector2{10, 10};  // the area keeps its minimum size
  const Rectangle c = UIXYPlotNode_PlotArea(plot);
  EXPECT_FLOAT_EQ(c.width, 40);
  EXPECT_FLOAT_EQ(c.height, 30);
}

TEST_F(XYPlotTest, HoverReportsTheDataPositionInsideTheAreaOnly) {
  struct Case {
    Vector2 p;
    bool hovered;
    Vector2 data;  // expected when hovered
  };
  const Case cases[] = {
      {{58, 34}, true, {0, 1.5f}},            // the top-left corner, edges inclusive
      {{390, 170}, true, {10, -1.5f}},        // the bottom-right corner
      {{58 + 83, 34 + 68}, true, {2.5f, 0}},  // a quarter across, half down
      {{100, 20}, false, {}},                 // the title band
      {{40, 100}, false, {}},                 // the label margin
  };
  for (const Case& c : cases) {
    plot->hoveredDataPos = Vector2{-7, -7};
    Hover(c.p);
    EXPECT_EQ(plot->hovered, c.hovered) << c.p.x << "," << c.p.y;
    EXPECT_EQ(game->uiMouseConsumed, c.hovered);
    if (c.hovered) {
      EXPECT_NEAR(plot->hoveredDataPos.x, c.data.x, 1e-4f);
      EXPECT_NEAR(plot->hoveredDataPos.y, c.data.y, 1e-4f);
    } else {
      EXPECT_FLOAT_EQ(plot->hoveredDataPos.x, -7);  // keeps its last value
    }
  }
  plot->xMax = plot->xMin;  // an empty range reads its one value everywhere
  Hover(Vector2{300, 100});
  EXPECT_FLOAT_EQ(plot->hoveredDataPos.x, 0);
}

TEST_F(XYPlotTest, AnOpenDropDownListAboveThePlotTakesThePointer) {
  auto* dropdown = OpenDropdown(Vector2{58, 10}, 3);  // its list: (58, 34) 200 x 76
  Hover(Vector2{300, 100});  // beside the list
  EXPECT_TRUE(plot->hovered);
  const Vector2 kept = plot->hoveredDataPos;
  Hover(Vector2{100, 60});  // over the list
  EXPECT_FALSE(plot->hovered);
  EXPECT_FALSE(game->uiMouseConsumed);
  EXPECT_FLOAT_EQ(plot->hoveredDataPos.x, kept.x);
  dropdown->isOpen = false;  // a closed list takes nothing
  Hover(Vector2{100, 60});
  EXPECT_TRUE(plot->hovered);
}

class VolumeMeterTest : public WidgetInputTest {
 protected:
  void SetUp() override {
    WidgetInputTest::SetUp();
    meter = Add<UIVolumeMeterNode>("UIVolumeMeterNode");
  }
  void Age(float dt) { UIVolumeMeterNode_Update(meter, ctx, dt); }
  UIVolumeMeterNode* meter = nullptr;
};

TEST_F(VolumeMeterTest, AHeldPeakStaysItsHoldTimeThenFalls) {
  VolumeMeterState& st = meter->state;
  st.peakL = 0.5f;
  st.peakHoldTimerL = 1.2f;
  st.peakR = 0.3f;  // no hold left: falls at once
  Age(1.0f);
  EXPECT_FLOAT_EQ(st.peakL, 0.5f);
  EXPECT_FLOAT_EQ(st.peakR, 0);  // 0.3 - 0.45, held at 0
  Age(0.4f);  // the hold runs out in this step
  EXPECT_FLOAT_EQ(st.peakL, 0.5f);
  Age(0.5f);
  EXPECT_NEAR(st.peakL, 0.5f - 0.225f, 1e-6f);
  Age(0);  // no frame time ages by 0.016 s
  EXPECT_NEAR(st.peakL, 0.5f - 0.225f - 0.45f * 0.016f, 1e-6f);
}

TEST_F(VolumeMeterTest, AClipLampGoesOutWhenItsHoldRunsOut) {
  VolumeMeterState& st = meter->state;
  st.clipL = true;  // no hold time: out on the next update
  st.clipR = true;
  st.clipHoldTimerR = 0.5f;
  Age(0.1f);
  EXPECT_FALSE(st.clipL);
  EXPECT_TRUE(st.clipR);
  Age(0.4f);
  EXPECT_FALSE(st.clipR);
  meter->enabled = false;  // a disabled meter keeps its memory
  st.peakL = 0.4f;
  Age(1);
  EXPECT_FLOAT_EQ(st.peakL, 0.4f);
}

TEST_F(VolumeMeterTest, LevelsArePlacedOnTheRangeAndNeverDivideIntoNaN) {
  struct Case {
    float minDb, maxDb, level, fraction;
  };
  const Case cases[] = {{-60, 3, -60, 0}, {-60, 3, 3, 1},     {-60, 3, -90, 0},  {-60, 3, 12, 1},
                        {-60, 3, 0, 60.0f / 63}, {-20, -20, -20, 0}, {-20, -20, -10, 1}};
  for (const Case& c : cases) {
    meter->minDb = c.minDb;
    meter->maxDb = c.maxDb;
    EXPECT_NEAR(UIVolumeMeterNode_Fraction(meter, c.level), c.fraction, 1e-6f) << c.level;
  }
}

TEST_F(VolumeMeterTest, ReadsTheChannelPeaksOfAMixerBus) {
  Mixer_Shutdown();
  Mixer_Init();
  const int sfx = Mixer_FindBus("SFX");
  std::vector<float> sound;
  for (int i = 0; i < 4096; ++i) {
    sound.push_back(0.5f);
    sound.push_back(0.1f);
  }
  ASSERT_NE(Mixer_PlaySound(sound, sfx, nullptr, 1, 0, 1).gen, 0);
  std::vector<float> out(2048);
  mixer_callback(out.data(), 1024);
  ASSERT_TRUE(UIVolumeMeterNode_ReadBus(meter, sfx));
  EXPECT_NEAR(meter->levelL, -6.02f, 0.01f);
  EXPECT_NEAR(meter->levelR, -20, 0.01f);
  const int music = Mixer_FindBus("Music");  // silent: -100 dB, still two channels
  ASSERT_TRUE(UIVolumeMeterNode_ReadBus(meter, music));
  EXPECT_FLOAT_EQ(meter->levelR, -100);
  EXPECT_FALSE(UIVolumeMeterNode_ReadBus(meter, 63));
  Mixer_Shutdown();
}

}  // namespace
