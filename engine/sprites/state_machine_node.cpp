/*
 * State machine data and its editing helpers. States, transitions, parameters and conditions are
 * registered for reflection, and the helpers find, add, rename and remove them. Transitions name
 * their states by text rather than index, with "*" as the Any state. Renaming therefore rewrites
 * every arrow, and removing a state drops its arrows and resets current. Names are copied into the
 * node's storage with Node_CopyString. initial is kept pointing at an existing state whenever
 * states remain. History reads the fixed ring of recent changes oldest first. The scene-file block
 * writes the machine as JSON. Reading clears and rebuilds the machine and leaves it stopped with
 * no current state; whether it starts is left to autostart.
 */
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

// Returns the first state with that name, or -1 for a null machine or no match.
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
  // Names stay unique: an existing name returns its index and its animation is left unchanged.
  if (int64_t found = StateMachine_FindState(machine, name); found >= 0) return found;
  int64_t n = (int64_t)machine->states.size();
  try {
    SM_State& state = machine->states.emplace_back(&machine->allocator);
    state.name = Node_CopyString(machine, name);
    state.animation = Node_CopyString(machine, animation);
    // New states are laid out in a grid four wide. The sixth state (n = 5) lands at 1 * 200 + 160
    // = 360, 1 * 120 + 40 = 160.
    state.pos = Vector2{(float)(n % 4 * 200 + 160), (float)(n / 4 * 120 + 40)};
    // The first state added becomes the initial one when none is set.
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
    // from and to are kept as names, which need not name an existing state. Duplicate arrows are
    // allowed.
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
    // A new parameter starts at 0; an existing one keeps its value.
    param.value = 0;
    return &param;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void StateMachine_RemoveState(StateMachineNode* machine, int64_t index) {
  if (!machine || index < 0 || index >= (int64_t)machine->states.size()) return;
  std::string_view name = machine->states[(size_t)index].name;
  // Every arrow into or out of the state is dropped before the state itself.
  std::erase_if(machine->transitions, [&](const SM_Transition& t) { return t.from == name || t.to == name; });
  if (machine->initial == name) machine->initial = {};
  machine->states.erase(machine->states.begin() + index);
  // When the initial state was removed, the first remaining state takes its place.
  if (machine->initial.empty() && !machine->states.empty()) machine->initial = machine->states.front().name;
  // Indexes after the removed state shift down, so no current state is kept.
  machine->current = -1;
}

void StateMachine_RenameState(StateMachineNode* machine, int64_t index, std::string_view name) {
  if (!machine || index < 0 || index >= (int64_t)machine->states.size() || name.empty()) return;
  std::string_view old = machine->states[(size_t)index].name;
  // One copy is shared by the state, its arrows and initial. An empty name is ignored, and a name
  // already in use is not checked.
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
    // Ops at or before Trigger in SM_Op's order read a parameter, so that parameter is created.
    // Finished, After, Call and Or create none.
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
    // Starts len slots back from historyNext and wraps; the outer modulo keeps the slot
    // non-negative. If SM_HISTORY were 8, with historyNext 2 and len 5, the slots read would be 5,
    // 6, 7, 0, 1.
    int64_t slot = ((machine->historyNext - len + SM_HISTORY + i) % SM_HISTORY + SM_HISTORY) % SM_HISTORY;
    out.push_back(machine->history[slot]);
  }
  return out;
}

void StateMachineNode_Destroy(Node* node, GameContext*) {
  auto* machine = static_cast<StateMachineNode*>(node);
  // Destroys the change subject and drops the cached player node when the node goes away.
  DestroySubject(&machine->onStateChanged);
  machine->playerNode = nullptr;
}

// --- Registry row -------------------------------------------------------------

namespace {

Node* factory_state_machine(Scene* scene, Node*) {
  auto* node = Kind_New<StateMachineNode>(scene, "StateMachine");
  if (!node) return nullptr;
  // New machines autostart, and -1 in current, previous and lastFired means none. Only update and
  // destroy hooks are set, so nothing is drawn.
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

constexpr std::string_view STATE_MACHINE_KEYWORDS[] = {"statemachine", "state_machine"};

}  // namespace

// --- Scene-file block -----------------------------------------------------------
// "state_machine": the parameters, states and transitions with their
// condition lists.

namespace {

// Call takes a parameter but no value, After takes a value only, and Finished and Or take neither.
bool takes_param(SM_Op op) {
  switch (op) {
    case SM_Op::Is_True:
    case SM_Op::Is_False:
    case SM_Op::Equal:
    case SM_Op::Not_Equal:
    case SM_Op::Greater:
    case SM_Op::Less:
    case SM_Op::Trigger:
    case SM_Op::Call: return true;
    default: return false;
  }
}

bool takes_value(SM_Op op) {
  switch (op) {
    case SM_Op::Equal:
    case SM_Op::Not_Equal:
    case SM_Op::Greater:
    case SM_Op::Less:
    case SM_Op::After: return true;
    default: return false;
  }
}

// [x, y] with every position exactly two numbers, or false.
bool exact_pair(const JsonValue* value, Vector2* out) {
  if (!value || value->kind != JsonKind::Array || value->count != 2) return false;
  *out = Vector2{Float_Narrow(sb_number_at(value, 0)), Float_Narrow(sb_number_at(value, 1))};
  return true;
}

// Each condition is written as an array: the op's name, then its parameter and its value only when
// the op takes them. For example, Greater on "speed" with 2 is written [">", "speed", 2].
void write_sm_conditions(Json_Writer* w, const std::pmr::vector<SM_Condition>& conditions) {
  w->builder.push_back('[');
  for (size_t i = 0; i < conditions.size(); ++i) {
    const SM_Condition& condition = conditions[i];
    if (i > 0) w->builder.append(", ");
    w->builder.push_back('[');
    size_t op = (size_t)condition.op;
    // An op outside the names table is written as the first name.
    Json_String(w, op < (size_t)SM_OP_COUNT ? SM_OP_NAMES[op] : SM_OP_NAMES[0]);
    if (takes_param(condition.op)) {
      w->builder.append(", ");
      Json_String(w, condition.param);
    }
    if (takes_value(condition.op)) {
      w->builder.append(", ");
      Json_Float(w, condition.value);
    }
    w->builder.push_back(']');
  }
  w->builder.push_back(']');
}

void read_sm_conditions(Node* node, std::pmr::vector<SM_Condition>& list, const JsonValue* array) {
  if (!node || !array || array->kind != JsonKind::Array) return;
  for (const JsonValue& item : *array) {
    // Items that are not arrays, are empty, or lack a string op first are skipped, as are unknown
    // op names.
    if (item.kind != JsonKind::Array || item.count < 1) continue;
    const JsonValue* items = item.Items();
    if (items[0].kind != JsonKind::String) continue;
    int op = -1;
    for (int i = 0; i < SM_OP_COUNT; ++i) {
      if (items[0].String() == SM_OP_NAMES[i]) op = i;
    }
    if (op < 0) continue;
    SM_Condition condition;
    condition.op = (SM_Op)op;
    // The value follows the parameter at index 2 when the op takes a parameter and one is present,
    // else it sits at index 1. ["after", 0.5] reads 0.5, and ["==", "hp"] leaves the value unset.
    // A parameter that is not a string still takes its slot.
    uint32_t operand = 1;
    if (takes_param(condition.op) && item.count >= 2) {
      if (items[1].kind == JsonKind::String) condition.param = Node_CopyString(node, items[1].String());
      operand = 2;
    }
    if (takes_value(condition.op) && operand < item.count && items[operand].IsNumber()) {
      condition.value = Float_Narrow(items[operand].number);
    }
    try {
      list.push_back(condition);
    } catch (const std::bad_alloc&) {
      // An allocation failure stops reading the rest of the list.
      return;
    }
  }
}

void read_state_machine(StateMachineNode* node, const JsonValue* block) {
  if (!node || !block || block->kind != JsonKind::Object) return;
  // The old lists are cleared so the block replaces the machine rather than merging into it.
  node->states.clear();
  node->transitions.clear();
  node->params.clear();
  const JsonValue* autostart = Json_Get(block, "autostart");
  // autostart is false only for an explicit boolean false; a missing or non-boolean value gives
  // true.
  node->autostart = !(autostart && autostart->kind == JsonKind::Bool && !autostart->boolean);
  Vector2 anyPos;
  if (exact_pair(Json_Get(block, "any_pos"), &anyPos)) node->anyPos = anyPos;
  node->player = Node_CopyString(node, sj_string(block, "player", ""));
  node->playerNode = nullptr;

  if (const JsonValue* params = sj_arr(block, "params")) {
    for (const JsonValue& item : *params) {
      if (item.kind != JsonKind::Array || item.count < 1 || item.Items()[0].kind != JsonKind::String) continue;
      SM_Param* param = StateMachine_EnsureParam(node, item.Items()[0].String());
      if (!param) continue;
      // A repeated parameter name reuses the same entry, so the last record's value wins. A
      // missing value or one that is neither a number nor a boolean gives 0.
      param->value = 0;
      if (item.count >= 2) {
        const JsonValue& value = item.Items()[1];
        if (value.IsNumber()) param->value = Float_Narrow(value.number);
        else if (value.kind == JsonKind::Bool) param->value = value.boolean ? 1.0f : 0.0f;
      }
    }
  }

  if (const JsonValue* states = sj_arr(block, "states")) {
    for (const JsonValue& item : *states) {
      if (item.kind != JsonKind::Object) continue;
      std::string_view name = sj_string(&item, "name", "");
      // Nameless states are skipped. A repeated name reuses the first state: the later record
      // overwrites its fields and extends its condition lists.
      if (name.empty()) continue;
      int64_t index = StateMachine_AddState(node, name, sj_string(&item, "animation", ""));
      if (index < 0) continue;
      SM_State& state = node->states[(size_t)index];
      state.child = Node_CopyString(node, sj_string(&item, "child", ""));
      Vector2 pos;
      if (exact_pair(Json_Get(&item, "pos"), &pos)) state.pos = pos;
      state.minTime = sj_float(&item, "min_time", 0);
      const JsonValue* interruptible = Json_Get(&item, "interruptible");
      // A state is uninterruptible only when "interruptible" is an explicit false.
      state.noInterrupt = interruptible && interruptible->kind == JsonKind::Bool && !interruptible->boolean;
      read_sm_conditions(node, state.leaveWhen, Json_Get(&item, "leave_when"));
      read_sm_conditions(node, state.enterWhen, Json_Get(&item, "enter_when"));
    }
  }

  if (const JsonValue* transitions = sj_arr(block, "transitions")) {
    for (const JsonValue& item : *transitions) {
      if (item.kind != JsonKind::Object) continue;
      // A missing "from" reads as the Any state "*", a missing "to" as empty, and a missing
      // "blend" as 0.
      SM_Transition* transition = StateMachine_AddTransition(node, sj_string(&item, "from", "*"),
                                                             sj_string(&item, "to", ""), sj_float(&item, "blend", 0));
      if (transition) read_sm_conditions(node, transition->conditions, Json_Get(&item, "when"));
    }
  }

  std::string_view initial = sj_string(block, "initial", "");
  node->initial = {};
  for (const SM_State& state : node->states) {
    // initial must name a state that was read; otherwise the first state is used.
    if (!initial.empty() && state.name == initial) node->initial = state.name;
  }
  if (node->initial.empty() && !node->states.empty()) node->initial = node->states.front().name;
  // The machine is left stopped with no current or previous state.
  node->current = -1;
  node->previous = -1;
  node->running = false;
}

void write_state(Json_Writer* w, const SM_State& state) {
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "name", &first);
  Json_String(w, state.name);
  // Optional fields are written only when they differ from what reading assumes when they are
  // absent. pos is always written, and "interruptible" appears only as false.
  if (!state.animation.empty()) {
    Json_InlineKey(w, "animation", &first);
    Json_String(w, state.animation);
  }
  if (!state.child.empty()) {
    Json_InlineKey(w, "child", &first);
    Json_String(w, state.child);
  }
  Json_InlineKey(w, "pos", &first);
  Json_Vec2(w, state.pos);
  if (state.minTime > 0) {
    Json_InlineKey(w, "min_time", &first);
    Json_Float(w, state.minTime);
  }
  if (state.noInterrupt) {
    Json_InlineKey(w, "interruptible", &first);
    w->builder.append("false");
  }
  if (!state.leaveWhen.empty()) {
    Json_InlineKey(w, "leave_when", &first);
    write_sm_conditions(w, state.leaveWhen);
  }
  if (!state.enterWhen.empty()) {
    Json_InlineKey(w, "enter_when", &first);
    write_sm_conditions(w, state.enterWhen);
  }
  w->builder.push_back('}');
}

void write_transition(Json_Writer* w, const SM_Transition& transition) {
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "from", &first);
  Json_String(w, transition.from);
  Json_InlineKey(w, "to", &first);
  Json_String(w, transition.to);
  // The blend is omitted at 0 or below, while "when" is always written, even when empty.
  if (transition.blend > 0) {
    Json_InlineKey(w, "blend", &first);
    Json_Float(w, transition.blend);
  }
  Json_InlineKey(w, "when", &first);
  write_sm_conditions(w, transition.conditions);
  w->builder.push_back('}');
}

// "key": [ with its objects one level deeper, each on its own line, and the
// closing bracket on a line of its own at the block's level.
template <typename T, typename Write>
void write_object_list(Json_Writer* w, std::string_view key, const std::pmr::vector<T>& items, Write write) {
  Json_String(w, key);
  w->builder.append(": ");
  Json_LineArray(w, items, write);
}

void write_state_machine(Json_Writer* w, Node* node, bool* first) {
  auto* machine = static_cast<StateMachineNode*>(node);
  // Scalars and the inline params list come first, then the states and transitions, one object per
  // line.
  Json_Key(w, "state_machine", first);
  w->builder.push_back('{');
  ++w->depth;
  Json_NewLine(w);
  bool member = true;
  Json_InlineKey(w, "initial", &member);
  Json_String(w, machine->initial);
  Json_InlineKey(w, "player", &member);
  Json_String(w, machine->player);
  Json_InlineKey(w, "autostart", &member);
  w->builder.append(machine->autostart ? "true" : "false");
  Json_InlineKey(w, "any_pos", &member);
  Json_Vec2(w, machine->anyPos);
  w->builder.push_back(',');
  Json_NewLine(w);
  Json_String(w, "params");
  w->builder.append(": [");
  for (size_t i = 0; i < machine->params.size(); ++i) {
    if (i > 0) w->builder.append(", ");
    w->builder.push_back('[');
    Json_String(w, machine->params[i].name);
    w->builder.append(", ");
    Json_Float(w, machine->params[i].value);
    w->builder.push_back(']');
  }
  w->builder.append("],");
  Json_NewLine(w);
  write_object_list(w, "states", machine->states, write_state);
  w->builder.push_back(',');
  Json_NewLine(w);
  write_object_list(w, "transitions", machine->transitions, write_transition);
  // The depth drops before the last newline, so the closing brace sits at the block's own level.
  --w->depth;
  Json_NewLine(w);
  w->builder.push_back('}');
}

void read_state_machine_block(Node* node, const JsonValue* record, GameContext*) {
  // read_state_machine ignores a null or non-object block, so the node keeps its current contents.
  read_state_machine(static_cast<StateMachineNode*>(node), Json_Get(record, "state_machine"));
}

}  // namespace

// The row sets no originSize or pivot hooks, and the machine draws nothing.
constexpr Node_KindHooks STATE_MACHINE_NODE_KIND{
    .factory = factory_state_machine,
    .keywords = STATE_MACHINE_KEYWORDS,
    .writeBlock = write_state_machine,
    .readBlock = read_state_machine_block,
    .scriptTypeName = "StateMachineNode",
};
