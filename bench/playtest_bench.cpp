// The live link's costs:
//   BM_TreeReply/{Link,RapidJSON}: a "tree" reply of 10,000 nodes (depth up
//     to 12) turned into the remote tree's rows, by the link's reader against
//     RapidJSON parsing the same text and walking it into the same rows.
//     Goal: Link <= 1.5x RapidJSON.
//   BM_DeepTreeReply/<name bytes>: a "tree" reply that is one chain 2,000
//     nodes deep (names of 50 or 1000 bytes: about 100 KB or 2 MB), read into
//     rows; counter: the resident memory it grows by (goal: a small multiple
//     of the reply). BM_DeepTreeFrame: one headless GUI frame of the remote
//     tree over the 100 KB chain.
//   BM_LogFlood: a child writing 50 MB of log lines as fast as it can, read
//     by the editor's game poll one frame at a time until the end. Counters:
//     the longest frame (goal: under 2 ms), the mean and median frame, and the growth of
//     the resident memory over the run (goal: flat).
#include <benchmark/benchmark.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "bench/bench_headless_gui.h"
#include "editor/playtest/remote_game.h"
#include "editor/playtest/remote_tree.h"
#include "editor/services/game_processes.h"
#include "editor/shell/editor_state.h"
#include "engine/base/log.h"

namespace {

// A tree of `count` nodes: each node has up to four children, and no branch
// goes deeper than 12.
std::string tree_reply(int count) {
  std::string out = R"({"frame":42,"frozen":false,"paused":false,"scene":"scenes/level.scene.json","hash":"00ff00ff","root":)";
  int made = 0;
  auto node = [&](auto& self, int depth) -> void {
    const int id = made++;
    out += R"({"name":"Node)" + std::to_string(id) + R"(","type":"SpriteNode","enabled":true,"visible":)" +
           (id % 7 ? "true" : "false");
    if (depth < 12 && made < count) {
      out += R"(,"children":[)";
      for (int i = 0; i < 4 && made < count; ++i) {
        if (i) out += ',';
        self(self, depth + 1);
      }
      out += ']';
    }
    out += '}';
  };
  while (made < count) {
    if (made == 0) node(node, 0);
    else break;
  }
  out += '}';
  return out;
}

const std::string& reply() {
  static const std::string text = tree_reply(10'000);
  return text;
}

void BM_TreeReply_Link(benchmark::State& state) {
  for (auto _ : state) {
    remote_parse_tree(reply());
    benchmark::DoNotOptimize(remote.rows.data());
  }
  state.counters["rows"] = double(remote.rows.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply().size()));
}

void rapid_walk(const rapidjson::Value& value, int depth, int32_t parent, std::vector<Remote_Row>* rows) {
  if (!value.IsObject()) return;
  Remote_Row row;
  row.depth = depth;
  row.parent = parent;
  auto name = value.FindMember("name");
  row.name = name != value.MemberEnd() && name->value.IsString() ? name->value.GetString() : "?";
  auto type = value.FindMember("type");
  if (type != value.MemberEnd() && type->value.IsString()) row.type = type->value.GetString();
  auto enabled = value.FindMember("enabled");
  row.enabled = enabled == value.MemberEnd() || !enabled->value.IsBool() || enabled->value.GetBool();
  auto visible = value.FindMember("visible");
  row.visible = visible == value.MemberEnd() || !visible->value.IsBool() || visible->value.GetBool();
  auto children = value.FindMember("children");
  const bool list = children != value.MemberEnd() && children->value.IsArray();
  row.hasChildren = list && !children->value.Empty();
  const int32_t index = int32_t(rows->size());
  rows->push_back(std::move(row));
  if (!list) return;
  for (const rapidjson::Value& child : children->value.GetArray()) rapid_walk(child, depth + 1, index, rows);
}

void BM_TreeReply_RapidJSON(benchmark::State& state) {
  std::vector<Remote_Row> rows;
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(reply().data(), reply().size());
    rows.clear();
    if (doc.IsObject()) {
      auto root = doc.FindMember("root");
      if (root != doc.MemberEnd()) rapid_walk(root->value, 0, -1, &rows);
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["rows"] = double(rows.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply().size()));
}

long resident_kb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// One chain `depth` nodes deep whose names are `nameBytes` long.
std::string deep_reply(int depth, int nameBytes) {
  std::string out = R"({"frame":1,"scene":"scenes/deep.scene.json","hash":"d","root":{"name":"root","type":"Node")";
  for (int i = 0; i < depth; ++i) {
    std::string name = "N" + std::to_string(i);
    name.resize(size_t(std::max(nameBytes, int(name.size()))), 'x');
    out += R"(,"children":[{"name":")" + name + R"(","type":"Node")";
  }
  for (int i = 0; i < depth; ++i) out += "}]";
  out += "}}";
  return out;
}

void BM_DeepTreeReply(benchmark::State& state) {
  const std::string text = deep_reply(2000, int(state.range(0)));
  remote = Remote_Game{};
  const long before = resident_kb();
  long peak = before;
  for (auto _ : state) {
    remote_parse_tree(text);
    benchmark::DoNotOptimize(remote.rows.data());
    peak = std::max(peak, resident_kb());
  }
  state.counters["rows"] = double(remote.rows.size());
  state.counters["reply_kb"] = double(text.size()) / 1024;
  state.counters["rss_growth_kb"] = double(peak - before);
  remote = Remote_Game{};
}

void BM_DeepTreeFrame(benchmark::State& state) {
  static const bool gui = (Bench_HeadlessGui(1600, 900), true);
  (void)gui;
  remote = Remote_Game{};
  remote_parse_tree(deep_reply(2000, 50));
  EditorState editor;
  auto frame = [&] {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 800));
    ImGui::Begin("Scene");
    RemoteTree_Render(&editor, "hier");
    ImGui::End();
    ImGui::Render();
  };
  frame();
  for (auto _ : state) frame();
  state.counters["rows"] = double(remote.rows.size());
  remote = Remote_Game{};
}

void BM_LogFlood(benchmark::State& state) {
  Log_SetStderrLevel(LogLevel::Fatal);
  RemoteGame_Install();
  double worst = 0, total = 0, growth = 0;
  int64_t frames = 0;
  std::vector<double> times;
  for (auto _ : state) {
    EditorState editor;
    tovek::process::SpawnOptions options;
    options.program = "sh";
    options.args = {"-c", "yes '[Game] enemy 12 spawned at 340,120 (wave 3 of 9), score 1200' | head -c 52428800"};
    if (!Procs_StartGame(&editor, options)) {
      state.SkipWithError("could not start the flood");
      return;
    }
    const long before = resident_kb();
    long peak = before;
    while (editor.gamePipe.open() || editor.gameRunning) {
      pollfd p{editor.gamePipe.fd(), POLLIN, 0};
      if (editor.gamePipe.open() && !editor.gamePipe.holding()) poll(&p, 1, 1000);
      const auto start = std::chrono::steady_clock::now();
      Editor_PollProcesses(&editor);
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
      worst = std::max(worst, ms);
      total += ms;
      times.push_back(ms);
      ++frames;
      if (frames % 64 == 0) peak = std::max(peak, resident_kb());
    }
    growth = std::max(growth, double(peak - before));
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["mean_frame_ms"] = frames ? total / double(frames) : 0;
  if (!times.empty()) {
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    state.counters["median_frame_ms"] = times[times.size() / 2];
  }
  state.counters["frames"] = double(frames);
  state.counters["rss_growth_kb"] = growth;
  Log_SetStderrLevel(LogLevel::Info);
}

}  // namespace

BENCHMARK(BM_TreeReply_Link)->Name("BM_TreeReply/Link")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeReply_RapidJSON)->Name("BM_TreeReply/RapidJSON")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepTreeReply)->Arg(50)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeepTreeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogFlood)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
