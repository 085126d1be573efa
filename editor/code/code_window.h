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

// The status line's "Ln %d, Col %d": the first caret's line and its column
// with tabs expanded to the tab width, both from 1.
std::string Code_StatusPosition(const Code_Doc& doc);

// Installs the code editor's side of the action seams.
void Code_InstallSeams();

// The test driver's "code." queries; false for a query it does not know.
bool Code_DriveQuery(std::string_view query, std::string* answer);
