// One frame of the inspector's body (headless, draw lists only) for the node
// kind with the number of reflected fields closest to 50, with 1, 10 and 200
// nodes of it selected, against a bare GUI loop drawing as many DragFloat
// rows in the same window. And a script list field's per-frame work on a
// list of 1,000 elements (its text parsed, then written back compact)
// against RapidJSON doing the same. And the Signals section of a node
// whose script has 100,000 lines, beside the same with a script of five.

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <imgui.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_headless_gui.h"
#include "editor/inspector/inspector.h"
#include "editor/inspector/inspector_fields.h"
#include "editor/inspector/inspector_script_lists.h"
#include "editor/inspector/inspector_signals.h"
#include "editor/shell/editor_state.h"
#include "engine/base/arena.h"
#include "engine/core/node_manager.h"
#include "engine/core/node_registry.h"
#include "engine/core/scene.h"
#include "engine/script/script_manager.h"

namespace {

struct Gui {
  Gui() { Bench_HeadlessGui(1600, 4000); }
};

// The kind whose reflected field count is closest to 50.
const Node_TypeInfo* wide_kind(size_t* fields) {
  static Scene probe;
  static GameContext ctx;
  InitializeScene(&probe);
  const Node_TypeInfo* best = nullptr;
  size_t bestCount = 0;
  for (const Node_TypeInfo& row : NODE_TYPES) {
    Node* node = Node_CreateByTypeName(&probe, row.name, nullptr);
    if (!node) continue;
    const size_t count = Node_CollectProperties(node, Temp_Allocator()).size();
    if (!best || std::labs(long(count) - 50) < std::labs(long(bestCount) - 50)) best = &row, bestCount = count;
  }
  Temp_FreeAll();
  *fields = bestCount;
  return best;
}

struct Selection {
  Scene scene;
  GameContext ctx;
  EditorState state;
  explicit Selection(int count, const Node_TypeInfo* kind) {
    InitializeScene(&scene);
    for (int i = 0; i < count; ++i) {
      Node* node = Node_CreateByTypeName(&scene, kind->name, nullptr);
      Node_SetName(node, "N" + std::to_string(i));
      state.selection.push_back(node);
    }
    ProcessNodeQueues(scene.manager, &ctx);
    state.scene = &scene;
    state.selected = state.selection.back();
    state.history.ctx = &ctx;
    Temp_FreeAll();
  }
};

void begin_panel() {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(420, 4000));
  ImGui::Begin("Inspector");
}

void end_panel() {
  ImGui::End();
  ImGui::Render();
  Temp_FreeAll();
}

size_t fieldCount = 0;
const Node_TypeInfo* kind = nullptr;

void BM_InspectorBody(benchmark::State& state) {
  static Gui gui;
  if (!kind) kind = wide_kind(&fieldCount);
  Selection s(int(state.range(0)), kind);
  for (int i = 0; i < 2; ++i) {  // the defaults and sections open on the first frames
    begin_panel();
    inspector_body(&s.state);
    end_panel();
  }
  for (auto _ : state) {
    begin_panel();
    inspector_body(&s.state);
    end_panel();
  }
  state.SetLabel(std::string(kind->name) + ", " + std::to_string(fieldCount) + " fields");
}
BENCHMARK(BM_InspectorBody)->ArgName("nodes")->Arg(1)->Arg(10)->Arg(200)->Unit(benchmark::kMicrosecond);

// The reference: one DragFloat row per field and per Transform row, in a
// two-column table like the inspector's.
void BM_BareDragRows(benchmark::State& state) {
  static Gui gui;
  if (!kind) kind = wide_kind(&fieldCount);
  const int rows = int(fieldCount) + 9;
  std::vector<float> values(size_t(rows), 1.5f);
  for (auto _ : state) {
    begin_panel();
    if (ImGui::BeginTable("##rows", 2)) {
      for (int i = 0; i < rows; ++i) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextUnformatted("Field");
        ImGui::TableSetColumnIndex(1);
        ImGui::PushID(i);
        ImGui::DragFloat("##v", &values[size_t(i)]);
        ImGui::PopID();
      }
      ImGui::EndTable();
    }
    end_panel();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_BareDragRows)->Unit(benchmark::kMicrosecond);

// One frame of the Signals section of an Area2D whose script has the given
// number of lines, one of them an implicit handler; the file stays as it is,
// as while the user types into it unsaved.
void BM_SignalsSection(benchmark::State& state) {
  static Gui gui;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tovek_bench_signals_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder / "scripts");
  {
    std::ofstream out(folder / "scripts/big.lua", std::ios::binary);
    out << "local Big = {}\n\nfunction Big:on_body_entered(body)\nend\n";
    for (int64_t i = 4; i < state.range(0); ++i) out << "local value_" << i << " = " << i << " -- filler\n";
    out << "return Big\n";
  }
  Scene scene;
  GameContext ctx;
  InitializeScene(&scene);
  Node* node = Node_CreateByTypeName(&scene, "Area2D", nullptr);
  ScriptInstance instance;
  instance.modulePath = "scripts/big.lua";
  node->scriptInstance = &instance;
  EditorState editor;
  editor.projectDir = folder.string();
  editor.scene = &scene;
  for (int i = 0; i < 2; ++i) {  // the section opens on the first frames
    begin_panel();
    Inspector_Signals(&editor, node);
    end_panel();
  }
  for (auto _ : state) {
    begin_panel();
    Inspector_Signals(&editor, node);
    end_panel();
  }
  node->scriptInstance = nullptr;
  std::filesystem::remove_all(folder);
  state.counters["lines"] = double(state.range(0));
}
BENCHMARK(BM_SignalsSection)->ArgName("lines")->Arg(1)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

// A list property of 1,000 elements: numbers, [x, y] points and texts by turn.
const std::string& list_text() {
  static const std::string text = [] {
    std::string out = "[";
    for (int i = 0; i < 1000; ++i) {
      if (i) out += ", ";
      switch (i % 3) {
        case 0: out += std::to_string(i) + ".25"; break;
        case 1: out += "[" + std::to_string(i) + ", -" + std::to_string(i / 2) + ".5]"; break;
        default: out += "\"item " + std::to_string(i) + "\""; break;
      }
    }
    return out + "]";
  }();
  return text;
}

void BM_ListFieldParseRewrite(benchmark::State& state) {
  const std::string& text = list_text();
  for (auto _ : state) {
    const std::vector<JsonValue> elements = Script_ParseList(text);
    std::string rewritten = Script_ListText(elements);
    benchmark::DoNotOptimize(rewritten.data());
    Temp_FreeAll();
  }
  if (Script_ParseList(text).size() != 1000) state.SkipWithError("the list did not parse");
  Temp_FreeAll();
}
BENCHMARK(BM_ListFieldParseRewrite)->Unit(benchmark::kMicrosecond);

void BM_ListRapidJsonParseRewrite(benchmark::State& state) {
  const std::string& text = list_text();
  for (auto _ : state) {
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    benchmark::DoNotOptimize(buffer.GetString());
  }
}
BENCHMARK(BM_ListRapidJsonParseRewrite)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
