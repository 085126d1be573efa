#pragma once
// The matcher shared by the find bar, match highlighting, occurrence
// selection and the test driver: literal or regular-expression search over a
// document's lines, and the replacement text of one match.

#include <cstdint>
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
  bool cut = false;                 // regex mode only: the search stopped at CODE_FIND_WORK_LIMIT
};

inline constexpr size_t CODE_FIND_CAP = 10000;
// The regex work one search may do (threads stepped and instructions
// entered, see code_regex::Searcher): a fraction of a second whatever the
// expression and the text. The matches found before it are kept.
inline constexpr uint64_t CODE_FIND_WORK_LIMIT = 40'000'000;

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
