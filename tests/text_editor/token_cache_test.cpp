#include <gtest/gtest.h>

#include <random>

#include "text_editor/buffer/buffer.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/syntax/lua_lang.h"
#include "text_editor/syntax/token_cache.h"

namespace {

std::vector<int64_t> reference_states(const Buffer& b) {
  std::vector<int64_t> out;
  std::vector<Token> scratch;
  int64_t state = 0;
  for (const std::string& l : b.lines) {
    out.push_back(state);
    state = tokenize_lua_line(l, state, scratch);
  }
  return out;
}

}  // namespace

TEST(TokenCache, IdenticalLinesShareOneEntryAndStatesSeparate) {
  Token_Cache cache;
  Token_CacheGet(&cache, tokenize_lua_line, "x = 1", 0, 1);
  Token_CacheGet(&cache, tokenize_lua_line, "x = 1", 0, 1);
  EXPECT_EQ(cache.misses, 1);
  EXPECT_EQ(cache.entries.size(), 1u);
  Token_Lookup inside = Token_CacheGet(&cache, tokenize_lua_line, "x = 1", 100, 1);
  EXPECT_EQ(cache.entries.size(), 2u);
  ASSERT_EQ(inside.tokens.size(), 1u);
  EXPECT_EQ(inside.tokens[0].kind, TokenKind::Comment);
  EXPECT_EQ(inside.state_out, 100);
  Token_CacheDestroy(&cache);
  EXPECT_TRUE(cache.entries.empty());
}

TEST(TokenCache, KeyIsFnv1aXorState) {
  // FNV-1a of "a" is 0xaf63dc4c8601ec8c.
  EXPECT_EQ(token_cache_key("a", 0), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(token_cache_key("", 1), 0xcbf29ce484222325ull ^ 0x9e3779b97f4a7c15ull);
}

// Every pair hashes to the same key: the cache must notice that the entry
// belongs to another line and tokenize again.
TEST(TokenCache, ForcedCollisionReturnsTheLinesOwnTokens) {
  Token_Cache cache;
  cache.key_fn = [](std::string_view, int64_t) -> uint64_t { return 42; };
  Token_Lookup a = Token_CacheGet(&cache, tokenize_lua_line, "local long_name = 1", 0, 1);
  EXPECT_EQ(a.tokens.size(), 4u);
  Token_Lookup b = Token_CacheGet(&cache, tokenize_lua_line, "y", 0, 1);
  ASSERT_EQ(b.tokens.size(), 1u);
  EXPECT_EQ(b.tokens[0].end, 1);
  Token_Lookup c = Token_CacheGet(&cache, tokenize_lua_line, "y", 100, 1);
  EXPECT_EQ(c.tokens[0].kind, TokenKind::Comment);
  EXPECT_EQ(cache.misses, 3);
}

// A long line is keyed by where it lies and the version, never hashed or
// copied; its entry of an older version goes as soon as a newer one comes.
TEST(TokenCache, ALongLineIsKeyedByVersionAndKeepsOneEntry) {
  static int hashed = 0;
  Token_Cache cache;
  cache.key_fn = [](std::string_view line, int64_t state) {
    ++hashed;
    return token_cache_key(line, state);
  };
  std::string line = "local t = {";
  while (line.size() <= TOKEN_CACHE_LONG_LINE * 4) line += "a = 1, ";
  line += "}";
  std::vector<Token> direct;
  tokenize_lua_line(line, 0, direct);
  hashed = 0;
  for (int64_t version : {1, 1, 2, 2, 3}) {
    const Token_Lookup got = Token_CacheGet(&cache, tokenize_lua_line, line, 0, version);
    ASSERT_EQ(got.tokens.size(), direct.size());
    EXPECT_EQ(got.tokens.back().start, direct.back().start);
  }
  EXPECT_EQ(hashed, 0);
  EXPECT_EQ(cache.misses, 3);
  EXPECT_TRUE(cache.entries.empty());
  ASSERT_EQ(cache.long_entries.size(), 1u);
  EXPECT_TRUE(cache.long_entries[0]->text.empty());
  // Short lines beside it are cached by their text as before.
  Token_CacheGet(&cache, tokenize_lua_line, "x = 1", 0, 3);
  Token_CacheGet(&cache, tokenize_lua_line, "x = 1", 0, 4);
  EXPECT_EQ(cache.misses, 4);
  EXPECT_EQ(hashed, 2);
}

TEST(TokenCache, PruneKeepsEntriesOfTheCurrentVersion) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
  Token_Cache cache;
  Line_States states;
  Token_CachePass(&cache, tokenize_lua_line, &b, &states);
  EXPECT_EQ(cache.entries.size(), 10u);
  for (int i = 0; i < 266; i++) Token_CacheGet(&cache, tokenize_lua_line, "old " + std::to_string(i), 0, 0);
  ASSERT_EQ(cache.entries.size(), 276u);
  Token_CachePrune(&cache, 10, b.version + 1);
  EXPECT_EQ(cache.entries.size(), 276u);  // at the threshold: nothing pruned
  Token_CacheGet(&cache, tokenize_lua_line, "one more", 0, 0);
  buffer_raw_insert(&b, 9, 1, "!");
  Token_CachePass(&cache, tokenize_lua_line, &b, &states);
  EXPECT_EQ(cache.entries.size(), 10u);
  for (const std::string& l : b.lines) {
    int64_t before = cache.misses;
    Token_CacheGet(&cache, tokenize_lua_line, l, 0, b.version);
    EXPECT_EQ(cache.misses, before) << l;
  }
}

// After edits the incremental pass gives the same start states as a walk
// over every line, re-tokenizing only what changed.
TEST(TokenCache, PassFollowsEditsLikeAFullWalk) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "local a = 1\n--[[ x\ny\n]] z = 2\nprint(a)\nreturn a");
  Token_Cache cache;
  Line_States states;
  Token_CachePass(&cache, tokenize_lua_line, &b, &states);
  EXPECT_EQ(states.start, reference_states(b));
  struct Edit {
    Text_Pos at;
    const char* text;
    Text_Pos del_end;  // when not at: delete at..del_end instead
  } edits[] = {
      {{0, 0}, "--[[\n", {0, 0}},   // opens a comment over everything
      {{0, 0}, "", {1, 0}},         // and closes it again
      {{4, 0}, "q", {4, 0}},        // one line, nothing else changes
      {{2, 0}, "", {3, 3}},         // joins the comment's end into it
      {{1, 0}, "a\nb\nc\n", {1, 0}},
      {{5, 0}, "]]", {5, 0}},
  };
  for (const Edit& e : edits) {
    if (e.del_end != e.at) buffer_raw_delete(&b, e.at, e.del_end);
    else buffer_raw_insert(&b, e.at.line, e.at.col, e.text);
    Token_CachePass(&cache, tokenize_lua_line, &b, &states);
    EXPECT_EQ(states.start, reference_states(b)) << buffer_to_string(&b);
    EXPECT_EQ(states.version, b.version);
  }
  // A one-character edit in a line that changes no state looks up one line.
  buffer_raw_insert(&b, 0, 0, "x");
  Token_CachePass(&cache, tokenize_lua_line, &b, &states);
  EXPECT_EQ(cache.misses, 1);
}

// Random edits at random columns of a long line of mixed Lua (strings with
// escapes, comments, long brackets of several levels, keywords, numbers,
// "."/":" chains, "function" names) between short lines: after each edit
// the start states and every line's tokens are those of a walk that
// tokenizes every line from its start, and the long line's tokens were
// remade around the edit rather than from the line's start.
TEST(TokenCache, LongLineEditsGiveTheTokensOfAFullWalk) {
  const char* pieces[] = {
      "local a = b.c:d(e) ",  "x.y.z = 1.5e+3 ",        "s = \"q\\\"t\" ",  "--[[ c ]] ",
      "t = [[ long ]] ",      "u = [==[ a ]] b ]==] ",  "function f.g:h() end ", "v = 'it\\'s' ",
      "if a == b then ",      "w = a .. b ... ",        "n = 0x1F + #t // 2 ",  "[=[ ",
      "]=] ",                 "k = { 1, 2, 3 } ",       "self:go(\"x\") ",      "print(a) ",
  };
  const char* inserts[] = {"\"", "'", "[[", "]]", "--", "--[[", ".", ":", "function ", " ", "(", "{", "=",
                           "[=", "]=]", "1", "e+", "name", "\\", "..", "[", "]", "-", "0x", "\t", "end"};
  std::mt19937 rng(83);
  std::string line;
  while (line.size() < 3 * TOKEN_CACHE_LONG_LINE) line += pieces[rng() % std::size(pieces)];
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, "local first = 1\n" + line + "\nreturn first .. \"]]\"\nlast = 2");
  Token_Cache cache;
  Line_States states;
  Token_CachePass(&cache, tokenize_lua_line, &b, &states);
  int64_t spliced = 0;
  std::vector<Token> direct;
  for (int round = 0; round < 3000; round++) {
    const auto& long_line = b.lines[1];
    const auto size = static_cast<int64_t>(long_line.size());
    int64_t at = static_cast<int64_t>(rng() % static_cast<uint64_t>(size + 1));
    if (rng() % 2) {  // at a token's edge, where an edit changes how its neighbours read
      tokenize_lua_line(long_line, states.start[1], direct);
      if (!direct.empty()) {
        const Token& t = direct[rng() % direct.size()];
        at = rng() % 2 ? t.start : t.end;
      }
    }
    const unsigned kind = rng() % 20;
    if (kind < 10) {
      buffer_raw_insert(&b, 1, at, inserts[rng() % std::size(inserts)]);
    } else if (kind < 18) {
      buffer_raw_delete(&b, {1, at}, {1, std::min(size, at + 1 + static_cast<int64_t>(rng() % 6))});
    } else if (kind == 18) {
      buffer_raw_insert(&b, 0, 0, rng() % 2 ? "--[[" : "x");  // the long line's start state may change
    } else {
      // Two edits in one line before the pass.
      buffer_raw_insert(&b, 1, at, "\"");
      buffer_raw_insert(&b, 1, static_cast<int64_t>(rng() % static_cast<uint64_t>(size + 2)), "]]");
    }
    Token_CachePass(&cache, tokenize_lua_line, &b, &states);
    spliced += cache.spliced;
    ASSERT_EQ(states.start, reference_states(b)) << "round " << round;
    for (size_t i = 0; i < b.lines.size(); i++) {
      const int64_t out = tokenize_lua_line(b.lines[i], states.start[i], direct);
      const Token_Lookup got = Token_CacheGet(&cache, tokenize_lua_line, b.lines[i], states.start[i], b.version);
      ASSERT_EQ(got.state_out, out) << "round " << round << " line " << i;
      ASSERT_EQ(got.tokens.size(), direct.size()) << "round " << round << " line " << i;
      for (size_t t = 0; t < direct.size(); t++) {
        ASSERT_EQ(got.tokens[t].start, direct[t].start) << "round " << round << " token " << t;
        ASSERT_EQ(got.tokens[t].end, direct[t].end) << "round " << round << " token " << t;
        ASSERT_EQ(got.tokens[t].kind, direct[t].kind) << "round " << round << " token " << t;
      }
    }
    // Undo the first line's edits now and then, to keep its state varied.
    if (kind == 18 && rng() % 2) buffer_raw_delete(&b, {0, 0}, {0, b.lines[0].size() > 20 ? 4 : 1});
  }
  EXPECT_GT(spliced, 2000);
}

// Edits that change how tokens before them read: a "[" whose run of "="
// meets the edit, a name whose call parenthesis comes after blanks, an
// operator that grows by a byte, a name after "." or "function". The long
// line's tokens after each equal those of a full walk.
TEST(TokenCache, ALongLineEditChangesTheTokensBeforeIt) {
  struct Case {
    const char* text;  // the edit goes where "|" stands
    const char* insert;
  } const cases[] = {
      {"q = [====|x", "["}, {"q = foo    |1", "("}, {"q = a ..|b", "."},    {"q = a.|b", "c"},
      {"function |f", "g"}, {"q = 1.|5", "e"},      {"q = x --|[[ y", "["}, {"s = \"a\\|\" b", "z"},
      {"q = [=|[ a ]=]", "="}, {"q = b:|c(d)", "e"},
  };
  std::string filler;
  while (filler.size() < 2 * TOKEN_CACHE_LONG_LINE) filler += "x = y + 1 ";
  for (const Case& c : cases) {
    std::string text = c.text;
    const size_t bar = text.find('|');
    text.erase(bar, 1);
    Buffer b;
    buffer_init(&b);
    buffer_set_text(&b, "a = 1\n" + filler + text + " " + filler + "\nb = 2");
    Token_Cache cache;
    Line_States states;
    Token_CachePass(&cache, tokenize_lua_line, &b, &states);
    buffer_raw_insert(&b, 1, static_cast<int64_t>(filler.size() + bar), c.insert);
    Token_CachePass(&cache, tokenize_lua_line, &b, &states);
    EXPECT_EQ(cache.spliced, 1) << c.text;
    std::vector<Token> direct;
    const int64_t out = tokenize_lua_line(b.lines[1], states.start[1], direct);
    const Token_Lookup got = Token_CacheGet(&cache, tokenize_lua_line, b.lines[1], states.start[1], b.version);
    EXPECT_EQ(got.state_out, out) << c.text;
    ASSERT_EQ(got.tokens.size(), direct.size()) << c.text;
    for (size_t t = 0; t < direct.size(); t++)
      ASSERT_TRUE(got.tokens[t].start == direct[t].start && got.tokens[t].end == direct[t].end &&
                  got.tokens[t].kind == direct[t].kind)
          << c.text << " token " << t;
    Token_CacheDestroy(&cache);
  }
}
