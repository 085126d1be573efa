// The Code window: one typed key in a 100k-line script (insert, line states
// and the text area's frame on a headless GUI context) against the same on
// an empty and a 10-line script, and the frames after it until typing has
// paused; a frame over one very long line against the same bytes as short
// lines, and a key typed in each; the find matcher over 50k lines against
// memmem (literal) and PCRE2 without JIT (regex), std::regex alongside; two
// hard regex cases (a run of one letter, a long pattern) beside PCRE2.

#include <benchmark/benchmark.h>
#include <imgui.h>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "bench/bench_headless_gui.h"
#include "editor/code/code_display.h"
#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_find.h"
#include "editor/code/code_window.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/settings.h"

namespace {

std::vector<std::string> script_lines(int count) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(count));
  char text[128];
  for (int i = 0; i < count; ++i) {
    // One line in eight holds an identifier ending in "_<digits>".
    switch (i % 8) {
      case 0: std::snprintf(text, sizeof text, "local value = compute(x, y) -- step %d", i % 97); break;
      case 1: std::snprintf(text, sizeof text, "  if value > limit then return nil end"); break;
      case 2: std::snprintf(text, sizeof text, "  self.items[%d] = \"item %d of the list\"", i, i); break;
      case 3: std::snprintf(text, sizeof text, "  needle_%d(self, dt)  -- plain comment text", i % 7); break;
      default: std::snprintf(text, sizeof text, "  local speed = self.speed * dt + offset -- %d", i); break;
    }
    lines.emplace_back(text);
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// --- Typing -----------------------------------------------------------------

// Writes `text` to `path` and opens it in the Code window.
Code_Doc* open_script(EditorState* state, const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return Editor_OpenScript(state, path);
}

void code_frame(EditorState* state) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1200, 800));
  ImGui::Begin("Code");
  Code_DrawWindow(state);
  ImGui::End();
  ImGui::Render();
}

// Types a key per iteration into the focused text area of `doc` as the GUI
// delivers it: the character goes in through the input queue and the next
// frame handles it and draws. Every 64 keys are undone, out of the time, to
// keep the line short.
void type_keys(benchmark::State& st, EditorState* state, Code_Doc* doc) {
  int typed = 0;
  for (auto _ : st) {
    ImGui::GetIO().AddInputCharacter('a');
    code_frame(state);
    if (++typed == 64) {
      st.PauseTiming();
      buffer_undo(&doc->buffer);
      code_frame(state);
      typed = 0;
      st.ResumeTiming();
    }
  }
}

// A key typed into the focused text area as the GUI delivers it: the
// character goes in through the input queue and the next frame handles it
// and draws.
void BM_TypeKey(benchmark::State& st) {
  Bench_HeadlessGui(1600, 900);
  const int count = static_cast<int>(st.range(0));
  const std::string path = "/tmp/tovek_code_bench.lua";
  EditorState state;
  Code_Doc* doc = open_script(&state, path, count > 0 ? joined(script_lines(count)) : std::string());
  code_set_single_cursor(doc, {count / 2, 0});
  doc->reveal_caret = true;
  GlobalCode.focus_request = true;
  code_frame(&state);
  code_frame(&state);
  type_keys(st, &state, doc);
  st.counters["typed"] = static_cast<double>(doc->buffer.version);
  Code_CloseAll();
  ImGui::DestroyContext();
  std::remove(path.c_str());
}
BENCHMARK(BM_TypeKey)->Arg(0)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

// A key typed into the script of `count` lines and the frames until typing
// has paused long enough for the sticky lines to want the script's
// structure again (the code view's clock moved on between them): the
// slowest of those frames is the one that brings the structure up to date.
void BM_TypeKeyThenPause(benchmark::State& st) {
  Bench_HeadlessGui(1600, 900);
  const int count = static_cast<int>(st.range(0));
  const std::string path = "/tmp/tovek_code_bench_pause.lua";
  EditorState state;
  int64_t now = 1'000'000'000;
  GlobalCode.now_ns = [&] { return now; };
  const bool sticky = GlobalSettings.sticky_scroll;
  GlobalSettings.sticky_scroll = true;
  Code_Doc* doc = open_script(&state, path, joined(script_lines(count)));
  code_set_single_cursor(doc, {count / 2, 0});
  doc->reveal_caret = true;
  GlobalCode.focus_request = true;
  code_frame(&state);
  code_frame(&state);
  int typed = 0;
  for (auto _ : st) {
    ImGui::GetIO().AddInputCharacter('a');
    code_frame(&state);
    now += 500'000'000;
    code_frame(&state);
    code_frame(&state);
    if (++typed == 64) {
      st.PauseTiming();
      buffer_undo(&doc->buffer);
      code_frame(&state);
      typed = 0;
      st.ResumeTiming();
    }
  }
  st.counters["structure_current"] = doc->structure.version == doc->buffer.version ? 1 : 0;
  Code_CloseAll();
  GlobalCode.now_ns = nullptr;
  GlobalSettings.sticky_scroll = sticky;
  ImGui::DestroyContext();
  std::remove(path.c_str());
}
BENCHMARK(BM_TypeKeyThenPause)->Arg(100000)->Unit(benchmark::kMillisecond);

// Opens the table "local t = {...}" of about `bytes` bytes, its entries
// separated by `gap` (one line or many), with the caret at the table's
// middle and the view scrolled there, after two frames.
Code_Doc* open_table(EditorState* state, const std::string& path, size_t bytes, const char* gap) {
  Bench_HeadlessGui(1600, 900);
  std::string text = std::string("local t = {") + gap;
  while (text.size() < bytes) text += "value_" + std::to_string(text.size() % 997) + " = \"x\"," + gap;
  text += "}\n";
  Code_Doc* doc = open_script(state, path, text);
  const auto lines = static_cast<int64_t>(doc->buffer.lines.size());
  code_set_single_cursor(doc, lines > 2 ? Text_Pos{lines / 2, 0} : Text_Pos{0, static_cast<int64_t>(text.size() / 2)});
  doc->reveal_caret = true;
  GlobalCode.focus_request = true;
  code_frame(state);
  code_frame(state);
  return doc;
}

// Frames of the text area over the table of open_table.
void table_frames(benchmark::State& st, size_t bytes, const char* gap) {
  const std::string path = "/tmp/tovek_code_bench_table.lua";
  EditorState state;
  Code_Doc* doc = open_table(&state, path, bytes, gap);
  doc->token_cache.misses = 0;
  for (auto _ : st) code_frame(&state);
  // Lines tokenized again while nothing changed, and the vertices drawn (a
  // frame that drew no text would be fast too).
  st.counters["misses"] = static_cast<double>(doc->token_cache.misses);
  st.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
  Code_CloseAll();
  ImGui::DestroyContext();
  std::remove(path.c_str());
}

// A key typed in the middle of the table of open_table and the frame that
// handles it, as BM_TypeKey.
void table_keys(benchmark::State& st, size_t bytes, const char* gap) {
  const std::string path = "/tmp/tovek_code_bench_table_keys.lua";
  EditorState state;
  Code_Doc* doc = open_table(&state, path, bytes, gap);
  type_keys(st, &state, doc);
  Code_CloseAll();
  ImGui::DestroyContext();
  std::remove(path.c_str());
}

// One very long line (arg: bytes).
void BM_LongLineFrame(benchmark::State& st) { table_frames(st, static_cast<size_t>(st.range(0)), " "); }
BENCHMARK(BM_LongLineFrame)->Arg(20 * 1024)->Arg(200 * 1024)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// The peer: the same bytes as lines of about 20 bytes.
void BM_ShortLinesFrame(benchmark::State& st) { table_frames(st, static_cast<size_t>(st.range(0)), "\n"); }
BENCHMARK(BM_ShortLinesFrame)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// A key typed in the one 16 MB line, against the same bytes as lines of
// about 20 bytes.
void BM_LongLineTypeKey(benchmark::State& st) { table_keys(st, static_cast<size_t>(st.range(0)), " "); }
BENCHMARK(BM_LongLineTypeKey)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
void BM_ShortLinesTypeKey(benchmark::State& st) { table_keys(st, static_cast<size_t>(st.range(0)), "\n"); }
BENCHMARK(BM_ShortLinesTypeKey)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

// --- Soft wrap ----------------------------------------------------------------

// One 200 KB line of words wrapped at 80 columns after each edit of it.
void BM_SoftWrapLongLine(benchmark::State& st) {
  Code_Doc doc;
  std::string line;
  while (line.size() < 200 * 1024) line += "local value_" + std::to_string(line.size() % 997) + " = compute(x, y) ";
  buffer_set_text(&doc.buffer, line);
  doc.language = code_language_for("/tmp/wrap.lua");
  size_t rows = 0;
  for (auto _ : st) {
    buffer_insert_text(&doc.buffer, 0, 0, "a", buffer_begin_group(&doc.buffer));
    rows = code_display_at(&doc, 80).rows.size();
  }
  st.counters["rows"] = static_cast<double>(rows);
  Token_CacheDestroy(&doc.token_cache);
}
BENCHMARK(BM_SoftWrapLongLine)->Unit(benchmark::kMicrosecond);

// The wrap of that line alone.
void BM_SoftWrapLongLineRows(benchmark::State& st) {
  std::string line;
  while (line.size() < 200 * 1024) line += "local value_" + std::to_string(line.size() % 997) + " = compute(x, y) ";
  std::vector<Code_Row> rows;
  for (auto _ : st) {
    rows.clear();
    code_wrap_line(line, 0, 80, 4, &rows);
  }
  st.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_SoftWrapLongLineRows)->Unit(benchmark::kMicrosecond);

// --- Find ---------------------------------------------------------------------

const std::vector<std::string>& find_lines() {
  static const std::vector<std::string> lines = script_lines(50000);
  return lines;
}

void BM_FindLiteral(benchmark::State& st) {
  size_t n = 0;
  for (auto _ : st) n = code_find_matches(find_lines(), "needle_3", {true, false, false}).matches.size();
  st.counters["matches"] = static_cast<double>(n);
}
BENCHMARK(BM_FindLiteral)->Unit(benchmark::kMillisecond);

void BM_FindLiteralMemmem(benchmark::State& st) {
  size_t n = 0;
  const char* q = "needle_3";
  const size_t qn = std::strlen(q);
  for (auto _ : st) {
    n = 0;
    for (const std::string& line : find_lines()) {
      size_t j = 0;
      while (j + qn <= line.size()) {
        const void* hit = memmem(line.data() + j, line.size() - j, q, qn);
        if (hit == nullptr) break;
        ++n;
        j = static_cast<size_t>(static_cast<const char*>(hit) - line.data()) + qn;
      }
    }
    benchmark::DoNotOptimize(n);
  }
  st.counters["matches"] = static_cast<double>(n);
}
BENCHMARK(BM_FindLiteralMemmem)->Unit(benchmark::kMillisecond);

constexpr const char* REGEX = "\\w+_\\d+";

void BM_FindRegex(benchmark::State& st) {
  size_t n = 0;
  for (auto _ : st) n = code_find_matches(find_lines(), REGEX, {true, false, true}).matches.size();
  st.counters["matches"] = static_cast<double>(n);
}
BENCHMARK(BM_FindRegex)->Unit(benchmark::kMillisecond);

// Every match of `pattern` over `lines` by PCRE2 without JIT, each search
// from the last match's end, at most `cap` matches (as the find bar).
size_t pcre2_find_all(pcre2_code* re, pcre2_match_data* md, const std::vector<std::string>& lines, size_t cap) {
  size_t n = 0;
  for (const std::string& line : lines) {
    PCRE2_SIZE at = 0;
    while (at <= line.size() && n < cap) {
      const int rc = pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), at, 0, md, nullptr);
      if (rc < 0) break;
      const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
      ++n;
      at = ov[1] == ov[0] ? ov[1] + 1 : ov[1];
    }
  }
  return n;
}

void pcre2_bench(benchmark::State& st, const char* pattern, const std::vector<std::string>& lines) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error,
                                 &offset, nullptr);
  if (re == nullptr) {
    st.SkipWithError("the pattern does not compile in PCRE2");
    return;
  }
  pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
  size_t n = 0;
  for (auto _ : st) {
    n = pcre2_find_all(re, md, lines, CODE_FIND_CAP);
    benchmark::DoNotOptimize(n);
  }
  st.counters["matches"] = static_cast<double>(n);
  pcre2_match_data_free(md);
  pcre2_code_free(re);
}

void BM_FindRegexPcre2NoJit(benchmark::State& st) { pcre2_bench(st, REGEX, find_lines()); }
BENCHMARK(BM_FindRegexPcre2NoJit)->Unit(benchmark::kMillisecond);

// A run of one letter where every match is decided only at the line's end by
// the first branch failing: one line of 16,000 "a" (the find bar keeps the
// first 10,000 matches).
constexpr const char* RUN_REGEX = "\\w*z|a";

const std::vector<std::string>& run_lines() {
  static const std::vector<std::string> lines{std::string(16000, 'a')};
  return lines;
}

void BM_FindRegexRunOfA(benchmark::State& st) {
  size_t n = 0;
  for (auto _ : st) n = code_find_matches(run_lines(), RUN_REGEX, {true, false, true}).matches.size();
  st.counters["matches"] = static_cast<double>(n);
}
BENCHMARK(BM_FindRegexRunOfA)->Unit(benchmark::kMillisecond);

void BM_FindRegexRunOfAPcre2NoJit(benchmark::State& st) { pcre2_bench(st, RUN_REGEX, run_lines()); }
BENCHMARK(BM_FindRegexRunOfAPcre2NoJit)->Unit(benchmark::kMillisecond);

// A long pattern (111 characters) over 100 script lines, as typed into the
// find bar once.
constexpr const char* LONG_REGEX =
    "\\b(?:local|self)\\s*\\.?\\s*(?:speed|value|items)\\s*(?:\\[\\d+\\])?\\s*=\\s*(?:compute|self)"
    "[.(]\\s*\\w*.{0,9}?(?:--.*)?$";
static_assert(std::char_traits<char>::length(LONG_REGEX) == 111);

const std::vector<std::string>& long_pattern_lines() {
  static const std::vector<std::string> lines = script_lines(100);
  return lines;
}

void BM_FindRegexLongPattern(benchmark::State& st) {
  size_t n = 0;
  for (auto _ : st) n = code_find_matches(long_pattern_lines(), LONG_REGEX, {true, false, true}).matches.size();
  st.counters["matches"] = static_cast<double>(n);
}
BENCHMARK(BM_FindRegexLongPattern)->Unit(benchmark::kMicrosecond);

void BM_FindRegexLongPatternPcre2NoJit(benchmark::State& st) { pcre2_bench(st, LONG_REGEX, long_pattern_lines()); }
BENCHMARK(BM_FindRegexLongPatternPcre2NoJit)->Unit(benchmark::kMicrosecond);

void BM_FindRegexStdRegex(benchmark::State& st) {
  const std::regex re(REGEX);
  size_t n = 0;
  for (auto _ : st) {
    n = 0;
    for (const std::string& line : find_lines())
      n += static_cast<size_t>(std::distance(std::sregex_iterator(line.begin(), line.end(), re), std::sregex_iterator()));
    benchmark::DoNotOptimize(n);
  }
  st.counters["matches"] = static_cast<double>(n);
}
BENCHMARK(BM_FindRegexStdRegex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
