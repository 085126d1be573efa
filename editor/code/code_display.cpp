/*
 * Maps a code document's bytes to display rows and visual columns: lines are soft-wrapped into
 * rows with a continuation indent, folded blocks hide their lines, tabs expand to the settings'
 * width and inlay hints widen cells. The row table (Code_Display) is cached by buffer version,
 * wrap width and fold generation, and after an edit is either rebuilt or patched over the span of
 * lines the edit recorded. Lines of at least two CODE_COLUMN_STEPs get a column index of
 * checkpoints, so byte-to-column walks start near their target; the indexes are cached per
 * document and mended after a splice. Screen points turn into positions and back through the row
 * table and the code area's metrics in GlobalCode.
 */
#include "editor/code/code_display.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <utility>

#include "editor/code/code_docs.h"
#include "editor/code/code_inlays.h"
#include "editor/code/code_structure.h"
#include "editor/shell/settings.h"

namespace {

// Length of the UTF-8 character at `at`: 1 for a byte that starts no valid
// sequence.
int char_len(const std::string& s, size_t at) {
  const auto c = static_cast<unsigned char>(s[at]);
  // The lead byte picks the length: 0xC3 >> 5 is 6, giving 2, and 0xE2 >> 4 is 14, giving 3; a
  // stray continuation byte such as 0x80 gives 1.
  int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the string counts as one byte, so no walk reads past the end.
  if (at + static_cast<size_t>(n) > s.size()) return 1;
  for (int k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[at + static_cast<size_t>(k)]) & 0xC0) != 0x80) return 1;
  return n;
}

// A tab goes to the next multiple of the tab width, a full width when already on one: with a width
// of 4, column 5 goes to 8 and column 8 to 12. Every other character, multi-byte ones included,
// takes one column.
int64_t advance(char c, int64_t col, int64_t tab) { return c == '\t' ? (col / tab + 1) * tab : col + 1; }

// Bytes from `from` on, up to `to`, that are plain ASCII other than a tab,
// one column each: eight bytes at a time, so that columns far into a line
// of megabytes are reached without a walk byte by byte.
size_t plain_run(const std::string& s, size_t from, size_t to) {
  size_t i = from;
  // high flags bytes of 0x80 and up; xoring with tabs turns each tab into a zero byte, which the
  // classic zero-byte test (t - ones) & ~t & high detects.
  constexpr uint64_t high = 0x8080808080808080ull, tabs = 0x0909090909090909ull, ones = 0x0101010101010101ull;
  while (i + 8 <= to) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t t = w ^ tabs;  // a zero byte where a tab was
    // Breaking only hands the rest to the byte loop below, so the count stays exact even when the
    // word test flags more than it must.
    if ((w & high) != 0 || ((t - ones) & ~t & high) != 0) break;
    i += 8;
  }
  while (i < to && s[i] != '\t' && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  return i - from;
}

// Null when the line has no hints, which lets code_row_col take its path without hints.
const std::vector<Code_Inlay>* inlays_of(Code_Doc* doc, int64_t line) {
  const std::vector<Code_Inlay>& found = code_inlays(doc, line);
  return found.empty() ? nullptr : &found;
}

bool folded(const Code_Doc* doc, int64_t line) {
  return std::find(doc->folds.begin(), doc->folds.end(), line) != doc->folds.end();
}

// Out of range gives a shared empty string, so callers can pass any row's line.
const std::string& line_at(const Code_Doc* doc, int64_t line) {
  static const std::string empty;
  const auto& lines = doc->buffer.lines;
  return line >= 0 && line < static_cast<int64_t>(lines.size()) ? lines[static_cast<size_t>(line)] : empty;
}

// Emits rows for lines [from, to) into `rows`, filling `line_rows` for them
// with indices offset by `base`; folds hide lines.
void emit(Code_Doc* doc, int64_t from, int64_t to, int64_t wrap_cols, std::vector<Code_Row>* rows,
          int64_t* line_rows, int64_t base) {
  const int64_t tab = code_tab_width();
  // The last line a fold hides; a line at or below it gets no rows of its own.
  int64_t hidden = -1;
  const bool any_folds = !doc->folds.empty();
  for (int64_t i = from; i < to; ++i) {
    if (i <= hidden) {
      // A hidden line maps to the last row emitted so far, the last row of the folded line above
      // it.
      line_rows[i - from] = base + static_cast<int64_t>(rows->size()) - 1;
      continue;
    }
    line_rows[i - from] = base + static_cast<int64_t>(rows->size());
    code_wrap_line(doc->buffer.lines[static_cast<size_t>(i)], i, wrap_cols, tab, rows);
    if (any_folds && folded(doc, i))
      if (const Code_Block* b = code_foldable_at(doc, i)) hidden = b->end_line - 1;
  }
}

}  // namespace

int64_t code_inlay_width(const Code_Inlay& inlay) {
  // A swatch takes two cells; a label takes its byte length plus one cell of spacing.
  return inlay.swatch ? 2 : static_cast<int64_t>(inlay.label.size()) + 1;
}

int64_t code_tab_width() {
  const int t = GlobalSettings.tab_width;
  // Settings below 2 give 1 and those above 16 give 16.
  return t < 2 ? 1 : std::min(t, 16);
}

namespace {

// The column at byte `end`, walking from a character start `from` at
// column `v`.
int64_t walk_cols(const std::string& line, size_t from, int64_t v, size_t end, int64_t tab) {
  // Alternates whole runs of plain bytes with single characters, which may be tabs or multi-byte.
  for (size_t i = from; i < end;) {
    if (const size_t plain = plain_run(line, i, end); plain > 0) {
      v += static_cast<int64_t>(plain);
      i += plain;
      continue;
    }
    v = advance(line[i], v, tab);
    i += static_cast<size_t>(char_len(line, i));
  }
  return v;
}

bool index_fits(const Code_ColumnIndex* index, int64_t tab) {
  return index != nullptr && index->tab == tab && !index->bytes.empty();
}

// The last checkpoint at or before byte `pos`.
size_t checkpoint_before(const Code_ColumnIndex& index, int64_t pos) {
  // bytes[0] is 0 on every built index, so with pos clamped to 0 there is always a checkpoint at
  // or before it.
  const auto after = std::upper_bound(index.bytes.begin(), index.bytes.end(), std::max<int64_t>(pos, 0));
  return after == index.bytes.begin() ? 0 : static_cast<size_t>(after - index.bytes.begin() - 1);
}

// Appends checkpoints at the first character start at or after each
// multiple of the step, walking `line` from byte `byte` at column `col` (a
// character start) up to `to`; gives the byte and column where the walk
// ended and notes whether it met a tab.
std::pair<size_t, int64_t> walk_checkpoints(const std::string& line, size_t byte, int64_t col, size_t to, int64_t tab,
                                            Code_ColumnIndex* out) {
  const size_t step = static_cast<size_t>(CODE_COLUMN_STEP);
  // The next multiple of the step strictly after the start byte.
  size_t next = (byte / step + 1) * step;
  for (;;) {
    if (byte >= next) {
      // A checkpoint goes at the first character start at or past the multiple: a three-byte
      // character that starts one byte before it puts the checkpoint two bytes after. next is then
      // taken from that byte, so each multiple gets at most one checkpoint.
      out->bytes.push_back(static_cast<int64_t>(byte));
      out->cols.push_back(col);
      next = (byte / step + 1) * step;
    }
    // Tested after the checkpoint, so a multiple that falls exactly on `to` still gets its
    // checkpoint.
    if (byte >= to) break;
    // The run stops at next, so it cannot jump over a checkpoint.
    if (const size_t plain = plain_run(line, byte, std::min(next, to)); plain > 0) {
      col += static_cast<int64_t>(plain);
      byte += plain;
      continue;
    }
    // A tab's width hangs on its start column, so columns after one cannot just be shifted;
    // mend_index refuses indexes that note a tab.
    if (line[byte] == '\t') out->tabs = true;
    col = advance(line[byte], col, tab);
    byte += static_cast<size_t>(char_len(line, byte));
  }
  return {byte, col};
}

// Mends the index of a tab-free line whose bytes [0, start) kept their
// place and whose bytes from old_end on stand now from new_end on; false
// when it must be built again.
bool mend_index(const std::string& line, int64_t tab, const Token_Splice& splice, Code_ColumnIndex* index) {
  // The index is mended only for a tab-free line on the same tab width, an edit past byte 0 and an
  // edit end within the line; all else is rebuilt.
  if (index->tabs || index->tab != tab || index->bytes.empty() || splice.start <= 0 ||
      splice.new_end > static_cast<int64_t>(line.size()))
    return false;
  Code_ColumnIndex fresh;
  fresh.tab = tab;
  // The kept checkpoints before the edit, then new ones over the edit.
  const size_t k0 = checkpoint_before(*index, splice.start - 1);
  fresh.bytes.assign(index->bytes.begin(), index->bytes.begin() + static_cast<std::ptrdiff_t>(k0) + 1);
  fresh.cols.assign(index->cols.begin(), index->cols.begin() + static_cast<std::ptrdiff_t>(k0) + 1);
  auto [byte, col] = walk_checkpoints(line, static_cast<size_t>(index->bytes[k0]), index->cols[k0],
                                      static_cast<size_t>(splice.new_end), tab, &fresh);
  if (fresh.tabs) return false;
  // The old checkpoints after the edit move by its length in bytes and, the
  // line holding no tab, by one difference in columns: the one at the first.
  const auto j1 = static_cast<size_t>(std::lower_bound(index->bytes.begin(), index->bytes.end(), splice.old_end) -
                                      index->bytes.begin());
  const int64_t moved = splice.new_end - splice.old_end;
  if (j1 < index->bytes.size()) {
    const int64_t at = index->bytes[j1] + moved;
    std::tie(byte, col) = walk_checkpoints(line, byte, col, static_cast<size_t>(at), tab, &fresh);
    // The walk must land exactly on that checkpoint's new byte, else it is not a character start
    // in the new text and the index is rebuilt.
    if (fresh.tabs || static_cast<int64_t>(byte) != at) return false;
    while (!fresh.bytes.empty() && fresh.bytes.back() >= at) fresh.bytes.pop_back(), fresh.cols.pop_back();
    // Without tabs every later character keeps its width, so one shift fits all later checkpoints.
    // Replacing three one-column bytes with a two-byte, one-column character gives moved -1 and
    // shift -2: a checkpoint at byte 600, column 600 becomes byte 599, column 598.
    const int64_t shift = col - index->cols[j1];
    for (size_t j = j1; j < index->bytes.size(); ++j) {
      fresh.bytes.push_back(index->bytes[j] + moved);
      fresh.cols.push_back(index->cols[j] + shift);
    }
  } else {
    // With no old checkpoint after the edit, the walk runs on to the end of the line.
    walk_checkpoints(line, byte, col, line.size(), tab, &fresh);
    if (fresh.tabs) return false;
  }
  *index = std::move(fresh);
  return true;
}

}  // namespace

void code_column_index_build(const std::string& line, int64_t tab, Code_ColumnIndex* out) {
  out->tab = tab;
  // The checkpoint at byte 0, column 0 comes first; checkpoint_before and mend_index rely on it.
  out->bytes.assign(1, 0);
  out->cols.assign(1, 0);
  out->tabs = false;
  walk_checkpoints(line, 0, 0, line.size(), tab, out);
}

const Code_ColumnIndex* code_column_index(const Code_Doc* doc, int64_t line) {
  const auto& lines = doc->buffer.lines;
  if (line < 0 || line >= static_cast<int64_t>(lines.size())) return nullptr;
  const std::string& text = lines[static_cast<size_t>(line)];
  // Shorter lines get no index and are walked from their start.
  if (static_cast<int64_t>(text.size()) < 2 * CODE_COLUMN_STEP) return nullptr;
  Code_ColumnIndexes& all = doc->column_indexes;
  const int64_t tab = code_tab_width();
  // The cache is stale after any edit or a change of tab width.
  if (all.version != doc->buffer.version || all.tab != tab) {
    const Token_Splice& splice = doc->token_cache.last_splice;
    const auto mended = all.lines.find(splice.line);
    // When the last splice took the cache's exact version to the current one on the same tab
    // width, only the spliced line's index is mended, or left out when it had none; the other
    // lines keep theirs. Otherwise every index is dropped.
    if (all.tab == tab && splice.from_version == all.version && splice.to_version == doc->buffer.version &&
        splice.line >= 0 && splice.line < static_cast<int64_t>(lines.size()) &&
        (mended == all.lines.end() || mend_index(lines[static_cast<size_t>(splice.line)], tab, splice, &mended->second))) {
      all.version = doc->buffer.version;
    } else {
      all.lines.clear();
      all.version = doc->buffer.version;
      all.tab = tab;
    }
  }
  // Indexes are built only on the first request for a line.
  auto [it, fresh] = all.lines.try_emplace(line);
  if (fresh) code_column_index_build(text, tab, &it->second);
  return &it->second;
}

int64_t code_visual_col(const std::string& line, int64_t col, int64_t tab, const Code_ColumnIndex* index) {
  // Positions past the line end count as its end.
  const size_t end = static_cast<size_t>(std::clamp<int64_t>(col, 0, static_cast<int64_t>(line.size())));
  if (index_fits(index, tab)) {
    const size_t k = checkpoint_before(*index, static_cast<int64_t>(end));
    if (index->bytes[k] <= static_cast<int64_t>(end))
      return walk_cols(line, static_cast<size_t>(index->bytes[k]), index->cols[k], end, tab);
  }
  return walk_cols(line, 0, 0, end, tab);
}

void code_wrap_line(const std::string& line, int64_t index, int64_t wrap_cols, int64_t tab, std::vector<Code_Row>* out) {
  const auto n = static_cast<int64_t>(line.size());
  if (wrap_cols <= 0 || n == 0) {
    out->push_back({index, 0, n, 0});
    return;
  }
  // Measured once, at the first break: the width of the line's leading blanks, at most half the
  // wrap width. With a wrap of 40, eight leading spaces indent continuation rows by 8, and thirty
  // by 20.
  int64_t k_indent = -1;  // continuation indent, measured at the first break
  // s and h are the current row's start byte and indent; col stays the column in the unwrapped
  // line, so tabs keep their stops across rows.
  int64_t s = 0, h = 0, col = 0, limit = wrap_cols;
  int64_t last_space = -1, after_space_col = 0;  // the row's last space and the column after it
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    const int len = char_len(line, i);
    const int64_t next = advance(c, col, tab);
    if (next <= limit) {
      // The row's last space, so a break can fall after a word.
      if (c == ' ') last_space = static_cast<int64_t>(i), after_space_col = next;
      col = next;
      i += static_cast<size_t>(len);
      continue;
    }
    if (k_indent < 0) {
      int64_t w = 0;
      for (size_t j = 0; j < line.size() && (line[j] == ' ' || line[j] == '\t'); ++j) w = advance(line[j], w, tab);
      k_indent = std::min(w, wrap_cols / 2);
    }
    const auto p = static_cast<int64_t>(i);
    // Only a tab can cross the limit, and it stays on the row when more than half of it fits: with
    // a wrap of 45 and a tab width of 8, a tab at column 40 reaches 48, and 5 > 4 keeps it.
    const bool straddles = limit - col > (next - col) / 2;
    const int64_t candidate = straddles ? p + len : p;
    // A break at or past the end means the rest fits; the last row below takes it, so no empty row
    // trails.
    if (candidate >= n) break;
    int64_t end, end_col;
    // A break after the row's last space wins, the space ending the row; else the row breaks at
    // the character.
    if (last_space > s) end = last_space + 1, end_col = after_space_col;
    else if (straddles) end = candidate, end_col = next;
    else end = candidate, end_col = col;
    // Ensures each row advances by at least one byte, so the loop ends.
    if (end <= s) {  // a row holds at least one byte
      end = s + 1;
      end_col = code_visual_col(line, end, tab);
    }
    out->push_back({index, s, end, h});
    s = end;
    h = k_indent;
    col = end_col;
    i = static_cast<size_t>(s);
    // A continuation row holds wrap_cols - h columns, counted from the column where it starts.
    limit = col + wrap_cols - h;
    last_space = -1;
  }
  out->push_back({index, s, n, h});
}

namespace {

void note_edit_span(const Code_Doc* doc, Code_DisplayEdits& e) {
  const Buffer& b = doc->buffer;
  // No edit span recorded: a version change of the line states still means the record cannot be
  // trusted, so the next update is full.
  if (b.edit_lo > b.edit_hi) {
    if (doc->line_states.version != b.version) e.full = true;
    return;
  }
  const int64_t n = static_cast<int64_t>(b.lines.size());
  e.head = std::min(e.head, b.edit_lo);
  e.tail = std::min(e.tail, std::max<int64_t>(0, n - 1 - b.edit_hi));
}

}  // namespace

// Display, inlays and structure keep separate records, so each consumer resets its own when it
// catches up.
void code_display_note_edits(Code_Doc* doc) { note_edit_span(doc, doc->display.edits); }
void code_inlay_note_edits(Code_Doc* doc) { note_edit_span(doc, doc->inlay_edits); }
void code_structure_note_edits(Code_Doc* doc) { note_edit_span(doc, doc->structure.edits); }

void code_display_build(Code_Doc* doc, int64_t wrap_cols, Code_Display* d) {
  const int64_t n = static_cast<int64_t>(doc->buffer.lines.size());
  d->rows.clear();
  d->line_rows.assign(static_cast<size_t>(n), 0);
  emit(doc, 0, n, wrap_cols, &d->rows, d->line_rows.data(), 0);
  // An empty result still gets one row, so callers can always index rows[0].
  if (d->rows.empty()) d->rows.push_back({0, 0, 0, 0});
  d->valid = true;
  d->version = doc->buffer.version;
  d->wrap_cols = wrap_cols;
  d->fold_gen = doc->fold_gen;
}

const Code_Display& code_display_at(Code_Doc* doc, int64_t wrap_cols) {
  code_update_line_states(doc);  // takes the edit span into the display's record
  Code_Display& d = doc->display;
  const int64_t n = static_cast<int64_t>(doc->buffer.lines.size());
  if (d.valid && d.version == doc->buffer.version && d.wrap_cols == wrap_cols && d.fold_gen == doc->fold_gen)
    return d;
  Code_DisplayEdits e = d.edits;
  // Reset before use, so later edits start a fresh record.
  d.edits = Code_DisplayEdits{INT64_MAX, INT64_MAX, false};
  const int64_t old_n = static_cast<int64_t>(d.line_rows.size());
  // Patching needs the same width and fold generation, no folds at all, since a fold could hide
  // lines outside the span, and a recorded head within the old lines.
  const bool incremental = d.valid && !e.full && d.wrap_cols == wrap_cols && d.fold_gen == doc->fold_gen &&
                           doc->folds.empty() && e.head <= old_n && e.head != INT64_MAX;
  if (!incremental) {
    code_display_build(doc, wrap_cols, &d);
    return d;
  }
  // Lines [head, n - tail) are new; the old ones were [head, old_n - tail).
  const int64_t head = std::min({e.head, n, old_n});
  const int64_t tail = std::min({e.tail, n - head, old_n - head});
  const int64_t old_end = old_n - tail, new_end = n - tail;
  // Past the last line, the row range starts or ends at the end of the rows.
  const int64_t row_from = head < old_n ? d.line_rows[static_cast<size_t>(head)] : static_cast<int64_t>(d.rows.size());
  const int64_t row_to = old_end < old_n ? d.line_rows[static_cast<size_t>(old_end)] : static_cast<int64_t>(d.rows.size());
  std::vector<Code_Row> fresh;
  std::vector<int64_t> fresh_lines(static_cast<size_t>(new_end - head));
  // Entries are offset by row_from, so they come out absolute.
  emit(doc, head, new_end, wrap_cols, &fresh, fresh_lines.data(), row_from);
  const int64_t row_delta = static_cast<int64_t>(fresh.size()) - (row_to - row_from);
  const int64_t line_delta = n - old_n;
  // Rows.
  if (row_delta == 0) {
    // Same row count: overwritten in place with no shifting of the vector.
    std::copy(fresh.begin(), fresh.end(), d.rows.begin() + row_from);
  } else {
    d.rows.erase(d.rows.begin() + row_from, d.rows.begin() + row_to);
    d.rows.insert(d.rows.begin() + row_from, fresh.begin(), fresh.end());
  }
  if (line_delta != 0)
    for (size_t r = static_cast<size_t>(row_from) + fresh.size(); r < d.rows.size(); ++r) d.rows[r].line += line_delta;
  // Line entries.
  if (line_delta == 0) {
    std::copy(fresh_lines.begin(), fresh_lines.end(), d.line_rows.begin() + head);
  } else {
    d.line_rows.erase(d.line_rows.begin() + head, d.line_rows.begin() + old_end);
    d.line_rows.insert(d.line_rows.begin() + head, fresh_lines.begin(), fresh_lines.end());
  }
  if (row_delta != 0)
    for (size_t l = static_cast<size_t>(new_end); l < d.line_rows.size(); ++l) d.line_rows[l] += row_delta;
  // An empty table falls back to a full build, which keeps at least one row.
  if (d.rows.empty()) code_display_build(doc, wrap_cols, &d);
  d.version = doc->buffer.version;
  return d;
}

int64_t code_wrap_width() {
  if (!GlobalSettings.soft_wrap || GlobalCode.char_w <= 0) return 0;
  // Area width less the ruler, the text origin and two characters of margin: 900 - 50 - 10 - 16 =
  // 824 pixels at a char width of 8 gives 103 columns.
  const float w = GlobalCode.area_max.x - GlobalCode.ruler_w - GlobalCode.text_origin.x - 2 * GlobalCode.char_w;
  if (w <= 0) return 0;
  // Wrapping never goes narrower than 20 columns; 0 above means no wrap.
  return std::max<int64_t>(20, static_cast<int64_t>(w / GlobalCode.char_w));
}

const Code_Display& code_display(Code_Doc* doc) { return code_display_at(doc, code_wrap_width()); }

int64_t code_row_of(Code_Doc* doc, int64_t line, int64_t col) {
  const Code_Display& d = code_display(doc);
  if (d.line_rows.empty()) return 0;
  line = std::clamp<int64_t>(line, 0, static_cast<int64_t>(d.line_rows.size()) - 1);
  int64_t r = std::clamp<int64_t>(d.line_rows[static_cast<size_t>(line)], 0, static_cast<int64_t>(d.rows.size()) - 1);
  // A line hidden in a fold gets the fold's row as it is.
  if (d.rows[static_cast<size_t>(r)].line != line) return r;  // hidden in a fold
  // Among the line's rows, the last one starting at or before col, so a column on a break goes to
  // the later row.
  while (r + 1 < static_cast<int64_t>(d.rows.size()) && d.rows[static_cast<size_t>(r + 1)].line == line &&
         d.rows[static_cast<size_t>(r + 1)].start <= col)
    ++r;
  return r;
}

int64_t Code_ColumnWalk::at(int64_t pos) {
  pos = std::clamp<int64_t>(pos, 0, static_cast<int64_t>(text->size()));
  // Moving back restarts from where the previous answer's walk began when that lies before pos,
  // else from the line start.
  if (pos < byte) {
    // Back to where the previous answer started, or to the line start.
    if (pos >= mark_byte) byte = mark_byte, col = mark_col;
    else byte = 0, col = 0;
  }
  if (index_fits(index, tab)) {
    // Or on from the checkpoint before the position when that is nearer.
    const size_t k = checkpoint_before(*index, pos);
    if (index->bytes[k] > byte && index->bytes[k] <= pos) byte = index->bytes[k], col = index->cols[k];
  }
  // Remembered so that a later position between here and pos can start here rather than at byte 0;
  // ascending calls walk each byte once.
  mark_byte = byte, mark_col = col;
  while (byte < pos) {
    if (const size_t plain = plain_run(*text, static_cast<size_t>(byte), static_cast<size_t>(pos)); plain > 0) {
      col += static_cast<int64_t>(plain);
      byte += static_cast<int64_t>(plain);
      continue;
    }
    col = advance((*text)[static_cast<size_t>(byte)], col, tab);
    byte += char_len(*text, static_cast<size_t>(byte));
  }
  return col;
}

float code_row_x(const std::string& text, const Code_Row& row, int64_t col, const std::vector<Code_Inlay>* inlays,
                 const Code_ColumnIndex* index) {
  const int64_t tab = code_tab_width();
  const int64_t c = std::clamp<int64_t>(col, row.start, static_cast<int64_t>(text.size()));
  // Cells from the row's start plus its indent; an inlay at col itself counts, so the caret there
  // is drawn after the hint.
  int64_t x = row.indent + code_visual_col(text, c, tab, index) - code_visual_col(text, row.start, tab, index);
  if (inlays != nullptr)
    for (const Code_Inlay& in : *inlays)
      if (in.col >= row.start && in.col <= c) x += code_inlay_width(in);
  return static_cast<float>(x);
}

int64_t code_row_col(const std::string& text, const Code_Row& row, float x, const std::vector<Code_Inlay>* inlays,
                     const Code_ColumnIndex* index) {
  const int64_t tab = code_tab_width();
  const auto n = static_cast<int64_t>(text.size());
  // The last row of a line may reach its end; other rows stop before their last byte, whose end
  // belongs to the next row in code_row_of.
  const int64_t hi = row.end >= n ? n : std::max(row.start, row.end - 1);
  const int64_t d = std::max<int64_t>(0, static_cast<int64_t>(x) - row.indent);
  int64_t result = n;
  if (inlays == nullptr) {
    const int64_t target = code_visual_col(text, row.start, tab, index) + d;
    int64_t col = 0;
    size_t i = 0;
    if (index_fits(index, tab)) {
      // From the last checkpoint at or before the target column.
      const auto k = static_cast<size_t>(
          std::max<std::ptrdiff_t>(std::upper_bound(index->cols.begin(), index->cols.end(), target) - index->cols.begin() - 1, 0));
      if (index->bytes[k] <= n) i = static_cast<size_t>(index->bytes[k]), col = index->cols[k];
    }
    for (; i < text.size();) {
      const int len = char_len(text, i);
      const int64_t next = advance(text[i], col, tab);
      if (next > target) {
        // Rounds to the nearer edge: with a tab width of 4 and a tab at column 4 reaching 8,
        // target 5 gives the byte before the tab and target 7 the byte after.
        result = target - col > (next - col) / 2 ? static_cast<int64_t>(i) + len : static_cast<int64_t>(i);
        break;
      }
      col = next;
      i += static_cast<size_t>(len);
    }
  } else {
    int64_t w = 0, b = row.start;
    int64_t col = code_visual_col(text, row.start, tab);
    for (; b != hi && b < n;) {
      // A hint and the character after it count as one cell: its left
      // half places the caret before the character, its right half after.
      int64_t hint = 0;
      for (const Code_Inlay& in : *inlays)
        if (in.col == b) hint += code_inlay_width(in);
      const int len = char_len(text, static_cast<size_t>(b));
      const int64_t c = advance(text[static_cast<size_t>(b)], col, tab) - col;
      // Rounding as above over the merged cell: a 3-cell hint plus a one-column character is 4
      // cells, half being (3 + 1 + 1) / 2 = 2; d = w + 1 stays before, d = w + 2 goes after.
      if (d < w + (hint + c + 1) / 2) break;
      w += hint + c;
      col += c;
      b += len;
    }
    result = b;
  }
  return std::clamp(result, row.start, hi);
}

// Same rounding over the whole line from column 0, with no row, hints or index; columns past the
// end give the line length.
int64_t code_byte_col(const std::string& text, int64_t column) {
  const int64_t tab = code_tab_width();
  int64_t col = 0;
  for (size_t i = 0; i < text.size();) {
    const int len = char_len(text, i);
    const int64_t next = advance(text[i], col, tab);
    if (next > column) return column - col > (next - col) / 2 ? static_cast<int64_t>(i) + len : static_cast<int64_t>(i);
    col = next;
    i += static_cast<size_t>(len);
  }
  return static_cast<int64_t>(text.size());
}

Text_Pos code_pos_at(Code_Doc* doc, Code_Point point) {
  // Zero metrics become 1, so the divisions below stay defined.
  const float cw = GlobalCode.char_w > 0 ? GlobalCode.char_w : 1, lh = GlobalCode.line_h > 0 ? GlobalCode.line_h : 1;
  // floor of x + 0.5 rounds to the nearest cell edge.
  const float x = std::max(0.0f, std::floor((point.x - GlobalCode.text_origin.x) / cw + 0.5f));
  const Code_Display& d = code_display(doc);
  const float fy = (point.y - GlobalCode.text_origin.y) / lh;
  const int64_t r = std::clamp<int64_t>(fy < 0 ? 0 : static_cast<int64_t>(fy), 0, static_cast<int64_t>(d.rows.size()) - 1);
  const Code_Row& row = d.rows[static_cast<size_t>(r)];
  return {row.line,
          code_row_col(line_at(doc, row.line), row, x, inlays_of(doc, row.line), code_column_index(doc, row.line))};
}

Code_Point code_screen_pos(Code_Doc* doc, int64_t line, int64_t col) {
  // code_row_of refreshes the display, so doc->display is current when indexed below.
  const int64_t r = code_row_of(doc, line, col);
  const Code_Row& row = doc->display.rows[static_cast<size_t>(r)];
  const std::string& text = line_at(doc, row.line);
  float x;
  const Code_ColumnIndex* index = code_column_index(doc, row.line);
  if (row.line == line) x = code_row_x(text, row, col, inlays_of(doc, line), index);
  else x = static_cast<float>(code_visual_col(text, static_cast<int64_t>(text.size()), code_tab_width(), index));
  return {GlobalCode.text_origin.x + GlobalCode.char_w * x, GlobalCode.text_origin.y + GlobalCode.line_h * static_cast<float>(r)};
}

void code_display_move(Code_Doc* doc, Cursor* c, int64_t delta, bool extend) {
  const int64_t r = code_row_of(doc, c->line, c->col);
  const Code_Display& d = doc->display;
  const Code_Row& row = d.rows[static_cast<size_t>(r)];
  // The caret's x on its row, kept as the target on the row it moves to.
  const float x = code_row_x(line_at(doc, row.line), row, c->col, inlays_of(doc, row.line), code_column_index(doc, row.line));
  // Extending starts the anchor at the caret before it moves.
  if (extend && !c->has_selection) {
    c->anchor_line = c->line, c->anchor_col = c->col;
    c->has_selection = true;
  }
  const int64_t t = std::clamp<int64_t>(r + delta, 0, static_cast<int64_t>(d.rows.size()) - 1);
  if (t == r) {
    // Already at the first or last row: the caret goes to its line's start or end.
    c->col = delta < 0 ? 0 : static_cast<int64_t>(line_at(doc, c->line).size());
  } else {
    const Code_Row& to = d.rows[static_cast<size_t>(t)];
    c->line = to.line;
    c->col = code_row_col(line_at(doc, to.line), to, x, inlays_of(doc, to.line), code_column_index(doc, to.line));
  }
  if (!extend) c->has_selection = false;
}

void code_reanchor_folds(Code_Doc* doc) {
  // Runs once per buffer version, and only while folds exist.
  if (doc->folds.empty() || doc->buffer.version == doc->folds_version) return;
  doc->folds_version = doc->buffer.version;
  const int64_t n = static_cast<int64_t>(doc->buffer.lines.size());
  bool changed = false;
  // Walks from the back, so erasing entry k leaves the entries still to visit in place.
  for (size_t k = doc->folds.size(); k-- > 0;) {
    const int64_t at = doc->folds[k];
    const uint64_t hash = doc->fold_hashes.count(at) ? doc->fold_hashes[at] : 0;
    const auto matches = [&](int64_t l) {
      return l >= 0 && l < n && code_fold_hash(doc->buffer.lines[static_cast<size_t>(l)]) == hash &&
             code_foldable_at(doc, l) != nullptr;
    };
    if (matches(at)) continue;
    int64_t found = -1;
    // Searches up to 400 lines each way, nearer first, above before below at equal distance, for a
    // foldable line with the fold's stored hash.
    for (int64_t i = 1; i <= 400 && found < 0; ++i) {
      if (matches(at - i)) found = at - i;
      else if (matches(at + i)) found = at + i;
    }
    doc->fold_hashes.erase(at);
    changed = true;
    // With no match, or one that is already folded, the fold is dropped rather than doubled.
    if (found < 0 || std::find(doc->folds.begin(), doc->folds.end(), found) != doc->folds.end()) {
      doc->folds.erase(doc->folds.begin() + static_cast<std::ptrdiff_t>(k));
    } else {
      doc->folds[k] = found;
      doc->fold_hashes[found] = hash;
    }
  }
  // The new generation makes code_display_at rebuild its rows.
  if (changed) ++doc->fold_gen;
}

void Code_CmdToggleSoftWrap() {
  GlobalSettings.soft_wrap = !GlobalSettings.soft_wrap;
  Editor_SaveSettings();
  // Wrapping moves the caret's row, so it is brought into view again.
  if (Code_Doc* doc = Code_ActiveDoc()) doc->reveal_caret = true;
}
