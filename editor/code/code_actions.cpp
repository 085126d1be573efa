/*
 * Offers quick fixes for the quoted string at the caret of a script. One fix is for a node name
 * that the open scene lacks: the string is swapped for a picked node's name or path. The other is
 * for an input action the project lacks: the action is added to project settings.
 * Code_CmdCodeActions gathers these engine fixes into `acts`, asks the language server for its own
 * actions, and requests the popup. Code_ActionsRender then draws either the list (engine fixes
 * first, then server actions) or the node picker for a chosen Pick_Node fix. Code_LightbulbUpdate
 * decides each frame whether a bulb shows on the caret line, Code_LightbulbDraw paints it and
 * Code_LightbulbAt hit-tests it.
 */
#include "editor/code/code_actions.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <memory_resource>
#include <span>
#include <string_view>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_inspect.h"
#include "editor/code/code_lsp_host.h"
#include "editor/code/lua_project_stub.h"
#include "editor/code/code_refactor.h"
#include "editor/drive/test_drive.h"
#include "editor/services/frame_upkeep.h"
#include "editor/services/node_catalog.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/text_format.h"
#include "engine/core/game.h"
#include "engine/core/node.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/input/input.h"
#include "engine/lua54/script_api.h"
#include "engine/project/project_apply.h"
#include "engine/project/project_config.h"
#include "engine/script/script_format.h"
#include "text_editor/syntax/lua_lang.h"
#include "text_editor/syntax/tokenizer.h"

// The popup's state, kept across frames: the engine fixes, the highlighted row, the picker's
// filter and the server request's bookkeeping.
Code_Actions_State acts;

namespace {

constexpr const char* ACTIONS_POPUP = "##code_actions";
constexpr const char* ICON_BULB = "\uF0EB";
constexpr const char* ICON_WAND = "\uE2CA";
// The most picker rows drawn in one frame; later matches are left out until the filter narrows
// them.
constexpr size_t MAX_NODE_ROWS = 40;

// Calls whose string argument names a node; a literal right after one of these is checked against
// the scene.
constexpr std::array<std::string_view, 3> NODE_CALLS = {"get_node(", "find_node(", "get_child("};

bool ends_with_any(std::string_view text, std::span<const std::string_view> suffixes) {
  return std::any_of(suffixes.begin(), suffixes.end(), [&](std::string_view s) { return text.ends_with(s); });
}

// The node a get_node call before a literal is made on, when the text says
// which: the script's node (self.node), then get_parent(), get_node("path")
// and get_child("name") steps from it; nullptr for any other receiver.
Node* get_node_receiver(const EditorState* state, const Code_Doc* doc, std::string_view prefix) {
  Scene* scene = state->scene;
  // With no scene manager, no path could resolve, so there is no receiver.
  Node* node = scene != nullptr && scene->manager != nullptr ? code_script_owner(state, doc) : nullptr;
  if (node == nullptr || !prefix.ends_with("get_node(")) return nullptr;
  prefix.remove_suffix(std::string_view("get_node(").size());
  prefix = Text_Trim(prefix);
  // Only a method call (receiver:get_node) is followed; a dot call or a bare get_node( gives
  // nullptr.
  if (!prefix.ends_with(":")) return nullptr;
  prefix.remove_suffix(1);
  // The receiver's tokens, from the start of its chain.
  std::vector<Token> tokens;
  // Tokenized from state 0, as if the prefix were a whole line.
  tokenize_lua_line(prefix, 0, tokens);
  std::vector<std::string_view> words;
  for (const Token& t : tokens) {
    const std::string_view w = Text_Trim(prefix.substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start)));
    // Blanks and comments are dropped, so `words` holds only the receiver's meaningful tokens.
    if (!w.empty() && t.kind != TokenKind::Comment) words.push_back(w);
  }
  // Only the chain itself: back from the end over ":" name "(" [string] ")" steps to "self" "." "node".
  size_t from = words.size();
  // Example: self.node:get_parent():get_node("a") ends in `: get_parent ( )`, four words with ":"
  // at from-4, and `: get_node ( "a" )`, five words with ":" at from-5; both steps are stepped
  // over, leaving `from` just past `self . node`.
  while (from >= 5 && words[from - 1] == ")" &&
         (words[from - 2] == "(" ? words[from - 4] == ":" : (from >= 6 && words[from - 3] == "(" && words[from - 5] == ":")))
    from -= words[from - 2] == "(" ? 4 : 5;
  if (from < 3 || words[from - 3] != "self" || words[from - 2] != "." || words[from - 1] != "node") return nullptr;
  if (from > 3 && (words[from - 4] == "." || words[from - 4] == ":")) return nullptr;  // a field named self
  // Walks the steps forward from the script's node: words[k] is ":", k+1 the call's name, k+2 "(",
  // and k+3 either ")" or the string argument.
  for (size_t k = from; k < words.size();) {
    const std::string_view call = words[k + 1];
    const bool argument = words[k + 3] != ")";
    std::string text;
    if (argument) {
      const std::string_view q = words[k + 3];
      // Only a plainly quoted string without escapes is taken as a name; anything else stops the
      // walk with nullptr.
      if (q.size() < 2 || (q.front() != '"' && q.front() != '\'') || q.back() != q.front() ||
          q.find('\\') != std::string_view::npos)
        return nullptr;
      text = std::string(q.substr(1, q.size() - 2));
    }
    // get_parent must have no argument and get_node and get_child must have one; any other call or
    // pairing gives nullptr.
    if (call == "get_parent" && !argument) node = node->parent;
    else if (call == "get_node" && argument) node = Node_ResolvePath(scene->manager, node, text);
    else if (call == "get_child" && argument) {
      const auto child = std::find_if(node->children.begin(), node->children.end(), [&](Node* c) { return c->name == text; });
      node = child != node->children.end() ? *child : nullptr;
    } else {
      return nullptr;
    }
    // A step that lands on no node ends the walk with nullptr.
    if (node == nullptr) return nullptr;
    k += argument ? 5 : 4;
  }
  return node;
}

// The scene lacks a node of that name, and the text is no path from the
// node the call is made on (get_node on a receiver the text does not name is
// left alone: no path could be written for it).
bool node_missing(const EditorState* state, const Code_Doc* doc, std::string_view content, std::string_view prefix) {
  Scene* scene = state->scene;
  // A node found by its plain name anywhere in the scene is never reported, whatever the call.
  if (scene == nullptr || Scene_FindNodeByName(scene, content) != nullptr) return false;
  // For get_node the text is also tried as a path from the receiver; an unrecognised receiver
  // counts as not missing, so no fix is offered.
  if (prefix.ends_with("get_node(")) {
    Node* from = get_node_receiver(state, doc, prefix);
    return from != nullptr && Node_ResolvePath(scene->manager, from, content) == nullptr;
  }
  // For the other calls the text is tried as a path from the script's owning node; a script with
  // no owner counts as missing.
  Node* owner = code_script_owner(state, doc);
  return owner == nullptr || Node_ResolvePath(scene->manager, owner, content) == nullptr;
}
bool node_missing(const EditorState* state, const Code_Doc* doc, const Code_Literal& lit) {
  return node_missing(state, doc, lit.content, lit.prefix);
}

// Only a plain string (no escapes) that is the call's whole argument can be
// swapped for a picked node's path.
bool swappable(std::string_view content, std::string_view suffix) {
  // Example: get_node("x") qualifies, but get_node("x" .. n) does not, since its suffix starts
  // with "..".
  return content.find('\\') == std::string_view::npos && suffix.starts_with(")");
}
bool swappable(const Code_Literal& lit) { return swappable(lit.content, lit.suffix); }

// The quoted string literal around a caret column, as views into the line,
// from the line's tokens read in the state the line starts in (`state_in`):
// a quote inside a long comment or string opened above is no literal.
struct Literal_View {
  bool found = false;
  int64_t start = 0, end = 0;
  std::string_view content, prefix, suffix;
};

Literal_View literal_in(std::string_view text, std::span<const Token> tokens, int64_t state_in, int64_t col) {
  Literal_View out;
  // Only the last token starting before the caret can hold it.
  const auto after = std::partition_point(tokens.begin(), tokens.end(), [&](const Token& t) { return t.start < col; });
  if (after == tokens.begin()) return out;
  const Token& tok = *std::prev(after);
  // The caret must lie after the opening quote and at most on the closing one. Example: a token at
  // 10..14 for "ab" matches columns 11 to 13. Tokens running past the text are rejected.
  if (tok.kind != TokenKind::String || tok.end - 1 < col || tok.end > static_cast<int64_t>(text.size())) return out;
  if (state_in != 0 && tok.start == 0) return out;  // the rest of a string from the line above
  const char quote = text[static_cast<size_t>(tok.start)];
  // A string token opening with anything but a quote, such as a long-bracket string, is not taken.
  if (quote != '"' && quote != '\'') return out;
  int64_t close = tok.start + 1;
  while (close < tok.end && text[static_cast<size_t>(close)] != quote) close += text[static_cast<size_t>(close)] == '\\' ? 2 : 1;
  if (close != tok.end - 1) return out;  // never closed
  out.found = true;
  // start and end exclude the quotes, so content is text[start, end).
  out.start = tok.start + 1;
  out.end = close;
  out.content = text.substr(static_cast<size_t>(out.start), static_cast<size_t>(out.end - out.start));
  std::string_view prefix = text.substr(0, static_cast<size_t>(tok.start));
  while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.remove_suffix(1);
  out.prefix = prefix;
  out.suffix = Text_Trim(text.substr(static_cast<size_t>(tok.end)));
  return out;
}

// Copies the views into owned strings, so the result outlives the line and token buffers it was
// read from.
Code_Literal owned(const Literal_View& v) {
  Code_Literal out;
  out.found = v.found;
  out.start = v.start;
  out.end = v.end;
  out.content = std::string(v.content);
  out.prefix = std::string(v.prefix);
  out.suffix = std::string(v.suffix);
  return out;
}

// The lightbulb of this frame: shown, its glyph's place and hit rectangle.
struct Lightbulb {
  bool shown = false;
  ImVec2 min, max;
  // 12 until the first update sets it from the code font's size.
  float glyph_y = 0, size = 12;
} bulb;

// Every close also hands keyboard focus back to the code editor.
void close_popup() {
  ImGui::CloseCurrentPopup();
  GlobalCode.focus_request = true;
}

// Adds the action to the project, keeping the built-in actions defined when
// the project had none of its own. A failed write leaves the project's
// actions as they were.
void add_input_action(EditorState* state, const std::string& name) {
  std::vector<Input_Action_Config> actions = state->project.actions;
  // An empty list means the project uses the built-in actions, so they are copied in first;
  // otherwise adding one would drop them all.
  if (actions.empty()) actions = Project_DefaultActionConfigs();
  actions.push_back({name, {}});
  // Swapped in before saving because the save reads state->project; the second swap restores the
  // old list when the write fails.
  std::swap(actions, state->project.actions);
  if (state->projectDir.empty() || !Project_SaveConfigToFile(state->projectDir, &state->project)) {
    std::swap(actions, state->project.actions);
    Editor_Log(state, Editor_LogLevel::Error, "Could not add input action \"%s\": project.json could not be written",
               name.c_str());
    return;
  }
  // The running game's input is updated only after a successful write.
  if (state->game != nullptr) Input_ApplyActionConfigs(&state->game->input, Project_InputActions(&state->project));
  Lua_MarkProjectTypesDirty();
  Editor_Log(state, Editor_LogLevel::Info, "Added input action \"%s\" (give it keys in Project Settings > Input)",
             name.c_str());
}

// Writes the picked label as the string literal, quoted for Lua, in place of
// the literal the fix was found in, as one undo step that must leave the
// script valid Lua; carets stay, held inside the text.
void write_label(EditorState* state, Code_Doc* doc, const Code_Fix& fix, const std::string& label) {
  Buffer* b = &doc->buffer;
  if (fix.start_line < 0 || fix.start_line >= static_cast<int64_t>(b->lines.size())) return;
  // The literal must still be where the fix found it.
  const Code_Literal lit = code_literal_at(doc, fix.start_line, fix.start_col);
  if (!lit.found || lit.start != fix.start_col || lit.end != fix.end_col || lit.content != fix.text) {
    Editor_Log(state, Editor_LogLevel::Info, "Not changed: the text of the fix has changed since it was offered");
    return;
  }
  std::string quoted;
  Lua_AppendQuoted(&quoted, label);
  // from and to include both quotes, so the whole literal is replaced by the newly quoted label.
  // Example: for "ab" with start 11 and end 13, columns 10 to 14 are deleted and the label is
  // inserted at 10.
  const int64_t line = fix.start_line, from = lit.start - 1, to = lit.end + 1;
  // Both edits share one group, so a single undo reverts them.
  const auto edits = [&](Buffer* buf, int64_t group) {
    buffer_delete_range(buf, {line, from}, {line, to}, group);
    buffer_insert_text(buf, line, from, quoted, group);
  };
  // When the edit is refused, this returns before carets are touched.
  if (!code_edit_keeping_lua_valid(state, doc, edits)) return;
  // The line's length changed, so each caret and anchor is clamped back inside the buffer; they
  // are not shifted by the change in length.
  for (Cursor& c : b->cursors) {
    const Text_Pos p = buffer_clamp(b, {c.line, c.col}), a = buffer_clamp(b, {c.anchor_line, c.anchor_col});
    c.line = p.line, c.col = p.col, c.anchor_line = a.line, c.anchor_col = a.col;
  }
  // Clamping can put carets on the same spot, so they are merged.
  code_merge_cursors(doc);
  GlobalCode.caret_time = code_now_ns();
  GlobalCode.lsp.completion.popup_open = false;
  doc->reveal_caret = true;
}

void draw_list(EditorState* state) {
  auto& client = GlobalCode.lsp.client;
  // The answer has arrived once the client's generation differs from the one recorded when the
  // request was sent.
  if (acts.waiting && client.code_action_generation != acts.answer_generation) acts.waiting = false;
  static const std::vector<tovek::lsp::CodeAction> none;
  // Server actions are shown only after they were asked for and answered, so a list left from an
  // earlier request never shows while waiting.
  const std::vector<tovek::lsp::CodeAction>& server = acts.asked && !acts.waiting ? client.code_actions : none;
  UI_DimText(Text_Format("%s  Code actions", ICON_BULB));
  const int engine_rows = static_cast<int>(acts.fixes.size());
  const int rows = engine_rows + static_cast<int>(server.size());
  if (rows == 0) {
    UI_DimText(acts.waiting ? "Looking for fixes..." : "Nothing to fix here");
    return;
  }
  // Clamped because the row count can change between frames as an answer arrives.
  acts.selection = std::clamp(acts.selection, 0, rows - 1);
  // The arrows wrap: with 3 rows, Down from row 2 goes to 0, and Up from row 0 goes to 2.
  if (ImGui::IsKeyPressed(ImGuiKey_DownArrow, true)) acts.selection = (acts.selection + 1) % rows;
  if (ImGui::IsKeyPressed(ImGuiKey_UpArrow, true)) acts.selection = (acts.selection + rows - 1) % rows;
  int chosen = -1;
  for (int i = 0; i < engine_rows; ++i) {
    // The index after ##fix keeps the IDs distinct when two fixes share a title.
    const std::string label = Text_Format("%s  %s##fix%d", ICON_WAND, acts.fixes[static_cast<size_t>(i)].title.c_str(), i);
    if (ImGui::Selectable(label.c_str(), acts.selection == i, ImGuiSelectableFlags_NoAutoClosePopups)) chosen = i;
    Drive_Item(Text_Format("code.action:%d", i));
  }
  for (int k = 0; k < static_cast<int>(server.size()); ++k) {
    const int i = engine_rows + k;
    const std::string label = Text_Format("%s  %s##lsp%d", ICON_BULB, server[static_cast<size_t>(k)].title.c_str(), k);
    if (ImGui::Selectable(label.c_str(), acts.selection == i, ImGuiSelectableFlags_NoAutoClosePopups)) chosen = i;
    Drive_Item(Text_Format("code.action:%d", i));
  }
  // Enter takes the highlighted row only when nothing was clicked this frame.
  if (chosen < 0 && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)))
    chosen = acts.selection;
  if (chosen < 0) return;
  acts.selection = chosen;
  // Rows at or past engine_rows are the server's actions, indexed from zero after the engine
  // fixes.
  if (chosen >= engine_rows) {
    const tovek::lsp::CodeAction action = server[static_cast<size_t>(chosen - engine_rows)];
    if (code_apply_edit_list(state, action.edits, nullptr) > 0)
      Editor_Log(state, Editor_LogLevel::Info, "Applied: %s", action.title.c_str());
    close_popup();
    return;
  }
  const Code_Fix& fix = acts.fixes[static_cast<size_t>(chosen)];
  // A Pick_Node fix switches the popup to the picker without closing it, with an empty filter.
  if (fix.kind == Code_Fix_Kind::Pick_Node) {
    acts.picking = true;
    acts.pick_index = chosen;
    acts.filter[0] = '\0';
    return;
  }
  // The other engine kind, Add_Input_Action, is carried out at once with the literal as the
  // action's name.
  add_input_action(state, fix.text);
  close_popup();
}

void draw_picker(EditorState* state, Code_Doc* doc) {
  // The fixes can be cleared while the picker is open; a stale index closes the popup.
  if (acts.pick_index < 0 || acts.pick_index >= static_cast<int>(acts.fixes.size())) {
    close_popup();
    return;
  }
  const Code_Fix fix = acts.fixes[static_cast<size_t>(acts.pick_index)];
  UI_DimText(Text_Format("Replace \"%s\" with:", fix.text.c_str()));
  // Focus goes to the field once; asked again while it is active, it would
  // be taken afresh each frame and drop what is typed.
  if ((ImGui::IsWindowAppearing() || acts.filter[0] == '\0') && !acts.filter_active) ImGui::SetKeyboardFocusHere();
  ImGui::SetNextItemWidth(280);
  ImGui::InputTextWithHint("##node_filter", "Filter nodes", acts.filter, sizeof acts.filter);
  // Recorded after the field is drawn, so next frame's focus check knows whether typing is under
  // way.
  acts.filter_active = ImGui::IsItemActive();
  Drive_Item("code.action-filter");
  Scene* scene = state->scene;
  // With no scene, the filter shows but no rows.
  if (scene == nullptr || scene->manager == nullptr) return;
  // Paths from the node get_node is called on; plain names otherwise.
  const auto& lines = doc->buffer.lines;
  const std::string_view line =
      fix.start_line >= 0 && fix.start_line < static_cast<int64_t>(lines.size())
          ? std::string_view(lines[static_cast<size_t>(fix.start_line)])
          : std::string_view();  // a view of the line itself, never of a temporary copy
  // The text before the opening quote (start_col - 1), clamped into the line in case it shrank
  // since the fix was found, then trimmed.
  const std::string_view before = Text_Trim(line.substr(0, static_cast<size_t>(std::clamp<int64_t>(
                                                                fix.start_col - 1, 0, static_cast<int64_t>(line.size())))));
  Node* owner = get_node_receiver(state, doc, before);
  // Only get_node is offered relative paths; for find_node and get_child the rows show bare names.
  const bool as_path = before.ends_with("get_node(");
  if (as_path && owner == nullptr) {
    Editor_Log(state, Editor_LogLevel::Info, "Not changed: the call's node is not self.node or a path from it");
    close_popup();
    return;
  }
  const std::string filter = Text_Lower(acts.filter);
  const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
  size_t shown = 0;
  // One arena holds all relative paths built this frame and is freed on return.
  std::pmr::monotonic_buffer_resource memory;
  for (Node* node : scene->manager->nodes) {
    // The root and nodes being removed are never offered.
    if (node == nullptr || node == scene->rootNode || node->removing) continue;
    const std::string label = as_path ? std::string(Node_RelativePath(owner, node, &memory)) : std::string(node->name);
    // Case-insensitive substring match of the filter against the label that would be written.
    if (!filter.empty() && Text_Lower(label).find(filter) == std::string::npos) continue;
    // Checked after filtering, so the cap counts only rows actually shown.
    if (shown == MAX_NODE_ROWS) break;
    // The icon is a string_view, so it is printed with %.*s and its size; the counter after ##node
    // keeps rows with equal labels distinct.
    const std::string row = Text_Format("%.*s  %s##node%zu", static_cast<int>(Editor_NodeIcon(node).size()),
                                        Editor_NodeIcon(node).data(), label.c_str(), shown);
    const bool clicked = ImGui::Selectable(row.c_str());
    Drive_Item("code.action-node:" + std::string(node->name));
    // Enter takes the first row shown, which is the first node matching the filter.
    if (clicked || (shown == 0 && enter)) {
      write_label(state, doc, fix, label);
      close_popup();
      return;
    }
    ++shown;
  }
}

}  // namespace

Code_Literal code_literal_at(const std::vector<std::string>& lines, int64_t line, int64_t col) {
  if (line < 0 || line >= static_cast<int64_t>(lines.size())) return {};
  // The lines above give the state the caret's line starts in.
  std::vector<Token> tokens;
  int64_t state = 0;
  // Tokenizing every line above gives the state this line starts in, so a quote inside a long
  // string or comment opened above is not taken; the cost grows with the line number.
  for (int64_t l = 0; l < line; ++l) state = tokenize_lua_line(lines[static_cast<size_t>(l)], state, tokens);
  const std::string& text = lines[static_cast<size_t>(line)];
  const int64_t state_in = state;
  tokenize_lua_line(text, state, tokens);
  return owned(literal_in(text, tokens, state_in, col));
}

Code_Literal code_literal_at(Code_Doc* doc, int64_t line, int64_t col) {
  int64_t state_in = 0;
  // Tokens and the starting state come from the document's token cache instead of a fresh pass
  // over the lines above.
  const Token_Lookup tokens = code_line_tokens(doc, line, &state_in);
  if (line < 0 || line >= static_cast<int64_t>(doc->buffer.lines.size())) return {};
  return owned(literal_in(doc->buffer.lines[static_cast<size_t>(line)], tokens.tokens, state_in, col));
}

bool code_input_action_call(std::string_view prefix) {
  // The functions of the engine's Input table that take an action first.
  static const std::vector<std::string> taking_action = [] {
    std::vector<std::string> names;
    for (const Lua_ApiTable& table : ScriptApi_Tables()) {
      if (std::string_view(table.global) != "Input") continue;
      for (const Lua_ApiRow& row : table.members) {
        const Lua_ApiSignature* sig = ScriptApi_Signature("Input", row.name);
        if (sig == nullptr) continue;
        const Stub_Signature parsed = LuaStub_ParseSignature(sig->signature);
        const std::vector<Stub_Param>& params = parsed.forms.front();
        if (!params.empty() && params.front().type.find("InputAction") != std::string::npos) names.emplace_back(row.name);
      }
    }
    return names;
  }();
  const auto ident = [](char c) {
    return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  };
  // Example: `if Input.pressed (` trims to `if Input.pressed`, giving the name `pressed` and the
  // owner `if Input`; the owner ends in Input after a space, so only the name lookup remains.
  if (!prefix.ends_with('(')) return false;
  prefix.remove_suffix(1);
  while (!prefix.empty() && (prefix.back() == ' ' || prefix.back() == '\t')) prefix.remove_suffix(1);
  size_t start = prefix.size();
  while (start > 0 && ident(prefix[start - 1])) --start;
  const std::string_view name = prefix.substr(start);
  if (name.empty() || start == 0 || prefix[start - 1] != '.') return false;
  const std::string_view owner = prefix.substr(0, start - 1);
  // The character before "Input" must not be an identifier character, so a call on MyInput is
  // rejected.
  if (!owner.ends_with("Input") || (owner.size() > 5 && ident(owner[owner.size() - 6]))) return false;
  return std::find(taking_action.begin(), taking_action.end(), name) != taking_action.end();
}

bool code_project_has_action(const EditorState* state, const std::string& name) {
  // A project with its own actions is checked against those alone; otherwise against the built-in
  // defaults, the same rule add_input_action follows.
  if (!state->project.actions.empty())
    return std::any_of(state->project.actions.begin(), state->project.actions.end(),
                       [&](const Input_Action_Config& a) { return a.name == name; });
  const std::vector<Input_ActionDef> defaults = Input_DefaultActionConfigs();
  return std::any_of(defaults.begin(), defaults.end(), [&](const Input_ActionDef& a) { return a.name == name; });
}

void code_engine_fixes(EditorState* state, Code_Doc* doc, int64_t line, int64_t col) {
  const Code_Literal lit = code_literal_at(doc, line, col);
  // Prefixes shorter than 9 characters, the length of "get_node(", are skipped.
  if (!lit.found || lit.prefix.size() < 9) return;
  Code_Fix fix;
  fix.start_line = fix.end_line = line;
  fix.start_col = lit.start;
  fix.end_col = lit.end;
  fix.text = lit.content;
  if (ends_with_any(lit.prefix, NODE_CALLS)) {
    if (!swappable(lit)) return;
    // A name that resolves, by plain name or as a path, gets no fix.
    if (!node_missing(state, doc, lit)) return;
    fix.kind = Code_Fix_Kind::Pick_Node;
    fix.title = Text_Format("No node \"%s\" in this scene - pick one...", lit.content.c_str());
  } else if (code_input_action_call(lit.prefix)) {
    // An empty string, or an action the project already has, gets no fix.
    if (lit.content.empty() || code_project_has_action(state, lit.content)) return;
    fix.kind = Code_Fix_Kind::Add_Input_Action;
    fix.title = Text_Format("Add input action \"%s\" to Project Settings", lit.content.c_str());
  } else {
    return;
  }
  acts.fixes.push_back(std::move(fix));
}

void Code_CmdCodeActions(EditorState* state) {
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  // The last cursor is taken as the caret.
  const Cursor& caret = doc->buffer.cursors.back();
  const int64_t line = caret.line, col = caret.col;
  acts_clear();
  code_engine_fixes(state, doc, line, col);
  acts.waiting = acts.asked = false;
  tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
  // The server is asked only when it is ready and the document is Lua; otherwise only engine fixes
  // show.
  if (lsp.state == tovek::lsp::LspState::Ready && doc->is_lua) {
    // The generation before the request is kept; draw_list treats any other generation as the
    // answer.
    acts.answer_generation = lsp.client.code_action_generation;
    lsp.request_code_actions(doc->lsp);
    acts.waiting = acts.asked = true;
  }
  const Code_Point p = code_screen_pos(doc, line, col);
  acts.position[0] = p.x;
  // The popup opens 2 pixels below the caret's line.
  acts.position[1] = p.y + GlobalCode.line_h + 2;
  acts.selection = 0;
  acts.picking = false;
  acts.filter[0] = '\0';
  acts.filter_active = false;
  // The popup belongs to this document; rendering for any other document closes it.
  acts.doc = doc;
  acts.open_requested = true;
}

void Code_ActionsRender(EditorState* state, Code_Doc* doc) {
  // The request is turned into OpenPopup here, so the popup is opened in the same ID scope as
  // BeginPopup below, as ImGui requires.
  if (acts.open_requested) {
    acts.open_requested = false;
    ImGui::OpenPopup(ACTIONS_POPUP);
  }
  // Only placed when it appears, so the popup stays where it is as the caret moves.
  ImGui::SetNextWindowPos(ImVec2(acts.position[0], acts.position[1]), ImGuiCond_Appearing);
  if (!ImGui::BeginPopup(ACTIONS_POPUP)) return;
  const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  Drive_ItemRect("code.actions", false, at, ImVec2(at.x + size.x, at.y + size.y));
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false) || doc != acts.doc) {
    close_popup();
  } else if (acts.picking) {
    draw_picker(state, doc);
  } else {
    draw_list(state);
  }
  ImGui::EndPopup();
}

void Code_LightbulbUpdate(EditorState* state, Code_Doc* doc, ImVec2 win) {
  bulb.shown = false;
  const Cursor& caret = doc->buffer.cursors.back();
  const int64_t line = caret.line;
  bool likely = false;
  // Any diagnostic spanning the caret's line is enough to show the bulb, since the server may
  // offer a fix.
  for (const tovek::lsp::Diagnostic& d : GlobalCode.lsp.diagnostics(doc->lsp))
    if (d.range.start.line <= line && d.range.end.line >= line) likely = true;
  if (!likely && line >= 0 && line < static_cast<int64_t>(doc->buffer.lines.size())) {
    // The caret line's tokens come from the token cache, read in the state
    // the line starts in, and the literal is found by binary search: the
    // check costs the same on a line of megabytes, every frame.
    int64_t state_in = 0;
    const Token_Lookup tokens = code_line_tokens(doc, line, &state_in);
    const Literal_View lit = literal_in(doc->buffer.lines[static_cast<size_t>(line)], tokens.tokens, state_in, caret.col);
    if (lit.found) {
      const std::string_view p = lit.prefix;
      // The same tests as code_engine_fixes, but the node test covers only find_node and get_node.
      if (code_input_action_call(p))
        likely = !lit.content.empty() && !code_project_has_action(state, std::string(lit.content));
      else if (p.ends_with("find_node(") || p.ends_with("get_node("))
        likely = swappable(lit.content, lit.suffix) && node_missing(state, doc, lit.content, lit.prefix);
    }
  }
  if (!likely) return;
  // The bulb takes a 16-pixel column at the window's left edge, with its glyph centred in the
  // line. Example: line height 20 and size 14 give glyph_y = y + 3.
  const float y = code_screen_pos(doc, line, 0).y, lh = GlobalCode.line_h;
  bulb.shown = true;
  bulb.size = code_font_size() - 2;
  bulb.min = ImVec2(win.x, y);
  bulb.max = ImVec2(win.x + 16, y + lh);
  bulb.glyph_y = y + (lh - bulb.size) / 2;
  Drive_ItemRect("code.lightbulb", true, bulb.min, bulb.max);
  // AllowWhenBlockedByActiveItem keeps hover working while another item, such as the text area, is
  // active.
  if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) && Code_LightbulbAt(ImGui::GetMousePos())) {
    UI_Tooltip("Code actions (Ctrl+.)");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) Code_CmdCodeActions(state);
  }
}

void Code_LightbulbDraw() {
  if (!bulb.shown) return;
  // Falls back to the current ImGui font when the regular GUI font is not loaded.
  ImFont* font = GlobalFonts[GUI_FONT_REGULAR] != nullptr ? GlobalFonts[GUI_FONT_REGULAR] : ImGui::GetFont();
  ImGui::GetWindowDrawList()->AddText(font, bulb.size, ImVec2(bulb.min.x + 2, bulb.glyph_y),
                                      ImGui::GetColorU32(UI_WARNING), ICON_BULB);
}

bool Code_LightbulbAt(ImVec2 point) {
  // Half-open rectangle: the right and bottom edges are outside.
  return bulb.shown && point.x >= bulb.min.x && point.x < bulb.max.x && point.y >= bulb.min.y && point.y < bulb.max.y;
}

void acts_clear() { acts.fixes.clear(); }

// Empties the fixes, releases their storage, and puts the popup and bulb back to their defaults.
void Code_ActionsShutdown() {
  acts_clear();
  acts.fixes.shrink_to_fit();
  acts = Code_Actions_State{};
  bulb = Lightbulb{};
}
