#pragma once
// The bottom panel's State Machine tab: the selected state machine as a node
// graph (a box per state, an "Any state" box, an arrow per transition) beside
// a side panel for the selection; what the machine is doing now, from the
// simulation or the running game; Break on Enter marks; and the driver's
// "smg-" queries. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "engine/sprites/state_machine_node.h"

struct EditorState;
struct Scene;

// The graph's view and interaction state, following the machine shown.
struct Smg_Graph {
  StateMachineNode* node = nullptr;  // compared only: a rebuilt scene makes new nodes
  ImVec2 pan{};                      // screen offset of the graph origin from the canvas corner
  float zoom = 0;                    // screen pixels per graph unit
  int64_t selState = -1;             // -2: the "Any state" box
  int64_t selTransition = -1;
  int64_t dragState = -1;
  ImVec2 grab{};  // where the dragged box was grabbed, graph units from its corner
  bool moveRecorded = false;
  int64_t linkFrom = -1;  // the box whose dot is being dragged to make a transition
  int64_t ctxState = -1;  // the box under the mouse when the context menu opened
  ImVec2 ctxPos{};        // the mouse then, in graph units
  int64_t lastStamp = -1;
  int64_t flashStart = 0;  // monotonic ns when a transition last fired
  int64_t flashTransition = -1;
  bool frameRequest = false;  // fit the whole graph on the next frame
};
extern Smg_Graph smg;

// What the machine is doing now: its own run in the editor, or the running
// game's copy of it.
struct Smg_View {
  bool running = false;
  int64_t current = -1;
  float time = 0;
  int64_t fired = -1;
  std::vector<SM_Change> history;  // oldest first
  int64_t stamp = 0;               // changes whenever a change is added
  bool remote = false;
  std::vector<SM_Way> ways;
  uint32_t leaveMask = 0;
};

// The game's last "sm" reply.
struct Smg_Remote_Change {
  std::string from, to;
  float time = 0;
  std::string why;
};
struct Smg_Remote {
  std::string path;
  bool running = false;
  std::string current;
  float time = 0;
  int64_t fired = -1;
  std::vector<Smg_Remote_Change> history;
  int64_t stamp = 0;
  int64_t lastPoll = 0;
  bool valid = false;
  SM_Way ways[SM_WAYS] = {};
  int64_t wayCount = 0;
  uint32_t leaveMask = 0;
};
extern Smg_Remote smgRemote;

// The tab's content: the graph and the side panel for the primary selected
// state machine, else a hint.
void StateGraph_Render(EditorState* state);
void smg_canvas(EditorState* state, StateMachineNode* node);
Smg_View smg_view(EditorState* state, StateMachineNode* node);
// Adds a state with a free name at a free place near `position` as one undo
// step, and selects it.
void smg_add_state(EditorState* state, StateMachineNode* node, std::string_view name, std::string_view animation,
                   ImVec2 position);
// Deletes the selected transition, else the selected state, as one undo step.
void smg_delete_selection(EditorState* state, StateMachineNode* node);
// A short text for a condition list ("always" when empty), cut to 32 bytes
// and "…" from 35 bytes on.
std::string smg_condition_text(const std::pmr::vector<SM_Condition>& conditions);
std::string smg_condition_text(const SM_Condition* conditions, size_t count);

// --- Live view and Break on Enter (state_machine_live.cpp) --------------------

// The machine's path from the edited scene's root.
std::string smg_machine_path(EditorState* state, const StateMachineNode* node);
// Takes the payload of a game line "sm <json>". A number that is not finite
// or lies outside what its field holds refuses the whole reply (the last one
// stays) with one log line.
void StateGraph_RemoteReply(std::string_view payload, EditorState* state = nullptr);
void smg_remote_clear();
// "Ways out (live)": each evaluated way out of the current state with why it
// fires, waits or is blocked.
void smg_ways_panel(EditorState* state, StateMachineNode* node, const Smg_View& view);
// Marks or clears Break on Enter for a state and tells a connected game.
void smg_set_break(EditorState* state, StateMachineNode* node, int64_t index, bool on);
// Each state's mark from the stored breaks.
void smg_sync_breaks(EditorState* state, StateMachineNode* node);
// Sends every stored mark to a game that just said hello.
void StateGraph_ResendBreaks(EditorState* state);
// Simulate's start: every machine of the scene gets its marks and the
// pausing state-enter hook.
void StateGraph_PrepareSimulation(EditorState* state, Scene* scene);
// The state-enter hook: a marked state pauses the simulation.
void smg_break_on_enter(StateMachineNode* node, std::string_view state);
// The "smg-" driver queries; false for other names.
bool StateGraph_Query(std::string_view name, std::string* answer);
void StateGraph_Shutdown();

// --- Side panel (state_machine_side.cpp) --------------------------------------

void smg_side_panel(EditorState* state, StateMachineNode* node);
void smg_state_panel(EditorState* state, StateMachineNode* node, int64_t index);
// Writes stub methods for a state (on_enter_/on_update_/on_exit_, or with
// `guards` can_exit_/can_enter_) into the script of the machine or its
// parent, opened in the code editor, above the class's return line.
void smg_add_callbacks(EditorState* state, StateMachineNode* node, std::string_view stateName, bool guards);
