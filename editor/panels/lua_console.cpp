/*
 * Drives the Lua line under the console log and its history in the global lua_console. Submit
 * trims the line, clears the field, stores the line in history and evaluates it. Eval sends it to
 * the editor's own simulation when one is running, and otherwise to the connected game as an
 * "eval" command, whose answer arrives later through LuaConsole_Reply. Render feeds Up and Down
 * through a history callback to LuaConsole_HistoryStep and passes Enter to Submit.
 */
#include "editor/panels/lua_console.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "editor/drive/test_drive.h"
#include "editor/playtest/remote_game.h"
#include "editor/services/game_processes.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/icons.h"
#include "editor/shell/ui_style.h"
#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/text_case.h"
#include "engine/core/game.h"
#include "engine/input/input.h"
#include "engine/script/script_format.h"

Lua_Console_State lua_console;

namespace {

// Handles only history events and returns 0 in every case. When a step moves, the whole buffer is
// replaced by the recalled text.
int lua_console_history(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackHistory) return 0;
  std::string text;
  // Any other key yields 0 and changes nothing.
  const int direction = data->EventKey == ImGuiKey_UpArrow ? -1 : data->EventKey == ImGuiKey_DownArrow ? 1 : 0;
  if (direction == 0 || !LuaConsole_HistoryStep(direction, &text)) return 0;
  data->DeleteChars(0, data->BufTextLen);
  data->InsertChars(0, text.c_str());
  return 0;
}

}  // namespace

// Simulation takes priority, so a connected game is ignored while the editor simulates.
LuaConsole_Target LuaConsole_CurrentTarget(const EditorState& state) {
  if (state.simulating) return LuaConsole_Target::Simulate;
  if (RemoteGame_Connected()) return LuaConsole_Target::Game;
  return LuaConsole_Target::None;
}

// historyPos runs from 0 to size, where size is the blank line after the newest entry. With 3
// entries at position 3, Up recalls history[2], Down goes back to 3 and an empty text, and a
// further Down clamps to 3 and returns false.
bool LuaConsole_HistoryStep(int direction, std::string* text) {
  Lua_Console_State& c = lua_console;
  if (c.history.empty()) return false;
  const auto size = static_cast<int64_t>(c.history.size());
  const int64_t pos = std::clamp<int64_t>(c.historyPos + direction, 0, size);
  if (pos == c.historyPos) return false;
  c.historyPos = pos;
  *text = pos < size ? c.history[static_cast<size_t>(pos)] : std::string();
  return true;
}

void LuaConsole_Eval(EditorState* state, std::string_view line) {
  switch (LuaConsole_CurrentTarget(*state)) {
    case LuaConsole_Target::Game: {
      std::string flat(line);
      // Newlines become spaces so the eval command is sent as a single line.
      for (char& ch : flat) ch = ch == '\n' ? ' ' : ch;
      Editor_Log(state, Editor_LogLevel::Info, "› %s  (game)", flat.c_str());
      RemoteGame_Send("eval " + flat);
      return;
    }
    case LuaConsole_Target::None:
      Editor_Log(state, Editor_LogLevel::Warn, "Simulate (F7) or Play to evaluate Lua");
      return;
    case LuaConsole_Target::Simulate: break;
  }
  const std::string text(line);
  Editor_Log(state, Editor_LogLevel::Info, "› %s", text.c_str());
  // L is null when state->game is unset.
  lua_State* L = state->game ? state->game->scriptManager.L : nullptr;
  const Lua_EvalResult result = Lua_Eval(L, text);
  if (result.ok) Editor_Log(state, Editor_LogLevel::Info, "= %s", result.text.c_str());
  else Editor_Log(state, Editor_LogLevel::Error, "%s", result.text.c_str());
}

void LuaConsole_Submit(EditorState* state, std::string_view text) {
  Lua_Console_State& c = lua_console;
  const std::string line(Text_Trim(text));
  // The field is cleared and refocused even when the trimmed line is empty.
  std::memset(c.input, 0, sizeof c.input);
  c.refocus = true;
  if (line.empty()) return;
  // A line equal to the previous entry is not stored again, but the position still resets to the
  // blank slot after the newest entry.
  if (c.history.empty() || c.history.back() != line) c.history.push_back(line);
  c.historyPos = static_cast<int64_t>(c.history.size());
  LuaConsole_Eval(state, line);
}

void LuaConsole_Reply(EditorState* state, std::string_view payload) {
  const JsonValue* root = Json_Parse(payload, Temp_Allocator());
  // The reply is parsed with the temp allocator.
  if (root == nullptr || root->kind != JsonKind::Object) return;
  bool ok = false;
  const JsonValue* okValue = Json_Get(root, "ok");
  // A missing or non-boolean "ok" counts as a failure, so the text is logged as an error.
  if (okValue && okValue->kind == JsonKind::Bool) ok = okValue->boolean;
  const std::string text(sj_string(root, "text", ""));
  if (ok) Editor_Log(state, Editor_LogLevel::Info, "= %s", text.c_str());
  else Editor_Log(state, Editor_LogLevel::Error, "%s", text.c_str());
}

void LuaConsole_Render(EditorState* state) {
  const LuaConsole_Target target = LuaConsole_CurrentTarget(*state);
  const bool has = target != LuaConsole_Target::None;
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(has ? UI_ACCENT : UI_TEXT_FAINT, "%s Lua", ICON_SCRIPT);
  ImGui::SameLine(0, 8);
  std::string hint = "Simulate (F7) or Play to evaluate Lua here";
  if (has) {
    hint = std::string("Evaluate in the ") + (target == LuaConsole_Target::Simulate ? "simulation" : "running game") +
           "  (Scene.find_node(\"Player\").position, GameState.score = 10)";
  }
  // The request is consumed on the first frame that sees it.
  if (lua_console.refocus) {
    ImGui::SetKeyboardFocusHere();
    lua_console.refocus = false;
  }
  ImGui::SetNextItemWidth(-1);
  ImGui::BeginDisabled(!has);
  // Enter leaves the line active: the keys that follow are typed into it
  // and never reach the scene's shortcuts in between.
  ImGuiIO& io = ImGui::GetIO();
  // The previous setting is restored right after this one field, so other inputs keep their own
  // Enter behaviour.
  const bool keepActive = io.ConfigInputTextEnterKeepActive;
  io.ConfigInputTextEnterKeepActive = true;
  const bool enter = ImGui::InputTextWithHint(
      "##lua_console", hint.c_str(), lua_console.input, sizeof lua_console.input,
      ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackHistory, lua_console_history);
  io.ConfigInputTextEnterKeepActive = keepActive;
  const ImGuiID field = ImGui::GetItemID();
  ImGui::EndDisabled();
  Drive_Item("console.lua");
  if (enter) {
    LuaConsole_Submit(state, lua_console.input);
    // The active field keeps its own copy of the text: it takes the cleared line.
    if (ImGuiInputTextState* edit = ImGui::GetInputTextState(field)) edit->ReloadUserBufAndSelectAll();
  }
}
