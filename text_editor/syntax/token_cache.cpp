#include "text_editor/syntax/token_cache.h"

#include <algorithm>
#include <chrono>

#include "text_editor/buffer/buffer.h"

uint64_t token_cache_key(std::string_view line, int64_t state) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : line) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h ^ (static_cast<uint64_t>(state) * 0x9e3779b97f4a7c15ull);
}

Token_Lookup Token_CacheGet(Token_Cache* cache, Line_Tokenizer tokenize, std::string_view line, int64_t state_in,
                            int64_t stamp) {
  uint64_t key = (cache->key_fn ? cache->key_fn : token_cache_key)(line, state_in);
  auto [it, fresh] = cache->entries.try_emplace(key);
  Token_Cache_Entry& e = it->second;
  if (!fresh && e.state_in == state_in && e.text == line) {
    e.stamp = stamp;
    return {e.tokens, e.state_out};
  }
  cache->misses++;
  e.state_out = tokenize(line, state_in, cache->scratch);
  e.tokens.assign(cache->scratch.begin(), cache->scratch.end());
  e.text.assign(line);
  e.state_in = state_in;
  e.stamp = stamp;
  return {e.tokens, e.state_out};
}

void Token_CachePrune(Token_Cache* cache, int64_t line_count, int64_t version) {
  if (static_cast<int64_t>(cache->entries.size()) <= 2 * line_count + 256) return;
  std::erase_if(cache->entries, [&](const auto& kv) { return kv.second.stamp < version; });
}

void Token_CacheDestroy(Token_Cache* cache) {
  cache->entries = {};
  cache->scratch = {};
}

static bool prune_due(const Token_Cache* cache, int64_t line_count) {
  return static_cast<int64_t>(cache->entries.size()) > 2 * line_count + 256;
}

static void full_walk(Token_Cache* cache, Line_Tokenizer tokenize, const Buffer* b, std::vector<int64_t>& start) {
  int64_t n = buffer_line_count(b);
  start.resize(static_cast<size_t>(n));
  int64_t state = 0;
  for (int64_t i = 0; i < n; i++) {
    start[i] = state;
    state = Token_CacheGet(cache, tokenize, b->lines[i], state, b->version).state_out;
  }
}

void Token_CachePass(Token_Cache* cache, Line_Tokenizer tokenize, Buffer* b, Line_States* states) {
  int64_t n = buffer_line_count(b);
  if (states->version == b->version && states->line_count == n) return;
  auto t0 = std::chrono::steady_clock::now();
  cache->misses = 0;
  Buffer_Edit_Span span = buffer_take_edit_span(b);
  const std::vector<int64_t>& old = states->start;
  int64_t old_n = static_cast<int64_t>(old.size());
  bool full = states->version < 0 || span.lo > span.hi || span.lo >= old_n || prune_due(cache, n);
  if (full) {
    full_walk(cache, tokenize, b, states->start);
  } else {
    std::vector<int64_t>& fresh = states->spare;
    fresh.resize(static_cast<size_t>(n));
    int64_t delta = n - old_n;
    int64_t lo = std::min(span.lo, n);
    std::copy(old.begin(), old.begin() + lo, fresh.begin());
    int64_t state = old[lo];
    for (int64_t i = lo; i < n; i++) {
      if (i > span.hi) {
        int64_t j = i - delta;
        if (j >= 0 && j < old_n && old[j] == state) {
          std::copy(old.begin() + j, old.end(), fresh.begin() + i);
          break;
        }
      }
      fresh[i] = state;
      state = Token_CacheGet(cache, tokenize, b->lines[i], state, b->version).state_out;
    }
    std::swap(states->start, states->spare);
    // Lines outside the walk keep older stamps; restamp them all before a
    // prune so that entries of the current text survive it.
    if (prune_due(cache, n)) full_walk(cache, tokenize, b, states->start);
  }
  states->version = b->version;
  states->line_count = n;
  Token_CachePrune(cache, n, b->version);
  cache->pass_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
