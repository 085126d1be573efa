#pragma once
// Multi-caret and selection commands: occurrences of the primary caret's
// selection (or the word under it), carets added above, below and at line
// ends, Undo Cursor over the saved caret lists, and Expand, Shrink and
// Select Inside over words, strings, bracket pairs, lines and blocks.

struct Code_Doc;

void Code_CmdSelectNextOccurrence(Code_Doc* doc);
// Selects the next occurrence and drops the caret that selected the
// current one.
void Code_CmdSkipOccurrence(Code_Doc* doc);
void Code_CmdSelectAllOccurrences(Code_Doc* doc);

// Saves a copy of the carets for Undo Cursor (the oldest of 65 goes).
void code_cursor_history_push(Code_Doc* doc);
// A caret on the line above (-1) or below (+1) the primary caret at the
// same visual column, tabs advancing to multiples of `tab_width`.
void Code_CmdAddCursor(Code_Doc* doc, int direction, int tab_width);
void Code_CmdCursorsAtLineEnds(Code_Doc* doc);
void Code_CmdUndoCursor(Code_Doc* doc);

void Code_CmdExpandSelection(Code_Doc* doc);
void Code_CmdShrinkSelection(Code_Doc* doc);
void Code_CmdSelectInside(Code_Doc* doc);
