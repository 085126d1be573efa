// The Animation tab on a headless GUI: the animation list (new, rename,
// delete) with its undo steps, frame deletion moving the range, preview
// playback on a stepped clock with the scene put back, keys on property and
// method tracks, and the key curve editor's drag.

#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/panels/animation_panel.h"
#include "editor/panels/bottom_panel.h"
#include "editor/scene/scene_tabs.h"
#include "engine/base/ticker.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/scene_files/scene_file.h"
#include "engine/script/script_manager.h"
#include "engine/sprites/animation_tracks.h"
#include "engine/sprites/state_machine_node.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/scene_state_fixture.h"
#include "tests/test_dirs.h"

namespace {

int64_t clockNow = 1'000'000'000;
int64_t stepped_clock() { return clockNow; }

class AnimationPanel : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    player = Node_As<AnimationPlayerNode>(Node_CreateByTypeName(&scene, "AnimationPlayerNode", nullptr));
    ASSERT_NE(player, nullptr);
    Node_SetName(player, "Hero");
    plain = Add("Plain");
    Flush();
    Select(player);
    ResetPanel();
    clockNow = 1'000'000'000;
    Time_SetClock(stepped_clock);
  }
  void TearDown() override {
    ResetPanel();
    Time_SetClock(nullptr);
    SceneStateTest::TearDown();
  }
  static void ResetPanel() {
    AnimationPanel_Shutdown();
    animPanel = Anim_Panel_State{};
    keyMenu = Key_Menu{};
    curveEdit = Curve_Edit_Request{};
    onion = Onion_Settings{};
    Frame_ClipClear(&frameClip);
  }
  void Select(Node* n) {
    state.selected = n;
    state.selection = {n};
  }
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1200, 600));
    ImGui::Begin("Animation");
    AnimationPanel_Render(&state);
    ImGui::End();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Animation* a : player->animations) names.emplace_back(a->name);
    return names;
  }
  // A frame-list animation of `frames` frames (paths only: no textures load here).
  FrameAnimation* Frames(const char* name, int frames, bool loop = true) {
    std::vector<std::string> paths;
    for (int i = 0; i < frames; ++i) paths.push_back("textures/f" + std::to_string(i) + ".png");
    std::vector<std::string_view> views(paths.begin(), paths.end());
    return AnimationPlayerNode_AddFrameAnimation(player, nullptr, name, views, loop);
  }
  size_t Undos() const { return state.history.undoStack.size(); }
  std::string LastUndo() const { return state.history.undoStack.empty() ? "" : state.history.undoStack.back().label; }
  ImVec2 Centre(const char* id) const {
    const Drive_Rect* r = Drive_Find(id);
    return r ? ImVec2((r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2) : ImVec2(-1, -1);
  }
  void Step(double seconds) { clockNow += int64_t(seconds * 1e9); }

  AnimationPlayerNode* player = nullptr;
  Node* plain = nullptr;
  std::function<void()> draw = [this] { Draw(); };
};

TEST_F(AnimationPanel, WithoutAPlayerOnlyTheHintIsShown) {
  Gui_Headless gui(1200, 600);
  Select(plain);
  gui.frame(draw);
  EXPECT_EQ(Drive_Find("anim.new"), nullptr);
  Select(player);
  gui.frame(draw);
  EXPECT_NE(Drive_Find("anim.new"), nullptr);
  EXPECT_EQ(Drive_Find("anim.play"), nullptr);  // no animation yet
}

// New animations get unique names, also after a deletion left a gap.
TEST_F(AnimationPanel, NewAnimationNamesStayUnique) {
  Gui_Headless gui(1200, 600);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.new", draw));
  EXPECT_EQ(Names(), (std::vector<std::string>{"anim_1"}));
  EXPECT_EQ(player->animationIndex, 0);
  EXPECT_EQ(LastUndo(), "New animation");
  ASSERT_TRUE(gui.click("anim.new", draw));
  EXPECT_EQ(Names(), (std::vector<std::string>{"anim_1", "anim_2"}));
  // Deleting the first leaves one animation, so the next count is taken.
  player->animationIndex = 0;
  ASSERT_TRUE(gui.click("anim.delete-animation", draw));
  EXPECT_EQ(Names(), (std::vector<std::string>{"anim_2"}));
  EXPECT_EQ(LastUndo(), "Delete animation");
  EXPECT_EQ(LastLog(), "Deleted animation anim_1");
  ASSERT_TRUE(gui.click("anim.new", draw));
  ASSERT_EQ(player->animations.size(), 2u);
  EXPECT_NE(Names()[0], Names()[1]);
}

TEST_F(AnimationPanel, DeletingTheLastAnimationShowsTheHint) {
  Gui_Headless gui(1200, 600);
  Frames("walk", 3);
  player->defaultAnimation = player->animations[0]->name;
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.delete-animation", draw));
  EXPECT_TRUE(player->animations.empty());
  EXPECT_EQ(player->animationIndex, 0);
  EXPECT_EQ(player->currentFrame, 0);
  EXPECT_TRUE(player->defaultAnimation.empty());
  EXPECT_EQ(Drive_Find("anim.rename"), nullptr);
}

// Renaming: a taken name warns and keeps the popup; a free one renames the
// states that play the animation.
TEST_F(AnimationPanel, RenameRefusesATakenNameAndFollowsStates) {
  Gui_Headless gui(1200, 600);
  Frames("idle", 2);
  Frames("run", 2);
  auto* machine = Node_As<StateMachineNode>(Node_CreateByTypeName(&scene, "StateMachineNode", nullptr));
  ASSERT_NE(machine, nullptr);
  Flush();
  machine->playerNode = player;
  StateMachine_AddState(machine, "resting", "idle");
  StateMachine_AddState(machine, "running", "run");
  AnimationPlayerNode_SetAnimationIndex(player, 0);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.rename", draw));
  ASSERT_NE(Drive_Find("anim.rename-field"), nullptr);
  // The field has the keyboard with its text selected: typing replaces it.
  ImGui::GetIO().AddInputCharactersUTF8(" run ");
  gui.frame(draw);
  const size_t undos = Undos();
  ASSERT_TRUE(gui.click("anim.rename-ok", draw));
  EXPECT_EQ(LastLog(), "There is already an animation named \"run\"");
  EXPECT_NE(Drive_Find("anim.rename-field"), nullptr);  // the popup stays
  EXPECT_EQ(Undos(), undos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"idle", "run"}));

  ASSERT_TRUE(gui.click("anim.rename-field", draw));
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_A, true);
  gui.frame(draw);
  ImGui::GetIO().AddKeyEvent(ImGuiKey_A, false);
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
  ImGui::GetIO().AddInputCharactersUTF8("rest");
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.rename-ok", draw));
  EXPECT_EQ(Names(), (std::vector<std::string>{"rest", "run"}));
  EXPECT_EQ(LastUndo(), "Rename animation");
  EXPECT_EQ(machine->states[0].animation, "rest");
  EXPECT_EQ(machine->states[1].animation, "run");
  EXPECT_EQ(Drive_Find("anim.rename-field"), nullptr);
}

// Frame deletion moves the played range with the frames before it.
TEST_F(AnimationPanel, DeletingAFrameBeforeTheRangeMovesIt) {
  FrameAnimation* walk = Frames("walk", 8);
  walk->startFrame = 2;
  walk->endFrame = 5;
  struct Case {
    std::vector<int64_t> frames;
    int64_t start, end;
  };
  const Case cases[] = {{{0}, 1, 4}, {{7}, 2, 5}, {{3, 3, -1}, 2, 4}};
  for (const Case& c : cases) {
    FrameAnimation* a = Frames("case", 8);
    a->startFrame = 2;
    a->endFrame = 5;
    frames_delete(&state, player, a, c.frames);
    EXPECT_EQ(a->startFrame, c.start) << c.frames[0];
    EXPECT_EQ(a->endFrame, c.end) << c.frames[0];
    EXPECT_EQ(LastUndo(), "Delete frames");
  }
  frames_delete(&state, player, walk, {0, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(walk->startFrame, 0);
  EXPECT_EQ(walk->endFrame, 0);
}

// A property track on the player's position from (0, 0) at frame 0 to
// (80, 0) at frame 8.
Property_Track* PositionTrack(AnimationPlayerNode* player, Animation* animation) {
  Property_Track* track = Animation_AddTrack(player, animation, "", "position");
  const float a[4] = {0, 0, 0, 0}, b[4] = {80, 0, 0, 0};
  Track_SetKey(track, 0, a);
  Track_SetKey(track, 8, b);
  return track;
}

TEST_F(AnimationPanel, PlayPauseThenAnotherNodePutsTheValuesBack) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* walk = Frames("walk", 9);
  walk->fps = 10;
  PositionTrack(player, walk);
  player->position = Vector2{5, 7};
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.play", draw));
  EXPECT_TRUE(animPanel.playing);
  Step(0.4);  // four frames at 10 per second
  gui.frame(draw);
  EXPECT_NE(player->position.x, 5);
  ASSERT_TRUE(gui.click("anim.play", draw));  // pause
  EXPECT_FALSE(animPanel.playing);
  EXPECT_NE(player->position.x, 5);  // pausing keeps the frame reached
  Select(plain);
  gui.frame(draw);
  EXPECT_EQ(player->position.x, 5);
  EXPECT_EQ(player->position.y, 7);
  EXPECT_EQ(player->currentFrame, walk->startFrame);
  EXPECT_TRUE(animPanel.saved.empty());
}

TEST_F(AnimationPanel, ANonLoopingAnimationStopsOnItsLastFrame) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* once = Frames("once", 6, false);
  once->fps = 10;
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.play", draw));
  Step(5.0);
  gui.frame(draw);
  EXPECT_FALSE(animPanel.playing);
  EXPECT_EQ(animPanel.shown, 5);
  EXPECT_EQ(player->currentFrame, 5);
}

// A stall of many lengths, with the player's and the animation's reverse
// differing, leaves the frame inside the played range.
TEST_F(AnimationPanel, ALongStallKeepsTheFrameInsideTheRange) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* loop = Frames("loop", 8);
  loop->startFrame = 2;
  loop->endFrame = 5;
  loop->fps = 10;
  player->reverse = true;
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.play", draw));
  const int64_t L = Animation_Length(loop);
  for (double stall : {10.0 * double(L) / 10, 10.0 * double(L) / 10 + 0.35, 123.45}) {
    Step(stall);
    gui.frame(draw);
    EXPECT_TRUE(animPanel.playing);
    EXPECT_GE(player->currentFrame, loop->startFrame) << stall;
    EXPECT_LE(player->currentFrame, loop->endFrame) << stall;
    EXPECT_GE(animPanel.shown, 0);
    EXPECT_LT(animPanel.shown, L);
  }
  for (float playhead : {-3.0f, 40.0f * float(L), 1e30f}) {
    for (bool mirrored : {false, true}) {
      const int64_t shown = playback_shown_frame(playhead, L, mirrored);
      EXPECT_GE(shown, 0) << playhead;
      EXPECT_LT(shown, L) << playhead;
    }
  }
  EXPECT_EQ(playback_shown_frame(2.5f, 4, true), 1);
  EXPECT_EQ(playback_shown_frame(2.5f, 4, false), 2);
}

// A track's node deleted while the preview runs is skipped on restore; the
// others still get their values back.
TEST_F(AnimationPanel, ANodeDeletedDuringAPreviewIsSkipped) {
  Gui_Headless gui(1200, 600);
  Node* child = Add("Blade", player);
  Flush();
  FrameAnimation* swing = Frames("swing", 9);
  swing->fps = 10;
  PositionTrack(player, swing);
  Property_Track* blade = Animation_AddTrack(player, swing, "Blade", "rotation");
  const float a[4] = {0}, b[4] = {90};
  Track_SetKey(blade, 0, a);
  Track_SetKey(blade, 8, b);
  player->position = Vector2{3, 4};
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.play", draw));
  Step(0.3);
  gui.frame(draw);
  ASSERT_EQ(animPanel.saved.size(), 2u);
  SceneRemoveNode(&scene, child);
  Flush();
  Step(0.2);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.stop", draw));
  EXPECT_FALSE(animPanel.playing);
  EXPECT_EQ(player->position.x, 3);
  EXPECT_TRUE(animPanel.saved.empty());
}

// Keying twice at one playhead keeps one key holding the second value.
TEST_F(AnimationPanel, KeyingTwiceAtOnePlayheadKeepsOneKey) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* walk = Frames("walk", 6);
  Property_Track* track = Animation_AddTrack(player, walk, "", "position");
  player->currentFrame = 2;
  player->position = Vector2{10, 1};
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.key:position", draw));
  ASSERT_EQ(track->keys.size(), 1u);
  EXPECT_EQ(LastUndo(), "Set key");
  player->position = Vector2{20, 2};
  ASSERT_TRUE(gui.click("anim.key:position", draw));
  ASSERT_EQ(track->keys.size(), 1u);
  EXPECT_FLOAT_EQ(track->keys[0].frame, 2);
  EXPECT_FLOAT_EQ(track->keys[0].value[0], 20);
  EXPECT_FLOAT_EQ(track->keys[0].value[1], 2);
}

// A method key after one named "hit" is named "hit"; before it, the default.
TEST_F(AnimationPanel, AMethodKeyTakesTheNameOfTheKeyBefore) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* attack = Frames("attack", 8);
  Property_Track* calls = Animation_AddTrack(player, attack, "", "@call");
  calls->kind = Track_Kind::Method;
  Track_SetEventKey(player, calls, 1, "hit");
  player->currentFrame = 4;
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.key:@call", draw));
  ASSERT_EQ(calls->keys.size(), 2u);
  EXPECT_EQ(calls->keys[1].text, "hit");
  EXPECT_FLOAT_EQ(calls->keys[1].frame, 4);
  EXPECT_EQ(LastUndo(), "Add event key");
  player->currentFrame = 0;
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.key:@call", draw));
  ASSERT_EQ(calls->keys.size(), 3u);
  EXPECT_EQ(calls->keys[0].text, "on_animation_event");
}

// Dragging a curve handle far above the canvas is one undo step and stops at
// the canvas edge.
TEST_F(AnimationPanel, DraggingACurveHandleIsOneUndoStepAndStopsAtTheEdge) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* walk = Frames("walk", 6);
  Property_Track* track = PositionTrack(player, walk);
  track->keys[0].ease = Ease::In_Out_Cubic;
  curveEdit = Curve_Edit_Request{true, 0, 0};
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("anim.curve-canvas"), nullptr);
  const ImVec2 h = Centre("anim.curve-handle:1");
  ASSERT_GT(h.x, 0);
  const size_t undos = Undos();
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(h.x, h.y);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, true);
  gui.frame(draw);
  EXPECT_TRUE(track->keys[0].hasCurve);
  EXPECT_NEAR(track->keys[0].curve[0], 0.42f, 0.01f);  // the ease's own points first
  EXPECT_FLOAT_EQ(track->keys[0].curve[3], 1.0f);
  for (float dy : {-40.0f, -200.0f, -2000.0f}) {
    io.AddMousePosEvent(h.x + 10, h.y + dy);
    gui.frame(draw);
  }
  io.AddMouseButtonEvent(0, false);
  gui.frame(draw);
  EXPECT_EQ(Undos(), undos + 1);
  EXPECT_EQ(LastUndo(), "Key curve");
  EXPECT_FLOAT_EQ(track->keys[0].curve[1], 1.22727273f);
  EXPECT_NEAR(track->keys[0].curve[0], 0.42f + 10.0f / 220.0f, 0.01f);
  // A press away from both handles changes nothing.
  const ImVec2 canvas = Centre("anim.curve-canvas");
  io.AddMousePosEvent(canvas.x + 100, canvas.y + 150);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, false);
  gui.frame(draw);
  EXPECT_EQ(Undos(), undos + 1);
}

TEST_F(AnimationPanel, CurvePresetsAndUseEasingKeepTheNumbers) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* walk = Frames("walk", 6);
  Property_Track* track = PositionTrack(player, walk);
  curveEdit = Curve_Edit_Request{true, 0, 0};
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.curve-preset:Back Out", draw));
  EXPECT_TRUE(track->keys[0].hasCurve);
  EXPECT_FLOAT_EQ(track->keys[0].curve[1], 1.56f);
  ASSERT_TRUE(gui.click("anim.curve-clear", draw));
  EXPECT_FALSE(track->keys[0].hasCurve);
  EXPECT_FLOAT_EQ(track->keys[0].curve[1], 1.56f);
}

// Opened near the bottom of the display, the curve popup stays on screen
// when a preset makes it grow, so "Use Easing" can be clicked.
TEST_F(AnimationPanel, CurvePopupGrowingNearTheBottomStaysOnScreen) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* walk = Frames("walk", 6);
  Property_Track* track = PositionTrack(player, walk);
  ImGui::GetIO().AddMousePosEvent(600, 590);
  curveEdit = Curve_Edit_Request{true, 0, 0};
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.curve-preset:Ease In", draw));
  ASSERT_TRUE(track->keys[0].hasCurve);
  gui.frame(draw);
  gui.frame(draw);
  const Drive_Rect* clear = Drive_Find("anim.curve-clear");
  ASSERT_NE(clear, nullptr);
  EXPECT_LE(clear->max.y, 600.0f);
  ASSERT_TRUE(gui.click("anim.curve-clear", draw));
  EXPECT_FALSE(track->keys[0].hasCurve);
}

// The Add Track popup: a node of the tree, then one of its properties makes a
// track keyed at the playhead; "Call Script Methods" twice makes one track.
TEST_F(AnimationPanel, AddTrackKeysThePickedPropertyOnce) {
  Gui_Headless gui(1200, 600);
  Node* blade = Add("Blade", player);
  Flush();
  blade->position = Vector2{12, 34};
  FrameAnimation* swing = Frames("swing", 6);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.add-track", draw));
  ASSERT_TRUE(gui.click("anim.track-node:Blade", draw));
  ASSERT_TRUE(gui.click("anim.track-prop:position", draw));
  ASSERT_EQ(swing->tracks.size(), 1u);
  EXPECT_EQ(swing->tracks[0].target, "Blade");
  EXPECT_EQ(LastUndo(), "Add track");
  ASSERT_EQ(swing->tracks[0].keys.size(), 1u);
  EXPECT_FLOAT_EQ(swing->tracks[0].keys[0].value[1], 34);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(gui.click("anim.add-track", draw));
    ASSERT_TRUE(gui.click("anim.track-methods", draw));
  }
  ASSERT_EQ(swing->tracks.size(), 2u);
  EXPECT_EQ(swing->tracks[1].target, ".");
  EXPECT_EQ(swing->tracks[1].kind, Track_Kind::Method);
}

// Removing a track puts the previewed values back first.
TEST_F(AnimationPanel, RemovingATrackRestoresThePreview) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* walk = Frames("walk", 9);
  walk->fps = 10;
  PositionTrack(player, walk);
  player->position = Vector2{5, 7};
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.play", draw));
  Step(0.3);
  gui.frame(draw);
  ASSERT_NE(player->position.x, 5);
  ASSERT_TRUE(gui.click("anim.remove-track:position", draw));
  EXPECT_TRUE(walk->tracks.empty());
  EXPECT_EQ(LastUndo(), "Remove track");
  EXPECT_EQ(player->position.x, 5);
  EXPECT_FALSE(animPanel.playing);
}

TEST_F(AnimationPanel, FrameSelectionFollowsShiftAndCtrl) {
  struct Click {
    int64_t frame;
    bool shift, toggle;
    std::vector<int64_t> selection;
    int64_t anchor;
  };
  const Click clicks[] = {
      {4, true, false, {4}, 4},          // Shift with nothing selected: a plain click
      {1, true, false, {1, 2, 3, 4}, 4},  // the span from the anchor, ascending
      {2, false, true, {1, 3, 4}, 4},     // Ctrl on a selected frame: off, anchor kept
      {6, false, true, {1, 3, 4, 6}, 6},  // Ctrl on another: added, new anchor
      {0, false, false, {0}, 0},
  };
  for (const Click& c : clicks) {
    frame_select(c.frame, c.shift, c.toggle);
    EXPECT_EQ(animPanel.selection, c.selection) << c.frame;
    EXPECT_EQ(animPanel.anchor, c.anchor) << c.frame;
  }
}

// With the timeline focused, Ctrl+C, Ctrl+V and Delete act on the frames.
TEST_F(AnimationPanel, ShortcutsCopyPasteAndDeleteFrames) {
  Gui_Headless gui(1200, 600);
  SpriteSheetAnimation* sheet = AnimationPlayerNode_AddSheetAnimation(player, nullptr, "sheet", "", 4, 1, 0, 3, true);
  ASSERT_NE(sheet, nullptr);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.frame:2", draw));
  EXPECT_EQ(animPanel.selection, (std::vector<int64_t>{1}));
  ImGuiIO& io = ImGui::GetIO();
  const auto chord = [&](ImGuiKey key, bool ctrl) {
    if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, true);
    io.AddKeyEvent(key, true);
    gui.frame(draw);
    io.AddKeyEvent(key, false);
    if (ctrl) io.AddKeyEvent(ImGuiMod_Ctrl, false);
    gui.frame(draw);
  };
  chord(ImGuiKey_C, true);
  EXPECT_EQ(LastLog(), "Copied 1 frame(s)");
  EXPECT_EQ(frameClip.cells, (std::vector<int64_t>{1}));
  chord(ImGuiKey_V, true);
  EXPECT_EQ(LastLog(), "Pasted 1 frame(s)");
  EXPECT_EQ(Animation_SourceCount(sheet), 5);
  EXPECT_EQ(sheet->cells[2], 1);
  EXPECT_EQ(animPanel.selection, (std::vector<int64_t>{2}));
  EXPECT_EQ(sheet->endFrame, 4);
  chord(ImGuiKey_Delete, false);
  EXPECT_EQ(LastLog(), "Deleted 1 frame(s)");
  EXPECT_EQ(Animation_SourceCount(sheet), 4);
  EXPECT_TRUE(animPanel.selection.empty());
  EXPECT_EQ(LastUndo(), "Delete frames");
}

// A click flips the onion skin; a right click opens its settings.
TEST_F(AnimationPanel, OnionToggleAndSettings) {
  Gui_Headless gui(1200, 600);
  Frames("walk", 3);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.onion", draw));
  EXPECT_TRUE(onion.enabled);
  const ImVec2 at = Centre("anim.onion");
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(at.x, at.y);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, false);
  gui.frame(draw);
  gui.frame(draw);
  EXPECT_NE(Drive_Find("anim.onion-before"), nullptr);
  EXPECT_NE(Drive_Find("anim.onion-after"), nullptr);
  EXPECT_TRUE(onion.enabled);
}

TEST_F(AnimationPanel, DuplicateInsertsTheCopyAfterItsSource) {
  Gui_Headless gui(1200, 600);
  Frames("idle", 2);
  Frames("walk", 3);
  AnimationPlayerNode_SetAnimationIndex(player, 0);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.duplicate", draw));
  EXPECT_EQ(Names(), (std::vector<std::string>{"idle", "idle_copy", "walk"}));
  EXPECT_EQ(player->animationIndex, 1);
  EXPECT_EQ(LastUndo(), "Duplicate animation");
  EXPECT_EQ(LastLog(), "Duplicated animation as idle_copy");
}

// Spaces around the same name close the popup without an undo step.
TEST_F(AnimationPanel, RenamingToTheSameNameChangesNothing) {
  Gui_Headless gui(1200, 600);
  Frames("idle", 2);
  gui.frame(draw);
  ASSERT_TRUE(gui.click("anim.rename", draw));
  ImGui::GetIO().AddInputCharactersUTF8("  idle ");
  gui.frame(draw);
  const size_t undos = Undos();
  ASSERT_TRUE(gui.click("anim.rename-ok", draw));
  EXPECT_EQ(Undos(), undos);
  EXPECT_EQ(Names(), (std::vector<std::string>{"idle"}));
  EXPECT_EQ(Drive_Find("anim.rename-field"), nullptr);
}

// A right click on the rate of an animation with its own goes back to the
// player's.
TEST_F(AnimationPanel, RightClickingTheRateUsesThePlayers) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* walk = Frames("walk", 2);
  walk->fps = 24;
  player->fps = 10;
  gui.frame(draw);
  const ImVec2 at = Centre("anim.fps");
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(at.x, at.y);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, false);
  gui.frame(draw);
  EXPECT_EQ(walk->fps, 0);
  EXPECT_EQ(LastUndo(), "Edit FPS");
}

// Past the played range (where only keys reach) the last range frame stays
// shown while the values follow the frame scrubbed to.
TEST_F(AnimationPanel, ScrubbingPastTheRangeKeepsItsLastFrame) {
  FrameAnimation* walk = Frames("walk", 4);
  PositionTrack(player, walk);  // keys to frame 8: the length is 9
  ASSERT_EQ(Animation_Length(walk), 9);
  EXPECT_FLOAT_EQ(scrub(&state, player, walk, 6), 6);
  EXPECT_EQ(player->currentFrame, 3);
  EXPECT_FLOAT_EQ(player->position.x, 60);
  EXPECT_FLOAT_EQ(scrub(&state, player, walk, 40), 8);
  EXPECT_FLOAT_EQ(player->position.x, 80);
  preview_restore(&state);
  EXPECT_EQ(player->currentFrame, 0);
}

// The side preview's own clock: a long frame counts at most 0.25 s, a
// non-looping animation holds its last frame 0.6 s and starts over, and it
// never writes to the scene.
TEST_F(AnimationPanel, SidePreviewHasItsOwnClock) {
  Gui_Headless gui(1200, 600);
  FrameAnimation* once = Frames("once", 10, false);
  once->fps = 10;
  PositionTrack(player, once);
  player->position = Vector2{5, 7};
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("anim.preview"), nullptr);
  const float before = animPanel.previewTime;
  Step(3.0);
  gui.frame(draw);
  EXPECT_NEAR(animPanel.previewTime - before, 2.5f, 1e-3);
  for (int i = 0; i < 3; ++i) {
    Step(0.25);
    gui.frame(draw);
  }
  EXPECT_NEAR(animPanel.previewTime, before + 10, 1e-3);  // on the last frame
  Step(0.25);
  gui.frame(draw);
  EXPECT_GT(animPanel.previewTime, 10);  // held
  Step(0.25);
  gui.frame(draw);
  Step(0.25);
  gui.frame(draw);
  EXPECT_LT(animPanel.previewTime, 1);  // started over
  EXPECT_EQ(player->position.x, 5);
  EXPECT_TRUE(animPanel.saved.empty());
  ASSERT_TRUE(gui.click("anim.preview-toggle", draw));
  EXPECT_EQ(AnimationPanel_PreviewState(), "paused");
}

// The key menu of a method key lists the target script's methods; picking one
// names the key.
TEST_F(AnimationPanel, AMethodKeyPicksFromTheScriptsMethods) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tovek_anim_methods_test";
  std::filesystem::create_directories(dir / "scripts");
  std::ofstream(dir / "scripts/hero.lua") << "local Hero = {}\nfunction Hero:jump(h)\nend\n"
                                             "function Hero.land()\nend\nfunction spawn()\nend\nreturn Hero\n";
  state.projectDir = dir.string();
  ScriptInstance instance;
  instance.modulePath = "scripts/hero.lua";
  player->scriptInstance = &instance;
  EXPECT_EQ(Script_ListMethods(&state, player), (std::vector<std::string>{"jump", "land"}));

  Gui_Headless gui(1200, 600);
  FrameAnimation* attack = Frames("attack", 4);
  Property_Track* calls = Animation_AddTrack(player, attack, "", "@call");
  calls->kind = Track_Kind::Method;
  Track_SetEventKey(player, calls, 0, "on_animation_event");
  gui.frame(draw);
  const ImVec2 key = Centre("anim.keyframe:@call:1");
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(key.x, key.y);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(1, false);
  gui.frame(draw);
  gui.frame(draw);
  ASSERT_NE(Drive_Find("anim.event-method"), nullptr);
  ASSERT_TRUE(gui.click("anim.event-method-pick", draw));
  ASSERT_TRUE(gui.click("pick:land", draw));
  EXPECT_EQ(calls->keys[0].text, "land");
  EXPECT_EQ(LastUndo(), "Event key");
  player->scriptInstance = nullptr;
  std::filesystem::remove_all(dir);
}

}  // namespace

// Saving while a frame is previewed writes the nodes' own values; the preview
// goes on showing its frame.
TEST_F(AnimationPanel, SavingDuringAPreviewWritesTheOwnValues) {
  const std::filesystem::path dir = Test_TempDir("tovek_anim_preview_save_");
  state.projectDir = dir.string();
  scene.filePath = "hero.scene.json";
  FrameAnimation* walk = Frames("walk", 9);
  PositionTrack(player, walk);
  player->position = Vector2{600, 7};
  player->currentFrame = walk->startFrame;
  const std::string own = Scene_SerializeToJSON(&scene);
  scrub(&state, player, walk, 4);
  ASSERT_FLOAT_EQ(player->position.x, 40);
  ASSERT_TRUE(Editor_SaveSceneDocument(&state, &scene));
  EXPECT_EQ(ReadText((dir / "hero.scene.json").string()), own);
  EXPECT_FLOAT_EQ(player->position.x, 40);
  EXPECT_EQ(player->currentFrame, 4);
  preview_restore(&state);
  EXPECT_FLOAT_EQ(player->position.x, 600);
  std::filesystem::remove_all(dir);
}
