// The code editor's text services: typing into a large Lua buffer with the
// token cache pass after every keystroke, pasting many lines, and
// tokenizing a large Lua file, each against a plain reference doing the
// least the same job needs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text_editor/buffer/buffer.h"
#include "text_editor/buffer/commands.h"
#include "text_editor/syntax/lua_lang.h"
#include "text_editor/syntax/token_cache.h"

namespace {

// Script-like Lua lines; the counter makes most lines distinct.
std::string lua_line(std::mt19937& rng, int64_t i) {
  static const char* forms[] = {
      "local value_%d = self.speed * dt + %d",
      "function Player:on_update_%d(dt)",
      "  if Input.is_pressed(\"jump\") and self.grounded then self.vy = -%d end",
      "  -- keep the camera on the player %d",
      "  for i, node in ipairs(self.children) do print(node.name, %d) end",
      "  local t = { x = %d, y = 2.5e-3, name = 'enemy' }",
      "  return math.max(0, self.health - %d)",
      "end",
      "",
      "  self.label:set_text(string.format(\"%%d coins\", %d))",
  };
  const char* form = forms[rng() % (sizeof forms / sizeof *forms)];
  char buf[160];
  // The counter fills the first %d and a random number below 1000 fills the second. Forms with
  // fewer conversions ignore the extra arguments, and "%%d" prints a literal "%d". snprintf cuts
  // output at 159 characters instead of writing past buf.
  std::snprintf(buf, sizeof buf, form, static_cast<int>(i), static_cast<int>(rng() % 1000));
  return buf;
}

// Lines are joined with '\n' and there is no trailing newline. The same seed always gives the same
// text, so both typing benchmarks start from the same document.
std::string lua_text(int64_t lines, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string out;
  for (int64_t i = 0; i < lines; i++) {
    if (i) out.push_back('\n');
    out += lua_line(rng, i);
  }
  return out;
}

// Copies each piece into an owned std::string, so the result can be edited and does not depend on
// the lifetime of `text`.
std::vector<std::string> split_owned(std::string_view text) {
  std::vector<std::string> out;
  for (std::string_view piece : split_text_lines(text)) out.emplace_back(piece);
  return out;
}

// One keystroke per iteration: a letter typed at a random place, then the
// line-state pass over the 100k-line document.
void BM_TypingWithTokenCache(benchmark::State& state) {
  Buffer b;
  buffer_init(&b);
  buffer_set_text(&b, lua_text(100000, 1));
  Token_Cache cache;
  Line_States states;
  // The full first pass runs before timing starts, so each timed pass measures only the work left
  // after one keystroke.
  Token_CachePass(&cache, tokenize_lua_line, &b, &states);
  std::mt19937 rng(7);
  int64_t misses = 0;
  for (auto _ : state) {
    int64_t line = rng() % buffer_line_count(&b);
    // The column can be anywhere from 0 to the line's length, so a letter may be appended at the
    // end of a line. Assigning a single cursor drops the cursor left by the previous keystroke.
    int64_t col = static_cast<int64_t>(rng() % (b.lines[line].size() + 1));
    b.cursors.assign(1, Cursor{line, col, 0, 0, false, {}});
    char ch = static_cast<char>('a' + rng() % 26);
    buffer_type_text(&b, std::string_view(&ch, 1));
    Token_CachePass(&cache, tokenize_lua_line, &b, &states);
    // Misses are summed over all keystrokes and then divided by the iteration count to give
    // misses_per_key.
    misses += cache.misses;
    benchmark::DoNotOptimize(states.start.data());
  }
  state.counters["misses_per_key"] = static_cast<double>(misses) / static_cast<double>(state.iterations());
}
// Both typing benchmarks run exactly 1000 iterations and draw line, column and letter from a
// seed-7 generator in the same order, so each types the same keys into the same text.
BENCHMARK(BM_TypingWithTokenCache)->Iterations(1000)->Unit(benchmark::kMicrosecond);

void BM_TypingPlainVector(benchmark::State& state) {
  std::vector<std::string> lines = split_owned(lua_text(100000, 1));
  std::mt19937 rng(7);
  for (auto _ : state) {
    size_t line = rng() % lines.size();
    size_t col = rng() % (lines[line].size() + 1);
    lines[line].insert(col, 1, static_cast<char>('a' + rng() % 26));
    benchmark::DoNotOptimize(lines[line].data());
  }
}
BENCHMARK(BM_TypingPlainVector)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// 50k lines pasted into the middle of a 50k-line buffer.
void BM_Paste50kLines(benchmark::State& state) {
  const std::string doc = lua_text(50000, 2);
  const std::string paste = lua_text(50000, 3);
  for (auto _ : state) {
    // Building and destroying the buffer happen with the timer paused, so only the insert is
    // measured.
    state.PauseTiming();
    Buffer b;
    buffer_init(&b);
    buffer_set_text(&b, doc);
    state.ResumeTiming();
    buffer_insert_text(&b, 25000, 3, paste, 1);
    benchmark::DoNotOptimize(b.lines.data());
    state.PauseTiming();
    buffer_destroy(&b);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Paste50kLines)->Unit(benchmark::kMillisecond);

void BM_PastePlainBlockInsert(benchmark::State& state) {
  const std::string doc = lua_text(50000, 2);
  const std::string paste = lua_text(50000, 3);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> lines = split_owned(doc);
    state.ResumeTiming();
    std::vector<std::string> fresh = split_owned(paste);
    lines.insert(lines.begin() + 25001, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    benchmark::DoNotOptimize(lines.data());
    state.PauseTiming();
    lines = {};
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PastePlainBlockInsert)->Unit(benchmark::kMillisecond);

const std::vector<std::string>& ten_mb_lines() {
  // Built once and shared by both 10 MB benchmarks. The loop stops on the first line that brings
  // the total, one newline per line included, to 10 MiB or more.
  static const std::vector<std::string> lines = [] {
    std::mt19937 rng(4);
    std::vector<std::string> out;
    size_t bytes = 0;
    for (int64_t i = 0; bytes < 10u * 1024 * 1024; i++) {
      out.push_back(lua_line(rng, i));
      bytes += out.back().size() + 1;
    }
    return out;
  }();
  return lines;
}

void BM_TokenizeLua10MB(benchmark::State& state) {
  const std::vector<std::string>& lines = ten_mb_lines();
  std::vector<Token> tokens;
  for (auto _ : state) {
    int64_t st = 0;
    for (const std::string& l : lines) {
      // Each call receives the state returned for the previous line, so a construct left open at
      // the end of one line carries into the next.
      st = tokenize_lua_line(l, st, tokens);
      benchmark::DoNotOptimize(tokens.data());
    }
    benchmark::DoNotOptimize(st);
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizeLua10MB)->Unit(benchmark::kMillisecond);

// The reference: one pass over the same bytes that only sorts each byte
// into a class (blank, letter, digit, quote, other) and counts class runs.
void BM_ClassifyBytes10MB(benchmark::State& state) {
  const std::vector<std::string>& lines = ten_mb_lines();
  for (auto _ : state) {
    int64_t runs = 0;
    for (const std::string& l : lines) {
      // Resetting prev to -1 makes the first byte of every line start a run. For example, "x = 12"
      // counts 5 runs: letter, blank, other, blank, digits.
      int prev = -1;
      for (unsigned char c : l) {
        // OR-ing with 32 maps ASCII capitals onto lower case, so one range test covers both cases.
        // Bytes from 0x80 up count as letters.
        int cls = (c == ' ' || c == '\t') ? 0
                  : ((c | 32) >= 'a' && (c | 32) <= 'z') || c == '_' || c >= 0x80 ? 1
                  : (c >= '0' && c <= '9') ? 2
                  : (c == '"' || c == '\'') ? 3
                                            : 4;
        runs += cls != prev;
        prev = cls;
      }
    }
    benchmark::DoNotOptimize(runs);
  }
  state.counters["lines_per_s"] =
      benchmark::Counter(static_cast<double>(lines.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClassifyBytes10MB)->Unit(benchmark::kMillisecond);

}  // namespace
