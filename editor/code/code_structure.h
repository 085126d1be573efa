#pragma once
// The bracket structure of a code document: every (, [ and { outside
// strings and comments paired with its closer, rebuilt when the text
// changed, and the Go to Matching Bracket command on it.

#include <cstdint>
#include <vector>

#include "text_editor/buffer/buffer.h"

struct Code_Doc;

struct Code_BracketPair {
  Text_Pos open;
  Text_Pos close;
  bool matched = false;  // an opener without its closer has close == open
  char open_char = '(';
};

struct Code_Structure {
  std::vector<Code_BracketPair> pairs;  // by opening position
  int64_t version = -1;
};

// The document's structure, built again when the buffer version changed.
const Code_Structure& code_structure(Code_Doc* doc);

// The matched pair whose opening or closing bracket is at (line, col) or
// just before it; nil when there is none.
const Code_BracketPair* code_bracket_at(Code_Doc* doc, int64_t line, int64_t col);

// Moves the primary caret (as the only caret) before the partner of the
// bracket at it, or before the closer of the innermost pair around it.
void Code_CmdMatchingBracket(Code_Doc* doc);
