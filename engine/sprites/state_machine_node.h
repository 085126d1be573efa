#pragma once
// The state machine node: switches the animations of an animation player by
// states, transitions with conditions and named numeric parameters.

#include <cstdint>
#include <string>
#include <memory_resource>
#include <string_view>
#include <vector>

#include <raylib.h>

#include "engine/core/events.h"
#include "engine/core/node.h"

struct AnimationPlayerNode;

enum class SM_Op : int64_t {
  Is_True,
  Is_False,
  Equal,
  Not_Equal,
  Greater,
  Less,
  Trigger,
  Finished,
  After,
  Call,
  Or,
};
TOVEK_DECLARE_TYPE(SM_Op);
inline constexpr int SM_OP_COUNT = 11;
// The operators' names in scene files and the editor, indexed by SM_Op.
extern const char* const SM_OP_NAMES[SM_OP_COUNT];

// Why a transition cannot fire.
enum class SM_Block : uint8_t {
  None,
  No_Transition,
  Not_Interruptible,
  Min_Time,
  Leave_When,
  Enter_When,
  Can_Exit,
  Can_Enter,
};
TOVEK_DECLARE_TYPE(SM_Block);

struct SM_Condition {
  SM_Op op = SM_Op::Is_True;
  std::string_view param;  // a parameter name; the function name for Call
  float value = 0;
};
TOVEK_DECLARE_TYPE(SM_Condition);

struct SM_State {
  explicit SM_State(std::pmr::memory_resource* memory) : leaveWhen(memory), enterWhen(memory) {}
  std::string_view name;
  std::string_view animation;  // played on entry; empty for none
  std::string_view child;      // path of a nested machine run while current
  Vector2 pos{};               // place in the editor graph
  bool breakOnEnter = false;
  float minTime = 0;
  bool noInterrupt = false;  // transitions from the Any state may not leave it
  std::pmr::vector<SM_Condition> leaveWhen;
  std::pmr::vector<SM_Condition> enterWhen;
};
TOVEK_DECLARE_TYPE(SM_State);

struct SM_Transition {
  explicit SM_Transition(std::pmr::memory_resource* memory) : conditions(memory) {}
  std::string_view from;  // source state name; "*" for any state
  std::string_view to;
  float blend = 0;  // seconds of animation blend on entry
  std::pmr::vector<SM_Condition> conditions;
};
TOVEK_DECLARE_TYPE(SM_Transition);

struct SM_Param {
  std::string_view name;
  float value = 0;
};
TOVEK_DECLARE_TYPE(SM_Param);

// One entry of the change history.
struct SM_Change {
  std::string_view from;
  std::string_view to;
  float time = 0;  // the machine's running time at the change
  std::string_view why;
};

// One evaluated way out of the current state, for the editor's live view.
struct SM_Way {
  int32_t transition = 0;
  bool arrow = false;
  SM_Block block = SM_Block::None;
  uint32_t mask = 0;
  uint32_t enterMask = 0;
};

inline constexpr int SM_HISTORY = 32;
inline constexpr int SM_WAYS = 32;

struct StateMachineNode : Node {
  std::pmr::vector<SM_State> states{&allocator};
  std::pmr::vector<SM_Transition> transitions{&allocator};
  std::pmr::vector<SM_Param> params{&allocator};
  std::string_view initial;
  Vector2 anyPos{};
  std::string_view player;  // path of the animation player; empty: looked up nearby
  bool autostart = false;
  bool running = false;
  int64_t current = 0;   // -1 for none
  int64_t previous = 0;  // -1 for none
  float timeInState = 0;
  float timeRunning = 0;
  AnimationPlayerNode* playerNode = nullptr;
  SM_Change history[SM_HISTORY] = {};
  int64_t historyLen = 0;
  int64_t historyNext = 0;
  int64_t lastFired = 0;  // -1 for none
  void (*onEnterHook)(StateMachineNode* machine, std::string_view state) = nullptr;
  bool explain = false;
  SM_Way ways[SM_WAYS] = {};
  int64_t wayCount = 0;
  uint32_t leaveMask = 0;
  EventSubject onStateChanged;  // "state_changed": the entered state's name
};
TOVEK_DECLARE_TYPE(StateMachineNode);

// Whether `index` names one of the machine's states.
inline bool StateMachine_HasState(const StateMachineNode* machine, int64_t index) {
  return index >= 0 && index < (int64_t)machine->states.size();
}
// The index of the first state of that name (exact, whole text); -1 when none.
int64_t StateMachine_FindState(const StateMachineNode* machine, std::string_view name);
// The first parameter of that name; nil when none.
SM_Param* StateMachine_FindParam(StateMachineNode* machine, std::string_view name);
// The index of the state of that name; a missing one is appended with copies
// of the name and animation, placed on the editor grid after the others.
// -1 when it cannot be stored.
int64_t StateMachine_AddState(StateMachineNode* machine, std::string_view name, std::string_view animation);
// Appends a transition with copies of both names and no conditions.
SM_Transition* StateMachine_AddTransition(StateMachineNode* machine, std::string_view from, std::string_view to,
                                          float blend);
// The parameter of that name, appended with the value 0 when missing.
SM_Param* StateMachine_EnsureParam(StateMachineNode* machine, std::string_view name);

// Removes the state at `index` with every transition from or to it; the
// first remaining state becomes initial when the initial one went; the
// machine has no current state afterwards.
void StateMachine_RemoveState(StateMachineNode* machine, int64_t index);
// Renames a state together with the transitions and the initial name that
// refer to it (uniqueness is the caller's business).
void StateMachine_RenameState(StateMachineNode* machine, int64_t index, std::string_view name);
// Appends a condition (value 0) to a condition list of the machine; the
// parameter-reading ops make their parameter exist.
SM_Condition* StateMachine_AddConditionTo(StateMachineNode* machine, std::pmr::vector<SM_Condition>* list, SM_Op op,
                                          std::string_view param);
// The recorded state changes, oldest first, in a list made in `memory`.
std::pmr::vector<SM_Change> StateMachine_History(const StateMachineNode* machine, std::pmr::memory_resource* memory);
// Whether a condition list holds: `Or` entries cut it into groups, a group
// holds when all its conditions do, the list when any group does (an empty
// list or group holds).
bool StateMachine_ListHolds(StateMachineNode* machine, const std::pmr::vector<SM_Condition>& list);

// --- Running ---------------------------------------------------------------

// Starts the machine in the named state (empty: `initial`; an unknown name:
// the first state). Nested machines that lead back to one already starting
// are not started again.
void StateMachine_Start(StateMachineNode* machine, std::string_view state);
// Stops the machine and the chain of nested machines its current states run;
// no hooks run and `current` stays. A chain that loops back ends there.
void StateMachine_Stop(StateMachineNode* machine);
// Switches to the state at `index`: exit hooks, nested machines, history,
// the state's animation, entry hooks and "state_changed". False when the
// machine died on the way.
bool StateMachine_Enter(StateMachineNode* machine, int64_t index, std::string_view reason, float blend);
// Why the transition from state `from` (-1: none) to `to` cannot fire now,
// or None.
SM_Block StateMachine_Guard(StateMachineNode* machine, int64_t from, int64_t to, bool fromAny);
// The explanation of a block, as the editor shows it.
std::string StateMachine_BlockText(StateMachineNode* machine, SM_Block block, std::string_view from,
                                   std::string_view to, float timeInState);
// The animation player the states play on: the `player` path, else the first
// player among the machine's siblings, else among its children; cached.
AnimationPlayerNode* StateMachine_Player(StateMachineNode* machine);
bool condition_holds(StateMachineNode* machine, const SM_Condition& condition);
// Calls a function of the machine's script, else of its parent's, with self
// and the optional argument; `called` is false when neither has it, and an
// error counts as false.
struct SM_Call {
  bool called = false;
  bool result = false;
};
SM_Call sm_call_bool(StateMachineNode* machine, std::string_view function, const std::string_view* argument);
// A Trigger condition's parameter set to 0 (made when missing); other
// conditions are left alone.
void StateMachine_ClearTrigger(StateMachineNode* machine, const SM_Condition& condition);
// Fires a transition: clears its triggers, records it and enters the target.
void sm_fire(StateMachineNode* machine, int64_t transition, int64_t target);

void StateMachineNode_Update(Node* node, GameContext* ctx, float dt);
void StateMachineNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks STATE_MACHINE_NODE_KIND;
