// The Level tab's canvas with details on, over one level of 5,000 entities
// of which 1,000 link to another entity and carry a regex-checked String
// label, against a plain loop drawing the same rectangles, lines, triangles
// and label texts (raylib into a render texture, texts into an ImGui draw
// list). Then moving and copy-pasting a 512 x 512-cell selection with 1,000
// entities (and a 128 x 128 one with 62; each also without entities),
// against a plain loop copying the same cells between vectors.
//   BM_LevelCanvasFrame vs BM_PlainCanvasFrame: goal <= 1.5x.
//   BM_LevelMoveSelection, BM_LevelCopyPaste vs BM_PlainCellCopy: goal <= 3x.
// The frame needs a display (Xvfb); without one it is skipped.

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <raylib.h>

#include <memory_resource>
#include <string>
#include <vector>

#include "bench/bench_headless_gui.h"
#include "bench/bench_window.h"
#include "editor/level/level_canvas_entities.h"
#include "editor/level/level_labels.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_select.h"

namespace {

// Measures the Level canvas's drawing and the document's selection move and copy-paste against
// plain loops over the same data. Canvas opens a window, loads a generated entity document, points
// GlobalLevel at it and owns the render texture. begin and end bracket every timed frame, nesting
// the ImGui frame and window, raylib texture mode and 2D mode, and closing them in reverse order.
// Cells loads a generated level split into a filled half and an empty half, and selects the filled
// half. The move and paste benchmarks then push that selection onto the empty half.
constexpr int ENTITIES = 5000, LINKERS = 1000;
// The camera is centred on half these values, so world (0,0) lands at the texture's top-left.
// Entities reach x 1980 and y 980, so those past 1280 x 720 still go through the draw calls but
// fall outside the texture.
constexpr int WIDTH = 1280, HEIGHT = 720;

// Entities on a 100-wide grid of 20 px steps; every fifth links to the next
// one and has a name field checked by a regex.
std::string canvas_project() {
  // The layer has 128 x 64 cells of 16 px, matching pxWid 2048 and pxHei 1024.
  std::string text = R"j({"defs": {"layers": [{"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16}],
    "entities": [{"uid": 10, "identifier": "Crate", "width": 16, "height": 16, "renderMode": "Rectangle", "fieldDefs": []},
      {"uid": 11, "identifier": "Linker", "width": 16, "height": 16, "renderMode": "Ellipse", "fieldDefs": [
        {"uid": 100, "identifier": "target", "__type": "EntityRef", "type": "F_EntityRef", "isArray": false, "canBeNull": true,
         "editorDisplayMode": "RefLinkBetweenCenters", "editorLinkStyle": "StraightArrow"},
        {"uid": 101, "identifier": "name", "__type": "String", "type": "F_String", "isArray": false, "canBeNull": true,
         "regex": "/^[a-z]+_[0-9]+$/", "editorDisplayMode": "ValueOnly", "editorDisplayPos": "Beneath"}]}],
    "levelFields": []},
  "levels": [{"identifier": "Arena", "iid": "lv-0", "worldX": 0, "worldY": 0, "pxWid": 2048, "pxHei": 1024,
    "fieldInstances": [],
    "layerInstances": [{"iid": "ly-0", "__identifier": "Objects", "__type": "Entities", "layerDefUid": 1, "__gridSize": 16,
      "__cWid": 128, "__cHei": 64, "visible": true, "entityInstances": [)j";
  // The linkers are i = 0, 5, …, 4995, which makes 1,000, as LINKERS states. The last one targets
  // e-4996, so every target exists.
  for (int i = 0; i < ENTITIES; ++i) {
    if (i) text += ',';
    const bool linker = i % 5 == 0;
    const std::string n = std::to_string(i);
    // For example, i = 250 gives "1000, 40": column 50 and row 2, at 20 px steps.
    const std::string px = std::to_string((i % 100) * 20) + ", " + std::to_string((i / 100) * 20);
    text += R"({"__identifier": ")" + std::string(linker ? "Linker" : "Crate") + R"(", "iid": "e-)" + n +
            R"(", "defUid": )" + (linker ? "11" : "10") + R"(, "px": [)" + px +
            R"(], "__pivot": [0, 0], "width": 16, "height": 16, "__smartColor": "#BE4A2FFF", "fieldInstances": [)";
    if (linker)
      text += R"({"__identifier": "target", "defUid": 100, "realEditorValues": [{"id": "V_String", "params": ["e-)" +
              std::to_string(i + 1) + R"("]}]}, {"__identifier": "name", "defUid": 101, "realEditorValues": [{"id": "V_String", "params": ["crate_)" +
              n + R"("]}]})";
    text += "]}";
  }
  // Closes the entity list, the layer instance, the layer list, the level, the level list and the
  // root object.
  text += "]}]}]}";
  return text;
}

// ok is true only once the window, the document and the texture are all set up; each benchmark
// skips itself when ok is false.
struct Canvas {
  Ldtk_Doc* doc = nullptr;
  RenderTexture2D target{};
  bool ok = false;
  Canvas() {
    // Returning here leaves doc null, target zeroed and ok false.
    if (!Bench_OpenWindow(WIDTH, HEIGHT, "level canvas bench")) return;
    doc = Ldtk_Doc_LoadFromMemory(canvas_project(), "/tmp/level_entities_bench.ldtk", std::pmr::new_delete_resource());
    if (!doc) return;
    target = LoadRenderTexture(WIDTH, HEIGHT);
    Bench_HeadlessGui(float(WIDTH), float(HEIGHT));
    Level_State& lv = GlobalLevel;
    lv.doc = doc;
    lv.zoom = 1;
    lv.camera = {WIDTH / 2.0f, HEIGHT / 2.0f};
    lv.canvasPos = {0, 0};
    lv.canvasSize = {float(WIDTH), float(HEIGHT)};
    ok = true;
  }
  // GlobalLevel is reset and the labels forgotten before the document is destroyed, so no editor
  // state still refers to it.
  ~Canvas() {
    level_labels_forget();
    GlobalLevel = Level_State{};
    if (ImGui::GetCurrentContext()) ImGui::DestroyContext();
    // target.id stays 0 when the constructor returned before loading the texture.
    if (target.id != 0) UnloadRenderTexture(target);
    Ldtk_Doc_Destroy(doc);
  }
};

void begin(Canvas& c) {
  ImGui::NewFrame();
  ImGui::Begin("canvas");
  BeginTextureMode(c.target);
  ClearBackground(BLACK);
  Camera2D camera{};
  camera.offset = Vector2{WIDTH / 2.0f, HEIGHT / 2.0f};
  // With camera (640, 360) and the same offset, world coordinates map one to one onto texture
  // pixels.
  camera.target = Vector2{GlobalLevel.camera[0], GlobalLevel.camera[1]};
  camera.zoom = 1;
  BeginMode2D(camera);
}

void end(Canvas&) {
  EndMode2D();
  EndTextureMode();
  ImGui::End();
  // Render builds ImGui's draw data, so the label text work is counted inside the timed iteration.
  ImGui::Render();
}

void BM_LevelCanvasFrame(benchmark::State& state) {
  Canvas c;
  if (!c.ok) return state.SkipWithError("no display");
  for (auto _ : state) {
    begin(c);
    // Layer 0 of level 0 is the document's only layer, the Objects entity layer.
    level_draw_entities(c.doc->levels[0].layers[0], {0, 0}, 1);
    level_draw_field_geometry();
    level_draw_highlights();
    level_draw_labels();
    end(c);
  }
}
BENCHMARK(BM_LevelCanvasFrame)->Unit(benchmark::kMillisecond);

// The frame's parts alone: 0 shapes, 1 field shapes and links, 2 labels.
void BM_LevelCanvasPart(benchmark::State& state) {
  Canvas c;
  if (!c.ok) return state.SkipWithError("no display");
  for (auto _ : state) {
    begin(c);
    // Exactly one part runs for arguments 0 to 2; any other value would time an empty frame.
    if (state.range(0) == 0) level_draw_entities(c.doc->levels[0].layers[0], {0, 0}, 1);
    if (state.range(0) == 1) level_draw_field_geometry();
    if (state.range(0) == 2) level_draw_labels();
    end(c);
  }
}
BENCHMARK(BM_LevelCanvasPart)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PlainCanvasFrame(benchmark::State& state) {
  Canvas c;
  if (!c.ok) return state.SkipWithError("no display");
  // Each Item mirrors one generated entity: its rectangle, its kind, its kind name and its label.
  struct Item {
    Rectangle rect;
    bool linker;
    std::string name, label;
  };
  std::vector<Item> items;
  for (int i = 0; i < ENTITIES; ++i)
    items.push_back({Rectangle{float((i % 100) * 20), float((i / 100) * 20), 16, 16}, i % 5 == 0,
                     i % 5 == 0 ? "Linker" : "Crate", "crate_" + std::to_string(i)});
  // The RGB values are those of the entities' __smartColor #BE4A2F. The fill is nearly transparent
  // and the outline is opaque.
  const Color fill{190, 74, 47, 20}, line{190, 74, 47, 255};
  for (auto _ : state) {
    begin(c);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float h = ImGui::GetTextLineHeight();
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      if (item.linker) {
        DrawEllipse(int(item.rect.x + 8), int(item.rect.y + 8), 8, 8, fill);
        DrawEllipseLines(int(item.rect.x + 8), int(item.rect.y + 8), 8, 8, line);
        // i + 1 is always in range, because the last linker is 4995 out of 5,000.
        const Rectangle& next = items[i + 1].rect;
        const Vector2 a{item.rect.x + 8, item.rect.y + 8}, b{next.x + 8, next.y + 8};
        DrawLineEx(a, b, 1.5f, line);
        // The arrowhead's tip sits on the target's centre, with a 6 px base 5 px to its left.
        DrawTriangle(b, Vector2{b.x - 5, b.y - 3}, Vector2{b.x - 5, b.y + 3}, line);
      } else {
        DrawRectangleRec(item.rect, fill);
        DrawRectangleLinesEx(item.rect, 1, line);
      }
      // Each text is centred on cx, over a dark box padded 3 px on each side, as tall as one text
      // line.
      auto text = [&](const std::string& s, float cx, float y) {
        const float w = ImGui::CalcTextSize(s.c_str()).x;
        draw->AddRectFilled(ImVec2(cx - w / 2 - 3, y), ImVec2(cx + w / 2 + 3, y + h), IM_COL32(0, 0, 0, 153), 3);
        draw->AddText(ImVec2(cx - w / 2, y), IM_COL32(255, 200, 150, 255), s.c_str());
      };
      // The kind name sits one pixel above the rectangle. Only linkers get the label, at y + 17,
      // one pixel under the 16 px rectangle.
      text(item.name, item.rect.x + 8, item.rect.y - h - 1);
      if (item.linker) text(item.label, item.rect.x + 8, item.rect.y + 17);
    }
    end(c);
  }
}
BENCHMARK(BM_PlainCanvasFrame)->Unit(benchmark::kMillisecond);

// --- Move and copy-paste ------------------------------------------------------

// The selection's side in cells: 512 (the goal) and 128.
constexpr int SIDE = 512;

// A (2 side) x side-cell IntGrid layer (the left half filled) and an
// Entities layer with, when `entities` is set, side * side / 262 entities
// (1,000 at 512) inside that half.
int cells_entities(int side) { return int(int64_t(1000) * side * side / (int64_t(SIDE) * SIDE)); }

// The grid is side rows of 2 × side cells; side 128 gives 256 × 128 cells.
std::string cells_project(int side, bool entities) {
  std::string grid;
  // Each cell needs one digit and one comma, so two characters per cell.
  grid.reserve(size_t(2 * side * side) * 2);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < 2 * side; ++x) {
      if (!grid.empty()) grid += ',';
      grid += x < side ? '1' : '0';
    }
  const std::string w = std::to_string(2 * side), h = std::to_string(side);
  std::string text = R"j({"defs": {"layers": [
      {"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16},
      {"uid": 2, "identifier": "Walls", "type": "IntGrid", "gridSize": 16, "intGridValues": [{"value": 1, "identifier": "a", "color": "#FFFFFF"}]}],
    "entities": [{"uid": 10, "identifier": "Crate", "width": 16, "height": 16, "fieldDefs": []}], "levelFields": []},
  "levels": [{"identifier": "Big", "iid": "lv-0", "worldX": 0, "worldY": 0, "pxWid": )j" +
                     std::to_string(32 * side) + R"(, "pxHei": )" + std::to_string(16 * side) +
                     R"j(, "fieldInstances": [],
    "layerInstances": [
      {"iid": "ly-0", "__identifier": "Objects", "__type": "Entities", "layerDefUid": 1, "__gridSize": 16, "__cWid": )j" +
                     w + R"(, "__cHei": )" + h + R"(,
       "visible": true, "entityInstances": [)";
  // At 512 the step is 256 px, so x reaches 31 × 256 = 7936 < 8192, and the 1,000 entities fill
  // rows 0 to 31, inside the filled half. At 128 the step is 64 px and the 62 entities fill two
  // rows.
  const int step = side / 2;  // 32 entities a row across the filled half
  // When entities is false the loop never runs and the entity list stays empty.
  for (int i = 0; entities && i < cells_entities(side); ++i) {
    if (i) text += ',';
    text += R"({"__identifier": "Crate", "iid": "c-)" + std::to_string(i) + R"(", "defUid": 10, "px": [)" +
            std::to_string((i % 32) * step) + ", " + std::to_string((i / 32) * step) +
            R"(], "__pivot": [0, 0], "width": 16, "height": 16, "fieldInstances": []})";
  }
  // The IntGrid layer comes after the entity layer, its cells listed row by row.
  text += R"(]}, {"iid": "ly-1", "__identifier": "Walls", "__type": "IntGrid", "layerDefUid": 2, "__gridSize": 16, "__cWid": )" +
          w + R"(,
       "__cHei": )" + h + R"(, "visible": true, "intGridCsv": [)" + grid + "]}]}]}";
  return text;
}

struct Cells {
  Ldtk_Doc* doc = nullptr;
  Ldtk_Selection selection;
  Cells(int side, bool entities) {
    doc = Ldtk_Doc_LoadFromMemory(cells_project(side, entities), "/tmp/level_move_bench.ldtk", std::pmr::new_delete_resource());
    // The rectangle runs from (0,0) with sides of side × 16 px, which is exactly the filled half.
    // It is selected only when the document loaded; otherwise the benchmark skips.
    if (doc) Ldtk_Doc_SelectRect(doc, &selection, 0, 0, 0, side * 16, side * 16, -1, 0, false);
  }
  ~Cells() {
    Ldtk_Selection_Destroy(&selection);
    Ldtk_Doc_Destroy(doc);
  }
};

// Arguments: the side, and 1 with entities or 0 with cells alone.
void BM_LevelMoveSelection(benchmark::State& state) {
  const int side = int(state.range(0));
  Cells c(side, state.range(1) != 0);
  if (!c.doc) return state.SkipWithError("no document");
  // The counters are recorded before any move, from the initial selection.
  state.counters["cells"] = double(Ldtk_Selection_CellCount(&c.selection));
  state.counters["entities"] = double(c.selection.entities.size());
  // Moving by 16 × side px shifts the selection by the filled half's width.
  int64_t step = 16 * side;
  for (auto _ : state) {
    Ldtk_Doc_MoveSelection(c.doc, &c.selection, 0, step, 0, false);
    // Flipping the sign alternates a move onto the empty half with a move back, so the level
    // swings between two layouts.
    step = -step;
  }
}
// ArgsProduct yields four runs: side 512 and 128, each with and without entities.
BENCHMARK(BM_LevelMoveSelection)->ArgsProduct({{SIDE, SIDE / 4}, {1, 0}})->Unit(benchmark::kMicrosecond);

void BM_LevelCopyPaste(benchmark::State& state) {
  const int side = int(state.range(0));
  Cells c(side, state.range(1) != 0);
  if (!c.doc) return state.SkipWithError("no document");
  // The clipboard and the pasted selection are reused by every iteration and destroyed once, after
  // the loop.
  Ldtk_Clipboard clipboard;
  Ldtk_Selection pasted;
  for (auto _ : state) {
    Ldtk_Doc_CopySelection(c.doc, &c.selection, &clipboard, 0);
    // Pasting at x = 16 × side px lands the copy exactly over the empty right half.
    Ldtk_Doc_Paste(c.doc, &pasted, &clipboard, 0, 16 * side, 0);
  }
  Ldtk_Clipboard_Destroy(&clipboard);
  Ldtk_Selection_Destroy(&pasted);
}
BENCHMARK(BM_LevelCopyPaste)->ArgsProduct({{SIDE, SIDE / 4}, {1, 0}})->Unit(benchmark::kMicrosecond);

// The peer: the same side x side cells copied row by row into the right
// half of a (2 side) x side array.
void BM_PlainCellCopy(benchmark::State& state) {
  const int side = int(state.range(0));
  // from holds only 1s; to starts as all zeros.
  std::vector<int32_t> from(size_t(side) * side, 1), to(size_t(2 * side) * side, 0);
  for (auto _ : state) {
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) to[size_t(y) * 2 * side + size_t(x + side)] = from[size_t(y) * side + size_t(x)];
    // DoNotOptimize keeps the stores into to from being optimised away as unused.
    benchmark::DoNotOptimize(to.data());
  }
}
// Uses the same two sides as the document runs, with no entity argument.
BENCHMARK(BM_PlainCellCopy)->Arg(SIDE)->Arg(SIDE / 4)->Unit(benchmark::kMicrosecond);

}  // namespace

// BENCHMARK_MAIN supplies main, which parses the benchmark flags and runs every registered
// benchmark.
BENCHMARK_MAIN();
