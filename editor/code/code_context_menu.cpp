/*
 * Turns a right click in the code text into a context menu. On a right-button release over the
 * text, code_ctx_at maps the click to a text position, keeps or replaces the carets, fills the
 * shared codeCtx with the identifier, qualified name, string literal and project asset under the
 * click, and opens the "##code_ctx" popup. On later frames text_menu reads codeCtx to choose its
 * head items, then draws the code commands from the action table through item. The gutter menu
 * opens when codeCtx.gutter_open is set and reads codeCtx.gutter_line. code_context_menus must run
 * every frame so that open popups keep being drawn.
 */
#include "editor/code/code_context_menu.h"
#include "editor/code/code_debug.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>

#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/actions.h"
#include "editor/shell/editor_state.h"
#include "engine/osx/files.h"

// Global and kept across frames, because the popup is drawn on frames after the click that filled
// it.
Code_Ctx codeCtx;

namespace {

// ASCII letters, digits and underscore only. Each byte of a multi-byte UTF-8 character counts as a
// non-identifier byte, so a word stops at it.
bool ident_byte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Language-server items are enabled only while the server is Ready and the document is Lua. All
// other items ignore this.
bool lsp_ready(const Code_Doc* doc) { return GlobalCode.lsp.state == tovek::lsp::LspState::Ready && doc->is_lua; }

// An unknown action id draws nothing, not even its Drive_Item. The shortcut column is shown only
// when the first chord has a key. An item is enabled only if both the caller's flag and
// Action_Enabled allow it. Running an action sets focus_request so the text area gets keyboard
// focus back.
void item(EditorState* state, const char* icon, const char* id, bool enabled) {
  Action* a = Action_Find(id);
  if (a == nullptr) return;
  const std::string shortcut = a->chords[0].key != 0 ? Chord_Text(a->chords[0]) : std::string();
  const std::string label = std::string(icon) + "  " + a->label;
  if (ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(), false,
                      enabled && Action_Enabled(state, *a))) {
    Action_Run(state, a);
    GlobalCode.focus_request = true;
  }
  Drive_Item(std::string("ctx:") + id);
}

// The "###ctx_" suffix makes the ImGui id depend only on `id`, not on the icon or label text. The
// caller must call EndMenu only when this returns true.
bool submenu(const char* icon, const char* label, const char* id) {
  const std::string title = std::string(icon) + "  " + label + "###ctx_" + id;
  const bool open = ImGui::BeginMenu(title.c_str());
  Drive_Item(std::string("ctx:") + id);
  return open;
}

void text_menu(EditorState* state, Code_Doc* doc) {
  // BeginPopup returns false on every frame the popup is closed, so nothing below runs then.
  if (!ImGui::BeginPopup("##code_ctx")) return;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape)) {
    ImGui::CloseCurrentPopup();
    GlobalCode.focus_request = true;
  }
  const bool lsp = lsp_ready(doc);
  bool head = false;
  // The asset head appears only when code_ctx_at found a literal naming an existing project file.
  // "Reveal" does nothing when the selectAsset seam is unset, and "Open" is offered only for .lua
  // and .fs paths.
  if (!codeCtx.asset_path.empty()) {
    ImGui::TextDisabled("\"%s\"", codeCtx.literal.c_str());
    if (ImGui::MenuItem("\uF07C  Reveal in Assets") && actionSeams.selectAsset)
      actionSeams.selectAsset(state, state->projectDir + "/" + codeCtx.asset_path);
    Drive_Item("ctx:reveal-asset");
    if (codeCtx.asset_path.ends_with(".lua") || codeCtx.asset_path.ends_with(".fs")) {
      const std::string label = "\uF1C9  Open " + std::string(Path_Base(codeCtx.asset_path));
      if (ImGui::MenuItem(label.c_str())) Editor_OpenScript(state, codeCtx.asset_path);
      Drive_Item("ctx:open-asset");
    }
    head = true;
  }
  bool sections = false;
  // code_ctx_at clears `word` whenever it finds a literal, so the asset head and the identifier
  // section never both appear.
  if (!codeCtx.word.empty() && codeCtx.literal.empty()) {
    ImGui::TextDisabled("%s", codeCtx.qualified.c_str());
    item(state, "\uF245", "code.definition", lsp);
    item(state, "\uF06E", "code.peek_definition", lsp);
    item(state, "\uF002", "code.references", lsp);
    item(state, "\uF304", "code.rename", lsp);
    item(state, "\uF02D", "code.reference", true);
    item(state, "\uF1DE", "code.show_in_inspector", true);
    sections = true;
  }
  if (codeCtx.has_selection) {
    item(state, "\uF0C5", "code.copy_markdown", true);
    if (submenu("\uF121", "Wrap In", "wrap")) {
      item(state, "\uF121", "code.wrap_if", true);
      item(state, "\uF121", "code.wrap_do", true);
      item(state, "\uF121", "code.wrap_function", true);
      ImGui::EndMenu();
    }
    sections = true;
  }
  // The separator is drawn only when a head section was drawn, so a plain click does not start the
  // menu with a separator.
  if (sections || head) ImGui::Separator();
  item(state, "\uF0C4", "code.cut", true);
  item(state, "\uF0C5", "code.copy", true);
  item(state, "\uF0EA", "code.paste", true);
  item(state, "\uF0EA", "code.clipboard_history", true);
  ImGui::Separator();
  if (submenu("\uF246", "Selection", "selection")) {
    item(state, "\uF00C", "code.select_all", true);
    item(state, "\uF7A4", "code.select_line", true);
    item(state, "\uF065", "code.expand_selection", true);
    item(state, "\uF066", "code.shrink_selection", true);
    item(state, "\uF121", "code.select_inside", true);
    ImGui::Separator();
    item(state, "\uF246", "code.select_next", true);
    item(state, "\uF04E", "code.skip_occurrence", true);
    item(state, "\uF246", "code.select_all_occurrences", true);
    item(state, "\uF062", "code.cursor_above", true);
    item(state, "\uF063", "code.cursor_below", true);
    item(state, "\uF246", "code.cursors_line_ends", true);
    item(state, "\uF2EA", "code.undo_cursor", true);
    ImGui::EndMenu();
  }
  if (submenu("\uF061", "Go To", "goto")) {
    item(state, "\uF245", "code.definition", lsp);
    item(state, "\uF002", "code.references", lsp);
    item(state, "\uF03A", "code.outline", true);
    item(state, "\uF002", "code.workspace_symbols", true);
    item(state, "\uF063", "code.goto_line", true);
    item(state, "\uF121", "code.matching_bracket", true);
    ImGui::Separator();
    item(state, "\uF071", "code.next_diagnostic", true);
    item(state, "\uF071", "code.prev_diagnostic", true);
    item(state, "\uF111", "code.next_change", true);
    item(state, "\uF111", "code.prev_change", true);
    ImGui::Separator();
    item(state, "\uF060", "code.nav_back", true);
    item(state, "\uF061", "code.nav_forward", true);
    ImGui::EndMenu();
  }
  if (submenu("\uF7A4", "Lines", "lines")) {
    item(state, "\uF121", "code.comment", true);
    item(state, "\uF24D", "code.duplicate_down", true);
    item(state, "\uF062", "code.move_up", true);
    item(state, "\uF063", "code.move_down", true);
    item(state, "\uF1F8", "code.delete_line", true);
    item(state, "\uF7A4", "code.join_lines", true);
    item(state, "\uF03C", "code.indent", true);
    item(state, "\uF03B", "code.outdent", true);
    ImGui::Separator();
    item(state, "\uF0D7", "code.fold", true);
    item(state, "\uF0DA", "code.unfold", true);
    item(state, "\uF0D7", "code.fold_all", true);
    item(state, "\uF0DA", "code.unfold_all", true);
    ImGui::EndMenu();
  }
  if (submenu("\uE2CA", "Refactor", "refactor")) {
    item(state, "\uF0EB", "code.code_actions", true);
    item(state, "\uF304", "code.rename", lsp);
    item(state, "\uF061", "code.extract_local", true);
    item(state, "\uF061", "code.extract_method", true);
    item(state, "\uF060", "code.inline_variable", true);
    item(state, "\uF362", "code.toggle_property_access", true);
    item(state, "\uF362", "code.toggle_vec2", true);
    ImGui::Separator();
    item(state, "\uF121", "code.wrap_if", true);
    item(state, "\uF121", "code.wrap_do", true);
    item(state, "\uF121", "code.wrap_function", true);
    ImGui::EndMenu();
  }
  item(state, "\uF121", "code.format", lsp);
  ImGui::Separator();
  item(state, "\uF002", "code.find", true);
  item(state, "\uF362", "code.replace", true);
  item(state, "\uF002", "code.find_in_files", true);
  ImGui::Separator();
  item(state, "\uF0C1", "code.copy_path", true);
  item(state, "\uF0C1", "code.copy_location", true);
  ImGui::EndPopup();
}

// Opening is deferred through gutter_open and done here, in the same ID scope as the BeginPopup
// below, so the ids match. The flag is cleared so the popup opens only once per request.
void gutter_menu(Code_Doc* doc) {
  if (codeCtx.gutter_open) {
    codeCtx.gutter_open = false;
    ImGui::OpenPopup("##gutter_ctx");
  }
  if (!ImGui::BeginPopup("##gutter_ctx")) return;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
  const int64_t l = codeCtx.gutter_line;
  ImGui::TextDisabled("Line %lld", static_cast<long long>(l));
  // Breakpoint items are shown only for Lua documents, keyed by doc->name and the 1-based line.
  if (doc->is_lua) Debug_GutterMenuItems(doc->name, l);
  if (ImGui::MenuItem("\uF7A4  Select Line")) {
    Buffer* b = &doc->buffer;
    const int64_t n = static_cast<int64_t>(b->lines.size());
    const int64_t line = std::clamp<int64_t>(l - 1, 0, n - 1);
    code_set_single_cursor(doc, {line, 0});
    Cursor& c = b->cursors.back();
    c.has_selection = true;
    if (line + 1 < n) c.line = line + 1, c.col = 0;
    else c.col = static_cast<int64_t>(b->lines[static_cast<size_t>(line)].size());
  }
  if (ImGui::MenuItem("\uF0C1  Copy Location")) {
    // Uses the 1-based line, e.g. "player.lua:12".
    const std::string text = doc->name + ":" + std::to_string(l);
    ImGui::SetClipboardText(text.c_str());
  }
  Drive_Item("ctx:gutter-copy-location");
  ImGui::EndPopup();
}

}  // namespace

// Clicking inside any non-empty selection (both ends inclusive) keeps every caret, so commands act
// on that selection. Any other click collapses to a single caret at the clamped position.
void code_ctx_at(EditorState* state, Code_Doc* doc, int64_t line, int64_t col) {
  Buffer* b = &doc->buffer;
  const Text_Pos p = buffer_clamp(b, {line, col});
  const bool inside = std::any_of(b->cursors.begin(), b->cursors.end(), [&](const Cursor& c) {
    const Selection_Range r = selection_range(c);
    return r.ok && r.start != r.end && r.start <= p && p <= r.end;
  });
  if (!inside) code_set_single_cursor(doc, p);
  // Clears the strings and has_selection but keeps the gutter fields, so a text click does not
  // disturb the gutter menu's state. The positional initializer must follow Code_Ctx's field
  // order.
  codeCtx = Code_Ctx{codeCtx.line, codeCtx.col, "", "", "", "", false, codeCtx.gutter_line, codeCtx.gutter_open};
  codeCtx.line = p.line, codeCtx.col = p.col;
  codeCtx.has_selection = std::any_of(b->cursors.begin(), b->cursors.end(), [](const Cursor& c) {
    const Selection_Range r = selection_range(c);
    return r.ok && r.start != r.end;
  });
  const std::string& text = b->lines[static_cast<size_t>(p.line)];
  const int64_t at = std::min<int64_t>(p.col, static_cast<int64_t>(text.size()));
  // Scans outward over identifier bytes from the click. In "self.hp", a click at column 6 gives
  // a=5 and e=7, so the word is "hp".
  int64_t a = at, e = at;
  while (a > 0 && ident_byte(text[static_cast<size_t>(a - 1)])) --a;
  while (e < static_cast<int64_t>(text.size()) && ident_byte(text[static_cast<size_t>(e)])) ++e;
  // A run that starts with a digit is a number, not a word. The word is capped at 127 bytes.
  if (e > a && !std::isdigit(static_cast<unsigned char>(text[static_cast<size_t>(a)]))) {
    codeCtx.word = text.substr(static_cast<size_t>(a), static_cast<size_t>(std::min<int64_t>(e - a, 127)));
    codeCtx.qualified = codeCtx.word;
    // Extends the word to "Name.word" or "Name:word" only when the prefix identifier is non-empty
    // and starts with an uppercase letter. "Vec2.new" clicked on "new" yields qualified
    // "Vec2.new", while "self.hp" stays "hp".
    if (a >= 2 && (text[static_cast<size_t>(a - 1)] == '.' || text[static_cast<size_t>(a - 1)] == ':')) {
      int64_t q = a - 1;
      while (q > 0 && ident_byte(text[static_cast<size_t>(q - 1)])) --q;
      if (q < a - 1 && std::isupper(static_cast<unsigned char>(text[static_cast<size_t>(q)])))
        codeCtx.qualified = text.substr(static_cast<size_t>(q), static_cast<size_t>(std::min<int64_t>(e - q, 159)));
    }
  }
  // The string literal under the click.
  const size_t open = text.find_last_of("\"'", at > 0 ? static_cast<size_t>(at - 1) : 0);
  // `open` is the last quote before the click, and `close` is the next matching quote, which must
  // lie at or after the click. This means the click is inside the quotes, and the literal must not
  // be empty. The literal is capped at 255 bytes and replaces the word. It becomes asset_path only
  // if it contains a '.' and exists under projectDir.
  if (at > 0 && open != std::string::npos) {
    const size_t close = text.find(text[open], open + 1);
    if (close != std::string::npos && static_cast<int64_t>(close) >= at && close > open + 1) {
      codeCtx.literal = text.substr(open + 1, std::min<size_t>(close - open - 1, 255));
      codeCtx.word.clear();
      codeCtx.qualified.clear();
      if (codeCtx.literal.find('.') != std::string::npos && Path_Exists(state->projectDir + "/" + codeCtx.literal))
        codeCtx.asset_path = codeCtx.literal;
    }
  }
  // text_menu's BeginPopup picks this popup up.
  ImGui::OpenPopup("##code_ctx");
}

// Both menus and the breakpoint-condition popup are submitted every frame, because ImGui draws
// only popups that are submitted while open.
void code_context_menus(EditorState* state, Code_Doc* doc, bool over_text) {
  if (over_text && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
    const ImVec2 m = ImGui::GetMousePos();
    const Text_Pos p = code_pos_at(doc, {m.x, m.y});
    code_ctx_at(state, doc, p.line, p.col);
  }
  text_menu(state, doc);
  gutter_menu(doc);
  Debug_ConditionPopup();
}
