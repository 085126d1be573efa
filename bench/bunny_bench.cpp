// Sprite throughput: N bouncing 32x32 sprites drawn by the engine (texture
// nodes moved by one script) against the same sprites drawn by a plain raylib
// loop. Needs a display: run under xvfb-run (vsync off, hidden window).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <random>
#include <vector>

#include "bench/bench_window.h"
#include "engine/core/game.h"
#include "engine/base/log.h"
#include "engine/core/node_registry.h"
#include "engine/script/script_manager.h"
#include "engine/resources/shared_texture.h"
#include "engine/sprites/texture_node.h"

namespace {

constexpr int W = 1280, H = 720;

// Each count runs WARMUP_FRAMES untimed, then exactly TIMED_FRAMES timed
// frames, as bench/love_bunnymark does, so a loaded machine cannot cut the
// timed run down to a few frames.
constexpr int WARMUP_FRAMES = 30;
constexpr int TIMED_FRAMES = 120;

bool open_window() { return Bench_OpenWindow(W, H, "bunnies"); }

Texture2D bunny_texture() {
  Image image = GenImageColor(32, 32, Color{230, 230, 240, 255});
  ImageDrawRectangle(&image, 8, 0, 6, 14, Color{250, 180, 190, 255});
  ImageDrawRectangle(&image, 18, 0, 6, 14, Color{250, 180, 190, 255});
  Texture2D texture = LoadTextureFromImage(image);
  UnloadImage(image);
  return texture;
}

// One script moves every sprite: positions and speeds live in Lua arrays.
const char* MOVER = R"(return {
  ready = function(self)
    self.sprites = self.node:get_children()
    self.vx, self.vy = {}, {}
    for i = 1, #self.sprites do
      self.vx[i] = (i * 37 % 200) - 100
      self.vy[i] = (i * 91 % 200) - 100
    end
  end,
  update = function(self, dt)
    local sprites, vx, vy = self.sprites, self.vx, self.vy
    for i = 1, #sprites do
      local s = sprites[i]
      local x, y = s:get_position()
      x = x + vx[i] * dt
      y = y + vy[i] * dt
      if x < 0 or x > 1280 then vx[i] = -vx[i] end
      if y < 0 or y > 720 then vy[i] = -vy[i] end
      s:set_position(x, y)
    end
  end,
})";

void BM_EngineBunnies(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  Log_SetStderrLevel(LogLevel::Warning);
  const int n = (int)state.range(0);
  SharedTexture texture;
  texture.gpu = bunny_texture();
  texture.refs = 1 << 30;  // held by the benchmark, never released by the nodes
  Game* game = new Game();
  InitializeGame(game);
  Scene* scene = GameCreateScene(game, "bunnies", true, nullptr);
  GameRun(game, 0);
  Node* mover = Node_CreateByTypeName(scene, "ScriptNode", nullptr);
  std::mt19937 rng(3);
  for (int i = 0; i < n; ++i) {
    auto* t = static_cast<TextureNode*>(Node_CreateByTypeName(scene, "TextureNode", mover));
    t->texture = &texture;
    t->size = Vector2{32, 32};
    t->position = Vector2{(float)(rng() % W), (float)(rng() % H)};
  }
  ScriptManager* scripts = &game->scriptManager;
  if (luaL_dostring(scripts->L, MOVER) != LUA_OK || !ScriptInstance_AttachTable(scripts, mover, "bunnies.lua")) {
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
  for (auto _ : state) frame();
  GameTerminate(game);
  UnloadTexture(texture.gpu);
}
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
  for (auto _ : state) frame();
  UnloadTexture(texture);
}
BENCHMARK(BM_RaylibBunnies)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(TIMED_FRAMES)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
