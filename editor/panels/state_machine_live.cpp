// What a state machine is doing now (its own run in the editor or the
// running game's copy, asked for over the live link), the "Ways out" list,
// Break on Enter marks and the driver's "smg-" queries.

#include <algorithm>
#include <cstdint>
#include <map>

#include "editor/drive/test_drive.h"
#include "editor/panels/state_machine_graph.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/reflect.h"
#include "engine/base/text_format.h"
#include "engine/base/ticker.h"
#include "engine/core/node.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/scene_files/editor_link.h"

// Last "sm" reply from the running game. StateGraph_RemoteReply fills it and remote_view reads it.
// There is one copy for every machine, so only the machine whose path matches the stored path gets
// a live view.
Smg_Remote smgRemote;

namespace {

// Break on Enter marks: "<machine path>|<state>", kept while the editor runs.
std::map<std::string, bool> smgBreaks;

// The editor sends at most one "sm" query every 250 ms (250,000,000 ns). The clock is
// smgRemote.lastPoll, which is shared, so switching machines does not reset it.
constexpr int64_t POLL_NS = 250'000'000;

// For example, path "Player/Brain" and state "Idle" give "Player/Brain|Idle".
// StateGraph_ResendBreaks splits a key at its last bar to get the path and the state back.
std::string break_key(EditorState* state, const StateMachineNode* node, std::string_view stateName) {
  return smg_machine_path(state, node) + "|" + std::string(stateName);
}

// The game is running, the link attached and hello said.
bool game_linked(const EditorState* state) { return state->gameRunning && RemoteGame_Connected(); }

// A field that is not a number reads as 0 instead of failing the reply. bad_sm_number only checks
// fields that are numbers.
double number_at(const JsonValue& v) { return v.IsNumber() ? v.number : 0; }

// The index is the block's integer value, so this list's order has to follow SM_Block.
// StateGraph_RemoteReply clamps remote blocks to 0..7, which covers all eight names; anything past
// the end reads as "None".
const char* block_name(SM_Block block) {
  static constexpr const char* NAMES[] = {"None",      "No_Transition", "Not_Interruptible", "Min_Time",
                                          "Leave_When", "Enter_When",   "Can_Exit",          "Can_Enter"};
  const auto i = size_t(block);
  return i < std::size(NAMES) ? NAMES[i] : "None";
}

// The view returned comes from the last stored reply, not the query sent here. The answer arrives
// later through StateGraph_RemoteReply, so the view trails the game by up to one poll plus the
// link's round trip.
Smg_View remote_view(EditorState* state, StateMachineNode* node) {
  const std::string path = smg_machine_path(state, node);
  const int64_t now = Time_MonotonicNs();
  // The first call after 250 ms sends the query and restarts the interval; calls in between only
  // read the stored reply.
  if (now - smgRemote.lastPoll > POLL_NS) {
    smgRemote.lastPoll = now;
    RemoteGame_Send("sm " + path);
  }
  Smg_View view;
  view.remote = true;
  // If the stored reply is invalid or is for another machine, only the remote flag is set. So a
  // newly selected machine shows as not running until a reply for its path arrives.
  if (!smgRemote.valid || smgRemote.path != path) return view;
  view.running = smgRemote.running;
  view.time = smgRemote.time;
  view.fired = smgRemote.fired;
  for (const Smg_Remote_Change& c : smgRemote.history) view.history.push_back(SM_Change{c.from, c.to, c.time, c.why});
  view.stamp = smgRemote.stamp;
  view.ways.assign(smgRemote.ways, smgRemote.ways + smgRemote.wayCount);
  view.leaveMask = smgRemote.leaveMask;
  // The game sends the state's name, which is looked up in the editor's copy. A name the editor
  // lacks gives a negative index, and the panels treat that as no current state.
  view.current = StateMachine_FindState(node, smgRemote.current);
  return view;
}

}  // namespace

// The path is relative to the scene root, and without a scene it is just the node's name. The "sm"
// query, "sm-break" messages and the break keys all use this string, so they have to agree.
std::string smg_machine_path(EditorState* state, const StateMachineNode* node) {
  const Node* root = state->scene ? state->scene->rootNode : nullptr;
  if (!root) return std::string(node->name);
  return std::string(Node_RelativePath(root, node, Temp_Allocator()));
}

// While the game is linked, every panel shows the game's copy; otherwise it shows the editor's own
// simulation of this node.
Smg_View smg_view(EditorState* state, StateMachineNode* node) {
  if (game_linked(state)) return remote_view(state, node);
  Smg_View view;
  view.running = node->running;
  // The current state is -1 when the machine is stopped or its index falls outside the states
  // list.
  view.current = node->running && node->current >= 0 && node->current < int64_t(node->states.size()) ? node->current
                                                                                                      : -1;
  view.time = node->timeInState;
  view.fired = node->lastFired;
  const std::pmr::vector<SM_Change> history = StateMachine_History(node, Temp_Allocator());
  view.history.assign(history.begin(), history.end());
  // The stamp changes whenever a change is recorded. For example, historyLen 5 and historyNext 3
  // give 5003.
  view.stamp = node->historyLen * 1000 + node->historyNext;
  // wayCount is clamped to [0, SM_WAYS], so the copy never reads past the fixed ways array.
  view.ways.assign(node->ways, node->ways + std::clamp<int64_t>(node->wayCount, 0, SM_WAYS));
  view.leaveMask = node->leaveMask;
  return view;
}

// This resets only what a reply refills. Path, running, time, fired, stamp and lastPoll keep their
// values, and valid=false makes remote_view ignore all of them.
void smg_remote_clear() {
  smgRemote.history.clear();
  smgRemote.current.clear();
  smgRemote.valid = false;
  smgRemote.wayCount = 0;
  smgRemote.leaveMask = 0;
}

namespace {

// Seconds a state-machine reply may carry; integers up to 2^53 read exactly.
constexpr double SM_MAX_SECONDS = 1e9;
// 2^53: every integer up to this size has an exact double.
constexpr double SM_MAX_INTEGER = 9007199254740992.0;

// The first number of an "sm" reply that is not finite or lies outside its
// range, named for the log; empty when all are fine (missing ones are).
std::string bad_sm_number(const JsonValue* root) {
  // Absent and non-numeric values pass, because the reader turns those into 0 or skips them. Only
  // values that are present numbers go through the range test.
  auto check = [](const JsonValue* v, double lo, double hi) { return !v || !v->IsNumber() || Link_NumberIn(v->number, lo, hi); };
  if (!check(Json_Get(root, "time"), -SM_MAX_SECONDS, SM_MAX_SECONDS)) return "time";
  if (!check(Json_Get(root, "fired"), -SM_MAX_INTEGER, SM_MAX_INTEGER)) return "fired";
  if (!check(Json_Get(root, "leave"), 0, double(UINT32_MAX))) return "leave";
  // From each history entry only the time (third item) is checked. Entries shorter than 4 are
  // skipped here, just as the reader skips them.
  if (const JsonValue* history = Json_Get(root, "history"); history && history->kind == JsonKind::Array) {
    for (const JsonValue& e : *history) {
      if (e.kind == JsonKind::Array && e.count >= 4 && !check(&e.Items()[2], -SM_MAX_SECONDS, SM_MAX_SECONDS))
        return "history time";
    }
  }
  if (const JsonValue* ways = Json_Get(root, "ways"); ways && ways->kind == JsonKind::Array) {
    for (const JsonValue& e : *ways) {
      if (e.kind != JsonKind::Array || e.count < 5) continue;
      const JsonValue* items = e.Items();
      // The ranges per way item are: transition index as int32, arrow and block as any exact
      // integer (the block is clamped to 0..7 later), and both masks as uint32.
      const double ranges[5][2] = {{INT32_MIN, INT32_MAX}, {-SM_MAX_INTEGER, SM_MAX_INTEGER}, {-SM_MAX_INTEGER, SM_MAX_INTEGER},
                                   {0, double(UINT32_MAX)}, {0, double(UINT32_MAX)}};
      for (int i = 0; i < 5; ++i) {
        if (!check(&items[i], ranges[i][0], ranges[i][1])) return "ways";
      }
    }
  }
  return std::string();
}

}  // namespace

// A reply is all or nothing. A bad number refuses the whole reply before anything is cleared, so
// the last good data stays on screen.
void StateGraph_RemoteReply(std::string_view payload, EditorState* state) {
  const JsonValue* root = Json_Parse(payload, Temp_Allocator());
  if (!root || root->kind != JsonKind::Object) return;
  if (const std::string bad = bad_sm_number(root); !bad.empty()) {
    Editor_Log(state, Editor_LogLevel::Warn, "State machine reply refused: \"%s\" is not a finite number in range",
               bad.c_str());
    return;
  }
  // Clearing happens only after validation, and the old history and ways are dropped before the
  // new ones are appended.
  smg_remote_clear();
  const JsonValue* path = Json_Get(root, "path");
  smgRemote.path = path ? std::string(path->String()) : std::string();
  // "missing" means the game has no machine at that path. The path is stored but valid stays
  // false, so remote_view shows an empty view for that machine.
  if (Json_Get(root, "missing")) return;
  const JsonValue* running = Json_Get(root, "running");
  smgRemote.running = running && running->kind == JsonKind::Bool && running->boolean;
  const JsonValue* current = Json_Get(root, "current");
  smgRemote.current = current ? std::string(current->String()) : std::string();
  const JsonValue* time = Json_Get(root, "time");
  smgRemote.time = time ? float(number_at(*time)) : 0;
  const JsonValue* fired = Json_Get(root, "fired");
  smgRemote.fired = fired ? int64_t(number_at(*fired)) : 0;
  if (const JsonValue* history = Json_Get(root, "history"); history && history->kind == JsonKind::Array) {
    for (const JsonValue& e : *history) {
      if (e.kind != JsonKind::Array || e.count < 4) continue;
      const JsonValue* items = e.Items();
      smgRemote.history.push_back(Smg_Remote_Change{std::string(items[0].String()), std::string(items[1].String()),
                                                    float(number_at(items[2])), std::string(items[3].String())});
    }
  }
  const JsonValue* leave = Json_Get(root, "leave");
  // The mask goes through int64 before uint32. bad_sm_number has already limited it to
  // 0..UINT32_MAX.
  smgRemote.leaveMask = leave ? uint32_t(int64_t(number_at(*leave))) : 0;
  if (const JsonValue* ways = Json_Get(root, "ways"); ways && ways->kind == JsonKind::Array) {
    for (const JsonValue& e : *ways) {
      // Ways beyond SM_WAYS entries are dropped, because the array is fixed in size.
      if (smgRemote.wayCount >= SM_WAYS) break;
      if (e.kind != JsonKind::Array || e.count < 5) continue;
      const JsonValue* items = e.Items();
      bool numbers = true;
      // bad_sm_number lets non-numbers through, so a way with any non-numeric item is skipped here
      // instead of being read as zeros.
      for (int i = 0; i < 5; ++i) numbers = numbers && items[i].IsNumber();
      if (!numbers) continue;
      SM_Way& w = smgRemote.ways[smgRemote.wayCount++];
      w.transition = int32_t(items[0].number);
      w.arrow = items[1].number != 0;
      w.block = SM_Block(std::clamp<int64_t>(int64_t(items[2].number), 0, 7));
      w.mask = uint32_t(int64_t(items[3].number));
      w.enterMask = uint32_t(int64_t(items[4].number));
    }
  }
  // The stamp is history count × 100000 plus the last change time in milliseconds. For example, 3
  // entries with the last at 2.5 s give 302500. With no history the previous stamp is kept,
  // because smg_remote_clear leaves it alone.
  if (!smgRemote.history.empty()) {
    smgRemote.stamp =
        int64_t(smgRemote.history.size()) * 100000 + int64_t(smgRemote.history.back().time * 1000);
  }
  // valid is set last, so a reply for a missing machine (which returns early) never becomes
  // visible.
  smgRemote.valid = true;
}

// The list is drawn only while the view is running and its current index is valid in the editor's
// copy. That copy is also used to turn way indices into transitions.
void smg_ways_panel(EditorState* state, StateMachineNode* node, const Smg_View& view) {
  (void)state;
  if (!view.running || view.current < 0 || view.current >= int64_t(node->states.size())) return;
  ImGui::SeparatorText("Ways out (live)");
  if (view.ways.empty()) {
    UI_DimText("No arrows out of this state.");
    return;
  }
  const std::string currentName(node->states[size_t(view.current)].name);
  for (size_t k = 0; k < view.ways.size(); ++k) {
    const SM_Way& w = view.ways[k];
    // A way naming a transition the editor's copy lacks is skipped. This can happen when the
    // running game's machine differs from the one being edited.
    if (w.transition < 0 || size_t(w.transition) >= node->transitions.size()) continue;
    const SM_Transition& t = node->transitions[size_t(w.transition)];
    const std::string to(t.to);
    // Arrows from "*" get the "Any " prefix. The "##smgway" index keeps ImGui IDs distinct when
    // two arrows share a target and conditions.
    const std::string label = Text_Format("%s%s %s   %s##smgway%d", t.from == "*" ? "Any " : "", ICON_ARROW_RIGHT,
                                          to.c_str(), smg_condition_text(t.conditions).c_str(), int(k));
    // Clicking a way selects its transition and clears the state selection, so smg_side_panel
    // switches to the transition editor.
    if (ImGui::Selectable(label.c_str(), smg.selTransition == w.transition)) {
      smg.selTransition = w.transition;
      smg.selState = -1;
    }
    Drive_Item("smg.way:" + to);
    ImGui::Indent();
    // Each way shows one of three statuses. Blocked is red when the arrow's own conditions passed
    // and dim otherwise. Fires means no block and the conditions hold. Waiting lists the unmet
    // conditions.
    if (w.block != SM_Block::None) {
      const std::string why = StateMachine_BlockText(node, w.block, currentName, t.to, view.time);
      ImGui::TextColored(w.arrow ? UI_DANGER : UI_TEXT_DIM, "%s  %s%s", ICON_LOCK, w.arrow ? "blocked: " : "",
                         why.c_str());
    } else if (w.arrow) {
      ImGui::TextColored(UI_SUCCESS, "%s  fires", ICON_CIRCLE_CHECK);
    } else {
      std::string waiting;
      for (size_t j = 0; j < t.conditions.size(); ++j) {
        const SM_Condition& c = t.conditions[j];
        if (c.op == SM_Op::Or) continue;
        // Mask bit j set means condition j currently holds. Only the first 32 conditions have
        // bits, so any later condition is always listed as waiting. Or separators are never
        // listed.
        if (j < 32 && (w.mask >> j & 1u)) continue;
        waiting += (waiting.empty() ? "" : ", ") + smg_condition_text(&c, 1);
      }
      UI_DimText("waiting for " + waiting);
    }
    ImGui::Unindent();
  }
}

// One call keeps three places in step: the state's flag, the smgBreaks map, and the game (when the
// link is up). Out-of-range indices do nothing.
void smg_set_break(EditorState* state, StateMachineNode* node, int64_t index, bool on) {
  if (index < 0 || index >= int64_t(node->states.size())) return;
  SM_State& s = node->states[size_t(index)];
  s.breakOnEnter = on;
  const std::string key = break_key(state, node, s.name);
  if (on) smgBreaks[key] = true;
  else smgBreaks.erase(key);
  if (RemoteGame_Connected())
    RemoteGame_Send(Text_Format("sm-break %s %s %d", Link_EncodeArg(smg_machine_path(state, node)).c_str(),
                                Link_EncodeArg(s.name).c_str(), on ? 1 : 0));
}

// Every state's flag is rebuilt from the map, so states with no mark are cleared. This includes
// marks set before a reload of the node.
void smg_sync_breaks(EditorState* state, StateMachineNode* node) {
  const std::string prefix = smg_machine_path(state, node) + "|";
  for (SM_State& s : node->states) s.breakOnEnter = smgBreaks.count(prefix + std::string(s.name)) > 0;
}

// Every stored mark is sent again as "on". Keys with no bar, or with an empty path (bar at 0), are
// skipped. Nothing is sent without a scene.
void StateGraph_ResendBreaks(EditorState* state) {
  if (!state->scene) return;
  for (const auto& [key, on] : smgBreaks) {
    const size_t bar = key.rfind('|');
    if (!on || bar == std::string::npos || bar < 1) continue;
    RemoteGame_Send("sm-break " + Link_EncodeArg(key.substr(0, bar)) + " " + Link_EncodeArg(key.substr(bar + 1)) + " 1");
  }
}

// Each state machine in the scene has its marks restored and gets the pausing hook, so Break on
// Enter works in the editor's own simulation.
void StateGraph_PrepareSimulation(EditorState* state, Scene* scene) {
  if (!scene || !scene->manager) return;
  for (Node* n : scene->manager->nodes) {
    auto* machine = n ? Node_As<StateMachineNode>(n) : nullptr;
    if (!machine) continue;
    smg_sync_breaks(state, machine);
    // Every machine gets the same hook. The hook finds the editor through GlobalEditor, since it
    // is called with only the node and the state name.
    machine->onEnterHook = smg_break_on_enter;
  }
}

// Entering a marked state pauses the editor's simulation and logs why. States that are unknown or
// unmarked are ignored.
void smg_break_on_enter(StateMachineNode* node, std::string_view stateName) {
  const int64_t index = StateMachine_FindState(node, stateName);
  if (index < 0 || !node->states[size_t(index)].breakOnEnter) return;
  GlobalEditor.simPaused = true;
  Editor_Log(&GlobalEditor, Editor_LogLevel::Info, "Paused: %s entered %s (break on enter)",
             std::string(node->name).c_str(), std::string(stateName).c_str());
}

// The function returns false only for names it doesn't know, so another handler can try them.
// Answers about the graph need the shown machine to be the selected node and still alive;
// otherwise they come back empty.
bool StateGraph_Query(std::string_view name, std::string* answer) {
  EditorState* state = &GlobalEditor;
  const bool shown = smg.node && state->selected == smg.node && Node_IsAlive(smg.node);
  StateMachineNode* node = shown ? smg.node : nullptr;
  if (name == "smg-pan") {
    *answer = Text_Format("%.0f,%.0f", double(smg.pan.x), double(smg.pan.y));
  } else if (name == "smg-zoom") {
    *answer = Text_Format("%.2f", double(smg.zoom));
  } else if (name == "smg-selected") {
    answer->clear();
    if (!node) return true;
    if (smg.selTransition >= 0 && smg.selTransition < int64_t(node->transitions.size()))
      *answer = Text_Format("transition %d", int(smg.selTransition));
    else if (smg.selState == -2)
      *answer = "Any";
    else if (smg.selState >= 0 && smg.selState < int64_t(node->states.size()))
      *answer = std::string(node->states[size_t(smg.selState)].name);
  } else if (name == "smg-ways") {
    answer->clear();
    if (!node) return true;
    for (const SM_Way& w : smg_view(state, node).ways) {
      if (w.transition < 0 || size_t(w.transition) >= node->transitions.size()) continue;
      // Each way is reported as target:status, where status is the block's name, "fires" or
      // "waiting". For example: "Run:fires, Jump:Min_Time".
      const char* status = w.block != SM_Block::None ? block_name(w.block) : w.arrow ? "fires" : "waiting";
      *answer += (answer->empty() ? "" : ", ") + std::string(node->transitions[size_t(w.transition)].to) + ":" + status;
    }
  } else {
    answer->clear();
    return false;
  }
  return true;
}

// Beyond smg_remote_clear, assigning a fresh Smg_Remote also resets path, stamp and lastPoll, so
// the next link starts polling at once.
void StateGraph_Shutdown() {
  smgBreaks.clear();
  smg_remote_clear();
  smgRemote = Smg_Remote{};
}
