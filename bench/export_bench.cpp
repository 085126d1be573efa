// Standalone export: packing a preset's package from a generated project of
// 2,000 files and 200 MB (filter, extra project.json, deflate) against
// `tar czf` of the same folder; and twenty GETs of a 20 MB file from the
// local web server against `python3 -m http.server` serving the same folder.
//
// The folders are made once in the temporary folder and removed at exit.
// Sizes: TOVEK_BENCH_EXPORT_FILES (default 2000) and TOVEK_BENCH_EXPORT_MB
// (default 200).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "editor/playtest/export_web_server.h"
#include "engine/base/log.h"
#include "engine/project/export_layout.h"
#include "engine/project/package_export.h"
#include "lib/process/child_process.h"

namespace {

namespace fs = std::filesystem;

// Holds the generated folders and their totals; bytes and files count only the generated project
// files, not project.json or the served file. The destructor removes the whole root and ignores
// errors, so the static instance in Corpus cleans up at exit.
struct ExportCorpus {
  fs::path root;
  fs::path project;
  fs::path web;  // the folder served: one 20 MB "index.wasm"
  uint64_t bytes = 0;
  size_t files = 0;
  ~ExportCorpus() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

// An unset variable gives the fallback; a set value is read as a decimal number, and text that is
// not a number reads as 0.
size_t env_size(const char* name, size_t fallback) {
  const char* value = std::getenv(name);
  return value ? size_t(std::strtoull(value, nullptr, 10)) : fallback;
}

// Scene-like text (deflates well) for half the files, half-compressible and
// random bytes for the others, all near the mean size.
void write_file(std::mt19937_64& rng, const fs::path& path, size_t size, int kind) {
  // Starts zero-filled. In the random kinds only whole 8-byte words are written, so up to 7
  // trailing bytes stay zero when size is not a multiple of 8.
  std::string bytes(size, '\0');
  if (kind == 0) {
    static const char* const WORDS[] = {"\"type\": ", "\"Node\", ", "\"position\": [", "12.5, ", "-3, ", "]},\n",
                                        "\"name\": ", "\"Player\"", "{\"children\": [", "true, ", "\"script\": "};
    // Random words are appended and the last one is cut short, so the file is exactly `size` bytes
    // long.
    size_t at = 0;
    while (at < size) {
      const char* w = WORDS[rng() % std::size(WORDS)];
      const size_t n = std::min(std::strlen(w), size - at);
      std::memcpy(&bytes[at], w, n);
      at += n;
    }
  } else {
    for (size_t i = 0; i + 8 <= size; i += 8) {
      uint64_t v = rng();
      // Kind 1 keeps only the low four bits of each byte, so each byte takes one of 16 values;
      // kind 2 keeps all 64 random bits.
      if (kind == 1) v &= 0x0F0F0F0F0F0F0F0Full;
      std::memcpy(&bytes[i], &v, 8);
    }
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

// Built on the first call and shared by every benchmark, so the 200 MB is written once per run.
const ExportCorpus& Corpus() {
  static ExportCorpus corpus = [] {
    ExportCorpus c;
    Log_SetStderrLevel(LogLevel::Warning);
    const size_t files = env_size("TOVEK_BENCH_EXPORT_FILES", 2000);
    // Megabytes become bytes: the default 200 << 20 is 209,715,200.
    const uint64_t total = uint64_t(env_size("TOVEK_BENCH_EXPORT_MB", 200)) << 20;
    std::string pattern = (fs::temp_directory_path() / "tovek_export_bench_XXXXXX").string();
    // mkdtemp replaces the XXXXXX with a unique name and creates the folder; without it no
    // benchmark can run.
    if (!mkdtemp(pattern.data())) std::abort();
    c.root = pattern;
    c.project = c.root / "project";
    // A fixed seed gives the same sizes and contents on every run.
    std::mt19937_64 rng(34);
    for (const char* folder : {"scenes", "scripts", "audio", "images"}) fs::create_directories(c.project / folder);
    std::ofstream(c.project / "project.json") << "{\"name\": \"Bench\"}";
    // The default mean is 209,715,200 / 2000 = 104,857 bytes.
    const size_t mean = size_t(total / files);
    for (size_t i = 0; i < files; ++i) {
      // Sizes run from mean / 2 to mean / 2 + mean - 1 (52,428 to 157,284 by default), so they
      // average near the mean and the total lands near the requested size.
      const size_t size = mean / 2 + size_t(rng() % mean);
      // i % 4 of 0 or 1 gives text (half the files), 2 gives half-compressible bytes and 3 gives
      // random bytes.
      const int kind = int(i % 4 == 0 ? 0 : i % 4 == 1 ? 0 : i % 4 == 2 ? 1 : 2);
      // Text files with even i go to scripts and with odd i to scenes.
      const char* folder = kind == 0 ? (i % 2 ? "scenes" : "scripts") : kind == 1 ? "audio" : "images";
      write_file(rng, c.project / folder / ("f" + std::to_string(i) + ".bin"), size, kind);
      c.bytes += size;
      ++c.files;
    }
    c.web = c.root / "web";
    fs::create_directories(c.web);
    write_file(rng, c.web / "index.wasm", 20u << 20, 1);
    return c;
  }();
  return corpus;
}

// Adapts Export_Filter to the exporter's callback, whose context pointer must point to an
// Export_Preset.
bool package_filter(std::string_view path, void* preset) {
  return Export_Filter(path, *static_cast<const Export_Preset*>(preset));
}

void BM_ExportPackage(benchmark::State& state) {
  const ExportCorpus& c = Corpus();
  Export_Preset preset;
  preset.exclude = {"*.psd", "raw/"};
  TovekPackage_ExtraFiles extra{{"project.json", "{\"name\": \"Bench export\"}"}};
  // The same package path is written again on each iteration.
  const std::string out = (c.root / "game.tovek").string();
  for (auto _ : state) {
    const Project_ExportResult result =
        Project_ExportPackage(c.project.string(), out, package_filter, &preset, &extra, true);
    if (!result.ok) state.SkipWithError("packing failed");
  }
  // Throughput is counted over the project files' bytes on each iteration.
  state.SetBytesProcessed(int64_t(state.iterations() * c.bytes));
  state.counters["files"] = double(c.files);
}

void BM_TarCzf(benchmark::State& state) {
  const ExportCorpus& c = Corpus();
  // Paths are single-quoted for the shell, and tar archives the project's contents relative to its
  // folder.
  const std::string command = "tar czf '" + (c.root / "game.tar.gz").string() + "' -C '" + c.project.string() + "' .";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("tar failed");
  state.SetBytesProcessed(int64_t(state.iterations() * c.bytes));
  state.counters["files"] = double(c.files);
}

// One HTTP/1.0 GET; the bytes of the answer (headers included).
size_t get(int port, const char* target) {
  // A failed connect returns 0 bytes, which the caller reports as a short answer.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  size_t total = 0;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = std::string("GET ") + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL makes a closed peer give an error return instead of a SIGPIPE that would end
    // the process.
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    static char buffer[1 << 20];
    // Reads until the server closes the connection, which ends an HTTP/1.0 answer, so the count
    // includes the headers.
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) total += size_t(got);
  }
  close(fd);
  return total;
}

void twenty_gets(benchmark::State& state, int port) {
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i)
      if (get(port, "/index.wasm") < (20u << 20)) state.SkipWithError("short answer");
  }
  // Counts body bytes only: 20 × 20,971,520 per iteration.
  state.SetBytesProcessed(int64_t(state.iterations()) * 20 * (20 << 20));
}

void BM_WebServerGets(benchmark::State& state) {
  const ExportCorpus& c = Corpus();
  // Both port bounds are set to 0 before serving; the port that is used is then read back from
  // webServer.port.
  webServerFirstPort = webServerLastPort = 0;
  if (!WebServer_Serve(c.web.string())) {
    state.SkipWithError("no server");
    return;
  }
  twenty_gets(state, webServer.port);
  WebServer_Stop();
}

void BM_PythonHttpServerGets(benchmark::State& state) {
  const ExportCorpus& c = Corpus();
  // A port the system chose, handed to Python; it says when it listens.
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof addr;
  // Binding port 0 lets the system pick a free port, which getsockname reads back. The socket is
  // closed before Python binds, so the port is only very likely still free.
  bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &length);
  const int port = ntohs(addr.sin_port);
  close(probe);
  tovek::process::ChildProcess python;
  tovek::process::SpawnOptions options;
  options.program = "python3";
  // -u turns off Python's output buffering, so the "Serving HTTP" banner reaches the pipe at once.
  options.args = {"-u", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory",
                  c.web.string()};
  options.pipe_stdin = false;
  options.merge_stderr = true;
  std::string error, out;
  if (!python.spawn(options, &error)) {
    state.SkipWithError("python3 did not start");
    return;
  }
  // Reads until the banner appears or the output ends; without the banner the benchmark is
  // skipped.
  while (out.find("Serving HTTP") == std::string::npos && python.poll_stdout(-1) > 0) {
    const auto status = python.read_stdout(out, 4096);
    if (status == tovek::process::ReadStatus::EndOfStream || status == tovek::process::ReadStatus::Error) break;
  }
  if (out.find("Serving HTTP") == std::string::npos) {
    state.SkipWithError("python3 did not serve");
    return;
  }
  twenty_gets(state, port);
  python.kill();
}

}  // namespace

// Real time is used because the work happens in child processes or in the server, which this
// process's CPU time would not count.
BENCHMARK(BM_ExportPackage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_TarCzf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_WebServerGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PythonHttpServerGets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
