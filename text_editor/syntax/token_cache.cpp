/*
 * Caches each line's tokens and outgoing state: short lines in a hash map keyed by their bytes and
 * incoming state, long lines in a separate list matched by text address, length and buffer
 * version. Token_CachePass walks the document to compute every line's start state, taking the
 * buffer's edit span so it can start at the first edited line and stop once the state converges
 * with the old one. Long-line entries are carried over edits of other lines, and a long line
 * edited alone is spliced around the edit. Spans returned by lookups stay valid only until entries
 * are pruned, which happens at the end of each pass.
 */
#include "text_editor/syntax/token_cache.h"

#include <algorithm>
#include <chrono>

#include "text_editor/buffer/buffer.h"
#include "text_editor/syntax/lua_lang.h"

// FNV-1a over the bytes, then the state is mixed in. State 0 leaves the plain byte hash.
uint64_t token_cache_key(std::string_view line, int64_t state) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : line) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h ^ (static_cast<uint64_t>(state) * 0x9e3779b97f4a7c15ull);
}

// Matched by function pointer, so only tokenize_lua_line itself gets a resume; any other tokenizer
// gets null, and its long lines are never spliced.
const Line_Resume* line_resume_for(Line_Tokenizer tokenize) {
  return tokenize == tokenize_lua_line ? &LUA_LINE_RESUME : nullptr;
}

namespace {

// Bytes are never compared, so a line changed in place under the same version would match its old
// entry.
Token_Cache_Entry* find_long(Token_Cache* cache, std::string_view line, int64_t state_in, int64_t stamp) {
  for (const auto& e : cache->long_entries)
    if (e->long_data == line.data() && e->long_size == line.size() && e->state_in == state_in && e->made_at == stamp)
      return e.get();
  return nullptr;
}

// Long lines' tokens of older versions are dropped as soon as a newer one
// is made: each holds as many tokens as its line.
void drop_stale_long(Token_Cache* cache, int64_t stamp) {
  // Entries made at `stamp` are kept; only older ones go.
  std::erase_if(cache->long_entries, [&](const auto& e) { return e->made_at < stamp; });
}

// On a miss, stale entries are dropped before the new one is added, so the list holds only
// current-version entries plus this one. The tokenizer writes straight into the entry's own
// vector.
Token_Lookup get_long(Token_Cache* cache, Line_Tokenizer tokenize, std::string_view line, int64_t state_in,
                      int64_t stamp, int64_t line_index) {
  Token_Cache_Entry* e = find_long(cache, line, state_in, stamp);
  if (e == nullptr) {
    drop_stale_long(cache, stamp);
    cache->misses++;
    e = cache->long_entries.emplace_back(std::make_unique<Token_Cache_Entry>()).get();
    e->state_out = tokenize(line, state_in, e->tokens);
    e->long_data = line.data();
    e->long_size = line.size();
    e->made_at = stamp;
    e->state_in = state_in;
  }
  // Token_CacheGet passes -1, leaving the recorded line alone; only pass_get records line numbers,
  // which carry_long_entries and splice_long rely on.
  if (line_index >= 0) e->line = line_index;
  e->stamp = stamp;
  return {e->tokens, e->state_out};
}

}  // namespace

Token_Lookup Token_CacheGet(Token_Cache* cache, Line_Tokenizer tokenize, std::string_view line, int64_t state_in,
                            int64_t stamp) {
  if (line.size() > TOKEN_CACHE_LONG_LINE) return get_long(cache, tokenize, line, state_in, stamp, -1);
  uint64_t key = (cache->key_fn ? cache->key_fn : token_cache_key)(line, state_in);
  // A fresh slot and a key collision with a different line or state both fall through, so
  // colliding pairs overwrite each other's entry.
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
  // With 100 lines, pruning starts only above 456 entries; it then removes every entry not looked
  // up at `version`.
  if (static_cast<int64_t>(cache->entries.size()) <= 2 * line_count + 256) return;
  std::erase_if(cache->entries, [&](const auto& kv) { return kv.second.stamp < version; });
}

void Token_CacheDestroy(Token_Cache* cache) {
  cache->entries = {};
  cache->long_entries.clear();
  cache->long_entries.shrink_to_fit();
  cache->scratch = {};
}

// Same threshold as Token_CachePrune, checked in advance so a pass can restamp all lines before a
// prune runs.
static bool prune_due(const Token_Cache* cache, int64_t line_count) {
  return static_cast<int64_t>(cache->entries.size()) > 2 * line_count + 256;
}

namespace {

// The tokens of the document's line `i`; a long one is marked with its line.
Token_Lookup pass_get(Token_Cache* cache, Line_Tokenizer tokenize, const Buffer* b, int64_t i, int64_t state) {
  const std::string& line = b->lines[static_cast<size_t>(i)];
  if (line.size() > TOKEN_CACHE_LONG_LINE) return get_long(cache, tokenize, line, state, b->version, i);
  return Token_CacheGet(cache, tokenize, line, state, b->version);
}

// Stamps every line's entry with the current version, so a following prune keeps all entries of
// the current text.
void full_walk(Token_Cache* cache, Line_Tokenizer tokenize, const Buffer* b, std::vector<int64_t>& start) {
  int64_t n = buffer_line_count(b);
  start.resize(static_cast<size_t>(n));
  int64_t state = 0;
  for (int64_t i = 0; i < n; i++) {
    start[i] = state;
    state = pass_get(cache, tokenize, b, i, state).state_out;
  }
}

// Long lines' entries of the last pass's text whose lines no edit touched
// hold for the text now, on their lines' new numbers.
void carry_long_entries(Token_Cache* cache, const Buffer* b, const Buffer_Edit_Span& span, int64_t delta,
                        int64_t old_version) {
  const int64_t n = buffer_line_count(b);
  for (const auto& e : cache->long_entries) {
    if (e->made_at != old_version || e->line < 0) continue;
    const int64_t at = e->line < span.lo ? e->line : e->line > span.hi - delta ? e->line + delta : -1;
    if (at < 0 || at >= n) continue;
    const std::string& text = b->lines[static_cast<size_t>(at)];
    // A moved or resized text loses its line and keeps its old made_at, so the final
    // drop_stale_long removes it.
    if (text.data() != e->long_data || text.size() != e->long_size) {
      e->line = -1;
      continue;
    }
    e->line = at;
    e->made_at = b->version;
  }
}

// Stops a resumed tokenizing at its first token past the edit that matches
// an old token moved by the edit's length: from there on the old tokens hold.
struct Splice_Sync : Token_Sync {
  std::span<const Token> old;
  size_t j = 0;
  int64_t moved = 0;     // new length minus old length
  int64_t edit_end = 0;  // first byte of the new line after the edit
  size_t met = 0;
};

bool splice_stop(Token_Sync* self, const Token& t) {
  auto* s = static_cast<Splice_Sync*>(self);
  // Tokens before the edit's end can never stop the resume.
  if (t.start < s->edit_end) return false;
  const int64_t at = t.start - s->moved;
  while (s->j < s->old.size() && s->old[s->j].start < at) s->j++;
  if (s->j == s->old.size()) return false;
  const Token& o = s->old[s->j];
  if (o.start != at || o.end != t.end - s->moved || o.kind != t.kind) return false;
  s->met = s->j;
  return true;
}

// Remakes the tokens of the long line `i`, edited alone since the last pass
// (span.lo == span.hi == i), from its entry of that pass. False when there
// is no such entry or the edit is not known by column.
bool splice_long(Token_Cache* cache, const Line_Resume* resume, const Buffer* b, int64_t i, int64_t state_in,
                 const Buffer_Edit_Span& span, int64_t old_version) {
  const std::string& line = b->lines[static_cast<size_t>(i)];
  Token_Cache_Entry* e = nullptr;
  for (const auto& c : cache->long_entries)
    if (c->line == i && c->made_at == old_version && c->state_in == state_in) e = c.get();
  if (e == nullptr) return false;
  const auto old_len = static_cast<int64_t>(e->long_size), new_len = static_cast<int64_t>(line.size());
  const int64_t head = span.lo_col, tail = span.hi_tail;
  // head and tail are the unchanged bytes at the line's two ends; together they cannot exceed the
  // shorter length.
  if (head < 0 || tail < 0 || head + tail > std::min(old_len, new_len)) return false;
  std::vector<Token>& tokens = e->tokens;
  // The last token that starts far enough before the edit to restart at.
  size_t k = static_cast<size_t>(std::upper_bound(tokens.begin(), tokens.end(), head - 3,
                                                  [](int64_t at, const Token& t) { return at < t.start; }) -
                                 tokens.begin());
  k = k == 0 ? 0 : k - 1;
  while (k > 0 && !resume->restart_at(line, tokens, k, head)) k--;
  Splice_Sync sync;
  sync.stop = splice_stop;
  sync.old = tokens;
  sync.j = k;
  sync.moved = new_len - old_len;
  sync.edit_end = new_len - tail;
  std::vector<Token>& made = cache->scratch;
  made.clear();
  const int64_t from = k == 0 ? 0 : tokens[k].start;
  // Any other restart point is entered in plain code, so state 0 is passed.
  const int64_t out = resume->resume(line, k == 0 ? state_in : 0, from, made, &sync);
  // STOPPED is -1, so a negative result means a new token met an old one.
  const bool met = out < 0;
  // The sync is asked after the matching token is appended, so `made` already holds it, and old
  // tokens up to and including sync.met are replaced.
  const size_t old_end = met ? sync.met + 1 : tokens.size();
  cache->last_splice = {i, old_version, b->version, from, met ? tokens[sync.met].end : old_len,
                        met ? made.back().end : new_len};
  // Resizes the old range [k, old_end) to made.size() in place before copying the new tokens over
  // it.
  const size_t replaced = old_end - k;
  if (made.size() > replaced) {
    tokens.insert(tokens.begin() + static_cast<std::ptrdiff_t>(old_end), made.size() - replaced, Token{});
  } else if (made.size() < replaced) {
    tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(k + made.size()),
                 tokens.begin() + static_cast<std::ptrdiff_t>(old_end));
  }
  std::copy(made.begin(), made.end(), tokens.begin() + static_cast<std::ptrdiff_t>(k));
  if (met) {
    const int64_t moved = sync.moved;
    // The tokens after the copied ones are old ones, shifted to their new positions.
    if (moved != 0)
      for (auto t = tokens.begin() + static_cast<std::ptrdiff_t>(k + made.size()); t != tokens.end(); ++t) {
        t->start += moved;
        t->end += moved;
      }
  } else {
    // Without a match the resume ran to the line's end, so its state is the new outgoing state;
    // with a match, the old outgoing state is kept.
    e->state_out = out;
  }
  e->long_data = line.data();
  e->long_size = line.size();
  // Marking the entry current lets pass_get's lookup of this line hit it instead of retokenizing.
  e->made_at = b->version;
  e->stamp = b->version;
  cache->spliced++;
  return true;
}

}  // namespace

void Token_CachePass(Token_Cache* cache, Line_Tokenizer tokenize, Buffer* b, Line_States* states) {
  int64_t n = buffer_line_count(b);
  // Nothing changed since the last pass.
  if (states->version == b->version && states->line_count == n) return;
  auto t0 = std::chrono::steady_clock::now();
  cache->misses = 0;
  cache->spliced = 0;
  Buffer_Edit_Span span = buffer_take_edit_span(b);
  const std::vector<int64_t>& old = states->start;
  int64_t old_n = static_cast<int64_t>(old.size());
  // A full walk runs on the first pass, when no edited lines are recorded (lo > hi), when the edit
  // starts past the old end, or when a prune is due.
  bool full = states->version < 0 || span.lo > span.hi || span.lo >= old_n || prune_due(cache, n);
  if (full) {
    full_walk(cache, tokenize, b, states->start);
  } else {
    std::vector<int64_t>& fresh = states->spare;
    fresh.resize(static_cast<size_t>(n));
    int64_t delta = n - old_n;
    int64_t lo = std::min(span.lo, n);
    carry_long_entries(cache, b, span, delta, states->version);
    const Line_Resume* resume = line_resume_for(tokenize);
    // Lines before the edit keep their old start states; lo < old_n holds here, so old[lo] is in
    // range.
    std::copy(old.begin(), old.begin() + lo, fresh.begin());
    int64_t state = old[lo];
    for (int64_t i = lo; i < n; i++) {
      if (i > span.hi) {
        int64_t j = i - delta;
        // Past the edit, new line i is old line i - delta; once its incoming state equals the old
        // one, every later start state is unchanged.
        if (j >= 0 && j < old_n && old[j] == state) {
          std::copy(old.begin() + j, old.end(), fresh.begin() + i);
          break;
        }
      }
      fresh[i] = state;
      // Splicing applies only to a single edited long line with the line count unchanged. If it
      // fails, pass_get below retokenizes the whole line.
      if (i == span.lo && span.lo == span.hi && delta == 0 && resume != nullptr &&
          b->lines[static_cast<size_t>(i)].size() > TOKEN_CACHE_LONG_LINE)
        splice_long(cache, resume, b, i, state, span, states->version);
      state = pass_get(cache, tokenize, b, i, state).state_out;
    }
    // The old vector becomes next pass's spare, so no allocation is needed.
    std::swap(states->start, states->spare);
    // Lines outside the walk keep older stamps; restamp them all before a
    // prune so that entries of the current text survive it.
    if (prune_due(cache, n)) full_walk(cache, tokenize, b, states->start);
  }
  // Removes long entries that were neither carried, spliced nor looked up in this pass.
  drop_stale_long(cache, b->version);
  states->version = b->version;
  states->line_count = n;
  Token_CachePrune(cache, n, b->version);
  cache->pass_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
