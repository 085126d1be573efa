#pragma once
// The widgets that edit a state machine's parts wherever they are shown (the
// inspector's section and the bottom panel's graph): a name field that
// commits on leaving, a combo over the state names, the editor of one
// transition and the editor of one condition list; and the small edits they
// share. Main thread only, inside the editor frame.

#include <cstdint>
#include <functional>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sprites/state_machine_node.h"

struct EditorState;

// What a condition row shows per operator, in the operator combo's order.
extern const char* const SM_OP_LABELS[SM_OP_COUNT];
// Operators that read a parameter (Is_True to Trigger) and those with a value.
bool sm_op_reads_param(SM_Op op);
bool sm_op_has_value(SM_Op op);

// `base` when `taken` says no, else "<base>_<n>" with the first n from 2 up
// that is free.
std::string SM_FreeName(std::string_view base, const std::function<bool(std::string_view)>& taken);
// Renames the parameter at `index` and every transition condition naming its
// old name (states' own lists are left alone).
void SM_RenameParam(StateMachineNode* machine, size_t index, std::string_view name);
// Sets a condition's operator; a parameter operator without a parameter takes
// the machine's first one.
void SM_SetConditionOp(StateMachineNode* machine, SM_Condition* condition, SM_Op op);
// Appends the add button's condition: Finished without parameters, else
// Is_True on the first parameter.
void SM_AddCondition(StateMachineNode* machine, std::pmr::vector<SM_Condition>* list);
// What a name field commits for the typed text: trimmed, not empty and not
// the current name; false when nothing is committed.
bool name_field_commit(std::string_view typed, std::string_view current, std::string* out);

// A one-line name field (id registered with Drive_Item) showing the stored
// name while it is not edited; true with the new name when it was left after
// typing a different, non-empty one.
bool name_field(std::string_view id, std::string_view current, const char* hint, float width, std::string* out);
// A combo over the machine's state names ("Any state" first when allowed,
// meaning "*"); true with the picked name when another entry was picked.
bool state_combo(std::string_view id, const StateMachineNode* machine, std::string_view current, bool allowAny,
                 std::string* picked);
// Edits one transition (its ends, blend and conditions). `holdMask` bit j:
// condition j holds now, shown while `live`. True when its remove button was
// clicked; the caller removes it.
bool SM_TransitionEditor(EditorState* state, StateMachineNode* machine, SM_Transition* transition, int64_t index,
                         uint32_t holdMask, bool live, float width);
// Edits one condition list in place; ids are "<prefix>.cond-op:<index>.<j>"
// and so on.
void SM_ConditionList(EditorState* state, StateMachineNode* machine, std::pmr::vector<SM_Condition>* conditions,
                      std::string_view prefix, int64_t index, uint32_t holdMask, float width, bool live);
