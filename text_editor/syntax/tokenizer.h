#pragma once
// Line tokens for syntax colouring. A line tokenizer takes one line's bytes
// and the state at the end of the previous line (0 for the first) and
// returns the line's tokens and the state at its end.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

enum class TokenKind : int64_t {
  Default = 0,
  Keyword = 1,
  Identifier = 2,
  Builtin = 3,
  Type = 4,
  String = 5,
  Number = 6,
  Comment = 7,
  Operator = 8,
  Punctuation = 9,
  Function = 10,
  Constant = 11,
  Property = 12,
  Directive = 13,
  Attribute = 14,
};

struct Token {
  TokenKind kind = TokenKind::Default;
  int64_t start = 0;  // byte offset of the first byte in the line
  int64_t end = 0;    // byte offset just past the last byte
};

// Clears `tokens`, fills it with the line's tokens in ascending order and
// returns the state at the end of the line. The vector is the caller's
// scratch space and may be reused between calls.
using Line_Tokenizer = int64_t (*)(std::string_view line, int64_t state, std::vector<Token>& tokens);

constexpr bool is_ascii_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Asked after each token a resumed tokenizing makes whether to stop there.
struct Token_Sync {
  bool (*stop)(Token_Sync* self, const Token& last);
};

// What lets a long line's tokens be remade from a point inside it.
struct Line_Resume {
  // Whether tokens[k].start (k > 0), or the line's start (k == 0), is a
  // point where tokenizing can begin again and give the tokens from there
  // on, when only bytes from `limit` on may differ from the line that gave
  // `tokens`.
  bool (*restart_at)(std::string_view line, std::span<const Token> tokens, size_t k, int64_t limit);
  // Appends the tokens of `line` from `from` (0: the line's start entered
  // in `state`; else a restart point) and returns the state at the line's
  // end, or -1 when `sync` stopped it.
  int64_t (*resume)(std::string_view line, int64_t state, int64_t from, std::vector<Token>& tokens, Token_Sync* sync);
};

inline bool contains_word(std::span<const std::string_view> table, std::string_view word) {
  return std::find(table.begin(), table.end(), word) != table.end();
}
