/*
 * Tests reading and writing a StateMachineNode's "state_machine" block through the BlockTest
 * helpers Read, Write and RoundTrip. One test builds a graph in code and checks the exact text it
 * writes, including a fresh node's defaults. The others read malformed JSON to show which entries
 * are dropped, which fields fall back to defaults, and how a repeated state name merges into the
 * first. Reading a block again replaces the whole graph rather than adding to it.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/scene_blocks_support.h"
#include "engine/sprites/state_machine_node.h"

namespace {

class StateMachineBlockTest : public BlockTest {
 protected:
  // Wraps the given object text as the "state_machine" block of a new node and reads it.
  StateMachineNode* Machine(const std::string& block) {
    auto* machine = Make<StateMachineNode>("StateMachineNode");
    Read(machine, "{\"state_machine\": " + block + "}");
    return machine;
  }

  // The conditions of the first transition read from a condition list.
  std::pmr::vector<SM_Condition> Conditions(const std::string& list) {
    // The target "x" names no state, yet the transition is still expected to be kept.
    StateMachineNode* machine = Machine(R"({"transitions": [{"to": "x", "when": )" + list + "}]}");
    EXPECT_EQ(machine->transitions.size(), 1u);
    return machine->transitions[0].conditions;
  }
};

TEST_F(StateMachineBlockTest, RoundTripKeepsTheGraphAndItsLayout) {
  auto* machine = Make<StateMachineNode>("StateMachineNode");
  machine->player = Node_CopyString(machine, "../AnimationPlayer");
  machine->autostart = false;
  machine->anyPos = Vector2{-150.5f, 30};
  StateMachine_EnsureParam(machine, "speed")->value = 2.5f;
  StateMachine_EnsureParam(machine, "jump");
  // States are placed by the order they were added: idle at [160, 40] and run at [360, 40] in the
  // written text.
  int64_t idle = StateMachine_AddState(machine, "idle", "idle_anim");
  int64_t run = StateMachine_AddState(machine, "run", "");
  machine->states[(size_t)run].child = Node_CopyString(machine, "RunMachine");
  machine->states[(size_t)run].minTime = 0.25f;
  machine->states[(size_t)run].noInterrupt = true;
  machine->states[(size_t)run].leaveWhen.push_back(SM_Condition{SM_Op::Finished, {}, 0});
  machine->states[(size_t)idle].enterWhen.push_back(SM_Condition{SM_Op::After, {}, 1.5f});
  SM_Transition* go = StateMachine_AddTransition(machine, "idle", "run", 0.2f);
  go->conditions.push_back(SM_Condition{SM_Op::Greater, Node_CopyString(machine, "speed"), 0.1f});
  // SM_Condition is {op, parameter, value}. Or takes neither and is written as just ["or"].
  go->conditions.push_back(SM_Condition{SM_Op::Or, {}, 0});
  go->conditions.push_back(SM_Condition{SM_Op::Call, Node_CopyString(machine, "can_run"), 0});
  StateMachine_AddTransition(machine, "*", "idle", 0);
  machine->initial = machine->states[(size_t)run].name;

  // The written text leaves out empty or default fields: run has no animation key, idle has no
  // min_time, and "interruptible" appears only when it is false. The Any arrow still writes an
  // empty "when".
  std::string text = RoundTrip(machine, "StateMachineNode");
  EXPECT_EQ(text,
            "{\n"
            "  \"state_machine\": {\n"
            "    \"initial\": \"run\", \"player\": \"../AnimationPlayer\", \"autostart\": false, "
            "\"any_pos\": [-150.5, 30],\n"
            "    \"params\": [[\"speed\", 2.5], [\"jump\", 0]],\n"
            "    \"states\": [\n"
            "      {\"name\": \"idle\", \"animation\": \"idle_anim\", \"pos\": [160, 40], "
            "\"enter_when\": [[\"after\", 1.5]]},\n"
            "      {\"name\": \"run\", \"child\": \"RunMachine\", \"pos\": [360, 40], \"min_time\": 0.25, "
            "\"interruptible\": false, \"leave_when\": [[\"finished\"]]}\n"
            "    ],\n"
            "    \"transitions\": [\n"
            "      {\"from\": \"idle\", \"to\": \"run\", \"blend\": 0.2, \"when\": [[\">\", \"speed\", 0.1], [\"or\"], "
            "[\"call\", \"can_run\"]]},\n"
            "      {\"from\": \"*\", \"to\": \"idle\", \"when\": []}\n"
            "    ]\n"
            "  }\n"
            "}");
  // A fresh node writes every top-level key, with autostart true and any_pos [-160, 40].
  EXPECT_EQ(Write(Make<StateMachineNode>("StateMachineNode")),
            "{\n"
            "  \"state_machine\": {\n"
            "    \"initial\": \"\", \"player\": \"\", \"autostart\": true, \"any_pos\": [-160, 40],\n"
            "    \"params\": [],\n"
            "    \"states\": [],\n"
            "    \"transitions\": []\n"
            "  }\n"
            "}");
}

TEST_F(StateMachineBlockTest, Conditions) {
  std::pmr::vector<SM_Condition> list = Conditions(R"([["after", 1.5], ["finished"], ["==", "hp"],
      ["TRUE", "x"], ["nope"], [], 5, [3, "x"], ["trigger", 4], ["<", "y", "z"], ["!=", "hp", 3, 9]])");
  // Eleven entries give six. "TRUE" is dropped while "true" is accepted elsewhere. ["nope"], [], 5
  // and [3, "x"] are dropped. ["trigger", 4] is kept without a parameter. "z" as a value counts 0.
  // The 9 after 3 is ignored.
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(list[0].op, SM_Op::After);
  EXPECT_FLOAT_EQ(list[0].value, 1.5f);
  EXPECT_EQ(list[0].param, "");
  EXPECT_EQ(list[1].op, SM_Op::Finished);
  EXPECT_EQ(list[2].op, SM_Op::Equal);
  EXPECT_EQ(list[2].param, "hp");
  EXPECT_FLOAT_EQ(list[2].value, 0);
  EXPECT_EQ(list[3].op, SM_Op::Trigger);
  EXPECT_EQ(list[3].param, "");  // a number is no parameter name
  EXPECT_EQ(list[4].op, SM_Op::Less);
  EXPECT_FLOAT_EQ(list[4].value, 0);
  EXPECT_EQ(list[5].op, SM_Op::Not_Equal);
  EXPECT_FLOAT_EQ(list[5].value, 3);
}

TEST_F(StateMachineBlockTest, StatesTransitionsAndParameters) {
  StateMachineNode* machine = Machine(R"({
      "autostart": "no", "any_pos": [1, 2, 3], "player": 4,
      "params": [["on", true], ["off", false], ["n", 7.5], ["bad", "x"], ["lonely"], [1, 2], "z"],
      "states": [
        {"name": "a", "interruptible": true, "pos": [5, "q"], "leave_when": [["true", "on"]]},
        {"name": "b", "interruptible": 0, "pos": [1]},
        {"name": ""}, {"animation": "x"}, "c",
        {"name": "a", "child": "Sub", "interruptible": false, "leave_when": [["false", "off"]]}],
      "transitions": [{"to": "b"}, {"from": "a", "to": "b", "blend": -1, "when": "soon"}],
      "initial": "zz"})");
  EXPECT_TRUE(machine->autostart);  // only the boolean false stops it
  EXPECT_FLOAT_EQ(machine->anyPos.x, -160);  // exactly two elements are needed
  EXPECT_EQ(machine->player, "");
  EXPECT_EQ(machine->playerNode, nullptr);
  // ["bad", "x"] is kept with value 0 and ["lonely"] with no value, but [1, 2] and "z" are
  // dropped, which leaves five.
  ASSERT_EQ(machine->params.size(), 5u);
  EXPECT_FLOAT_EQ(machine->params[0].value, 1);
  EXPECT_FLOAT_EQ(machine->params[1].value, 0);
  EXPECT_FLOAT_EQ(machine->params[2].value, 7.5f);
  EXPECT_FLOAT_EQ(machine->params[3].value, 0);
  EXPECT_EQ(machine->params[4].name, "lonely");

  // An empty name, a missing name and a bare text are dropped. The second "a" merges into the
  // first, which leaves a and b.
  ASSERT_EQ(machine->states.size(), 2u);
  const SM_State& a = machine->states[0];
  EXPECT_FLOAT_EQ(a.pos.x, 5);  // a non-number element counts 0
  EXPECT_FLOAT_EQ(a.pos.y, 0);
  EXPECT_EQ(a.child, "Sub");  // the second object of the same name is applied to it
  // The merged object's interruptible false wins over the first object's true, and its leave_when
  // is appended after the first one's.
  EXPECT_TRUE(a.noInterrupt);
  ASSERT_EQ(a.leaveWhen.size(), 2u);
  EXPECT_EQ(a.leaveWhen[1].op, SM_Op::Is_False);
  const SM_State& b = machine->states[1];
  // The number 0 is not the boolean false, so b stays interruptible.
  EXPECT_FALSE(b.noInterrupt);
  EXPECT_FLOAT_EQ(b.pos.x, 360);  // the position the state was added at

  ASSERT_EQ(machine->transitions.size(), 2u);
  // A transition with no "from" gets "*". A "when" that is not a list leaves the conditions empty.
  EXPECT_EQ(machine->transitions[0].from, "*");
  EXPECT_TRUE(machine->transitions[1].conditions.empty());
  EXPECT_EQ(machine->initial, "a");  // an unknown initial state: the first
  // Reading only builds the graph: no state is entered and nothing runs.
  EXPECT_EQ(machine->current, -1);
  EXPECT_EQ(machine->previous, -1);
  EXPECT_FALSE(machine->running);

  // Reading again replaces the graph.
  Read(machine, R"({"state_machine": {"states": [{"name": "solo"}], "initial": "solo"}})");
  ASSERT_EQ(machine->states.size(), 1u);
  EXPECT_TRUE(machine->params.empty());
  EXPECT_TRUE(machine->transitions.empty());
  EXPECT_EQ(machine->initial, "solo");
  // An empty block clears initial as well.
  Read(machine, R"({"state_machine": {}})");
  EXPECT_EQ(machine->initial, "");
}

}  // namespace
