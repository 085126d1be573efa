/*
 * Splits one line of source into typed tokens for syntax colouring, carrying one integer of state
 * from line to line: 1 when a block comment is still open at the line's end, otherwise 0, and the
 * caller passes it back in for the next line. The main loop picks a token kind from its first byte
 * (strings, comments, numbers, words looked up in the fixed tables, directives, attributes,
 * operators, punctuation). context_pass then revisits the plain identifiers and reclassifies them
 * from their neighbours. Token start and end are byte offsets into the line, end exclusive.
 */
#include "text_editor/syntax/engine_lang.h"

#include <algorithm>
#include <array>

namespace {

using namespace std::string_view_literals;

constexpr std::array KEYWORDS = {
    "package"sv,  "import"sv,    "foreign"sv,   "proc"sv,     "struct"sv,   "enum"sv,      "union"sv,
    "bit_set"sv,  "bit_field"sv, "map"sv,       "dynamic"sv,  "distinct"sv, "using"sv,     "defer"sv,
    "if"sv,       "else"sv,      "when"sv,      "for"sv,      "switch"sv,   "case"sv,      "fallthrough"sv,
    "return"sv,   "break"sv,     "continue"sv,  "in"sv,       "not_in"sv,   "do"sv,        "cast"sv,
    "transmute"sv, "auto_cast"sv, "or_else"sv,  "or_return"sv, "or_break"sv, "or_continue"sv, "const"sv,
    "context"sv,  "typeid"sv,
};
// The count checks fail the build when a table entry is added or removed without updating the
// count.
static_assert(KEYWORDS.size() == 37);

constexpr std::array TYPES = {
    "int"sv,      "i8"sv,      "i16"sv,     "i32"sv,     "i64"sv,     "i128"sv,         "uint"sv,
    "u8"sv,       "u16"sv,     "u32"sv,     "u64"sv,     "u128"sv,    "f16"sv,          "f32"sv,
    "f64"sv,      "bool"sv,    "b8"sv,      "b16"sv,     "b32"sv,     "b64"sv,          "string"sv,
    "cstring"sv,  "rune"sv,    "byte"sv,    "rawptr"sv,  "any"sv,     "uintptr"sv,      "quaternion64"sv,
    "quaternion128"sv, "quaternion256"sv, "complex32"sv, "complex64"sv, "complex128"sv,
};
static_assert(TYPES.size() == 33);

constexpr std::array CONSTANTS = {"nil"sv, "true"sv, "false"sv};

constexpr std::array BUILTIN_PROCS = {
    "len"sv,        "cap"sv,           "size_of"sv,          "align_of"sv,       "offset_of"sv,
    "type_of"sv,    "type_info_of"sv,  "typeid_of"sv,        "make"sv,           "new"sv,
    "free"sv,       "delete"sv,        "append"sv,           "clear"sv,          "resize"sv,
    "reserve"sv,    "copy"sv,          "min"sv,              "max"sv,            "abs"sv,
    "clamp"sv,      "swizzle"sv,       "complex"sv,          "real"sv,           "imag"sv,
    "conj"sv,       "assert"sv,        "panic"sv,            "unreachable"sv,    "inject_at"sv,
    "ordered_remove"sv, "unordered_remove"sv, "pop"sv,       "raw_data"sv,       "card"sv,
    "expand_values"sv, "soa_zip"sv,    "soa_unzip"sv,        "delete_key"sv,     "free_all"sv,
};
static_assert(BUILTIN_PROCS.size() == 40);

// Pairs are tried before single bytes, so ":=" is one Operator token; a longer run splits into a
// two-byte operator and the rest.
constexpr std::array TWO_BYTE_OPS = {"::"sv, ":="sv, "->"sv, "=="sv, "!="sv, "<="sv, ">="sv, "&&"sv, "||"sv,
                                     "+="sv, "-="sv, "*="sv, "/="sv, "%="sv, ".."sv, "<<"sv, ">>"sv};
static_assert(TWO_BYTE_OPS.size() == 17);

bool is_word_start(unsigned char c) { return is_ascii_letter(c) || c == '_'; }
bool is_word_rest(unsigned char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; }

// Bytes accepted after a leading digit: hex letters, underscore, dot and the base letters, so
// "0x1F", "1_000" and "1.5" are each one token.
bool is_number_byte(unsigned char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '_' || c == '.' || c == 'b' ||
         c == 'o' || c == 'x';
}

// Reclassifies plain identifiers from their neighbours.
void context_pass(std::string_view line, std::vector<Token>& tokens) {
  // Returns an empty view past the last token, so lookahead at the line's end compares unequal to
  // everything.
  auto text = [&](size_t k) -> std::string_view {
    if (k >= tokens.size()) return {};
    return line.substr(static_cast<size_t>(tokens[k].start), static_cast<size_t>(tokens[k].end - tokens[k].start));
  };
  bool attr_mode = false;
  int depth = 0;
  for (size_t i = 0; i < tokens.size(); i++) {
    Token& t = tokens[i];
    std::string_view word = text(i);
    if (attr_mode) {
      if (word == "(") depth++;
      else if (word == ")" && --depth <= 0) attr_mode = false;
      else if (t.kind == TokenKind::Identifier) t.kind = TokenKind::Attribute;
      continue;
    }
    if (t.kind == TokenKind::Attribute && word == "@" && text(i + 1) == "(") {
      attr_mode = true;
      depth = 0;
      continue;
    }
    if (t.kind != TokenKind::Identifier) continue;
    std::string_view next = text(i + 1), after = text(i + 2);
    int upper = 0, lower = 0;
    for (unsigned char c : word) {
      upper += c >= 'A' && c <= 'Z';
      lower += c >= 'a' && c <= 'z';
    }
    // The first matching rule wins. "Vec3" becomes Type by the last rule; "MAX_SIZE" becomes
    // Constant; in "x.y" y becomes Property; in "x = .Red" the token before "." is an operator, so
    // Red falls through to Type.
    if (next == "(") t.kind = TokenKind::Function;
    else if (next == "::" && (after == "proc" || after == "#force_inline" || after == "#force_no_inline"))
      t.kind = TokenKind::Function;
    else if (next == "::" && (after == "enum" || after == "union" || after == "struct" || after == "bit_set" ||
                              after == "distinct" || after == "bit_field"))
      t.kind = TokenKind::Type;
    else if (contains_word(BUILTIN_PROCS, word)) t.kind = TokenKind::Function;
    else if (i >= 2 && text(i - 1) == "." && tokens[i - 2].kind != TokenKind::Operator) t.kind = TokenKind::Property;
    else if (lower == 0 && upper >= 2) t.kind = TokenKind::Constant;
    else if (word.size() > 1 && word[0] >= 'A' && word[0] <= 'Z' &&
             std::any_of(word.begin() + 1, word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
      t.kind = TokenKind::Type;
  }
}

}  // namespace

int64_t tokenize_engine_line(std::string_view line, int64_t state, std::vector<Token>& tokens) {
  tokens.clear();
  const int64_t n = static_cast<int64_t>(line.size());
  auto at = [&](int64_t i) { return static_cast<unsigned char>(line[i]); };
  auto emit = [&](TokenKind kind, int64_t s, int64_t e) { tokens.push_back({kind, s, e}); };
  int64_t i = 0;
  int64_t out_state = 0;
  if (state == 1) {
    size_t close = line.find("*/");
    if (close == std::string_view::npos) {
      emit(TokenKind::Comment, 0, n);
      return 1;
    }
    i = static_cast<int64_t>(close) + 2;
    emit(TokenKind::Comment, 0, i);
  }
  while (i < n) {
    unsigned char c = at(i);
    if (c == ' ' || c == '\t') {
      i++;
      continue;
    }
    // Backslash skips the next byte except in backtick strings; an unclosed string ends at the
    // line's end and does not carry over to the next line.
    if (c == '"' || c == '\'' || c == '`') {
      int64_t j = i + 1;
      while (j < n && at(j) != c) j += (c != '`' && at(j) == '\\') ? 2 : 1;
      j = std::min(j + 1, n);
      emit(TokenKind::String, i, j);
      i = j;
      continue;
    }
    if (c == '/' && i + 1 < n && at(i + 1) == '*') {
      size_t close = line.find("*/", static_cast<size_t>(i + 2));
      if (close == std::string_view::npos) {
        emit(TokenKind::Comment, i, n);
        out_state = 1;
        break;
      }
      emit(TokenKind::Comment, i, static_cast<int64_t>(close) + 2);
      i = static_cast<int64_t>(close) + 2;
      continue;
    }
    if (c == '/' && i + 1 < n && at(i + 1) == '/') {
      emit(TokenKind::Comment, i, n);
      break;
    }
    // A number starts only at a digit, so ".5" becomes "." then "5".
    if (is_ascii_digit(c)) {
      int64_t j = i + 1;
      while (j < n && is_number_byte(at(j))) j++;
      emit(TokenKind::Number, i, j);
      i = j;
      continue;
    }
    // Words are ASCII only; a non-ASCII byte falls through to a one-byte Operator token.
    if (is_word_start(c)) {
      int64_t j = i + 1;
      while (j < n && is_word_rest(at(j))) j++;
      std::string_view word = line.substr(static_cast<size_t>(i), static_cast<size_t>(j - i));
      TokenKind kind = TokenKind::Identifier;
      if (contains_word(KEYWORDS, word)) kind = TokenKind::Keyword;
      else if (contains_word(TYPES, word)) kind = TokenKind::Type;
      else if (contains_word(CONSTANTS, word)) kind = TokenKind::Constant;
      emit(kind, i, j);
      i = j;
      continue;
    }
    // The sigil is part of the token, as in "#force_inline", which context_pass compares against.
    if ((c == '#' || c == '@') && i + 1 < n && is_word_start(at(i + 1))) {
      int64_t j = i + 2;
      while (j < n && is_word_rest(at(j))) j++;
      emit(c == '#' ? TokenKind::Directive : TokenKind::Attribute, i, j);
      i = j;
      continue;
    }
    // A bare "@", as before "(", becomes its own Attribute token, which context_pass uses to enter
    // attribute mode.
    if (c == '@') {
      emit(TokenKind::Attribute, i, i + 1);
      i++;
      continue;
    }
    // At the last byte substr yields one byte, so the size check keeps a single byte from
    // matching.
    std::string_view two = line.substr(static_cast<size_t>(i), 2);
    if (two.size() == 2 && contains_word(TWO_BYTE_OPS, two)) {
      emit(TokenKind::Operator, i, i + 2);
      i += 2;
      continue;
    }
    // Every other byte, a lone "#" included, is Punctuation when it is in this set and an Operator
    // otherwise.
    bool punct = std::string_view("(),;[]{}").find(static_cast<char>(c)) != std::string_view::npos;
    emit(punct ? TokenKind::Punctuation : TokenKind::Operator, i, i + 1);
    i++;
  }
  context_pass(line, tokens);
  return out_state;
}
