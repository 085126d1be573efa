// The "state_machine" block of a StateMachineNode: its parameters, states and
// transitions with their condition lists.

#include <new>

#include "engine/scene_files/scene_blocks.h"
#include "engine/scene_files/scene_blocks_internal.h"
#include "engine/scene_files/scene_file.h"
#include "engine/sprites/state_machine_node.h"

namespace {

// Operators listed here carry a parameter name at position 1 of their condition array.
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

// Operators listed here carry a number after the operator, or after the parameter when they also
// take one: ["greater", "speed", 3] but ["after", 2.5].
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
  // Any other item count, such as [1, 2, 3], returns false and leaves *out untouched, so the
  // caller keeps its earlier position.
  if (!value || value->kind != JsonKind::Array || value->count != 2) return false;
  *out = Vector2{Float_Narrow(sb_number_at(value, 0)), Float_Narrow(sb_number_at(value, 1))};
  return true;
}

void write_state(Json_Writer* w, const SM_State& state);
void write_transition(Json_Writer* w, const SM_Transition& transition);

}  // namespace

void write_sm_conditions(Json_Writer* w, const std::pmr::vector<SM_Condition>& conditions) {
  w->builder.push_back('[');
  for (size_t i = 0; i < conditions.size(); ++i) {
    const SM_Condition& condition = conditions[i];
    if (i > 0) w->builder.append(", ");
    w->builder.push_back('[');
    size_t op = (size_t)condition.op;
    // An operator value outside SM_OP_NAMES is written under the first name.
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
    if (item.kind != JsonKind::Array || item.count < 1) continue;
    const JsonValue* items = item.Items();
    if (items[0].kind != JsonKind::String) continue;
    int op = -1;
    for (int i = 0; i < SM_OP_COUNT; ++i) {
      // Names are matched by exact text, and an unknown name drops the condition.
      if (items[0].String() == SM_OP_NAMES[i]) op = i;
    }
    if (op < 0) continue;
    SM_Condition condition;
    condition.op = (SM_Op)op;
    // operand is where the number is looked for. It is position 2 once a parameter slot exists,
    // even when that slot held no string, and position 1 otherwise.
    uint32_t operand = 1;
    if (takes_param(condition.op) && item.count >= 2) {
      if (items[1].kind == JsonKind::String) condition.param = Node_CopyString(node, items[1].String());
      operand = 2;
    }
    // A missing or non-number value leaves condition.value at its default.
    if (takes_value(condition.op) && operand < item.count && items[operand].IsNumber()) {
      condition.value = Float_Narrow(items[operand].number);
    }
    try {
      list.push_back(condition);
    } catch (const std::bad_alloc&) {
      // A failed allocation stops reading the rest of this list.
      return;
    }
  }
}

void read_state_machine(StateMachineNode* node, const JsonValue* block) {
  if (!node || !block || block->kind != JsonKind::Object) return;
  // All three lists are emptied first, so a read replaces the machine rather than merging into it;
  // a missing or non-object block returns before this and keeps everything.
  node->states.clear();
  node->transitions.clear();
  node->params.clear();
  const JsonValue* autostart = Json_Get(block, "autostart");
  // autostart is true unless the block holds an explicit false; a number or a string there still
  // counts as true.
  node->autostart = !(autostart && autostart->kind == JsonKind::Bool && !autostart->boolean);
  Vector2 anyPos;
  if (exact_pair(Json_Get(block, "any_pos"), &anyPos)) node->anyPos = anyPos;
  node->player = Node_CopyString(node, sj_string(block, "player", ""));
  // playerNode is reset because the player name may have just changed.
  node->playerNode = nullptr;

  if (const JsonValue* params = sj_arr(block, "params")) {
    for (const JsonValue& item : *params) {
      // A param is [name, value?]. A number is taken as it is, a bool becomes 1 or 0, and any
      // other value, or none, gives 0.
      if (item.kind != JsonKind::Array || item.count < 1 || item.Items()[0].kind != JsonKind::String) continue;
      SM_Param* param = StateMachine_EnsureParam(node, item.Items()[0].String());
      if (!param) continue;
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
      // States without a name are skipped, as are states that StateMachine_AddState rejects with a
      // negative index.
      if (name.empty()) continue;
      int64_t index = StateMachine_AddState(node, name, sj_string(&item, "animation", ""));
      if (index < 0) continue;
      SM_State& state = node->states[(size_t)index];
      state.child = Node_CopyString(node, sj_string(&item, "child", ""));
      Vector2 pos;
      if (exact_pair(Json_Get(&item, "pos"), &pos)) state.pos = pos;
      state.minTime = sj_float(&item, "min_time", 0);
      const JsonValue* interruptible = Json_Get(&item, "interruptible");
      // noInterrupt is set only by an explicit false, so a missing key leaves the state
      // interruptible.
      state.noInterrupt = interruptible && interruptible->kind == JsonKind::Bool && !interruptible->boolean;
      read_sm_conditions(node, state.leaveWhen, Json_Get(&item, "leave_when"));
      read_sm_conditions(node, state.enterWhen, Json_Get(&item, "enter_when"));
    }
  }

  if (const JsonValue* transitions = sj_arr(block, "transitions")) {
    for (const JsonValue& item : *transitions) {
      if (item.kind != JsonKind::Object) continue;
      SM_Transition* transition = StateMachine_AddTransition(node, sj_string(&item, "from", "*"),
                                                             sj_string(&item, "to", ""), sj_float(&item, "blend", 0));
      if (transition) read_sm_conditions(node, transition->conditions, Json_Get(&item, "when"));
    }
  }

  // initial is taken from the matching state's own name rather than from the record's text. An
  // unknown or missing name falls back to the first state, and with no states initial stays empty.
  std::string_view initial = sj_string(block, "initial", "");
  node->initial = {};
  for (const SM_State& state : node->states) {
    if (!initial.empty() && state.name == initial) node->initial = state.name;
  }
  if (node->initial.empty() && !node->states.empty()) node->initial = node->states.front().name;
  // The machine is left stopped, with no current or previous state.
  node->current = -1;
  node->previous = -1;
  node->running = false;
}

namespace {

void write_state(Json_Writer* w, const SM_State& state) {
  bool first = true;
  w->builder.push_back('{');
  Json_InlineKey(w, "name", &first);
  Json_String(w, state.name);
  if (!state.animation.empty()) {
    Json_InlineKey(w, "animation", &first);
    Json_String(w, state.animation);
  }
  if (!state.child.empty()) {
    Json_InlineKey(w, "child", &first);
    Json_String(w, state.child);
  }
  // pos is always written; min_time is written only when positive and interruptible only when
  // false, matching the reader's defaults.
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
  if (transition.blend > 0) {
    Json_InlineKey(w, "blend", &first);
    Json_Float(w, transition.blend);
  }
  // "when" is always written, as [] when the transition has no conditions.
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

}  // namespace

void SceneBlock_WriteStateMachine(Json_Writer* w, Node* node, bool* first) {
  auto* machine = static_cast<StateMachineNode*>(node);
  Json_Key(w, "state_machine", first);
  w->builder.push_back('{');
  ++w->depth;
  Json_NewLine(w);
  bool member = true;
  // member starts true, so the first key gets no comma. Keys written without Json_InlineKey need
  // their comma and newline added by hand, as after any_pos.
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
  // Params go on one line as [name, value] pairs and are written as [] even when there are none.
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
  --w->depth;
  Json_NewLine(w);
  w->builder.push_back('}');
}

void SceneBlock_ReadStateMachine(Node* node, const JsonValue* record, GameContext*) {
  read_state_machine(static_cast<StateMachineNode*>(node), Json_Get(record, "state_machine"));
}
