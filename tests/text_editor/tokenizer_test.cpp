/*
 * Tests the Lua and engine-language tokenizers one line at a time, passing in the state carried
 * over from the line before. run() calls a Line_Tokenizer, checks that its tokens come in order
 * and stay inside the line, and turns each token into its kind plus the text it covers. check()
 * runs a table of cases through run() and compares both the tokens and the returned state. Rows
 * that form a multi-line construct pass one row's state_out as the next row's state_in, so the
 * order of rows matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "text_editor/syntax/engine_lang.h"
#include "text_editor/syntax/lua_lang.h"

namespace {

using K = TokenKind;

// A token as a kind plus its own copy of the text; the defaulted equality lets EXPECT_EQ compare
// whole vectors of them.
struct Tok {
  K kind;
  std::string text;
  friend bool operator==(const Tok&, const Tok&) = default;
};

// Lets gtest print a failing token as its numeric kind followed by the quoted text.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
  return os << static_cast<int>(t.kind) << ":'" << t.text << "'";
}

// The tokenizer's return value is written to state_out as the state for the next line; the tokens
// are then copied out as text.
std::vector<Tok> run(Line_Tokenizer f, std::string_view line, int64_t state_in, int64_t* state_out) {
  std::vector<Token> tokens;
  *state_out = f(line, state_in, tokens);
  std::vector<Tok> out;
  int64_t last = 0;
  for (const Token& t : tokens) {
    // Each start is checked only against the previous token's end, so gaps for skipped blanks pass
    // but overlapping or backward tokens fail.
    EXPECT_GE(t.start, last);
    EXPECT_LE(t.end, static_cast<int64_t>(line.size()));
    last = t.end;
    // Token ends are exclusive: the text is the end minus start bytes from start.
    out.push_back({t.kind, std::string(line.substr(t.start, t.end - t.start))});
  }
  return out;
}

// One table row: a line, the state it starts in, the tokens it should give and the state it should
// leave.
struct TokenCase {
  const char* line;
  int64_t state_in;
  std::vector<Tok> want;
  int64_t state_out;
};

void check(Line_Tokenizer f, const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    int64_t out = -1;
    // The line is streamed on failure so the failing row can be found.
    EXPECT_EQ(run(f, c.line, c.state_in, &out), c.want) << c.line;
    EXPECT_EQ(out, c.state_out) << c.line;
  }
}

}  // namespace

// A long comment keeps a nonzero state until a closing bracket with the same number of equals
// signs. So "]]" and an empty line stay inside "--[==[", and "]==]" ends it. An unclosed quote
// ends at the line's end with state 0, while an unclosed "[[" string keeps a state. "--[=" without
// a second bracket is an ordinary line comment. A bare "print" is Builtin, but "print" followed by
// a string argument is Function.
TEST(LuaTokenizer, Lines) {
  check(tokenize_lua_line,
        {
            {"local x = 10", 0, {{K::Keyword, "local"}, {K::Identifier, "x"}, {K::Operator, "="}, {K::Number, "10"}}, 0},
            {"--[==[ open", 0, {{K::Comment, "--[==[ open"}}, 102},
            {"]]", 102, {{K::Comment, "]]"}}, 102},
            {"", 102, {}, 102},
            {"]==] x", 102, {{K::Comment, "]==]"}, {K::Identifier, "x"}}, 0},
            {"s = \"abc", 0, {{K::Identifier, "s"}, {K::Operator, "="}, {K::String, "\"abc"}}, 0},
            {"obj:method(1)",
             0,
             {{K::Identifier, "obj"}, {K::Punctuation, ":"}, {K::Function, "method"}, {K::Punctuation, "("},
              {K::Number, "1"}, {K::Punctuation, ")"}},
             0},
            {"obj.field", 0, {{K::Identifier, "obj"}, {K::Punctuation, "."}, {K::Property, "field"}}, 0},
            {"print \"x\"", 0, {{K::Function, "print"}, {K::String, "\"x\""}}, 0},
            {"print", 0, {{K::Builtin, "print"}}, 0},
            {"function foo()",
             0,
             {{K::Keyword, "function"}, {K::Function, "foo"}, {K::Punctuation, "("}, {K::Punctuation, ")"}},
             0},
            {"local function bar", 0, {{K::Keyword, "local"}, {K::Keyword, "function"}, {K::Function, "bar"}}, 0},
            {"1e-5 0x1F .5 3..4", 0, {{K::Number, "1e-5"}, {K::Number, "0x1F"}, {K::Number, ".5"}, {K::Number, "3..4"}}, 0},
            {"caf\xC3\xA9", 0, {{K::Identifier, "caf\xC3\xA9"}}, 0},
            {"x = [[long", 0, {{K::Identifier, "x"}, {K::Operator, "="}, {K::String, "[[long"}}, 200},
            {"t[1] ~= nil ... a..b",
             0,
             {{K::Identifier, "t"}, {K::Punctuation, "["}, {K::Number, "1"}, {K::Punctuation, "]"}, {K::Operator, "~="},
              {K::Constant, "nil"}, {K::Operator, "..."}, {K::Identifier, "a"}, {K::Operator, ".."}, {K::Identifier, "b"}},
             0},
            {"--[= x", 0, {{K::Comment, "--[= x"}}, 0},
            {"a --[[c]] b", 0, {{K::Identifier, "a"}, {K::Comment, "--[[c]]"}, {K::Identifier, "b"}}, 0},
            {"'a\\'b' c", 0, {{K::String, "'a\\'b'"}, {K::Identifier, "c"}}, 0},
        });
  // The builtin check is case-sensitive: "Engine" is one and "engine" is not.
  EXPECT_TRUE(is_lua_builtin("_ENV"));
  EXPECT_TRUE(is_lua_builtin("Engine"));
  EXPECT_FALSE(is_lua_builtin("engine"));
}

// A quoted string whose line ends in an escaped line break, or in \z and
// blanks, goes on at the start of the next line.
TEST(LuaTokenizer, QuotedStringsGoOnAfterAnEscapedLineBreak) {
  // After a trailing backslash the state is 1; it stays 1 after a second such line and drops to 0
  // at a closing quote. After \z and blanks it is 2, which blank and empty lines keep. An escaped
  // backslash at the end, or a plain unclosed quote, leaves state 0. A backslash before a trailing
  // carriage return still counts as an escaped line break.
  check(tokenize_lua_line,
        {
            {"s = \"a\\", 0, {{K::Identifier, "s"}, {K::Operator, "="}, {K::String, "\"a\\"}}, 1},
            {"b\\", 1, {{K::String, "b\\"}}, 1},
            {"c\" .. x", 1, {{K::String, "c\""}, {K::Operator, ".."}, {K::Identifier, "x"}}, 0},
            {"t = 'a\\z  ", 0, {{K::Identifier, "t"}, {K::Operator, "="}, {K::String, "'a\\z  "}}, 2},
            {"", 2, {}, 2},  // \z skips blank lines too
            {"  ", 2, {{K::String, "  "}}, 2},
            {"  b\" ' x", 2, {{K::String, "  b\" '"}, {K::Identifier, "x"}}, 0},
            {"'a\\z b' c", 0, {{K::String, "'a\\z b'"}, {K::Identifier, "c"}}, 0},
            {"'c\\\\", 0, {{K::String, "'c\\\\"}}, 0},  // an escaped backslash: the string is left open
            {"'d", 0, {{K::String, "'d"}}, 0},
            {"\"e\\\r", 0, {{K::String, "\"e\\\r"}}, 1},
            {"f", 1, {{K::String, "f"}}, 0},  // no quote: the string stops at the line's end
        });
}

// Run on its own from state 0, "foo" is an Identifier: being named by "function" is not carried in
// the line state.
TEST(LuaTokenizer, FunctionOnNextLineIsNotNamedByPreviousLine) {
  int64_t out = 0;
  EXPECT_EQ(run(tokenize_lua_line, "foo", 0, &out), (std::vector<Tok>{{K::Identifier, "foo"}}));
}

TEST(EngineTokenizer, Lines) {
  check(tokenize_engine_line,
        {
            {"Foo :: struct", 0, {{K::Type, "Foo"}, {K::Operator, "::"}, {K::Keyword, "struct"}}, 0},
            {"main :: proc()",
             0,
             {{K::Function, "main"}, {K::Operator, "::"}, {K::Keyword, "proc"}, {K::Punctuation, "("}, {K::Punctuation, ")"}},
             0},
            {"fmt.println(x)",
             0,
             {{K::Identifier, "fmt"}, {K::Operator, "."}, {K::Function, "println"}, {K::Punctuation, "("},
              {K::Identifier, "x"}, {K::Punctuation, ")"}},
             0},
            {"MAX_SIZE A A1 Vector2 i32",
             0,
             {{K::Constant, "MAX_SIZE"}, {K::Identifier, "A"}, {K::Identifier, "A1"}, {K::Type, "Vector2"}, {K::Type, "i32"}},
             0},
            {"@(private) @private #force_inline",
             0,
             {{K::Attribute, "@"}, {K::Punctuation, "("}, {K::Attribute, "private"}, {K::Punctuation, ")"},
              {K::Attribute, "@private"}, {K::Directive, "#force_inline"}},
             0},
            {"x.y.z",
             0,
             {{K::Identifier, "x"}, {K::Operator, "."}, {K::Property, "y"}, {K::Operator, "."}, {K::Property, "z"}},
             0},
            {"a = .Red", 0, {{K::Identifier, "a"}, {K::Operator, "="}, {K::Operator, "."}, {K::Type, "Red"}}, 0},
            {"/* a /* b */ c", 0, {{K::Comment, "/* a /* b */"}, {K::Identifier, "c"}}, 0},
            {"/*", 0, {{K::Comment, "/*"}}, 1},
            {"text", 1, {{K::Comment, "text"}}, 1},
            {"end */ len", 1, {{K::Comment, "end */"}, {K::Function, "len"}}, 0},
            {"0x1F 0b1010 1_000 1.5",
             0,
             {{K::Number, "0x1F"}, {K::Number, "0b1010"}, {K::Number, "1_000"}, {K::Number, "1.5"}},
             0},
            {"s := `raw\\` // c", 0, {{K::Identifier, "s"}, {K::Operator, ":="}, {K::String, "`raw\\`"}, {K::Comment, "// c"}}, 0},
            {"x\r", 0, {{K::Identifier, "x"}, {K::Operator, "\r"}}, 0},
        });
  // An empty line inside a block comment is one zero-length comment token.
  std::vector<Token> tokens;
  // From state 1, an empty line stays in the comment and returns 1, giving a single token that
  // ends at 0.
  EXPECT_EQ(tokenize_engine_line("", 1, tokens), 1);
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].end, 0);
}
