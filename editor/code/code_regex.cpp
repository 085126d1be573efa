/*
 * Compiles a small regular-expression dialect into an instruction program and runs it with a
 * thread-list VM that keeps leftmost-first priority and capture slots. compile() parses the
 * pattern into a Node tree with Parser and takes from the tree a literal byte that every match
 * must contain. It then emits instructions through Emitter between Save 0 and Save 1/Match,
 * precomputes each class's ASCII bitmap and finds the set of bytes that can start a match.
 * Searcher wraps a Vm built from one Program; search and find_all clear any liveness table first,
 * and find_all builds one with prune_dead once its runs overshoot their matches by more than the
 * text's length. The Vm's work counters add up across runs until reset_work, and set_work_limit
 * bounds them.
 */
#include "editor/code/code_regex.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace code_regex {

namespace {

// Counted repetition copies its operand; a program past this size does not
// compile.
constexpr size_t MAX_PROGRAM = 20000;
// Largest bound accepted in {n} or {n,m}; quantified rejects anything above it, which together
// with MAX_PROGRAM limits how many copies counted repetition can emit.
constexpr int MAX_COUNT = 1000;
// Marks an unbounded maximum (from *, + or {n,}); every comparison with max tests for it first.
constexpr int INF = -1;

// ASCII-only word test on raw bytes; \b and \B use it, so every UTF-8 lead or continuation byte
// counts as a non-word byte.
bool word_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// Code-point tests behind the complemented classes \D, \W and \S; word_cp is ASCII-only, so every
// non-ASCII code point falls in \W.
bool space_cp(char32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool digit_cp(char32_t c) { return c >= '0' && c <= '9'; }
bool word_cp(char32_t c) { return c < 128 && word_byte(static_cast<unsigned char>(c)); }

// Parse-tree node. Char uses c, ClassRef and Group use index, and Repeat uses min, max (INF for no
// upper bound) and lazy. Concat and Alt hold any number of kids, while Group and Repeat hold
// exactly one.
struct Node {
  enum Kind { Empty, Char, Any, ClassRef, Begin, End, WordB, NotWordB, Concat, Alt, Group, Repeat } kind = Empty;
  char32_t c = 0;
  int index = -1;  // ClassRef: class index; Group: capture number or -1
  int min = 0, max = 0;
  bool lazy = false;
  std::vector<std::unique_ptr<Node>> kids;
};
using NodeP = std::unique_ptr<Node>;

NodeP make(Node::Kind kind) {
  auto n = std::make_unique<Node>();
  n->kind = kind;
  return n;
}

// Recursive-descent parser: alternation calls concat, which calls atom and wraps each atom with
// quantified. Any error sets ok to false and the callers unwind. Classes are appended to
// out->classes and captures counted in out->groups as they are met, so out is partly filled even
// when the parse fails.
class Parser {
 public:
  Parser(std::string_view p, Program* prog) : s(p), out(prog) {}

  NodeP parse() {
    NodeP n = alternation();
    if (!ok || pos < s.size()) return nullptr;  // a stray ")"
    return n;
  }

 private:
  std::string_view s;
  size_t pos = 0;
  // Open-parenthesis nesting. At depth 0 a ')' is an error and '#' starts a comment; inside a
  // group a ')' ends the concat and '#' is a literal character.
  int depth = 0;
  bool ok = true;
  Program* out;

  bool at_end() const { return pos >= s.size(); }
  // Consumes one UTF-8 code point; malformed input comes back as U+FFFD and advances by one byte.
  char32_t next_cp() {
    int len = 1;
    const char32_t c = decode_utf8(s, pos, &len);
    pos += static_cast<size_t>(len);
    return c;
  }

  // A lone branch is returned without an Alt wrapper. Otherwise each '|' adds one concat, so "a|"
  // ends with an empty Concat branch that matches the empty string.
  NodeP alternation() {
    NodeP first = concat();
    if (at_end() || s[pos] != '|') return first;
    NodeP alt = make(Node::Alt);
    alt->kids.push_back(std::move(first));
    while (ok && !at_end() && s[pos] == '|') {
      ++pos;
      alt->kids.push_back(concat());
    }
    return alt;
  }

  // Stops before '|', before a ')' inside a group (atom checks and consumes it), or at the end. An
  // empty result is a Concat with no kids, which emits nothing.
  NodeP concat() {
    NodeP seq = make(Node::Concat);
    while (ok && !at_end() && s[pos] != '|' && !(s[pos] == ')' && depth > 0)) {
      if (s[pos] == ')') {  // unbalanced
        ok = false;
        break;
      }
      if (s[pos] == '#' && depth == 0) {  // a comment to the end
        pos = s.size();
        break;
      }
      NodeP atom_node = atom();
      if (!ok) break;
      seq->kids.push_back(quantified(std::move(atom_node)));
    }
    return seq;
  }

  // Clamps at 100000 so a long run of digits cannot overflow; any such value is above MAX_COUNT
  // and is rejected later. Returns false when no digit was read.
  bool read_number(int* value) {
    const size_t start = pos;
    long v = 0;
    while (!at_end() && s[pos] >= '0' && s[pos] <= '9') {
      v = v * 10 + (s[pos] - '0');
      if (v > 100000) v = 100000;
      ++pos;
    }
    *value = static_cast<int>(v);
    return pos > start;
  }

  // "{n}", "{n,}" or "{n,m}" at pos; false (pos unchanged) for anything else.
  bool counted(int* min, int* max) {
    const size_t save = pos;
    ++pos;
    // With pos restored, quantified stops and atom reads the '{' as a literal, so "a{,3}" and
    // "a{x}" match their text literally.
    if (!read_number(min)) return pos = save, false;
    *max = *min;
    if (!at_end() && s[pos] == ',') {
      ++pos;
      // "{n,}" has no digits after the comma, so max becomes INF.
      if (!read_number(max)) *max = INF;
    }
    if (at_end() || s[pos] != '}') return pos = save, false;
    ++pos;
    return true;
  }

  // Wraps the operand in at most one Repeat, so a second quantifier ("a*+", "a{2}{3}") fails the
  // parse. A '?' right after a quantifier is taken as the lazy flag, so "a*?" is a lazy star
  // rather than a doubled quantifier.
  NodeP quantified(NodeP operand) {
    bool quantified_once = false;
    while (ok && !at_end()) {
      int min = 0, max = 0;
      const char q = s[pos];
      if (q == '*') min = 0, max = INF, ++pos;
      else if (q == '+') min = 1, max = INF, ++pos;
      else if (q == '?') min = 0, max = 1, ++pos;
      else if (q == '{') {
        if (!counted(&min, &max)) break;
        // Example: "a{3,2}" and "a{1001}" fail here, while "a{2,}" passes with max INF.
        if ((max != INF && max < min) || min > MAX_COUNT || max > MAX_COUNT) {
          ok = false;
          break;
        }
      } else {
        break;
      }
      if (quantified_once) {  // "a**": nothing to repeat
        ok = false;
        break;
      }
      quantified_once = true;
      NodeP rep = make(Node::Repeat);
      rep->min = min;
      rep->max = max;
      if (!at_end() && s[pos] == '?') rep->lazy = true, ++pos;
      rep->kids.push_back(std::move(operand));
      operand = std::move(rep);
    }
    return operand;
  }

  NodeP char_node(char32_t c) {
    NodeP n = make(Node::Char);
    n->c = c;
    return n;
  }

  // The class itself lives in out->classes and the node keeps only its index, which becomes the
  // Class instruction's operand.
  NodeP class_node(Class cls) {
    NodeP n = make(Node::ClassRef);
    n->index = static_cast<int>(out->classes.size());
    out->classes.push_back(std::move(cls));
    return n;
  }

  // \d, \w and \s add ASCII ranges. Their complements cannot be written as ranges, so they set a
  // flag that class_has tests against the whole code point.
  static void add_builtin(Class* cls, char kind) {
    switch (kind) {
      case 'd': cls->ranges.push_back({'0', '9'}); break;
      case 'w':
        cls->ranges.push_back({'a', 'z'});
        cls->ranges.push_back({'A', 'Z'});
        cls->ranges.push_back({'0', '9'});
        cls->ranges.push_back({'_', '_'});
        break;
      case 's':
        for (char32_t c : {U' ', U'\t', U'\n', U'\f', U'\r'}) cls->ranges.push_back({c, c});
        break;
      case 'D': cls->complements |= NOT_DIGIT; break;
      case 'W': cls->complements |= NOT_WORD; break;
      case 'S': cls->complements |= NOT_SPACE; break;
      default: break;
    }
  }

  static bool is_builtin(char c) {
    return c == 'd' || c == 'w' || c == 's' || c == 'D' || c == 'W' || c == 'S';
  }
  // Maps \t, \n, \r and \f; every other escaped character stands for itself, so "\." and "\\" are
  // literals.
  static char32_t escaped_char(char32_t c) {
    switch (c) {
      case 't': return '\t';
      case 'n': return '\n';
      case 'r': return '\r';
      case 'f': return '\f';
      default: return c;
    }
  }

  // Reads one atom at pos. The caller has already checked that pos is in range and is not at '|'
  // or a closing ')' inside a group.
  NodeP atom() {
    const char c = s[pos];
    if (c == '(') {
      ++pos;
      int group = -1;
      // "(?:" opens a non-capturing group with index -1. Other groups are numbered by the order of
      // their '(', starting at 1, and MAX_GROUPS caps how many there can be.
      if (s.substr(pos, 2) == "?:") {
        pos += 2;
      } else {
        if (out->groups >= MAX_GROUPS) {
          ok = false;
          return nullptr;
        }
        group = ++out->groups;
      }
      ++depth;
      NodeP inner = alternation();
      --depth;
      // The alternation inside the group returns at a ')' or at the end of the pattern; reaching
      // the end means the group was never closed.
      if (!ok || at_end() || s[pos] != ')') {
        ok = false;
        return nullptr;
      }
      ++pos;
      NodeP g = make(Node::Group);
      g->index = group;
      g->kids.push_back(std::move(inner));
      return g;
    }
    if (c == '[') return bracket();
    if (c == '*' || c == '+' || c == '?') {  // nothing to repeat
      ok = false;
      return nullptr;
    }
    if (c == '.') return ++pos, make(Node::Any);
    if (c == '^') return ++pos, make(Node::Begin);
    if (c == '$') return ++pos, make(Node::End);
    if (c == '\\') {
      ++pos;
      if (at_end()) {
        ok = false;
        return nullptr;
      }
      const char e = s[pos];
      if (is_builtin(e)) {
        ++pos;
        Class cls;
        add_builtin(&cls, e);
        return class_node(std::move(cls));
      }
      if (e == 'b') return ++pos, make(Node::WordB);
      if (e == 'B') return ++pos, make(Node::NotWordB);
      return char_node(escaped_char(next_cp()));
    }
    return char_node(next_cp());
  }

  // A ']' right after '[' or '[^' is a literal member, so "[]a]" holds ']' and 'a'. Each member is
  // a code point, an escape, a builtin class merged into the same Class, or a range lo-hi. A '-'
  // directly before ']' is literal.
  NodeP bracket() {
    ++pos;  // "["
    Class cls;
    if (!at_end() && s[pos] == '^') cls.negated = true, ++pos;
    bool first = true;
    while (true) {
      if (at_end()) {
        ok = false;
        return nullptr;
      }
      if (s[pos] == ']' && !first) {
        ++pos;
        break;
      }
      first = false;
      char32_t lo = 0;
      if (s[pos] == '\\') {
        ++pos;
        if (at_end()) {
          ok = false;
          return nullptr;
        }
        if (is_builtin(s[pos])) {
          add_builtin(&cls, s[pos++]);
          continue;
        }
        lo = escaped_char(next_cp());
      } else {
        lo = next_cp();
      }
      char32_t hi = lo;
      if (pos + 1 < s.size() && s[pos] == '-' && s[pos + 1] != ']') {
        ++pos;
        if (s[pos] == '\\') {
          ++pos;
          // A builtin class cannot end a range, so "[a-\d]" fails. In "[\d-z]" the \d is added
          // first, and then '-' and 'z' are read as plain members.
          if (at_end() || is_builtin(s[pos])) {
            ok = false;
            return nullptr;
          }
          hi = escaped_char(next_cp());
        } else {
          hi = next_cp();
        }
        // Reversed ranges such as "[z-a]" fail the parse.
        if (hi < lo) {
          ok = false;
          return nullptr;
        }
      }
      cls.ranges.push_back({lo, hi});
    }
    return class_node(std::move(cls));
  }
};

// A byte that every match of `n` contains (an ASCII literal that is on every
// path, matched exactly), or -1.
int required_byte(const Node& n, bool ignore_case) {
  // Under ignore_case an ASCII letter has several spellings, so it yields no byte. A Concat takes
  // the first kid that has one, a Repeat counts only when min >= 1, and Alt and all other kinds
  // give -1. Example: "(ab)+c" gives 'a'.
  switch (n.kind) {
    case Node::Char:
      if (n.c < 128 && !(ignore_case && ((n.c >= 'a' && n.c <= 'z') || (n.c >= 'A' && n.c <= 'Z'))))
        return static_cast<int>(n.c);
      return -1;
    case Node::Concat:
      for (const NodeP& k : n.kids)
        if (const int b = required_byte(*k, ignore_case); b >= 0) return b;
      return -1;
    case Node::Group: return required_byte(*n.kids[0], ignore_case);
    case Node::Repeat: return n.min >= 1 ? required_byte(*n.kids[0], ignore_case) : -1;
    default: return -1;
  }
}

// Appends instructions to prog->code in tree order. Split and Jmp operands are absolute indexes,
// so jumps to code not yet emitted are patched once here() reaches their target. ok turns false
// when the program passes MAX_PROGRAM; this is checked on entry to each node, and after that emit
// does nothing.
class Emitter {
 public:
  explicit Emitter(Program* p) : prog(p) {}
  bool ok = true;

  void emit(const Node& n) {
    if (!ok) return;
    if (prog->code.size() > MAX_PROGRAM) {
      ok = false;
      return;
    }
    switch (n.kind) {
      case Node::Empty: break;
      // Under ignore_case the literal is stored folded, and consumes compares it with the folded
      // input character.
      case Node::Char: put({Op::Char, static_cast<int32_t>(prog->ignore_case ? fold(n.c) : n.c), 0}); break;
      case Node::Any: put({Op::Any, 0, 0}); break;
      case Node::ClassRef: put({Op::Class, n.index, 0}); break;
      case Node::Begin: put({Op::Begin, 0, 0}); break;
      case Node::End: put({Op::End, 0, 0}); break;
      case Node::WordB: put({Op::WordB, 0, 0}); break;
      case Node::NotWordB: put({Op::NotWordB, 0, 0}); break;
      case Node::Concat:
        for (const NodeP& k : n.kids) emit(*k);
        break;
      case Node::Group:
        // Group n writes slots 2n and 2n+1. Group 0 is the Save 0/Save 1 pair that compile places
        // around the whole program.
        if (n.index >= 0) put({Op::Save, 2 * n.index, 0});
        emit(*n.kids[0]);
        if (n.index >= 0) put({Op::Save, 2 * n.index + 1, 0});
        break;
      // Every branch but the last gets a Split whose preferred x is the branch and whose y is the
      // next Split. It also gets a Jmp past the end, which is patched after the last branch.
      // Example for "a|b", offsets from the Alt's start: 0 Split 1,3; 1 Char a; 2 Jmp 4; 3 Char b.
      case Node::Alt: {
        std::vector<size_t> jumps;
        for (size_t i = 0; i < n.kids.size(); ++i) {
          if (i + 1 < n.kids.size()) {
            const size_t split = put({Op::Split, 0, 0});
            prog->code[split].x = here();
            emit(*n.kids[i]);
            jumps.push_back(put({Op::Jmp, 0, 0}));
            prog->code[split].y = here();
          } else {
            emit(*n.kids[i]);
          }
        }
        for (size_t j : jumps) prog->code[j].x = here();
        break;
      }
      case Node::Repeat: repeat(n); break;
    }
  }

 private:
  Program* prog;
  int32_t here() const { return static_cast<int32_t>(prog->code.size()); }
  size_t put(Inst i) {
    prog->code.push_back(i);
    return prog->code.size() - 1;
  }
  // A split whose preferred branch comes next; lazy swaps the preference.
  void branch(size_t split, int32_t body, int32_t out, bool lazy) {
    prog->code[split].x = lazy ? out : body;
    prog->code[split].y = lazy ? body : out;
  }

  // Copies the body min times. For no upper bound it then emits a loop: a Split to the body or
  // out, the body, and a Jmp back to the Split. Otherwise it emits max-min optional copies, each
  // behind a Split that skips to the end. Example: "a{1,3}" emits Char a, Split, Char a, Split,
  // Char a, and both Splits exit past the last copy.
  void repeat(const Node& n) {
    const Node& body = *n.kids[0];
    // Each copy re-emits the body, so a group inside it saves into the same slots every time and
    // the last copy passed sets the positions.
    for (int i = 0; i < n.min && ok; ++i) emit(body);
    if (n.max == INF) {
      const int32_t loop = here();
      const size_t split = put({Op::Split, 0, 0});
      emit(body);
      put({Op::Jmp, loop, 0});
      branch(split, static_cast<int32_t>(split) + 1, here(), n.lazy);
      return;
    }
    std::vector<size_t> splits;
    for (int i = n.min; i < n.max && ok; ++i) {
      splits.push_back(put({Op::Split, 0, 0}));
      emit(body);
    }
    for (size_t sp : splits) branch(sp, static_cast<int32_t>(sp) + 1, here(), n.lazy);
  }
};

// Tests a code point against the class's ranges and complement flags, ignoring negated and the
// ASCII bitmap. compile uses it to build that bitmap, and class_matches uses it for code points
// from 128 up.
bool class_has(const Class& cls, char32_t c) {
  for (const auto& [lo, hi] : cls.ranges)
    if (c >= lo && c <= hi) return true;
  if ((cls.complements & NOT_DIGIT) && !digit_cp(c)) return true;
  if ((cls.complements & NOT_WORD) && !word_cp(c)) return true;
  if ((cls.complements & NOT_SPACE) && !space_cp(c)) return true;
  return false;
}

bool class_matches(const Class& cls, char32_t c, bool ignore_case) {
  // ASCII input goes through the bitmap that compile built, which already includes case folding
  // and negation.
  if (c < 128) return (cls.ascii[c >> 6] >> (c & 63)) & 1;
  bool in = class_has(cls, c);
  // For other code points under ignore_case, the folded, lowercase and uppercase forms are each
  // tried, so a class written in one case matches the other.
  if (!in && ignore_case) {
    in = class_has(cls, fold(c)) || class_has(cls, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)))) ||
         class_has(cls, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
  }
  return in != cls.negated;
}

// The threads of one step: their program counters in priority order and
// their capture slots, `width` per thread.
struct Thread_List {
  std::vector<int32_t> pcs;
  // Holds pcs.size() * width ints; thread k's slots start at k * width.
  std::vector<int> caps;
  void clear() {
    pcs.clear();
    caps.clear();
  }
};

}  // namespace

// Runs a Program over text one code point per step, keeping each step's threads in priority order
// in a and b. mark and gen admit each pc to a list at most once per step. The constructor also
// builds what prune_dead needs: the free-move edges grouped by target (preds, with pred_start as
// offsets) and the lists of consuming and Match instructions.
class Vm {
 public:
  Vm(const Program& p, int w) : prog(p), width(w), mark(p.code.size(), 0) {
    // A match can start at the text's end only when it can be empty, which
    // leaves every byte in the first set.
    first_byte_at_end = std::all_of(p.first.begin(), p.first.end(), [](uint64_t v) { return v == ~uint64_t{0}; });
    // Words per liveness row: one bit per instruction, rounded up to a multiple of 64.
    row_words = (p.code.size() + 63) / 64;
    for (size_t pc = 0; pc < p.code.size(); ++pc) {
      const Inst& in = p.code[pc];
      const auto edge = [&](int32_t to) { preds.push_back({to, static_cast<int32_t>(pc), in.op}); };
      switch (in.op) {
        case Op::Jmp: edge(in.x); break;
        case Op::Split:
          edge(in.x);
          edge(in.y);
          break;
        case Op::Save:
        case Op::Begin:
        case Op::End:
        case Op::WordB:
        case Op::NotWordB: edge(static_cast<int32_t>(pc) + 1); break;
        case Op::Char:
        case Op::Any:
        case Op::Class: consuming.push_back(static_cast<int32_t>(pc)); break;
        case Op::Match: matches.push_back(static_cast<int32_t>(pc)); break;
      }
    }
    // After the sort and the prefix sums below, preds[pred_start[t]] up to preds[pred_start[t+1]]
    // are exactly the edges with to == t.
    std::sort(preds.begin(), preds.end(), [](const Edge& l, const Edge& r) { return l.to < r.to; });
    pred_start.assign(p.code.size() + 1, 0);
    for (const Edge& e : preds) ++pred_start[static_cast<size_t>(e.to) + 1];
    for (size_t i = 1; i < pred_start.size(); ++i) pred_start[i] += pred_start[i - 1];
  }

  // The leftmost-first match starting at or after byte `start` of `subject`
  // (assertions see the whole subject). `stopped` gets the offset where the
  // run ended, which can lie past the match's end.
  bool run(std::string_view subject, size_t start, int* result, size_t* stopped) {
    text = subject;
    a.clear();
    b.clear();
    Thread_List* now = &a;
    Thread_List* next = &b;
    std::vector<int> caps(static_cast<size_t>(width), -1);
    bool matched = false;
    size_t pos = start;
    // Raising gen makes every pc's mark stale, so each pc may join a list again.
    ++gen;
    while (true) {
      // Until some thread has matched, a fresh thread at pc 0 is added at every position, after
      // the threads already running. This gives it the lowest priority, so earlier starts win.
      if (!matched) {
        if (now->pcs.empty()) {
          // Nothing alive: jump to the next byte a match can start with.
          while (pos < text.size() && !first_byte(static_cast<unsigned char>(text[pos]))) ++pos;
          // At the end of the text the loop stops, unless the program can match empty, which
          // first_byte_at_end reports.
          if (pos == text.size() && !first_byte_at_end) break;
        }
        std::fill(caps.begin(), caps.end(), -1);
        add(now, 0, caps.data(), pos);
      }
      if (now->pcs.empty()) {
        // An assertion can fail where the first byte fits ("\bend" inside
        // "blend"): a later start can still match.
        if (matched || pos >= text.size()) break;
        int len = 1;
        decode_utf8(text, pos, &len);
        pos += static_cast<size_t>(len);
        // Raising gen lets the fresh start thread at the new position pass the marks left by the
        // failed start.
        ++gen;
        continue;
      }
      int len = 0;
      const bool more = pos < text.size();
      const char32_t c = more ? decode_utf8(text, pos, &len) : 0;
      const char32_t folded = more && prog.ignore_case ? fold(c) : c;
      next->clear();
      ++gen;
      // steps counts the threads stepped, and together with closures from add it is checked
      // against limit before any thread moves. A cut run reports no match, even if it had already
      // found one.
      steps += now->pcs.size();
      if (steps + closures > limit) {
        cut = true;
        matched = false;
        break;
      }
      for (size_t k = 0; k < now->pcs.size(); ++k) {
        const Inst& in = prog.code[static_cast<size_t>(now->pcs[k])];
        int* tcaps = &now->caps[k * static_cast<size_t>(width)];
        if (in.op == Op::Match) {
          std::copy(tcaps, tcaps + width, result);
          // The first Match in list order wins. Threads ahead of it have already moved into next
          // and keep running, so a higher-priority, longer match can still overwrite result in a
          // later step.
          matched = true;
          break;  // threads of lower priority are cut
        }
        // A consuming thread moves to pc+1 at the next position, and add copies its slots into
        // next.
        if (more && consumes(in, c, folded)) add(next, now->pcs[k] + 1, tcaps, pos + static_cast<size_t>(len));
      }
      std::swap(now, next);
      // At the end of the text this step only looked for a Match; pos is left at the end.
      if (!more) break;
      pos += static_cast<size_t>(len);
    }
    *stopped = pos;
    return matched;
  }

  // Works out, for every offset from `from` to the end of `subject`, which
  // program counters can still reach a match there; later runs over the same
  // subject drop the threads that cannot. One backward pass, linear in the
  // text. False (and no pruning) when the table would be too large.
  bool prune_dead(std::string_view subject, size_t from) {
    live.clear();
    // One row per offset from `from` to subject.size() inclusive, since a thread can still sit at
    // the end.
    const size_t rows = subject.size() - from + 1;
    if (row_words == 0 || rows > MAX_LIVE_WORDS / row_words) return false;
    text = subject;
    live_from = from;
    live.assign(rows * row_words, 0);
    std::vector<int32_t> work;
    // Walks backward over offsets. Row i starts with every Match pc, plus each consuming pc whose
    // successor is live after this code point. It is then closed over the free-move edges in
    // reverse: a predecessor becomes live when its edge's assertion holds at i.
    for (size_t i = subject.size() + 1; i-- > from;) {
      uint64_t* row = &live[(i - from) * row_words];
      const auto set = [&](int32_t pc) {
        uint64_t& w = row[static_cast<size_t>(pc) >> 6];
        const uint64_t bit = uint64_t{1} << (pc & 63);
        if (w & bit) return;
        w |= bit;
        work.push_back(pc);
      };
      for (int32_t pc : matches) set(pc);
      if (i < subject.size()) {
        int len = 1;
        const char32_t c = decode_utf8(subject, i, &len);
        const char32_t folded = prog.ignore_case ? fold(c) : c;
        // This row, for the offset after this code point, is already filled because the pass runs
        // from the end.
        const uint64_t* after = &live[(i + static_cast<size_t>(len) - from) * row_words];
        for (int32_t pc : consuming) {
          const size_t to = static_cast<size_t>(pc) + 1;
          if (((after[to >> 6] >> (to & 63)) & 1) && consumes(prog.code[static_cast<size_t>(pc)], c, folded)) set(pc);
        }
      }
      while (!work.empty()) {
        const int32_t to = work.back();
        work.pop_back();
        for (size_t e = pred_start[static_cast<size_t>(to)]; e < pred_start[static_cast<size_t>(to) + 1]; ++e)
          if (assertion_holds(preds[e].op, i)) set(preds[e].from);
      }
    }
    return true;
  }

  // With live empty, dead() reports nothing as dead, so later runs are not pruned.
  void forget_dead() { live.clear(); }

  // Threads stepped, summed over every run until reset_work.
  uint64_t steps = 0;
  // Instructions entered while following the threads' free moves.
  uint64_t closures = 0;
  // The work (steps and closures) allowed; a run that would go past it
  // stops without a match and sets `cut`.
  uint64_t limit = UINT64_MAX;
  bool cut = false;

 private:
  // The liveness table's limit in 64-bit words (16 MiB).
  static constexpr size_t MAX_LIVE_WORDS = size_t{2} << 20;
  struct Edge {
    int32_t to, from;
    Op op;
  };

  const Program& prog;
  std::string_view text;
  int width;
  // Per pc, the gen at which it last joined a list; a value equal to the current gen means it was
  // already added this step.
  std::vector<uint32_t> mark;
  uint32_t gen = 0;
  Thread_List a, b;
  bool first_byte_at_end = true;
  // Epsilon edges by target, the consuming and the final instructions.
  std::vector<Edge> preds;
  std::vector<size_t> pred_start;
  std::vector<int32_t> consuming, matches;
  // Bit pc of row i - live_from: a match is reachable from pc at offset i.
  std::vector<uint64_t> live;
  size_t live_from = 0, row_words = 0;

  bool first_byte(unsigned char byte) const { return (prog.first[byte >> 6] >> (byte & 63)) & 1; }

  bool word_at(size_t i) const { return i < text.size() && word_byte(static_cast<unsigned char>(text[i])); }

  bool assertion_holds(Op op, size_t pos) const {
    switch (op) {
      case Op::Begin: return pos == 0;
      case Op::End: return pos == text.size();
      case Op::WordB:
      case Op::NotWordB: return ((pos > 0 && word_at(pos - 1)) != word_at(pos)) == (op == Op::WordB);
      default: return true;
    }
  }

  bool consumes(const Inst& in, char32_t c, char32_t folded) const {
    switch (in.op) {
      case Op::Char: return static_cast<char32_t>(in.x) == folded;
      case Op::Any: return true;
      case Op::Class: return class_matches(prog.classes[static_cast<size_t>(in.x)], c, prog.ignore_case);
      default: return false;
    }
  }

  // Offsets before live_from lie outside the table and count as live.
  bool dead(int32_t pc, size_t pos) const {
    if (live.empty() || pos < live_from) return false;
    const size_t at = static_cast<size_t>(pc);
    return !((live[(pos - live_from) * row_words + (at >> 6)] >> (at & 63)) & 1);
  }

  // Follows free moves from pc depth-first, taking Split's x before y, so list order is thread
  // priority. Save writes pos into the shared caps buffer and restores the old value after the
  // recursion. Each thread that reaches a consuming or Match instruction thus gets its own copy of
  // the slots as they stood on its path; Save slots at or past width are skipped.
  void add(Thread_List* list, int32_t pc, int* caps, size_t pos) {
    const size_t at = static_cast<size_t>(pc);
    if (mark[at] == gen) return;
    mark[at] = gen;
    ++closures;
    // The mark is set before the liveness test, so a dead pc is not tried again this step.
    if (dead(pc, pos)) return;
    const Inst& in = prog.code[at];
    switch (in.op) {
      case Op::Jmp: add(list, in.x, caps, pos); return;
      case Op::Split:
        add(list, in.x, caps, pos);
        add(list, in.y, caps, pos);
        return;
      case Op::Save:
        if (in.x < width) {
          const int old = caps[in.x];
          caps[in.x] = static_cast<int>(pos);
          add(list, pc + 1, caps, pos);
          caps[in.x] = old;
        } else {
          add(list, pc + 1, caps, pos);
        }
        return;
      case Op::Begin:
      case Op::End:
      case Op::WordB:
      case Op::NotWordB:
        if (assertion_holds(in.op, pos)) add(list, pc + 1, caps, pos);
        return;
      default:
        list->pcs.push_back(pc);
        list->caps.insert(list->caps.end(), caps, caps + width);
        return;
    }
  }
};

namespace {

void set_byte(std::array<uint64_t, 4>* set, unsigned b) { (*set)[b >> 6] |= uint64_t{1} << (b & 63); }

// The bytes that can start a match: the consuming instructions reached from
// the start without consuming anything (assertions are passed through).
void fill_first_bytes(Program* p) {
  std::array<uint64_t, 4>& set = p->first;
  set = {};
  std::vector<char> seen(p->code.size(), 0);
  std::vector<int32_t> stack{0};
  // Sets every byte from 0x80 up: non-ASCII code points are not tracked per byte, so any such byte
  // may start a match.
  const auto high = [&] {
    for (unsigned b = 0x80; b < 256; ++b) set_byte(&set, b);
  };
  while (!stack.empty()) {
    const int32_t pc = stack.back();
    stack.pop_back();
    if (seen[static_cast<size_t>(pc)]) continue;
    seen[static_cast<size_t>(pc)] = 1;
    const Inst& in = p->code[static_cast<size_t>(pc)];
    switch (in.op) {
      case Op::Jmp: stack.push_back(in.x); break;
      case Op::Split:
        stack.push_back(in.x);
        stack.push_back(in.y);
        break;
      case Op::Save:
      case Op::Begin:
      case Op::End:
      case Op::WordB:
      case Op::NotWordB: stack.push_back(pc + 1); break;
      case Op::Char: {
        const auto c = static_cast<char32_t>(in.x);
        if (c < 128 && !p->ignore_case) {
          set_byte(&set, c);
        } else if (c < 128) {
          // Under ignore_case, every ASCII k whose fold equals the stored folded c is allowed, so
          // both 'a' and 'A' are set for a stored 'a'.
          for (char32_t k = 0; k < 128; ++k)
            if (fold(k) == c) set_byte(&set, k);
          high();  // a non-ASCII character can fold to an ASCII one
        } else {
          high();
        }
        break;
      }
      case Op::Class: {
        const Class& cls = p->classes[static_cast<size_t>(in.x)];
        for (unsigned b = 0; b < 128; ++b)
          if ((cls.ascii[b >> 6] >> (b & 63)) & 1) set_byte(&set, b);
        high();
        break;
      }
      case Op::Any:
      case Op::Match:
        // Any and Match (an empty match) can start anywhere, so every byte is set and the walk
        // stops; Vm then also treats the end of the text as a possible start.
        set.fill(~uint64_t{0});
        return;
    }
  }
}

}  // namespace

// Simple case folding of one code point through ICU's u_foldCase with the default option.
char32_t fold(char32_t c) { return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT)); }

// Decodes one UTF-8 sequence at `at`, which must be in range. An invalid lead, a missing or bad
// continuation, an overlong form, a surrogate or a value past U+10FFFF yields U+FFFD with length
// 1, so callers always advance. Example: bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9, length 2.
char32_t decode_utf8(std::string_view text, size_t at, int* length) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(at);
  *length = 1;
  if (b0 < 0x80) return b0;
  int need = 0;
  char32_t c = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) need = 1, c = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) need = 2, c = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) need = 3, c = b0 & 0x07, min = 0x10000;
  else return 0xFFFD;
  // The last continuation byte, at at + need, must lie inside text.
  if (at + static_cast<size_t>(need) >= text.size()) return 0xFFFD;
  for (int i = 1; i <= need; ++i) {
    const unsigned char b = byte(at + static_cast<size_t>(i));
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  *length = need + 1;
  return c;
}

// Returns false on a parse error or when the program grows past MAX_PROGRAM. out is reset first,
// so it never keeps a previous program's contents.
bool compile(std::string_view pattern, bool ignore_case, Program* out) {
  *out = Program{};
  out->ignore_case = ignore_case;
  Parser parser(pattern, out);
  NodeP root = parser.parse();
  if (!root) return false;
  // Taken from the tree, because the emitted code no longer shows which literals lie on every
  // path.
  out->required = required_byte(*root, ignore_case);
  // The whole match is group 0.
  out->code.push_back({Op::Save, 0, 0});
  Emitter emitter(out);
  emitter.emit(*root);
  if (!emitter.ok || out->code.size() > MAX_PROGRAM) return false;
  out->code.push_back({Op::Save, 1, 0});
  out->code.push_back({Op::Match, 0, 0});
  // The bitmap includes case folding and negation, so class_matches needs only one bit test for
  // ASCII input.
  for (Class& cls : out->classes) {
    cls.ascii = {};
    for (char32_t c = 0; c < 128; ++c) {
      bool in = class_has(cls, c);
      if (!in && ignore_case)
        in = class_has(cls, fold(c)) || class_has(cls, static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)))) ||
             class_has(cls, static_cast<char32_t>(u_toupper(static_cast<UChar32>(c))));
      if (in != cls.negated) cls.ascii[c >> 6] |= uint64_t{1} << (c & 63);
    }
  }
  fill_first_bytes(out);
  return true;
}

// width_ is the number of capture slots kept: what the caller asked for, capped at the pattern's
// 2*(groups+1) and never below 2, so the whole match is always recorded. Example: two groups with
// slot_count 10 give 6.
Searcher::Searcher(const Program& program, int slot_count)
    : width_(std::max(2, std::min(slot_count, 2 * (program.groups + 1)))),
      required_(program.required),
      vm_(std::make_unique<Vm>(program, width_)) {}
Searcher::~Searcher() = default;

bool Searcher::search(std::string_view text, int* slots, int slot_count) {
  vm_->forget_dead();
  return search_from(text, 0, slots, slot_count);
}

bool Searcher::search_from(std::string_view text, size_t start, int* slots, int slot_count) {
  if (start > text.size()) return false;
  // Text lacking the required byte cannot match, so this single scan skips running the VM.
  if (required_ >= 0 && std::memchr(text.data() + start, required_, text.size() - start) == nullptr) return false;
  int result[2 * (MAX_GROUPS + 1)];
  std::fill(result, result + width_, -1);
  size_t stopped = 0;
  if (!vm_->run(text, start, result, &stopped)) return false;
  // Any slots the caller asked for beyond width_ are set to -1.
  for (int i = 0; i < slot_count; ++i) slots[i] = i < width_ ? result[i] : -1;
  return true;
}

// Reports successive non-overlapping matches, from the start of the text, to each. It stops when
// each returns false or when no match is left.
void Searcher::find_all(std::string_view text, const std::function<bool(size_t, size_t)>& each) {
  vm_->forget_dead();
  int result[2 * (MAX_GROUPS + 1)];
  size_t offset = 0, overrun = 0;
  bool pruned = false;
  while (offset <= text.size()) {
    if (required_ >= 0 && std::memchr(text.data() + offset, required_, text.size() - offset) == nullptr) break;
    std::fill(result, result + width_, -1);
    size_t stopped = 0;
    if (!vm_->run(text, offset, result, &stopped)) break;
    const auto start = static_cast<size_t>(result[0]), end = static_cast<size_t>(result[1]);
    if (!each(start, end)) break;
    offset = end;
    // An empty match moves the next search on by one code point, so "x*" over "ab" reports empty
    // matches at 0, 1 and 2 instead of looping.
    if (end == start) {
      if (end >= text.size()) break;
      int len = 1;
      decode_utf8(text, end, &len);
      offset = end + static_cast<size_t>(len);
    }
    // Runs that go on past their match ("\w*z|a" over "aaaa") would make the
    // whole walk quadratic; once they have cost more than one pass over the
    // text, threads that can no longer match are dropped for the rest of it.
    overrun += stopped > end ? stopped - end : 0;
    // While no table is in use, overrun keeps counting. If prune_dead declines because the table
    // would be too large, it is tried again once overrun grows past the limit a second time.
    if (!pruned && overrun > text.size() + 64) pruned = vm_->prune_dead(text, offset), overrun = 0;
  }
  // The table belongs to this text, so it is dropped before returning.
  vm_->forget_dead();
}

uint64_t Searcher::steps() const { return vm_->steps; }

void Searcher::set_work_limit(uint64_t limit) { vm_->limit = limit; }

bool Searcher::cut() const { return vm_->cut; }

// The figure that the work limit is checked against.
uint64_t Searcher::work() const { return vm_->steps + vm_->closures; }

// Clears the counters and cut, which add up across runs; the limit is left as it was.
void Searcher::reset_work() {
  vm_->steps = 0;
  vm_->closures = 0;
  vm_->cut = false;
}

// One-off search through a Searcher built for this call, so no counters or table carry over.
bool search(const Program& program, std::string_view text, int* slots, int slot_count) {
  return Searcher(program, slot_count).search(text, slots, slot_count);
}

}  // namespace code_regex
