/*
 * Draws the Code panel for each frame: tabs, find bar, disk banner, the text area with its status
 * line, popups, then the closes deferred until drawing is done. The text area uses one scrolling
 * child window for every tab. It publishes its geometry (char_w, line_h, text_origin, area bounds)
 * in GlobalCode, then runs mouse, keys, hover and drawing against it, and finally reveals the
 * caret. Menu and shortcut commands arrive through code_command by way of the action seams set by
 * Code_InstallSeams, and Code_HasKeyboard judges focus from the GUI's current nav window.
 * Code_DriveQuery answers text queries about editor state, returning false for names it does not
 * know.
 */
#include "editor/code/code_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>

#include "editor/code/code_actions.h"
#include "editor/code/code_carets.h"
#include "editor/code/code_clipboard.h"
#include "editor/code/code_context_menu.h"
#include "editor/code/code_debug.h"
#include "editor/code/code_display.h"
#include "editor/code/code_drops.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_draw.h"
#include "editor/code/code_history.h"
#include "editor/code/code_inlays.h"
#include "editor/code/code_hover.h"
#include "editor/code/code_inspect.h"
#include "editor/code/code_mouse.h"
#include "editor/code/code_nav.h"
#include "editor/code/code_overlay.h"
#include "editor/code/code_peek.h"
#include "editor/code/code_popups.h"
#include "editor/code/code_refactor.h"
#include "editor/code/code_rename.h"
#include "editor/code/code_runtime.h"
#include "editor/code/code_snippets.h"
#include "editor/code/code_sticky.h"
#include "editor/code/code_symbols.h"
#include "editor/code/code_tab_menu.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_find_bar.h"
#include "editor/code/code_lsp_host.h"
#include "editor/code/code_structure.h"
#include "editor/drive/test_drive.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/code_actions.h"
#include "editor/shell/console_log.h"
#include "editor/shell/dock_layout.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/gui_fonts.h"
#include "editor/shell/settings.h"
#include "editor/shell/ui_style.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/buffer/cursor.h"
#include "text_editor/buffer/line_commands.h"

namespace {

// Encodes a code point as 1 to 4 UTF-8 bytes: 0xE9 becomes 0xC3 0xA9 (0xC0 | 3, 0x80 | 0x29).
void append_utf8(std::string* out, unsigned c) {
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Run after any caret or text change: carets that now overlap are merged, and the next draw
// scrolls the primary caret into view.
void after_step(Code_Doc* doc) {
  code_merge_cursors(doc);
  doc->reveal_caret = true;
  // The time of the last key: the caret blinks from it, and a large
  // script's structure waits until keys pause.
  GlobalCode.caret_time = code_now_ns();
}

// Moves every caret; with `extend` a caret keeps (or starts) its selection.
template <typename Move>
void move_carets(Code_Doc* doc, bool extend, Move move) {
  // With `extend` and no selection yet, the anchor is set to the caret before it moves, so the
  // selection starts where the caret was.
  for (Cursor& c : doc->buffer.cursors) {
    if (extend && !c.has_selection) {
      c.anchor_line = c.line;
      c.anchor_col = c.col;
      c.has_selection = true;
    }
    move(c);
    // A move without Shift drops any selection, even one the caret already had.
    if (!extend) c.has_selection = false;
  }
}

// Steps back one UTF-8 character by skipping continuation bytes (10xxxxxx). With "aé" (bytes a,
// C3, A9), col 3 goes to 2, then on past A9 to 1. At column 0 it moves to the end of the previous
// line, and at the document start it stays put.
void step_left(const Buffer& b, Cursor& c) {
  if (c.col > 0) {
    const std::string& line = b.lines[static_cast<size_t>(c.line)];
    --c.col;
    while (c.col > 0 && (static_cast<unsigned char>(line[static_cast<size_t>(c.col)]) & 0xC0) == 0x80) --c.col;
  } else if (c.line > 0) {
    --c.line;
    c.col = static_cast<int64_t>(b.lines[static_cast<size_t>(c.line)].size());
  }
}

// The mirror of step_left: it skips forward past continuation bytes, wraps to column 0 of the next
// line, and stays at the end of the last line.
void step_right(const Buffer& b, Cursor& c) {
  const std::string& line = b.lines[static_cast<size_t>(c.line)];
  if (c.col < static_cast<int64_t>(line.size())) {
    ++c.col;
    while (c.col < static_cast<int64_t>(line.size()) &&
           (static_cast<unsigned char>(line[static_cast<size_t>(c.col)]) & 0xC0) == 0x80)
      ++c.col;
  } else if (c.line + 1 < static_cast<int64_t>(b.lines.size())) {
    ++c.line;
    c.col = 0;
  }
}

// Collapses selections to their start (or end); true when one changed.
bool collapse(Code_Doc* doc, bool to_end) {
  // A selection that is empty or not ok is just cleared and does not count as a change, so an
  // arrow key on a bare caret still moves it.
  bool changed = false;
  for (Cursor& c : doc->buffer.cursors) {
    const Selection_Range r = selection_range(c);
    if (!r.ok || r.start == r.end) {
      c.has_selection = false;
      continue;
    }
    const Text_Pos p = to_end ? r.end : r.start;
    c.line = p.line;
    c.col = p.col;
    c.has_selection = false;
    changed = true;
  }
  return changed;
}

// Keys that act on the text through handle_keys.
bool edit_key(ImGuiKey k) {
  // The keys whose press in a frame divides that frame's typed text into "before" and "after".
  switch (k) {
    case ImGuiKey_Escape: case ImGuiKey_LeftArrow: case ImGuiKey_RightArrow: case ImGuiKey_UpArrow:
    case ImGuiKey_DownArrow: case ImGuiKey_PageUp: case ImGuiKey_PageDown: case ImGuiKey_Home: case ImGuiKey_End:
    case ImGuiKey_Backspace: case ImGuiKey_Delete: case ImGuiKey_Enter: case ImGuiKey_KeypadEnter: case ImGuiKey_Tab:
      return true;
    default: return false;
  }
}

// The frame's typed characters (control characters dropped), split at the
// frame's first press of an editing key: those typed before it go in before
// the key acts, the rest after, so a fast typist's "a", Enter, "b" in one
// frame give "a" and "b" on two lines.
void typed_in_order(const ImGuiIO& io, std::string* before, std::string* after) {
  // Drops C0 control characters and DEL, and encodes everything else.
  const auto put = [](std::string* out, unsigned c) {
    if (c >= 0x20 && c != 0x7F) append_utf8(out, c);
  };
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  // If the number of text events in the trail differs from the queued characters, their order
  // against key presses cannot be recovered, so all text goes after the key.
  int texts = 0;
  for (const ImGuiInputEvent& e : g.InputEventsTrail) texts += e.Type == ImGuiInputEventType_Text;
  if (texts != io.InputQueueCharacters.Size) {  // characters not from this frame's events: all after the key
    for (ImWchar w : io.InputQueueCharacters) put(after, static_cast<unsigned>(w));
    return;
  }
  std::string* into = before;
  for (const ImGuiInputEvent& e : g.InputEventsTrail) {
    // Only the first editing-key press switches the target; later text and keys all fall into
    // `after`.
    if (e.Type == ImGuiInputEventType_Key && e.Key.Down && edit_key(e.Key.Key)) into = after;
    else if (e.Type == ImGuiInputEventType_Text) put(into, e.Text.Char);
  }
}

// Per frame, text typed before the first editing key goes in first. The completion popup may then
// take the keys, and after that at most one key is handled, the first in this else-if chain that
// is pressed. The remaining text is typed last, and the language server is told what happened.
void handle_keys(Code_Doc* doc, float area_h, float line_h) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool shift = io.KeyShift, alt = io.KeyAlt, ctrl = io.KeyCtrl, command = io.KeyCtrl || io.KeySuper;
  Buffer* b = &doc->buffer;
  const auto pressed = [](ImGuiKey k, bool repeat = true) { return ImGui::IsKeyPressed(k, repeat); };
  bool acted = true;
  std::string typed, typed_first;
  // Text is read unless Ctrl or Super is held without Alt; with Ctrl or Super alone, characters
  // belong to shortcuts.
  if (!command || alt) typed_in_order(io, &typed_first, &typed);
  if (!typed_first.empty()) {
    code_type(doc, typed_first, GlobalSettings.auto_close_pairs);
    after_step(doc);
    GlobalCode.lsp.after_typing(doc->lsp, typed_first);
  }
  // When the completion popup uses the keys, no other key or later text is handled this frame.
  if (code_completion_keys(doc)) {
    after_step(doc);
    return;
  }
  // Escape does not repeat. It closes the find bar if open; otherwise only the primary caret (the
  // last one) is kept, with no selection.
  if (pressed(ImGuiKey_Escape, false)) {
    if (GlobalCode.find.open) GlobalCode.find.open = false;
    else {
      const Cursor primary = b->cursors.back();
      b->cursors.assign(1, primary);
      b->cursors[0].has_selection = false;
    }
    return;
  } else if (pressed(ImGuiKey_LeftArrow) && !(command && alt) && !(shift && alt && !ctrl)) {
    // Plain Left on a selection only collapses it to its start; the empty branch is the whole
    // action.
    if (!(shift || ctrl) && collapse(doc, false)) {
    } else {
      move_carets(doc, shift, [&](Cursor& c) {
        if (ctrl) {
          Cursor moved = c;
          // Word moves run on a copy, and only the position is copied back, so the selection state
          // set by move_carets stays.
          cursor_move_word_left(b, &moved, true);
          c.line = moved.line, c.col = moved.col;
        } else {
          step_left(*b, c);
        }
      });
    }
  } else if (pressed(ImGuiKey_RightArrow) && !(command && alt) && !(shift && alt && !ctrl)) {
    if (!(shift || ctrl) && collapse(doc, true)) {
    } else {
      move_carets(doc, shift, [&](Cursor& c) {
        if (ctrl) {
          Cursor moved = c;
          cursor_move_word_right(b, &moved, true);
          c.line = moved.line, c.col = moved.col;
        } else {
          step_right(*b, c);
        }
      });
    }
  } else if (pressed(ImGuiKey_UpArrow) && !alt) {
    for (Cursor& c : b->cursors) code_display_move(doc, &c, -1, shift);
  } else if (pressed(ImGuiKey_DownArrow) && !alt) {
    for (Cursor& c : b->cursors) code_display_move(doc, &c, +1, shift);
  } else if (pressed(ImGuiKey_PageUp) || pressed(ImGuiKey_PageDown)) {
    // A page is the visible rows minus two, and at least one. An area of 400 px with 20 px lines
    // holds 20 rows, so a page is 18; an area under three rows gives 1.
    const int64_t n = std::max<int64_t>(static_cast<int64_t>(area_h / line_h), 3) - 2;
    // IsKeyDown picks the direction, since either key may have caused the press.
    const int64_t rows = ImGui::IsKeyDown(ImGuiKey_PageUp) ? -n : n;
    for (Cursor& c : b->cursors) code_display_move(doc, &c, rows, shift);
  } else if (pressed(ImGuiKey_Home)) {
    move_carets(doc, shift, [&](Cursor& c) {
      if (command) {
        c.line = 0, c.col = 0;
        return;
      }
      const std::string& line = b->lines[static_cast<size_t>(c.line)];
      // Home toggles between the first non-blank column and column 0. With an indent of 4, a caret
      // at col 4 goes to 0 and any other caret goes to 4. Cmd/Ctrl+Home goes to the document
      // start.
      const auto first = static_cast<int64_t>(leading_blanks(line).size());
      c.col = c.col == first ? 0 : first;
    });
  } else if (pressed(ImGuiKey_End)) {
    move_carets(doc, shift, [&](Cursor& c) {
      // Cmd/Ctrl+End goes to the last line first, then to its end.
      if (command) c.line = static_cast<int64_t>(b->lines.size()) - 1;
      c.col = static_cast<int64_t>(b->lines[static_cast<size_t>(c.line)].size());
    });
  } else if (pressed(ImGuiKey_Backspace) && !command) {
    // With auto-closed pairs on, code_delete_pair may take the backspace; a plain backspace runs
    // only when it does not.
    if (!(GlobalSettings.auto_close_pairs && code_delete_pair(doc))) buffer_backspace(b, false);
  } else if (pressed(ImGuiKey_Delete)) {
    buffer_delete_forward(b, ctrl);
  } else if ((pressed(ImGuiKey_Enter) || pressed(ImGuiKey_KeypadEnter)) && !command) {
    code_newline(doc, GlobalSettings.tab_width);
  } else if (pressed(ImGuiKey_Tab) && !ctrl && !command) {
    // Tab is tried in this order: Shift outdents, then a move to the next snippet field, then
    // snippet expansion, and last an indent using tabs when the document uses them or spaces are
    // off.
    if (shift) buffer_outdent(b);
    else if (Code_SnippetNext(&GlobalCode.snippet, b, {})) {
    } else if (Code_ExpandSnippet(doc)) {
    } else buffer_indent(b, doc->use_tabs || !GlobalSettings.insert_spaces);
  } else {
    acted = false;
  }
  const int64_t version = b->version;
  if (!typed.empty()) code_type(doc, typed, GlobalSettings.auto_close_pairs);
  // One after_step covers both the key and the text typed after it.
  if (acted || !typed.empty()) after_step(doc);
  if (!typed.empty()) GlobalCode.lsp.after_typing(doc->lsp, typed);
  else if (acted) GlobalCode.lsp.after_edit(doc->lsp, b->version != version);
}

// The first caret's line and column (tabs expanded), the problem counts
// and, for Lua, the language server's state.
void draw_status_line(const Code_Doc* doc) {
  // Status shows the caret position, error and warning counts (coloured only when above zero),
  // then the language server's state for Lua.
  ImGui::AlignTextToFramePadding();
  ImGui::TextDisabled("%s", Code_StatusPosition(*doc).c_str());
  const Code_Problems problems = code_problem_counts(*doc);
  const auto count = [](const char* icon, int64_t n, const ImVec4& colour, float gap) {
    ImGui::SameLine(0, gap);
    if (n > 0) ImGui::TextColored(colour, "%s %lld", icon, static_cast<long long>(n));
    else ImGui::TextDisabled("%s %lld", icon, static_cast<long long>(n));
  };
  count("\uF057", problems.errors, UI_DANGER, 16);
  Drive_Item("code.errors");
  count("\uF071", problems.warnings, UI_WARNING, 8);
  Drive_Item("code.warnings");
  if (!doc->is_lua) return;
  const tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
  ImGui::SameLine(0, 16);
  // A failed server shows a short notice, and its full status line appears as a tooltip.
  if (lsp.state == tovek::lsp::LspState::Failed) {
    ImGui::TextDisabled("Language server unavailable");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", lsp.status_line().c_str());
  } else {
    ImGui::TextDisabled("%s", lsp.status_line().c_str());
  }
  Drive_Item("code.lsp-status");
}

void draw_text_area(EditorState* state, Code_Doc* doc) {
  ImFont* font = code_font();
  const float size = code_font_size();
  // Measured before the code font is pushed, because the status line below uses the GUI font.
  const float status_h = ImGui::GetFrameHeight();  // in the GUI font
  ImFont* gui_font = ImGui::GetFont();
  const float gui_size = ImGui::GetFontSize();
  ImGui::PushFont(font, size);
  // Text is drawn and measured with the same font and size.
  const float px = ImGui::GetFontSize();
  const float char_w = font->CalcTextSizeA(px, FLT_MAX, 0, "M").x;
  const float line_h = ImGui::GetTextLineHeight() + 3;
  Buffer* b = &doc->buffer;
  const int64_t count = static_cast<int64_t>(b->lines.size());
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(count));
  // Digits, then room for the fold markers and the breakpoint dots.
  const float gutter = (static_cast<float>(std::strlen(digits))) * char_w + 40;
  const bool wrap = GlobalSettings.soft_wrap;

  // The text's extent: the widest line (unless wrapped) and the rows, with
  // half a view of room below the last.
  const auto content_size = [&](float area_h) {
    float widest = 0;
    if (!wrap)
      for (const std::string& line : b->lines) widest = std::max(widest, static_cast<float>(line.size()));
    return ImVec2(gutter + (widest + 2) * char_w, static_cast<float>(code_display(doc).rows.size()) * line_h + area_h / 2);
  };
  // One area serves every tab: a tab shown after another comes back at its
  // own scroll (a new one at the top), sized for its own text at once.
  static int64_t area_doc = 0;
  // SetNextWindow* calls only affect the next BeginChild, so a tab switch sets its content size
  // and saved scroll before the child begins.
  if (area_doc != doc->serial) {
    area_doc = doc->serial;
    const float area_h = ImGui::GetContentRegionAvail().y - status_h;
    ImGui::SetNextWindowContentSize(content_size(area_h));
    ImGui::SetNextWindowScroll(ImVec2(wrap ? 0 : doc->scroll_x, doc->scroll_y));
  }
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::GetColorU32(CODE_BG));
  // Without soft wrap the area scrolls horizontally; with it the width is never scrolled.
  ImGui::BeginChild("##code_area", ImVec2(0, -status_h), ImGuiChildFlags_None,
                    (wrap ? 0 : ImGuiWindowFlags_HorizontalScrollbar) | ImGuiWindowFlags_NoNav);
  // A focus request from the banner, the prompt or the focusCode seam is honoured once, here,
  // inside the child window.
  if (GlobalCode.focus_request) {
    GlobalCode.focus_request = false;
    ImGui::SetWindowFocus();
  }
  const bool focused = ImGui::IsWindowFocused();
  GlobalCode.text_focused = focused;
  const ImVec2 area_size = ImGui::GetWindowSize();
  // Turning wrap on may leave an old horizontal scroll, so it is reset to zero.
  if (wrap && ImGui::GetScrollX() != 0) ImGui::SetScrollX(0);
  const float scroll_x = wrap ? 0 : ImGui::GetScrollX(), scroll_y = ImGui::GetScrollY();
  const ImVec2 win = ImGui::GetWindowPos();
  GlobalCode.char_w = char_w;
  GlobalCode.line_h = line_h;
  GlobalCode.text_origin = {win.x - scroll_x + gutter, win.y - scroll_y};
  GlobalCode.area_min = {win.x, win.y};
  GlobalCode.area_max = {win.x + area_size.x, win.y + area_size.y};
  // The right-hand ruler is the scrollbar width plus 12 px.
  GlobalCode.ruler_w = ImGui::GetStyle().ScrollbarSize + 12;
  // The input surface covers the visible part of the area.
  ImGui::SetCursorPos(ImVec2(scroll_x, scroll_y));
  // Each side is at least 1 px, since InvisibleButton rejects a zero size.
  ImGui::InvisibleButton("##code_input", ImVec2(std::max(area_size.x, 1.0f), std::max(area_size.y, 1.0f)));
  Drive_Item("code.area");
  code_drop_target(state, doc, Code_Point{ImGui::GetMousePos().x, ImGui::GetMousePos().y});
  const bool surface_hovered = ImGui::IsItemHovered(), surface_held = ImGui::IsItemActive();
  code_mouse(doc, surface_hovered, surface_held, win, area_size);
  // Keys are read only when the text area itself has focus.
  if (focused) handle_keys(doc, area_size.y, line_h);
  code_hover(doc, surface_hovered, surface_held);

  // The lightbulb is placed before drawing and drawn after the text, so it sits on top.
  Code_LightbulbUpdate(state, doc, win);
  code_draw(doc, focused, win, area_size, gutter);
  Code_LightbulbDraw();
  // The menus use the interface font, not the code font.
  ImGui::PushFont(gui_font, gui_size);
  // Context menus open only for a hover to the right of the gutter.
  code_context_menus(state, doc, surface_hovered && ImGui::GetMousePos().x >= win.x + gutter);
  Code_NodeDropMenu(state, doc);
  Code_ActionsRender(state, doc);
  Code_PeekRender(state);
  code_draw_swatch_picker(doc);
  ImGui::PopFont();
  // Content size, and the caret kept in view.
  ImGui::SetCursorPos(content_size(area_size.y));
  ImGui::Dummy(ImVec2(1, 1));
  // A reveal_top request puts the caret line at the top, below the sticky lines when sticky scroll
  // is on. Otherwise the view scrolls only when the caret is under the sticky header, or within a
  // line of the bottom. With area 600, line_h 20, scroll 0 and cy 570: 590 > 580, so the scroll
  // becomes 570 + 40 - 600 = 10.
  if (doc->reveal_caret) {
    doc->reveal_caret = false;
    const Cursor& primary = b->cursors.back();
    const Code_Point p = code_screen_pos(doc, primary.line, primary.col);
    const float cy = p.y - GlobalCode.text_origin.y;
    if (doc->reveal_top) {
      doc->reveal_top = false;
      const float above = static_cast<float>(code_sticky_lines(doc, primary.line).size()) * line_h;
      ImGui::SetScrollY(std::max(0.0f, cy - (GlobalSettings.sticky_scroll ? above : 0)));
    } else if (cy < scroll_y + GlobalCode.sticky_height) ImGui::SetScrollY(std::max(0.0f, cy - GlobalCode.sticky_height));
    else if (cy + line_h > scroll_y + area_size.y - line_h) ImGui::SetScrollY(cy + 2 * line_h - area_size.y);
    const float cx = p.x - GlobalCode.text_origin.x;
    // Horizontal reveal leaves four characters of margin and is skipped under soft wrap.
    if (!wrap) {
      if (cx < scroll_x) ImGui::SetScrollX(std::max(0.0f, cx - 4 * char_w));
      else if (cx + gutter + char_w > scroll_x + area_size.x) ImGui::SetScrollX(cx + gutter + 4 * char_w - area_size.x);
    }
  }
  // Saved per document, so returning to this tab restores the view through the area_doc branch
  // above.
  doc->scroll_x = ImGui::GetScrollX();
  doc->scroll_y = ImGui::GetScrollY();
  ImGui::EndChild();
  ImGui::PopStyleColor();
  ImGui::PopFont();
  draw_status_line(doc);
}

// The file changed on disk while the document has unsaved edits: take the
// file (the edits stay in Undo) or keep the edits for the next save.
void draw_disk_banner(EditorState* state, Code_Doc* doc) {
  // The banner shows only while disk_changed is set, and either button clears it.
  if (!doc->disk_changed) return;
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.96f, 0.72f, 0.30f, 0.16f));
  ImGui::BeginChild("##disk_banner", ImVec2(0, 32), ImGuiChildFlags_None,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::SetCursorPos(ImVec2(10, 6));
  ImGui::TextColored(UI_WARNING, "%s  %s changed on disk while you have unsaved edits.", "\uF071", doc->name.c_str());
  ImGui::SameLine(0, 16);
  if (UI_Button("Reload", "code.disk-reload")) {
    // A reload is logged only when it succeeds, but the banner goes away either way.
    if (code_reload_from_disk(doc))
      Editor_Log(state, Editor_LogLevel::Info, "Reloaded %s from disk (Undo brings your edits back)", doc->name.c_str());
    doc->disk_changed = false;
    GlobalCode.focus_request = true;  // typing goes on in the text
  }
  UI_Tooltip("Take the file on disk (your edits stay in Undo)");
  ImGui::SameLine();
  if (UI_Button("Keep Mine", "code.disk-keep")) {
    doc->disk_changed = false;
    GlobalCode.focus_request = true;
  }
  UI_Tooltip("Keep your edits; saving writes them over the file on disk");
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

// A close request: a clean tab closes at the end of the frame, a modified
// one asks first.
void code_request_close(int index) {
  // Indices out of range are ignored. The close itself happens after the frame's drawing, in
  // Code_DrawWindow, or through draw_close_prompt for a modified tab.
  if (index < 0 || index >= static_cast<int>(GlobalCode.docs.size())) return;
  if (code_doc_modified(*GlobalCode.docs[static_cast<size_t>(index)])) GlobalCode.close_prompt = index;
  else GlobalCode.close_now = index;
}

void draw_tabs(EditorState* state) {
  if (!ImGui::BeginTabBar("##code_tabs", ImGuiTabBarFlags_Reorderable | ImGuiTabBarFlags_FittingPolicyScroll)) return;
  int close = -1;
  for (size_t i = 0; i < GlobalCode.docs.size(); ++i) {
    Code_Doc& doc = *GlobalCode.docs[i];
    // The "###" id comes from the path alone, so the tab keeps its state while its shown name
    // changes.
    const std::string label = doc.name + "###code_tab_" + doc.path;
    ImGuiTabItemFlags flags = code_doc_modified(doc) ? ImGuiTabItemFlags_UnsavedDocument : 0;
    // A forced selection applies for one frame; select_tab is cleared once the loop ends.
    if (GlobalCode.select_tab == static_cast<int>(i)) flags |= ImGuiTabItemFlags_SetSelected;
    bool open = true;
    if (ImGui::BeginTabItem(label.c_str(), &open, flags)) {
      // `active` follows the tab the GUI shows, except in a frame where a selection was forced.
      if (GlobalCode.select_tab < 0) GlobalCode.active = static_cast<int>(i);
      ImGui::EndTabItem();
    }
    Drive_Item("code.tab:" + doc.name);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", doc.path.c_str());
    // The menu's Close and the tab's X both end up in `close`; if several tabs ask in one frame,
    // the last one wins.
    if (code_tab_menu(state, static_cast<int>(i))) open = false;
    if (!open) close = static_cast<int>(i);
  }
  GlobalCode.select_tab = -1;
  ImGui::EndTabBar();
  // The request is made after EndTabBar, outside the loop over GlobalCode.docs.
  if (close >= 0) code_request_close(close);
}

// The unsaved-changes prompt of a modified tab being closed.
void draw_close_prompt(EditorState* state) {
  if (GlobalCode.close_prompt < 0) return;
  // An index that no longer names a tab drops the prompt.
  if (GlobalCode.close_prompt >= static_cast<int>(GlobalCode.docs.size())) {
    GlobalCode.close_prompt = -1;
    return;
  }
  Code_Doc* doc = GlobalCode.docs[static_cast<size_t>(GlobalCode.close_prompt)].get();
  // The popup is opened every frame while close_prompt is set, and centred in the main viewport.
  ImGui::OpenPopup("Unsaved Changes###CodeClosePrompt");
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  if (!ImGui::BeginPopupModal("Unsaved Changes###CodeClosePrompt", nullptr,
                              ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize))
    return;
  UI_PanelTitle("\uF1C9", "Unsaved changes", "", 0);
  ImGui::Dummy(ImVec2(0, 4));
  ImGui::Text("Save changes to %s before closing?", doc->name.c_str());
  ImGui::Dummy(ImVec2(0, 8));
  bool done = false;
  if (UI_PrimaryButton("Save", "code.close-save", ImVec2(96, 0))) {
    // After Save the tab closes only if the save succeeded; the prompt closes either way.
    if (Code_SaveDoc(state, doc)) code_close_doc(GlobalCode.close_prompt);
    done = true;
  }
  ImGui::SameLine();
  if (UI_Button("Don't Save", "code.close-discard", ImVec2(96, 0))) {
    code_close_doc(GlobalCode.close_prompt);
    done = true;
  }
  ImGui::SameLine();
  // Escape works like Cancel: the tab stays open and the prompt closes.
  if (UI_Button("Cancel", "code.close-cancel", ImVec2(96, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) done = true;
  if (done) {
    GlobalCode.close_prompt = -1;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Reads the identifier around the first caret's column. When the identifier follows "." or ":" and
// the name before that starts with an uppercase ASCII letter, it is joined as "Owner.symbol".
// "Vec2.new" and "Node:add" give "Vec2.new" and "Node.add", while "self:update" gives just
// "update".
std::string Code_ReferenceSymbol(const Code_Doc* doc) {
  if (doc == nullptr || doc->buffer.cursors.empty() || doc->buffer.lines.empty()) return {};
  const Cursor& c = doc->buffer.cursors.front();
  const std::string& line =
      doc->buffer.lines[static_cast<size_t>(std::clamp<int64_t>(c.line, 0, int64_t(doc->buffer.lines.size()) - 1))];
  const auto ident = [](char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
  };
  // The column is clamped into the line, so a stale caret cannot index past its end.
  size_t from = static_cast<size_t>(std::clamp<int64_t>(c.col, 0, int64_t(line.size()))), to = from;
  while (from > 0 && ident(line[from - 1])) --from;
  while (to < line.size() && ident(line[to])) ++to;
  const std::string symbol = line.substr(from, to - from);
  if (from == 0 || (line[from - 1] != '.' && line[from - 1] != ':')) return symbol;
  size_t owner = from - 1;
  while (owner > 0 && ident(line[owner - 1])) --owner;
  const std::string_view name(line.data() + owner, from - 1 - owner);
  if (name.empty() || name[0] < 'A' || name[0] > 'Z') return symbol;
  return std::string(name) + "." + symbol;
}

void Code_CmdReference(EditorState* state) {
  if (actionSeams.scriptingReferenceFor) actionSeams.scriptingReferenceFor(state, Code_ReferenceSymbol(Code_ActiveDoc()));
}

namespace {

constexpr const char* INDENT_REFUSAL = "Not changed: the lines hold text of a long string, which indenting would change";

// Commands that `break` end with after_step (caret merge, reveal, caret time); those that `return`
// do not. WorkspaceSymbols and Reference run even without an active document; the rest need one.
void code_command(EditorState* state, Code_Cmd command, int argument) {
  // The project's symbols and the reference need no open script.
  if (command == Code_Cmd::WorkspaceSymbols) return Code_CmdWorkspaceSymbols(state);
  if (command == Code_Cmd::Reference) return Code_CmdReference(state);
  Code_Doc* doc = Code_ActiveDoc();
  if (doc == nullptr) return;
  Buffer* b = &doc->buffer;
  using C = Code_Cmd;
  switch (command) {
    case C::Save: Code_CmdSave(state, doc); return;
    case C::Close: code_request_close(GlobalCode.active); return;
    case C::Reopen:
      if (!GlobalCode.closed.empty()) {
        const std::string path = GlobalCode.closed.back();
        GlobalCode.closed.pop_back();
        Editor_OpenScript(state, path);
      }
      return;
    case C::StepTab: {
      const int n = static_cast<int>(GlobalCode.docs.size());
      // Steps with wraparound: with 3 tabs, active 0 and argument -1, ((-1 % 3) + 3) % 3 = 2. An
      // active document means n is at least 1.
      GlobalCode.active = ((GlobalCode.active + argument) % n + n) % n;
      GlobalCode.select_tab = GlobalCode.active;
      return;
    }
    case C::Undo: buffer_undo(b); break;
    case C::Redo: buffer_redo(b); break;
    case C::Copy:
      Code_CmdCopy(doc, argument != 0);
      // A copy with argument 0 changes nothing, so after_step is skipped.
      if (argument == 0) return;  // a copy changes nothing
      break;
    case C::Paste: Code_CmdPaste(doc); break;
    case C::ClipboardHistory: Code_CmdClipboardHistory(doc); return;
    case C::CopyPath: Code_CmdCopyPath(state, doc, argument); return;
    case C::CopyMarkdown: Code_CmdCopyMarkdown(doc); return;
    case C::Wrap: code_wrap_block(state, doc, argument, GlobalSettings.tab_width); break;
    case C::NavBack: Code_CmdNavBack(state); return;
    case C::Rename: Code_CmdRename(state, doc); return;
    case C::LocalHistory: Code_CmdLocalHistory(state, doc); return;
    case C::Definition: GlobalCode.lsp.goto_definition(doc->lsp); return;
    case C::References: Code_CmdReferences(doc); return;
    case C::Peek: Code_CmdPeek(doc, argument != 0); return;
    case C::NavForward: Code_CmdNavForward(state); return;
    case C::NextDiagnostic: Code_CmdNextDiagnostic(argument); return;
    case C::Outline: Code_CmdOutline(state); return;
    case C::NextChange: Code_CmdNextChange(argument); return;
    case C::ShowInInspector: Code_CmdShowInInspector(state); return;
    case C::CodeActions: Code_CmdCodeActions(state); return;
    case C::ExtractLocal: Code_CmdExtractLocal(state); return;
    case C::ExtractMethod: Code_CmdExtractMethod(state); return;
    case C::InlineVariable: Code_CmdInlineVariable(state); return;
    case C::TogglePropertyAccess: Code_CmdTogglePropertyAccess(state); return;
    case C::ToggleVec2: Code_CmdToggleVec2(state); return;
    case C::SelectAll: {
      // One caret at the end of the last line, selecting from the anchor left in a fresh Cursor.
      Cursor c{};
      c.has_selection = true;
      c.line = static_cast<int64_t>(b->lines.size()) - 1;
      c.col = static_cast<int64_t>(b->lines.back().size());
      b->cursors.assign(1, c);
      break;
    }
    case C::SelectLine:
      for (Cursor& c : b->cursors) {
        const Selection_Range r = selection_range(c);
        const int64_t from = r.ok ? r.start.line : c.line, to = r.ok ? r.end.line : c.line;
        c.anchor_line = from, c.anchor_col = 0, c.has_selection = true;
        if (to + 1 < static_cast<int64_t>(b->lines.size())) c.line = to + 1, c.col = 0;
        else c.line = to, c.col = static_cast<int64_t>(b->lines[static_cast<size_t>(to)].size());
      }
      break;
    case C::ToggleComment: code_toggle_comment(state, doc); break;
    // Indenting keeps what the code does (not the text of a long string);
    // moving and duplicating lines keep it valid Lua and out of multi-line
    // strings and comments.
    case C::Indent:
      // The edit runs through code_caret_lines_edit_keeping_lua_valid; when it refuses,
      // INDENT_REFUSAL is the message it gets.
      code_caret_lines_edit_keeping_lua_valid(
          state, doc, [&](Buffer* buf, int64_t) { buffer_indent(buf, doc->use_tabs || !GlobalSettings.insert_spaces); },
          INDENT_REFUSAL);
      break;
    case C::Outdent:
      code_caret_lines_edit_keeping_lua_valid(state, doc, [](Buffer* buf, int64_t) { buffer_outdent(buf); }, INDENT_REFUSAL);
      break;
    case C::MoveLines: code_move_lines(state, doc, argument); break;
    case C::Duplicate: code_duplicate_lines(state, doc, argument != 0); break;
    case C::DeleteLine: buffer_delete_lines(b); break;
    case C::InsertLine: buffer_insert_line(b, argument != 0); break;
    case C::JoinLines: code_join_lines(state, doc); break;
    case C::MatchingBracket: Code_CmdMatchingBracket(doc); break;
    case C::SelectNextOccurrence: Code_CmdSelectNextOccurrence(doc); break;
    case C::SelectAllOccurrences: Code_CmdSelectAllOccurrences(doc); break;
    case C::SkipOccurrence: Code_CmdSkipOccurrence(doc); break;
    case C::AddCursor: Code_CmdAddCursor(doc, argument, GlobalSettings.tab_width); break;
    case C::CursorsAtLineEnds: Code_CmdCursorsAtLineEnds(doc); break;
    case C::UndoCursor:
      // With no caret history there is nothing to undo, and after_step is skipped.
      if (doc->cursor_history.empty()) return;
      Code_CmdUndoCursor(doc);
      break;
    case C::ExpandSelection: Code_CmdExpandSelection(doc); break;
    case C::ShrinkSelection: Code_CmdShrinkSelection(doc); break;
    case C::SelectInside: Code_CmdSelectInside(doc); break;
    case C::DeleteToLineStart: code_delete_to_line_start(doc); break;
    case C::Find: Code_CmdFind(doc, argument != 0); return;
    case C::FindStep: Code_CmdFindStep(doc, argument); return;
    case C::Fold: Code_CmdFold(doc); return;
    case C::Unfold: Code_CmdUnfold(doc); return;
    case C::FoldAll: Code_CmdFoldAll(doc); return;
    case C::UnfoldAll: Code_CmdUnfoldAll(doc); return;
    case C::ToggleSoftWrap: Code_CmdToggleSoftWrap(); return;
    // Commands not handled here are ignored.
    default: return;
  }
  after_step(doc);
}

// The GUI window of the Code panel, as last drawn.
ImGuiID code_window_id = 0;

}  // namespace

// The Code window has the keyboard when the GUI's nav window is that window or one of its
// children, and the window was active this frame or the last. A Code panel hidden behind another
// dock tab is not active, so it does not have the keyboard.
bool Code_HasKeyboard() {
  ImGuiWindow* nav_window = GImGui->NavWindow;
  ImGuiWindow* code = code_window_id != 0 ? ImGui::FindWindowByID(code_window_id) : nullptr;
  if (nav_window == nullptr || code == nullptr || !(code->Active || code->WasActive)) return false;
  return nav_window == code || ImGui::IsWindowChildOf(nav_window, code, true);
}

void Code_DrawWindow(EditorState* state) {
  Drive_Window("code");
  // The id is recorded each draw so Code_HasKeyboard can find the window before it is drawn again.
  code_window_id = ImGui::GetCurrentWindow()->ID;
  GlobalCode.window_focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows);
  // With no tabs, text focus is cleared so it does not keep a value from an earlier frame.
  if (GlobalCode.docs.empty()) {
    GlobalCode.text_focused = false;
    ImGui::TextDisabled("No script open. Open one from the Assets panel or with Go to File.");
    return;
  }
  draw_tabs(state);
  Code_Doc* doc = Code_ActiveDoc();
  if (doc != nullptr) {
    Code_DrawFindBar(state, doc);
    draw_disk_banner(state, doc);
    draw_text_area(state, doc);
    code_draw_clip_picker(doc);
    code_draw_popups(doc);
    Code_NavTrack();
  }
  draw_close_prompt(state);
  code_draw_rename(state);
  Code_HistoryRender(state);
  // A clean tab's close runs after all of this frame's drawing of the active document, popups and
  // prompts, and is checked against the current tab count.
  if (GlobalCode.close_now >= 0) {
    const int index = GlobalCode.close_now;
    GlobalCode.close_now = -1;
    if (index < static_cast<int>(GlobalCode.docs.size())) code_close_doc(index);
  }
  // Bulk closes come last, after the single close above.
  code_bulk_close(state);
}

// Line and column are 1-based, and the column comes from code_visual_col, so tabs count by the tab
// width. The line used to read the text is clamped into the buffer.
std::string Code_StatusPosition(const Code_Doc& doc) {
  const Cursor& c = doc.buffer.cursors.front();
  const int64_t at = std::clamp<int64_t>(c.line, 0, static_cast<int64_t>(doc.buffer.lines.size()) - 1);
  const std::string& line = doc.buffer.lines[static_cast<size_t>(at)];
  char text[64];
  std::snprintf(text, sizeof text, "Ln %lld, Col %lld", static_cast<long long>(c.line + 1),
                static_cast<long long>(code_visual_col(line, c.col, code_tab_width(), code_column_index(&doc, at)) + 1));
  return text;
}

void Code_InstallSeams() {
  // Each seam is a lambda or function the shell calls without depending on this file.
  actionSeams.scriptCount = [] { return static_cast<int>(GlobalCode.docs.size()); };
  // Read when the frame's shortcuts are matched, before the Code window is
  // drawn again: the keyboard is where the GUI has it now (a click on
  // another panel, or the Code panel hidden behind another tab, takes it
  // from the code), not where the last drawing of the Code window saw it.
  actionSeams.codeFocused = [] { return !GlobalCode.docs.empty() && Code_HasKeyboard(); };
  actionSeams.findFocused = [] { return GlobalCode.find.open && GlobalCode.find.active && Code_HasKeyboard(); };
  actionSeams.codeCommand = code_command;
  // Selects the Code dock tab; focus moves into the text on the next draw through focus_request.
  actionSeams.focusCode = [](EditorState*) {
    GlobalDock.space.select(WINDOW_CODE);
    GlobalCode.focus_request = true;
  };
  actionSeams.saveModifiedScripts = Code_SaveModified;
  CodeRuntime_InstallReport();
  actionSeams.openScript = [](EditorState* state, const std::string& path) { Editor_OpenScript(state, path); };
}

// Answers a query by name and returns true, or returns false for a name it does not handle. Most
// answers are "0", "false" or empty when no script is active.
bool Code_DriveQuery(std::string_view query, std::string* answer) {
  Code_Doc* doc = Code_ActiveDoc();
  const auto num = [](int64_t v) { return std::to_string(v); };
  const Buffer* b = doc != nullptr ? &doc->buffer : nullptr;
  // Each `return *answer = ..., true` sets the answer, then returns true through the comma
  // operator.
  if (query == "code.open") return *answer = num(static_cast<int64_t>(GlobalCode.docs.size())), true;
  if (query == "code.focused") return *answer = GlobalCode.text_focused ? "true" : "false", true;
  if (query == "code.lsp") {
    static const char* const names[] = {"off", "starting", "ready", "failed"};
    // The state is clamped into 0..3 so it always indexes the four names.
    return *answer = names[std::clamp<int64_t>(static_cast<int64_t>(GlobalCode.lsp.state), 0, 3)], true;
  }
  // Completion rows are joined with commas, using filter_text when set and the label otherwise;
  // the doc query gives the selected row's documentation. Both are empty when the popup is closed
  // or its indices are not valid.
  if (query == "code.completion" || query == "code.completion-doc") {
    const auto& c = GlobalCode.lsp.completion;
    answer->clear();
    if (!c.popup_open) return true;
    if (query == "code.completion-doc") {
      if (c.selected >= 0 && c.selected < static_cast<int64_t>(c.visible_rows.size()) && completion_indices_valid(&c))
        *answer = c.items[static_cast<size_t>(c.visible_rows[static_cast<size_t>(c.selected)])].documentation;
      return true;
    }
    if (!completion_indices_valid(&c)) return true;
    for (int r : c.visible_rows) {
      const auto& item = c.items[static_cast<size_t>(r)];
      *answer += (answer->empty() ? "" : ",") + (item.filter_text.empty() ? item.label : item.filter_text);
    }
    return true;
  }
  if (query == "code.changes" || query == "code.git") {
    Code_Doc* shown = Code_ActiveDoc();
    if (shown == nullptr) return true;
    if (query == "code.git") {
      Code_ChangedLines(shown);  // takes over a finished read
      *answer = code_git_state_name(shown->git.state);
      return true;
    }
    // Change marks are sorted by line (stable, so marks on one line keep their order) and written
    // as "line:kind" with 1-based lines.
    std::vector<Code_Change_Mark> marks = Code_ChangedLines(shown);
    std::stable_sort(marks.begin(), marks.end(),
                     [](const Code_Change_Mark& x, const Code_Change_Mark& y) { return x.line < y.line; });
    for (const Code_Change_Mark& m : marks) {
      if (!answer->empty()) *answer += ",";
      *answer += std::to_string(m.line + 1) + ":" + code_change_kind(m);
    }
    return true;
  }
  if (query.starts_with("code.inlays:")) {
    answer->clear();
    int64_t n = 0;
    for (char c : query.substr(12))
      if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
    // Empty when both inlay hints and colour swatches are off.
    if (doc == nullptr || n < 1 || (!GlobalSettings.inlay_hints && !GlobalSettings.color_swatches)) return true;
    for (const Code_Inlay& in : code_inlays(doc, n - 1))
      *answer += (answer->empty() ? "" : ",") + (in.swatch ? std::string("\xE2\x96\xA0") : in.label) + "@" + num(in.col);
    return true;
  }
  if (query == "code.signature")
    return *answer = GlobalCode.lsp.signature_popup_open ? GlobalCode.lsp.signature_label() : "", true;
  if (query == "code.overlays") return *answer = Code_OverlaysInside(), true;
  if (query == "code.font") {
    char text[16];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(code_font_size()));
    return *answer = text, true;
  }
  if (query == "code.tabs") {
    std::string out;
    for (const auto& d : GlobalCode.docs) {
      if (!out.empty()) out += ',';
      const size_t slash = d->path.rfind('/');
      out += d->path.empty() ? "." : d->path.substr(slash == std::string::npos ? 0 : slash + 1);
      if (d->pinned) out += " (pinned)";
      else if (d->transient) out += " (preview)";
    }
    return *answer = out, true;
  }
  if (query == "code.cursors") return *answer = b ? num(static_cast<int64_t>(b->cursors.size())) : "0", true;
  if (query == "code.disk-changed") return *answer = doc && doc->disk_changed ? "true" : "false", true;
  if (query == "code.dirty") return *answer = doc && code_doc_modified(*doc) ? "true" : "false", true;
  if (query == "code.lines") return *answer = b ? num(static_cast<int64_t>(b->lines.size())) : "0", true;
  if (query == "code.rows") return *answer = doc ? num(static_cast<int64_t>(code_display(doc).rows.size())) : "0", true;
  if (query == "code.errors" || query == "code.diagnostics" || query == "code.diagnostic-messages") {
    answer->clear();
    if (doc == nullptr) return *answer = query == "code.diagnostic-messages" ? "" : "0", true;
    if (query == "code.errors") return *answer = num(code_problem_counts(*doc).errors), true;
    const std::vector<tovek::lsp::Diagnostic> all = GlobalCode.lsp.diagnostics(doc->lsp);
    if (query == "code.diagnostics") return *answer = num(static_cast<int64_t>(all.size())), true;
    for (const tovek::lsp::Diagnostic& d : all) *answer += num(d.range.start.line + 1) + ": " + d.message + "\n";
    return true;
  }
  if (query == "code.hover") {
    const tovek::lsp::CodeLsp& lsp = GlobalCode.lsp;
    // A hover counts as arrived once a request was sent and the client's hover generation has
    // moved away from that request's number.
    const bool arrived = hover.request_seq >= 0 && lsp.client.hover_generation != hover.request_seq;
    return *answer = lsp.state == tovek::lsp::LspState::Ready && arrived ? lsp.client.hover_text : "", true;
  }
  if (query == "code.symbol-highlights") {
    if (doc == nullptr) return *answer = "0", true;
    const int64_t last = static_cast<int64_t>(b->lines.size()) - 1;
    // Counted over the whole document; code_symbol_occurrences gives nothing for fewer than two.
    return *answer = num(static_cast<int64_t>(code_symbol_occurrences(doc, 0, last).size())), true;
  }
  if (query == "code.token-bench" || query == "code.token-speedup") {
    if (doc == nullptr) return *answer = query == "code.token-speedup" ? "0" : "", true;
    const Code_Token_Bench bench = code_token_bench(doc);
    char text[96];
    if (query == "code.token-bench")
      std::snprintf(text, sizeof text, "full=%.2f cached=%.2f tokenized=%lld lines=%lld", bench.full_ms, bench.cached_ms,
                    static_cast<long long>(bench.tokenized), static_cast<long long>(b->lines.size()));
    else
      std::snprintf(text, sizeof text, "%.1f", bench.full_ms / std::max(bench.cached_ms, 0.001));
    return *answer = text, true;
  }
  if (query.starts_with("code.inline-values:")) {
    answer->clear();
    int64_t n = 0;
    for (char c : query.substr(19))
      if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
    // Inline values exist only while the debugger is stopped, and only for a 1-based line inside
    // the buffer.
    if (doc == nullptr || !dbg.stopped || n < 1 || n > static_cast<int64_t>(b->lines.size())) return true;
    *answer = code_inline_values_for_line(doc, n - 1);
    return true;
  }
  // Names outside this list fall through and return false.
  const bool known = query == "code.file" || query == "code.text" || query == "code.line" ||
                     query == "code.cursor" || query == "code.selection" || query == "code.selection-range" ||
                     query == "code.find" || query == "code.update-ms" || query == "code.folds";
  if (!known) return false;
  answer->clear();
  if (doc == nullptr) return true;
  // "code.line" and "code.cursor" read the first caret, while selections read the primary caret,
  // the last one.
  const Cursor& first = b->cursors.front();
  const Cursor& primary = b->cursors.back();
  if (query == "code.file") *answer = doc->path;
  else if (query == "code.text") *answer = buffer_to_string(b);
  else if (query == "code.line") {
    if (first.line >= 0 && first.line < static_cast<int64_t>(b->lines.size()))
      *answer = b->lines[static_cast<size_t>(first.line)];
  } else if (query == "code.cursor") {
    *answer = num(first.line + 1) + ":" + num(first.col + 1);
  } else if (query == "code.selection" || query == "code.selection-range") {
    const Selection_Range r = selection_range(primary);
    // An empty selection gives an empty answer. The selection text is given only for a single
    // line. The range uses 1-based lines and 0-based columns, as in "2:0-2:5".
    if (!r.ok || r.start == r.end) return true;
    if (query == "code.selection-range")
      *answer = num(r.start.line + 1) + ":" + num(r.start.col) + "-" + num(r.end.line + 1) + ":" + num(r.end.col);
    else if (r.start.line == r.end.line)
      *answer = b->lines[static_cast<size_t>(r.start.line)].substr(static_cast<size_t>(r.start.col),
                                                                   static_cast<size_t>(r.end.col - r.start.col));
  } else if (query == "code.find") {
    if (GlobalCode.find.open) *answer = num(static_cast<int64_t>(code_find_all(doc).size()));
  } else if (query == "code.folds") {
    // Fold start lines are copied and sorted before they are written 1-based.
    std::vector<int64_t> lines = doc->folds;
    std::sort(lines.begin(), lines.end());
    for (int64_t l : lines) *answer += (answer->empty() ? "" : ",") + num(l + 1);
  } else if (query == "code.update-ms") {
    // The line states are brought up to date before their timing is read.
    code_update_line_states(doc);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", doc->line_states_ms);
    *answer = text;
  }
  return true;
}
