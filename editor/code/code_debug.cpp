/*
 * Keeps the script debugger's state in the global dbg and speaks a line-based text protocol with
 * the running game. This state covers breakpoints and their conditions per file, watch
 * expressions, and the paused stack and locals. Outgoing commands (break-set, break-cond, watch,
 * locals, continue) go through RemoteGame_Send. Breakpoint updates are sent only while connected,
 * and Debug_ResendAll pushes every file's breakpoints again. Incoming replies reach
 * Debug_HandleReply through the procedures Debug_InstallLink registers, and their JSON payloads
 * are parsed into dbg. Each file's breakpoint lines are kept sorted so lookups can binary-search
 * them.
 */
#include "editor/code/code_debug.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory_resource>

#include <imgui.h>

#include "editor/code/code_nav.h"
#include "editor/drive/test_drive.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/json.h"
#include "engine/base/text_case.h"
#include "engine/scene_files/editor_link.h"
#include "lib/text/paths.h"

// Shared with the debugger UI and the gutter menus.
Code_Debug_State dbg;

namespace {

constexpr const char* ICON_FILTER = "\uF0B0";

// A free text as the last field of a command: one line.
std::string one_line(std::string_view text) {
  // Replaces each CR and LF byte with one space, so the length is unchanged: "a\r\nb" becomes "a
  // b".
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\r', ' ');
  return out;
}

// Sends "break-cond <encoded file> <line> <condition>". The condition goes last so it can contain
// spaces. An empty condition is sent as well.
void send_cond(std::string_view file, int64_t line, std::string_view condition) {
  RemoteGame_Send("break-cond " + Link_EncodeArg(file) + " " + std::to_string(line) + " " + one_line(condition));
}

// Carries the selected frame level, so the game evaluates the expression in that frame.
void send_watch(const Debug_Watch& watch) {
  RemoteGame_Send("watch " + std::to_string(dbg.frame) + " " + one_line(watch.expr));
}

// The code editor's 0-based line of a 1-based line the game sent, which may
// be any number.
int64_t debug_editor_line(int64_t line) { return std::max<int64_t>(line, 1) - 1; }

// A null value gives an empty string.
std::string text_of(const JsonValue* value) { return value ? std::string(value->String()) : std::string(); }

// The parsed tree lives in `memory`, so `value` is valid only while this object lives. Each
// handler keeps it on its stack.
struct Parsed {
  std::pmr::monotonic_buffer_resource memory;
  const JsonValue* value = nullptr;
  explicit Parsed(std::string_view text) { value = Json_Parse(text, &memory); }
};

// A payload that fails to parse is ignored, and the stopped state stays unchanged.
void on_stopped(EditorState* state, std::string_view payload) {
  Parsed parsed(payload);
  if (!parsed.value) return;
  const JsonValue* object = parsed.value->kind == JsonKind::Object ? parsed.value : nullptr;
  dbg.stopped = true;
  dbg.stopFile = text_of(Json_Get(object, "file"));
  dbg.stopLine = sj_int_of(Json_Get(object, "line"), 0);
  // A pending "run to here" ends on any stop, even one at another breakpoint. The temporary
  // breakpoint is removed only if it is still set.
  if (dbg.runToLine > 0) {
    if (Debug_HasBreakpoint(dbg.runToFile, dbg.runToLine)) Debug_ToggleBreakpoint(dbg.runToFile, dbg.runToLine);
    dbg.runToFile.clear();
    dbg.runToLine = 0;
  }
  // Selects the top frame, so locals and watch results refer to it.
  dbg.frame = 0;
  dbg.reason = text_of(Json_Get(object, "reason"));
  dbg.stack.clear();
  // Non-object stack entries are skipped, and a frame without a string name shows "?".
  if (const JsonValue* stack = sj_arr(object, "stack")) {
    for (const JsonValue& f : *stack) {
      if (f.kind != JsonKind::Object) continue;
      const JsonValue* name = Json_Get(&f, "name");
      dbg.stack.push_back({sj_int_of(Json_Get(&f, "level"), 0),
                           name && name->kind == JsonKind::String ? std::string(name->String()) : "?",
                           text_of(Json_Get(&f, "file")), sj_int_of(Json_Get(&f, "line"), 0)});
    }
  }
  debug_set_locals(Json_Get(object, "locals"));
  debug_request_watches();
  // A null state skips opening the file and logging, but the paused data is still recorded.
  if (state) {
    if (!dbg.stopFile.empty()) {
      // A relative file is joined to projectDir, and the game's 1-based line becomes the editor's
      // 0-based line.
      const std::string path =
          dbg.stopFile.starts_with('/') ? dbg.stopFile : Path_Join(state->projectDir, dbg.stopFile);
      code_open_at(state, path, debug_editor_line(dbg.stopLine), 0);
    }
    const std::string suffix = dbg.reason.empty() ? "" : " (" + dbg.reason + ")";
    Editor_Log(state, Editor_LogLevel::Info, "Paused at %s:%lld%s", dbg.stopFile.c_str(),
               static_cast<long long>(dbg.stopLine), suffix.c_str());
  }
}

// The reply's level becomes the selected frame, and every watch is asked for again in that frame.
void on_locals(std::string_view payload) {
  Parsed parsed(payload);
  if (!parsed.value) return;
  const JsonValue* object = parsed.value->kind == JsonKind::Object ? parsed.value : nullptr;
  dbg.frame = sj_int_of(Json_Get(object, "level"), 0);
  debug_set_locals(Json_Get(object, "locals"));
  debug_request_watches();
}

// Results match watches by expression text. `ok` is true only for a JSON boolean true.
void on_watch(std::string_view payload) {
  Parsed parsed(payload);
  if (!parsed.value) return;
  const JsonValue* object = parsed.value->kind == JsonKind::Object ? parsed.value : nullptr;
  const std::string expr = text_of(Json_Get(object, "expr"));
  const std::string value = text_of(Json_Get(object, "text"));
  const JsonValue* ok = Json_Get(object, "ok");
  for (Debug_Watch& w : dbg.watches) {
    if (w.expr != expr) continue;
    w.value = value;
    w.ok = ok && ok->kind == JsonKind::Bool && ok->boolean;
  }
}

}  // namespace

// Looks up without creating an entry. binary_search relies on the sorted order
// Debug_ToggleBreakpoint keeps.
bool Debug_HasBreakpoint(std::string_view file, int64_t line) {
  const auto it = dbg.breakpoints.find(std::string(file));
  return it != dbg.breakpoints.end() && std::binary_search(it->second.begin(), it->second.end(), line);
}

// operator[] creates the file's entry, and it stays even when emptied, so Debug_ResendAll still
// sends an empty list for that file. Removing a breakpoint also drops its condition. Either way,
// the file's full list is then sent again.
void Debug_ToggleBreakpoint(std::string_view file, int64_t line) {
  std::vector<int64_t>& lines = dbg.breakpoints[std::string(file)];
  if (const auto at = std::find(lines.begin(), lines.end(), line); at != lines.end()) {
    lines.erase(at);
    Debug_SetCondition(file, line, "", false);
  } else {
    lines.push_back(line);
    std::sort(lines.begin(), lines.end());
  }
  debug_send(file);
}

// The text is trimmed, and an empty result erases the condition. When a breakpoint has to be
// added, the toggle's debug_send already sends every condition of the file, so the return skips
// sending this one twice.
void Debug_SetCondition(std::string_view file, int64_t line, std::string_view text, bool addBreakpoint) {
  const std::string_view condition = Text_Trim(text);
  std::map<int64_t, std::string>& lines = dbg.conditions[std::string(file)];
  lines.erase(line);
  if (!condition.empty()) lines[line] = std::string(condition);
  if (addBreakpoint && !Debug_HasBreakpoint(file, line)) {
    Debug_ToggleBreakpoint(file, line);
    return;
  }
  if (RemoteGame_Connected()) send_cond(file, line, condition);
}

std::string Debug_Condition(std::string_view file, int64_t line) {
  const auto it = dbg.conditions.find(std::string(file));
  if (it == dbg.conditions.end()) return "";
  const auto at = it->second.find(line);
  return at == it->second.end() ? "" : at->second;
}

void debug_send(std::string_view file) {
  if (!RemoteGame_Connected()) return;
  std::string list;
  if (const auto it = dbg.breakpoints.find(std::string(file)); it != dbg.breakpoints.end())
    for (int64_t line : it->second) list += (list.empty() ? "" : ",") + std::to_string(line);
  RemoteGame_Send("break-set " + Link_EncodeArg(file) + " " + list);
  if (const auto it = dbg.conditions.find(std::string(file)); it != dbg.conditions.end())
    for (const auto& [line, condition] : it->second) send_cond(file, line, condition);
}

// Only while paused, since watches are evaluated in a stopped frame.
void debug_request_watches() {
  if (!dbg.stopped) return;
  for (const Debug_Watch& w : dbg.watches) send_watch(w);
}

// Each local must be a three-element array, read as strings in Debug_Local's field order. Any
// other entry is skipped. A missing or non-array value leaves the list empty.
void debug_set_locals(const JsonValue* value) {
  dbg.locals.clear();
  if (!value || value->kind != JsonKind::Array) return;
  for (const JsonValue& entry : *value) {
    if (entry.kind != JsonKind::Array || entry.Length() != 3) continue;
    const JsonValue* items = entry.Items();
    dbg.locals.push_back({text_of(&items[0]), text_of(&items[1]), text_of(&items[2])});
  }
}

// Unknown verbs are ignored. "running" clears only the stopped flag and keeps the last stack and
// locals.
void Debug_HandleReply(EditorState* state, std::string_view verb, std::string_view payload) {
  if (verb == "stopped") on_stopped(state, payload);
  else if (verb == "running") dbg.stopped = false;
  else if (verb == "locals") on_locals(payload);
  else if (verb == "watch") on_watch(payload);
}

void Debug_ResendAll() {
  for (const auto& [file, lines] : dbg.breakpoints) debug_send(file);
}

// Keeps breakpoints, conditions and watches, so they survive a reconnect.
void Debug_Detach() {
  dbg.stopped = false;
  dbg.stack.clear();
  dbg.locals.clear();
}

// Blank and duplicate expressions are ignored. A new watch is evaluated at once if the game is
// paused.
void Debug_AddWatch(std::string_view expression) {
  const std::string expr(Text_Trim(expression));
  if (expr.empty()) return;
  for (const Debug_Watch& w : dbg.watches)
    if (w.expr == expr) return;
  dbg.watches.push_back({expr, "", false});
  if (dbg.stopped) send_watch(dbg.watches.back());
}

void Debug_RemoveWatch(size_t index) {
  if (index < dbg.watches.size()) dbg.watches.erase(dbg.watches.begin() + static_cast<std::ptrdiff_t>(index));
}

// dbg.frame changes only when the game's "locals" reply arrives (on_locals), not here.
void Debug_ChooseFrame(EditorState* state, const Debug_Frame& frame) {
  RemoteGame_Send("locals " + std::to_string(frame.level));
  if (!state || frame.file.empty()) return;
  code_open_at(state, frame.file.starts_with('/') ? frame.file : Path_Join(state->projectDir, frame.file),
               debug_editor_line(frame.line), 0);
}

// Works only while paused. A breakpoint added here is remembered so on_stopped removes it again.
// An existing breakpoint on that line is left in place.
void Debug_RunTo(std::string_view file, int64_t line) {
  if (!dbg.stopped) return;
  if (!Debug_HasBreakpoint(file, line)) {
    Debug_ToggleBreakpoint(file, line);
    dbg.runToFile = std::string(file);
    dbg.runToLine = line;
  }
  RemoteGame_Send("continue");
}

// The copy is cut to one byte less than the buffer, so it stays null-terminated. The request flag
// makes Debug_ConditionPopup open the popup on its next call.
void Debug_EditCondition(std::string_view file, int64_t line) {
  dbg.conditionFile = std::string(file);
  dbg.conditionLine = line;
  std::memset(dbg.conditionInput, 0, sizeof dbg.conditionInput);
  const std::string condition = Debug_Condition(file, line);
  std::memcpy(dbg.conditionInput, condition.data(), std::min(condition.size(), sizeof dbg.conditionInput - 1));
  dbg.conditionOpenRequest = true;
}

// Frame 0 is the stop location itself. Another level must be found in the stack, and false is
// returned if it is not there.
bool Debug_SelectedFrame(std::string* file, int64_t* line) {
  if (!dbg.stopped) return false;
  if (dbg.frame == 0) {
    *file = dbg.stopFile;
    *line = dbg.stopLine;
    return true;
  }
  for (const Debug_Frame& f : dbg.stack) {
    if (f.level != dbg.frame) continue;
    *file = f.file;
    *line = f.line;
    return true;
  }
  return false;
}

void Debug_SendWhileStopped(std::string_view command) {
  if (dbg.stopped) RemoteGame_Send(command);
}

bool Debug_Query(std::string_view key, std::string* answer) {
  auto first_named = [&](auto const& list, std::string_view name, auto field, auto value) {
    *answer = "<none>";
    for (const auto& item : list) {
      if (item.*field != name) continue;
      *answer = item.*value;
      break;
    }
  };
  if (key == "debug-stopped") {
    *answer = dbg.stopped ? "true" : "false";
  } else if (key == "debug-reason") {
    *answer = dbg.reason;
  } else if (key == "debug-line") {
    *answer = dbg.stopped ? dbg.stopFile + ":" + std::to_string(dbg.stopLine) : "";
  } else if (key == "debug-stack") {
    answer->clear();
    for (const Debug_Frame& f : dbg.stack) *answer += (answer->empty() ? "" : ",") + f.name;
  } else if (key.starts_with("debug-watch:")) {
    first_named(dbg.watches, key.substr(12), &Debug_Watch::expr, &Debug_Watch::value);
  } else if (key.starts_with("debug-local:")) {
    first_named(dbg.locals, key.substr(12), &Debug_Local::name, &Debug_Local::value);
  } else if (key.starts_with("debug-condition:")) {
    const std::string_view rest = key.substr(16);
    const size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    int64_t line = 0;
    for (char c : rest.substr(colon + 1))
      if (c >= '0' && c <= '9') line = line * 10 + (c - '0');
    *answer = Debug_Condition(rest.substr(0, colon), line);
  } else {
    return false;
  }
  return true;
}

void Debug_ConditionPopup() {
  if (dbg.conditionOpenRequest) {
    ImGui::OpenPopup("##bp_condition");
    dbg.conditionOpenRequest = false;
  }
  if (!ImGui::BeginPopup("##bp_condition")) return;
  ImGui::Text("%s  Breakpoint condition - %s:%lld", ICON_CIRCLE, dbg.conditionFile.c_str(),
              static_cast<long long>(dbg.conditionLine));
  UI_DimText("Stops only when this Lua expression is true (locals, self, globals).");
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(420);
  const bool entered = ImGui::InputTextWithHint("##bp_cond_text", "e.g. self.health <= 0 or i == 10",
                                                dbg.conditionInput, sizeof dbg.conditionInput,
                                                ImGuiInputTextFlags_EnterReturnsTrue);
  Drive_Item("debug.condition");
  // Set and Enter both pass addBreakpoint true. So confirming adds a missing breakpoint, even when
  // the text is empty and only clears the condition.
  if (UI_PrimaryButton("Set", "debug.condition-set") || entered) {
    Debug_SetCondition(dbg.conditionFile, dbg.conditionLine, dbg.conditionInput, true);
    ImGui::CloseCurrentPopup();
  }
  if (Debug_HasBreakpoint(dbg.conditionFile, dbg.conditionLine)) {
    ImGui::SameLine();
    if (ImGui::Button("Remove Breakpoint##debug.condition-remove")) {
      Debug_ToggleBreakpoint(dbg.conditionFile, dbg.conditionLine);
      ImGui::CloseCurrentPopup();
    }
    Drive_Item("debug.condition-remove");
  }
  ImGui::EndPopup();
}

// The labels switch between add, remove and edit with the current state. "Run to Here" is enabled
// only while paused. The trailing separator divides these items from the gutter menu's own.
void Debug_GutterMenuItems(std::string_view file, int64_t line) {
  const std::string breakpoint = std::string(ICON_CIRCLE) + "  " +
                                 (Debug_HasBreakpoint(file, line) ? "Remove Breakpoint" : "Add Breakpoint");
  if (ImGui::MenuItem(breakpoint.c_str())) Debug_ToggleBreakpoint(file, line);
  Drive_Item("ctx:gutter-breakpoint");
  const std::string condition = std::string(ICON_FILTER) + "  " +
                                (Debug_Condition(file, line).empty() ? "Add Condition..." : "Edit Condition...");
  if (ImGui::MenuItem(condition.c_str())) Debug_EditCondition(file, line);
  Drive_Item("ctx:gutter-condition");
  const std::string run_to = std::string(ICON_PLAY) + "  Run to Here";
  if (ImGui::MenuItem(run_to.c_str(), nullptr, false, dbg.stopped)) Debug_RunTo(file, line);
  Drive_Item("ctx:gutter-run-to");
  ImGui::Separator();
}

void Debug_InstallLink() {
  for (const char* verb : {"stopped", "running", "locals", "watch"}) {
    // One procedure per verb: each passes its own verb on.
    static const std::map<std::string_view, Remote_ReplyProc> procs = {
        {"stopped", [](EditorState* s, std::string_view p) { Debug_HandleReply(s, "stopped", p); }},
        {"running", [](EditorState* s, std::string_view p) { Debug_HandleReply(s, "running", p); }},
        {"locals", [](EditorState* s, std::string_view p) { Debug_HandleReply(s, "locals", p); }},
        {"watch", [](EditorState* s, std::string_view p) { Debug_HandleReply(s, "watch", p); }},
    };
    RemoteGame_OnReply(verb, procs.at(verb));
  }
  // Hooks the debugger into the process list and detach handling: other code can ask whether the
  // game is paused, and a detach clears the paused data.
  procsDebuggerStopped = [] { return dbg.stopped; };
  remoteOnDetach = Debug_Detach;
}
