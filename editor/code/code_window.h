#pragma once
// The Code window: the tab bar of open scripts, the find bar and the text
// area with its gutter, syntax colours, carets and keyboard and mouse input.
// It also answers the code editor's command rows and test-driver queries.

#include <string>
#include <string_view>

struct EditorState;
struct Code_Doc;

// Draws the window's contents; called inside the Code panel every frame it
// is visible.
void Code_DrawWindow(EditorState* state);
// Whether the GUI's keyboard focus is in the Code panel now (its text area,
// find bar or any part of it), the panel having been drawn in the last frame
// or this one. The shortcuts of a frame are matched before the panel is
// drawn: this reads where the keyboard is, not where it was when the panel
// was last drawn.
bool Code_HasKeyboard();

// The status line's "Ln %d, Col %d": the first caret's line and its column
// with tabs expanded to the tab width, both from 1.
std::string Code_StatusPosition(const Code_Doc& doc);

// Installs the code editor's side of the action seams.
void Code_InstallSeams();
// The symbol under the active document's first caret as the scripting
// reference is asked for it: "Owner.name" after "Owner." or "Owner:" when the
// owner begins with a capital letter, else the name alone (maybe empty).
std::string Code_ReferenceSymbol(const Code_Doc* doc);
// Opens the scripting reference for the symbol under the caret; without an
// active document only the window opens.
void Code_CmdReference(EditorState* state);

// The test driver's "code." queries; false for a query it does not know.
bool Code_DriveQuery(std::string_view query, std::string* answer);
