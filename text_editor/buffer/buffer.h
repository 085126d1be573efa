#pragma once
// The text of one open script: lines without line breaks, the carets, and
// undo/redo stacks of changes grouped into edit groups. Plain single-threaded
// data with no drawing and no knowledge of languages.
//
// Positions are (line, byte column), zero-based. Operations that take
// positions clamp them to the text unless said otherwise.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct Text_Pos {
  int64_t line = 0;
  int64_t col = 0;
  friend bool operator==(const Text_Pos&, const Text_Pos&) = default;
  friend auto operator<=>(const Text_Pos&, const Text_Pos&) = default;
};

struct Cursor {
  int64_t line = 0;
  int64_t col = 0;
  int64_t anchor_line = 0;
  int64_t anchor_col = 0;
  bool has_selection = false;
  // Per-caret state of the code editor view; zeroed whenever the buffer
  // creates a caret.
  uint8_t view[16] = {};
};

enum : int64_t { CHANGE_INSERT = 0, CHANGE_DELETE = 1 };

struct Change {
  int64_t kind = CHANGE_INSERT;
  int64_t start_line = 0, start_col = 0;
  int64_t end_line = 0, end_col = 0;
  std::string text;   // inserted text as passed in, or the removed text (lines joined as buffer_to_string joins them)
  int64_t group = 0;  // -1: undone and redone alone
};

// One raw edit as seen by a document-sync consumer, in the coordinates of
// the text just before the edit. Columns are given both as bytes and as
// UTF-16 code units of the line's text.
struct Buffer_Change_Event {
  Text_Pos start;
  Text_Pos end;
  int64_t start_utf16 = 0;
  int64_t end_utf16 = 0;
  std::string text;  // inserted text with lines joined as buffer_to_string joins them; empty for deletions
};

struct Buffer {
  std::vector<std::string> lines{std::string()};
  std::vector<Cursor> cursors{Cursor{}};
  std::vector<Change> undo_stack;
  std::vector<Change> redo_stack;
  bool modified = false;
  std::string path;
  int64_t group_counter = 0;
  int64_t version = 0;
  bool track_changes = false;
  std::vector<Buffer_Change_Event> change_events;
  bool needs_full_sync = false;
  bool events_taken = false;
  int64_t typing_group = 0;
  std::vector<Text_Pos> typing_carets;
  uint8_t last_typed = 0;
  // Lines touched by raw edits since the span was last taken, in current
  // line numbers; edit_lo > edit_hi when nothing changed.
  int64_t edit_lo = 0;
  int64_t edit_hi = -1;
  // Bytes at the start of line edit_lo and at the end of line edit_hi that
  // no edit of the span touched.
  int64_t edit_lo_col = 0;
  int64_t edit_hi_tail = 0;
};

void buffer_init(Buffer* b);
void buffer_destroy(Buffer* b);
void buffer_set_text(Buffer* b, std::string_view text);
std::string buffer_to_string(const Buffer* b);
int64_t buffer_line_count(const Buffer* b);
Text_Pos buffer_clamp(const Buffer* b, Text_Pos p);

Text_Pos buffer_raw_insert(Buffer* b, int64_t line, int64_t col, std::string_view text);
std::string buffer_raw_delete(Buffer* b, Text_Pos a, Text_Pos c);
Text_Pos buffer_insert_text(Buffer* b, int64_t line, int64_t col, std::string_view text, int64_t group);
void buffer_delete_range(Buffer* b, Text_Pos a, Text_Pos c, int64_t group);
void buffer_clear_undo_history(Buffer* b);
void buffer_clear_redo(Buffer* b);
void buffer_undo(Buffer* b);
void buffer_redo(Buffer* b);

// Starts an edit group for a command: ends the typing run and returns a new
// group id.
int64_t buffer_begin_group(Buffer* b);

// Where a position ends up when text from `at` to `end` (the inserted text's
// end) was inserted: a position at or after `at` moves with the text after
// it, an earlier one stays.
Text_Pos text_pos_after_insert(Text_Pos p, Text_Pos at, Text_Pos end);
// Where a position ends up when the range s..e (s <= e) was deleted: inside
// the range it goes to s, after it it moves back with the text.
Text_Pos text_pos_after_delete(Text_Pos p, Text_Pos s, Text_Pos e);

struct Selection_Range {
  Text_Pos start;
  Text_Pos end;
  bool ok = false;
};
Selection_Range selection_range(const Cursor& c);

// Splits text at line feeds. A carriage return right before a line feed
// belongs to the line break and is dropped; every other carriage return
// (inside a line, or at the very end of the text) stays in its line.
std::vector<std::string_view> split_text_lines(std::string_view text);

// Appends the line break that follows `line` when lines are joined into one
// text: a line feed, or a carriage return and a line feed when the line itself
// ends in a carriage return, so that split_text_lines gives the line back
// byte for byte.
void append_line_break(std::string& out, std::string_view line);

// UTF-16 code units of the bytes (invalid or continuation bytes count as
// parts of the previous character; a 4-byte lead counts 2).
int64_t utf16_units(std::string_view bytes);

// Change events recorded while track_changes is on; the caller takes them
// all at once. needs_full_sync is set when the whole text was replaced.
std::vector<Buffer_Change_Event> buffer_take_change_events(Buffer* b);

struct Buffer_Edit_Span {
  int64_t lo = 0;
  int64_t hi = -1;  // lo > hi: nothing changed
  int64_t lo_col = 0;   // bytes at the start of line lo that are as before
  int64_t hi_tail = 0;  // bytes at the end of line hi that are as before
};
// The lines touched since the last call (for incremental re-highlighting).
Buffer_Edit_Span buffer_take_edit_span(Buffer* b);
