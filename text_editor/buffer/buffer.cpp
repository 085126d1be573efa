/*
 * Keeps a script's text as a vector of lines and makes every edit through buffer_raw_insert and
 * buffer_raw_delete, which bump the version, record a sync event in pre-edit coordinates, widen
 * the touched-line span and set modified. buffer_insert_text and buffer_delete_range wrap them and
 * push a Change onto the undo stack, clearing redo. Undo and redo replay a whole group through the
 * raw calls, move its entries to the opposite stack and rebuild the carets. Change events and the
 * edit span accumulate until their consumers take them, which resets them.
 */
#include "text_editor/buffer/buffer.h"

#include <algorithm>

void buffer_init(Buffer* b) { *b = Buffer{}; }

// Leaves lines and cursors empty, while the other functions assume at least one line, so
// buffer_init or buffer_set_text must run before the buffer is used again.
void buffer_destroy(Buffer* b) {
  buffer_clear_undo_history(b);
  b->lines.clear();
  b->lines.shrink_to_fit();
  b->cursors.clear();
  b->cursors.shrink_to_fit();
  b->typing_carets = {};
  b->change_events = {};
  b->path = {};
}

std::vector<std::string_view> split_text_lines(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t from = 0;
  // Always yields at least one piece: an empty text gives one empty line, and a text ending in a
  // line feed gets an empty last line, so "a", CR LF, "b", LF splits into "a", "b" and "".
  for (;;) {
    size_t nl = text.find('\n', from);
    if (nl == std::string_view::npos) {
      pieces.push_back(text.substr(from));
      break;
    }
    std::string_view piece = text.substr(from, nl - from);
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    pieces.push_back(piece);
    from = nl + 1;
  }
  return pieces;
}

void append_line_break(std::string& out, std::string_view line) {
  // Decided before out grows: line may be a view of out itself.
  const char* brk = !line.empty() && line.back() == '\r' ? "\r\n" : "\n";
  out += brk;
}

int64_t utf16_units(std::string_view bytes) {
  int64_t n = 0;
  for (unsigned char c : bytes) {
    // Continuation bytes add nothing and a lead byte of 0xF0 or above counts as a surrogate pair,
    // so "a", "é" and a four-byte emoji give 1 + 1 + 2 = 4.
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

int64_t buffer_line_count(const Buffer* b) { return static_cast<int64_t>(b->lines.size()); }

Text_Pos buffer_clamp(const Buffer* b, Text_Pos p) {
  int64_t n = buffer_line_count(b);
  p.line = std::clamp<int64_t>(p.line, 0, n - 1);
  p.col = std::clamp<int64_t>(p.col, 0, static_cast<int64_t>(b->lines[p.line].size()));
  return p;
}

// Marks the whole text touched with no kept bytes at either end; when tracking, pending events are
// dropped and needs_full_sync stops record_event until buffer_take_change_events clears it.
static void mark_full_change(Buffer* b) {
  b->edit_lo = 0;
  b->edit_hi = buffer_line_count(b) - 1;
  b->edit_lo_col = 0;
  b->edit_hi_tail = 0;
  if (b->track_changes) {
    b->change_events.clear();
    b->needs_full_sync = true;
  }
}

void buffer_set_text(Buffer* b, std::string_view text) {
  b->lines.clear();
  for (std::string_view piece : split_text_lines(text)) b->lines.emplace_back(piece);
  b->cursors.assign(1, Cursor{});
  buffer_clear_undo_history(b);
  b->modified = false;
  b->version++;
  b->typing_group = 0;
  mark_full_change(b);
}

std::string buffer_to_string(const Buffer* b) {
  // One byte per line break is reserved, and CR LF breaks just grow past that. No break follows
  // the last line, so a final empty line stands for a trailing line feed and the text round-trips
  // through split_text_lines.
  size_t total = b->lines.size() - 1;
  for (const std::string& l : b->lines) total += l.size();
  std::string out;
  out.reserve(total);
  for (size_t i = 0; i < b->lines.size(); i++) {
    if (i) append_line_break(out, b->lines[i - 1]);
    out += b->lines[i];
  }
  return out;
}

// Widens the touched span by an edit that left new text from `from` to `to`
// (equal for a deletion). Text before the span's first touched position
// keeps its place, and text after its last one its distance from the end,
// so each side is the nearer of the old one and the edit's.
static void note_edit(Buffer* b, Text_Pos from, Text_Pos to, int64_t old_n) {
  const int64_t n = buffer_line_count(b);
  const int64_t after_lines = n - 1 - to.line;
  const int64_t after_bytes = static_cast<int64_t>(b->lines[static_cast<size_t>(to.line)].size()) - to.col;
  if (b->edit_lo > b->edit_hi) {
    b->edit_lo = from.line;
    b->edit_lo_col = from.col;
    b->edit_hi = to.line;
    b->edit_hi_tail = after_bytes;
    return;
  }
  if (Text_Pos{from.line, from.col} < Text_Pos{b->edit_lo, b->edit_lo_col}) {
    b->edit_lo = from.line;
    b->edit_lo_col = from.col;
  }
  // The old last touched line counted from the end, unchanged by this edit
  // unless the edit reaches past it (then the edit's end is the nearer).
  const int64_t old_after_lines = old_n - 1 - b->edit_hi;
  if (std::pair(after_lines, after_bytes) < std::pair(old_after_lines, b->edit_hi_tail)) {
    b->edit_hi = to.line;
    b->edit_hi_tail = after_bytes;
  } else {
    b->edit_hi = n - 1 - old_after_lines;
  }
}

static void record_event(Buffer* b, Text_Pos start, Text_Pos end, std::string text) {
  // Must run before the text changes, since the UTF-16 columns are measured on the lines as they
  // were; nothing is recorded while a full sync is pending.
  if (!b->track_changes || b->needs_full_sync) return;
  Buffer_Change_Event ev;
  ev.start = start;
  ev.end = end;
  ev.start_utf16 = utf16_units(std::string_view(b->lines[start.line]).substr(0, start.col));
  ev.end_utf16 = utf16_units(std::string_view(b->lines[end.line]).substr(0, end.col));
  ev.text = std::move(text);
  b->change_events.push_back(std::move(ev));
}

Text_Pos buffer_raw_insert(Buffer* b, int64_t line, int64_t col, std::string_view text) {
  if (text.empty()) return {line, col};
  b->version++;
  Text_Pos at = buffer_clamp(b, {line, col});
  std::vector<std::string_view> pieces = split_text_lines(text);
  // The event text is rebuilt from the pieces so it matches what buffer_to_string will give (a CR
  // LF whose CR the split dropped comes back as a bare LF), and it is recorded before the lines
  // change.
  if (b->track_changes && !b->needs_full_sync) {
    std::string joined;
    for (size_t i = 0; i < pieces.size(); i++) {
      if (i) append_line_break(joined, pieces[i - 1]);
      joined += pieces[i];
    }
    record_event(b, at, at, std::move(joined));
  }
  std::string& target = b->lines[at.line];
  Text_Pos end;
  int64_t added = static_cast<int64_t>(pieces.size()) - 1;
  if (added == 0) {
    target.insert(static_cast<size_t>(at.col), pieces[0]);
    end = {at.line, at.col + static_cast<int64_t>(pieces[0].size())};
  } else {
    // Inserting 1, LF, 2 at column 2 of "abXY" cuts off "XY", gives "ab1" and "2XY", and returns
    // end {line + 1, 1}, before the moved suffix.
    std::string suffix = target.substr(static_cast<size_t>(at.col));
    target.resize(static_cast<size_t>(at.col));
    target += pieces[0];
    // All new lines go in with one block insert so a large paste stays linear.
    std::vector<std::string> fresh;
    fresh.reserve(pieces.size() - 1);
    for (size_t i = 1; i < pieces.size(); i++) fresh.emplace_back(pieces[i]);
    fresh.back() += suffix;
    b->lines.insert(b->lines.begin() + at.line + 1, std::make_move_iterator(fresh.begin()),
                    std::make_move_iterator(fresh.end()));
    end = {at.line + added, static_cast<int64_t>(pieces.back().size())};
  }
  note_edit(b, at, end, buffer_line_count(b) - added);
  b->modified = true;
  return end;
}

std::string buffer_raw_delete(Buffer* b, Text_Pos a, Text_Pos c) {
  a = buffer_clamp(b, a);
  c = buffer_clamp(b, c);
  if (a == c) return {};
  b->version++;
  Text_Pos s = std::min(a, c), e = std::max(a, c);
  record_event(b, s, e, {});
  std::string removed;
  if (s.line == e.line) {
    std::string& l = b->lines[s.line];
    removed = l.substr(static_cast<size_t>(s.col), static_cast<size_t>(e.col - s.col));
    l.erase(static_cast<size_t>(s.col), static_cast<size_t>(e.col - s.col));
  } else {
    // Deleting (0,1)..(2,1) from "abc", "def", "ghi" returns "bc", LF, "def", LF, "g" and leaves
    // the single line "ahi".
    std::string_view head = std::string_view(b->lines[s.line]).substr(static_cast<size_t>(s.col));
    removed = std::string(head);
    append_line_break(removed, head);
    for (int64_t i = s.line + 1; i < e.line; i++) {
      removed += b->lines[i];
      append_line_break(removed, b->lines[i]);
    }
    removed.append(b->lines[e.line], 0, static_cast<size_t>(e.col));
    std::string& first = b->lines[s.line];
    first.resize(static_cast<size_t>(s.col));
    first.append(b->lines[e.line], static_cast<size_t>(e.col));
    b->lines.erase(b->lines.begin() + s.line + 1, b->lines.begin() + e.line + 1);
  }
  note_edit(b, s, s, buffer_line_count(b) + (e.line - s.line));
  b->modified = true;
  return removed;
}

Text_Pos buffer_insert_text(Buffer* b, int64_t line, int64_t col, std::string_view text, int64_t group) {
  Text_Pos end = buffer_raw_insert(b, line, col, text);
  // The Change keeps the caller's position unclamped and the text as passed; undo replays it
  // through the raw calls, which clamp and split again.
  b->undo_stack.push_back(Change{CHANGE_INSERT, line, col, end.line, end.col, std::string(text), group});
  buffer_clear_redo(b);
  return end;
}

void buffer_delete_range(Buffer* b, Text_Pos a, Text_Pos c, int64_t group) {
  Text_Pos s = std::min(a, c), e = std::max(a, c);
  std::string removed = buffer_raw_delete(b, s, e);
  b->undo_stack.push_back(Change{CHANGE_DELETE, s.line, s.col, e.line, e.col, std::move(removed), group});
  buffer_clear_redo(b);
}

void buffer_clear_undo_history(Buffer* b) {
  b->undo_stack.clear();
  buffer_clear_redo(b);
}

void buffer_clear_redo(Buffer* b) { b->redo_stack.clear(); }

int64_t buffer_begin_group(Buffer* b) {
  b->typing_group = 0;
  return ++b->group_counter;
}

namespace {

struct Caret_Record {
  Text_Pos start;
  Text_Pos caret;
};

// Records the caret of one replayed entry. The first record whose start is
// `start` or whose caret is `end` belongs to the same caret and is
// overwritten; every other record moves with the text through the edit, so
// that records of carets on the same line stay where their text is.
template <typename Shift>
void add_caret(std::vector<Caret_Record>& recs, Text_Pos start, Text_Pos end, Text_Pos caret, Shift shift) {
  Caret_Record* same = nullptr;
  for (Caret_Record& r : recs) {
    if (r.start == start || r.caret == end) {
      same = &r;
      break;
    }
  }
  for (Caret_Record& r : recs) {
    if (&r == same) continue;
    r.start = shift(r.start);
    r.caret = shift(r.caret);
  }
  if (same) *same = {start, caret};
  else recs.push_back({start, caret});
}

void place_carets(Buffer* b, const std::vector<Caret_Record>& recs, bool reverse) {
  if (recs.empty()) return;
  // Carets are replaced, not merged, each record becoming one clamped caret without a selection.
  // Redo replays a group oldest entry first and undo newest first, so reversing for redo lists the
  // carets in the same order both ways.
  b->cursors.clear();
  for (size_t k = 0; k < recs.size(); k++) {
    const Caret_Record& r = recs[reverse ? recs.size() - 1 - k : k];
    Text_Pos p = buffer_clamp(b, r.caret);
    Cursor c;
    c.line = p.line;
    c.col = p.col;
    b->cursors.push_back(c);
  }
}

// Moves the newest group of `from` onto `to`, applying each entry forwards
// (redo) or backwards (undo).
void replay_group(Buffer* b, std::vector<Change>& from, std::vector<Change>& to, bool redo) {
  b->typing_group = 0;
  if (from.empty()) return;
  int64_t g = from.back().group;
  std::vector<Caret_Record> recs;
  do {
    Change ch = std::move(from.back());
    from.pop_back();
    Text_Pos start{ch.start_line, ch.start_col}, end{ch.end_line, ch.end_col};
    // Undoing a delete and redoing an insert both put text back; the other two take it out. The
    // raw calls push no undo entries and leave redo alone.
    bool reinsert = (ch.kind == CHANGE_DELETE) != redo;
    if (reinsert) {
      Text_Pos at = buffer_clamp(b, start);
      Text_Pos e = buffer_raw_insert(b, start.line, start.col, ch.text);
      if (ch.text.empty()) e = at;
      add_caret(recs, start, start, e, [&](Text_Pos p) { return text_pos_after_insert(p, at, e); });
    } else {
      Text_Pos s = buffer_clamp(b, start), en = buffer_clamp(b, end);
      if (en < s) std::swap(s, en);
      buffer_raw_delete(b, start, end);
      add_caret(recs, start, end, start, [&](Text_Pos p) { return text_pos_after_delete(p, s, en); });
    }
    to.push_back(std::move(ch));
  } while (g != -1 && !from.empty() && from.back().group == g);
  place_carets(b, recs, redo);
}

}  // namespace

void buffer_undo(Buffer* b) { replay_group(b, b->undo_stack, b->redo_stack, false); }

void buffer_redo(Buffer* b) { replay_group(b, b->redo_stack, b->undo_stack, true); }

Text_Pos text_pos_after_insert(Text_Pos p, Text_Pos at, Text_Pos end) {
  // Inserting text at (2,3) that ends at (3,1) moves (2,5) to (3,3) and (4,0) to (5,0); p equal to
  // at moves too.
  if (p < at) return p;
  if (p.line == at.line) return {end.line, end.col + (p.col - at.col)};
  return {p.line + (end.line - at.line), p.col};
}

Text_Pos text_pos_after_delete(Text_Pos p, Text_Pos s, Text_Pos e) {
  // Deleting (1,2)..(3,4) moves (2,0) to (1,2), (3,7) to (1,5) and (5,1) to (3,1).
  if (p <= s) return p;
  if (p <= e) return s;
  if (p.line == e.line) return {s.line, s.col + (p.col - e.col)};
  return {p.line - (e.line - s.line), p.col};
}

Selection_Range selection_range(const Cursor& c) {
  Text_Pos caret{c.line, c.col}, anchor{c.anchor_line, c.anchor_col};
  if (!c.has_selection || caret == anchor) return {};
  return {std::min(caret, anchor), std::max(caret, anchor), true};
}

std::vector<Buffer_Change_Event> buffer_take_change_events(Buffer* b) {
  std::vector<Buffer_Change_Event> out = std::move(b->change_events);
  // Clearing after the move guarantees an empty vector; clearing needs_full_sync lets record_event
  // resume.
  b->change_events.clear();
  b->needs_full_sync = false;
  if (b->track_changes) b->events_taken = true;
  return out;
}

Buffer_Edit_Span buffer_take_edit_span(Buffer* b) {
  Buffer_Edit_Span s{b->edit_lo, b->edit_hi, b->edit_lo_col, b->edit_hi_tail};
  // Only lo and hi are reset, since note_edit sets both columns afresh when it finds the span
  // empty.
  b->edit_lo = 0;
  b->edit_hi = -1;
  return s;
}
