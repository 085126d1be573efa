// Rich-text throughput: 200 text nodes of 500 characters with colour and
// wave markup, updated and drawn by the engine each frame, against a plain
// raylib DrawTextEx loop drawing the same strings (markup taken out) in the
// same font and size. Needs a display: run under xvfb-run (hidden window,
// no frame cap). The ratio of the two times is the cost of the markup
// layout and the node walk.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/text/text_font.h"
#include "engine/text/text_node.h"

namespace {

constexpr int W = 1280, H = 720;
constexpr int NODES = 200;
constexpr int CHARS = 500;
constexpr float SIZE = 16;
constexpr const char* FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

bool open_window() { return Bench_OpenWindow(W, H, "text"); }

// Node i's text: words in turn, every fourth one coloured and every ninth
// waving, a line break about every 70 characters; CHARS visible characters.
// `plain` receives the same text without the markup.
std::string marked_text(int i, std::string* plain) {
  static const char* const WORDS[] = {"lorem", "ipsum", "dolor", "sit", "amet", "tovek", "engine", "text"};
  static const char* const COLOURS[] = {"red", "#33ccff", "yellow", "#80ff80"};
  std::string marked;
  plain->clear();
  int line = 0;
  for (int w = 0; (int)plain->size() < CHARS; ++w) {
    std::string word = WORDS[(i + w) % 8];
    const bool coloured = w % 4 == 0, waving = w % 9 == 0;
    if (coloured) marked += std::string("[color=") + COLOURS[(i + w) % 4] + "]";
    if (waving) marked += "[wave]";
    std::string sep = line + word.size() + 1 > 70 ? "\n" : " ";
    line = sep == "\n" ? 0 : line + (int)word.size() + 1;
    // The last word is cut to make the count exact.
    const size_t room = (size_t)CHARS - plain->size();
    std::string piece = (word + (sep == "\n" ? "" : " ")).substr(0, room);
    marked += piece;
    plain->append(piece);
    if (waving) marked += "[/wave]";
    if (coloured) marked += "[/color]";
    if (sep == "\n" && (int)plain->size() < CHARS) {
      marked += "\n";
      plain->append("\n");  // DrawTextEx breaks the line too; the layout does not count it
    }
  }
  return marked;
}

Vector2 place(int i) { return Vector2{(float)(i % 10) * 120, (float)(i / 10) * 34}; }

void BM_EngineTextNodes(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  Log_SetStderrLevel(LogLevel::Warning);
  Game* game = new Game();
  InitializeGame(game);
  Scene* scene = GameCreateScene(game, "text", true, nullptr);
  GameRun(game, 0);
  std::string plain;
  for (int i = 0; i < NODES; ++i) {
    auto* t = static_cast<TextNode*>(Node_CreateByTypeName(scene, "TextNode", nullptr));
    TextNode_SetText(t, marked_text(i, &plain));
    t->font = Node_CopyString(t, FONT);
    t->fontSize = SIZE;
    t->pivot = Vector2{0, 0};
    t->position = place(i);
  }
  for (auto _ : state) {
    // A frame starts by releasing the last frame's temporary memory (where
    // the layouts live); GameRun itself does not.
    Temp_FreeAll();
    BeginDrawing();
    ClearBackground(BLACK);
    GameRun(game, 1.0f / 60);
    EndDrawing();
  }
  GameTerminate(game);
}
BENCHMARK(BM_EngineTextNodes)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

void BM_RaylibDrawTextEx(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  // The same raylib font the nodes draw with, from the engine's cache.
  const Font font = Text_GetFont(FONT, SIZE, false, nullptr)->font;
  std::vector<std::string> texts((size_t)NODES);
  for (int i = 0; i < NODES; ++i) marked_text(i, &texts[(size_t)i]);
  const Color colours[] = {WHITE, RED, YELLOW, SKYBLUE};
  for (auto _ : state) {
    BeginDrawing();
    ClearBackground(BLACK);
    for (int i = 0; i < NODES; ++i) DrawTextEx(font, texts[(size_t)i].c_str(), place(i), SIZE, 0, colours[i % 4]);
    EndDrawing();
  }
  Text_UnloadFonts();
}
BENCHMARK(BM_RaylibDrawTextEx)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
