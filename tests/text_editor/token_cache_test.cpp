#include <gtest/gtest.h>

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
  EXPECT_EQ(cache.entries.size(), 1u);
  EXPECT_TRUE(cache.entries.begin()->second.text.empty());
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
