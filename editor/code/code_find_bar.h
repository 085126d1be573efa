#pragma once
// The find bar of the Code window and its commands: open it prefilled from
// the caret, step through the matches with wrap-around, replace one match or
// all of them in one undo group.

#include <string>
#include <vector>

#include "editor/code/code_find.h"

struct Code_Doc;
struct EditorState;

// The matches of the bar's query and options in `doc`; sets regex_invalid.
// Searches again only when the document, its text, the query or an option
// changed since the last call; the list stays valid until the next call.
// With `whole` the search is finished now (the test driver's count);
// without it one frame's slice of work is done per GUI frame and the list
// grows over frames (drawing, the bar's count and its commands).
const std::vector<Code_Match>& code_find_all(Code_Doc* doc, bool whole = true);
// Whether the bar's search still has lines left.
bool code_find_searching();
// How the bar counts matches: "1 match", "3 matches".
std::string code_match_count(int count);

// The first caret's selection (lines joined by line feeds); empty without one.
std::string code_selection_text(const Code_Doc* doc);

void Code_CmdFind(Code_Doc* doc, bool replace);
// Step, Replace and Replace All act at once when the bar's search has ended
// (its slice in this frame may end it); while it runs they wait for it, and
// the bar carries them out in the frame that ends it, so a costly search
// never holds one frame.
void Code_CmdFindStep(Code_Doc* doc, int direction);
void Code_CmdReplaceCurrent(Code_Doc* doc);
// Replaces every match under one edit group and logs
// "Replaced %d occurrence(s)".
void Code_ReplaceAll(EditorState* state, Code_Doc* doc);

// Draws the bar (while it is open) at the top of the Code window.
void Code_DrawFindBar(EditorState* state, Code_Doc* doc);
