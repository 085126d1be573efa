#pragma once
// Multi-caret selection commands: Select Next Occurrence and Select All
// Occurrences of the primary caret's selection (or the word under it).

struct Code_Doc;

void Code_CmdSelectNextOccurrence(Code_Doc* doc);
void Code_CmdSelectAllOccurrences(Code_Doc* doc);
