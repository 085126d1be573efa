#pragma once
// The matcher shared by the find bar, match highlighting, occurrence
// selection and the test driver: literal or regular-expression search over a
// document's lines, and the replacement text of one match.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One match; it never spans a line break (start_line == end_line), the end is
// exclusive, columns are bytes.
struct Code_Match {
  int64_t start_line = 0, start_col = 0;
  int64_t end_line = 0, end_col = 0;
  friend bool operator==(const Code_Match&, const Code_Match&) = default;
};

struct Code_FindOptions {
  bool match_case = false;
  bool whole_word = false;
  bool regex = false;
};

struct Code_FindResult {
  std::vector<Code_Match> matches;  // in text order, at most CODE_FIND_CAP
  bool invalid = false;             // regex mode only: the expression does not compile
  bool cut = false;                 // regex mode only: a line's search stopped at CODE_FIND_WORK_LIMIT
  int64_t cut_lines = 0;            // how many lines were cut so
};

inline constexpr size_t CODE_FIND_CAP = 10000;
// The regex work the search of one line may do (threads stepped and
// instructions entered, see code_regex::Searcher): a few frames' time
// whatever the expression and the line. A line that reaches it keeps the
// matches found before it and the search goes on with the next line.
inline constexpr uint64_t CODE_FIND_WORK_LIMIT = 4'000'000;
// The work a search does in one frame when it runs over several frames
// (about a few milliseconds): regex work as above, one unit per byte for
// plain text.
inline constexpr uint64_t CODE_FIND_FRAME_WORK = 400'000;

namespace code_regex {
struct Program;
class Searcher;
}  // namespace code_regex

// A search done in slices: each step searches whole lines from where the
// last one stopped until its work budget is spent (at least one line).
class Code_FindSearch {
 public:
  Code_FindSearch(std::string_view query, Code_FindOptions options);
  ~Code_FindSearch();
  Code_FindSearch(const Code_FindSearch&) = delete;
  Code_FindSearch& operator=(const Code_FindSearch&) = delete;
  // Adds the matches of the next lines to `out`; true once every line has
  // been searched (or the match cap reached, or the expression does not
  // compile). Gives the work done in `*work` when asked.
  bool step(const std::vector<std::string>& lines, uint64_t budget, Code_FindResult* out, uint64_t* work = nullptr);
  // The first line not searched yet.
  size_t next_line() const { return next_; }

 private:
  std::string query_;
  Code_FindOptions options_;
  std::vector<char32_t> folded_;
  std::unique_ptr<code_regex::Program> program_;
  std::unique_ptr<code_regex::Searcher> searcher_;
  bool invalid_ = false;
  size_t next_ = 0;
};

// Searches every line. Literal matches never overlap; regex matches are the
// leftmost match from the last match's end on (one code point further after
// an empty match), with "^", "$" and \b seeing the whole line. With whole_word a match touching a word
// character (ASCII letter, digit, "_") on either side is dropped. Without
// match_case texts compare under Unicode simple case folding.
Code_FindResult code_find_matches(const std::vector<std::string>& lines, std::string_view query,
                                  Code_FindOptions options);

// The text that replaces `matched`: `replacement` as it is in literal mode, or
// when the query does not compile or does not match `matched` alone; else
// "$d" gives group d ("$0" the whole match, nothing for a group the
// expression lacks) and every other character is copied.
std::string code_replacement_text(std::string_view query, Code_FindOptions options, std::string_view matched,
                                  std::string_view replacement);
// The same for the match at bytes [start, end) of `line`: the expression runs
// over the whole line, so anchors and \b see the text around the match.
std::string code_replacement_text(std::string_view query, Code_FindOptions options, std::string_view line,
                                  size_t start, size_t end, std::string_view replacement);
