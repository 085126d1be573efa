/*
 * Draws and edits state-machine transitions and condition lists with ImGui, writing straight into
 * the machine's vectors and passing each new string through Node_CopyString before storing it.
 * Every edit records an undo step first: on the click for combos and buttons, and on activation
 * for drags, so a whole drag is one step. Condition rows are drawn in order, and Or rows split
 * them into groups that each read "when … and …". A removal is only marked during the row loop and
 * applied after it. All name fields share one text buffer, which belongs to whichever field
 * nameEditing names.
 */
#include "editor/inspector/sm_widgets.h"

#include <algorithm>
#include <cstring>

#include <imgui.h>

#include "editor/drive/test_drive.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"

const char* const SM_OP_LABELS[SM_OP_COUNT] = {"is true", "is false", "==",      "!=",          ">",       "<",
                                               "trigger", "animation finished", "after (s)", "script says", "-- or --"};

namespace {

// The name field being edited (empty when none) and its text.
char stateNameBuf[128] = {};
// While nameEditing equals a field's id, that field keeps the typed text in stateNameBuf instead
// of reloading its stored name, so only one name field can be mid-edit at a time.
std::string nameEditing;

// A remove button: a clear face with the glyph dimmed, registered under `id`.
bool remove_button(const char* glyph, std::string_view id, float size, std::string_view tooltip) {
  ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, UI_BG_HOVER);
  ImGui::PushStyleColor(ImGuiCol_Text, UI_TEXT_DIM);
  // The "##id" suffix gives each button its own ImGui id while showing only the glyph.
  const bool clicked = ImGui::Button((std::string(glyph) + "##" + std::string(id)).c_str(), ImVec2(size, size));
  ImGui::PopStyleColor(3);
  Drive_Item(id);
  UI_Tooltip(tooltip);
  return clicked;
}

// A list's row j marked for removal is taken out after the rows are drawn.
void remove_marked(EditorState* state, std::pmr::vector<SM_Condition>* list, int marked) {
  // A marked index of -1 means no row was marked, so no undo step is recorded.
  if (marked < 0 || marked >= int(list->size())) return;
  Editor_RecordUndo(state, "Remove condition");
  list->erase(list->begin() + marked);
}

}  // namespace

// Relies on the enum order, which the operator combo also uses as label order: every operator up
// to Trigger reads a parameter (for example Is_True, Equal, Greater), while Finished and those
// after it do not.
bool sm_op_reads_param(SM_Op op) { return int64_t(op) <= int64_t(SM_Op::Trigger); }

bool sm_op_has_value(SM_Op op) {
  return op == SM_Op::Equal || op == SM_Op::Not_Equal || op == SM_Op::Greater || op == SM_Op::Less ||
         op == SM_Op::After;
}

std::string SM_FreeName(std::string_view base, const std::function<bool(std::string_view)>& taken) {
  std::string name(base);
  // For example, base "jump" with "jump" and "jump_2" taken yields "jump_3"; the suffix is always
  // added to base, never to the previous try.
  for (int n = 2; taken(name); ++n) name = Text_Format("%.*s_%d", int(base.size()), base.data(), n);
  return name;
}

void SM_RenameParam(StateMachineNode* machine, size_t index, std::string_view name) {
  if (!machine || index >= machine->params.size()) return;
  // The old name is copied into a std::string first, because the stored view is replaced next
  // while the conditions still have to be matched against the old text.
  const std::string old(machine->params[index].name);
  const std::string_view copy = Node_CopyString(machine, name);
  machine->params[index].name = copy;
  for (SM_Transition& t : machine->transitions) {
    for (SM_Condition& c : t.conditions) {
      // Every matching condition receives the same copied view rather than a copy of its own.
      if (c.param == old) c.param = copy;
    }
  }
}

void SM_SetConditionOp(StateMachineNode* machine, SM_Condition* condition, SM_Op op) {
  condition->op = op;
  // Switching an empty condition to a parameter operator picks the machine's first parameter; a
  // parameter that is already set is kept.
  if (sm_op_reads_param(op) && condition->param.empty() && !machine->params.empty())
    condition->param = Node_CopyString(machine, machine->params.front().name);
}

void SM_AddCondition(StateMachineNode* machine, std::pmr::vector<SM_Condition>* list) {
  if (machine->params.empty()) {
    // With no parameters the default is Finished, which needs none, with value 0.
    list->push_back(SM_Condition{SM_Op::Finished, {}, 0});
    return;
  }
  const std::string first(machine->params.front().name);
  StateMachine_AddConditionTo(machine, list, SM_Op::Is_True, first);
}

bool name_field_commit(std::string_view typed, std::string_view current, std::string* out) {
  const std::string_view trimmed = Text_Trim(typed);
  // Returning false for an unchanged name means that leaving a field without edits records no undo
  // step in the callers.
  if (trimmed.empty() || trimmed == current) return false;
  *out = std::string(trimmed);
  return true;
}

bool name_field(std::string_view id, std::string_view current, const char* hint, float width, std::string* out) {
  if (id != nameEditing) {
    // The buffer is reloaded every frame while this field is not the one being edited, so outside
    // renames show at once; names longer than 127 bytes show cut.
    const size_t n = std::min(current.size(), sizeof stateNameBuf - 1);
    std::memcpy(stateNameBuf, current.data(), n);
    stateNameBuf[n] = 0;
  }
  ImGui::SetNextItemWidth(width);
  const std::string label = "##" + std::string(id);
  ImGui::InputTextWithHint(label.c_str(), hint, stateNameBuf, sizeof stateNameBuf, ImGuiInputTextFlags_AutoSelectAll);
  Drive_Item(id);
  // The commit happens on the frame the field loses focus, for example after Enter or a click
  // elsewhere.
  if (ImGui::IsItemActivated()) nameEditing = std::string(id);
  if (!ImGui::IsItemDeactivated()) return false;
  nameEditing.clear();
  // The buffer still holds the typed text on this frame, because the reload above runs only while
  // this id is not the edited one.
  return name_field_commit(stateNameBuf, current, out);
}

bool state_combo(std::string_view id, const StateMachineNode* machine, std::string_view current, bool allowAny,
                 std::string* picked) {
  // "*" in a stored transition end means any state and is shown as "Any state".
  const std::string preview = current == "*" ? std::string("Any state") : std::string(current);
  const std::string label = "##" + std::string(id);
  bool changed = false;
  if (ImGui::BeginCombo(label.c_str(), preview.c_str())) {
    if (allowAny) {
      // Picking the entry that is already current does not count as a change.
      if (ImGui::Selectable("Any state", current == "*") && current != "*") {
        *picked = "*";
        changed = true;
      }
      Drive_Item("pick:Any state");
    }
    for (const SM_State& s : machine->states) {
      const std::string name(s.name);
      if (ImGui::Selectable(name.c_str(), s.name == current) && s.name != current) {
        *picked = name;
        changed = true;
      }
      Drive_Item("pick:" + name);
    }
    ImGui::EndCombo();
  }
  Drive_Item(id);
  return changed;
}

bool SM_TransitionEditor(EditorState* state, StateMachineNode* machine, SM_Transition* transition, int64_t index,
                         uint32_t holdMask, bool live, float width) {
  const int i = int(index);
  std::string picked;
  // Each end combo takes 36% of the width, leaving room for the arrow and the 24-pixel remove
  // button.
  ImGui::SetNextItemWidth(0.36f * width);
  // picked is shared by both combos and is read only when a combo reports a change.
  if (state_combo(Text_Format("insp.sm.tr-from:%d", i), machine, transition->from, true, &picked)) {
    Editor_RecordUndo(state, "Transition from");
    transition->from = Node_CopyString(machine, picked);
  }
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(ICON_ARROW_RIGHT);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(0.36f * width);
  if (state_combo(Text_Format("insp.sm.tr-to:%d", i), machine, transition->to, false, &picked)) {
    Editor_RecordUndo(state, "Transition to");
    transition->to = Node_CopyString(machine, picked);
  }
  ImGui::SameLine();
  const bool removed = remove_button(ICON_TRASH, Text_Format("insp.sm.tr-del:%d", i), 24, "Remove transition");

  ImGui::SetNextItemWidth(0.36f * width);
  // Blend is dragged within 0 to 5 seconds, at 0.01 per pixel.
  ImGui::DragFloat("##blend", &transition->blend, 0.01f, 0, 5, "blend %.2fs");
  // Recording on activation makes the whole drag one undo step that holds the value from before
  // it.
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Transition blend");
  Drive_Item(Text_Format("insp.sm.tr-blend:%d", i));
  UI_Tooltip("Crossfade time into the target state's animation");

  SM_ConditionList(state, machine, &transition->conditions, "insp.sm", index, holdMask, width, live);
  // The transition is not removed here; the caller removes it when this returns true.
  return removed;
}

void SM_ConditionList(EditorState* state, StateMachineNode* machine, std::pmr::vector<SM_Condition>* conditions,
                      std::string_view prefix, int64_t index, uint32_t holdMask, float width, bool live) {
  const std::string pre(prefix);
  const int owner = int(index);
  std::vector<std::string> paramNames;
  // Parameter names are copied into std::string because UI_Combo takes a vector of strings.
  for (const SM_Param& p : machine->params) paramNames.emplace_back(p.name);
  const std::vector<std::string> opNames(SM_OP_LABELS, SM_OP_LABELS + SM_OP_COUNT);

  int marked = -1;
  // groupStart makes the first row, and each row after an Or, read "when", while the other rows
  // read "and".
  bool groupStart = true;
  for (size_t j = 0; j < conditions->size(); ++j) {
    ImGui::PushID(int(j));
    SM_Condition& c = (*conditions)[j];
    const int row = int(j);
    const std::string delId = Text_Format("%s.cond-del:%d.%d", pre.c_str(), owner, row);
    // Or rows carry no parameter, operator or value, only a remove button.
    if (c.op == SM_Op::Or) {
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(UI_ACCENT, "or");
      ImGui::SameLine();
      UI_DimText("(the next conditions are another way)");
      ImGui::SameLine();
      if (remove_button(ICON_XMARK, delId, 22, "Remove")) marked = row;
      groupStart = true;
      ImGui::PopID();
      continue;
    }
    if (live) {
      // The mask has only 32 bits, so rows from index 32 on always show as not holding. j also
      // counts Or rows; for example, holdMask 0b101 marks rows 0 and 2 as holding.
      const bool holds = j < 32 && (holdMask >> j & 1u);
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(holds ? UI_SUCCESS : UI_DANGER, "%s", holds ? ICON_CIRCLE_CHECK : ICON_CIRCLE_XMARK);
      UI_Tooltip(holds ? "Holds now" : "Doesn't hold now");
      ImGui::SameLine();
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextDisabled("%s", groupStart ? "when" : "and");
    groupStart = false;
    ImGui::SameLine();

    std::string text;
    if (c.op == SM_Op::Call) {
      if (name_field(Text_Format("%s.cond-call:%d.%d", pre.c_str(), owner, row), c.param, "method_name",
                     0.34f * width, &text)) {
        Editor_RecordUndo(state, "Condition method");
        c.param = Node_CopyString(machine, text);
      }
      UI_Tooltip("A method of the machine's script (else its parent's), e.g. function Guard:sees_player() return ... "
                 "end; holds when it returns true");
      ImGui::SameLine();
    } else if (sm_op_reads_param(c.op)) {
      // current stays -1 when the stored parameter no longer exists, so the combo shows no pick.
      int current = -1;
      for (size_t p = 0; p < paramNames.size(); ++p) {
        if (paramNames[p] == c.param) current = int(p);
      }
      bool changed = false;
      ImGui::SetNextItemWidth(0.34f * width);
      const int pick =
          UI_Combo(Text_Format("%s.cond-param:%d.%d", pre.c_str(), owner, row), current, paramNames, false, &changed);
      if (changed && pick >= 0 && pick < int(paramNames.size())) {
        Editor_RecordUndo(state, "Condition parameter");
        c.param = Node_CopyString(machine, paramNames[size_t(pick)]);
      }
      ImGui::SameLine();
    }

    bool opChanged = false;
    ImGui::SetNextItemWidth(0.22f * width);
    const int op =
        UI_Combo(Text_Format("%s.cond-op:%d.%d", pre.c_str(), owner, row), int(c.op), opNames, false, &opChanged);
    // The bounds check keeps an out-of-range combo result from being cast into SM_Op.
    if (opChanged && op >= 0 && op < SM_OP_COUNT) {
      Editor_RecordUndo(state, "Condition");
      SM_SetConditionOp(machine, &c, SM_Op(op));
    }
    // This reads c.op after any change above, so an operator just switched to one with a value
    // shows its field on the same frame.
    if (sm_op_has_value(c.op)) {
      ImGui::SameLine();
      // A narrow panel gives the value what is left beside the remove button.
      const float left = ImGui::GetContentRegionAvail().x - 22 - ImGui::GetStyle().ItemSpacing.x;
      ImGui::SetNextItemWidth(std::max(std::min(0.14f * width, left), 30.0f));
      ImGui::DragFloat("##cv", &c.value, 0.1f, 0, 0, "%.3g");
      if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Condition value");
      Drive_Item(Text_Format("%s.cond-value:%d.%d", pre.c_str(), owner, row));
    }
    ImGui::SameLine();
    if (remove_button(ICON_XMARK, delId, 22, "Remove condition")) marked = row;
    ImGui::PopID();
  }
  // Applying the removal after the loop keeps the indexes and the reference c valid while rows are
  // drawn; at most one row goes per frame.
  remove_marked(state, conditions, marked);

  ImGui::PushID(owner);
  const std::string addId = Text_Format("%s.add-cond:%d", pre.c_str(), owner);
  if (ImGui::Button((std::string(ICON_PLUS) + "  Condition##" + addId).c_str())) {
    Editor_RecordUndo(state, "Add condition");
    SM_AddCondition(machine, conditions);
  }
  Drive_Item(addId);
  // Or is offered only once the list holds a condition, so this button never starts a list with an
  // Or.
  if (!conditions->empty()) {
    ImGui::SameLine();
    const std::string orId = Text_Format("%s.add-or:%d", pre.c_str(), owner);
    if (ImGui::Button(("Or##" + orId).c_str())) {
      Editor_RecordUndo(state, "Add or");
      conditions->push_back(SM_Condition{SM_Op::Or, {}, 0});
    }
    Drive_Item(orId);
    UI_Tooltip("Start another group of conditions: any group holding is enough");
  }
  ImGui::PopID();
}
