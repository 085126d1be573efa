#pragma once
// Display rows: the lines of a document as the text area shows them, each
// line split into rows by soft wrap and the lines inside folded blocks
// hidden; and the conversions between text positions, visual columns and
// screen points that go through them.
//
// The rows are cached per document and updated from the edited lines: the
// lines before the first edited one and after the last keep their rows.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "text_editor/buffer/buffer.h"

struct Code_Doc;

struct Code_Row {
  int64_t line = 0;
  int64_t start = 0;   // first byte of the row in its line
  int64_t end = 0;     // byte after the row
  int64_t indent = 0;  // visual columns the row is shifted right (continuation rows)
  friend bool operator==(const Code_Row&, const Code_Row&) = default;
};

// An inline extra drawn before the character at `col`: a colour swatch is 2
// columns wide, a label its length + 1.
struct Code_Inlay {
  int64_t col = 0;
  std::string label;
  bool swatch = false;
  float colour[4] = {0, 0, 0, 1};  // a swatch's colour
  int64_t end = 0;                 // a swatch: the byte after the table's "}"
};
int64_t code_inlay_width(const Code_Inlay& inlay);
// A line's inlays and the tokenizer state the line started in when they
// were computed (a changed state can change what is a string or comment).
struct Code_LineInlays {
  int64_t state = 0;
  std::vector<Code_Inlay> items;
};
// A function declared on a line: its signature key and parameters.
struct Code_InlayDecl {
  int64_t line = 0;
  std::string key;
  std::vector<std::string> params;
};

// Lines changed since the display was last brought up to date: the first
// `head` lines and the last `tail` lines are untouched.
struct Code_DisplayEdits {
  int64_t head = INT64_MAX;
  int64_t tail = INT64_MAX;
  bool full = true;
};

struct Code_Display {
  bool valid = false;
  int64_t version = -1;
  int64_t wrap_cols = 0;
  int64_t fold_gen = -1;
  std::vector<Code_Row> rows;
  // Per buffer line: its first row; for a hidden line the last row before it.
  std::vector<int64_t> line_rows;
  Code_DisplayEdits edits;
};

// Records the lines the buffer's pending edit span touches; called before
// the span is taken by the line-state update.
void code_display_note_edits(Code_Doc* doc);
// The same record for the inlays (see code_inlays) and the structure.
void code_inlay_note_edits(Code_Doc* doc);
void code_structure_note_edits(Code_Doc* doc);

// The tab width used by the display: tab_width clamped to 1..16.
int64_t code_tab_width();

// The visual columns of a long line at checkpoints about every
// CODE_COLUMN_STEP bytes (each at a character start; when built, the first
// at or after a multiple of the step), so that the column of a byte, or the
// byte of a column, is walked from the nearest checkpoint instead of from
// the line start: a frame over a line of megabytes costs what is shown.
inline constexpr int64_t CODE_COLUMN_STEP = 4096;
struct Code_ColumnIndex {
  int64_t tab = 0;
  std::vector<int64_t> bytes, cols;
  bool tabs = false;  // the line holds a tab
};
// The indexes of a document's long lines, for one buffer version and tab
// width, built on first use. After an edit of one long line alone whose
// tokens the line-state pass remade around it (the token cache's last
// splice), the others are kept and a tab-free line's index is mended
// around the edit.
struct Code_ColumnIndexes {
  int64_t version = -1;
  int64_t tab = 0;
  std::unordered_map<int64_t, Code_ColumnIndex> lines;
};
// Builds the index of a line.
void code_column_index_build(const std::string& line, int64_t tab, Code_ColumnIndex* out);
// The index of a line of the document at the current tab width; nil for a
// line shorter than twice the step (walking it is as cheap).
const Code_ColumnIndex* code_column_index(const Code_Doc* doc, int64_t line);

// Visual column of byte `col` of a line, counted from the line start (a tab
// moves to the next tab stop, every other character takes one column);
// walked from the nearest checkpoint of `index` when one is given (built
// for this text and tab width).
int64_t code_visual_col(const std::string& line, int64_t col, int64_t tab, const Code_ColumnIndex* index = nullptr);

// The rows of one line wrapped at `wrap_cols` columns (0: one row).
void code_wrap_line(const std::string& line, int64_t index, int64_t wrap_cols, int64_t tab, std::vector<Code_Row>* out);

// Builds every row from scratch: the reference the incremental update is
// held to.
void code_display_build(Code_Doc* doc, int64_t wrap_cols, Code_Display* out);

// The wrap width in columns from the current geometry and settings.
int64_t code_wrap_width();

// The document's rows, brought up to date first.
const Code_Display& code_display(Code_Doc* doc);
// The same with an explicit wrap width (tests and benchmarks).
const Code_Display& code_display_at(Code_Doc* doc, int64_t wrap_cols);

// Visual columns of byte positions of one line asked in ascending order:
// each answer continues from the last, so a walk over a line is linear. An
// earlier position starts again from the line start, unless it is not
// before the position asked the time before.
struct Code_ColumnWalk {
  const std::string* text = nullptr;
  int64_t tab = 1;
  // With an index a far step, forward or back, starts at its checkpoint.
  const Code_ColumnIndex* index = nullptr;
  int64_t byte = 0, col = 0;
  // Where the last answer's walk started: a step back to it or after it
  // walks on from there.
  int64_t mark_byte = 0, mark_col = 0;
  int64_t at(int64_t pos);
};

int64_t code_row_of(Code_Doc* doc, int64_t line, int64_t col);
float code_row_x(const std::string& text, const Code_Row& row, int64_t col, const std::vector<Code_Inlay>* inlays,
                 const Code_ColumnIndex* index = nullptr);
int64_t code_row_col(const std::string& text, const Code_Row& row, float x, const std::vector<Code_Inlay>* inlays,
                     const Code_ColumnIndex* index = nullptr);
int64_t code_byte_col(const std::string& text, int64_t column);

struct Code_Point {
  float x = 0, y = 0;
};
Text_Pos code_pos_at(Code_Doc* doc, Code_Point point);
Code_Point code_screen_pos(Code_Doc* doc, int64_t line, int64_t col);

// Moves one caret by `delta` display rows.
void code_display_move(Code_Doc* doc, Cursor* cursor, int64_t delta, bool extend);

// Moves folds whose header line moved with an edit, drops those whose
// header is gone; at most once per buffer version.
void code_reanchor_folds(Code_Doc* doc);

// Flips soft wrap, saves the settings and keeps the caret in view.
void Code_CmdToggleSoftWrap();
