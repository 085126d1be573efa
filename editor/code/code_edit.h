#pragma once
// Typing in a code document: bracket and quote pairs, Enter with Lua-aware
// indentation, Backspace over an empty pair, line comments and caret
// merging. Each works on every caret of the document.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text_editor/syntax/tokenizer.h"

struct Buffer;
struct Code_Doc;
struct Cursor;
struct EditorState;
enum class Line_Edit;

// The one check every command that rewrites a Lua script's code goes
// through. Runs `edits` (given a buffer and an edit-group id) on a copy of
// the lines and carets first: when the script parsed before and would not
// parse after, or (with `same_code_refusal`) would no longer compile to the
// same code, nothing changes and the console says why (the given refusal for
// the latter). Otherwise the edits are made on the document as one undo
// group. Whether they were made.
bool code_edit_keeping_lua_valid(EditorState* state, Code_Doc* doc, const std::function<void(Buffer*, int64_t)>& edits,
                                 const char* same_code_refusal = nullptr);
// The same for edits that change only the carets' lines (a caret's line and
// anchor line) and the lines right above and below them, and read nothing
// else: only those lines are copied, so its cost does not grow with the
// script.
bool code_caret_lines_edit_keeping_lua_valid(EditorState* state, Code_Doc* doc,
                                             const std::function<void(Buffer*, int64_t)>& edits,
                                             const char* same_code_refusal = nullptr);
// The refusal of that check for `edits` made on the `lines` and `carets` of
// a Lua script (a document's or a file's), without logging; empty when the
// edits may be made.
std::string code_lua_edit_refusal(const std::vector<std::string>& lines, const std::vector<Cursor>& carets,
                                  const std::function<void(Buffer*, int64_t)>& edits, const char* same_code_refusal = nullptr);

// One token of a code line that is neither a comment nor blanks: its kind,
// text (a view into the document's line), column and line.
struct Code_Lex {
  TokenKind kind = TokenKind::Default;
  std::string_view text;
  int64_t start = 0;
  int64_t line = 0;
  int64_t end() const { return start + static_cast<int64_t>(text.size()); }
};
// The code tokens of a line (none beyond the text), read with the line
// states of the document, which must be up to date (code_update_line_states).
std::vector<Code_Lex> code_lex_line(Code_Doc* doc, int64_t line);
// The texts of the code tokens (no strings, numbers or comments) of lines
// from..to, as views into the document's lines (valid until its next edit).
std::vector<std::string_view> code_words(Code_Doc* doc, int64_t from, int64_t to);
// A name that no code token of the document is, made from `base` and a
// counter ("value", "value2", ...).
std::string code_fresh_name(Code_Doc* doc, std::string_view base);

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

// Whether the start of `line` (the line count: the end of the text) lies
// outside every string and comment that runs over more than one line: a
// long string or comment, or a quoted string continued with an escaped line
// break. Reads the document's line states, brought up to date first.
bool code_line_boundary_outside(Code_Doc* doc, int64_t line);

// Whether a line command may run on the document: in a Lua script the
// lines it takes and the place it puts them must start and end outside
// multi-line strings and comments, so that no code goes into one and no
// text of one comes out as code (and uncommenting must not open one). When
// not, the console says why and nothing changes.
bool code_line_edit_allowed(EditorState* state, Code_Doc* doc, Line_Edit edit);

// Toggles the language's line comment on every line the carets cover, at
// the smallest indentation among them; refused when the script would no
// longer parse or the lines lie in a multi-line string or comment.
void code_toggle_comment(EditorState* state, Code_Doc* doc);

// Move Line Up (-1) / Down (+1) and Duplicate Line of the first caret's
// lines; refused when the script would no longer parse or the lines would
// go into or out of a multi-line string or comment.
void code_move_lines(EditorState* state, Code_Doc* doc, int direction);
void code_duplicate_lines(EditorState* state, Code_Doc* doc, bool down);

// Joins each caret's line with the next one: the white space between goes,
// one space stands at the join unless either side is empty; the caret goes
// to the join point. Carets on the last line are left alone. One undo group.
// Refused when the script would compile to other code (a line ending in a
// "--" comment, a line of a long string).
void code_join_lines(EditorState* state, Code_Doc* doc);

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
// placeholder ends selected, or the caret after "do". In a Lua script it is
// refused, with a console line, when the lines cut a block, begin or end
// inside a long string or comment, declare a local that is used after them
// or a <close> local, or when the result would not parse.
void code_wrap_block(EditorState* state, Code_Doc* doc, int kind, int tab_width);
