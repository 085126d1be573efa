// The Scene panel's tree over 10,000 nodes, flat under the root and as 100
// chains 100 deep, with the filter "enemy #boss" off and on: one GUI frame of
// the rows each (headless, no renderer), against a bare GUI loop drawing the
// rows that fit, and the filter's walk alone. "driven" frames run with the
// test driver recording, as under a drive script.

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>

#include "bench/bench_headless_gui.h"
#include "editor/drive/test_drive.h"
#include "editor/scene/hierarchy.h"
#include "editor/shell/editor_state.h"
#include "engine/base/arena.h"
#include "engine/core/node_manager.h"
#include "engine/core/scene.h"

namespace {

struct TreeScene {
  Scene scene;
  GameContext ctx;
  EditorState state;
  // `depth` 1: 10,000 nodes under the root; else 10,000 / depth chains.
  explicit TreeScene(int depth) {
    InitializeScene(&scene);
    int made = 0;
    while (made < 10000) {
      Node* parent = scene.rootNode;
      for (int level = 0; level < depth && made < 10000; ++level, ++made) {
        Node* node = CreateNode<Node>(scene.manager);
        const bool enemy = made % 50 == 0;
        Node_SetName(node, (enemy ? "Enemy" : "Node") + std::to_string(made));
        if (enemy && made % 100 == 0) node->tags.push_back(Node_CopyString(node, "boss"));
        SceneAddNode(&scene, node, parent == scene.rootNode ? nullptr : parent);
        ProcessNodeQueues(scene.manager, &ctx);
        parent = node;
      }
    }
    state.scene = &scene;
    state.history.ctx = &ctx;
    Temp_FreeAll();
  }
};

TreeScene& scene_of(int depth) {
  static TreeScene flat(1), deep(100);
  return depth == 1 ? flat : deep;
}

struct Gui {
  Gui() { Bench_HeadlessGui(1600, 900); }
};

// One frame of the rows in a 400 x 800 panel.
void frame(TreeScene& s, Hier_Filter* filter, const char* text) {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(400, 800));
  ImGui::Begin("Scene");
  ImGui::BeginChild("##tree");
  hierRowsDrawn = 0;
  Hier_FilterSet(filter, text);
  Hier_FilterCollect(filter, s.scene.rootNode);
  render_rows(&s.state, s.scene.rootNode->children, DRIVE_NO_ROW, *filter);
  ImGui::EndChild();
  ImGui::End();
  ImGui::Render();
  Hier_RunDeferred();
  if (GlobalDrive.active) Drive_Rotate();
}

void BM_HierarchyFrame(benchmark::State& state) {
  static Gui gui;
  TreeScene& s = scene_of(int(state.range(0)));
  const char* text = state.range(1) ? "enemy #boss" : "";
  if (state.range(2)) Drive_Activate();
  Hier_Filter filter;
  frame(s, &filter, text);  // rows open on their first frame
  for (auto _ : state) {
    frame(s, &filter, text);
    benchmark::DoNotOptimize(hierRowsDrawn);
  }
  state.counters["rows"] = hierRowsDrawn;
  GlobalDrive.active = false;
}
BENCHMARK(BM_HierarchyFrame)
    ->ArgNames({"depth", "filter", "driven"})
    ->Args({1, 0, 0})
    ->Args({1, 1, 0})
    ->Args({100, 0, 0})
    ->Args({100, 1, 0})
    ->Args({1, 0, 1})
    ->Args({100, 0, 1})
    ->Unit(benchmark::kMillisecond);

// The reference: the same panel with 34 plain leaf rows (what fits in it),
// each a tree row and one small button, as a bare GUI loop draws them.
void BM_PlainRows(benchmark::State& state) {
  static Gui gui;
  for (auto _ : state) {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(400, 800));
    ImGui::Begin("Scene");
    ImGui::BeginChild("##tree");
    for (int i = 0; i < 34; ++i) {
      ImGui::PushID(i);
      ImGui::TreeNodeEx("row", ImGuiTreeNodeFlags_Leaf | ImGuiTreeNodeFlags_NoTreePushOnOpen |
                                   ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_AllowOverlap);
      ImGui::SameLine(360);
      ImGui::Button("o", ImVec2(20, 0));
      ImGui::PopID();
    }
    ImGui::EndChild();
    ImGui::End();
    ImGui::Render();
  }
}
BENCHMARK(BM_PlainRows)->Unit(benchmark::kMillisecond);

void BM_HierarchyFilterWalk(benchmark::State& state) {
  TreeScene& s = scene_of(int(state.range(0)));
  Hier_Filter filter;
  Hier_FilterSet(&filter, "enemy #boss");
  for (auto _ : state) {
    Hier_FilterCollect(&filter, s.scene.rootNode);
    benchmark::DoNotOptimize(filter.shown.size());
  }
}
BENCHMARK(BM_HierarchyFilterWalk)->ArgName("depth")->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
