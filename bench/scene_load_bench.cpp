// Loading flat scenes of 10k, 30k and 100k texture nodes against RapidJSON
// parsing the same text: warm (in this process, after earlier loads) and first
// (the only load of a freshly started process, which meets fresh memory), with
// the memory each loaded node holds.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/scene_load_bench.h"
#include "engine/base/arena.h"
#include "engine/base/json.h"
#include "engine/base/log.h"
#include "engine/core/node.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/scene_files/scene_file.h"
#include "engine/sprites/texture_node.h"

namespace {

// The record the scene writer gives one texture node, with `%` where its
// number goes and 12345, 678 as its position.
const std::string& texture_record() {
  // Built once, on first use, by writing a real one-node scene, so the record has exactly the
  // writer's fields and layout; later calls return the same string.
  static const std::string record = [] {
    Log_SetStderrLevel(LogLevel::Warning);
    Scene scene;
    InitializeScene(&scene);
    Node* n = Node_CreateByTypeName(&scene, "TextureNode", nullptr);
    Node_SetName(n, "sprite%");
    n->position = Vector2{12345, 678};
    static_cast<TextureNode*>(n)->filePath = Node_CopyString(n, "assets/sprites/bunny.png");
    GameContext ctx;
    // Flushes the node queues before writing the scene, as every scene set-up in these benchmarks
    // does after creating nodes.
    ProcessNodeQueues(scene.manager, &ctx);
    std::string text = Scene_SerializeToJSON(&scene);
    // The scene is torn down at once; only the serialized text is kept.
    TerminateScene(nullptr, &scene);
    Temp_FreeAll();
    // The one child record of the root.
    size_t open = text.find('{', text.find("\"children\""));
    // Counts braces from the record's opening one and stops where the depth returns to zero. For
    // "{ \"a\": { } }" the depth goes 1, 2, 1, 0. The name and path written above contain no
    // braces.
    int depth = 0;
    size_t at = open;
    for (; at < text.size(); ++at) {
      if (text[at] == '{') ++depth;
      if (text[at] == '}' && --depth == 0) break;
    }
    // Takes the record from its opening brace through its matching closing brace, both included.
    return text.substr(open, at + 1 - open);
  }();
  return record;
}

std::string flat_scene(int count) {
  const std::string& record = texture_record();
  // The search for "678" starts at the x value, so it finds the y value that follows it.
  const size_t mark = record.find('%');
  const size_t x = record.find("12345"), y = record.find("678", x);
  std::string text = "{\"name\": \"flat\", \"draw_bounds\": false, \"root\": {\"type\": \"Node\", \"name\": \"Root\", "
                     "\"children\": [\n";
  // Eight bytes a node on top of the record roughly covers the separators and the longer numbers.
  text.reserve((size_t)count * (record.size() + 8));
  for (int i = 0; i < count; ++i) {
    if (i) text += ",\n";
    // Each node's record is spliced around the three marks. For i = 3 the name is "sprite3", x is
    // 3 * 7 % 1280 = 21 and y is 3 * 13 % 720 = 39; the offsets +5 and +3 skip the digits of 12345
    // and 678.
    text.append(record, 0, mark);
    text += std::to_string(i);
    text.append(record, mark + 1, x - mark - 1);
    text += std::to_string(i * 7 % 1280);
    text.append(record, x + 5, y - x - 5);
    text += std::to_string(i * 13 % 720);
    text.append(record, y + 3);
  }
  // Closes the children array, the root object and the outer object.
  return text + "\n]}}\n";
}

const std::string& flat_scene_cached(int count) {
  static std::string texts[3];
  // Up to 10000 nodes uses the first slot, up to 30000 the second, anything more the third. Each
  // text is built on its first request.
  std::string& text = texts[count <= 10000 ? 0 : count <= 30000 ? 1 : 2];
  if (text.empty()) text = flat_scene(count);
  return text;
}

long current_resident_kib() {
  std::ifstream status("/proc/self/statm");
  long pages = 0, resident = 0;
  status >> pages >> resident;
  // The second field of statm is resident pages; pages are converted to KiB, so a 4096-byte page
  // counts as 4. If the file cannot be read, the result is 0.
  return resident * (long)(sysconf(_SC_PAGESIZE) / 1024);
}

// Loads the text as the runner does and keeps the scene; returns its node count.
int64_t load(Scene* scene, const std::string& text) {
  InitializeScene(scene);
  GameContext ctx;
  Scene_InstantiateFromJSON(scene, text, &ctx);
  ProcessNodeQueues(scene->manager, &ctx);
  return (int64_t)scene->manager->nodes.size();
}

void BM_LoadFlatScene(benchmark::State& state) {
  const std::string& text = flat_scene_cached((int)state.range(0));
  for (auto _ : state) {
    Scene scene;
    load(&scene, text);
    // Teardown is paused, so only the load is timed.
    state.PauseTiming();
    TerminateScene(nullptr, &scene);
    Temp_FreeAll();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LoadFlatScene)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ParseFlatSceneRapidJson(benchmark::State& state) {
  const std::string& text = flat_scene_cached((int)state.range(0));
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    benchmark::DoNotOptimize(doc.IsObject());
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseFlatSceneRapidJson)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The engine's reader alone on the same text: the part of a load that
// RapidJSON's parse stands beside.
void BM_ParseFlatSceneJson5Reader(benchmark::State& state) {
  const std::string& text = flat_scene_cached((int)state.range(0));
  for (auto _ : state) {
    // Parses into the temporary allocator, which is emptied after every iteration.
    const JsonValue* v = Json_Parse(text, Temp_Allocator(), nullptr);
    benchmark::DoNotOptimize(v);
    Temp_FreeAll();
  }
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ParseFlatSceneJson5Reader)->Arg(10000)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A fresh process (this program again, see SceneLoadBench_ChildMain) loads or
// parses the file once and prints "seconds kib_per_node".
bool run_child(const char* mode, const std::string& path, double* seconds, double* kibPerNode) {
  int out[2];
  if (pipe(out) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  // The child sends its stdout into the pipe and runs this same program with the mode and path as
  // arguments. Exit status 127 marks a failed exec.
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    execl("/proc/self/exe", "engine_bench", mode, path.c_str(), (char*)nullptr);
    _exit(127);
  }
  // The parent closes its write end; otherwise read would never see end of file after the child
  // exits.
  close(out[1]);
  std::string reply;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) reply.append(buffer, (size_t)n);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Success means the child exited with status 0 and printed both numbers.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(reply.c_str(), "%lf %lf", seconds, kibPerNode) == 2;
}

void first_load(benchmark::State& state, const char* mode) {
  const int count = (int)state.range(0);
  // The process id keeps concurrent runs from sharing a file.
  const std::string path = "/tmp/tovek_flat_scene_" + std::to_string(count) + "_" + std::to_string(getpid()) + ".json";
  {
    // The inner scope closes the stream, so the whole text is on disk before any child reads it.
    std::ofstream file(path, std::ios::binary);
    file << flat_scene_cached(count);
  }
  double kibPerNode = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (!run_child(mode, path, &seconds, &kibPerNode)) {
      state.SkipWithError("the child process failed");
      break;
    }
    // Manual time records only the child's own measured seconds, not the time spent on fork, exec
    // or reading the file.
    state.SetIterationTime(seconds);
  }
  // Only the engine load counts nodes, so only that mode reports memory per node, taken from the
  // last child.
  if (std::strcmp(mode, SCENE_FIRST_LOAD) == 0) state.counters["KiB_per_node"] = kibPerNode;
  std::remove(path.c_str());
}

void BM_FirstLoadFlatScene(benchmark::State& state) { first_load(state, SCENE_FIRST_LOAD); }
void BM_FirstParseFlatSceneRapidJson(benchmark::State& state) { first_load(state, SCENE_FIRST_PARSE_RAPIDJSON); }
// Five iterations, each one a fresh process.
BENCHMARK(BM_FirstLoadFlatScene)->Arg(10000)->Arg(30000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstParseFlatSceneRapidJson)->Arg(10000)->Arg(30000)->Arg(100000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int SceneLoadBench_ChildMain(const char* mode, const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string text = buffer.str();
  // An empty or unreadable file exits with status 1, which the parent reports as a failed child.
  if (text.empty()) return 1;
  Log_SetStderrLevel(LogLevel::Warning);
  // Resident memory is measured just before the load; the growth is divided among the loaded
  // nodes.
  const long before = current_resident_kib();
  const auto start = std::chrono::steady_clock::now();
  // RapidJSON parsing leaves this at 1, so its figure is total growth in KiB.
  int64_t nodes = 1;
  Scene scene;
  if (std::strcmp(mode, SCENE_FIRST_LOAD) == 0) {
    nodes = load(&scene, text);
  } else {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (!doc.IsObject()) return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double kibPerNode = (double)(current_resident_kib() - before) / (double)(nodes > 0 ? nodes : 1);
  std::printf("%.9f %.4f\n", seconds, kibPerNode);
  return 0;
}
