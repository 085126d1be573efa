// The state-machine node methods from Lua: parameters, jumps, guarded
// requests and their reasons, starting, stopping and the history.

#include <functional>
#include <string>

#include "engine/sprites/animation_player_node.h"
#include "engine/sprites/state_machine_node.h"
#include "tests/engine/lua54/lua_method_test.h"

namespace {

// Fixture for the state-machine tests. Machine() builds the shared test graph. Current() names the
// current state. Param() reads a parameter's value.
class LuaStateMachineTest : public LuaMethodTest {
 protected:
  // The global `m`: idle (initial), run, jump, locked (not interruptible) and
  // hurt; arrows idle -> run (blend 0.3, a condition that does not hold),
  // run -> idle, idle -> locked and any -> hurt. Not started.
  StateMachineNode* Machine() {
    auto* m = Make<StateMachineNode>("StateMachineNode", "m");
    for (const char* state : {"idle", "run", "jump", "locked", "hurt"}) StateMachine_AddState(m, state, state);
    // Index 3 is locked because states are indexed in the order AddState was called: idle 0, run
    // 1, jump 2, locked 3, hurt 4.
    m->states[3].noInterrupt = true;
    StateMachine_AddTransition(m, "idle", "run", 0.3f);
    StateMachine_AddConditionTo(m, &m->transitions[0].conditions, SM_Op::Is_True, "fast");
    StateMachine_AddTransition(m, "run", "idle", 0);
    StateMachine_AddTransition(m, "idle", "locked", 0);
    // "*" as the source makes this the Any-state arrow. Its refusal into locked is reported as
    // "Any state".
    StateMachine_AddTransition(m, "*", "hurt", 0);
    return m;
  }
  // A negative current means no state has been entered yet. "(none)" matches the text the refusal
  // messages use for that case.
  std::string Current(StateMachineNode* m) {
    return m->current >= 0 ? std::string(m->states[(size_t)m->current].name) : "(none)";
  }
  // -1 marks a missing parameter, because every value the tests expect is zero or more.
  float Param(StateMachineNode* m, const char* name) {
    SM_Param* param = StateMachine_FindParam(m, name);
    return param ? param->value : -1;
  }
};

// Every method called on T, which is not a state machine, must give a neutral answer: zero, false,
// an empty text, an empty history, or no return values at all.
TEST_F(LuaStateMachineTest, OtherValuesGetNeutralResults) {
  MakeNeutralTargets();
  const std::pair<const char*, const char*> cases[] = {
      {"show(M.sm_get(T, 'speed'))", "0.0"},
      {"show(M.sm_travel(T, 'idle'))", "false"},
      {"show(M.sm_request(T, 'idle'))", "false,no such state machine or state"},
      {"show(M.sm_state(T))", ""},
      {"show(M.sm_previous(T))", ""},
      {"#M.sm_history(T)", "0"},
      {"show(M.sm_time(T))", "0.0"},
      {"select('#', M.sm_set(T, 'a', 1))", "0"},
      {"select('#', M.sm_trigger(T, 'a'))", "0"},
      {"select('#', M.sm_start(T, 'idle'))", "0"},
      {"select('#', M.sm_stop(T))", "0"},
  };
  for (const auto& [expr, want] : cases) ExpectNeutral(expr, want);
  // A real machine given arguments of the wrong type is refused in the same way.
  StateMachineNode* m = Machine();
  EXPECT_EQ(Eval("show(m:sm_request({}))"), "false,no such state machine or state");
  EXPECT_EQ(Eval("show(m:sm_travel())"), "false");
  // The failed calls above must not have created parameters or started the machine, so the "fast"
  // parameter from Machine() is the only one.
  EXPECT_TRUE(m->params.size() == 1 && !m->running) << "only the arrow's condition made a parameter";
}

// Parameter conversion: true and sm_trigger give 1; false, nil, a table or no value give 0;
// numeric text is read as its number.
TEST_F(LuaStateMachineTest, ParametersTakeNumbersBooleansAndTexts) {
  StateMachineNode* m = Machine();
  const std::pair<const char*, float> cases[] = {
      {"m:sm_set('p', true)", 1},  {"m:sm_set('p', false)", 0}, {"m:sm_set('p', '3')", 3},
      {"m:sm_set('p', nil)", 0},   {"m:sm_set('p', 2.5)", 2.5}, {"m:sm_set('p', {})", 0},
      {"m:sm_trigger('p')", 1},    {"m:sm_set('p')", 0},
  };
  for (const auto& [code, want] : cases) {
    // Resetting to 7 before each case means a call that left the value alone would show 7, so it
    // cannot pass by chance.
    StateMachine_EnsureParam(m, "p")->value = 7;
    ASSERT_EQ(Run(code), "ok") << code;
    EXPECT_EQ(Param(m, "p"), want) << code;
    // The expected value is formatted through Lua as well, so 2.5 and 0 are compared in Lua's own
    // number text.
    EXPECT_EQ(Eval("m:sm_get('p')"), Eval(std::to_string(want))) << code;
  }
  size_t count = m->params.size();
  EXPECT_EQ(Eval("m:sm_get('never')"), "0.0");
  EXPECT_EQ(m->params.size(), count) << "reading does not make a parameter";
  // A number name is stored as its text, so parameter "5" is created, and m:sm_get(5) later finds
  // it again.
  ASSERT_EQ(Run("m:sm_set(5, 2) m:sm_trigger('new')"), "ok");
  EXPECT_EQ(Param(m, "5"), 2);
  EXPECT_EQ(Param(m, "new"), 1);
  EXPECT_EQ(Eval("m:sm_get(5)"), "2.0");
}

TEST_F(LuaStateMachineTest, TravelEntersAnyStateWithoutChecks) {
  StateMachineNode* m = Machine();
  // An unknown state is refused without starting the machine and without a history entry.
  EXPECT_EQ(Eval("m:sm_travel('fly')"), "false");
  EXPECT_FALSE(m->running);
  EXPECT_EQ(m->historyLen, 0);
  m->lastFired = 2;
  // No arrow leads to jump, and locked refuses the Any state: travel ignores both.
  for (const char* state : {"jump", "locked", "hurt", "hurt"}) {
    // Travelling to hurt twice shows that travel also re-enters the current state and records it.
    EXPECT_EQ(Eval(std::string("m:sm_travel('") + state + "')"), "true") << state;
    EXPECT_EQ(Current(m), state);
  }
  EXPECT_TRUE(m->running);
  EXPECT_EQ(m->lastFired, -1);
  // Four travels give four history entries. The last one goes from hurt to hurt with the reason
  // "travel".
  EXPECT_EQ(Eval("(function() local h = m:sm_history() return show(#h, h[4].from, h[4].to, h[4].why) end)()"),
            "4,hurt,hurt,travel");
  EXPECT_EQ(Eval("show(m:sm_state(), m:sm_previous())"), "hurt,hurt");
}

// Each case starts from a fresh machine and applies its setup. The refused request must leave both
// the current state and the history length as they were.
TEST_F(LuaStateMachineTest, RefusedRequestsSayWhy) {
  struct Case {
    const char* what;
    std::function<void(StateMachineNode*)> setup;
    const char* request;
    const char* want;
  };
  auto started = [this](StateMachineNode*) { ASSERT_EQ(Run("m:sm_start()"), "ok"); };
  const Case cases[] = {
      {"never started", [](StateMachineNode*) {}, "run", "false,no transition from (none) to run"},
      {"stopped", [this](StateMachineNode*) { ASSERT_EQ(Run("m:sm_start() m:sm_stop()"), "ok"); }, "run",
       "false,no transition from idle to run"},
      {"unknown state", started, "fly", "false,no transition from idle to fly"},
      {"the current state", started, "idle", "false,no transition from idle to idle"},
      {"no arrow", started, "jump", "false,no transition from idle to jump"},
      {"not interruptible", [this](StateMachineNode*) { ASSERT_EQ(Run("m:sm_travel('locked')"), "ok"); }, "hurt",
       "false,locked can't be interrupted by Any state"},
      {"minimum time",
       [&](StateMachineNode* m) {
         // idle needs 0.5 s, but the request comes straight after the start, so 0.00 s have
         // passed.
         m->states[0].minTime = 0.5f;
         started(m);
       },
       "run", "false,idle: leave after 0.5s (0.00s so far)"},
      {"leave conditions",
       [&](StateMachineNode* m) {
         // "ready" is never set, so idle's leave condition cannot hold.
         StateMachine_AddConditionTo(m, &m->states[0].leaveWhen, SM_Op::Is_True, "ready");
         started(m);
       },
       "run", "false,idle: its leave conditions don't hold"},
      {"enter conditions",
       [&](StateMachineNode* m) {
         StateMachine_AddConditionTo(m, &m->states[1].enterWhen, SM_Op::Is_True, "ok");
         started(m);
       },
       "run", "false,run: its enter conditions don't hold"},
      {"can_exit hook",
       [&](StateMachineNode* m) {
         // The script's can_exit_<state> hook receives the target state, and returning false
         // refuses the move.
         AttachScript(m, "return {can_exit_idle = function(self, to) return to ~= 'run' end}");
         started(m);
       },
       "run", "false,can_exit_idle(\"run\") said no"},
      {"can_enter hook",
       [&](StateMachineNode* m) {
         AttachScript(m, "return {can_enter_run = function(self, from) return from ~= 'idle' end}");
         started(m);
       },
       "run", "false,can_enter_run(\"idle\") said no"},
  };
  for (const Case& c : cases) {
    StateMachineNode* m = Machine();
    c.setup(m);
    std::string before = Current(m);
    int64_t changes = m->historyLen;
    EXPECT_EQ(Eval(std::string("show(m:sm_request('") + c.request + "'))"), c.want) << c.what;
    EXPECT_EQ(Current(m), before) << c.what;
    EXPECT_EQ(m->historyLen, changes) << c.what;
  }
}

// A player with idle and run animations lets the test see the blend a granted request passes on,
// through blendFrom and blendTime.
TEST_F(LuaStateMachineTest, GrantedRequestsUseUpTriggersAndTakeTheBlend) {
  auto* player = Make<AnimationPlayerNode>("AnimationPlayerNode", "player");
  for (const char* name : {"idle", "run"}) {
    Animation* animation = AnimationPlayerNode_AddSheetAnimation(player, nullptr, name, "", 4, 1, 0, 3, true);
    Animation_AddTrack(player, animation, ".", "ySortOffset");
  }
  StateMachineNode* m = Machine();
  // A leave trigger on idle and an enter trigger on run. A granted request must reset both to 0.
  StateMachine_AddConditionTo(m, &m->states[0].leaveWhen, SM_Op::Trigger, "go");
  StateMachine_AddConditionTo(m, &m->states[1].enterWhen, SM_Op::Trigger, "boost");
  ASSERT_EQ(Run("m:sm_start()"), "ok");
  // The arrow's own blend is 0.3; its condition "fast" never holds.
  const std::pair<const char*, float> cases[] = {{"", 0.3f}, {", -1", 0.3f}, {", 0.2", 0.2f}, {", nil", 0}};
  for (const auto& [blend, want] : cases) {
    // Both triggers are re-fired on every pass, because the previous grant used them up.
    // Travelling back to idle restores the starting state.
    ASSERT_EQ(Run("m:sm_travel('idle') m:sm_trigger('go') m:sm_trigger('boost')"), "ok");
    m->lastFired = -1;
    EXPECT_EQ(Eval(std::string("show(m:sm_request('run'") + blend + "))"), "true,nil") << blend;
    EXPECT_EQ(Current(m), "run") << blend;
    EXPECT_EQ(m->lastFired, 0) << blend;
    EXPECT_EQ(Param(m, "go"), 0) << blend;
    EXPECT_EQ(Param(m, "boost"), 0) << blend;
    // No blendFrom means no blend is running, which counts as 0. This is the result expected when
    // the blend argument is nil.
    EXPECT_FLOAT_EQ(player->blendFrom ? player->blendTime : 0, want) << blend;
    EXPECT_EQ(Eval("(function() local h = m:sm_history() return show(h[#h].from, h[#h].why) end)()"), "idle,request");
  }
  // Without the triggers the leave conditions refuse.
  ASSERT_EQ(Run("m:sm_travel('idle')"), "ok");
  EXPECT_EQ(Eval("show(m:sm_request('run'))"), "false,idle: its leave conditions don't hold");
}

TEST_F(LuaStateMachineTest, HistoryKeepsTheLast32ChangesOldestFirst) {
  StateMachineNode* m = Machine();
  ASSERT_EQ(Run("m:sm_start()"), "ok");
  EXPECT_EQ(Eval("(function() local h = m:sm_history() return show(#h, h[1].from, h[1].to, h[1].why, h[1].time) end)()"),
            "1,,idle,start,0.0");
  // Every history entry made from here on is stamped with time 2.5.
  m->timeRunning = 2.5f;
  // Odd i goes to run and even i goes back to idle. With the start entry that makes 41 entries, so
  // the 32 kept are entries 10 to 41, and the last is run to idle.
  ASSERT_EQ(Run("for i = 1, 40 do m:sm_travel(i % 2 == 1 and 'run' or 'idle') end"), "ok");
  // 41 changes: the ninth travel (idle to run) is the oldest kept.
  EXPECT_EQ(Eval("(function() local h = m:sm_history() "
                 "return show(#h, h[1].from, h[1].to, h[32].from, h[32].to, h[32].why, h[32].time) end)()"),
            "32,idle,run,run,idle,travel,2.5");
}

// sm_start with no argument uses initial, with a known name uses that state, with an unknown name
// uses state 0, and with a non-text argument uses initial. Every start leaves previous empty.
TEST_F(LuaStateMachineTest, StartStopAndTime) {
  StateMachineNode* m = Machine();
  m->initial = "run";
  const std::pair<const char*, const char*> cases[] = {
      {"m:sm_start()", "run"},
      {"m:sm_start('jump')", "jump"},
      {"m:sm_start('nope')", "idle"},  // an unknown name: the first state
      {"m:sm_start({})", "run"},       // not a text: the initial state
  };
  for (const auto& [code, want] : cases) {
    ASSERT_EQ(Run(code), "ok") << code;
    EXPECT_EQ(Eval("show(m:sm_state(), m:sm_previous())"), std::string(want) + ",") << code;
    EXPECT_TRUE(m->running) << code;
  }
  // sm_time reports timeInState directly.
  m->timeInState = 1.5f;
  EXPECT_EQ(Eval("m:sm_time()"), "1.5");
  // Stopping keeps the current state but refuses requests. Travel restarts the machine and records
  // run as the previous state.
  ASSERT_EQ(Run("m:sm_stop()"), "ok");
  EXPECT_FALSE(m->running);
  EXPECT_EQ(Eval("m:sm_state()"), "run");
  EXPECT_EQ(Eval("show(m:sm_request('idle'))"), "false,no transition from run to idle");
  EXPECT_EQ(Eval("m:sm_travel('idle')"), "true");
  EXPECT_TRUE(m->running);
  EXPECT_EQ(Eval("show(m:sm_state(), m:sm_previous())"), "idle,run");
}

}  // namespace
