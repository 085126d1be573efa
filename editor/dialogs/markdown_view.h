#pragma once
// Markdown turned into a flat list of display blocks (headings, paragraphs
// with bold, emphasised, code and link runs, list items, quotes, coloured
// code blocks, rules and pipe tables) and drawn word-wrapped in the current
// GUI window, with the blocks holding a find text marked and scrolled to.
// CommonMark is parsed by cmark; pipe tables are read from the source lines.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text_editor/syntax/tokenizer.h"

// Style bits of a span.
enum Md_Style : uint8_t { MD_STRONG = 1 << 0, MD_EMPH = 1 << 1, MD_CODE = 1 << 2, MD_LINK = 1 << 3 };

struct Md_Span {
  std::string text;  // a soft break is " ", a hard break "\n"
  uint8_t style = 0;
};

enum class Md_Block_Kind : int { Heading = 0, Paragraph = 1, Code = 2, Rule = 3, Table = 4 };

struct Md_Code_Line {
  std::string text;
  std::vector<Token> tokens;  // empty when the block is not coloured
};

// Lists and quotes nest (and emphasis stacks) this deep at most; anything
// deeper is shown as its plain text at the deepest level.
inline constexpr int MD_MAX_DEPTH = 16;

struct Md_Block {
  Md_Block_Kind kind = Md_Block_Kind::Paragraph;
  int level = 0;   // headings: 1..6
  int indent = 0;  // enclosing lists and quotes
  std::string bullet;  // "•" or "<n>." before a list item's first paragraph
  bool quote = false;
  std::vector<Md_Span> spans;
  std::string code;
  std::vector<Md_Code_Line> lines;
  std::vector<std::vector<std::vector<Md_Span>>> rows;  // tables; the first row is the header
  std::string plain;  // the text without markup, for searching
};

struct Md_Doc {
  std::vector<Md_Block> blocks;
};

// Parses Markdown text into blocks (never fails: any text is a document).
std::unique_ptr<Md_Doc> Md_Parse(std::string_view text);
void Md_Destroy(std::unique_ptr<Md_Doc>* doc);
// Splits a table row (outer pipes already dropped) into cells at the "|"
// outside backtick runs and not escaped by a backslash.
std::vector<std::string> md_split_cells(std::string_view row);
// Draws the blocks at the cursor. Blocks whose plain text holds `find` get a
// marker bar; with `scroll`, the first of them is scrolled to a quarter of
// the window's height.
void Md_Draw(std::span<const Md_Block> blocks, std::string_view find, bool scroll);
