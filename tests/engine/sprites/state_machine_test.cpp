// State machines: editing the graph, condition lists, choosing transitions,
// guards and block texts, history, animations on entry, nested machines and
// nested machines that lead back to themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/node_registry.h"
#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/state_machine_node.h"
#include "tests/engine/test_support.h"

namespace {

// Fixture built on SceneTest; each helper works on a StateMachineNode made in the fixture's scene,
// and Update runs one step with the fixture's context.
class StateMachineTest : public SceneTest {
 protected:
  // Flush processes the node queues so the machine is part of the scene before a test adds states
  // to it; a parent makes it that node's child.
  StateMachineNode* Machine(const char* name, Node* parent = nullptr) {
    auto* machine = static_cast<StateMachineNode*>(Node_CreateByTypeName(&scene, "StateMachineNode", parent));
    Node_SetName(machine, name);
    Flush();
    return machine;
  }
  // Appends through StateMachine_AddConditionTo and writes value into the condition it returns, so
  // a threshold such as Greater 2 takes one call; the default 0 suits ops that read no number.
  void Condition(StateMachineNode* m, std::pmr::vector<SM_Condition>* list, SM_Op op, const char* param,
                 float value = 0) {
    StateMachine_AddConditionTo(m, list, op, param)->value = value;
  }
  // EnsureParam makes the parameter when it is missing, so setting any name adds it to params.
  void Set(StateMachineNode* m, const char* param, float value) { StateMachine_EnsureParam(m, param)->value = value; }
  // A negative index is given as its number, e.g. "-1" after the current state is removed.
  std::string Current(StateMachineNode* m) {
    return m->current >= 0 ? std::string(m->states[(size_t)m->current].name) : std::to_string(m->current);
  }
  // Default step 0.1 s; the history test's times rest on it, as 39 steps bring the clock to 3.9.
  void Update(StateMachineNode* m, float dt = 0.1f) { StateMachineNode_Update(m, &ctx, dt); }
};

TEST_F(StateMachineTest, EditingStatesKeepsTransitionsAndTheInitialStateAttached) {
  StateMachineNode* m = Machine("m");
  // The first state added gets index 0 and becomes initial.
  EXPECT_EQ(StateMachine_AddState(m, "Idle", ""), 0);
  for (const char* name : {"Run", "Jump", "Fall", "Land"}) StateMachine_AddState(m, name, "");
  // An existing name returns its index (1) and adds nothing, even with a different animation; the
  // count stays 5.
  EXPECT_EQ(StateMachine_AddState(m, "Run", "other"), 1);
  EXPECT_EQ(m->states.size(), 5u);
  // New states get canvas positions by their order: the fifth lands at (160, 160), the second at x
  // 360.
  EXPECT_EQ(m->states[4].pos.x, 160);
  EXPECT_EQ(m->states[4].pos.y, 160);
  EXPECT_EQ(m->states[1].pos.x, 360);
  EXPECT_EQ(m->initial, "Idle");
  StateMachine_AddTransition(m, "Idle", "Run", 0);
  StateMachine_AddTransition(m, "Run", "Jump", 0);
  // "*" stands for any state as the source.
  StateMachine_AddTransition(m, "*", "Fall", 0);
  // Renaming rewrites the old name wherever it is held: initial and transition sources.
  StateMachine_RenameState(m, 0, "Rest");
  EXPECT_EQ(m->initial, "Rest");
  EXPECT_EQ(m->transitions[0].from, "Rest");
  // With current at 2, removing index 0 leaves current at -1 instead of a shifted index.
  m->current = 2;
  // The transition from Rest goes with it (three become two), Run→Jump moves to the front, and
  // initial passes to Run, now the first state.
  StateMachine_RemoveState(m, 0);
  EXPECT_EQ(m->initial, "Run");
  EXPECT_EQ(m->current, -1);
  ASSERT_EQ(m->transitions.size(), 2u);
  EXPECT_EQ(m->transitions[0].from, "Run");
  while (!m->states.empty()) StateMachine_RemoveState(m, 0);
  // Transitions also go with their target: *→Fall is dropped once Fall is removed.
  EXPECT_TRUE(m->initial.empty());
  EXPECT_TRUE(m->transitions.empty());
  // Conditions on parameters make them; the others do not.
  std::pmr::vector<SM_Condition> list(&m->allocator);
  Condition(m, &list, SM_Op::Trigger, "jump");
  Condition(m, &list, SM_Op::Call, "ready");
  // Only "jump" was made: Call names a script function, as may_walk does below.
  EXPECT_EQ(m->params.size(), 1u);
  EXPECT_EQ(m->params[0].name, "jump");
}

// A list is read as groups of ANDed conditions split by Or entries: abOrC is (a and b) or c > 2,
// aOr is a or an empty group, and empty has no conditions at all.
TEST_F(StateMachineTest, ConditionListsAreGroupsSeparatedByOr) {
  StateMachineNode* m = Machine("m");
  std::pmr::vector<SM_Condition> abOrC(&m->allocator), aOr(&m->allocator), empty(&m->allocator);
  Condition(m, &abOrC, SM_Op::Is_True, "a");
  Condition(m, &abOrC, SM_Op::Is_True, "b");
  Condition(m, &abOrC, SM_Op::Or, "");
  Condition(m, &abOrC, SM_Op::Greater, "c", 2);
  Condition(m, &aOr, SM_Op::Is_True, "a");
  Condition(m, &aOr, SM_Op::Or, "");
  struct Case {
    float a, b, c;
    bool want;
  };
  // Traced: (1,1,0) holds by the first group; (1,0,0) fails both; (0,0,3) holds by 3 > 2; (1,0,2)
  // fails because 2 is not greater than 2.
  const Case cases[] = {{1, 1, 0, true}, {1, 0, 0, false}, {0, 0, 3, true}, {1, 0, 2, false}};
  for (const Case& c : cases) {
    Set(m, "a", c.a);
    Set(m, "b", c.b);
    Set(m, "c", c.c);
    EXPECT_EQ(StateMachine_ListHolds(m, abOrC), c.want) << c.a << c.b << c.c;
    // aOr holds even when a is 0, so the empty group after Or counts as holding.
    EXPECT_TRUE(StateMachine_ListHolds(m, aOr));
    EXPECT_TRUE(StateMachine_ListHolds(m, empty));
  }
  // c is 2 now.
  const std::pair<SM_Op, float> ops[] = {{SM_Op::Equal, 2}, {SM_Op::Not_Equal, 3}, {SM_Op::Less, 4},
                                         {SM_Op::Greater, 1}, {SM_Op::Is_True, 0}, {SM_Op::Trigger, 0}};
  // A value of 2 counts as true for both Is_True and Trigger.
  for (auto [op, value] : ops) EXPECT_TRUE(condition_holds(m, SM_Condition{op, "c", value})) << (int)op;
  EXPECT_TRUE(condition_holds(m, SM_Condition{SM_Op::Is_False, "b", 0}));
  EXPECT_FALSE(condition_holds(m, SM_Condition{SM_Op::Is_True, "missing", 0}));
  EXPECT_EQ(m->params.size(), 3u);  // reading does not make parameters
}

TEST_F(StateMachineTest, TheFirstTransitionThatMayFireWinsAndTriggersReset) {
  StateMachineNode* m = Machine("m");
  for (const char* name : {"Idle", "Run", "Jump", "Hurt"}) StateMachine_AddState(m, name, "");
  StateMachine_AddTransition(m, "Idle", "Nowhere", 0);  // names no state: never a candidate
  StateMachine_AddTransition(m, "*", "Hurt", 0);
  Condition(m, &m->transitions[1].conditions, SM_Op::Trigger, "hit");
  StateMachine_AddTransition(m, "Idle", "Run", 0);
  Condition(m, &m->transitions[2].conditions, SM_Op::Greater, "speed", 0);
  StateMachine_AddTransition(m, "Idle", "Jump", 0);
  Condition(m, &m->transitions[3].conditions, SM_Op::Greater, "speed", 0);
  // Hurt may only be entered while the "armed" trigger is set, so transition 1 can hold and still
  // be refused.
  Condition(m, &m->states[3].enterWhen, SM_Op::Trigger, "armed");
  Update(m);  // autostart
  EXPECT_EQ(Current(m), "Idle");
  // Speed 1 makes transitions 2 and 3 both hold; lastFired keeps the index of the one that fired.
  Set(m, "speed", 1);
  Update(m);
  EXPECT_EQ(Current(m), "Run");  // the earlier of two that hold
  EXPECT_EQ(m->lastFired, 2);
  // hit stays set through the refused update, since the step at 121 still fires on it: a blocked
  // transition does not use up its trigger.
  Set(m, "hit", 1);
  Update(m);
  EXPECT_EQ(Current(m), "Run");  // Hurt's enter condition fails
  Set(m, "armed", 1);
  Update(m);
  EXPECT_EQ(Current(m), "Hurt");
  // Firing reset both triggers it used: hit from the transition's list and armed from Hurt's enter
  // list; params[0] is hit, the first parameter made.
  EXPECT_EQ(m->params[0].value, 0);  // hit
  EXPECT_EQ(StateMachine_EnsureParam(m, "armed")->value, 0);
  std::pmr::monotonic_buffer_resource memory;
  // History runs oldest first, and reasons count transitions from 1, so index 2 reads "transition
  // 3" and index 1 "transition 2".
  auto history = StateMachine_History(m, &memory);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].why, "start");
  EXPECT_EQ(history[0].from, "");
  EXPECT_EQ(history[1].why, "transition 3");
  EXPECT_EQ(history[2].why, "transition 2");
  EXPECT_EQ(history[2].from, "Run");
}

TEST_F(StateMachineTest, GuardsAndTheirTexts) {
  StateMachineNode* m = Machine("m");
  for (const char* name : {"Idle", "Run", "Stun"}) StateMachine_AddState(m, name, "");
  m->states[0].minTime = 0.5f;
  m->states[2].noInterrupt = true;
  StateMachine_AddTransition(m, "Idle", "Run", 0);
  StateMachine_AddTransition(m, "*", "Stun", 0);
  StateMachine_AddTransition(m, "*", "Idle", 0);
  // An empty name starts at the initial state, Idle.
  StateMachine_Start(m, "");
  EXPECT_EQ(StateMachine_Guard(m, 0, 1, false), SM_Block::Min_Time);
  m->timeInState = 0.25f;
  EXPECT_EQ(StateMachine_BlockText(m, SM_Block::Min_Time, "Idle", "Run", 0.25f), "Idle: leave after 0.5s (0.25s so far)");
  // Time is added before the guards are checked: 0.25 + 0.2 = 0.45 keeps Idle, and the next 0.1
  // gives 0.55, past 0.5, so Run is entered.
  Update(m, 0.2f);
  EXPECT_EQ(Current(m), "Idle");
  Update(m, 0.1f);
  EXPECT_EQ(Current(m), "Run");
  // Run has no transition of its own; both "*" ones hold, and Stun, listed first, wins.
  Update(m);
  EXPECT_EQ(Current(m), "Stun");  // from Any
  Update(m);
  EXPECT_EQ(Current(m), "Stun");  // Stun can't be left by Any
  // With the last argument true the pair is judged as coming from "*", which Stun's noInterrupt
  // refuses; a target no transition reaches gives No_Transition.
  EXPECT_EQ(StateMachine_Guard(m, 2, 0, true), SM_Block::Not_Interruptible);
  EXPECT_EQ(StateMachine_Guard(m, 2, 9, false), SM_Block::No_Transition);
  // With an empty source, No_Transition writes "(none)" while the other texts leave the name
  // blank; Can_Exit quotes the target, Can_Enter the source, and None has no text.
  const std::pair<SM_Block, const char*> texts[] = {
      {SM_Block::No_Transition, "no transition from (none) to Run"},
      {SM_Block::Not_Interruptible, " can't be interrupted by Any state"},
      {SM_Block::Leave_When, ": its leave conditions don't hold"},
      {SM_Block::Enter_When, "Run: its enter conditions don't hold"},
      {SM_Block::Can_Exit, "can_exit_(\"Run\") said no"},
      {SM_Block::Can_Enter, "can_enter_Run(\"\") said no"},
      {SM_Block::None, ""},
  };
  for (auto [block, text] : texts) EXPECT_EQ(StateMachine_BlockText(m, block, "", "Run", 0), text);
}

TEST_F(StateMachineTest, ScriptGuardsHooksAndCallConditions) {
  StartScripts();
  StateMachineNode* m = Machine("m");
  for (const char* name : {"Idle", "Run", "Walk"}) StateMachine_AddState(m, name, "");
  StateMachine_AddTransition(m, "Idle", "Run", 0);
  StateMachine_AddTransition(m, "Idle", "Walk", 0);
  Condition(m, &m->transitions[1].conditions, SM_Op::Call, "may_walk");
  StateMachine_AddTransition(m, "Walk", "Idle", 0);
  // can_enter_Run returns nothing, which refuses Idle→Run, so Idle→Walk, gated by may_walk, fires
  // instead.
  AttachScript(m, R"(
    log = {}
    return {
      can_enter_Run = function(self, from) log[#log + 1] = "can_enter_Run " .. from end,
      may_walk = function(self) return true end,
      on_exit_Idle = function(self, to) log[#log + 1] = "exit Idle to " .. to end,
      on_enter_Walk = function(self, from) log[#log + 1] = "enter Walk from " .. from end,
      can_exit_Walk = function(self, to) error("no") end,
    }
  )");
  LogCapture errors;
  StateMachine_Start(m, "");
  Update(m);
  EXPECT_EQ(Current(m), "Walk");
  // The order shown: the refused can_enter_Run with its source, then on_exit_Idle with the target,
  // then on_enter_Walk with the source.
  EXPECT_EQ(Eval("table.concat(log, '; ')"), "can_enter_Run Idle; exit Idle to Walk; enter Walk from Idle");
  // A guard that raises refuses, and reports.
  Update(m);
  EXPECT_EQ(Current(m), "Walk");
  // The error is logged once, with the machine's name and the hook in the prefix.
  EXPECT_EQ(errors.Count(LogLevel::Error, "[StateMachine] m: error in can_exit_Walk(): "), 1);
}

TEST_F(StateMachineTest, HistoryKeepsTheLast32ChangesAndReasonsStopAt16) {
  StateMachineNode* m = Machine("m");
  StateMachine_AddState(m, "A", "");
  StateMachine_AddState(m, "B", "");
  // These sixteen name no states and so never fire, but they push A→B and B→A to indices 16 and
  // 17.
  for (int i = 0; i < 16; ++i) StateMachine_AddTransition(m, "X", "Y", 0);
  StateMachine_AddTransition(m, "A", "B", 0);
  StateMachine_AddTransition(m, "B", "A", 0);
  StateMachine_Start(m, "");
  // The start plus 39 flips make 40 changes; change k happens at (k - 1) × 0.1 s, so the last is
  // at 3.9 s and the oldest kept, change 9, at 0.8 s.
  for (int i = 0; i < 39; ++i) Update(m);
  std::pmr::monotonic_buffer_resource memory;
  auto history = StateMachine_History(m, &memory);
  ASSERT_EQ(history.size(), 32u);
  // The last change fired index 16, number 17, past the 16 that get a number, so its reason is a
  // plain "transition".
  EXPECT_EQ(history.back().why, "transition");
  EXPECT_NEAR(history.back().time, 3.9f, 1e-4);
  EXPECT_NEAR(history.front().time, 0.8f, 1e-4);  // change 9 of 40
  EXPECT_EQ(m->lastFired, 16);
}

TEST_F(StateMachineTest, EnteringAStatePlaysItsAnimationAndFinishedWaitsForIt) {
  Node* body = Add("Body");
  Flush();
  auto* player = static_cast<AnimationPlayerNode*>(Node_CreateByTypeName(&scene, "AnimationPlayerNode", body));
  Flush();
  AnimationPlayerNode_AddSheetAnimation(player, nullptr, "idle", "", 4, 1, 0, 3, true);
  // Only idle loops; attack plays once.
  AnimationPlayerNode_AddSheetAnimation(player, nullptr, "attack", "", 4, 1, 0, 3, false);
  StateMachineNode* m = Machine("m", body);
  StateMachine_AddState(m, "Attack", "attack");
  StateMachine_AddState(m, "Idle", "idle");
  StateMachine_AddTransition(m, "Attack", "Idle", 0);
  Condition(m, &m->transitions[0].conditions, SM_Op::Finished, "");
  // The first update starts the machine in Attack, its initial state, and plays attack.
  Update(m);
  EXPECT_EQ(StateMachine_Player(m), player);  // a sibling
  EXPECT_EQ(AnimationPlayerNode_GetAnimationName(player), "attack");
  EXPECT_TRUE(player->ticker.running);
  Update(m);
  EXPECT_EQ(Current(m), "Attack");
  // Setting finishedNotified makes Finished hold, so Attack→Idle fires and idle plays.
  player->finishedNotified = true;
  Update(m);
  EXPECT_EQ(Current(m), "Idle");
  EXPECT_EQ(AnimationPlayerNode_GetAnimationName(player), "idle");
}

TEST_F(StateMachineTest, NestedMachinesRunWhileTheirStateIsCurrent) {
  StateMachineNode* outer = Machine("outer");
  StateMachineNode* inner = Machine("inner", outer);
  StateMachine_AddState(inner, "Low", "");
  StateMachine_AddState(outer, "Ground", "");
  StateMachine_AddState(outer, "Air", "");
  // While Ground is current, the machine named here, outer's child, runs.
  outer->states[0].child = "inner";
  StateMachine_AddTransition(outer, "Ground", "Air", 0);
  Condition(outer, &outer->transitions[0].conditions, SM_Op::Is_True, "jump");
  Update(inner);  // waits for its parent
  // Until its parent starts it, the inner machine reads -2 as current.
  EXPECT_EQ(inner->current, -2);
  EXPECT_FALSE(inner->running);
  // Entering Ground starts inner, which enters its initial state, Low.
  Update(outer);
  EXPECT_TRUE(inner->running);
  EXPECT_EQ(Current(inner), "Low");
  Set(outer, "jump", 1);
  Update(outer);
  EXPECT_EQ(Current(outer), "Air");
  EXPECT_FALSE(inner->running);
  EXPECT_EQ(Current(inner), "Low");  // kept for a later start
}

// Two machines whose states run each other: starting one must not start the
// other and then the first again without end, and stopping must end too.
TEST_F(StateMachineTest, NestedMachinesThatLeadBackToThemselvesStartAndStopOnce) {
  StateMachineNode* a = Machine("A");
  StateMachineNode* b = Machine("B");
  StateMachine_AddState(a, "OnA", "");
  StateMachine_AddState(a, "OffA", "");
  // Both machines sit at the root, so "../B" and "../A" point each at the other.
  a->states[0].child = "../B";
  StateMachine_AddState(b, "OnB", "");
  b->states[0].child = "../A";
  StateMachine_AddTransition(a, "OnA", "OffA", 0);
  Condition(a, &a->transitions[0].conditions, SM_Op::Is_True, "off");
  LogCapture log;
  // Starting A enters OnA, which starts B; B entering OnB would start A again, so the loop is cut
  // there and reported once.
  StateMachine_Start(a, "");
  EXPECT_TRUE(a->running);
  EXPECT_TRUE(b->running);
  EXPECT_EQ(Current(a), "OnA");
  EXPECT_EQ(Current(b), "OnB");
  EXPECT_EQ(log.Count(LogLevel::Warning, "lead back to it"), 1);
  std::pmr::monotonic_buffer_resource memory;
  // A was entered once: its history has a single entry.
  EXPECT_EQ(StateMachine_History(a, &memory).size(), 1u);
  // Leaving the state stops B without stopping A itself.
  Set(a, "off", 1);
  Update(a);
  EXPECT_EQ(Current(a), "OffA");
  EXPECT_TRUE(a->running);
  EXPECT_FALSE(b->running);
  // Stopping walks the loop once.
  StateMachine_Start(a, "OnA");
  // Stopping B reaches A through OnB's child, and A's OnA leads back to B, already stopping, so
  // the walk ends.
  StateMachine_Stop(b);
  EXPECT_FALSE(a->running);
  EXPECT_FALSE(b->running);
}


TEST_F(StateMachineTest, ExplainingRecordsEveryWayOutAndFiresTheSameTransition) {
  StateMachineNode* m = Machine("m");
  for (const char* name : {"Idle", "Run", "Jump"}) StateMachine_AddState(m, name, "");
  // Idle can only be left once "free" holds.
  Condition(m, &m->states[0].leaveWhen, SM_Op::Is_True, "free");
  StateMachine_AddTransition(m, "Idle", "Run", 0);
  Condition(m, &m->transitions[0].conditions, SM_Op::Greater, "speed", 0);
  Condition(m, &m->transitions[0].conditions, SM_Op::Is_True, "ground");
  StateMachine_AddTransition(m, "*", "Jump", 0);
  Condition(m, &m->transitions[1].conditions, SM_Op::Trigger, "jump");
  // With explain set, each update records the ways out of the current state in ways and wayCount.
  m->explain = true;
  StateMachine_Start(m, "");
  Set(m, "ground", 1);
  Set(m, "jump", 1);
  Update(m);
  EXPECT_EQ(Current(m), "Idle");
  // No bit is set for Idle's leave list, since free is 0.
  EXPECT_EQ(m->leaveMask, 0u);
  ASSERT_EQ(m->wayCount, 2);
  EXPECT_FALSE(m->ways[0].arrow);
  // One bit per condition that held, in list order: speed > 0 (bit 0) fails, ground (bit 1) holds,
  // giving 0b10.
  EXPECT_EQ(m->ways[0].mask, 0b10u);
  // Leave_When is reported for this way though its own conditions fail too.
  EXPECT_EQ(m->ways[0].block, SM_Block::Leave_When);
  EXPECT_TRUE(m->ways[1].arrow);
  EXPECT_EQ(m->ways[1].block, SM_Block::Leave_When);
  Set(m, "free", 1);
  // With free set, Idle→Run still fails on speed, and the "*"→Jump way, index 1, fires.
  Update(m);
  EXPECT_EQ(Current(m), "Jump");  // the first way that may fire
  EXPECT_EQ(m->lastFired, 1);
}

}  // namespace
