// Package files: packing a generated project folder and reading every entry
// back, against `tar czf` and `tar xzf -O` on the same folder in the same run.
//
// The folder is TOVEK_BENCH_PACKAGE_MB megabytes (default 300) of mixed
// files: scene and script text, half-compressible "audio" and incompressible
// "image" bytes, from a few KiB to 16 MiB each. It is made once in the
// temporary folder and removed at exit.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/project/tovek_package.h"

namespace {

namespace fs = std::filesystem;

// The generated project plus the package and tarball written beside it. Being a static, it is
// destroyed at exit, and the destructor removes the whole folder.
struct PackageCorpus {
  fs::path root;
  fs::path source;
  // Sum of the generated file sizes. project.json is not counted.
  uint64_t bytes = 0;
  size_t files = 0;

  ~PackageCorpus() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }

  // Both outputs sit in root, beside source and outside it, so they are never packed into
  // themselves.
  std::string PackagePath() const { return (root / "game.tovek").string(); }
  std::string TarPath() const { return (root / "game.tar.gz").string(); }
};

// Text made of a vocabulary of made-up words, numbers and punctuation, the
// way scene and script files look: it deflates by about four to one.
std::string MakeText(std::mt19937_64& rng, size_t size) {
  static const char* const SYLLABLES[] = {"ka", "ro", "ten", "vi", "lo", "mar", "so", "que", "dan", "pri",
                                          "el", "ax", "tor", "nu", "be", "shi", "gor", "fa", "lin", "zed"};
  std::vector<std::string> words;
  // A vocabulary of 600 words of one to three syllables each.
  for (int i = 0; i < 600; ++i) {
    std::string w;
    int n = 1 + (int)(rng() % 3);
    for (int k = 0; k < n; ++k) w += SYLLABLES[rng() % 20];
    words.push_back(w);
  }
  std::string text;
  text.reserve(size + 64);
  while (text.size() < size) {
    // Cases 0 to 2 each come up one time in six; the default, a plain word, comes up half the
    // time.
    switch (rng() % 6) {
      case 0: text += "\n  \""; text += words[rng() % words.size()]; text += "\": "; break;
      case 1: text += std::to_string((int64_t)(rng() % 100000) - 50000); text += ", "; break;
      case 2: text += "{\"type\": \""; text += words[rng() % words.size()]; text += "Node\"}, "; break;
      default: text += words[rng() % words.size()]; text += ' '; break;
    }
  }
  // The loop can overshoot by one token, so the text is trimmed to exactly size bytes.
  text.resize(size);
  return text;
}

std::string MakeNoise(std::mt19937_64& rng, size_t size, bool halfCompressible) {
  std::string bytes(size, '\0');
  // Only whole 8-byte blocks are filled. The last size % 8 bytes stay zero; for example, size 1029
  // leaves 5 zero bytes.
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t v = rng();
    if (halfCompressible) v &= 0x0F0F0F0F0F0F0F0Full;  // four bits of entropy per byte
    std::memcpy(&bytes[i], &v, 8);
  }
  return bytes;
}

const PackageCorpus& Corpus() {
  static PackageCorpus corpus = [] {
    PackageCorpus c;
    Log_SetStderrLevel(LogLevel::Warning);
    uint64_t target = 300;
    // The value is read in megabytes. Text that does not parse gives 0, and then no files beyond
    // project.json are made.
    if (const char* mb = std::getenv("TOVEK_BENCH_PACKAGE_MB")) target = std::strtoull(mb, nullptr, 10);
    // Megabytes to bytes: 300 becomes 314,572,800.
    target <<= 20;
    std::string pattern = (fs::temp_directory_path() / "tovek_package_bench_XXXXXX").string();
    // mkdtemp fills in the XXXXXX of pattern in place and creates the folder. Failure aborts,
    // since nothing else can run without it.
    if (!mkdtemp(pattern.data())) std::abort();
    c.root = pattern;
    c.source = c.root / "project";
    // A fixed seed makes the same corpus on every run.
    std::mt19937_64 rng(2026);
    const char* const FOLDERS[] = {"scenes", "scripts", "audio", "img", "img/tiles", "levels", "fonts"};
    for (const char* f : FOLDERS) fs::create_directories(c.source / f);
    std::ofstream(c.source / "project.json") << "{\"name\": \"Bench\"}";
    // The check runs before each file, so the total can pass the target by up to one file, at most
    // about 16 MiB.
    while (c.bytes < target) {
      uint64_t roll = rng() % 100;
      // 70% of files are 1 to 65 KiB, 25% are 64 KiB to about 2 MiB, and 5% are 2 to 16 MiB.
      size_t size = roll < 70   ? 1024 + rng() % (64 * 1024)
                    : roll < 95 ? 64 * 1024 + rng() % (2 * 1024 * 1024)
                                : 2 * 1024 * 1024 + rng() % (14 * 1024 * 1024);
      // Kinds 0 to 2 are scenes, 3 scripts, 4 levels, 5 and 6 audio, 7 and 8 images, and 9 tiles.
      // c.files in each name keeps names unique.
      int kind = (int)(rng() % 10);
      std::string name;
      std::string bytes;
      if (kind < 5) {  // half of the files are text
        name = (kind < 3 ? "scenes/s" : kind < 4 ? "scripts/m" : "levels/l") + std::to_string(c.files) +
               (kind < 3 ? ".scene.json" : kind < 4 ? ".lua" : ".ldtk");
        bytes = MakeText(rng, size);
      } else if (kind < 7) {
        name = "audio/a" + std::to_string(c.files) + ".wav";
        bytes = MakeNoise(rng, size, true);
      } else {
        name = (kind < 9 ? "img/i" : "img/tiles/t") + std::to_string(c.files) + ".png";
        bytes = MakeNoise(rng, size, false);
      }
      std::ofstream(c.source / name, std::ios::binary) << bytes;
      c.bytes += size;
      ++c.files;
    }
    return c;
  }();
  return corpus;
}

void Run(const std::string& command) {
  // A failing command is only reported, and the benchmark keeps going.
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
}

// Builds the package only if it is missing, so the read benchmark works whether or not the write
// benchmark ran first.
void EnsurePackage(const PackageCorpus& c) {
  if (!fs::exists(c.PackagePath())) TovekPackage_CreateFromDirectory(c.source.string(), c.PackagePath(), true);
}

void EnsureTar(const PackageCorpus& c) {
  if (!fs::exists(c.TarPath())) Run("tar czf '" + c.TarPath() + "' -C '" + c.source.string() + "' .");
}

void Report(benchmark::State& state, const PackageCorpus& c, const std::string& output) {
  // Throughput is measured against the input corpus size, not the output size.
  state.SetBytesProcessed((int64_t)(state.iterations() * c.bytes));
  state.counters["files"] = (double)c.files;
  std::error_code ec;
  // The output size in MiB. Empty output skips it; file_size errors go to ec rather than throwing.
  if (!output.empty()) state.counters["out_MB"] = (double)fs::file_size(output, ec) / (1 << 20);
}

void BM_PackageWrite(benchmark::State& state) {
  const PackageCorpus& c = Corpus();
  for (auto _ : state) {
    // Each iteration rewrites the same package path.
    bool ok = TovekPackage_CreateFromDirectory(c.source.string(), c.PackagePath(), true);
    benchmark::DoNotOptimize(ok);
  }
  Report(state, c, c.PackagePath());
}

void BM_TarCzfWrite(benchmark::State& state) {
  const PackageCorpus& c = Corpus();
  for (auto _ : state) Run("tar czf '" + c.TarPath() + "' -C '" + c.source.string() + "' .");
  Report(state, c, c.TarPath());
}

// Opening the package and reading every entry (inflated and checked).
void BM_PackageReadAll(benchmark::State& state) {
  const PackageCorpus& c = Corpus();
  EnsurePackage(c);
  std::string bytes;
  for (auto _ : state) {
    std::unique_ptr<TovekPackage> package = TovekPackage_Open(c.PackagePath());
    size_t total = 0;
    for (const auto& [path, entry] : package->entries) {
      if (TovekPackage_ReadFile(package.get(), path, &bytes)) total += bytes.size();
    }
    // The expected total adds project.json's length, which c.bytes leaves out. Any other total
    // marks the run as failed.
    if (total != c.bytes + std::string("{\"name\": \"Bench\"}").size()) state.SkipWithError("short read");
  }
  Report(state, c, "");
}

void BM_TarXzfRead(benchmark::State& state) {
  const PackageCorpus& c = Corpus();
  EnsureTar(c);
  // -O sends each entry's contents to stdout, here discarded, so nothing is written to disk.
  for (auto _ : state) Run("tar xzf '" + c.TarPath() + "' -O > /dev/null");
  Report(state, c, "");
}

}  // namespace

// Real time is used because the tar runs spend their time in child processes. Counts are fixed
// because each iteration handles the whole corpus.
BENCHMARK(BM_PackageWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TarCzfWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PackageReadAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_TarXzfRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
