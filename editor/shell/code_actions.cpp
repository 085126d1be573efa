/*
 * Registers the code editor's commands as action rows, each pairing an id, category, title, scope
 * and key chords with a handler. Most handlers are instances of the `code` template, which forward
 * a Code_Cmd and an integer argument to the code editor through actionSeams.codeCommand. Rows
 * scoped Code need an open script (Editor_HasCode) and otherwise do nothing. The two Global rows
 * reach the project without one. The font rows keep their state in codeFontOverride, which the
 * code editor uses as its font size while it is above zero.
 */
#include "editor/shell/code_actions.h"

#include <imgui.h>

#include <algorithm>

#include "editor/panels/search_panel.h"
#include "editor/services/game_processes.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/actions.h"
#include "editor/shell/palette.h"
#include "editor/shell/settings.h"

// 0 means no override, so the settings' font_size applies. step_font sets it, always clamped to
// 9..32, and Code_FontReset puts it back to 0.
float codeFontOverride = 0;

namespace {

// Each (Command, Argument) pair is its own function, so a row can hold a plain function pointer.
// Argument picks a variant of one command: +1 and -1 give a direction, and 0, 1, 2 are the three
// Copy Path rows as their titles show.
template <Code_Cmd Command, int Argument = 0>
void code(EditorState* state) {
  // Both guards are needed. Without an open script there is nothing to act on, and an unset seam
  // makes the row do nothing instead of calling through null.
  if (Editor_HasCode(state) && actionSeams.codeCommand) actionSeams.codeCommand(state, Command, Argument);
}
// Workspace symbols and find in files search the project, open script or not.
template <Code_Cmd Command>
void project_code(EditorState* state) {
  // Forwards like `code`, with argument 0, but without the Editor_HasCode guard.
  if (actionSeams.codeCommand) actionSeams.codeCommand(state, Command, 0);
}

// Flips the global inlay hint setting and writes the settings out at once so the choice persists.
// It is ignored while no script is open, even though the setting is not per script.
void inlay_hints(EditorState* state) {
  if (!Editor_HasCode(state)) return;
  GlobalSettings.inlay_hints = !GlobalSettings.inlay_hints;
  Editor_SaveSettings();
}

void goto_line(EditorState* state) {
  // Opens the command palette in line mode with its input prefilled with ':'.
  if (Editor_HasCode(state)) Palette_Open(Palette_Mode::Line, ":");
}

// The extra callback on the two F8 diagnostic rows. It is true unless the procsDebuggerStopped
// hook is set and returns true, so with no hook installed the debugger counts as running.
bool debugger_running(EditorState*) { return !(procsDebuggerStopped && procsDebuggerStopped()); }

// Steps from the size now in effect. With no override and font_size 14, +1 gives 15. At 32, +1
// stays 32. A settings size of 40 with -1 gives 39, which is clamped to 32.
void step_font(EditorState* state, float step) {
  if (!Editor_HasCode(state)) return;
  // Only a positive override counts; zero or a negative value makes the step start from the
  // settings size.
  const float from = codeFontOverride > 0 ? codeFontOverride : GlobalSettings.font_size;
  codeFontOverride = std::clamp(from + step, 9.0f, 32.0f);
}

}  // namespace

void Code_FontBigger(EditorState* state) { step_font(state, +1); }
void Code_FontSmaller(EditorState* state) { step_font(state, -1); }
// Clearing to 0 hands the size back to GlobalSettings.font_size. Like the steps, it is ignored
// while no script is open.
void Code_FontReset(EditorState* state) {
  if (Editor_HasCode(state)) codeFontOverride = 0;
}

// Copies a fixed table onto the end of `rows`, leaving any rows already there in place and in
// order.
void CodeActions_Append(std::vector<Action>* rows) {
  // Short aliases that keep each table row compact; the chord masks are combined with |.
  constexpr Action_Scope CODE = Action_Scope::Code, GLOBAL = Action_Scope::Global;
  constexpr int P = CHORD_PRIMARY, SHIFT = CHORD_SHIFT, ALT = CHORD_ALT, CTRL = CHORD_CTRL;
  using C = Code_Cmd;
  // Each row holds, in order: id, category, title, scope, a list of {key, modifier mask} chords, a
  // flag, the handler, and on the diagnostic rows one more callback. The chord list is empty for
  // rows with no shortcut and has two entries for rows with an alternate chord. One key can serve
  // several rows through different modifiers: F8 alone steps to the next problem, F8 with Shift to
  // the previous one, and F8 with Alt steps changes.
  const Action table[] = {
      {"code.reference", "Code", "Scripting Reference for Symbol", CODE, {{ImGuiKey_F1, 0}}, false, code<C::Reference>},
      {"code.clipboard_history", "Code", "Paste from Clipboard History", CODE, {{ImGuiKey_V, P | SHIFT}}, false,
       code<C::ClipboardHistory>},
      {"code.copy_path", "Code", "Copy Path", CODE, {}, false, code<C::CopyPath, 0>},
      {"code.copy_absolute_path", "Code", "Copy Absolute Path", CODE, {}, false, code<C::CopyPath, 1>},
      {"code.copy_location", "Code", "Copy Location (path:line)", CODE, {}, false, code<C::CopyPath, 2>},
      {"code.copy_markdown", "Code", "Copy as Markdown", CODE, {}, false, code<C::CopyMarkdown>},
      {"code.wrap_if", "Code", "Wrap in if ... end", CODE, {}, false, code<C::Wrap, 0>},
      {"code.wrap_do", "Code", "Wrap in do ... end", CODE, {}, false, code<C::Wrap, 1>},
      {"code.wrap_function", "Code", "Wrap in local function ... end", CODE, {}, false, code<C::Wrap, 2>},
      {"code.expand_selection", "Code", "Expand Selection", CODE, {{ImGuiKey_RightArrow, ALT | SHIFT}}, true,
       code<C::ExpandSelection>},
      {"code.shrink_selection", "Code", "Shrink Selection", CODE, {{ImGuiKey_LeftArrow, ALT | SHIFT}}, true,
       code<C::ShrinkSelection>},
      {"code.skip_occurrence", "Code", "Skip Occurrence (Select Next Instead)", CODE, {{ImGuiKey_D, P | ALT}}, false,
       code<C::SkipOccurrence>},
      {"code.cursors_line_ends", "Code", "Add Cursors to Line Ends", CODE, {{ImGuiKey_I, ALT | SHIFT}}, false,
       code<C::CursorsAtLineEnds>},
      {"code.undo_cursor", "Code", "Undo Cursor", CODE, {{ImGuiKey_U, P}}, false, code<C::UndoCursor>},
      {"code.select_inside", "Code", "Select Inside Brackets / Quotes", CODE, {{ImGuiKey_M, P | SHIFT}}, false,
       code<C::SelectInside>},
      {"code.matching_bracket", "Code", "Go to Matching Bracket", CODE, {{ImGuiKey_Backslash, P | SHIFT}}, false,
       code<C::MatchingBracket>},
      {"code.fold", "Code", "Fold", CODE, {{ImGuiKey_LeftBracket, P | ALT}}, false, code<C::Fold>},
      {"code.unfold", "Code", "Unfold", CODE, {{ImGuiKey_RightBracket, P | ALT}}, false, code<C::Unfold>},
      {"code.fold_all", "Code", "Fold All", CODE, {{ImGuiKey_LeftBracket, P | ALT | SHIFT}}, false, code<C::FoldAll>},
      {"code.unfold_all", "Code", "Unfold All", CODE, {{ImGuiKey_RightBracket, P | ALT | SHIFT}}, false,
       code<C::UnfoldAll>},
      {"code.soft_wrap", "Code", "Toggle Soft Wrap", CODE, {{ImGuiKey_Z, ALT}}, false, code<C::ToggleSoftWrap>},
      {"code.inlay_hints", "Code", "Toggle Inlay Hints", CODE, {{ImGuiKey_H, CTRL | ALT}}, false, inlay_hints},
      {"code.nav_back", "Code", "Go Back", CODE, {{ImGuiKey_Minus, CTRL}}, false, code<C::NavBack>},
      {"code.nav_forward", "Code", "Go Forward", CODE, {{ImGuiKey_Minus, CTRL | SHIFT}}, false, code<C::NavForward>},
      {"code.next_diagnostic", "Code", "Next Problem", CODE, {{ImGuiKey_F8, 0}}, false, code<C::NextDiagnostic, +1>,
       debugger_running},
      {"code.prev_diagnostic", "Code", "Previous Problem", CODE, {{ImGuiKey_F8, SHIFT}}, false,
       code<C::NextDiagnostic, -1>, debugger_running},
      {"code.next_change", "Code", "Next Change", CODE, {{ImGuiKey_F8, ALT}}, false, code<C::NextChange, +1>},
      {"code.prev_change", "Code", "Previous Change", CODE, {{ImGuiKey_F8, ALT | SHIFT}}, false,
       code<C::NextChange, -1>},
      {"code.outline", "Code", "Go to Symbol in File...", CODE, {{ImGuiKey_O, P | SHIFT}}, false, code<C::Outline>},
      {"code.workspace_symbols", "Code", "Go to Symbol in Project...", GLOBAL, {{ImGuiKey_T, P}}, false,
       project_code<C::WorkspaceSymbols>},
      {"code.find_in_files", "Code", "Find in Files", GLOBAL, {{ImGuiKey_F, P | SHIFT}}, false,
       Code_CmdFindInFiles},
      {"code.peek_definition", "Code", "Peek Definition", CODE, {{ImGuiKey_F12, ALT}}, false, code<C::Peek, 0>},
      {"code.peek_references", "Code", "Peek References", CODE, {{ImGuiKey_F12, ALT | SHIFT}}, false,
       code<C::Peek, 1>},
      {"code.code_actions", "Code", "Code Actions (Quick Fix)", CODE, {{ImGuiKey_Period, P}}, false,
       code<C::CodeActions>},
      {"code.extract_local", "Code", "Extract Local Variable", CODE, {{ImGuiKey_V, P | ALT}}, false,
       code<C::ExtractLocal>},
      {"code.extract_method", "Code", "Extract Method", CODE, {{ImGuiKey_M, P | ALT}}, false, code<C::ExtractMethod>},
      {"code.inline_variable", "Code", "Inline Variable", CODE, {{ImGuiKey_N, P | ALT}}, false,
       code<C::InlineVariable>},
      {"code.toggle_property_access", "Code", "Toggle get_property / Field Access", CODE, {}, false,
       code<C::TogglePropertyAccess>},
      {"code.toggle_vec2", "Code", "Toggle {x, y} / Vec2(x, y)", CODE, {}, false, code<C::ToggleVec2>},
      {"code.local_history", "Code", "Local History...", CODE, {}, false, code<C::LocalHistory>},
      {"code.show_in_inspector", "Code", "Show in Inspector", CODE, {}, false, code<C::ShowInInspector>},
      {"code.save", "Code", "Save File", CODE, {}, false, code<C::Save>},
      {"code.close", "Code", "Close Tab", CODE, {{ImGuiKey_W, P}}, false, code<C::Close>},
      {"code.reopen", "Code", "Reopen Closed Tab", CODE, {{ImGuiKey_T, P | SHIFT}}, false, code<C::Reopen>},
      {"code.next_tab", "Code", "Next Tab", CODE, {{ImGuiKey_Tab, CTRL}, {ImGuiKey_RightBracket, P | SHIFT}}, false,
       code<C::StepTab, +1>},
      {"code.prev_tab", "Code", "Previous Tab", CODE, {{ImGuiKey_Tab, CTRL | SHIFT}, {ImGuiKey_LeftBracket, P | SHIFT}},
       false, code<C::StepTab, -1>},
      {"code.undo", "Code", "Undo", CODE, {{ImGuiKey_Z, P}}, true, code<C::Undo>},
      {"code.redo", "Code", "Redo", CODE, {{ImGuiKey_Z, P | SHIFT}, {ImGuiKey_Y, P}}, true, code<C::Redo>},
      {"code.cut", "Code", "Cut", CODE, {{ImGuiKey_X, P}}, false, code<C::Copy, 1>},
      {"code.copy", "Code", "Copy", CODE, {{ImGuiKey_C, P}}, false, code<C::Copy, 0>},
      {"code.paste", "Code", "Paste", CODE, {{ImGuiKey_V, P}}, true, code<C::Paste>},
      {"code.select_all", "Code", "Select All", CODE, {{ImGuiKey_A, P}}, false, code<C::SelectAll>},
      {"code.select_line", "Code", "Select Line", CODE, {{ImGuiKey_L, P}}, true, code<C::SelectLine>},
      {"code.comment", "Code", "Toggle Comment", CODE, {{ImGuiKey_Slash, P}}, false, code<C::ToggleComment>},
      {"code.indent", "Code", "Indent", CODE, {{ImGuiKey_RightBracket, P}}, true, code<C::Indent>},
      {"code.outdent", "Code", "Outdent", CODE, {{ImGuiKey_LeftBracket, P}}, true, code<C::Outdent>},
      {"code.move_up", "Code", "Move Line Up", CODE, {{ImGuiKey_UpArrow, ALT}}, true, code<C::MoveLines, -1>},
      {"code.move_down", "Code", "Move Line Down", CODE, {{ImGuiKey_DownArrow, ALT}}, true, code<C::MoveLines, +1>},
      {"code.duplicate_down", "Code", "Duplicate Line Down", CODE,
       {{ImGuiKey_D, P | SHIFT}, {ImGuiKey_DownArrow, ALT | SHIFT}}, true, code<C::Duplicate, 1>},
      {"code.duplicate_up", "Code", "Duplicate Line Up", CODE, {{ImGuiKey_UpArrow, ALT | SHIFT}}, true,
       code<C::Duplicate, 0>},
      {"code.delete_line", "Code", "Delete Line", CODE, {{ImGuiKey_K, P | SHIFT}}, true, code<C::DeleteLine>},
      {"code.newline_below", "Code", "Insert Line Below", CODE, {{ImGuiKey_Enter, P}}, true, code<C::InsertLine, 0>},
      {"code.newline_above", "Code", "Insert Line Above", CODE, {{ImGuiKey_Enter, P | SHIFT}}, true,
       code<C::InsertLine, 1>},
      {"code.join_lines", "Code", "Join Lines", CODE, {{ImGuiKey_J, CTRL}}, true, code<C::JoinLines>},
      {"code.delete_to_line_start", "Code", "Delete to Line Start", CODE, {{ImGuiKey_Backspace, P}}, true,
       code<C::DeleteToLineStart>},
      {"code.select_next", "Code", "Select Next Occurrence", CODE, {{ImGuiKey_D, P}}, true,
       code<C::SelectNextOccurrence>},
      {"code.select_all_occurrences", "Code", "Select All Occurrences", CODE, {{ImGuiKey_L, P | SHIFT}}, false,
       code<C::SelectAllOccurrences>},
      {"code.cursor_above", "Code", "Add Cursor Above", CODE, {{ImGuiKey_UpArrow, P | ALT}}, true,
       code<C::AddCursor, -1>},
      {"code.cursor_below", "Code", "Add Cursor Below", CODE, {{ImGuiKey_DownArrow, P | ALT}}, true,
       code<C::AddCursor, +1>},
      {"code.find", "Code", "Find", CODE, {{ImGuiKey_F, P}}, false, code<C::Find, 0>},
      {"code.replace", "Code", "Find and Replace", CODE, {{ImGuiKey_F, P | ALT}, {ImGuiKey_H, P}}, false,
       code<C::Find, 1>},
      {"code.find_next", "Code", "Find Next", CODE, {{ImGuiKey_G, P}, {ImGuiKey_F3, 0}}, true, code<C::FindStep, +1>},
      {"code.find_prev", "Code", "Find Previous", CODE, {{ImGuiKey_G, P | SHIFT}, {ImGuiKey_F3, SHIFT}}, true,
       code<C::FindStep, -1>},
      {"code.goto_line", "Code", "Go to Line...", CODE, {{ImGuiKey_G, CTRL}}, false, goto_line},
      {"code.complete", "Code", "Show Completions", CODE, {{ImGuiKey_Space, CTRL}}, false, code<C::Complete>},
      {"code.signature", "Code", "Show Signature Help", CODE, {{ImGuiKey_Space, P | SHIFT}}, false,
       code<C::Signature>},
      {"code.definition", "Code", "Go to Definition", CODE, {{ImGuiKey_F12, 0}}, false, code<C::Definition>},
      {"code.references", "Code", "Find All References", CODE, {{ImGuiKey_F12, SHIFT}}, false, code<C::References>},
      {"code.rename", "Code", "Rename Symbol", CODE, {{ImGuiKey_F2, 0}}, false, code<C::Rename>},
      {"code.format", "Code", "Format Document", CODE, {{ImGuiKey_I, P | SHIFT}, {ImGuiKey_F, ALT | SHIFT}}, false,
       code<C::Format>},
      {"code.font_bigger", "Code", "Increase Font Size", CODE, {{ImGuiKey_Equal, P}}, true, Code_FontBigger},
      {"code.font_smaller", "Code", "Decrease Font Size", CODE, {{ImGuiKey_Minus, P}}, true, Code_FontSmaller},
      {"code.font_reset", "Code", "Reset Font Size", CODE, {{ImGuiKey_0, P}}, false, Code_FontReset},
  };
  // The table is built anew on each call, so calling this twice appends every row twice.
  rows->insert(rows->end(), std::begin(table), std::end(table));
}
