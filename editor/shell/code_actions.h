#pragma once
// The code editor's command rows: their shortcuts fire while the code editor
// has the keyboard, and each works on the active script, doing nothing while
// no script is open. The rows call the code editor through its seam
// (action_seams.h); the font size override lives here.

#include <vector>

struct Action;
struct EditorState;

// The code editor's font size in pixels; 0: the settings' `font_size`.
extern float codeFontOverride;

// Appends the code rows, "code.reference" to "code.font_reset" in table order
// (with the two Global rows "code.workspace_symbols" and "code.find_in_files"
// among them).
void CodeActions_Append(std::vector<Action>* rows);

// The font rows: bigger and smaller step the override by one within 9..32,
// starting from the settings' size when there is no override; reset clears it.
void Code_FontBigger(EditorState* state);
void Code_FontSmaller(EditorState* state);
void Code_FontReset(EditorState* state);
