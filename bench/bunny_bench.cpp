// Sprite throughput: N bouncing 32x32 sprites drawn by the engine (texture
// nodes moved by one script) against the same sprites drawn by a plain raylib
// loop. Needs a display: run under xvfb-run (vsync off, hidden window).
//
// Start-up and memory: the runner playing a project of N such sprites, and
// LÖVE's bunnymark (bench/love_bunnymark) with N sprites, each a process of
// its own: the time from the process's start to its first drawn frame, and
// its peak resident memory after a few frames.
#include <benchmark/benchmark.h>

#include <lua.hpp>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node_registry.h"
#include "engine/script/script_manager.h"
#include "engine/resources/resource_manager.h"
#include "engine/resources/shared_texture.h"
#include "engine/sprites/texture_node.h"
#include "lib/process/child_process.h"

namespace {

constexpr int W = 1280, H = 720;

// Each count runs WARMUP_FRAMES untimed, then exactly TIMED_FRAMES timed
// frames, as bench/love_bunnymark does, so a loaded machine cannot cut the
// timed run down to a few frames.
constexpr int WARMUP_FRAMES = 30;
constexpr int TIMED_FRAMES = 120;

bool open_window() { return Bench_OpenWindow(W, H, "bunnies"); }

// CPU time of the whole process (the rasteriser's threads too), in ms.
double process_cpu_ms() {
  rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return (double)usage.ru_utime.tv_sec * 1e3 + (double)usage.ru_utime.tv_usec / 1e3 + (double)usage.ru_stime.tv_sec * 1e3 +
         (double)usage.ru_stime.tv_usec / 1e3;
}

// Runs the timed frames and reports the process's CPU time per frame beside
// the wall time (a loaded machine stretches the wall time more).
template <class Frame>
void timed_frames(benchmark::State& state, Frame&& frame) {
  double cpu = process_cpu_ms();
  int64_t frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  state.counters["process_cpu_ms"] = frames > 0 ? (process_cpu_ms() - cpu) / (double)frames : 0.0;
}

Image bunny_image() {
  Image image = GenImageColor(32, 32, Color{230, 230, 240, 255});
  ImageDrawRectangle(&image, 8, 0, 6, 14, Color{250, 180, 190, 255});
  ImageDrawRectangle(&image, 18, 0, 6, 14, Color{250, 180, 190, 255});
  return image;
}

Texture2D bunny_texture() {
  Image image = bunny_image();
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

// One script moves every sprite: positions and speeds live in Lua arrays.
#define MOVER_READY                          \
  "  ready = function(self)\n"               \
  "    self.sprites = self.node:get_children()\n" \
  "    self.vx, self.vy = {}, {}\n"          \
  "    for i = 1, #self.sprites do\n"        \
  "      self.vx[i] = (i * 37 % 200) - 100\n" \
  "      self.vy[i] = (i * 91 % 200) - 100\n" \
  "    end\n"                                \
  "  end,\n"
#define MOVER_STEP                                      \
  "    local sprites, vx, vy = self.sprites, self.vx, self.vy\n" \
  "    for i = 1, #sprites do\n"                        \
  "      local s = sprites[i]\n"                         \
  "      local x, y = s:get_position()\n"                \
  "      x = x + vx[i] * dt\n"                           \
  "      y = y + vy[i] * dt\n"                           \
  "      if x < 0 or x > 1280 then vx[i] = -vx[i] end\n" \
  "      if y < 0 or y > 720 then vy[i] = -vy[i] end\n"  \
  "      s:set_position(x, y)\n"                         \
  "    end\n"

const char* MOVER = "return {\n" MOVER_READY "  update = function(self, dt)\n" MOVER_STEP "  end,\n}\n";

// A white 32x32 disc whose edge fades out over a pixel, drawn blended (the
// disc of bench/love_bunnymark's disc mode).
Image disc_image() {
  Image image = GenImageColor(32, 32, BLANK);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const float dx = (float)x + 0.5f - 16, dy = (float)y + 0.5f - 16;
      const float a = std::clamp(15.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
      ImageDrawPixel(&image, x, y, Color{255, 255, 255, (unsigned char)std::lround(a * 255)});
    }
  }
  return image;
}

// One script places every disc each frame at positions from a xorshift
// generator (the sequence bench/love_bunnymark's disc mode draws at).
const char* DISC_MOVER = "return {\n"
                         "  ready = function(self)\n"
                         "    self.sprites = self.node:get_children()\n"
                         "    self.seed = 2463534242\n"
                         "  end,\n"
                         "  update = function(self, dt)\n"
                         "    local sprites, x = self.sprites, self.seed\n"
                         "    for i = 1, #sprites do\n"
                         "      x = x ~ ((x << 13) & 0xffffffff); x = x ~ (x >> 17); x = x ~ ((x << 5) & 0xffffffff)\n"
                         "      local px = x % 1280\n"
                         "      x = x ~ ((x << 13) & 0xffffffff); x = x ~ (x >> 17); x = x ~ ((x << 5) & 0xffffffff)\n"
                         "      sprites[i]:set_position(px, x % 720)\n"
                         "    end\n"
                         "    self.seed = x\n"
                         "  end,\n"
                         "}\n";

// N texture nodes of `image` under a node running `script`, drawn by the
// engine for the timed frames.
void engine_sprites(benchmark::State& state, Image (*make_image)(), const char* script) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  Log_SetStderrLevel(LogLevel::Warning);
  const int n = (int)state.range(0);
  Game* game = new Game();
  InitializeGame(game);
  // The image through the resource manager, as a game's image file is loaded;
  // each node holds a reference, as loading the file for each node gives.
  Image image = make_image();
  SharedTexture* texture = ResourceManager_TextureFromImage(&game->resourceManager, "bunny.png", image);
  UnloadImage(image);
  texture->refs += n;
  Scene* scene = GameCreateScene(game, "bunnies", true, nullptr);
  GameRun(game, 0);
  Node* mover = Node_CreateByTypeName(scene, "ScriptNode", nullptr);
  std::mt19937 rng(3);
  for (int i = 0; i < n; ++i) {
    auto* t = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "TextureNode", mover));
    t->texture = texture;
    t->size = Vector2{32, 32};
    t->position = Vector2{(float)(rng() % W), (float)(rng() % H)};
  }
  ScriptManager* scripts = &game->scriptManager;
  if (luaL_dostring(scripts->L, script) != LUA_OK || !ScriptInstance_AttachTable(scripts, mover, "bunnies.lua")) {
    state.SkipWithError("script did not load");
    GameTerminate(game);
    return;
  }
  auto frame = [&] {
    BeginDrawing();
    ClearBackground(BLACK);
    GameRun(game, 1.0f / 60);
    EndDrawing();
  };
  for (int i = 0; i < WARMUP_FRAMES; ++i) frame();
  timed_frames(state, frame);
  GameTerminate(game);  // the resource manager unloads the texture
}

void BM_EngineBunnies(benchmark::State& state) { engine_sprites(state, bunny_image, MOVER); }
BENCHMARK(BM_EngineBunnies)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(TIMED_FRAMES)->UseRealTime();

void BM_RaylibBunnies(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  const int n = (int)state.range(0);
  Texture2D texture = bunny_texture();
  std::vector<Vector2> pos((size_t)n), vel((size_t)n);
  std::mt19937 rng(3);
  for (int i = 0; i < n; ++i) {
    pos[(size_t)i] = Vector2{(float)(rng() % W), (float)(rng() % H)};
    vel[(size_t)i] = Vector2{(float)(i * 37 % 200 - 100), (float)(i * 91 % 200 - 100)};
  }
  auto frame = [&] {
    const float dt = 1.0f / 60;
    for (int i = 0; i < n; ++i) {
      Vector2& p = pos[(size_t)i];
      Vector2& v = vel[(size_t)i];
      p.x += v.x * dt;
      p.y += v.y * dt;
      if (p.x < 0 || p.x > W) v.x = -v.x;
      if (p.y < 0 || p.y > H) v.y = -v.y;
    }
    BeginDrawing();
    ClearBackground(BLACK);
    for (const Vector2& p : pos) DrawTexture(texture, (int)p.x, (int)p.y, WHITE);
    EndDrawing();
  };
  for (int i = 0; i < WARMUP_FRAMES; ++i) frame();
  timed_frames(state, frame);
  UnloadTexture(texture);
}
BENCHMARK(BM_RaylibBunnies)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(TIMED_FRAMES)->UseRealTime();

// The discs drawn by the engine (Lua placing each) against LÖVE drawing the
// same disc at the same positions (bench/love_bunnymark in its disc mode, a
// process of its own run here: its mean frame time is this benchmark's time).
void BM_EngineDiscs(benchmark::State& state) { engine_sprites(state, disc_image, DISC_MOVER); }
BENCHMARK(BM_EngineDiscs)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(TIMED_FRAMES)->UseRealTime();

// The plain raylib loop doing the same: positions from the generator, one
// DrawTexture a disc.
void BM_RaylibDiscs(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  const int n = (int)state.range(0);
  Image image = disc_image();
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  uint32_t seed = 2463534242u;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  auto frame = [&] {
    BeginDrawing();
    ClearBackground(BLACK);
    for (int i = 0; i < n; ++i) {
      const int x = (int)(next() % W);
      DrawTexture(texture, x, (int)(next() % H), WHITE);
    }
    EndDrawing();
  };
  for (int i = 0; i < WARMUP_FRAMES; ++i) frame();
  timed_frames(state, frame);
  UnloadTexture(texture);
}
BENCHMARK(BM_RaylibDiscs)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(TIMED_FRAMES)->UseRealTime();

// Runs a program and gives the lines it printed (empty when it failed).
std::vector<std::string> output_lines(const std::string& program, const std::vector<std::string>& args) {
  tovek::process::ChildProcess child;
  tovek::process::SpawnOptions options;
  options.program = program;
  options.args = args;
  options.pipe_stdin = false;
  std::string error, out;
  if (!child.spawn(options, &error)) return {};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (child.stdout_open() && std::chrono::steady_clock::now() < deadline) {
    if (child.poll_stdout(1000) <= 0) continue;
    std::string chunk;
    const tovek::process::ReadStatus status = child.read_stdout(chunk, 1 << 16);
    out += chunk;
    if (status == tovek::process::ReadStatus::EndOfStream || status == tovek::process::ReadStatus::Error) break;
  }
  if (!child.wait(10000)) child.kill();
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) lines.push_back(out.substr(at, nl - at));
  return lines;
}

void BM_LoveDiscs(benchmark::State& state) {
  const std::string count = std::to_string(state.range(0));
  double mean_ms = -1, cpu_ms = -1;
  for (auto _ : state) {
    for (const std::string& line : output_lines("love", {TOVEK_LOVE_BUNNYMARK, "disc", std::to_string(TIMED_FRAMES), count})) {
      if (line.rfind("love_discmark sprites=" + count + " ", 0) != 0) continue;
      const size_t m = line.find("mean_ms="), c = line.find("cpu_ms=");
      if (m != std::string::npos) mean_ms = std::stod(line.substr(m + 8));
      if (c != std::string::npos) cpu_ms = std::stod(line.substr(c + 7));
    }
    state.SetIterationTime(mean_ms / 1e3);
  }
  if (mean_ms < 0) {
    state.SkipWithError("LÖVE did not run (Debian package love)");
    return;
  }
  state.counters["process_cpu_ms"] = cpu_ms;
}
BENCHMARK(BM_LoveDiscs)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// --- Start-up and memory of a process -----------------------------------------

// Frames each process draws before it reports its peak memory and ends.
constexpr int START_FRAMES = 10;

// The runner's script: the mover, then on the second frame's update (the
// first frame is on the screen) "first_frame", and after START_FRAMES frames
// the peak resident memory, then the game quits.
const char* RUNNER_SCRIPT = "local function peak_kib()\n"
                            "  local f = io.open('/proc/self/status')\n"
                            "  if not f then return -1 end\n"
                            "  local text = f:read('a')\n"
                            "  f:close()\n"
                            "  return tonumber(text:match('VmHWM:%s*(%d+)')) or -1\n"
                            "end\n"
                            "return {\n" MOVER_READY
                            "  update = function(self, dt)\n" MOVER_STEP
                            "    self.frame = (self.frame or 0) + 1\n"
                            "    if self.frame == 2 then io.write('first_frame\\n'); io.stdout:flush() end\n"
                            "    if self.frame == START_FRAMES + 1 then\n"
                            "      io.write('peak_rss_kib=' .. peak_kib() .. '\\n'); io.stdout:flush()\n"
                            "      Engine.quit()\n"
                            "    end\n"
                            "  end,\n"
                            "}\n";

// A project of n sprites (the bunny image, seeded positions as above) under
// a node that runs RUNNER_SCRIPT; removed with the object.
struct BunnyProject {
  std::filesystem::path dir;
  explicit BunnyProject(int n) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tovek-bunnies-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    dir = pattern;
    std::filesystem::create_directories(dir / "images");
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "scripts");
    Image image = bunny_image();
    ExportImage(image, (dir / "images" / "bunny.png").c_str());
    UnloadImage(image);
    std::string script = RUNNER_SCRIPT;
    size_t at = script.find("START_FRAMES");
    script.replace(at, 12, std::to_string(START_FRAMES));
    std::ofstream(dir / "scripts" / "bunnies.lua") << script;
    std::ofstream(dir / "project.json") << "{\"name\": \"bunnies\", \"version\": \"1.0.0\", \"initial_scene\": \"bunnies\",\n"
                                           " \"window\": {\"title\": \"bunnies\", \"width\": 1280, \"height\": 720},\n"
                                           " \"scenes\": [\"scenes/bunnies.scene.json\"]}\n";
    std::ofstream scene(dir / "scenes" / "bunnies.scene.json");
    scene << "{\"name\": \"bunnies\", \"root\": {\"type\": \"Node\", \"name\": \"root\", \"children\": [\n"
             " {\"type\": \"Node\", \"name\": \"bunnies\", \"script\": {\"path\": \"scripts/bunnies.lua\"}, \"children\": [\n";
    std::mt19937 rng(3);
    for (int i = 0; i < n; ++i) {
      float x = (float)(rng() % W), y = (float)(rng() % H);
      scene << (i ? ",\n" : "") << "  {\"type\": \"TextureNode\", \"name\": \"b" << i << "\", \"position\": [" << x << ", "
            << y << "], \"texture\": \"images/bunny.png\", \"pivot\": [0, 0]}";
    }
    scene << "\n]}]}}\n";
  }
  ~BunnyProject() {
    std::error_code ignored;
    if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
  }
};

struct StartReport {
  double firstFrameMs = -1;
  double peakMiB = -1;
  std::string error;
};

// Starts a program that prints "first_frame" once its first frame is drawn
// and "peak_rss_kib=K" before it ends; times the first line from the start.
StartReport run_and_report(const std::string& program, const std::vector<std::string>& args) {
  using Clock = std::chrono::steady_clock;
  StartReport report;
  tovek::process::ChildProcess child;
  tovek::process::SpawnOptions options;
  options.program = program;
  options.args = args;
  options.pipe_stdin = false;
  const Clock::time_point start = Clock::now();
  if (!child.spawn(options, &report.error)) return report;
  std::string pending;
  const Clock::time_point deadline = start + std::chrono::minutes(3);
  while (child.stdout_open() && Clock::now() < deadline) {
    if (child.poll_stdout(1000) <= 0) continue;
    std::string chunk;
    tovek::process::ReadStatus status = child.read_stdout(chunk, 1 << 16);
    const Clock::time_point now = Clock::now();
    pending += chunk;
    for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
      std::string line = pending.substr(0, nl);
      if (line == "first_frame" && report.firstFrameMs < 0) {
        report.firstFrameMs = std::chrono::duration<double, std::milli>(now - start).count();
      } else if (line.rfind("peak_rss_kib=", 0) == 0) {
        report.peakMiB = std::stod(line.substr(13)) / 1024.0;
      }
    }
    if (status == tovek::process::ReadStatus::EndOfStream || status == tovek::process::ReadStatus::Error) break;
  }
  if (!child.wait(10000)) child.kill();
  if (report.firstFrameMs < 0 || report.peakMiB < 0) report.error = program + " did not report its first frame and memory";
  return report;
}

void report_start(benchmark::State& state, const std::string& program, const std::vector<std::string>& args) {
  StartReport report;
  for (auto _ : state) report = run_and_report(program, args);
  if (!report.error.empty()) {
    state.SkipWithError(report.error.c_str());
    return;
  }
  state.counters["first_frame_ms"] = report.firstFrameMs;
  state.counters["peak_rss_MiB"] = report.peakMiB;
}

void BM_RunnerStart(benchmark::State& state) {
  BunnyProject project((int)state.range(0));
  if (project.dir.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  report_start(state, TOVEK_RUNNER_PATH, {"--project", project.dir.string(), "--hidden", "--user-data", (project.dir / "user").string()});
}
BENCHMARK(BM_RunnerStart)->Arg(1)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_LoveStart(benchmark::State& state) {
  report_start(state, "love", {TOVEK_LOVE_BUNNYMARK, "start", std::to_string(state.range(0)), std::to_string(START_FRAMES)});
}
BENCHMARK(BM_LoveStart)->Arg(1)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
