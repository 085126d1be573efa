// Game UI of 2,047 widgets eight levels deep: panels nest seven times, the
// 128 innermost hold 14 buttons and check boxes each.
//   Headless: one focus-navigation step (Tab, then an arrow) and one layout
//   of the whole tree.
//   Under a display (xvfb-run): a whole engine frame (update and drawing)
//   against a plain raylib loop drawing the same boxes and captions at the
//   same places. Goal: the engine within 1.5x of the loop. On a busy machine
//   compare them interleaved:
//     xvfb-run -a build/bench/ui_bench --benchmark_repetitions=6
//       --benchmark_enable_random_interleaving=true --benchmark_min_time=1
#include <benchmark/benchmark.h>

#include <raylib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/bench_window.h"
#include "engine/base/arena.h"
#include "engine/base/log.h"
#include "engine/core/game.h"
#include "engine/core/node_registry.h"
#include "engine/widgets/ui_button_node.h"
#include "engine/widgets/ui_checkbox_node.h"
#include "engine/widgets/ui_container_node.h"
#include "ui/font.h"

namespace {

constexpr int W = 1280, H = 720;
constexpr int DEPTH = 8;        // panel levels, the innermost holding the controls
constexpr int CONTROLS = 14;    // per innermost panel

struct Tree {
  Game* game = nullptr;
  Scene* scene = nullptr;
  UIContainerNode* root = nullptr;
  int widgets = 0;

  Tree() {
    Log_SetStderrLevel(LogLevel::Warning);
    game = new Game();
    InitializeGame(game);
    scene = GameCreateScene(game, "ui", true, nullptr);
    GameRun(game, 0);
    game->uiTestInputEnabled = true;  // no device: the frame reads the test fields
    game->uiTestMousePos = Vector2{640, 360};
    root = Panel(nullptr, 0, Vector2{W - 16, H - 16});
    root->position = Vector2{8, 8};
    GameRun(game, 1.0f / 60);  // takes the nodes in and lays them out
  }
  ~Tree() { GameTerminate(game); }

  // A panel at `level` filling `size`: two panels splitting it (across and
  // down by turns), or the controls.
  UIContainerNode* Panel(Node* parent, int level, Vector2 size) {
    auto* p = static_cast<UIContainerNode*>(Node_CreateByTypeName(scene, "UIContainerNode", parent));
    ++widgets;
    p->size = size;
    p->title = Node_CopyString(p, "Level " + std::to_string(level));
    p->showHeader = level < 3;
    p->headerHeight = 20;
    p->paddingTop = p->paddingBottom = p->paddingLeft = p->paddingRight = 2;
    p->spacing = 2;
    if (level + 1 < DEPTH) {
      const float header = p->showHeader ? p->headerHeight : 0;
      const bool across = level % 2 == 0;
      p->direction = across ? LayoutDirection::Horizontal : LayoutDirection::Vertical;
      const Vector2 half = across ? Vector2{(size.x - 6) / 2, size.y - 4 - header}
                                  : Vector2{size.x - 4, (size.y - 6 - header) / 2};
      for (int i = 0; i < 2; ++i) Panel(p, level + 1, half);
      return p;
    }
    p->direction = LayoutDirection::Grid;
    p->columns = 2;
    for (int i = 0; i < CONTROLS; ++i) {
      Node* n = Node_CreateByTypeName(scene, i % 2 == 0 ? "UIButtonNode" : "UICheckboxNode", p);
      auto* e = static_cast<UIElement*>(n);
      e->size = Vector2{40, 8};
      if (i % 2 == 0) static_cast<UIButtonNode*>(n)->text = Node_CopyString(n, "Go " + std::to_string(i));
      else static_cast<UICheckboxNode*>(n)->label = Node_CopyString(n, "On");
      ++widgets;
    }
    return p;
  }
};

bool open_window() {
  if (IsWindowReady()) return true;
  if (!Bench_OpenWindow(W, H, "ui")) return false;
  ui::Fonts_Startup(TOVEK_UI_FONT, nullptr, ui::Font_Warmup::On_First_Use);  // as the player does
  return true;
}

void BM_UiFocusNavigation(benchmark::State& state) {
  Tree tree;
  Game* game = tree.game;
  int step = 0;
  for (auto _ : state) {
    // Tab one frame, Down the next: the list walk and the spatial search.
    game->uiTestKeyTab = step % 2 == 0;
    game->uiTestKeyDown = step % 2 == 1;
    UI_UpdateFocusNavigation(tree.scene, &game->gameContext);
    Temp_FreeAll();
    ++step;
  }
  state.counters["widgets"] = tree.widgets;
}
BENCHMARK(BM_UiFocusNavigation)->Unit(benchmark::kMicrosecond);

void BM_UiLayout(benchmark::State& state) {
  Tree tree;
  for (auto _ : state) {
    UIContainerNode_LayoutChildren(tree.root, &tree.game->gameContext);
    Temp_FreeAll();
  }
  state.counters["widgets"] = tree.widgets;
}
BENCHMARK(BM_UiLayout)->Unit(benchmark::kMicrosecond);

void BM_UiEngineFrame(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  Tree tree;
  for (auto _ : state) {
    BeginDrawing();
    ClearBackground(BLACK);
    GameRun(tree.game, 1.0f / 60);
    EndDrawing();
  }
  state.counters["widgets"] = tree.widgets;
}
BENCHMARK(BM_UiEngineFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// Font start-up with the window open: the editor's warm-up of every size
// (arg 0) against the runner's, which loads sizes when first drawn (arg 1).
void BM_FontsStartup(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  const ui::Font_Warmup warmup = state.range(0) == 0 ? ui::Font_Warmup::All_Sizes : ui::Font_Warmup::On_First_Use;
  for (auto _ : state) {
    ui::Fonts_Shutdown();
    ui::Fonts_Startup(TOVEK_UI_FONT, nullptr, warmup);
  }
  ui::Fonts_Shutdown();
  ui::Fonts_Startup(TOVEK_UI_FONT, nullptr, ui::Font_Warmup::On_First_Use);
}
BENCHMARK(BM_FontsStartup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same boxes and captions, drawn straight from a list with the same
// raylib calls the widgets make: what a hand-written loop would have to draw
// for the same picture.
enum class Kind { Panel, Button, Checkbox };
struct Box {
  Kind kind;
  Rectangle rect;
  std::string caption;
  float header;  // panels: the header's height, 0 without one
};

std::vector<Box> boxes_of(const Tree& tree) {
  std::vector<Box> boxes;
  for (Node* n : tree.scene->manager->nodes) {
    UIElement* e = UI_ElementOf(n);
    if (!e) continue;
    const Rectangle r = UI_ElementRect(e);
    if (auto* p = Node_As<UIContainerNode>(n)) {
      boxes.push_back({Kind::Panel, r, std::string(p->title), p->showHeader ? p->headerHeight : 0});
    } else if (auto* b = Node_As<UIButtonNode>(n)) {
      boxes.push_back({Kind::Button, r, std::string(b->text), 0});
    } else if (auto* c = Node_As<UICheckboxNode>(n)) {
      boxes.push_back({Kind::Checkbox, r, std::string(c->label), 0});
    }
  }
  return boxes;
}

void rounded(Rectangle r, float radius, Color fill, Color line, float width = 1) {
  const float roundness = std::min(radius * 2 / std::min(r.width, r.height), 1.0f);
  if (fill.a) DrawRectangleRounded(r, roundness, 6, fill);
  if (line.a) DrawRectangleRoundedLinesEx(r, roundness, 6, width, line);
}

void BM_UiRaylibFrame(benchmark::State& state) {
  if (!open_window()) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<Box> boxes;
  {
    Tree tree;
    boxes = boxes_of(tree);
  }
  const Color none{0, 0, 0, 0}, text{238, 240, 246, 255}, line{55, 62, 80, 255};
  for (auto _ : state) {
    BeginDrawing();
    ClearBackground(BLACK);
    for (const Box& b : boxes) {
      const Rectangle& r = b.rect;
      const char* caption = b.caption.c_str();
      switch (b.kind) {
        case Kind::Panel:
          rounded(r, 5, Color{22, 24, 30, 240}, line);
          if (b.header > 0) {
            rounded(Rectangle{r.x, r.y, r.width, b.header}, 5, Color{28, 32, 42, 255}, none);
            DrawLineEx(Vector2{r.x, r.y + b.header}, Vector2{r.x + r.width, r.y + b.header}, 1, line);
            DrawRectangleRec(Rectangle{r.x, r.y, r.width, 2}, Color{59, 130, 246, 255});
            ui::DrawText(caption, r.x + 14, r.y + (b.header - 16) / 2, 16, text);
          }
          rounded(r, 5, none, line);
          break;
        case Kind::Button: {
          rounded(r, 5, Color{35, 39, 49, 255}, Color{75, 83, 102, 255});
          const Vector2 size = ui::MeasureText(caption, 18);
          ui::DrawText(caption, r.x + (r.width - size.x) / 2, r.y + (r.height - size.y) / 2, 18, text);
          break;
        }
        case Kind::Checkbox:
          rounded(Rectangle{r.x + 2, r.y + (r.height - 14) / 2, 14, 14}, 3, Color{20, 23, 30, 255},
                  Color{55, 62, 80, 255});
          ui::DrawTextStr(b.caption, r.x + 24, r.y + (r.height - 18) / 2, 18, Color{240, 243, 250, 255});
          break;
      }
    }
    EndDrawing();
  }
  state.counters["widgets"] = (double)boxes.size();
}
BENCHMARK(BM_UiRaylibFrame)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace
BENCHMARK_MAIN();
