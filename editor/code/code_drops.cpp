/*
 * Turns drag-and-drop payloads released on the code text area into Lua text at the drop position.
 * code_drop_target accepts assets, code items, inspector properties and scene nodes, in that
 * order, and hands each to its handler. Every handler runs twice: while hovering it only shows a
 * tooltip of what it would write, and on delivery it edits the buffer and places the caret. A node
 * dropped on a method header is not written at once: node_drop stores it in nodeDropMenu, and
 * Code_NodeDropMenu later shows its events and connects the chosen one through connect_event.
 * Anything that reads self.node is first checked against the enclosing function blocks, so it only
 * lands where self is the script's own instance.
 */
#include "editor/code/code_drops.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory_resource>

#include <imgui.h>

#include "editor/assets/asset_import.h"
#include "editor/assets/file_drops.h"
#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_inspect.h"
#include "editor/code/code_item_drag.h"
#include "editor/code/code_sticky.h"
#include "editor/code/code_structure.h"
#include "editor/drive/test_drive.h"
#include "editor/inspector/prop_label.h"
#include "editor/services/frame_upkeep.h"
#include "editor/shell/console_log.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/ui_style.h"
#include "engine/base/text_case.h"
#include "engine/base/ticker.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/core/signals.h"
#include "engine/script/script_format.h"
#include "engine/script/script_text.h"

namespace {

// The node an event menu was opened for, and the method it connects to.
struct Node_Drop_Menu {
  // Kept as a reference and resolved again each time the menu draws, so a node deleted after the
  // drop closes the menu instead of being used.
  NodeRef node;
  // The class and method of the header line the node was dropped on; connect_event reads them when
  // an event is chosen.
  std::string className, method;
  // Set by node_drop and cleared by Code_NodeDropMenu once it has called OpenPopup, so the popup
  // opens from the menu function and not from inside the drop target.
  bool openRequest = false;
} nodeDropMenu;

// Returns text as a Lua string literal, in the form Lua_AppendQuoted writes.
std::string lua_quoted(std::string_view text) {
  std::string out;
  Lua_AppendQuoted(&out, text);
  return out;
}

// Returns the run of spaces and tabs that starts the line, that is its indent, and not the text
// after it: "\t  x = 1" gives "\t  ".
std::string drop_leading_blanks(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
  return std::string(line.substr(0, n));
}

bool is_blank_line(std::string_view line) { return Text_Trim(line).empty(); }

// A line's text; empty beyond the last line.
std::string_view line_view_at(const Code_Doc* doc, int64_t line) {
  const auto& lines = doc->buffer.lines;
  return line >= 0 && line < static_cast<int64_t>(lines.size()) ? std::string_view(lines[static_cast<size_t>(line)])
                                                                 : std::string_view();
}

// One indent step for this document: a tab when use_tabs is set, else four spaces.
std::string indent_unit(const Code_Doc* doc) { return doc->use_tabs ? "\t" : "    "; }

// Either Ctrl or Super counts as the command modifier, so Ctrl and Cmd both work.
bool mod_cmd() {
  const ImGuiIO& io = ImGui::GetIO();
  return io.KeyCtrl || io.KeySuper;
}

// The caret alone at a position, selecting `select` bytes after it.
void place_caret(Code_Doc* doc, Text_Pos at, int64_t select = 0) {
  // Collapses to one cursor first, so back() is that cursor. The selection is anchored at `at` and
  // runs `select` bytes to the right on the same line.
  code_set_single_cursor(doc, at);
  if (select > 0) {
    Cursor& c = doc->buffer.cursors.back();
    c.has_selection = true;
    c.anchor_line = at.line;
    c.anchor_col = at.col;
    c.col = at.col + select;
  }
  doc->reveal_caret = true;
}

// Whether, in a Lua script, the starts of `line` and of `next` lie outside
// multi-line strings and comments: a drop writes code on `line` and may add
// lines before `next`; a header line whose text is that of a long string is
// no header (`next` the line after it).
bool drop_lines_outside(Code_Doc* doc, int64_t line, int64_t next) {
  // Documents that are not Lua always pass, because the multi-line check only applies to Lua
  // scripts.
  return !doc->is_lua || (code_line_boundary_outside(doc, line) && code_line_boundary_outside(doc, next));
}

// For code written on `line` alone: the next boundary checked is simply the following line.
bool drop_code_line(Code_Doc* doc, int64_t line) { return drop_lines_outside(doc, line, line + 1); }

// drop_lines_outside, and when not the console says why nothing is written.
bool drop_line_outside(EditorState* state, Code_Doc* doc, int64_t line, int64_t next) {
  if (drop_lines_outside(doc, line, next)) return true;
  Editor_Log(state, Editor_LogLevel::Info, "Nothing inserted: the drop line is inside a multi-line string or comment");
  return false;
}

// Besides a live node, an open scene is required, since node references are built relative to the
// scene.
bool alive_in_scene(const EditorState* state, Node* node) { return node && Node_IsAlive(node) && state->scene; }

// The event's described argument name, or "value" when it describes none; it is used both as the
// callback parameter and when forwarding the call.
std::string event_arguments(std::string_view event) {
  const Event_Description d = Event_Describe(event);
  return d.argument.empty() ? std::string("value") : std::string(d.argument);
}

bool self_node_allowed(EditorState* state, Code_Doc* doc, int64_t line, std::string_view code);

// --- Assets ------------------------------------------------------------------------

std::string asset_call(std::string_view path) {
  // An empty result means the kind has no ready-made call, which also removes the Alt option from
  // the hover tooltip.
  switch (Asset_KindOf(path)) {
    case Asset_Kind::Audio: return "Audio.play_sound(" + lua_quoted(path) + ")";
    case Asset_Kind::Texture: return "self.node:set_texture(" + lua_quoted(path) + ")";
    case Asset_Kind::Scene: {
      // Takes the file name after the last '/' and removes the two scene suffixes:
      // "levels/forest.scene.json" gives "forest".
      std::string name(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
      for (std::string_view end : {".scene.json", ".component.json"})
        if (name.ends_with(end)) name.resize(name.size() - end.size());
      return "Scene.change_scene(" + lua_quoted(name) + ")";
    }
    default: return "";
  }
}

// The type string written into an exported property entry. Unknown kinds are matched by extension
// without regard to case, so "map.LDTK" still counts as "level".
std::string property_kind(std::string_view path) {
  switch (Asset_KindOf(path)) {
    case Asset_Kind::Scene: return "scene";
    case Asset_Kind::Component: return "component";
    case Asset_Kind::Script: return "script";
    case Asset_Kind::Texture:
    case Asset_Kind::Sprite: return "texture";
    case Asset_Kind::Audio: return "audio";
    case Asset_Kind::Level: return "level";
    case Asset_Kind::Shader: return "file";
    default: {
      std::string lower(path);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      return lower.ends_with(".ldtk") ? "level" : "file";
    }
  }
}

// Adds `name = { type = ..., default = path }` to the script's properties table, creating the
// table after "local Class = {}" when it is missing. When there is neither a table nor a class
// name, nothing is written.
void add_exported_property(Code_Doc* doc, std::string_view path) {
  const std::string kind = property_kind(path);
  const std::string text = buffer_to_string(&doc->buffer);
  const std::string className = Script_ClassName(text);
  std::string file(path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1));
  // Strips at most two extensions: "hero.scene.json" becomes "hero.scene" and then "hero", while
  // "jump.wav" becomes "jump".
  for (int i = 0; i < 2; ++i)
    if (const size_t dot = file.rfind('.'); dot != std::string::npos) file.resize(dot);
  std::string base = snake_ident(file);
  // A file name with no identifier characters falls back to the kind, for example "audio".
  if (base.empty()) base = kind;
  std::string name = base;
  // Adds _2, _3 and so on while "name = {" already appears after either indent style, so a second
  // drop of jump.wav gives jump_2.
  for (int counter = 2; text.find("    " + name + " = {") != std::string::npos ||
                        text.find("\t" + name + " = {") != std::string::npos;
       ++counter)
    name = base + "_" + std::to_string(counter);
  const std::string unit = indent_unit(doc);
  const std::string entry = unit + name + " = { type = " + lua_quoted(kind) + ", default = " + lua_quoted(path) + " },\n";
  const std::string header = className + ".properties = {";
  Buffer* b = &doc->buffer;
  const int64_t n = static_cast<int64_t>(b->lines.size());
  for (int64_t i = 0; i < n; ++i) {
    const std::string_view line = b->lines[static_cast<size_t>(i)];
    // Without a class name, any line containing ".properties = {" matches. With one, the trimmed
    // line must start with "Class.properties = {".
    const bool match = className.empty() ? line.find(header) != std::string_view::npos : Text_Trim(line).starts_with(header);
    if (!match || !drop_code_line(doc, i)) continue;
    buffer_insert_text(b, i + 1, 0, entry, buffer_begin_group(b));
    // The new key is selected, so typing at once renames it.
    place_caret(doc, {i + 1, static_cast<int64_t>(unit.size())}, static_cast<int64_t>(name.size()));
    return;
  }
  if (className.empty()) return;
  for (int64_t i = 0; i < n; ++i) {
    if (Text_Trim(b->lines[static_cast<size_t>(i)]) != "local " + className + " = {}" || !drop_code_line(doc, i)) continue;
    // The text starts with a newline, so one blank line follows "local Class = {}", then the
    // header at i + 2 and the entry at i + 3; the caret goes to that entry's indent.
    buffer_insert_text(b, i + 1, 0, "\n" + className + ".properties = {\n" + entry + "}\n", buffer_begin_group(b));
    place_caret(doc, {i + 3, static_cast<int64_t>(unit.size())});
    return;
  }
}

// On hover it only shows a tooltip. On delivery, Alt alone inserts the asset's call, Ctrl or Super
// adds an exported property, and a plain drop inserts the path.
void asset_drop(EditorState* state, Code_Doc* doc, const ImGuiPayload* payload, Text_Pos at) {
  const std::string path = Drops_AssetPayloadPath(payload->Data, payload->DataSize);
  if (path.empty()) return;
  const std::string call = asset_call(path);
  const bool cmd = mod_cmd(), alt = ImGui::GetIO().KeyAlt;
  if (!payload->IsDelivery()) {
    if (cmd) UI_Tooltip("Add as an exported property");
    else if (alt && !call.empty()) UI_Tooltip(call);
    else if (!call.empty()) UI_Tooltip("The path \xC2\xB7 Ctrl: an exported property \xC2\xB7 Alt: " + call);
    return;
  }
  // The call may read self.node, as the texture call does, so it is checked against the enclosing
  // function first.
  if (alt && !cmd && !call.empty()) {
    if (self_node_allowed(state, doc, at.line, call)) code_insert(doc, at.line, at.col, call);
    return;
  }
  if (cmd) {
    add_exported_property(doc, path);
    return;
  }
  const std::string_view line = line_view_at(doc, at.line);
  // When the byte before the drop is a quote and a character follows it, the drop is taken to be
  // inside a string and the path goes in unquoted; otherwise it is written as a quoted literal.
  const bool after_quote = at.col > 0 && at.col < static_cast<int64_t>(line.size()) &&
                           (line[static_cast<size_t>(at.col - 1)] == '"' || line[static_cast<size_t>(at.col - 1)] == '\'');
  code_insert(doc, at.line, at.col, after_quote ? path : lua_quoted(path));
}

// --- Code items -------------------------------------------------------------------

std::string code_item_code(EditorState* state, const Code_Doc* doc, const Code_Item_Payload& item) {
  // The payload text is a fixed char array; strnlen stops at its size, so an array that fills
  // every byte without a terminator is still read within bounds.
  const std::string text(item.text, strnlen(item.text, sizeof item.text));
  NodeRef ref = item.node;
  Node* node = NodeRef_Resolve(&ref);
  // Without a resolved node or an open scene, the animation call drops its receiver and the event
  // connects on self.node.
  const bool reachable = node && state->scene;
  switch (item.kind) {
    case CODE_ITEM_ACTION:
      // Shift held at hover or release picks is_action_down instead of is_action_pressed.
      return std::string("Input.") + (ImGui::GetIO().KeyShift ? "is_action_down" : "is_action_pressed") + "(" +
             lua_quoted(text) + ")";
    case CODE_ITEM_ANIMATION:
      return reachable ? code_node_ref(state, doc, node, true) + ":animation_play(" + lua_quoted(text) + ")"
                       : "animation_play(" + lua_quoted(text) + ")";
    case CODE_ITEM_EVENT:
      // The callback contains a blank line, so this code is multi-line and code_item_drop sends it
      // through code_insert_block, which leaves the caret inside the function body.
      return (reachable ? code_node_ref(state, doc, node, true) : std::string("self.node")) + ":connect(" +
             lua_quoted(text) + ", function(" + event_arguments(text) + ", source)\n\nend)";
    default: return "";
  }
}

void code_item_drop(EditorState* state, Code_Doc* doc, const ImGuiPayload* payload, Text_Pos at) {
  // The size is checked before the data is cast, so a payload of another size is ignored both on
  // hover and on delivery.
  if (payload->DataSize != static_cast<int>(sizeof(Code_Item_Payload))) return;
  const std::string code = code_item_code(state, doc, *static_cast<const Code_Item_Payload*>(payload->Data));
  if (!payload->IsDelivery()) {
    if (!code.empty()) UI_Tooltip(code);
    return;
  }
  if (code.empty() || !self_node_allowed(state, doc, at.line, code)) return;
  // Single-line code is inserted as is. A multi-line block is only written when the drop line and
  // the line after it lie outside long strings and comments.
  if (code.find('\n') == std::string::npos) code_insert(doc, at.line, at.col, code);
  else if (drop_line_outside(state, doc, at.line, at.line + 1)) code_insert_block(doc, at.line, at.col, code);
}

// --- Properties --------------------------------------------------------------------

void prop_drop(EditorState* state, Code_Doc* doc, const ImGuiPayload* payload, Text_Pos at) {
  const bool shift = ImGui::GetIO().KeyShift;
  if (!payload->IsDelivery()) {
    // The tooltip is shown before any payload checks, so it appears even for a payload that
    // delivery will reject.
    UI_Tooltip(shift ? "set_property (release Shift: get)" : "get_property (Shift: set)");
    return;
  }
  if (payload->DataSize != static_cast<int>(sizeof(Prop_Payload))) return;
  const auto* prop = static_cast<const Prop_Payload*>(payload->Data);
  if (!alive_in_scene(state, prop->node)) return;
  const std::string path(Prop_PayloadPath(*prop));
  const std::string value(Prop_PayloadValue(*prop));
  // allowSelf is true, so a property of the script's own node reads through self.node; the self
  // check on the next line then applies.
  const std::string receiver = code_node_ref(state, doc, prop->node, true);
  if (!self_node_allowed(state, doc, at.line, receiver)) return;
  code_insert(doc, at.line, at.col,
              shift ? receiver + ":set_property(" + lua_quoted(path) + ", " + value + ")"
                    : receiver + ":get_property(" + lua_quoted(path) + ")");
}

// --- Nodes -------------------------------------------------------------------------

// A line that opens a script's properties table: "Class.properties = {" or,
// inside a returned table, "properties = {" (with or without blanks around
// the "=").
bool properties_header(std::string_view line) {
  // "Player.properties = {" and "properties={" match, while "local properties = {" does not,
  // because a space precedes the match.
  line = Text_Trim(line);
  for (std::string_view form : {"properties = {", "properties={"}) {
    const size_t at = line.find(form);
    if (at == std::string_view::npos) continue;
    if (at == 0 || line[at - 1] == '.') return true;
  }
  return false;
}

// Walks upward from the drop line to the nearest properties header and stops early at anything
// that shows the drop is outside any table.
bool inside_properties(const Code_Doc* doc, int64_t drop_line) {
  for (int64_t i = drop_line; i >= 0; --i) {
    const std::string_view line = Text_Trim(line_view_at(doc, i));
    // A header on the drop line itself always counts. A header above only counts when it does not
    // close on its own line, as "properties = {}" does.
    if (properties_header(line)) return i == drop_line || !(line.ends_with("}") || line.ends_with("},"));
    // Above the drop line, the end of a table or a function, or the start of
    // a function, a local or a block end, means the drop is outside.
    if (i < drop_line && (line == "}" || line == "}," || line.starts_with("function ") || line.starts_with("local ") ||
                          line.starts_with("end") || line.find("function(") != std::string_view::npos ||
                          line.find("function (") != std::string_view::npos))
      return false;
  }
  return false;
}

// The header of a function block: the text before its "function" keyword on
// its line (trimmed), the names between "function" and "(" and its
// parameters.
struct Function_Head {
  std::string_view lead, name;
  std::vector<std::string_view> params;
};

// "function Player:update(dt)" gives lead "", name "Player:update" and params {dt}. "local f =
// function(self, dt)" with start_col at "function" gives lead "local f =", an empty name and
// params {self, dt}.
Function_Head function_head(const Code_Doc* doc, const Code_Block& block) {
  Function_Head h;
  const std::string_view text = line_view_at(doc, block.start_line);
  // The block's start column is clamped, so a column past the line's end yields an empty rest and
  // an empty head.
  const size_t at = std::min(static_cast<size_t>(block.start_col), text.size());
  h.lead = Text_Trim(text.substr(0, at));
  std::string_view rest = text.substr(at);
  // The 8 is the length of "function".
  if (rest.starts_with("function")) rest.remove_prefix(8);
  const size_t open = rest.find('(');
  if (open == std::string_view::npos) return h;
  h.name = Text_Trim(rest.substr(0, open));
  std::string_view params = rest.substr(open + 1);
  // Only the text up to ')' is split, so "()" gives no parameters rather than one empty one.
  params = params.substr(0, params.find(')'));
  while (!params.empty()) {
    const size_t comma = params.find(',');
    h.params.push_back(Text_Trim(params.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    params.remove_prefix(comma + 1);
  }
  return h;
}

// The table a field name stands in: for "name = function(self ...)" written
// in a table constructor, the name the constructor is given to ("" for the
// table the script returns, "?" when it cannot be told).
std::string constructor_owner(Code_Doc* doc, const Code_Block& block) {
  // The loop breaks at the first pair opening below the block's line, so it assumes pairs are
  // ordered by opening position. A later enclosing '{' sits inside an earlier one, so the last
  // match kept is the innermost table.
  const Text_Pos at{block.start_line, block.start_col};
  const Code_BracketPair* around = nullptr;
  for (const Code_BracketPair& p : code_structure(doc).pairs) {
    if (p.open.line > at.line) break;
    if (p.open_char == '{' && p.matched && p.open < at && at < p.close) around = &p;
  }
  if (around == nullptr) return "?";
  // Judges only the text before the brace on its own line: "return {" gives "", "local Player = {"
  // gives "Player", and anything else gives "?".
  std::string_view before = Text_Trim(line_view_at(doc, around->open.line).substr(0, static_cast<size_t>(around->open.col)));
  if (before == "return") return "";
  if (!before.ends_with("=")) return "?";
  before = Text_Trim(before.substr(0, before.size() - 1));
  if (before.starts_with("local ")) before = Text_Trim(before.substr(6));
  return std::string(before);
}

// Whether self at a line is the script's own instance, so that self.node is
// the script's node: the function that gives self there (the innermost one
// that is a method or takes a self parameter; a closure in between sees its
// self) is a method of the class the script returns ("function Class:name",
// "function Class.name(self", "Class.name = function(self") or a function
// of the table it returns (`klass`, the script's class name).
bool self_is_scripts(Code_Doc* doc, int64_t line, const std::string& klass) {
  // The blocks are walked from the back, so the innermost block comes first and the first function
  // that supplies self decides.
  const std::vector<Code_Block> around = code_blocks_around(doc, line, false);
  for (auto it = around.rbegin(); it != around.rend(); ++it) {
    if (it->kind != Code_BlockKind::Function) continue;
    const Function_Head h = function_head(doc, *it);
    const size_t colon = h.name.find(':');
    const bool takes_self = std::find(h.params.begin(), h.params.end(), "self") != h.params.end();
    if (colon == std::string_view::npos && !takes_self) continue;  // a closure: self comes from outside
    std::string owner = "?";
    if (colon != std::string_view::npos) {
      owner = std::string(h.name.substr(0, colon));
    } else if (const size_t dot = h.name.rfind('.'); dot != std::string_view::npos) {
      owner = std::string(h.name.substr(0, dot));
    } else if (h.name.empty() && h.lead.ends_with("=")) {
      std::string_view target = Text_Trim(h.lead.substr(0, h.lead.size() - 1));
      if (const size_t cut = target.rfind('.'); cut != std::string_view::npos) owner = std::string(target.substr(0, cut));
      else if (!target.starts_with("local ") && Script_IsLuaName(target)) owner = constructor_owner(doc, *it);
    }
    // Only the innermost self-giving function is compared; a mismatch there is final even when an
    // outer function would match.
    return owner == klass;
  }
  // No function around the line gives self, so self.node cannot be the script's node there.
  return false;
}

// The first and last line of the script's properties table; {-1, -1}
// without one.
std::pair<int64_t, int64_t> properties_table(Code_Doc* doc) {
  // Line states are updated before any line is lexed with code_lex_line below.
  code_update_line_states(doc);
  const int64_t n = static_cast<int64_t>(doc->buffer.lines.size());
  for (int64_t i = 0; i < n; ++i) {
    if (!properties_header(line_view_at(doc, i))) continue;
    // Counts brace tokens rather than characters, from the header line on; the first '}' that
    // brings the depth back to zero closes the table.
    int depth = 0;
    for (int64_t l = i; l < n; ++l)
      for (const Code_Lex& t : code_lex_line(doc, l)) {
        if (t.text == "{") ++depth;
        else if (t.text == "}" && --depth == 0) return {i, l};
      }
    // A table that never closes is taken to run to the last line. Only the first header in the
    // file is ever considered.
    return {i, n - 1};
  }
  return {-1, -1};
}

// `base`, or `base` with "_2", "_3", ... when that is among `taken`.
std::string fresh_drop_name(const std::string& base, const std::vector<std::string_view>& taken) {
  std::string name = base;
  // With "enemy" and "enemy_2" taken, the base "enemy" becomes "enemy_3".
  for (int counter = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++counter)
    name = base + "_" + std::to_string(counter);
  return name;
}

// A reference that reads self.node may only go where self is the script's
// own: otherwise nothing is inserted and the console says where to drop.
bool self_node_allowed(EditorState* state, Code_Doc* doc, int64_t line, std::string_view code) {
  // Only code containing "self." is checked, so Scene.find_node and other references pass
  // anywhere.
  if (code.find("self.") == std::string_view::npos) return true;
  const std::string klass = Script_ClassName(buffer_to_string(&doc->buffer));
  if (self_is_scripts(doc, line, klass)) return true;
  // The message names the script's class, or "Class" when it has none.
  Editor_Log(state, Editor_LogLevel::Info,
             "Nothing inserted: drop the node inside a method (function %s:name), where self.node is the script's node",
             klass.empty() ? "Class" : klass.c_str());
  return false;
}

// "name = " with a simple target in front of the "=" (not a comparison).
bool annotated_assignment(std::string_view before) {
  // "local hp =" passes. "if a ==" fails because its target ends in '='. "x <=" and "a ~=" fail
  // the same way, and targets containing characters other than letters, digits, spaces, quotes and
  // _ . : [ ] fail too.
  if (!before.ends_with("=")) return false;
  std::string_view target = before.substr(0, before.size() - 1);
  while (!target.empty() && std::isspace(static_cast<unsigned char>(target.back()))) target.remove_suffix(1);
  if (target.empty() || std::strchr("<=>~", target.back())) return false;
  if (target.starts_with("local ")) target.remove_prefix(6);
  return std::all_of(target.begin(), target.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '"' || std::strchr("_.:[]", c);
  });
}

// Whether the payload was delivered (the text area then takes the focus).
bool node_drop(EditorState* state, Code_Doc* doc, const ImGuiPayload* payload, Text_Pos at) {
  // When the drop line is a "function Class:method(" header, the drop connects an event instead of
  // inserting a reference.
  const auto [className, method] = code_method_at(doc->buffer.lines, at.line);
  if (!payload->IsDelivery()) {
    if (!method.empty()) UI_Tooltip("Connect one of its events to " + className + ":" + method + "()");
    return false;
  }
  if (payload->DataSize != static_cast<int>(sizeof(NodeRef))) return false;
  NodeRef ref = *static_cast<const NodeRef*>(payload->Data);
  Node* node = NodeRef_Resolve(&ref);
  if (!node) return false;  // gone since the drag began
  if (!method.empty()) {
    // Deferred to Code_NodeDropMenu; false is returned so the text area does not take focus while
    // the menu opens.
    nodeDropMenu = Node_Drop_Menu{ref, className, method, true};
    return false;
  }
  if (!state->scene) return false;
  // Inside the properties table the node becomes a typed property; anywhere else it becomes a
  // reference expression.
  if (inside_properties(doc, at.line)) return code_add_node_property(state, doc, at.line, node);
  return Code_DropNode(state, doc, at, node);
}

void connect_event(const EditorState* state, Code_Doc* doc, Node* node, std::string_view event) {
  const std::string args = event_arguments(event);
  const std::string& cls = nodeDropMenu.className;
  const std::string& method = nodeDropMenu.method;
  // Example: "    self.node:get_node(\"Door\"):connect(\"opened\", function(value, source)
  // self:on_open(value, source) end)" followed by a newline.
  const std::string line = indent_unit(doc) + code_node_ref(state, doc, node, true) + ":connect(" + lua_quoted(event) +
                           ", function(" + args + ", source) self:" + method + "(" + args + ", source) end)\n";
  Buffer* b = &doc->buffer;
  const std::string ready = "function " + cls + ":ready()";
  const int64_t n = static_cast<int64_t>(b->lines.size());
  for (int64_t i = 0; i < n; ++i) {
    // The first "function Class:ready()" line outside long strings receives the connect line
    // directly after its header.
    if (!Text_Trim(b->lines[static_cast<size_t>(i)]).starts_with(ready) || !drop_code_line(doc, i)) continue;
    const Text_Pos end = buffer_insert_text(b, i + 1, 0, line, buffer_begin_group(b));
    // The inserted text ends in a newline, so the returned end lies at the start of the following
    // line. Using end.line - 1 and line.size() - 1 puts the caret at the end of the connect line.
    place_caret(doc, {end.line - 1, static_cast<int64_t>(line.size() - 1)});
    return;
  }
  // Without a ready method, a new one holding the connect line is written just above the method's
  // own header. When that header cannot be found either, nothing is written.
  for (int64_t i = 0; i < n; ++i) {
    const auto [c, m] = code_method_at(b->lines, i);
    if (c != cls || m != method || !drop_code_line(doc, i)) continue;
    buffer_insert_text(b, i, 0, ready + "\n" + line + "end\n\n", buffer_begin_group(b));
    place_caret(doc, {i + 1, static_cast<int64_t>(line.size() - 1)});
    return;
  }
}

}  // namespace

// Writes a reference to the node at the drop position in one of four forms, chosen by the drop
// line. The edit is wrapped so it can be refused; false means nothing was written or the node may
// not be referenced there.
bool Code_DropNode(EditorState* state, Code_Doc* doc, Text_Pos at, Node* node) {
  // allowSelf is false, so even the script's own node gets a get_node path and never a bare
  // self.node.
  const std::string ref = code_node_ref(state, doc, node, false);
  if (!drop_line_outside(state, doc, at.line, at.line + 1)) return false;
  if (!self_node_allowed(state, doc, at.line, ref)) return false;
  const std::string kind(Node_KindName(node));
  Buffer* b = &doc->buffer;
  const bool beyond = at.line >= static_cast<int64_t>(b->lines.size());
  const std::string line = beyond ? "" : b->lines[static_cast<size_t>(at.line)];
  // The column is clamped into the line, so up_to never runs past the line's text.
  const int64_t col = std::clamp<int64_t>(at.col, 0, static_cast<int64_t>(line.size()));
  const std::string_view up_to(line.data(), static_cast<size_t>(col));
  // What to write: `text` at `where` (the whole drop line replaced when
  // `whole_line`), and the annotation line above it when not empty.
  Text_Pos where = at;
  std::string text, annotation;
  bool whole_line = false;
  // A node of the plain "Node" kind, or a drop below the last line, gets only the bare reference,
  // with no annotation.
  if (kind == "Node" || beyond) {
    text = ref;
  } else if (is_blank_line(line)) {
    // A typed local whose name no code of its function and no key of the
    // properties table uses: it hides no variable and reads as no property.
    std::string base = snake_ident(node->name);
    if (base.empty() || code_lua_keyword(base)) base = "node";
    const std::vector<Code_Block> around = code_blocks_around(doc, at.line, false);
    const auto outer = std::find_if(around.begin(), around.end(),
                                    [](const Code_Block& block) { return block.kind == Code_BlockKind::Function; });
    // Names already used in the outermost enclosing function, or in the whole file outside any
    // function, are avoided, and so are the keys of the properties table.
    std::vector<std::string_view> taken = outer != around.end()
                                              ? code_words(doc, outer->start_line, outer->end_line)
                                              : code_words(doc, 0, static_cast<int64_t>(b->lines.size()) - 1);
    const auto [first, last] = properties_table(doc);
    for (std::string_view w : code_words(doc, first, last)) taken.push_back(w);
    const std::string indent = code_blank_line_indent(b->lines, at.line);
    // Replaces the blank line with two lines at the surrounding indent: "---@type K" and "local
    // player_health = ref", where K is the node's kind.
    text = indent + "---@type " + kind + "\n" + indent + "local " + fresh_drop_name(base, taken) + " = " + ref;
    where = {at.line, 0};
    whole_line = true;
  } else if (annotated_assignment(Text_Trim(up_to))) {
    // After "local x =" a space is added first, so the result reads "local x = ref"; after "x = "
    // the reference follows directly.
    text = (up_to.ends_with("=") ? " " : "") + ref;
    where = {at.line, col};
    // A "---@type" line is added above unless the previous line already starts with one.
    if (!Text_Trim(line_view_at(doc, at.line - 1)).starts_with("---@type"))
      annotation = drop_leading_blanks(line) + "---@type " + kind + "\n";
  } else {
    // In any other position the reference is written inline with a "--[[@as K]]" cast.
    text = ref + " --[[@as " + kind + "]]";
    where = {at.line, col};
  }
  Text_Pos caret{};
  const auto edits = [&](Buffer* buf, int64_t group) {
    // The old text of the drop line is deleted before the insert at column 0, so a whole-line
    // replacement does not keep the blanks that were there.
    if (whole_line && !line.empty())
      buffer_delete_range(buf, {at.line, 0}, {at.line, static_cast<int64_t>(line.size())}, group);
    caret = buffer_insert_text(buf, where.line, where.col, text, group);
    if (!annotation.empty()) {
      // The annotation is inserted after the reference, at column 0 of the drop line, which pushes
      // the reference down one line; the caret's line is raised by one to follow it.
      buffer_insert_text(buf, at.line, 0, annotation, group);
      caret.line += 1;
    }
  };
  if (!code_edit_keeping_lua_valid(state, doc, edits)) return false;
  place_caret(doc, caret);
  return true;
}

// Adds a "node" entry to the properties table near the drop line. When the script has an owner
// node, it also records the pending value: the node's path relative to that owner.
bool code_add_node_property(EditorState* state, Code_Doc* doc, int64_t drop_line, Node* node) {
  const std::string snake = snake_ident(node->name);
  // A key the table does not have yet, in whatever form its keys are written.
  const auto [first, last] = properties_table(doc);
  // The key avoids every word already in the properties table; an empty or keyword name falls back
  // to "target".
  const std::string name = fresh_drop_name(snake.empty() || code_lua_keyword(snake) ? "target" : snake,
                                           code_words(doc, first, last));
  const std::string_view line = line_view_at(doc, drop_line);
  std::string indent = drop_leading_blanks(line);
  int64_t target = drop_line + 1;
  // Under the table's header the entry lines up with the entries below it,
  // else it goes one unit deeper than the header.
  if (properties_header(line)) {
    const std::string_view next = line_view_at(doc, drop_line + 1);
    const std::string below = drop_leading_blanks(next);
    // Under "    properties = {" followed by "        speed = 1," the entry takes the eight-space
    // indent. When the next line is blank, less indented, or the closing brace, the entry goes one
    // unit deeper than the header.
    indent = !is_blank_line(next) && below.size() > indent.size() && Text_Trim(next) != "}" && Text_Trim(next) != "},"
                 ? below
                 : indent + indent_unit(doc);
  }
  // Dropped on a line that is only "}", the entry goes above the brace, one unit deeper than it.
  if (Text_Trim(line) == "}") {
    indent += indent_unit(doc);
    target = drop_line;
  }
  Buffer* b = &doc->buffer;
  // Clamped so that a drop on the last line appends at the end of the buffer.
  target = std::min<int64_t>(target, static_cast<int64_t>(b->lines.size()));
  if (!drop_line_outside(state, doc, drop_line, target)) return false;
  // Example entry: "    door = { type = \"node\" }, -- Door", the comment keeping the node's
  // display name.
  const std::string entry = indent + name + " = { type = \"node\" }, -- " + std::string(node->name) + "\n";
  if (!code_edit_keeping_lua_valid(state, doc, [&](Buffer* buf, int64_t group) { buffer_insert_text(buf, target, 0, entry, group); }))
    return false;
  place_caret(doc, {target, static_cast<int64_t>(indent.size() + name.size())});
  Node* owner = code_script_owner(state, doc);
  if (!owner) return true;
  std::pmr::monotonic_buffer_resource memory;
  // Records the owner, the key and the relative path together with the time; the log tells the
  // user that saving the script sets the value.
  pendingNodeProp = Pending_NodeProp{NodeRef_Make(owner), true, name,
                                     std::string(Node_RelativePath(owner, node, &memory)), Time_MonotonicNs()};
  Editor_Log(state, Editor_LogLevel::Info, "Added the node property %s: save the script to set it to %s", name.c_str(),
             std::string(node->name).c_str());
  return true;
}

// One undo group; the caret lands just after the inserted text.
void code_insert(Code_Doc* doc, int64_t line, int64_t col, std::string_view text) {
  Buffer* b = &doc->buffer;
  const Text_Pos end = buffer_insert_text(b, line, col, text, buffer_begin_group(b));
  place_caret(doc, end);
}

// The first line of the snippet goes in at col. Each later line gets the drop line's indent, and
// an empty line gets one extra unit with the caret placed on it. Example: "a(function()\n\nend)"
// on a blank line inside a function body leaves the caret on the middle line, one unit deeper than
// "end)".
void code_insert_block(Code_Doc* doc, int64_t line, int64_t col, std::string_view snippet) {
  Buffer* b = &doc->buffer;
  const std::string text_line(line_view_at(doc, line));
  std::string indent = drop_leading_blanks(text_line);
  // A blank drop line is first reset to the indent its context suggests, so the block starts at
  // that indent and not wherever the mouse was.
  if (is_blank_line(text_line)) {
    indent = code_blank_line_indent(b->lines, line);
    if (!text_line.empty())
      buffer_delete_range(b, {line, 0}, {line, static_cast<int64_t>(text_line.size())}, buffer_begin_group(b));
    if (!indent.empty()) buffer_insert_text(b, line, 0, indent, buffer_begin_group(b));
    col = static_cast<int64_t>(indent.size());
  }
  const std::string unit = indent_unit(doc);
  std::string text;
  // Records the index of the last empty line in the snippet; -1 means there is none and the caret
  // goes to the end.
  int64_t empty_piece = -1, index = 0;
  for (size_t start = 0;; ++index) {
    const size_t nl = snippet.find('\n', start);
    const std::string_view piece = snippet.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (index == 0) {
      text = piece;
    } else if (piece.empty()) {
      text += "\n" + indent + unit;
      empty_piece = index;
    } else {
      text += "\n" + indent + std::string(piece);
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  const Text_Pos end = buffer_insert_text(b, line, col, text, buffer_begin_group(b));
  if (empty_piece >= 0) place_caret(doc, {line + empty_piece, static_cast<int64_t>(indent.size() + unit.size())});
  else place_caret(doc, end);
}

// With no scene or no script owner, the reference falls back to Scene.find_node by name. The owner
// itself reads "self.node" when allowSelf is set, and any other node reads self.node:get_node with
// its path relative to the owner.
std::string code_node_ref(const EditorState* state, const Code_Doc* doc, const Node* node, bool allowSelf) {
  const Node* host = state && state->scene ? code_script_owner(state, doc) : nullptr;
  if (!host) return "Scene.find_node(" + lua_quoted(node->name) + ")";
  if (host == node && allowSelf) return "self.node";
  std::pmr::monotonic_buffer_resource memory;
  return "self.node:get_node(" + lua_quoted(Node_RelativePath(host, node, &memory)) + ")";
}

// Lowercases ASCII letters and puts '_' before an upper-case letter that follows a lower-case
// letter or digit, as in "playerHealth" to "player_health". A run of other bytes collapses into
// separators, but only once output has started.
std::string snake_ident(std::string_view name) {
  std::string out;
  bool lower = false;
  for (size_t i = 0; i < name.size();) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    size_t len = 1;
    // A UTF-8 lead byte skips its whole sequence, so a non-ASCII character counts as one
    // separator; the std::min on advancing keeps a truncated sequence from stepping past the end.
    if (c >= 0xF0) len = 4;
    else if (c >= 0xE0) len = 3;
    else if (c >= 0xC0) len = 2;
    if (c >= 'A' && c <= 'Z') {
      if (lower) out += '_';
      out += static_cast<char>(c - 'A' + 'a');
      lower = false;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      // A leading digit gets '_' in front, so "2d" gives "_2d".
      if (out.empty() && c <= '9') out += '_';
      out += static_cast<char>(c);
      lower = true;
    } else {
      if (!out.empty()) out += '_';
      lower = false;
    }
    i += std::min(len, name.size() - i);
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

bool code_lua_keyword(std::string_view word) {
  // "self" is listed along with the Lua keywords, so it is never picked as a generated name.
  static constexpr std::string_view WORDS[] = {"and",   "break", "do",     "else", "elseif", "end",   "false", "for",
                                               "function", "goto", "if",  "in",   "local",  "nil",   "not",   "or",
                                               "repeat", "return", "then", "true", "until",  "while", "self"};
  return std::find(std::begin(WORDS), std::end(WORDS), word) != std::end(WORDS);
}

// Uses the nearest non-blank line above: its indent, plus one unit when it opens a block. "  if x
// then" gives "  " plus four spaces, and with no such line the result is "".
std::string code_blank_line_indent(const std::vector<std::string>& lines, int64_t line) {
  for (int64_t i = std::min<int64_t>(line, static_cast<int64_t>(lines.size())) - 1; i >= 0; --i) {
    const std::string& text = lines[static_cast<size_t>(i)];
    if (is_blank_line(text)) continue;
    const std::string indent = drop_leading_blanks(text);
    // The unit follows that line's own indent style, not the document's use_tabs setting.
    const std::string unit = indent.starts_with('\t') ? "\t" : "    ";
    const std::string_view t = Text_Trim(text);
    const bool opens = t.ends_with("then") || t.ends_with(" do") || t == "do" || t == "repeat" || t == "else" ||
                       t.ends_with("{") || (t.find("function") != std::string_view::npos && t.ends_with(")"));
    return opens ? indent + unit : indent;
  }
  return "";
}

// "function Player:update(dt)" gives {"Player", "update"}. Dot functions, an empty class or an
// empty method name give a pair of empty strings.
std::pair<std::string, std::string> code_method_at(const std::vector<std::string>& lines, int64_t line) {
  if (line < 0 || line >= static_cast<int64_t>(lines.size())) return {};
  const std::string_view t = Text_Trim(lines[static_cast<size_t>(line)]);
  if (t.size() <= 8 || !t.starts_with("function ")) return {};
  const std::string_view rest = t.substr(9);
  const size_t colon = rest.find(':'), paren = rest.find('(');
  if (colon == std::string_view::npos || colon == 0 || paren == std::string_view::npos || paren < colon + 2) return {};
  return {std::string(rest.substr(0, colon)), std::string(rest.substr(colon + 1, paren - colon - 1))};
}

void code_drop_target(EditorState* state, Code_Doc* doc, Code_Point mouse) {
  if (!ImGui::BeginDragDropTarget()) return;
  const Text_Pos at = code_pos_at(doc, mouse);
  // AcceptBeforeDelivery makes each handler run on every hovered frame, so it can show a tooltip
  // before the release.
  const ImGuiDragDropFlags flags = ImGuiDragDropFlags_AcceptBeforeDelivery | ImGuiDragDropFlags_AcceptNoDrawDefaultRect;
  // Draws a thin bar at the drop position on the foreground draw list, as a preview caret, for
  // every payload type accepted.
  auto bar = [&] {
    const Code_Point p = code_screen_pos(doc, at.line, at.col);
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(p.x - 1, p.y), ImVec2(p.x + 2, p.y + GlobalCode.line_h),
                                                  ImGui::GetColorU32(UI_WARNING));
  };
  bool focus = false;
  // Only the first accepted payload type is handled in a frame.
  if (const ImGuiPayload* asset = ImGui::AcceptDragDropPayload("TOVEK_ASSET", flags)) {
    bar();
    asset_drop(state, doc, asset, at);
    focus = asset->IsDelivery();
  } else if (const ImGuiPayload* item = ImGui::AcceptDragDropPayload(CODE_ITEM_PAYLOAD, flags)) {
    bar();
    code_item_drop(state, doc, item, at);
    focus = item->IsDelivery();
  } else if (const ImGuiPayload* prop = ImGui::AcceptDragDropPayload("TOVEK_PROP", flags)) {
    bar();
    prop_drop(state, doc, prop, at);
    focus = prop->IsDelivery();
  } else if (const ImGuiPayload* node = ImGui::AcceptDragDropPayload("TOVEK_NODE", flags)) {
    bar();
    focus = node_drop(state, doc, node, at);
  }
  // The focus request is only raised on delivery; node_drop declines it when it opens the event
  // menu instead.
  if (focus) GlobalCode.focus_request = true;
  ImGui::EndDragDropTarget();
}

void Code_NodeDropMenu(EditorState* state, Code_Doc* doc) {
  if (nodeDropMenu.openRequest) {
    // Opened here, in the same ID scope as the BeginPopup call below, and not from inside the drop
    // target.
    ImGui::OpenPopup("##node_drop_events");
    nodeDropMenu.openRequest = false;
  }
  if (!ImGui::BeginPopup("##node_drop_events")) return;
  Node* node = NodeRef_Resolve(&nodeDropMenu.node);
  // The node is gone since the drop, so the menu closes without offering events.
  if (!node) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }
  UI_DimText("Connect " + std::string(node->name) + "'s event to " + nodeDropMenu.className + ":" +
             nodeDropMenu.method + "()");
  ImGui::Separator();
  std::pmr::monotonic_buffer_resource memory;
  for (const Event_Description& e : Node_EventNames(node, &memory)) {
    const std::string label = "\uF0E7  " + std::string(e.name);
    const bool chosen = ImGui::MenuItem(label.c_str());
    Drive_Item("node-drop.event:" + std::string(e.name));
    if (!e.description.empty() && ImGui::IsItemHovered()) UI_Tooltip(e.description);
    // Connecting uses the class and method stored with the menu; the popup closes after one
    // choice.
    if (chosen) {
      connect_event(state, doc, node, e.name);
      ImGui::CloseCurrentPopup();
    }
  }
  ImGui::EndPopup();
}
