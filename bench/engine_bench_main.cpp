// The engine benchmark program; also the fresh process that the first-load
// benchmark starts (see scene_load_bench.h).
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/scene_load_bench.h"
#include "engine/base/log.h"

int main(int argc, char** argv) {
  // Only warnings and errors reach stderr: the benchmarks' output stays readable.
  Log_SetStderrLevel(LogLevel::Warning);
  if (argc == 3 && (std::strcmp(argv[1], SCENE_FIRST_LOAD) == 0 || std::strcmp(argv[1], SCENE_FIRST_PARSE_RAPIDJSON) == 0)) {
    return SceneLoadBench_ChildMain(argv[1], argv[2]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
