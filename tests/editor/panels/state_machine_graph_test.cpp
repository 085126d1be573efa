// The State Machine tab: condition texts, added states' names and places,
// the game's "sm" reply, Break on Enter marks, the "smg-" queries, and the
// canvas and side panel driven on a headless GUI.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <imgui.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "editor/code/code_docs.h"
#include "editor/panels/state_machine_graph.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "engine/base/text_format.h"
#include "engine/core/node_registry.h"
#include "engine/sprites/state_machine_node.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/scene_state_fixture.h"
#include "tests/test_dirs.h"

namespace {

SM_Condition Cond(SM_Op op, const char* param = "", float value = 0) { return SM_Condition{op, param, value}; }

TEST(SmgConditionText, OpsJoinersOrAndTheCut) {
  struct Case {
    std::vector<SM_Condition> conditions;
    const char* expected;
  };
  const Case cases[] = {
      {{}, "always"},
      {{Cond(SM_Op::Is_True, "grounded"), Cond(SM_Op::Is_False, "hurt"), Cond(SM_Op::Trigger, "jump")},
       "grounded, !hurt, jump!"},
      {{Cond(SM_Op::Finished), Cond(SM_Op::Or), Cond(SM_Op::After, "", 1.5f)}, "anim done | after 1.5s"},
      {{Cond(SM_Op::Call, "sees_player"), Cond(SM_Op::Greater, "speed", 2)}, "sees_player(), speed > 2"},
      {{Cond(SM_Op::Equal, "a", 1), Cond(SM_Op::Not_Equal, "b", 0), Cond(SM_Op::Less, "c", -1)},
       "a == 1, b != 0, c < -1"},
      // 34 bytes stay whole; 35 are cut to 32 and an ellipsis.
      {{Cond(SM_Op::Is_True, "abcdefghijklmnopqrstuvwxyz01234567")}, "abcdefghijklmnopqrstuvwxyz01234567"},
      {{Cond(SM_Op::Is_True, "abcdefghijklmnopqrstuvwxyz012345678")}, "abcdefghijklmnopqrstuvwxyz012345\xE2\x80\xA6"},
  };
  for (const Case& c : cases) EXPECT_EQ(smg_condition_text(c.conditions.data(), c.conditions.size()), c.expected);
}

// Fixture that puts one StateMachineNode named "Brain" in the scene and selects it in both the
// test's editor state and GlobalEditor, because the panel's queries read GlobalEditor. TearDown
// puts GlobalEditor's selection and scene back, unpauses the simulation and resets the shared smg
// graph, so no test inherits an earlier one's selection, zoom or pause.
class StateGraph : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    // Node_As yields null when the created node is not a StateMachineNode; the assertion stops the
    // test before anything dereferences machine.
    machine = Node_As<StateMachineNode>(Node_CreateByTypeName(&scene, "StateMachineNode", nullptr));
    ASSERT_NE(machine, nullptr);
    Node_SetName(machine, "Brain");
    Flush();
    state.selected = machine;
    state.selection = {machine};
    // GlobalEditor's selection and scene are saved before being overwritten and restored in
    // TearDown.
    savedSelected = GlobalEditor.selected;
    savedScene = GlobalEditor.scene;
    GlobalEditor.selected = machine;  // the driver's queries read the editor's own state
    GlobalEditor.scene = &scene;
    // smg is panel state shared across tests; starting from a fresh value means no state or
    // transition is selected and no node is remembered.
    smg = Smg_Graph{};
  }
  void TearDown() override {
    GlobalEditor.selected = savedSelected;
    GlobalEditor.scene = savedScene;
    GlobalEditor.simPaused = false;
    // smg is reset again after shutdown so the next test starts clean even if shutdown left
    // anything behind.
    StateGraph_Shutdown();
    smg = Smg_Graph{};
    SceneStateTest::TearDown();
  }
  // Adds a state with the engine call, which returns its index, then sets its position directly.
  // Unlike smg_add_state this records no undo and does no grid rounding or collision stepping, so
  // tests get exact coordinates.
  int64_t AddState(const char* name, float x, float y) {
    const int64_t i = StateMachine_AddState(machine, name, "");
    machine->states[size_t(i)].pos = Vector2{x, y};
    return i;
  }
  // Joins state names with commas in vector order, e.g. "idle,run", so one comparison checks both
  // the names and their order.
  std::string Names() const {
    std::string joined;
    for (const SM_State& s : machine->states) joined += (joined.empty() ? "" : ",") + std::string(s.name);
    return joined;
  }
  // The expectation fails the test when the query name is not handled; the answer is returned
  // either way and stays empty when nothing was written.
  std::string Query(const char* name) {
    std::string answer;
    EXPECT_TRUE(StateGraph_Query(name, &answer)) << name;
    return answer;
  }
  // The window matches the 1100 by 500 headless screen and sits at the origin, so every widget
  // rectangle the driver records is on screen and can be clicked.
  void Draw() {
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1100, 500));
    ImGui::Begin("StateGraph");
    StateGraph_Render(&state);
    ImGui::End();
  }
  // Tests run two or three frames before looking up widgets, so the rectangles from the latest
  // drawn frame are available.
  void Frames(Gui_Headless* gui, int n) {
    for (int i = 0; i < n; ++i) gui->frame(draw);
  }
  // Presses at one target, moves to another in steps and releases there.
  void Drag(Gui_Headless* gui, ImVec2 from, ImVec2 to) {
    // Each input event gets its own frame. The hover is seen before the press and the press before
    // any motion. Four moves of a quarter of the distance each let the drag register as movement.
    // The two frames after the release let the drop take effect.
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(from.x, from.y);
    gui->frame(draw);
    io.AddMouseButtonEvent(0, true);
    gui->frame(draw);
    for (int k = 1; k <= 4; ++k) {
      io.AddMousePosEvent(from.x + (to.x - from.x) * float(k) / 4, from.y + (to.y - from.y) * float(k) / 4);
      gui->frame(draw);
    }
    io.AddMouseButtonEvent(0, false);
    gui->frame(draw);
    gui->frame(draw);
  }
  // Returns the middle of the rectangle the driver recorded for the widget id. When no such widget
  // was drawn, an expectation fails and (-1, -1) is returned.
  ImVec2 Centre(const std::string& id) const {
    const Drive_Rect* r = Drive_Find(id);
    EXPECT_NE(r, nullptr) << id;
    return r ? ImVec2((r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2) : ImVec2(-1, -1);
  }
  // The undo stack size counts recorded edits; tests use it to tell which actions record one and
  // which record none.
  size_t Undos() const { return state.history.undoStack.size(); }

  StateMachineNode* machine = nullptr;
  Node* savedSelected = nullptr;
  Scene* savedScene = nullptr;
  // Kept as a member so the same callable can be passed to every gui->frame and gui.click call.
  std::function<void()> draw = [this] { Draw(); };
};

// The Any state box is moved far off so it cannot sit in the way of placement.
TEST_F(StateGraph, AddedStatesTakeFreeNamesAndMoveDownUntilFree) {
  machine->anyPos = Vector2{-500, -500};
  // Three adds with the same name give "state", "state_2" and "state_3". Each selects the new
  // state, which is why the last index is selected, and each records one undo.
  for (int i = 0; i < 3; ++i) smg_add_state(&state, machine, "state", "", ImVec2(104, 96));
  EXPECT_EQ(Names(), "state,state_2,state_3");
  EXPECT_EQ(smg.selState, 2);
  EXPECT_EQ(Undos(), 3u);
  // Rounded to the 10-unit grid, then 70 down per box in the way.
  EXPECT_EQ(machine->states[0].pos.x, 100);
  EXPECT_EQ(machine->states[0].pos.y, 100);
  // Worked example: (104, 96) rounds to (100, 100). The second box would land on the first, so it
  // moves to 170. The third lands on both in turn and ends at 240.
  EXPECT_EQ(machine->states[1].pos.y, 170);
  EXPECT_EQ(machine->states[2].pos.y, 240);
}

// Forty-one boxes 70 apart, from y 0 to 2800, cover every spot the new state could step to.
// Starting at 0 it steps 70 at a time and stops after forty steps, 40 × 70 = 2800, on top of the
// last box.
TEST_F(StateGraph, PlacementGivesUpAfterFortySteps) {
  machine->anyPos = Vector2{-500, -500};
  for (int i = 0; i < 41; ++i) AddState(("s" + std::to_string(i)).c_str(), 0, float(i * 70));
  smg_add_state(&state, machine, "late", "", ImVec2(0, 0));
  EXPECT_EQ(machine->states.back().pos.y, 2800);  // 40 steps, still over a box
}

// A transition and a state are selected together. The first delete takes only the transition and
// the second takes the state, so two undos are recorded. The first call, with nothing selected,
// changes nothing and records none.
TEST_F(StateGraph, DeleteTakesTheTransitionFirstThenTheState) {
  AddState("idle", 0, 0);
  AddState("run", 200, 0);
  StateMachine_AddTransition(machine, "idle", "run", 0);
  smg_delete_selection(&state, machine);  // nothing selected
  EXPECT_EQ(Undos(), 0u);
  smg.selState = 0;
  smg.selTransition = 0;
  smg_delete_selection(&state, machine);
  EXPECT_TRUE(machine->transitions.empty());
  EXPECT_EQ(Names(), "idle,run");
  smg_delete_selection(&state, machine);
  EXPECT_EQ(Names(), "run");
  EXPECT_EQ(Undos(), 2u);
}

TEST_F(StateGraph, GameReplyIsStoredAndReadForTheSamePathOnly) {
  AddState("idle", 0, 0);
  AddState("run", 200, 0);
  // The reply parsed here fills smgRemote, which is shared and checked field by field below.
  StateGraph_RemoteReply(R"({"path": "Brain", "running": true, "current": "run", "time": 1.25, "fired": 2,
      "history": [["", "idle", 0, "start"], ["idle"], ["idle", "run", 3.5, "speed > 1"]],
      "leave": 5, "ways": [[0, 1, 3, 1, 0], [1, 0, 99, 0, 2], [2, 1]]})");
  ASSERT_TRUE(smgRemote.valid);
  EXPECT_EQ(smgRemote.current, "run");
  EXPECT_EQ(smgRemote.time, 1.25f);
  EXPECT_EQ(smgRemote.fired, 2);
  ASSERT_EQ(smgRemote.history.size(), 2u);  // the short entry is skipped
  // The expected value is fired (2) times 100000 plus the last kept history entry's 3.5 s in
  // milliseconds (3500).
  EXPECT_EQ(smgRemote.stamp, 2 * 100000 + 3500);
  EXPECT_EQ(smgRemote.leaveMask, 5u);
  // The third ways entry has only two numbers and is skipped like the short history entry. The
  // first entry's block value 3 maps to Min_Time, and the second's 99 is out of range and clamped.
  ASSERT_EQ(smgRemote.wayCount, 2);
  EXPECT_EQ(smgRemote.ways[0].block, SM_Block::Min_Time);
  EXPECT_EQ(smgRemote.ways[1].block, SM_Block::Can_Enter);  // clamped to the last block
  // Not an object: the stored reply stays.
  StateGraph_RemoteReply("[1, 2]");
  EXPECT_TRUE(smgRemote.valid);
  // "missing": nothing is shown.
  StateGraph_RemoteReply(R"({"path": "Brain", "missing": true})");
  EXPECT_FALSE(smgRemote.valid);
}

// A number that is not finite or does not fit its field refuses the reply:
// the last one stays, and one line says why.
TEST_F(StateGraph, GameReplyWithANumberOutOfRangeIsRefusedWithOneLine) {
  // Each bad field is sent right after a good reply is stored. The bad reply also tries to change
  // current to "idle", so an unchanged "run" and fired 2 show the reply was refused whole, not
  // applied in part.
  const std::string good = R"({"path": "Brain", "running": true, "current": "run", "time": 1.25, "fired": 2})";
  const char* bad[] = {
      R"("time": 1e300)",
      R"("time": -1e300)",
      R"("fired": 1e300)",
      R"("fired": 1e19)",
      R"("leave": -1)",
      R"("leave": 4294967296)",
      R"("history": [["idle", "run", 1e300, "why"]])",
      R"("ways": [[1e300, 1, 3, 1, 0]])",
      R"("ways": [[0, 1, 3, 1, 1e10]])",
      R"("ways": [[0, 1, -1e300, 1, 0]])",
  };
  for (const char* field : bad) {
    StateGraph_RemoteReply(good, &state);
    ASSERT_TRUE(smgRemote.valid);
    // The log size taken just before the bad reply lets the test check that exactly one line was
    // added.
    const size_t lines = state.log.size();
    StateGraph_RemoteReply(R"({"path": "Brain", "running": true, "current": "idle", )" + std::string(field) + "}",
                           &state);
    EXPECT_EQ(smgRemote.current, "run") << field;
    EXPECT_EQ(smgRemote.fired, 2) << field;
    ASSERT_EQ(state.log.size(), lines + 1) << field;
    EXPECT_NE(state.log.back().message.find("State machine reply refused"), std::string::npos) << field;
  }
}

TEST_F(StateGraph, WaysQueryNamesEachTargetWithItsStatus) {
  AddState("idle", 0, 0);
  AddState("run", 200, 0);
  AddState("jump", 400, 0);
  // Transition indexes: 0 is idle to run, 1 is idle to jump, 2 is idle to itself.
  StateMachine_AddTransition(machine, "idle", "run", 0);
  StateMachine_AddTransition(machine, "idle", "jump", 0);
  StateMachine_AddTransition(machine, "idle", "idle", 0);
  machine->running = true;
  machine->current = 0;
  // Each way names a transition index and carries a ready flag and a block. Ready with no block
  // reads "fires", ready with a block reads the block's name, and not ready reads "waiting". The
  // output lists each way's target state in way order.
  machine->ways[0] = SM_Way{0, true, SM_Block::None, 1, 0};
  machine->ways[1] = SM_Way{1, true, SM_Block::Min_Time, 1, 0};
  machine->ways[2] = SM_Way{2, false, SM_Block::None, 0, 0};
  machine->ways[3] = SM_Way{9, true, SM_Block::None, 0, 0};  // not in this machine: skipped
  machine->wayCount = 4;
  smg.node = machine;
  smg.selState = 1;
  smg.zoom = 1;
  EXPECT_EQ(Query("smg-ways"), "run:fires, jump:Min_Time, idle:waiting");
  EXPECT_EQ(Query("smg-selected"), "run");
  smg.selTransition = 1;
  EXPECT_EQ(Query("smg-selected"), "transition 1");
  smg.selTransition = -1;
  // A selected state index of -2 stands for the Any state box. smg-selected reports a selected
  // transition ahead of a selected state.
  smg.selState = -2;
  EXPECT_EQ(Query("smg-selected"), "Any");
  // Zoom is answered with two decimals.
  EXPECT_EQ(Query("smg-zoom"), "1.00");
  GlobalEditor.selected = nullptr;  // no machine shown
  EXPECT_EQ(Query("smg-selected"), "");
  EXPECT_EQ(Query("smg-ways"), "");
  std::string answer;
  // A name the panel does not handle returns false, so other query handlers can be tried.
  EXPECT_FALSE(StateGraph_Query("smg-other", &answer));
}

TEST_F(StateGraph, BreakMarksSurviveReselectionAndPauseTheSimulation) {
  AddState("idle", 0, 0);
  AddState("attack", 200, 0);
  // The mark is kept in the editor state as well as on the node. That lets smg_sync_breaks put it
  // back after the node's flag is cleared, and clearing the mark with false removes the stored
  // copy too.
  smg_set_break(&state, machine, 1, true);
  machine->states[1].breakOnEnter = false;  // as if the node was rebuilt
  smg_sync_breaks(&state, machine);
  EXPECT_TRUE(machine->states[1].breakOnEnter);
  EXPECT_FALSE(machine->states[0].breakOnEnter);

  // Preparing the simulation installs smg_break_on_enter as the machine's enter hook. Entering an
  // unmarked state leaves the simulation running. Entering the marked one pauses it and logs a
  // line naming the machine and the state.
  StateGraph_PrepareSimulation(&state, &scene);
  EXPECT_EQ(machine->onEnterHook, &smg_break_on_enter);
  smg_break_on_enter(machine, "idle");
  EXPECT_FALSE(GlobalEditor.simPaused);
  smg_break_on_enter(machine, "attack");
  EXPECT_TRUE(GlobalEditor.simPaused);
  ASSERT_FALSE(GlobalEditor.log.empty());
  EXPECT_EQ(GlobalEditor.log.back().message, "Paused: Brain entered attack (break on enter)");

  smg_set_break(&state, machine, 1, false);
  smg_sync_breaks(&state, machine);
  EXPECT_FALSE(machine->states[1].breakOnEnter);
}

// With no selected machine the panel draws no canvas. Once the machine is selected, two frames
// draw the canvas and the Any state box, and drawing leaves machine->explain set.
TEST_F(StateGraph, WithoutAMachineOnlyTheHintIsDrawn) {
  state.selected = nullptr;
  Gui_Headless gui(1100, 500);
  Frames(&gui, 2);
  EXPECT_EQ(Drive_Find("smg.canvas"), nullptr);
  state.selected = machine;
  Frames(&gui, 2);
  EXPECT_NE(Drive_Find("smg.canvas"), nullptr);
  EXPECT_NE(Drive_Find("smg.state:Any"), nullptr);
  EXPECT_TRUE(machine->explain);
}

TEST_F(StateGraph, ClickSelectsDragMovesOnceAndLinkAddsATransition) {
  AddState("idle", 0, 0);
  AddState("run", 300, 0);
  machine->anyPos = Vector2{0, 150};
  Gui_Headless gui(1100, 500);
  // Three frames run before clicking so the state boxes have recorded rectangles.
  Frames(&gui, 3);
  ASSERT_TRUE(gui.click("smg.state:run", draw));
  EXPECT_EQ(Query("smg-selected"), "run");
  EXPECT_EQ(Undos(), 0u);  // a click without moving records nothing

  const Vector2 before = machine->states[1].pos;
  const ImVec2 from = Centre("smg.state:run");
  // A drag of 60 down moves only y, snaps it to the 10-unit grid and records one undo for the
  // whole move, not one per frame.
  Drag(&gui, from, ImVec2(from.x, from.y + 60));
  EXPECT_EQ(Undos(), 1u);
  EXPECT_EQ(machine->states[1].pos.x, before.x);
  EXPECT_GT(machine->states[1].pos.y, before.y);
  EXPECT_EQ(std::fmod(machine->states[1].pos.y, 10.0f), 0);

  // Dropping idle's link handle on run adds idle to run and selects the new transition. The second
  // link, onto the Any box, adds nothing and records no undo, which leaves two in all.
  Drag(&gui, Centre("smg.handle:idle"), Centre("smg.state:run"));
  ASSERT_EQ(machine->transitions.size(), 1u);
  EXPECT_EQ(machine->transitions[0].from, "idle");
  EXPECT_EQ(machine->transitions[0].to, "run");
  EXPECT_EQ(Query("smg-selected"), "transition 0");
  // Dropping on the "Any state" box makes nothing.
  Drag(&gui, Centre("smg.handle:run"), Centre("smg.state:Any"));
  EXPECT_EQ(machine->transitions.size(), 1u);
  EXPECT_EQ(Undos(), 2u);
}

TEST_F(StateGraph, CtrlWheelZoomStopsAtItsLimits) {
  AddState("idle", 0, 0);
  Gui_Headless gui(1100, 500);
  Frames(&gui, 3);
  const ImVec2 at = Centre("smg.canvas");
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(at.x, at.y);
  // Ctrl is sent both as the modifier and as the left key so the panel sees it held during the
  // wheel events.
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_LeftCtrl, true);
  // Thirty wheel steps up is more than it takes to reach the upper limit of 2.50, and sixty down
  // passes the lower limit of 0.30. The zoom stops at each limit instead of wrapping or
  // overshooting.
  for (int i = 0; i < 30; ++i) {
    io.AddMouseWheelEvent(0, 1);
    gui.frame(draw);
  }
  EXPECT_EQ(Query("smg-zoom"), "2.50");
  for (int i = 0; i < 60; ++i) {
    io.AddMouseWheelEvent(0, -1);
    gui.frame(draw);
  }
  EXPECT_EQ(Query("smg-zoom"), "0.30");
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  io.AddKeyEvent(ImGuiKey_LeftCtrl, false);
}

// A selected state shows the state fields and no transition fields. Selecting a transition as well
// switches the side panel to the transition fields and hides the state name.
TEST_F(StateGraph, SidePanelTransitionsOutSwitchToTheTransitionView) {
  AddState("idle", 0, 0);
  AddState("run", 300, 0);
  StateMachine_AddTransition(machine, "idle", "run", 0);
  Gui_Headless gui(1100, 500);
  Frames(&gui, 3);
  ASSERT_TRUE(gui.click("smg.state:idle", draw));
  EXPECT_NE(Drive_Find("smg.state-name"), nullptr);
  EXPECT_EQ(Drive_Find("insp.sm.tr-from:0"), nullptr);
  // Unticking "Initial" on the initial state leaves it initial.
  ASSERT_TRUE(gui.click("smg.state-initial", draw));
  EXPECT_EQ(machine->initial, "idle");
  EXPECT_EQ(Undos(), 0u);
  ASSERT_TRUE(gui.click("smg.state-interruptible", draw));
  EXPECT_TRUE(machine->states[0].noInterrupt);
  EXPECT_EQ(Undos(), 1u);
  smg.selState = 0;
  smg.selTransition = 0;
  Frames(&gui, 2);
  EXPECT_NE(Drive_Find("insp.sm.tr-from:0"), nullptr);
  EXPECT_EQ(Drive_Find("smg.state-name"), nullptr);
}

// The live link stood in for by a pipe whose read end gives what was sent.
class StateGraphLinked : public StateGraph {
 protected:
  // The pipe's write end becomes the link's writer and the link is marked connected with the game
  // running, so anything the panel sends ends up readable at fds[0]. The previous link is saved
  // and restored in TearDown.
  void SetUp() override {
    StateGraph::SetUp();
    ASSERT_EQ(::pipe(fds), 0);
    savedRemote = remote;
    remote.writer = fds[1];
    remote.connected = true;
    state.gameRunning = true;
  }
  void TearDown() override {
    ::close(fds[0]);
    // The writer may already be closed, with -1 stored, by Sent, so it is closed here only when
    // still open.
    if (remote.writer >= 0) ::close(remote.writer);
    remote = savedRemote;
    StateGraph::TearDown();
  }
  // The lines written so far.
  std::string Sent() {
    ::close(remote.writer);
    remote.writer = -1;
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
  }

  int fds[2] = {-1, -1};
  Remote_Game savedRemote;
};

TEST_F(StateGraphLinked, ViewAsksTheGameAndShowsOnlyItsReplyForThisMachine) {
  AddState("idle", 0, 0);
  AddState("run", 200, 0);
  machine->running = true;  // the editor's own copy is not what is shown
  machine->current = 0;
  // A zero last poll time makes the first smg_view send a request at once.
  smgRemote.lastPoll = 0;
  Smg_View view = smg_view(&state, machine);
  EXPECT_TRUE(view.remote);
  // While connected the view shows the game's reply and not the editor's own running copy, so
  // before any reply it shows the machine stopped with no current state.
  EXPECT_FALSE(view.running);  // connected, not answered yet
  EXPECT_EQ(view.current, -1);
  StateGraph_RemoteReply(R"({"path": "Other", "running": true, "current": "run"})");
  // A reply for another path is ignored for this machine, so the current state stays -1.
  EXPECT_EQ(smg_view(&state, machine).current, -1);
  StateGraph_RemoteReply(R"({"path": "Brain", "running": true, "current": "run", "time": 2,
                              "ways": [[0, 1, 0, 1, 0]]})");
  view = smg_view(&state, machine);
  EXPECT_TRUE(view.running);
  // The game's "run" is mapped to its index in this machine, 1.
  EXPECT_EQ(view.current, 1);
  ASSERT_EQ(view.ways.size(), 1u);
  EXPECT_EQ(Sent(), "sm Brain\n");  // one request per 250 ms
}

TEST_F(StateGraphLinked, BreakMarksGoToTheGameAndAreSentAgainOnHello) {
  AddState("idle", 0, 0);
  AddState("attack", 200, 0);
  // Each set or clear sends one sm-break line ending in 1 or 0. Resending sends only the marks
  // still set, which is why "attack 1" appears again at the end and idle does not.
  smg_set_break(&state, machine, 1, true);
  smg_set_break(&state, machine, 0, true);
  smg_set_break(&state, machine, 0, false);
  StateGraph_ResendBreaks(&state);
  EXPECT_EQ(Sent(),
            "sm-break Brain attack 1\nsm-break Brain idle 1\nsm-break Brain idle 0\nsm-break Brain attack 1\n");
}


// Blanks in machine and state names are sent as %20 so each stays one word on the line. An
// incoming sm-break line is decoded back before it is logged.
TEST_F(StateGraphLinked, BreakMarksEncodeNamesWithBlanks) {
  machine->name = "Big Brain";
  AddState("hero run", 0, 0);
  smg_set_break(&state, machine, 0, true);
  StateGraph_ResendBreaks(&state);
  EXPECT_EQ(Sent(), "sm-break Big%20Brain hero%20run 1\nsm-break Big%20Brain hero%20run 1\n");
  RemoteGame_HandleLine(&state, "sm-break", "Big%20Brain hero%20run");
  EXPECT_EQ(LastLog(), "Game paused: a state machine entered a break-on-enter state Big Brain hero run");
}

// smg_add_callbacks writes stubs into the machine's script, opened in the
// code editor, above the class's return line.
class StateGraphCallbacks : public StateGraph {
 protected:
  void SetUp() override {
    StateGraph::SetUp();
    // Each test works in its own temporary project folder. TearDown closes every code document
    // before removing it, so no open document points into a deleted folder.
    dir = Test_TempDir("tovek_smg_callbacks_");
    state.projectDir = dir.string();
  }
  void TearDown() override {
    Code_CloseAll();
    std::filesystem::remove_all(dir);
    StateGraph::TearDown();
  }
  // The machine's script file with `text`, attached as scripts/brain.lua.
  void Script(const std::string& text) {
    // Writes the script file, starts scripting, then attaches the script to the machine by the
    // path scripts/brain.lua.
    WriteText((dir / "scripts/brain.lua").string(), text);
    StartScripts();
    AttachScript(machine, "return {}", "scripts/brain.lua");
  }
  std::string DocText() {
    Code_Doc* doc = Code_ActiveDoc();
    // A missing active document yields "<no document>", so the comparison fails with a readable
    // value.
    return doc ? buffer_to_string(&doc->buffer) : "<no document>";
  }

  std::filesystem::path dir;
};

TEST_F(StateGraphCallbacks, StubsGoAboveTheReturnLineOnceAndSkipWrittenOnes) {
  AddState("idle", 0, 0);
  Script("local Brain = {}\n\nfunction Brain:on_enter_idle(previous)\n  print(previous)\nend\n\nreturn Brain\n");
  // on_enter_idle already exists, so only the update and exit stubs are added. Each goes after a
  // blank line under a "---" doc line and above "return Brain".
  smg_add_callbacks(&state, machine, "idle", false);
  EXPECT_EQ(DocText(),
            "local Brain = {}\n\nfunction Brain:on_enter_idle(previous)\n  print(previous)\nend\n\n"
            "\n---State idle: Every frame while in the state\nfunction Brain:on_update_idle(dt)\nend\n"
            "\n---State idle: Left (for the next state)\nfunction Brain:on_exit_idle(next)\nend\n"
            "return Brain\n");
  EXPECT_EQ(LastLog(), "Added idle's callbacks to scripts/brain.lua");
  ASSERT_NE(Code_ActiveDoc(), nullptr);
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors[0].line, 9);  // the first stub's "end"
  smg_add_callbacks(&state, machine, "idle", false);
  EXPECT_EQ(LastLog(), "scripts/brain.lua already has the callbacks of idle");
}

TEST_F(StateGraphCallbacks, GuardStubsReturnTrueAndTakeTheCaret) {
  AddState("attack", 0, 0);
  Script("local Brain = {}\nreturn Brain\n");
  smg_add_callbacks(&state, machine, "attack", true);
  EXPECT_EQ(DocText(),
            "local Brain = {}\n"
            "\n---State attack: Can it leave for next? false keeps it here\n"
            "function Brain:can_exit_attack(next)\n    return true\nend\n"
            "\n---State attack: Can it come in from previous? false keeps it out\n"
            "function Brain:can_enter_attack(previous)\n    return true\nend\n"
            "return Brain\n");
  ASSERT_NE(Code_ActiveDoc(), nullptr);
  EXPECT_EQ(Code_ActiveDoc()->buffer.cursors[0].line, 4);  // "    return true"
  EXPECT_TRUE(Code_ActiveDoc()->buffer.modified);
}

// A state whose name is not a Lua name gets callbacks keyed by string, which
// load as Lua and are found again.
TEST_F(StateGraphCallbacks, NamesThatAreNotLuaNamesAreWrittenAsKeys) {
  // Colon method syntax needs a Lua name, so for these names both the existing enter callback and
  // the added stubs use Brain["..."] = function(self, ...). Each pass closes the documents first
  // so the active one is this pass's script.
  for (const char* name : {"hero-run", "hero run"}) {
    SCOPED_TRACE(name);
    Code_CloseAll();
    AddState(name, 0, 0);
    Script(Text_Format("local Brain = {}\nBrain[\"on_enter_%s\"] = function(self, previous)\nend\nreturn Brain\n", name));
    smg_add_callbacks(&state, machine, name, false);
    const std::string text = DocText();
    EXPECT_EQ(text, Text_Format("local Brain = {}\nBrain[\"on_enter_%s\"] = function(self, previous)\nend\n"
                                "\n---State %s: Every frame while in the state\nBrain[\"on_update_%s\"] = function(self, dt)\nend\n"
                                "\n---State %s: Left (for the next state)\nBrain[\"on_exit_%s\"] = function(self, next)\nend\n"
                                "return Brain\n",
                                name, name, name, name, name));
    lua_State* L = luaL_newstate();
    // luaL_loadstring only compiles the text without running it, which is enough to show the
    // written stubs are valid Lua.
    EXPECT_EQ(luaL_loadstring(L, text.c_str()), LUA_OK) << lua_tostring(L, -1);
    lua_close(L);
    // A second call finds the string-keyed stubs and adds nothing.
    smg_add_callbacks(&state, machine, name, false);
    EXPECT_EQ(LastLog(), Text_Format("scripts/brain.lua already has the callbacks of %s", name));
  }
}

// With no script on the machine or its parent, nothing is written and one warning explains where
// the callbacks would go.
TEST_F(StateGraphCallbacks, WithoutAScriptItWarns) {
  AddState("idle", 0, 0);
  smg_add_callbacks(&state, machine, "idle", false);
  EXPECT_EQ(LastLog(), "Attach a script to Brain or its parent first: the callbacks go there");
}

}  // namespace
