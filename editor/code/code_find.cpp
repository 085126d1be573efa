/*
 * Searches text lines for a query, literally or through the code_regex engine, and builds the text
 * that replaces one match. A Code_FindSearch is set up once per query and options, folding the
 * query for caseless literal search or compiling the expression. It is then stepped over the same
 * lines, each step resuming at next_ and charging its work against a budget. code_find_matches
 * runs one unbounded step, and code_replacement_text compiles the expression again to read its
 * groups.
 */
#include "editor/code/code_find.h"

#include <cstring>
#include <functional>

#include "editor/code/code_regex.h"

namespace {

bool word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The line's edges count as non-word, so "_" at [1,2) of "a_b" touches 'a' but "_" alone in "_"
// touches nothing.
bool touches_word(std::string_view line, size_t start, size_t end) {
  return (start > 0 && word_byte(static_cast<unsigned char>(line[start - 1]))) ||
         (end < line.size() && word_byte(static_cast<unsigned char>(line[end])));
}

// The query folded code point by code point.
std::vector<char32_t> folded_points(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < text.size();) {
    int len = 1;
    out.push_back(code_regex::fold(code_regex::decode_utf8(text, i, &len)));
    i += static_cast<size_t>(len);
  }
  return out;
}

// Whether the line's bytes at `at`, as many as the query has, equal the
// query under simple case folding.
bool folded_equal_at(std::string_view line, size_t at, size_t query_bytes, const std::vector<char32_t>& query) {
  // The window is exactly query_bytes long, so only text with the query's UTF-8 byte length can
  // match; decoding gets the line cut at the window's end and never reads past it.
  size_t i = at;
  for (char32_t q : query) {
    if (i >= at + query_bytes) return false;
    const unsigned char b = static_cast<unsigned char>(line[i]);
    if (b < 0x80 && q < 0x80) {  // the common case without a table look-up
      // An ASCII byte is lower-cased inline: 'Q' becomes 'q' and is compared with the folded query
      // point.
      if (static_cast<char32_t>(b >= 'A' && b <= 'Z' ? b + 32 : b) != q) return false;
      ++i;
      continue;
    }
    int len = 1;
    const char32_t c = code_regex::decode_utf8(line.substr(0, at + query_bytes), i, &len);
    if (code_regex::fold(c) != q) return false;
    i += static_cast<size_t>(len);
  }
  // False when window bytes remain after the last query point.
  return i == at + query_bytes;
}

// The literal matches of one line, appended to `out`; the bytes looked at.
uint64_t find_literal_line(std::string_view line, int64_t line_no, std::string_view query, Code_FindOptions options,
                           const std::vector<char32_t>& folded, Code_FindResult* out) {
  // The work returned is one unit per byte plus one for the line, even when the line is too short
  // to hold the query.
  if (line.size() < query.size()) return line.size() + 1;
  size_t j = 0;
  while (j + query.size() <= line.size()) {
    if (out->matches.size() >= CODE_FIND_CAP) break;
    size_t at = 0;
    if (options.match_case) {
      // With case, memmem jumps to the next exact hit from j; when there is none, the line is
      // done.
      const void* hit = memmem(line.data() + j, line.size() - j, query.data(), query.size());
      if (hit == nullptr) break;
      at = static_cast<size_t>(static_cast<const char*>(hit) - line.data());
    } else {
      at = j;
      if (!folded_equal_at(line, at, query.size(), folded)) {
        ++j;
        continue;
      }
    }
    if (options.whole_word && touches_word(line, at, at + query.size())) {
      // A hit rejected for touching a word resumes one byte later, so an overlapping candidate can
      // still match.
      j = at + 1;
      continue;
    }
    out->matches.push_back({line_no, static_cast<int64_t>(at), line_no, static_cast<int64_t>(at + query.size())});
    // Accepted hits resume after their end, so literal matches never overlap: "aa" in "aaaa" gives
    // columns 0 and 2.
    j = at + query.size();
  }
  return line.size() + 1;
}

}  // namespace

Code_FindSearch::Code_FindSearch(std::string_view query, Code_FindOptions options) : query_(query), options_(options) {
  if (!options.regex) {
    if (!options.match_case) folded_ = folded_points(query);
    return;
  }
  program_ = std::make_unique<code_regex::Program>();
  if (!code_regex::compile(query, !options.match_case, program_.get())) {
    invalid_ = true;
    return;
  }
  // Two slots hold only the whole match's span; the work limit bounds each line's search.
  searcher_ = std::make_unique<code_regex::Searcher>(*program_, 2);
  searcher_->set_work_limit(CODE_FIND_WORK_LIMIT);
}

Code_FindSearch::~Code_FindSearch() = default;

bool Code_FindSearch::step(const std::vector<std::string>& lines, uint64_t budget, Code_FindResult* out,
                           uint64_t* work) {
  uint64_t done = 0;
  if (work != nullptr) *work = 0;
  // An expression that does not compile reports the step finished at once; an empty query finishes
  // with no matches.
  if (invalid_) {
    out->invalid = true;
    return true;
  }
  if (query_.empty()) return true;
  std::string_view line;
  int64_t line_no = 0;
  // The callback reads line and line_no by reference, so it sees the line being searched; it drops
  // whole-word rejects and returns whether the list is still below the cap.
  const std::function<bool(size_t, size_t)> each = [&](size_t start, size_t end) {
    if (!options_.whole_word || !touches_word(line, start, end))
      out->matches.push_back({line_no, static_cast<int64_t>(start), line_no, static_cast<int64_t>(end)});
    return out->matches.size() < CODE_FIND_CAP;
  };
  while (next_ < lines.size() && out->matches.size() < CODE_FIND_CAP) {
    // The budget is checked before each line, so a step can overshoot it by one line's work. The
    // same lines must be passed to every step, since next_ indexes them.
    if (done >= budget) break;
    line = lines[next_];
    line_no = static_cast<int64_t>(next_);
    ++next_;
    if (searcher_ == nullptr) {
      done += find_literal_line(line, line_no, query_, options_, folded_, out);
      continue;
    }
    // Each line has its own work limit: a costly line is cut and the
    // search goes on with the next.
    searcher_->reset_work();
    searcher_->find_all(line, each);
    // A 160-byte line with 1000 regex work is charged 1000 + 10 + 1 = 1011.
    done += searcher_->work() + line.size() / 16 + 1;
    if (searcher_->cut()) {
      out->cut = true;
      ++out->cut_lines;
    }
  }
  if (work != nullptr) *work = done;
  return next_ >= lines.size() || out->matches.size() >= CODE_FIND_CAP;
}

Code_FindResult code_find_matches(const std::vector<std::string>& lines, std::string_view query,
                                  Code_FindOptions options) {
  Code_FindResult out;
  // An empty query returns before compiling, so an empty expression is never reported invalid.
  if (query.empty()) return out;
  Code_FindSearch search(query, options);
  search.step(lines, UINT64_MAX, &out);
  return out;
}

std::string code_replacement_text(std::string_view query, Code_FindOptions options, std::string_view matched,
                                  std::string_view replacement) {
  return code_replacement_text(query, options, matched, 0, matched.size(), replacement);
}

std::string code_replacement_text(std::string_view query, Code_FindOptions options, std::string_view line,
                                  size_t start, size_t end, std::string_view replacement) {
  if (!options.regex) return std::string(replacement);
  code_regex::Program program;
  if (!code_regex::compile(query, !options.match_case, &program)) return std::string(replacement);
  int slots[2 * (code_regex::MAX_GROUPS + 1)];
  const int count = 2 * (program.groups + 1);
  code_regex::Searcher searcher(program, count);
  searcher.set_work_limit(CODE_FIND_WORK_LIMIT);
  // Run from start, the expression must give exactly [start, end). Bad bounds, no match or another
  // span all fall back to the literal replacement.
  if (start > end || end > line.size() || !searcher.search_from(line, start, slots, count) ||
      slots[0] != static_cast<int>(start) || slots[1] != static_cast<int>(end))
    return std::string(replacement);
  std::string out;
  for (size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    // Only "$" followed by one digit is a reference. With query "(a)(b)" on "ab", "$2$1" gives
    // "ba" and "$9" gives nothing; a "$" before a non-digit is copied.
    if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] >= '0' && replacement[i + 1] <= '9') {
      const int group = replacement[++i] - '0';
      if (group <= program.groups && slots[2 * group] >= 0)
        out.append(line.substr(static_cast<size_t>(slots[2 * group]),
                               static_cast<size_t>(slots[2 * group + 1] - slots[2 * group])));
      continue;
    }
    out += c;
  }
  return out;
}
