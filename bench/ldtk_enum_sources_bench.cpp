// External enum files: the diff of a text file whose values repeat one id,
// the import of a file of many one-line enums (diff and apply), and the
// Haxe reader on a file that is one long line. Each at three sizes; the
// time should grow with the size, not with its square.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory_resource>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_enum_sources.h"
#include "engine/osx/files.h"

namespace {

const char* const ENUM_BENCH_PROJECT = R"({"nextUid": 10, "defs": {"enums": [], "externalEnums": []}, "levels": []})";

// A folder of its own for the benchmark's files, removed at exit.
struct EnumBenchDir {
  std::filesystem::path path;
  EnumBenchDir() {
    path = std::filesystem::temp_directory_path() / ("tovek_enum_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~EnumBenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

const EnumBenchDir& enum_bench_dir() {
  static const EnumBenchDir dir;
  return dir;
}

// One enum whose values are the same id over and over (state.range(0) KB).
void BM_LdtkEnumTxtRepeatedIds(benchmark::State& state) {
  const size_t bytes = (size_t)state.range(0) * 1024;
  std::string text = "Weapon: Bow";
  while (text.size() < bytes) text += ", Bow";
  text += "\n";
  const std::string file = (enum_bench_dir().path / "repeat.txt").string();
  std::string error;
  File_WriteAtomic(file, text, &error);
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(ENUM_BENCH_PROJECT, (enum_bench_dir().path / "game.ldtk").string(),
                                          std::pmr::new_delete_resource());
  for (auto _ : state) {
    Ldtk_EnumDiff diff;
    benchmark::DoNotOptimize(Ldtk_Doc_ExternalEnumDiff(doc, "repeat.txt", &diff));
  }
  Ldtk_Doc_Destroy(doc);
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LdtkEnumTxtRepeatedIds)->Arg(8)->Arg(16)->Arg(32)->Unit(benchmark::kMillisecond);

// A first import of state.range(0) enums of one value each: diff and apply.
void BM_LdtkEnumImportOneLineEnums(benchmark::State& state) {
  std::string text;
  for (int64_t i = 0; i < state.range(0); ++i) text += "Kind" + std::to_string(i) + ": Value\n";
  const std::string file = (enum_bench_dir().path / "many.txt").string();
  std::string error;
  File_WriteAtomic(file, text, &error);
  for (auto _ : state) {
    state.PauseTiming();
    Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(ENUM_BENCH_PROJECT, (enum_bench_dir().path / "game.ldtk").string(),
                                            std::pmr::new_delete_resource());
    state.ResumeTiming();
    Ldtk_EnumDiff diff;
    Ldtk_Doc_ExternalEnumDiff(doc, "many.txt", &diff);
    benchmark::DoNotOptimize(Ldtk_Doc_ApplyEnumSync(doc, diff));
    state.PauseTiming();
    Ldtk_Doc_Destroy(doc);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LdtkEnumImportOneLineEnums)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A Haxe file that is one line of state.range(0) KB with "enum" words that
// don't start declarations, and one enum at its end.
void BM_LdtkEnumHaxeOneLine(benchmark::State& state) {
  const size_t bytes = (size_t)state.range(0) * 1024;
  std::string text;
  while (text.size() < bytes) text += "var enum ";
  text += "{ A; }";
  for (auto _ : state) benchmark::DoNotOptimize(Ldtk_ParseExternalEnums("one.hx", text));
  state.SetBytesProcessed(state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_LdtkEnumHaxeOneLine)->Arg(512)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

}  // namespace
