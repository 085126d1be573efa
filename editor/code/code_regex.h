#pragma once
// The find bar's regular expressions: a small dialect compiled to a program
// that a Pike VM runs over UTF-8 code points. Every thread advances in lock
// step, so matching is linear in the text whatever the expression ("(a*)*b"
// cannot hang a frame) and there is no backtracking.
//
// The dialect: literals and backslash-escaped characters; "." (any code
// point); classes "[...]" with ranges and a leading "^"; \d \w \s and their
// negations \D \W \S (word characters are the ASCII letters, digits and "_");
// \t \n \r \f; the assertions \b \B "^" "$" (start and end of the searched
// text); "*" "+" "?" with lazy forms, counted repetition "{n}" "{n,}"
// "{n,m}"; "|"; capturing groups "(...)" (at most 9) and "(?:...)".

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace code_regex {

// The largest number of capturing groups; one more makes an expression
// invalid.
inline constexpr int MAX_GROUPS = 9;

enum class Op : uint8_t { Char, Any, Class, Split, Jmp, Save, Match, Begin, End, WordB, NotWordB };

struct Inst {
  Op op = Op::Match;
  int32_t x = 0;  // Char: the code point; Class: its index; Split/Jmp: targets; Save: slot
  int32_t y = 0;  // Split: the second (lower priority) target
};

// Sets a class can hold besides its ranges: the complements of \d, \w, \s.
enum : uint8_t { NOT_DIGIT = 1, NOT_WORD = 2, NOT_SPACE = 4 };

struct Class {
  std::vector<std::pair<char32_t, char32_t>> ranges;
  uint8_t complements = 0;
  bool negated = false;
  // Whether each ASCII code point is in the class (case folding included),
  // filled when the program is compiled.
  std::array<uint64_t, 2> ascii{};
};

struct Program {
  std::vector<Inst> code;
  std::vector<Class> classes;
  int groups = 0;  // capturing groups
  bool ignore_case = false;
  // The bytes a match can start with (every byte >= 0x80 counts as possible
  // when any non-ASCII start is); all set when a match can be empty.
  std::array<uint64_t, 4> first{};
  // An ASCII byte every match contains, or -1: a text without it is passed
  // over without running the program.
  int required = -1;
};

// Compiles `pattern`; false when it does not compile (syntax errors, more
// than MAX_GROUPS groups, a program grown too large by counted repetition).
bool compile(std::string_view pattern, bool ignore_case, Program* out);

// The leftmost match of `program` in `text`, taken as a text of its own (so
// "^" matches only at its start). `slots` gets 2 * (groups + 1) byte offsets
// into `text` (start and end of the match, then of each group; -1 for a
// group that took no part), or as many as `slot_count` asks, at least 2.
bool search(const Program& program, std::string_view text, int* slots, int slot_count);

class Vm;
// The same search run many times with one program (the lines of a document):
// keeps the thread lists between calls. The program must outlive it.
class Searcher {
 public:
  Searcher(const Program& program, int slot_count);
  ~Searcher();
  bool search(std::string_view text, int* slots, int slot_count);
  // The same from byte `start` on: "^" still means offset 0 and \b sees the
  // byte before `start`.
  bool search_from(std::string_view text, size_t start, int* slots, int slot_count);
  // Every match in `text` left to right: each search starts where the last
  // match ended (one code point further after an empty match). `each` gets
  // the byte range of the whole match and returns false to stop. Linear in
  // the text for a given program, whatever the expression.
  void find_all(std::string_view text, const std::function<bool(size_t start, size_t end)>& each);
  // Threads stepped so far (a measure of the work done).
  uint64_t steps() const;
  // Bounds the work of all searches from now on (threads stepped and
  // instructions entered to follow them): a search that reaches it stops
  // as if it found nothing, and cut() tells so from then on.
  void set_work_limit(uint64_t limit);
  bool cut() const;
  // The work done so far (threads stepped and instructions entered), and
  // a fresh start of it: the limit then bounds the searches that follow
  // on their own, and cut() is false again.
  uint64_t work() const;
  void reset_work();

 private:
  int width_;
  int required_;
  std::unique_ptr<Vm> vm_;
};

// Unicode simple case folding of one code point.
char32_t fold(char32_t c);

// Decodes one code point at `at`; an invalid or cut-off sequence gives
// U+FFFD for its first byte. Sets `length` to the bytes taken.
char32_t decode_utf8(std::string_view text, size_t at, int* length);

}  // namespace code_regex
