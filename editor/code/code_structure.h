#pragma once
// The structure of a code document: every (, [ and { outside strings and
// comments paired with its closer, and the blocks that can fold (Lua
// keyword blocks, multi-line tables, runs of comment lines), rebuilt when
// the text changed; the fold commands and Go to Matching Bracket on it.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/code/code_display.h"
#include "text_editor/buffer/buffer.h"

struct Code_Doc;

struct Code_BracketPair {
  Text_Pos open;
  Text_Pos close;
  bool matched = false;  // an opener without its closer has close == open
  char open_char = '(';
};

enum class Code_BlockKind : int { Function, If, For, While, Repeat, Do, Table, Comment };

struct Code_Block {
  Code_BlockKind kind = Code_BlockKind::Function;
  int64_t start_line = 0, end_line = 0;
  int64_t start_col = 0;  // of the opening keyword or brace; 0 for comment runs
};

// What one line gives the structure: a bracket outside strings and
// comments (`what` is the bracket) or a block keyword (`what` is one of
// the Code_Mark_Kw letters), brackets first, each group in line order.
struct Code_Mark {
  int64_t col = 0;
  char what = 0;
};

// The per-line reading the structure is combined from: the marks of every
// line, kept for lines whose text and start state did not change.
struct Code_LineMarks {
  std::vector<Code_Mark> marks;
  std::vector<size_t> first;        // line l's marks are [first[l], first[l + 1])
  std::vector<int64_t> state;       // the start state each line was read in
  std::vector<uint8_t> comment;     // the line is a whole-line comment
};

struct Code_Structure {
  std::vector<Code_BracketPair> pairs;  // by opening position
  // By start line, and for one start line the outer block first.
  std::vector<Code_Block> blocks;
  int64_t version = -1;
  Code_LineMarks lines;
  bool lines_lua = false;      // the lines were read for a Lua document
  Code_DisplayEdits edits;     // lines edited since the lines were read
  int64_t lines_read = 0;      // lines the last update read again
};

// The document's structure, built again when the buffer version changed:
// only edited lines, and lines whose start state changed, are read again.
const Code_Structure& code_structure(Code_Doc* doc);

// The matched pair whose opening or closing bracket is at (line, col) or
// just before it; nil when there is none.
const Code_BracketPair* code_bracket_at(Code_Doc* doc, int64_t line, int64_t col);

// Moves the primary caret (as the only caret) before the partner of the
// bracket at it, or before the closer of the innermost pair around it.
void Code_CmdMatchingBracket(Code_Doc* doc);

// Whether lines first..last cut a block other than a comment run: one
// begins in them and ends after them, or ends in them having begun before.
bool code_lines_cut_block(Code_Doc* doc, int64_t first, int64_t last);

// The outermost block that starts on `line` and ends at least two lines
// later; nil when there is none.
const Code_Block* code_foldable_at(Code_Doc* doc, int64_t line);

// Unfolds the fold that starts on `line`, else folds the block foldable
// there (carets inside it move to the end of its first line).
void code_fold_toggle(Code_Doc* doc, int64_t line);

// FNV-1a 64 of a line without its leading and trailing white space: the key
// that finds a folded header again after edits.
uint64_t code_fold_hash(const std::string& line);

void Code_CmdFold(Code_Doc* doc);
void Code_CmdUnfold(Code_Doc* doc);
void Code_CmdFoldAll(Code_Doc* doc);
void Code_CmdUnfoldAll(Code_Doc* doc);

// One occurrence of an identifier: its line and byte columns [start, end).
struct Code_Occurrence {
  int64_t line = 0, start = 0, end = 0;
};
// The occurrences, in lines first_line..last_line, of the identifier at the
// primary caret (a run of ASCII letters, digits and "_" at least two bytes
// long): identifier-like tokens with exactly its text. Empty when there are
// fewer than two.
std::vector<Code_Occurrence> code_symbol_occurrences(Code_Doc* doc, int64_t first_line, int64_t last_line);

// A search, in slices, for the lines on which `word` occurs as
// code_symbol_occurrences counts it (the overview ruler's caret-word marks).
struct Code_SymbolLines {
  std::string word;
  size_t next = 0;             // the first line not searched yet
  size_t col = 0;              // where the search goes on in that line
  std::vector<int64_t> lines;  // each line once, in order
  int64_t count = 0;           // occurrences, counted up to 2
};
// Searches on from `next` until about `budget` work units are spent (one
// per four bytes of a line, one per byte of a line that holds the word's
// bytes and is read through its tokens; a long line is taken in slices);
// true once every line is searched.
bool code_symbol_lines_step(Code_Doc* doc, Code_SymbolLines* search, uint64_t budget);
// The work of one frame's slice: a few tenths of a millisecond.
inline constexpr uint64_t CODE_WORD_MARKS_FRAME_WORK = 200'000;
