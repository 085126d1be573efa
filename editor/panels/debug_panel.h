#pragma once
// The debugger block at the top of the Game tab while a script is stopped:
// where the game stopped, Continue and the step commands, the call stack,
// the locals of the chosen frame and the watch expressions. It draws the
// script debugger's state (editor/code/code_debug.h) and changes it only
// through that file's operations. Main thread only.

#include <functional>
#include <string>
#include <string_view>

struct EditorState;

// Drawn by the Game tab while the game is stopped in a script, `height`
// pixels high at least Debug_PanelMinHeight: the row of where it stopped and
// the step buttons, then the panes, whose lists shrink while the watch line
// stays in view.
void Debug_Panel(EditorState* state, float height);
float Debug_PanelMinHeight();
// The height at which the panes show DEBUG_READABLE_ROWS rows each (call
// stack frames, locals, watches with the watch line under them).
inline constexpr int DEBUG_READABLE_ROWS = 3;
float Debug_PanelReadableHeight();

// A watch value as one line of at most `width` (as `measure` gives text
// widths): line breaks and tabs become blanks, and a longer text is cut,
// between characters, and ends with an ellipsis.
std::string Debug_OneLine(std::string_view text, float width, const std::function<float(std::string_view)>& measure);
