#pragma once
// The debugger block at the top of the Game tab while a script is stopped:
// where the game stopped, Continue and the step commands, the call stack,
// the locals of the chosen frame and the watch expressions. It draws the
// script debugger's state (editor/code/code_debug.h) and changes it only
// through that file's operations. Main thread only.

struct EditorState;

// Drawn by the Game tab while the game is stopped in a script.
void Debug_Panel(EditorState* state);
