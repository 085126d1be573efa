// The side panel beside the state-machine graph: the selected transition, the
// selected state (name, animation, child machine, initial, break on enter,
// guards, script callbacks, transitions out) or the machine as a whole, each
// followed by the recent history.

#include <algorithm>
#include <cstring>
#include <span>

#include "editor/code/code_docs.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/inspector_pickers.h"
#include "editor/inspector/sm_widgets.h"
#include "editor/panels/state_machine_graph.h"
#include "editor/scene/scene_history.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/script/script_manager.h"
#include "engine/script/script_text.h"
#include "engine/sprites/animation_player_node.h"

namespace {

// The state name field's text and the state it was filled from.
char sideNameBuf[64] = {};
// This is the index of the state sideNameBuf was filled from; -1 makes the next smg_state_panel
// refill it.
int64_t nameFor = -1;

// The live way for this transition is found (the last match wins), and its condition mask is
// passed to the editor so the editor can mark which conditions hold.
void transition_section(EditorState* state, StateMachineNode* node, int64_t j) {
  UI_PanelTitle(ICON_ARROW_RIGHT, "Transition", "", 0);
  const Smg_View view = smg_view(state, node);
  bool found = false;
  // When no way matches, this default way is passed along with found=false, so the editor does not
  // treat its mask as live.
  SM_Way way;
  if (view.running) {
    for (const SM_Way& w : view.ways) {
      if (w.transition == int32_t(j)) {
        found = true;
        way = w;
      }
    }
  }
  SM_Transition& t = node->transitions[size_t(j)];
  const std::string to(t.to);
  // A true result means delete was chosen. The function returns at once because the transition t
  // refers to may no longer exist.
  if (SM_TransitionEditor(state, node, &t, j, way.mask, found, ImGui::GetContentRegionAvail().x)) {
    smg_delete_selection(state, node);
    return;
  }
  if (found && way.block != SM_Block::None) {
    const std::string current =
        view.current >= 0 && view.current < int64_t(node->states.size()) ? std::string(node->states[size_t(view.current)].name) : "";
    const std::string why = StateMachine_BlockText(node, way.block, current, to, view.time);
    ImGui::PushStyleColor(ImGuiCol_Text, UI_DANGER);
    ImGui::TextWrapped("%s  blocked: %s", ICON_LOCK, why.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 4));
  UI_DimTextWrapped("An arrow allows the change; its conditions say when it goes by itself (ANDed; Or starts another "
              "group). Checked in order; one fires per frame. The states' guards can still refuse it.");
}

// The names offered for a state's animation: "(none: gameplay)" first.
std::vector<std::string> animation_items(StateMachineNode* node) {
  // Index 0 stands for no animation. current_item falls back to it when the state's animation
  // matches no name.
  std::vector<std::string> items = {"(none: gameplay)"};
  if (const AnimationPlayerNode* player = StateMachine_Player(node)) {
    for (const Animation* a : player->animations) {
      if (a) items.emplace_back(a->name);
    }
  }
  return items;
}

// "(none)" and the paths from this machine to every other machine of the scene.
std::vector<std::string> child_items(EditorState* state, StateMachineNode* node) {
  std::vector<std::string> items = {"(none)"};
  if (!state->scene || !state->scene->manager) return items;
  for (Node* n : state->scene->manager->nodes) {
    auto* other = n ? Node_As<StateMachineNode>(n) : nullptr;
    // The machine itself and machines being removed are left out. Paths are relative to this
    // machine, which is how they are stored in a state's child field.
    if (!other || other == node || other->removing) continue;
    items.emplace_back(Node_RelativePath(node, other, Temp_Allocator()));
  }
  return items;
}

// The last item equal to `value` (0 when none is).
int current_item(const std::vector<std::string>& items, std::string_view value) {
  int current = 0;
  for (size_t i = 1; i < items.size(); ++i) {
    if (items[i] == value) current = int(i);
  }
  return current;
}

// Empty or unchanged names are ignored, and a name already in use is refused with a warning. Undo
// is recorded before the rename so that it can be undone.
void rename_state(EditorState* state, StateMachineNode* node, int64_t i) {
  const std::string_view name = Text_Trim(sideNameBuf);
  const SM_State& s = node->states[size_t(i)];
  if (name.empty() || name == s.name) return;
  if (StateMachine_FindState(node, name) >= 0) {
    Editor_Log(state, Editor_LogLevel::Warn, "A state named %s already exists", std::string(name).c_str());
    return;
  }
  Editor_RecordUndo(state, "Rename state");
  StateMachine_RenameState(node, i, name);
}

// The script that receives a state's callbacks: the machine's, else its
// parent's; its owner is set, or nil without one.
std::string callback_script(EditorState* state, StateMachineNode* node, Node** owner) {
  *owner = nullptr;
  // The machine is tried first, then its parent. The first one with a non-blank module path is
  // used.
  for (Node* n : {static_cast<Node*>(node), node->parent}) {
    if (!n) continue;
    const auto* instance = static_cast<const ScriptInstance*>(n->scriptInstance);
    if (!instance || Text_Trim(instance->modulePath).empty()) continue;
    *owner = n;
    return std::string(asset_rel_editor(state, instance->modulePath));
  }
  return {};
}

void state_rows(EditorState* state, StateMachineNode* node, int64_t i) {
  if (!UI_BeginProps("##smgstate")) return;
  SM_State& s = node->states[size_t(i)];
  UI_PropLabel("Name");
  // The rename is committed on Enter or when the field loses focus after an edit. CharsNoBlank
  // keeps spaces out of state names.
  const bool enter = ImGui::InputText("##smg_name", sideNameBuf, sizeof sideNameBuf,
                                      ImGuiInputTextFlags_CharsNoBlank | ImGuiInputTextFlags_EnterReturnsTrue);
  const bool left = ImGui::IsItemDeactivatedAfterEdit();
  Drive_Item("smg.state-name");
  if (enter || left) rename_state(state, node, i);

  UI_PropLabel("Animation");
  const std::vector<std::string> anims = animation_items(node);
  bool changed = false;
  const int anim = UI_Combo("smg.state-anim", current_item(anims, s.animation), anims, false, &changed);
  UI_Tooltip("Played on entering the state (none: a gameplay state - use its script callbacks)");
  if (changed && anim >= 0 && anim < int(anims.size())) {
    Editor_RecordUndo(state, "State animation");
    // Choosing item 0 stores an empty view. Any other choice is copied into the node with
    // Node_CopyString, because the items vector is a temporary.
    node->states[size_t(i)].animation = anim == 0 ? std::string_view() : Node_CopyString(node, anims[size_t(anim)]);
  }

  UI_PropLabel("Child Machine");
  const std::vector<std::string> children = child_items(state, node);
  changed = false;
  const int child =
      UI_Combo("smg.state-child", current_item(children, node->states[size_t(i)].child), children, false, &changed);
  UI_Tooltip("Another state machine that runs only while this state is current (sub-states)");
  if (changed && child >= 0 && child < int(children.size())) {
    Editor_RecordUndo(state, "Child machine");
    node->states[size_t(i)].child = child == 0 ? std::string_view() : Node_CopyString(node, children[size_t(child)]);
  }

  UI_PropLabel("Initial");
  bool initial = node->initial == node->states[size_t(i)].name;
  // The checkbox can only make this state initial. Unchecking writes nothing, because the
  // assignment runs only when the box ends up checked.
  if (ImGui::Checkbox("##smg_init", &initial) && initial) {
    Editor_RecordUndo(state, "Initial state");
    node->initial = node->states[size_t(i)].name;
  }
  Drive_Item("smg.state-initial");

  UI_PropLabel("Break on Enter");
  bool marked = node->states[size_t(i)].breakOnEnter;
  // The mark goes through smg_set_break so the map and the running game stay in step with the
  // flag.
  if (ImGui::Checkbox("##smg_break", &marked)) smg_set_break(state, node, i, marked);
  Drive_Item("smg.state-break");
  UI_Tooltip("Pause when the machine enters this state (Simulate and Play)");
  ImGui::EndTable();
}

void guard_rows(EditorState* state, StateMachineNode* node, int64_t i) {
  ImGui::SeparatorText("Guards");
  UI_Tooltip("An arrow says the machine may go there; guards let a state refuse: they apply to every arrow, Any "
             "state and sm_request (not sm_travel)");
  if (!UI_BeginProps("##smgguards")) return;
  SM_State& s = node->states[size_t(i)];
  UI_PropLabel("Leave After");
  // Undo is recorded when the drag starts, so one drag is one undo step. Values typed below zero
  // are clamped to 0 on the next line.
  ImGui::DragFloat("##smg_min", &s.minTime, 0.01f, 0, 60, s.minTime > 0 ? "%.2f s" : "any time");
  if (ImGui::IsItemActivated()) Editor_RecordUndo(state, "Leave after");
  if (s.minTime < 0) s.minTime = 0;
  Drive_Item("smg.state-min-time");
  UI_Tooltip("No arrow leaves this state before it has been in it this long (e.g. an attack that can't be "
             "cancelled)");
  UI_PropLabel("Any State Interrupts");
  // The checkbox shows the inverse of noInterrupt.
  bool interrupts = !s.noInterrupt;
  if (ImGui::Checkbox("##smg_interrupt", &interrupts)) {
    Editor_RecordUndo(state, "Interruptible");
    s.noInterrupt = !interrupts;
  }
  Drive_Item("smg.state-interruptible");
  UI_Tooltip("Off: arrows from Any state don't fire while in this state (e.g. dead, a cutscene)");
  ImGui::EndTable();
}

void callback_rows(EditorState* state, StateMachineNode* node, const std::string& name) {
  ImGui::SeparatorText("Script callbacks");
  Node* owner = nullptr;
  const std::string script = callback_script(state, node, &owner);
  // With no script on the machine or its parent, only a hint is shown. smg_add_callbacks would
  // refuse in that case anyway.
  if (!owner) {
    UI_DimTextWrapped("Attach a script to the machine or its parent for on_enter_ / on_update_ / on_exit_ callbacks (and "
                "can_exit_ / can_enter_ guards).");
    return;
  }
  UI_DimTextWrapped(Text_Format("on %s's script (%s):", std::string(owner->name).c_str(), script.c_str()));
  for (const char* prefix : {"on_enter_", "on_update_", "on_exit_"}) UI_DimText(Text_Format("  %s%s", prefix, name.c_str()));
  if (UI_Button(std::string(ICON_CODE) + "  Add Missing Callbacks", "smg.add-callbacks"))
    smg_add_callbacks(state, node, name, false);
  ImGui::SameLine();
  if (UI_Button(std::string(ICON_LOCK) + "  Add Guard Callbacks", "smg.add-guard-callbacks"))
    smg_add_callbacks(state, node, name, true);
  UI_Tooltip(Text_Format("can_exit_%s(next) / can_enter_%s(previous): return false to refuse the change", name.c_str(),
                         name.c_str()));
}

// The machine summary shows counts, the live current state and time (flagged when it comes from
// the game), the ways out, and the parameters.
void machine_section(EditorState* state, StateMachineNode* node) {
  UI_PanelTitle(ICON_DIAGRAM, std::string(node->name), "", 0);
  UI_DimText(Text_Format("%d states, %d transitions, %d parameters", int(node->states.size()),
                         int(node->transitions.size()), int(node->params.size())));
  const Smg_View view = smg_view(state, node);
  if (view.running && view.current >= 0 && view.current < int64_t(node->states.size())) {
    ImGui::TextColored(UI_ACCENT, "%s  %s  (%.1fs)%s", ICON_PLAY,
                       std::string(node->states[size_t(view.current)].name).c_str(), double(view.time),
                       view.remote ? "  - in the running game" : "");
  }
  Drive_Item("smg.live");
  smg_ways_panel(state, node, view);
  if (!node->params.empty()) {
    ImGui::SeparatorText("Parameters");
    const float width = 0.4f * ImGui::GetContentRegionAvail().x;
    for (SM_Param& p : node->params) {
      ImGui::SetNextItemWidth(width);
      // Parameter values are written straight into the node with no undo record. A 0,0 range lets
      // ImGui drag them without limits.
      ImGui::DragFloat((std::string(p.name) + "##smgp").c_str(), &p.value, 0.1f, 0, 0, "%.3g");
    }
  }
  UI_DimText("Select a state or an arrow to edit it.");
}

// Up to 12 changes are listed, newest first, each with its time, from→to (with "-" when there is
// no previous state) and the reason.
void history_list(EditorState* state, StateMachineNode* node) {
  const Smg_View view = smg_view(state, node);
  if (view.history.empty()) return;
  ImGui::SeparatorText("History");
  const size_t n = view.history.size();
  for (size_t k = 0; k < std::min<size_t>(n, 12); ++k) {
    const SM_Change& c = view.history[n - 1 - k];
    ImGui::TextColored(UI_TEXT_FAINT, "%6.2fs", double(c.time));
    ImGui::SameLine();
    ImGui::Text("%s %s %s", c.from.empty() ? "-" : std::string(c.from).c_str(), ICON_ARROW_RIGHT,
                std::string(c.to).c_str());
    ImGui::SameLine();
    UI_DimText(c.why);
  }
  Drive_Item("smg.history");
}

}  // namespace

// The name buffer is refilled when another state is shown, or when the name changed elsewhere and
// no widget is being edited. This keeps typing from being overwritten mid-edit.
void smg_state_panel(EditorState* state, StateMachineNode* node, int64_t i) {
  UI_PanelTitle(ICON_CIRCLE, "State", "", 0);
  const SM_State* s = &node->states[size_t(i)];
  if (nameFor != i || (!ImGui::IsAnyItemActive() && s->name != sideNameBuf)) {
    // Names longer than 63 bytes are cut to fit the buffer with its terminator.
    const size_t n = std::min(s->name.size(), sizeof sideNameBuf - 1);
    std::memcpy(sideNameBuf, s->name.data(), n);
    sideNameBuf[n] = 0;
    nameFor = i;
  }
  state_rows(state, node, i);
  // Drawing stops if i is no longer a valid state index after the rows ran.
  if (i >= int64_t(node->states.size())) return;
  const Smg_View view = smg_view(state, node);
  // The ways list and live condition marks appear only when this state is the running machine's
  // current one.
  const bool current = view.running && view.current == i;
  if (current) smg_ways_panel(state, node, view);
  guard_rows(state, node, i);
  SM_State& st = node->states[size_t(i)];
  const std::string name(st.name);
  const float width = ImGui::GetContentRegionAvail().x;

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Can leave when");
  ImGui::SameLine();
  UI_DimText(st.leaveWhen.empty() ? "(empty: any time)" : "(else it stays)");
  SM_ConditionList(state, node, &st.leaveWhen, "smg.leave", i, view.leaveMask, width, current);

  // The enter mask comes from the live way whose transition targets this state (the last match
  // wins). It counts as live only while the view is running.
  uint32_t enterMask = 0;
  bool enterLive = false;
  for (const SM_Way& w : view.ways) {
    if (w.transition >= 0 && size_t(w.transition) < node->transitions.size() &&
        node->transitions[size_t(w.transition)].to == st.name) {
      enterMask = w.enterMask;
      enterLive = view.running;
    }
  }
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Can enter when");
  ImGui::SameLine();
  UI_DimText(st.enterWhen.empty() ? "(empty: any time)" : "(else nothing comes in)");
  SM_ConditionList(state, node, &st.enterWhen, "smg.enter", i, enterMask, width, enterLive);

  callback_rows(state, node, name);

  ImGui::SeparatorText("Transitions out");
  for (size_t j = 0; j < node->transitions.size(); ++j) {
    const SM_Transition& t = node->transitions[j];
    // Only transitions whose from-name is exactly this state are listed, so "*" (Any) arrows are
    // not shown here.
    if (t.from != name) continue;
    const std::string label = Text_Format("%s %s   %s##smgout%d", ICON_ARROW_RIGHT, std::string(t.to).c_str(),
                                          smg_condition_text(t.conditions).c_str(), int(j));
    if (ImGui::Selectable(label.c_str())) {
      smg.selTransition = int64_t(j);
      smg.selState = -1;
    }
  }
}

// A valid transition selection wins over a valid state selection. With neither, the machine
// summary is shown, and the history always follows.
void smg_side_panel(EditorState* state, StateMachineNode* node) {
  if (smg.selTransition >= 0 && smg.selTransition < int64_t(node->transitions.size()))
    transition_section(state, node, smg.selTransition);
  else if (smg.selState >= 0 && smg.selState < int64_t(node->states.size()))
    smg_state_panel(state, node, smg.selState);
  else
    machine_section(state, node);
  history_list(state, node);
}

namespace {

// Each row gives prefix plus state name as the method name, the parameter name for the header, the
// text of the "---State" comment line, and the body placed before "end".
struct Callback_Row {
  const char* prefix;
  const char* parameter;
  const char* description;
  const char* body;
};

constexpr Callback_Row CALLBACKS[] = {
    {"on_enter_", "previous", "Entered (from the previous state)", ""},
    {"on_update_", "dt", "Every frame while in the state", ""},
    {"on_exit_", "next", "Left (for the next state)", ""},
};
// The guard bodies return true, so adding them leaves behaviour unchanged until they are edited.
constexpr Callback_Row GUARDS[] = {
    {"can_exit_", "next", "Can it leave for next? false keeps it here", "    return true\n"},
    {"can_enter_", "previous", "Can it come in from previous? false keeps it out", "    return true\n"},
};

}  // namespace

// This opens the script that receives the callbacks and appends whichever methods of the chosen
// set are missing, as one undo group. It logs when it has nothing to add and when it has added
// them.
void smg_add_callbacks(EditorState* state, StateMachineNode* node, std::string_view stateName, bool guards) {
  Node* owner = nullptr;
  const std::string script = callback_script(state, node, &owner);
  if (!owner) {
    Editor_Log(state, Editor_LogLevel::Warn, "Attach a script to %s or its parent first: the callbacks go there",
               std::string(node->name).c_str());
    return;
  }
  Code_Doc* doc = Editor_OpenScript(state, script);
  if (!doc) return;
  Buffer* b = &doc->buffer;
  const std::string klass = Script_ClassName(buffer_to_string(b));
  // If no class name can be found in the script, nothing is inserted and nothing is logged.
  if (klass.empty()) return;
  const std::string name(stateName);
  const std::span<const Callback_Row> rows = guards ? std::span<const Callback_Row>(GUARDS) : std::span<const Callback_Row>(CALLBACKS);
  std::string text;
  for (const Callback_Row& row : rows) {
    const std::string method = row.prefix + name;
    // Methods that already exist are skipped, so pressing the button again adds only the ones
    // still missing.
    if (Script_FindMethod(b->lines, klass, method).found) continue;
    // Each block is a blank line, a "---State <name>: <description>" comment, the method header,
    // the body, then "end".
    text += Text_Format("\n---State %s: %s\n%s\n%send\n", name.c_str(), row.description,
                        Script_MethodHeader(klass, method, row.parameter).c_str(), row.body);
  }
  const char* kind = guards ? "guard callbacks" : "callbacks";
  if (text.empty()) {
    Editor_Log(state, Editor_LogLevel::Info, "%s already has the %s of %s", script.c_str(), kind, name.c_str());
    return;
  }
  // Above the class's return line (from the last line up), else after the
  // last line.
  const int64_t count = buffer_line_count(b);
  int64_t line = -1;
  // The search runs from the bottom for a line that is exactly "return <class>" after trimming,
  // and stops at the first one it finds.
  for (int64_t l = count - 1; l >= 0 && line < 0; --l) {
    if (Text_Trim(b->lines[size_t(l)]) == "return " + klass) line = l;
  }
  Text_Pos at{line, 0};
  // Without that line, the text goes at the end of the last line. A leading newline is added when
  // that line is not empty, and line then points at the new blank line.
  if (line < 0) {
    const int64_t last = count - 1;
    const int64_t end = int64_t(b->lines[size_t(last)].size());
    at = Text_Pos{last, end};
    if (end > 0) text.insert(0, "\n");
    line = end > 0 ? last + 1 : last;
  }
  buffer_insert_text(b, at.line, at.col, text, buffer_begin_group(b));
  b->cursors.assign(1, Cursor{});
  // line+3 is the line after the first added method's header. That is its body for guards, or its
  // "end" line for callbacks, whose body is empty.
  b->cursors[0].line = b->cursors[0].anchor_line = line + 3;
  b->modified = true;
  Editor_Log(state, Editor_LogLevel::Info, "Added %s's %s to %s", name.c_str(), kind, script.c_str());
}
