// The state-machine widgets' edits (free names, parameter renames, operator
// changes, added conditions, name commits) and the inspector's section
// driven by clicks on a headless GUI.

#include <gtest/gtest.h>

#include <imgui.h>

#include <set>
#include <string>

#include "editor/inspector/inspector_state_machine.h"
#include "editor/inspector/sm_widgets.h"
#include "engine/core/node_registry.h"
#include "engine/sprites/state_machine_node.h"
#include "tests/editor/gui_headless.h"
#include "tests/editor/scene/scene_state_fixture.h"

namespace {

// Fixture with one selected StateMachineNode named Brain, and the inspector's state-machine
// section drawn into a fixed window for the headless GUI tests.
class StateMachineSection : public SceneStateTest {
 protected:
  void SetUp() override {
    SceneStateTest::SetUp();
    machine = Node_As<StateMachineNode>(Node_CreateByTypeName(&scene, "StateMachineNode", nullptr));
    ASSERT_NE(machine, nullptr);
    Node_SetName(machine, "Brain");
    Flush();
    state.selected = machine;
    state.selection = {machine};
  }
  void AddState(const char* name) { StateMachine_AddState(machine, name, ""); }
  // State names joined with commas in the machine's order, so tests check the order as well as the
  // names.
  std::string StateNames() const {
    std::string joined;
    for (const SM_State& s : machine->states) joined += (joined.empty() ? "" : ",") + std::string(s.name);
    return joined;
  }
  // The section in a 420 x 900 inspector window.
  void Draw() {
    // A fixed position and size keep the section's widgets in the same places every frame, which
    // the clicks and rectangle lookups rely on.
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(420, 900));
    ImGui::Begin("Inspector");
    inspector_state_machine(&state, machine);
    ImGui::End();
  }
  // Undo entries, counted to check that each GUI edit pushes one.
  size_t Undos() const { return state.history.undoStack.size(); }

  StateMachineNode* machine = nullptr;
};

TEST(SmWidgets, FreeNameTakesTheFirstFreeNumberFromTwo) {
  struct Case {
    std::set<std::string> taken;
    const char* expected;
  };
  // The bare name when free, else the lowest free suffix counting from 2, so a gap at 2 is filled
  // before 4 is used.
  const Case cases[] = {
      {{}, "state"},
      {{"state"}, "state_2"},
      {{"state", "state_2"}, "state_3"},
      {{"state", "state_3"}, "state_2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SM_FreeName("state", [&](std::string_view n) { return c.taken.count(std::string(n)) > 0; }),
              c.expected);
  }
}

TEST(SmWidgets, NameCommitIsTrimmedNonEmptyAndNew) {
  struct Case {
    const char* typed;
    const char* current;
    bool committed;
    const char* name;
  };
  // The typed text is trimmed and must be non-empty and differ from the current name; when
  // refused, out stays empty.
  const Case cases[] = {
      {"  run  ", "idle", true, "run"},
      {"idle", "idle", false, ""},
      {" idle ", "idle", false, ""},
      {"    ", "idle", false, ""},
      {"", "idle", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(name_field_commit(c.typed, c.current, &out), c.committed) << c.typed;
    EXPECT_EQ(out, c.name) << c.typed;
  }
}

TEST_F(StateMachineSection, RenamingAParameterRewritesOnlyTransitionConditions) {
  AddState("idle");
  AddState("run");
  StateMachine_EnsureParam(machine, "speed");
  SM_Transition* t = StateMachine_AddTransition(machine, "idle", "run", 0);
  StateMachine_AddConditionTo(machine, &t->conditions, SM_Op::Greater, "speed");
  StateMachine_AddConditionTo(machine, &machine->states[0].leaveWhen, SM_Op::Is_True, "speed");
  // Renames parameter 0; the transition condition follows the new name while the state's leaveWhen
  // condition keeps "speed".
  SM_RenameParam(machine, 0, "velocity");
  EXPECT_EQ(machine->params[0].name, "velocity");
  EXPECT_EQ(machine->transitions[0].conditions[0].param, "velocity");
  EXPECT_EQ(machine->states[0].leaveWhen[0].param, "speed");
}

TEST_F(StateMachineSection, OperatorChangeFillsAnEmptyParameterOnlyForParameterOps) {
  std::pmr::vector<SM_Condition> list;
  list.push_back(SM_Condition{SM_Op::Finished, {}, 0});
  // With no parameters yet there is nothing to fill in.
  SM_SetConditionOp(machine, &list[0], SM_Op::Is_True);
  EXPECT_EQ(list[0].param, "");  // no parameters yet
  StateMachine_EnsureParam(machine, "grounded");
  StateMachine_EnsureParam(machine, "speed");
  // After takes no parameter, so the empty param stays empty; Trigger takes one and gets the first
  // parameter, grounded.
  SM_SetConditionOp(machine, &list[0], SM_Op::After);
  EXPECT_EQ(list[0].param, "");
  SM_SetConditionOp(machine, &list[0], SM_Op::Trigger);
  EXPECT_EQ(list[0].param, "grounded");
  list[0].param = "speed";
  // A param already set is kept when the operator changes.
  SM_SetConditionOp(machine, &list[0], SM_Op::Greater);
  EXPECT_EQ(list[0].param, "speed");
}

TEST_F(StateMachineSection, AddedConditionIsFinishedWithoutParametersElseTheFirstIsTrue) {
  std::pmr::vector<SM_Condition> list;
  // Without parameters the new condition is Finished; once one exists it is Is_True on the first
  // parameter.
  SM_AddCondition(machine, &list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].op, SM_Op::Finished);
  StateMachine_EnsureParam(machine, "jump");
  SM_AddCondition(machine, &list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].op, SM_Op::Is_True);
  EXPECT_EQ(list[1].param, "jump");
}

TEST_F(StateMachineSection, AddStateThreeTimesThenRemoveAndAddAgain) {
  Gui_Headless gui(420, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  // Each click is one edit, naming the states by the free-name rule and pushing one undo entry
  // each.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(gui.click("insp.sm.add-state", draw));
  EXPECT_EQ(StateNames(), "state,state_2,state_3");
  EXPECT_EQ(Undos(), 3u);
  // Deleting index 1 removes state_2; the next add reuses that freed name and appends it at the
  // end, for three adds, one delete and one add in undo entries.
  ASSERT_TRUE(gui.click("insp.sm.state-del:1", draw));
  EXPECT_EQ(StateNames(), "state,state_3");
  ASSERT_TRUE(gui.click("insp.sm.add-state", draw));
  EXPECT_EQ(StateNames(), "state,state_3,state_2");
  EXPECT_EQ(Undos(), 5u);
}

TEST_F(StateMachineSection, FirstTransitionOfAnEmptyMachineGoesFromAnyToAny) {
  Gui_Headless gui(420, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  // With no states to pick from, the new transition runs from "*" to "*".
  ASSERT_TRUE(gui.click("insp.sm.add-transition", draw));
  ASSERT_EQ(machine->transitions.size(), 1u);
  EXPECT_EQ(machine->transitions[0].from, "*");
  EXPECT_EQ(machine->transitions[0].to, "*");
  // The condition list's add button and then "Or" append to it.
  ASSERT_TRUE(gui.click("insp.sm.add-cond:0", draw));
  ASSERT_TRUE(gui.click("insp.sm.add-or:0", draw));
  ASSERT_EQ(machine->transitions[0].conditions.size(), 2u);
  EXPECT_EQ(machine->transitions[0].conditions[0].op, SM_Op::Finished);
  EXPECT_EQ(machine->transitions[0].conditions[1].op, SM_Op::Or);
  // Removing the first row keeps the other.
  ASSERT_TRUE(gui.click("insp.sm.cond-del:0.0", draw));
  ASSERT_EQ(machine->transitions[0].conditions.size(), 1u);
  EXPECT_EQ(machine->transitions[0].conditions[0].op, SM_Op::Or);
  // Five undo entries: the transition, the two conditions, the removed row and the removed
  // transition.
  ASSERT_TRUE(gui.click("insp.sm.tr-del:0", draw));
  EXPECT_TRUE(machine->transitions.empty());
  EXPECT_EQ(Undos(), 5u);
}

TEST_F(StateMachineSection, RenameToAnExistingStateWarnsAndChangesNothing) {
  AddState("idle");
  AddState("run");
  Gui_Headless gui(420, 900);
  auto draw = [&] { Draw(); };
  gui.frame(draw);
  // The name field's rectangle, recorded during the last frame, gives the point to click.
  const Drive_Rect* r = Drive_Find("insp.sm.state-name:1");
  ASSERT_NE(r, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  // Move, press and release each go into a frame of their own so ImGui sees the hover before the
  // click.
  io.AddMousePosEvent((r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, false);
  gui.frame(draw);
  io.AddInputCharactersUTF8("idle");  // the field selected all on focus
  gui.frame(draw);
  // Enter commits the typed name, which is the name of the other state.
  io.AddKeyEvent(ImGuiKey_Enter, true);
  gui.frame(draw);
  io.AddKeyEvent(ImGuiKey_Enter, false);
  gui.frame(draw);
  io.AddMousePosEvent(400, 880);  // a click elsewhere leaves the field
  io.AddMouseButtonEvent(0, true);
  gui.frame(draw);
  io.AddMouseButtonEvent(0, false);
  gui.frame(draw);
  // The rename is refused: names unchanged, a warning logged and no undo entry pushed.
  EXPECT_EQ(StateNames(), "idle,run");
  EXPECT_EQ(LastLog(), "A state named idle already exists");
  EXPECT_EQ(Undos(), 0u);
}

}  // namespace
