// Code intelligence without a language server: the symbols of a 10k-line
// script against tokenizing its lines with the Lua tokenizer; Go to Symbol in
// Project over 200 scripts of 500 lines against `grep -rn function`; the git
// gutter's line diff of a 10k-line file with 10, 1,000 and 5,000 changed
// lines (hashing included, the saved diagonals' peak bytes reported) against
// `git diff --no-index` on the two files (process included); the parameter
// hints of 60 visible lines of a 5,000-line script after one keystroke
// against tokenizing those lines, and the one-time read of a 9,500-line API
// stub; a line moved down and up in a 10-line and a 100,000-line script.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/code/code_docs.h"
#include "editor/code/code_edit.h"
#include "editor/code/code_git.h"
#include "editor/code/code_inlays.h"
#include "editor/code/code_structure.h"
#include "editor/code/code_symbols.h"
#include "editor/code/code_window.h"
#include "editor/settings/project_files.h"
#include "editor/shell/action_seams.h"
#include "editor/shell/editor_state.h"
#include "editor/shell/palette.h"
#include "editor/shell/settings.h"
#include "text_editor/buffer/buffer.h"
#include "text_editor/syntax/lua_lang.h"

namespace fs = std::filesystem;

namespace {

// A game script of `count` lines: a function every tenth line, calls,
// tables and comments between.
std::vector<std::string> lua_lines(int count, int seed = 0) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const int n = i + seed;
    switch (i % 10) {
      case 0: out.push_back("function Player:step_" + std::to_string(n) + "(dt, speed)"); break;
      case 1: out.push_back("  local pos = Vec2(" + std::to_string(n % 100) + ", 4)"); break;
      case 2: out.push_back("  Tween.to(self.node, \"x\", 10, 0.5) -- move " + std::to_string(n)); break;
      case 3: out.push_back("  local color = {255, 128, " + std::to_string(n % 256) + "}"); break;
      case 4: out.push_back("  self:apply(pos, color, dt)"); break;
      case 9: out.push_back("end"); break;
      default: out.push_back("  self.total = self.total + speed * dt"); break;
    }
  }
  return out;
}

void write_lines(const fs::path& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& l : lines) out << l << '\n';
}

fs::path bench_dir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / ("tovek_code_intel_bench_" + std::to_string(::getpid()) + "_" + name);
  fs::create_directories(dir);
  return dir;
}

// --- Symbols ----------------------------------------------------------------

void BM_FileSymbols10k(benchmark::State& st) {
  const std::vector<std::string> lines = lua_lines(10000);
  const std::vector<std::string_view> views(lines.begin(), lines.end());
  std::vector<Palette_Location> out;
  for (auto _ : st) {
    out.clear();
    code_file_symbols(&out, "/p/player.lua", "player.lua", false, views);
    benchmark::DoNotOptimize(out.data());
  }
  st.counters["symbols"] = static_cast<double>(out.size());
}
BENCHMARK(BM_FileSymbols10k)->Unit(benchmark::kMicrosecond);

void BM_TokenizeLua10k(benchmark::State& st) {
  const std::vector<std::string> lines = lua_lines(10000);
  std::vector<Token> tokens;
  for (auto _ : st) {
    int64_t state = 0;
    size_t n = 0;
    for (const std::string& l : lines) {
      state = tokenize_lua_line(l, state, tokens);
      n += tokens.size();
    }
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_TokenizeLua10k)->Unit(benchmark::kMicrosecond);

struct Project_200 {
  fs::path dir = bench_dir("symbols");
  Project_200() {
    fs::create_directories(dir / "scripts");
    for (int i = 0; i < 200; ++i) write_lines(dir / "scripts" / ("s" + std::to_string(i) + ".lua"), lua_lines(500, i));
  }
  ~Project_200() { fs::remove_all(dir); }
};

void BM_WorkspaceSymbols200x500(benchmark::State& st) {
  Project_200 project;
  EditorState state;
  state.projectDir = project.dir.string();
  for (auto _ : st) {
    Editor_InvalidateProjectFiles();
    Code_CmdWorkspaceSymbols(&state);
    benchmark::DoNotOptimize(pal.locations.data());
  }
  st.counters["symbols"] = static_cast<double>(pal.locations.size());
  palette_clear_locations();
  pal.open = false;
  Editor_InvalidateProjectFiles();
}
BENCHMARK(BM_WorkspaceSymbols200x500)->Unit(benchmark::kMillisecond);

void BM_GrepFunction200x500(benchmark::State& st) {
  Project_200 project;
  const std::string cmd = "grep -rn function '" + project.dir.string() + "' > /dev/null";
  for (auto _ : st) benchmark::DoNotOptimize(std::system(cmd.c_str()));
}
BENCHMARK(BM_GrepFunction200x500)->Unit(benchmark::kMillisecond);

// --- Git diff ---------------------------------------------------------------

// A 10k-line file and the same with `changed` lines spread evenly.
void diff_texts(int changed, std::vector<std::string>* head, std::vector<std::string>* now) {
  *head = lua_lines(10000);
  for (size_t i = 0; i < head->size(); ++i) (*head)[i] += " -- " + std::to_string(i);
  *now = *head;
  const int step = 10000 / changed;
  for (int k = 0; k < changed; ++k) (*now)[static_cast<size_t>(k * step)] += " changed";
}

void BM_GitDiff10k(benchmark::State& st) {
  std::vector<std::string> head, now;
  diff_texts(static_cast<int>(st.range(0)), &head, &now);
  std::vector<Code_Change_Mark> marks;
  size_t bytes = 0;
  bool ok = false;
  for (auto _ : st) {
    std::vector<uint64_t> a, b;
    a.reserve(head.size()), b.reserve(now.size());
    for (const std::string& l : head) a.push_back(code_line_hash(l));
    for (const std::string& l : now) b.push_back(code_line_hash(l));
    ok = code_git_diff_hashes(a, b, &marks, &bytes);
    benchmark::DoNotOptimize(marks.data());
  }
  st.counters["marks"] = static_cast<double>(marks.size());
  st.counters["found"] = ok ? 1 : 0;
  st.counters["peak_trace_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_GitDiff10k)->Arg(10)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_GitDiffNoIndex10k(benchmark::State& st) {
  std::vector<std::string> head, now;
  diff_texts(static_cast<int>(st.range(0)), &head, &now);
  const fs::path dir = bench_dir("diff");
  write_lines(dir / "a.lua", head);
  write_lines(dir / "b.lua", now);
  const std::string cmd = "git diff --no-index '" + (dir / "a.lua").string() + "' '" + (dir / "b.lua").string() +
                          "' > /dev/null";
  for (auto _ : st) benchmark::DoNotOptimize(std::system(cmd.c_str()));
  fs::remove_all(dir);
}
BENCHMARK(BM_GitDiffNoIndex10k)->Arg(10)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// --- Inlays -----------------------------------------------------------------

// An API stub of `count` lines: functions of a few modules with aliases.
std::string stub_text(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i % 50 == 0) out += "Mod" + std::to_string(i / 50) + " = M" + std::to_string(i / 50) + "\n";
    else out += "function M" + std::to_string(i / 50) + ".fn" + std::to_string(i) + "(node, property, value, duration) end\n";
  }
  out += "function TweenModule.to(node, property, value, duration, ease, options) end\nTween = TweenModule\n";
  return out;
}

std::string& stub() {
  static std::string text = stub_text(9500);
  return text;
}

struct Inlay_Doc {
  fs::path dir = bench_dir("inlays");
  EditorState state;
  Code_Doc* doc = nullptr;
  Editor_Settings saved = GlobalSettings;
  explicit Inlay_Doc(int lines) {
    GlobalSettings.inlay_hints = GlobalSettings.color_swatches = true;
    codeApiStubText = [] { return stub(); };
    state.projectDir = dir.string();
    write_lines(dir / "player.lua", lua_lines(lines));
    doc = Editor_OpenScript(&state, (dir / "player.lua").string());
  }
  ~Inlay_Doc() {
    Code_CloseAll();
    Code_InlayShutdown();
    codeApiStubText = nullptr;
    GlobalSettings = saved;
    fs::remove_all(dir);
  }
};

void BM_InlaysAfterKeystroke(benchmark::State& st) {
  Inlay_Doc f(5000);
  const int64_t first = 2500;
  size_t n = 0;
  for (int64_t l = first; l < first + 60; ++l) n += code_inlays(f.doc, l).size();  // the stub is read once
  const int64_t visible = st.range(0);
  for (auto _ : st) {
    buffer_insert_text(&f.doc->buffer, first, 0, " ", 0);
    n = 0;
    for (int64_t l = first; l < first + visible; ++l) n += code_inlays(f.doc, l).size();
    benchmark::DoNotOptimize(n);
    st.PauseTiming();
    buffer_delete_range(&f.doc->buffer, {first, 0}, {first, 1}, 0);
    st.ResumeTiming();
  }
  st.counters["inlays"] = static_cast<double>(n);
}
// 60 visible lines, and one line alone (what the rebuild after an edit
// costs by itself).
BENCHMARK(BM_InlaysAfterKeystroke)->Arg(60)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_TokenizeLua60(benchmark::State& st) {
  const std::vector<std::string> lines = lua_lines(60);
  std::vector<Token> tokens;
  for (auto _ : st) {
    int64_t state = 0;
    for (const std::string& l : lines) state = tokenize_lua_line(l, state, tokens);
    benchmark::DoNotOptimize(state);
  }
}
BENCHMARK(BM_TokenizeLua60)->Unit(benchmark::kMicrosecond);

void BM_InlayStubParse9500(benchmark::State& st) {
  Inlay_Doc f(10);
  size_t n = 0;
  for (auto _ : st) {
    Code_InlayShutdown();  // the tables are built again on the next use
    code_inlay_cache_destroy(f.doc);
    n = code_inlays(f.doc, 2).size();
    benchmark::DoNotOptimize(n);
  }
  st.counters["line_inlays"] = static_cast<double>(n);
}
BENCHMARK(BM_InlayStubParse9500)->Unit(benchmark::kMillisecond);

// --- Line commands ------------------------------------------------------------
// One line moved down and back up through the command row, in a script of
// 10 and 100,000 lines: the moves go through the check that the script still
// parses. After each move the time includes what the next frame of the code
// view does with it: the script's line states and structure brought up to
// date.

void BM_MoveLineDownAndUp(benchmark::State& st) {
  const fs::path dir = bench_dir("move_line");
  write_lines(dir / "a.lua", lua_lines(static_cast<int>(st.range(0))));
  EditorState state;
  state.projectDir = dir.string();
  const Action_Seams kept = actionSeams;
  Code_InstallSeams();
  Code_Doc* doc = Editor_OpenScript(&state, (dir / "a.lua").string());
  if (doc == nullptr) {
    st.SkipWithError("the script did not open");
    return;
  }
  code_set_single_cursor(doc, {4, 0});
  const auto frame = [&] {
    code_update_line_states(doc);
    benchmark::DoNotOptimize(code_structure(doc).blocks.data());
  };
  frame();
  for (auto _ : st) {
    actionSeams.codeCommand(&state, Code_Cmd::MoveLines, +1);
    frame();
    actionSeams.codeCommand(&state, Code_Cmd::MoveLines, -1);
    frame();
  }
  benchmark::DoNotOptimize(doc->buffer.lines[4]);
  Code_CloseAll();
  actionSeams = kept;
  fs::remove_all(dir);
}
BENCHMARK(BM_MoveLineDownAndUp)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
