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

namespace {

// The key of a long line: where it lies, its length, the version and the
// state, mixed.
uint64_t long_line_key(std::string_view line, int64_t state, int64_t stamp) {
  uint64_t h = reinterpret_cast<uintptr_t>(line.data()) * 0x9e3779b97f4a7c15ull;
  h ^= (line.size() + 0x632be59bd9b4e019ull) * 0xbf58476d1ce4e5b9ull;
  h ^= static_cast<uint64_t>(stamp) * 0x94d049bb133111ebull;
  return h ^ (static_cast<uint64_t>(state) * 0x2545f4914f6cdd1dull) ^ 1;
}

}  // namespace

Token_Lookup Token_CacheGet(Token_Cache* cache, Line_Tokenizer tokenize, std::string_view line, int64_t state_in,
                            int64_t stamp) {
  const bool is_long = line.size() > TOKEN_CACHE_LONG_LINE;
  uint64_t key = is_long ? long_line_key(line, state_in, stamp)
                         : (cache->key_fn ? cache->key_fn : token_cache_key)(line, state_in);
  if (is_long && !cache->entries.contains(key)) {
    // Long lines' tokens of older versions are dropped at once: each holds
    // as many tokens as its line.
    std::erase_if(cache->entries, [&](const auto& kv) { return kv.second.long_data != nullptr && kv.second.stamp < stamp; });
  }
  auto [it, fresh] = cache->entries.try_emplace(key);
  Token_Cache_Entry& e = it->second;
  const bool same = is_long ? e.long_data == line.data() && e.long_size == line.size() && e.made_at == stamp
                            : e.long_data == nullptr && e.text == line;
  if (!fresh && e.state_in == state_in && same) {
    e.stamp = stamp;
    return {e.tokens, e.state_out};
  }
  cache->misses++;
  e.state_out = tokenize(line, state_in, cache->scratch);
  e.tokens.assign(cache->scratch.begin(), cache->scratch.end());
  if (is_long) {
    e.text.clear();
    e.text.shrink_to_fit();
    e.long_data = line.data();
    e.long_size = line.size();
    e.made_at = stamp;
  } else {
    e.text.assign(line);
    e.long_data = nullptr;
  }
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
