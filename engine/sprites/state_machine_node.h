#pragma once
// The state machine node: switches the animations of an animation player by
// states, transitions with conditions and named numeric parameters.

#include <cstdint>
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

// The index of the state of that name; a missing one is appended with copies
// of the name and animation, placed on the editor grid after the others.
// -1 when it cannot be stored.
int64_t StateMachine_AddState(StateMachineNode* machine, std::string_view name, std::string_view animation);
// Appends a transition with copies of both names and no conditions.
SM_Transition* StateMachine_AddTransition(StateMachineNode* machine, std::string_view from, std::string_view to,
                                          float blend);
// The parameter of that name, appended with the value 0 when missing.
SM_Param* StateMachine_EnsureParam(StateMachineNode* machine, std::string_view name);

void StateMachineNode_Update(Node* node, GameContext* ctx, float dt);
void StateMachineNode_Destroy(Node* node, GameContext* ctx);

// The kind's row in the node-kind registry (engine/core/node_registry.h).
struct Node_KindHooks;
extern const Node_KindHooks STATE_MACHINE_NODE_KIND;
