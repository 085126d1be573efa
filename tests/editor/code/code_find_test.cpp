// The find matcher: literal and regex search over lines, case folding, whole
// words, the match cap, and replacement texts with group references. PCRE2
// is the reference for anchors.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "editor/code/code_find.h"
#include "editor/code/code_regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

std::vector<std::string> cols(const Code_FindResult& r) {
  std::vector<std::string> out;
  for (const Code_Match& m : r.matches)
    out.push_back(std::to_string(m.start_line) + ":" + std::to_string(m.start_col) + "-" + std::to_string(m.end_col));
  return out;
}

struct Find_Case {
  const char* name;
  std::vector<std::string> lines;
  const char* query;
  Code_FindOptions options;
  std::vector<std::string> want;
};

void PrintTo(const Find_Case& c, std::ostream* os) { *os << c.name; }

class FindMatches : public testing::TestWithParam<Find_Case> {};

TEST_P(FindMatches, GivesTheMatchesInTextOrder) {
  const Find_Case& c = GetParam();
  const Code_FindResult r = code_find_matches(c.lines, c.query, c.options);
  EXPECT_FALSE(r.invalid);
  EXPECT_EQ(cols(r), c.want);
}

constexpr Code_FindOptions LIT{false, false, false}, CASE{true, false, false}, WORD{true, true, false},
    RE{false, false, true}, RE_CASE{true, false, true}, RE_WORD{true, true, true};

INSTANTIATE_TEST_SUITE_P(
    Cases, FindMatches,
    testing::Values(
        Find_Case{"LiteralMatchesDoNotOverlap", {"aaaa"}, "aa", LIT, {"0:0-2", "0:2-4"}},
        Find_Case{"EmptyQueryFindsNothing", {"abc"}, "", LIT, {}},
        Find_Case{"LiteralOverSeveralLines", {"x a", "", "a a"}, "a", CASE, {"0:2-3", "2:0-1", "2:2-3"}},
        Find_Case{"CaseOffFoldsUnicode", {"xäb"}, "ÄB", LIT, {"0:1-4"}},
        Find_Case{"CaseOnKeepsCase", {"xäb"}, "ÄB", CASE, {}},
        Find_Case{"UnderscoreIsAWordCharacter", {"a_b a"}, "a", WORD, {"0:4-5"}},
        Find_Case{"MultiByteIsNotAWordCharacter", {"café"}, "caf", WORD, {"0:0-3"}},
        Find_Case{"EmptyRegexMatchesAtEveryOffset", {"abc"}, "x*", RE, {"0:0-0", "0:1-1", "0:2-2", "0:3-3"}},
        Find_Case{"RegexWordsAndDigits", {"a_1 bb_22 c_"}, "\\w+_\\d+", RE, {"0:0-3", "0:4-9"}},
        Find_Case{"RegexCaseOffFoldsUnicode", {"ÄB äb"}, "äb", RE, {"0:0-3", "0:4-7"}},
        Find_Case{"RegexCaseOffLiteralLetters", {"xAB_"}, "ab_", RE, {"0:1-4"}},
        Find_Case{"RegexRequiredByteAbsent", {"ab cd", "a_1"}, "\\w+_\\d+", RE, {"1:0-3"}},
        Find_Case{"RegexCaseOn", {"ÄB äb"}, "äb", RE_CASE, {"0:4-7"}},
        Find_Case{"RegexClassCaseOff", {"Q q"}, "[a-z]", RE, {"0:0-1", "0:2-3"}},
        Find_Case{"RegexWholeWordSkipsTouchingMatches", {"ab xab ab"}, "ab", RE_WORD, {"0:0-2", "0:7-9"}},
        Find_Case{"LazyQuantifierTakesTheShortest", {"<a><b>"}, "<.+?>", RE, {"0:0-3", "0:3-6"}},
        Find_Case{"GreedyQuantifierTakesTheLongest", {"<a><b>"}, "<.+>", RE, {"0:0-6"}},
        Find_Case{"AlternationIsLeftmostFirst", {"abc"}, "a|ab", RE, {"0:0-1"}},
        Find_Case{"CountedRepetition", {"aaaaaaa"}, "a{2,3}", RE, {"0:0-3", "0:3-6"}},
        Find_Case{"ExactCount", {"aaaaa"}, "a{2}", RE, {"0:0-2", "0:2-4"}},
        Find_Case{"BraceWithoutCountIsLiteral", {"a{x}"}, "a{x", RE, {"0:0-3"}},
        Find_Case{"NegatedClassAndEscapes", {"a1\tb"}, "[^a-z\\d]", RE, {"0:2-3"}},
        Find_Case{"DollarIsTheLineEnd", {"ab ab"}, "ab$", RE, {"0:3-5"}},
        Find_Case{"WordBoundary", {"cat concat"}, "\\bcat", RE, {"0:0-3"}},
        Find_Case{"NestedStarsDoNotHang", {std::string(5000, 'a')}, "(a*)*b", RE, {}},
        Find_Case{"NonCapturingGroup", {"abab"}, "(?:ab)+", RE, {"0:0-4"}},
        Find_Case{"EscapedSpecialCharacter", {"a.b axb"}, "a\\.b", RE, {"0:0-3"}}),
    [](const testing::TestParamInfo<Find_Case>& row) { return row.param.name; });

TEST(FindMatchesRegex, InvalidExpressionsGiveNoMatches) {
  for (const char* bad : {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "(ab", "ab)", "[ab", "*a", "a**", "[z-a]", "a{3,1}"}) {
    const Code_FindResult r = code_find_matches({"abcdefghij"}, bad, RE);
    EXPECT_TRUE(r.invalid) << bad;
    EXPECT_TRUE(r.matches.empty()) << bad;
  }
  // Nine groups still compile.
  EXPECT_FALSE(code_find_matches({"x"}, "(a)(b)(c)(d)(e)(f)(g)(h)(i)", RE).invalid);
  // A literal search never counts as invalid.
  EXPECT_FALSE(code_find_matches({"x"}, "(", LIT).invalid);
}

TEST(FindMatchesCap, StopsAtTenThousandMatches) {
  const std::vector<std::string> lines(30, std::string(1000, 'a'));
  EXPECT_EQ(code_find_matches(lines, "a", CASE).matches.size(), CODE_FIND_CAP);
  EXPECT_EQ(code_find_matches(lines, "a", RE).matches.size(), CODE_FIND_CAP);
}

TEST(FindReplacement, ExpandsGroupReferences) {
  struct Row {
    const char* query;
    Code_FindOptions options;
    const char* matched;
    const char* replacement;
    const char* want;
  };
  const Row rows[] = {
      {"(a)(b)", RE, "ab", "$2$1$3 $x$", "ba $x$"},
      {"(a)(b)", LIT, "ab", "$2$1", "$2$1"},    // literal mode copies the text
      {"(a", RE, "ab", "$1", "$1"},             // does not compile
      {"q", RE, "ab", "$0!", "$0!"},            // does not match the text alone
      {"a(x)?b", RE, "ab", "[$1]$0", "[]ab"},   // a group that took no part
  };
  for (const Row& r : rows)
    EXPECT_EQ(code_replacement_text(r.query, r.options, r.matched, r.replacement), r.want) << r.query;
}

TEST(FindRegexSearch, GivesGroupOffsets) {
  code_regex::Program p;
  ASSERT_TRUE(code_regex::compile("(\\w+)=(\\d+)", false, &p));
  int slots[6];
  ASSERT_TRUE(code_regex::search(p, "  key=42;", slots, 6));
  EXPECT_EQ(std::vector<int>(slots, slots + 6), (std::vector<int>{2, 8, 2, 5, 6, 8}));
}

// Every match of `pattern` in `line` by PCRE2, each search starting at the
// last match's end (one character further after an empty match).
std::vector<std::string> pcre2_matches(const char* pattern, const std::string& line) {
  int error = 0;
  PCRE2_SIZE error_at = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                                 PCRE2_UTF | PCRE2_DOLLAR_ENDONLY, &error, &error_at, nullptr);
  EXPECT_NE(re, nullptr) << pattern;
  std::vector<std::string> out;
  if (re == nullptr) return out;
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  size_t offset = 0;
  while (offset <= line.size() &&
         pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), offset, 0, md, nullptr) >= 0) {
    const PCRE2_SIZE* v = pcre2_get_ovector_pointer(md);
    out.push_back("0:" + std::to_string(v[0]) + "-" + std::to_string(v[1]));
    offset = v[1] == v[0] ? v[1] + 1 : v[1];
  }
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  return out;
}

TEST(FindMatchesRegex, AnchorsAgreeWithPcre2) {
  const std::pair<const char*, const char*> rows[] = {
      {"\\bend\\b", "  blend = end"},
      {"\\bend\\b", "end blend ender end"},
      {"\\Bend", "end blend"},
      {"end\\B", "end ender"},
      {"\\Ba\\B", "a bab aa baab"},
      {"d$", "dd d"},
      {"x?$", "ax"},
      {"$", "abc"},
      {"\\b", "ab cd"},
      {"\\B", "ab cd"},
      {"^", "abc"},
      {"^a", "aa"},
      {"\\b\\w", "  x y_z"},
      {"\\ba\\w*", "ba ab a"},
      {"(?:\\bq|z)", "aq q z"},
      {"a|\\bb", "cb b"},
      {"\\b[a-z]+\\b$", "one two"},
      {"\\w+\\b", "ab_1 c"},
      {"a\\b", "aa a"},
  };
  for (const auto& [pattern, line] : rows)
    EXPECT_EQ(cols(code_find_matches({line}, pattern, RE_CASE)), pcre2_matches(pattern, line))
        << pattern << " in \"" << line << "\"";
}

TEST(FindMatchesRegex, FindingEveryMatchIsLinearInTheLine) {
  // Each leftmost match of "\w*z|a" in a run of "a" is known only once the
  // "\w*z" branch has failed at the end of the line.
  const std::string line(16000, 'a');
  code_regex::Program p;
  ASSERT_TRUE(code_regex::compile("\\w*z|a", false, &p));
  code_regex::Searcher searcher(p, 2);
  size_t count = 0;
  searcher.find_all(line, [&](size_t start, size_t end) {
    EXPECT_EQ(end, start + 1);
    return ++count, true;
  });
  EXPECT_EQ(count, line.size());
  EXPECT_LT(searcher.steps(), 20 * line.size());
  EXPECT_EQ(code_find_matches({line}, "\\w*z|a", RE).matches.size(), CODE_FIND_CAP);
}

TEST(FindReplacement, SeesTheLineAroundTheMatch) {
  // "\Ba" matches the "a" of "ba" but not "a" taken alone.
  EXPECT_EQ(code_replacement_text("\\Ba", RE, "ba", 1, 2, "[$0]"), "[a]");
  EXPECT_EQ(code_replacement_text("(\\w)\\b", RE, "xy z", 1, 2, "<$1>"), "<y>");
  // A range the expression does not match there keeps the replacement as is.
  EXPECT_EQ(code_replacement_text("\\Ba", RE, "ba", 0, 1, "[$0]"), "[$0]");
}

}  // namespace

TEST(FindMatchesRegex, AnExpressionNearTheSizeLimitIsCutShort) {
  // About 18,000 instructions whose threads all stay alive over a long line:
  // unbounded, each search would step through hundreds of millions of them.
  std::string pattern;
  for (int i = 0; i < 6; ++i) pattern += "(?:a?){1000}";
  for (int i = 0; i < 6; ++i) pattern += "a{1000}";
  code_regex::Program p;
  ASSERT_TRUE(code_regex::compile(pattern, false, &p));
  EXPECT_GT(p.code.size(), 17000u);
  const std::vector<std::string> lines(4, std::string(20000, 'a'));
  const Code_FindResult r = code_find_matches(lines, pattern, RE);
  EXPECT_FALSE(r.invalid);
  EXPECT_TRUE(r.cut);
  // A small expression over the same text is not cut.
  EXPECT_FALSE(code_find_matches(lines, "a{3}", RE).cut);
}

TEST(FindMatchesRegex, TheWorkLimitBoundsEachLineNotTheWholeText) {
  // Many lines that each cost a little: together far past the limit of one
  // line, and the one matching line at the end is still found.
  const std::string pattern = "\\w+\\.\\w+ = \\w+\\.\\w+ or 99999";
  code_regex::Program p;
  ASSERT_TRUE(code_regex::compile(pattern, true, &p));
  code_regex::Searcher probe(p, 2);
  const std::string filler = "self.value_of_thing = other.field_name or 12345";
  probe.find_all(filler, [](size_t, size_t) { return true; });
  ASSERT_GT(probe.work(), 0u);
  const size_t count = static_cast<size_t>(50'000'000 / probe.work()) + 1;
  std::vector<std::string> lines(count, filler);
  lines.push_back("  self.speed = config.speed or 99999");
  const Code_FindResult r = code_find_matches(lines, pattern, RE);
  EXPECT_FALSE(r.cut);
  ASSERT_EQ(r.matches.size(), 1u);
  EXPECT_EQ(r.matches[0].start_line, static_cast<int64_t>(count));
  // A line the limit cuts is counted, and the lines after it are searched.
  std::string costly;
  for (int i = 0; i < 6; ++i) costly += "(?:a?){1000}";
  for (int i = 0; i < 6; ++i) costly += "a{1000}";
  const Code_FindResult c = code_find_matches({std::string(20000, 'a'), "hit", "b hit"}, "(?:" + costly + ")|hit", RE);
  EXPECT_TRUE(c.cut);
  EXPECT_EQ(c.cut_lines, 1);
  EXPECT_EQ(c.matches.size(), 2u);
}

TEST(FindMatchesRegex, ASlicedSearchGivesTheSameMatchesOverSeveralSteps) {
  std::vector<std::string> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back(i % 7 ? "local a = b" : "self.x = y.z or 1");
  for (const Code_FindOptions options : {RE, Code_FindOptions{}}) {
    const char* query = options.regex ? "\\w+\\.\\w+ or" : "self";
    const Code_FindResult whole = code_find_matches(lines, query, options);
    Code_FindSearch search(query, options);
    Code_FindResult sliced;
    int steps = 0;
    while (!search.step(lines, 2000, &sliced)) ++steps;
    EXPECT_GT(steps, 3);
    EXPECT_EQ(sliced.matches, whole.matches);
    EXPECT_EQ(whole.matches.size(), 429u);
  }
}
