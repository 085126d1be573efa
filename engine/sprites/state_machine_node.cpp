#include "engine/sprites/state_machine_node.h"

#include <algorithm>
#include <new>

#include "engine/core/kind_support.h"
#include "engine/core/node_registry.h"
#include "engine/scene_files/scene_blocks.h"

TOVEK_ENUM(SM_Op, TOVEK_MEMBER(SM_Op, Is_True), TOVEK_MEMBER(SM_Op, Is_False), TOVEK_MEMBER(SM_Op, Equal),
           TOVEK_MEMBER(SM_Op, Not_Equal), TOVEK_MEMBER(SM_Op, Greater), TOVEK_MEMBER(SM_Op, Less),
           TOVEK_MEMBER(SM_Op, Trigger), TOVEK_MEMBER(SM_Op, Finished), TOVEK_MEMBER(SM_Op, After),
           TOVEK_MEMBER(SM_Op, Call), TOVEK_MEMBER(SM_Op, Or))

TOVEK_ENUM(SM_Block, TOVEK_MEMBER(SM_Block, None), TOVEK_MEMBER(SM_Block, No_Transition),
           TOVEK_MEMBER(SM_Block, Not_Interruptible), TOVEK_MEMBER(SM_Block, Min_Time),
           TOVEK_MEMBER(SM_Block, Leave_When), TOVEK_MEMBER(SM_Block, Enter_When), TOVEK_MEMBER(SM_Block, Can_Exit),
           TOVEK_MEMBER(SM_Block, Can_Enter))

const char* const SM_OP_NAMES[SM_OP_COUNT] = {"true", "false", "==", "!=", ">", "<",
                                              "trigger", "finished", "after", "call", "or"};

TOVEK_RECORD(SM_Condition, TOVEK_FIELD(op, ""), TOVEK_FIELD(param, ""), TOVEK_FIELD(value, ""));

TOVEK_RECORD(SM_State,
             TOVEK_FIELD(name, ""),
             TOVEK_FIELD(animation, ""),
             TOVEK_FIELD(child, ""),
             TOVEK_FIELD(pos, ""),
             TOVEK_FIELD(breakOnEnter, ""),
             TOVEK_FIELD(minTime, ""),
             TOVEK_FIELD(noInterrupt, ""),
             TOVEK_FIELD(leaveWhen, ""),
             TOVEK_FIELD(enterWhen, ""));

TOVEK_RECORD(SM_Transition,
             TOVEK_FIELD(from, ""),
             TOVEK_FIELD(to, ""),
             TOVEK_FIELD(blend, ""),
             TOVEK_FIELD(conditions, ""));

TOVEK_RECORD(SM_Param, TOVEK_FIELD(name, ""), TOVEK_FIELD(value, ""));

TOVEK_RECORD(StateMachineNode,
             TOVEK_BASE(Node),
             TOVEK_FIELD(states, ""),
             TOVEK_FIELD(transitions, ""),
             TOVEK_FIELD(params, ""),
             TOVEK_FIELD(initial, ""),
             TOVEK_FIELD(anyPos, ""),
             TOVEK_FIELD(player, ""),
             TOVEK_FIELD(autostart, ""),
             TOVEK_FIELD(running, ""),
             TOVEK_FIELD(current, ""),
             TOVEK_FIELD(previous, ""),
             TOVEK_FIELD(timeInState, ""),
             TOVEK_FIELD(timeRunning, ""),
             TOVEK_FIELD(playerNode, ""),
             TOVEK_FIELD(history, ""),
             TOVEK_FIELD(historyLen, ""),
             TOVEK_FIELD(historyNext, ""),
             TOVEK_FIELD(lastFired, ""),
             TOVEK_FIELD(onEnterHook, ""),
             TOVEK_FIELD(explain, ""),
             TOVEK_FIELD(ways, ""),
             TOVEK_FIELD(wayCount, ""),
             TOVEK_FIELD(leaveMask, ""),
             TOVEK_FIELD(onStateChanged, ""));

int64_t StateMachine_FindState(const StateMachineNode* machine, std::string_view name) {
  if (!machine) return -1;
  for (size_t i = 0; i < machine->states.size(); ++i) {
    if (machine->states[i].name == name) return (int64_t)i;
  }
  return -1;
}

SM_Param* StateMachine_FindParam(StateMachineNode* machine, std::string_view name) {
  if (!machine) return nullptr;
  for (SM_Param& param : machine->params) {
    if (param.name == name) return &param;
  }
  return nullptr;
}

int64_t StateMachine_AddState(StateMachineNode* machine, std::string_view name, std::string_view animation) {
  if (!machine) return -1;
  if (int64_t found = StateMachine_FindState(machine, name); found >= 0) return found;
  int64_t n = (int64_t)machine->states.size();
  try {
    SM_State& state = machine->states.emplace_back(&machine->allocator);
    state.name = Node_CopyString(machine, name);
    state.animation = Node_CopyString(machine, animation);
    state.pos = Vector2{(float)(n % 4 * 200 + 160), (float)(n / 4 * 120 + 40)};
    if (machine->initial.empty()) machine->initial = state.name;
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return n;
}

SM_Transition* StateMachine_AddTransition(StateMachineNode* machine, std::string_view from, std::string_view to,
                                          float blend) {
  if (!machine) return nullptr;
  try {
    SM_Transition& transition = machine->transitions.emplace_back(&machine->allocator);
    transition.from = Node_CopyString(machine, from);
    transition.to = Node_CopyString(machine, to);
    transition.blend = blend;
    return &transition;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

SM_Param* StateMachine_EnsureParam(StateMachineNode* machine, std::string_view name) {
  if (!machine) return nullptr;
  if (SM_Param* found = StateMachine_FindParam(machine, name)) return found;
  try {
    SM_Param& param = machine->params.emplace_back();
    param.name = Node_CopyString(machine, name);
    param.value = 0;
    return &param;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void StateMachine_RemoveState(StateMachineNode* machine, int64_t index) {
  if (!machine || index < 0 || index >= (int64_t)machine->states.size()) return;
  std::string_view name = machine->states[(size_t)index].name;
  std::erase_if(machine->transitions, [&](const SM_Transition& t) { return t.from == name || t.to == name; });
  if (machine->initial == name) machine->initial = {};
  machine->states.erase(machine->states.begin() + index);
  if (machine->initial.empty() && !machine->states.empty()) machine->initial = machine->states.front().name;
  machine->current = -1;
}

void StateMachine_RenameState(StateMachineNode* machine, int64_t index, std::string_view name) {
  if (!machine || index < 0 || index >= (int64_t)machine->states.size() || name.empty()) return;
  std::string_view old = machine->states[(size_t)index].name;
  std::string_view copy = Node_CopyString(machine, name);
  for (SM_Transition& t : machine->transitions) {
    if (t.from == old) t.from = copy;
    if (t.to == old) t.to = copy;
  }
  if (machine->initial == old) machine->initial = copy;
  machine->states[(size_t)index].name = copy;
}

SM_Condition* StateMachine_AddConditionTo(StateMachineNode* machine, std::pmr::vector<SM_Condition>* list, SM_Op op,
                                          std::string_view param) {
  if (!machine || !list) return nullptr;
  try {
    SM_Condition& condition = list->emplace_back();
    condition.op = op;
    condition.param = Node_CopyString(machine, param);
    condition.value = 0;
    if ((int64_t)op <= (int64_t)SM_Op::Trigger && !param.empty()) StateMachine_EnsureParam(machine, param);
    return &list->back();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::pmr::vector<SM_Change> StateMachine_History(const StateMachineNode* machine, std::pmr::memory_resource* memory) {
  std::pmr::vector<SM_Change> out(memory);
  if (!machine) return out;
  int64_t len = std::clamp<int64_t>(machine->historyLen, 0, SM_HISTORY);
  for (int64_t i = 0; i < len; ++i) {
    int64_t slot = ((machine->historyNext - len + SM_HISTORY + i) % SM_HISTORY + SM_HISTORY) % SM_HISTORY;
    out.push_back(machine->history[slot]);
  }
  return out;
}

void StateMachineNode_Destroy(Node* node, GameContext*) {
  auto* machine = static_cast<StateMachineNode*>(node);
  DestroySubject(&machine->onStateChanged);
  machine->playerNode = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_state_machine(Scene* scene, Node*) {
  auto* node = Kind_New<StateMachineNode>(scene, "StateMachine");
  if (!node) return nullptr;
  node->autostart = true;
  node->anyPos = Vector2{-160, 40};
  node->current = -1;
  node->previous = -1;
  node->lastFired = -1;
  node->update = StateMachineNode_Update;
  node->onDestroy = StateMachineNode_Destroy;
  EventSubject_Init(&node->onStateChanged, node, "state_changed");
  return node;
}

constexpr std::string_view KIND_KEYWORDS[] = {"statemachine", "state_machine"};

}  // namespace

constexpr Node_KindHooks STATE_MACHINE_NODE_KIND{
    .factory = factory_state_machine,
    .keywords = KIND_KEYWORDS,
    .writeBlock = SceneBlock_WriteStateMachine,
    .readBlock = SceneBlock_ReadStateMachine,
    .scriptTypeName = "StateMachineNode",
};
