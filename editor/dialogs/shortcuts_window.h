#pragma once
// The Keyboard Shortcuts window: every command with its key chords and the
// scope they work in, filtered by a text that may name the command or spell
// a chord.

#include <string_view>

struct Action;
struct EditorState;

// Whether the row shows for a lower-cased filter: an empty one shows all,
// else the command text ("<category>: <label>") or the shortcut text must
// hold it once lower-cased.
bool shortcut_row_matches(const Action& action, std::string_view filter);
// Draws the window while `showShortcutsWindow` is set; its close button
// clears it. The filter is kept between openings.
void Editor_DrawShortcutsWindow(EditorState* state);
