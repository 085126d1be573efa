#pragma once
// Typing in a code document: bracket and quote pairs, Enter with Lua-aware
// indentation, Backspace over an empty pair, line comments and caret
// merging. Each works on every caret of the document.

#include <string_view>

struct Code_Doc;

// Types `text` at every caret. One character of the pair table with
// `auto_close` on follows the pair rules: step over a closer already there,
// wrap selections, or insert the pair with the caret between.
void code_type(Code_Doc* doc, std::string_view text, bool auto_close);

// Backspace between an opener and its closer at every caret deletes both;
// false (nothing changed) when any caret is elsewhere.
bool code_delete_pair(Code_Doc* doc);

// Enter: a line break keeping the indentation; in a Lua document a line
// ending a block opener gets one more unit, and a closer right after the
// caret ("end", ")", "}", "]") moves to a third line at the opener's
// indentation with the caret on the indented middle line.
void code_newline(Code_Doc* doc, int tab_width);

// Toggles the language's line comment on every line the carets cover, at
// the smallest indentation among them.
void code_toggle_comment(Code_Doc* doc);

// Joins each caret's line with the next one: the white space between goes,
// one space stands at the join unless either side is empty; the caret goes
// to the join point. Carets on the last line are left alone. One undo group.
void code_join_lines(Code_Doc* doc);

// Deletes from each caret's line start to the caret (the rightmost caret of
// a line once); every caret goes to column 0. One undo group.
void code_delete_to_line_start(Code_Doc* doc);

// Removes carets that stand on another caret, keeping the first.
void code_merge_cursors(Code_Doc* doc);

// One caret at `at` without a selection.
struct Text_Pos;
void code_set_single_cursor(Code_Doc* doc, Text_Pos at);

// Wraps the first caret's lines in "if condition then" (kind 0), "do" (1)
// or "local function name()" (2) and "end", the body one unit deeper; the
// placeholder ends selected, or the caret after "do".
void code_wrap_block(Code_Doc* doc, int kind, int tab_width);
