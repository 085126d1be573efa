/*
 * Filters the stored completion items against the word typed since completion began, orders and
 * de-duplicates them into visible_rows, and applies the chosen item to the buffer. The rows stay
 * usable only while filtered_generation equals generation, and code_accept_completion checks this
 * before reading them. Accepting a snippet item expands it with code_expand_snippet and inserts
 * the plain text. code_snippet_start then selects the first stop and stores the rest, which
 * Code_SnippetNext visits one per call. Only the first cursor is read or moved.
 */
#include "text_editor/lsp/completion_filter.h"

#include "text_editor/lsp/protocol.h"

#include <algorithm>
#include <unordered_map>

namespace {

// ASCII-only case folding: bytes outside A to Z, including every UTF-8 byte, compare exactly.
unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// True when prefix's characters appear in text in order, case-insensitively, with gaps allowed,
// each text byte matched greedily. Example: "gtv" against "getValue" matches g, t, then V, so j
// reaches 3. An empty prefix always matches.
bool is_subsequence(std::string_view prefix, std::string_view text) {
  size_t j = 0;
  for (size_t i = 0; i < text.size() && j < prefix.size(); i++)
    if (lower(static_cast<unsigned char>(text[i])) == lower(static_cast<unsigned char>(prefix[j]))) j++;
  return j == prefix.size();
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); i++)
    if (lower(static_cast<unsigned char>(text[i])) != lower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

// Items are matched and de-duplicated by filter_text, falling back to label when filter_text is
// empty.
std::string_view match_text(const Completion_Entry& e) { return e.filter_text.empty() ? e.label : e.filter_text; }

void call(const std::function<void()>& f) {
  if (f) f();
}

// Selects length bytes to the right of at on one line, anchor at the start and caret at the end;
// zero length leaves a bare caret.
void select_span(Cursor* c, Text_Pos at, int64_t length) {
  c->anchor_line = at.line;
  c->anchor_col = at.col;
  c->line = at.line;
  c->col = at.col + length;
  c->has_selection = length > 0;
}

// Selects from `from` to `to`, which can lie on a later line.
void select_range(Cursor* c, Text_Pos from, Text_Pos to) {
  c->anchor_line = from.line;
  c->anchor_col = from.col;
  c->line = to.line;
  c->col = to.col;
  c->has_selection = from != to;
}

// Converts a byte offset into inserted text to a buffer position, given where the text starts.
// Example: start {3,10}, text "a\nbc", offset 3: head "a\nb" has one break at index 1, giving {4,
// 3-1-1} = {4,1}; with no break the column is just shifted.
Text_Pos snippet_pos(Text_Pos start, std::string_view text, int64_t offset) {
  std::string_view head = text.substr(0, static_cast<size_t>(offset));
  int64_t breaks = std::count(head.begin(), head.end(), '\n');
  if (breaks == 0) return {start.line, start.col + offset};
  return {start.line + breaks, offset - static_cast<int64_t>(head.rfind('\n')) - 1};
}

}  // namespace

void code_refilter(Completion_State* st, const Buffer* b) {
  // Only the primary cursor counts; moving off the completion line or left of the word start
  // closes the popup and leaves visible_rows untouched.
  const Cursor& caret = b->cursors[0];
  if (caret.line != st->line || caret.col < st->word_start) {
    st->popup_open = false;
    return;
  }
  std::string_view line = b->lines[std::clamp<int64_t>(caret.line, 0, buffer_line_count(b) - 1)];
  // The prefix is the bytes from word_start up to the caret, cut at the line end; it is empty when
  // the caret sits at word_start.
  int64_t end = std::min<int64_t>(caret.col, static_cast<int64_t>(line.size()));
  std::string_view prefix =
      st->word_start < end ? line.substr(static_cast<size_t>(st->word_start), static_cast<size_t>(end - st->word_start))
                           : std::string_view();
  st->visible_rows.clear();
  // Records which generation these indices were built from, so completion_indices_valid can reject
  // them once items are replaced.
  st->filtered_generation = st->generation;

  // Where the first item with a given match text was placed: which list, and its index in that
  // list.
  struct Kept {
    bool prefix_match;
    size_t row;
  };
  std::vector<int> prefix_rows, other_rows;
  // Keys view the items' own strings, which this loop does not change.
  std::unordered_map<std::string_view, Kept> seen;
  for (size_t i = 0; i < st->items.size(); i++) {
    const Completion_Entry& item = st->items[i];
    std::string_view text = match_text(item);
    bool is_prefix = true;
    // With an empty prefix every item is kept and counts as a prefix match, so plain server order
    // results.
    if (!prefix.empty()) {
      if (!is_subsequence(prefix, text)) continue;
      is_prefix = starts_with_nocase(text, prefix);
    }
    auto found = seen.find(text);
    // A duplicate match text keeps the first item's slot but swaps in this item when the kept one
    // has no documentation and this one has.
    if (found != seen.end()) {
      std::vector<int>& rows = found->second.prefix_match ? prefix_rows : other_rows;
      int& kept = rows[found->second.row];
      if (st->items[kept].documentation.empty() && !item.documentation.empty()) kept = static_cast<int>(i);
      continue;
    }
    std::vector<int>& rows = is_prefix ? prefix_rows : other_rows;
    seen.emplace(text, Kept{is_prefix, rows.size()});
    rows.push_back(static_cast<int>(i));
  }
  // Display order: items whose match text starts with the prefix, then the other subsequence
  // matches, each group in server order.
  st->visible_rows = std::move(prefix_rows);
  st->visible_rows.insert(st->visible_rows.end(), other_rows.begin(), other_rows.end());

  // A lone item identical to what was typed, case included, offers nothing, so it is hidden unless
  // a reply is still awaited.
  if (st->visible_rows.size() == 1 && match_text(st->items[st->visible_rows[0]]) == prefix && !st->reply_awaited)
    st->visible_rows.clear();
  // The popup stays open while empty if a pending reply or retry may still refill it.
  if (st->visible_rows.empty() && !st->reply_awaited && !st->retry_pending) st->popup_open = false;
  // Keeps the selection within the new rows; with no rows it becomes 0.
  st->selected = std::clamp<int64_t>(st->selected, 0, std::max<int64_t>(static_cast<int64_t>(st->visible_rows.size()) - 1, 0));
}

bool completion_indices_valid(const Completion_State* st) {
  if (st->filtered_generation != st->generation) return false;
  return std::all_of(st->visible_rows.begin(), st->visible_rows.end(),
                     [&](int r) { return r >= 0 && static_cast<size_t>(r) < st->items.size(); });
}

void code_accept_completion(Completion_State* st, Snippet_State* snip, Buffer* b, const Completion_Services& svc) {
  // Does nothing unless the popup is open, the selected row exists and the rows belong to the
  // current items.
  if (!st->popup_open || st->selected < 0 || st->selected >= static_cast<int64_t>(st->visible_rows.size()) ||
      !completion_indices_valid(st))
    return;
  const Completion_Entry& item = st->items[st->visible_rows[st->selected]];
  Cursor& caret = b->cursors[0];
  Text_Pos at = buffer_clamp(b, {caret.line, caret.col});
  // The replaced span defaults to the typed word; a server edit range on the caret's line
  // overrides its start, converted from UTF-16 units to bytes and never past the caret.
  Text_Pos start{st->line, st->word_start};
  if (item.has_edit_range && item.edit_start_line == at.line) {
    int64_t col = tovek::lsp::code_byte_from_u16(b->lines[at.line], item.edit_start_character);
    start = {at.line, std::min(col, at.col)};
  }
  Snippet_Expansion exp;
  // insert_text wins over label; for snippets text is then repointed into exp.text.
  std::string_view text = item.insert_text.empty() ? std::string_view(item.label) : std::string_view(item.insert_text);
  if (item.snippet) {
    exp = code_expand_snippet(text);
    text = exp.text;
  }
  // The deletion and the insertion share one group.
  int64_t group = buffer_begin_group(b);
  if (start != at) buffer_delete_range(b, start, at, group);
  Text_Pos end = buffer_insert_text(b, start.line, start.col, text, group);
  Cursor& first = b->cursors[0];
  first.has_selection = false;
  first.line = end.line;
  first.col = end.col;
  // Stop positions are measured against the buffer's lines, so this must follow the insertion.
  if (!exp.stops.empty()) code_snippet_start(snip, b, start, text, exp.stops);
  st->popup_open = false;
  call(svc.reveal_caret);
  // Any '(' in the inserted text triggers a signature-help request.
  if (text.find('(') != std::string_view::npos) call(svc.request_signature_help);
}

// Converts snippet syntax to plain text plus tab stops: a backslash copies the next byte
// literally, ${N:text} keeps text (nested braces included, not expanded) as a stop of that length,
// and ${N} and $N make empty stops. Example: "foo(${1:x}, $2)$0" gives "foo(x, )" with stops
// {1,4,1}, {2,7,0}, {0,8,0}.
Snippet_Expansion code_expand_snippet(std::string_view s) {
  Snippet_Expansion out;
  size_t n = s.size();
  auto digits_end = [&](size_t from) {
    while (from < n && s[from] >= '0' && s[from] <= '9') from++;
    return from;
  };
  // Stop numbers past SNIPPET_MAX_STOP (any count of digits) all take that
  // number: they keep their order after the smaller ones.
  auto number = [&](size_t from, size_t to) {
    int64_t v = 0;
    for (size_t k = from; k < to; k++) v = std::min<int64_t>(v * 10 + (s[k] - '0'), SNIPPET_MAX_STOP);
    return v;
  };
  size_t i = 0;
  while (i < n) {
    char c = s[i];
    if (c == '\\') {
      if (i + 1 < n) {
        out.text.push_back(s[i + 1]);
        i += 2;
      } else {
        out.text.push_back(c);
        i++;
      }
      continue;
    }
    if (c == '$' && i + 1 < n && s[i + 1] == '{') {
      size_t d = digits_end(i + 2);
      int64_t num = number(i + 2, d);
      int64_t offset = static_cast<int64_t>(out.text.size());
      if (d < n && s[d] == ':') {
        size_t j = d + 1;
        int depth = 0;
        // Scans to the '}' at depth 0; an unclosed placeholder runs to the end of the input.
        while (j < n && !(s[j] == '}' && depth == 0)) {
          if (s[j] == '{') depth++;
          else if (s[j] == '}') depth--;
          j++;
        }
        out.text.append(s.substr(d + 1, j - d - 1));
        out.stops.push_back({num, offset, static_cast<int64_t>(j - d - 1)});
        i = std::min(n, j + 1);
      } else {
        // Without a colon, everything up to the next '}' is skipped; with no '}' the rest of the
        // input is dropped.
        size_t close = s.find('}', i + 2);
        out.stops.push_back({num, offset, 0});
        i = close == std::string_view::npos ? n : close + 1;
      }
      continue;
    }
    if (c == '$' && i + 1 < n && s[i + 1] >= '0' && s[i + 1] <= '9') {
      size_t d = digits_end(i + 1);
      out.stops.push_back({number(i + 1, d), static_cast<int64_t>(out.text.size()), 0});
      i = d;
      continue;
    }
    out.text.push_back(c);
    i++;
  }
  // Positive numbers ascending, zeros after them; the sort is stable, so equal numbers keep text
  // order.
  std::stable_sort(out.stops.begin(), out.stops.end(), [](const Tab_Stop& a, const Tab_Stop& z) {
    if ((a.number == 0) != (z.number == 0)) return z.number == 0;
    return a.number < z.number;
  });
  return out;
}

// Stops after the first are stored as line plus distance from that line's end, for both start and
// end; the first stop is selected at once.
void code_snippet_start(Snippet_State* snip, Buffer* b, Text_Pos start, std::string_view text,
                        const std::vector<Tab_Stop>& stops) {
  snip->stops.clear();
  snip->line = -1;
  if (stops.empty()) return;
  // Lines outside the buffer count as empty.
  const auto line_size = [&](int64_t line) {
    return line >= 0 && line < buffer_line_count(b) ? static_cast<int64_t>(b->lines[line].size()) : 0;
  };
  for (size_t k = 1; k < stops.size(); k++) {
    const Text_Pos p = snippet_pos(start, text, stops[k].offset);
    const Text_Pos e = snippet_pos(start, text, stops[k].offset + stops[k].length);
    snip->stops.push_back({p.line, line_size(p.line) - p.col, stops[k].length, e.line, line_size(e.line) - e.col});
  }
  // A placeholder can span lines: the selection ends where its text does.
  const Text_Pos p = snippet_pos(start, text, stops[0].offset);
  const Text_Pos e = snippet_pos(start, text, stops[0].offset + stops[0].length);
  // snip->line marks where the caret must be for the next Tab to continue the snippet.
  snip->line = e.line;
  select_range(&b->cursors[0], p, e);
}

// Selects the next stored stop and returns true. It continues only while there is exactly one
// cursor still on snip->line. Otherwise, or if the stop's line no longer exists, the remaining
// stops are dropped and it returns false.
bool Code_SnippetNext(Snippet_State* snip, Buffer* b, const Completion_Services& svc) {
  if (snip->stops.empty()) return false;
  if (b->cursors.size() == 1 && b->cursors[0].line == snip->line) {
    Snippet_Stop stop = snip->stops.front();
    snip->stops.erase(snip->stops.begin());
    if (stop.line >= 0 && stop.line < buffer_line_count(b)) {
      int64_t len = static_cast<int64_t>(b->lines[stop.line].size());
      // Turns the distance from the line end back into a column, clamped into the line. Example:
      // from_end 4 on a line now 20 bytes long gives column 16, however much was typed earlier on
      // that line.
      int64_t col = std::clamp<int64_t>(len - stop.from_end, 0, len);
      snip->line = stop.line;
      if (stop.end_line > stop.line && stop.end_line < buffer_line_count(b)) {
        const int64_t end_len = static_cast<int64_t>(b->lines[stop.end_line].size());
        snip->line = stop.end_line;
        select_range(&b->cursors[0], {stop.line, col},
                     {stop.end_line, std::clamp<int64_t>(end_len - stop.end_from_end, 0, end_len)});
      } else {
        // A single-line stop's length is capped at the bytes left on the line.
        select_span(&b->cursors[0], {stop.line, col}, std::min(stop.length, len - col));
      }
      call(svc.reveal_caret);
      return true;
    }
  }
  snip->stops.clear();
  snip->line = -1;
  return false;
}
