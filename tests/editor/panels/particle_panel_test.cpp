// The Particles tab on a headless GUI: the hint without an emitter, restart
// and preview, and the gradient editor's stops (add, remove, drag, reset)
// with their undo steps.

#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>

#include "editor/panels/particle_panel.h"
#include "editor/scene/viewport.h"
#include "engine/core/node_registry.h"
#include "engine/render/particle_emitter_node.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

// Fixture with one selected ParticleEmitterNode named Sparks and a plain node beside it, so tests
// can switch between an emitter and a node without one; `pp` and `particlePreview` are reset on
// each setup so a stop selected or dragged in another test does not carry over.
class ParticlePanel : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    node = Node_As<ParticleEmitterNode>(Node_CreateByTypeName(&scene, "ParticleEmitterNode", nullptr));
    ASSERT_NE(node, nullptr);
    Node_SetName(node, "Sparks");
    // The node without an emitter, used to check that only the hint is drawn.
    plain = Add("Plain");
    Flush();
    Select(node);
    pp = Particle_Panel_State{};
    // Preview starts on, so the toggle test knows that its first click turns it off.
    particlePreview = true;
  }
  // Sets both the single selection and the selection list, so the panel sees the node whichever
  // one it reads.
  void Select(Node* n) {
    state.selected = n;
    state.selection = {n};
  }
  // A fixed 900 by 700 window at the origin, so the rects that Drive_Find reports are where the
  // headless GUI's mouse events land.
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(900, 700));
    ImGui::Begin("Particles");
    ParticlePanel_Render(&state);
    ImGui::End();
  }
  // The Color tab with the gradient on and `stops` evenly spread stops.
  void GradientWith(Gui_Headless* gui, int stops) {
    // Needs at least two stops, since the spacing divides by stops - 1; for 3 stops the positions
    // are 0, 0.5 and 1 with red 0, 30 and 60.
    ColorRamp& ramp = node->emitter.colorRamp;
    node->emitter.useColorRamp = true;
    ramp.count = stops;
    for (int i = 0; i < stops; ++i)
      ramp.stops[i] = ColorStop{float(i) / float(stops - 1), Color{(unsigned char)(i * 30), 0, 0, 255}};
    gui->frame(draw);
    gui->frame(draw);  // a tab bar lays its tabs out in the frame after their first
    // The stop and gradient ids exist only once the Color tab is open.
    ASSERT_TRUE(gui->click("particles.tab:color", draw));
  }
  // Each undoable edit adds one entry, so tests compare this count against the number of edits
  // they expect.
  size_t Undos() const { return state.history.undoStack.size(); }
  // Centre of the rect recorded under `id` in the last drawn frame, or (-1, -1) when nothing with
  // that id was drawn.
  ImVec2 Centre(const char* id) const {
    const Drive_Rect* r = Drive_Find(id);
    return r ? ImVec2((r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2) : ImVec2(-1, -1);
  }

  ParticleEmitterNode* node = nullptr;
  Node* plain = nullptr;
  // Passed to both gui.frame and gui.click, which redraw the panel for each frame they run.
  std::function<void()> draw = [this] { Draw(); };
};

// With the plain node selected, neither the preview button nor any tab is drawn; with the emitter
// selected, all eight ids appear.
TEST_F(ParticlePanel, WithoutAnEmitterOnlyTheHintIsShown) {
  Gui_Headless gui(900, 700);
  Select(plain);
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("particles.preview"), nullptr);
  EXPECT_EQ(Drive_Find("particles.tab:emission"), nullptr);
  Select(node);
  gui.frame(draw);
  for (const char* id : {"particles.preview", "particles.restart", "particles.tab:emission", "particles.tab:shape",
                         "particles.tab:motion", "particles.tab:size", "particles.tab:color",
                         "particles.tab:collision"})
    EXPECT_NE(Drive_Find(id), nullptr) << id;
}

TEST_F(ParticlePanel, RestartKillsEveryParticleAndPreviewToggles) {
  // Puts the emitter mid-cycle with six live particles, emission off and nonzero counters, so
  // Restart has something to clear in every field checked below.
  ParticleEmitter& e = node->emitter;
  e.particles.resize(6);
  for (Particle& p : e.particles) p.alive = true;
  e.emitting = false;
  e.cycleStarted = true;
  e.lifetimer = 2;
  e.timer = 1;
  e.emittedInCycle = 5;
  Gui_Headless gui(900, 700);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("particles.restart", draw));
  for (const Particle& p : e.particles) EXPECT_FALSE(p.alive);
  EXPECT_TRUE(e.emitting);
  EXPECT_FALSE(e.cycleStarted);
  EXPECT_EQ(e.lifetimer, 0);
  EXPECT_EQ(e.timer, 0);
  EXPECT_EQ(e.emittedInCycle, 0);
  ASSERT_TRUE(gui.click("particles.preview", draw));
  EXPECT_FALSE(particlePreview);
  ASSERT_TRUE(gui.click("particles.preview", draw));
  EXPECT_TRUE(particlePreview);
}

// Turning the gradient off directly keeps its three stops; the checkbox turns it back on with the
// same count and records exactly one undo step.
TEST_F(ParticlePanel, GradientSwitchIsOneUndoStepAndKeepsTheStops) {
  Gui_Headless gui(900, 700);
  GradientWith(&gui, 3);
  node->emitter.useColorRamp = false;
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("particles.gradient"), nullptr);
  ASSERT_TRUE(gui.click("particles.use-gradient", draw));
  EXPECT_TRUE(node->emitter.useColorRamp);
  EXPECT_EQ(node->emitter.colorRamp.count, 3);
  EXPECT_NE(Drive_Find("particles.gradient"), nullptr);
  EXPECT_EQ(Undos(), 1u);
}

// With two stops, neither the remove button nor a right-click on a marker lowers the count, and no
// undo step is recorded.
TEST_F(ParticlePanel, TwoStopsRefuseRemovalByButtonAndRightClick) {
  Gui_Headless gui(900, 700);
  GradientWith(&gui, 2);
  ASSERT_TRUE(gui.click("particles.stop-remove", draw));
  const ImVec2 p = Centre("particles.stop:1");
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(p.x - 3, p.y);  // the last stop's marker sits on the row's right edge
  gui.frame(draw);
  // The press and the release each get their own frame, so ImGui sees a complete right-click.
  io.AddMouseButtonEvent(1, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, false);
  gui.frame(draw);
  EXPECT_EQ(node->emitter.colorRamp.count, 2);
  EXPECT_EQ(Undos(), 0u);
  // With three, the button removes the selected one.
  GradientWith(&gui, 3);
  // The last of three is selected; after it is removed, the selection moves to the new last stop,
  // index 1.
  pp.selectedStop = 2;
  ASSERT_TRUE(gui.click("particles.stop-remove", draw));
  EXPECT_EQ(node->emitter.colorRamp.count, 2);
  EXPECT_EQ(pp.selectedStop, 1);
  EXPECT_EQ(Undos(), 1u);
}

TEST_F(ParticlePanel, DoubleClickAddsAStopUnlessTheRampIsFull) {
  // Three stops leaves room for one more; eight is taken as full, since the count stays at 8 and
  // no undo step is added.
  for (int stops : {3, 8}) {
    Gui_Headless gui(900, 700);
    GradientWith(&gui, stops);
    const size_t before = Undos();
    const Drive_Rect* bar = Drive_Find("particles.gradient");
    ASSERT_NE(bar, nullptr);
    ImGuiIO& io = ImGui::GetIO();
    // A quarter of the bar's width, at its vertical middle, is position 0.25 on the ramp.
    io.AddMousePosEvent(bar->min.x + (bar->max.x - bar->min.x) * 0.25f, (bar->min.y + bar->max.y) / 2);
    gui.frame(draw);
    // Two press and release pairs in quick frames make a double click.
    for (int click = 0; click < 2; ++click) {
      io.AddMouseButtonEvent(0, true);
      gui.frame(draw);
      io.AddMouseButtonEvent(0, false);
      gui.frame(draw);
    }
    const ColorRamp& ramp = node->emitter.colorRamp;
    if (stops == 8) {
      EXPECT_EQ(ramp.count, 8);
      EXPECT_EQ(Undos(), before);
    } else {
      ASSERT_EQ(ramp.count, 4);
      EXPECT_EQ(pp.selectedStop, 1);  // sorted between 0 and 0.5
      EXPECT_NEAR(ramp.stops[1].position, 0.25f, 0.01f);
      EXPECT_EQ(Undos(), before + 1);
    }
  }
}

// Stop 0 (red 0, position 0) is dragged to 0.75, past the stop at 0.5, so the order becomes red
// 30, red 0, red 60, and the dragged stop ends at index 1.
TEST_F(ParticlePanel, DraggingAStopPastItsNeighbourResortsAndKeepsItSelected) {
  Gui_Headless gui(900, 700);
  GradientWith(&gui, 3);  // red 0, 30, 60 at 0, 0.5, 1
  const ImVec2 from = Centre("particles.stop:0");
  const Drive_Rect* found = Drive_Find("particles.gradient");
  ASSERT_NE(found, nullptr);
  const Drive_Rect barRect = *found;  // each frame rebuilds the list it points into
  const Drive_Rect* bar = &barRect;
  ImGuiIO& io = ImGui::GetIO();
  // Hover, press, move and release each take a frame, so the drag starts on the marker and ends at
  // the new position.
  io.AddMousePosEvent(from.x, from.y);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, true);
  gui.frame(draw);
  io.AddMousePosEvent(bar->min.x + (bar->max.x - bar->min.x) * 0.75f, from.y);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, false);
  gui.frame(draw);
  const ColorRamp& ramp = node->emitter.colorRamp;
  EXPECT_EQ(ramp.stops[1].color.r, 0);  // the dragged stop, now second
  EXPECT_NEAR(ramp.stops[1].position, 0.75f, 0.01f);
  EXPECT_EQ(pp.selectedStop, 1);
  EXPECT_EQ(pp.dragStop, -1);
  EXPECT_EQ(Undos(), 1u);
}

// From five stops with the last one selected, Reset leaves three stops at 0 and 0.5 plus a fully
// transparent last stop, selects the first, and records one undo step.
TEST_F(ParticlePanel, ResetGivesThreeStopsAndSelectsTheFirst) {
  Gui_Headless gui(900, 700);
  GradientWith(&gui, 5);
  pp.selectedStop = 4;
  ASSERT_TRUE(gui.click("particles.gradient-reset", draw));
  const ColorRamp& ramp = node->emitter.colorRamp;
  ASSERT_EQ(ramp.count, 3);
  EXPECT_EQ(pp.selectedStop, 0);
  EXPECT_EQ(ramp.stops[0].position, 0);
  EXPECT_EQ(ramp.stops[1].position, 0.5f);
  EXPECT_EQ(ramp.stops[2].color.a, 0);
  EXPECT_EQ(Undos(), 1u);
}

}  // namespace
