// The Level Panel's Entities page with 500 entity definitions, one frame,
// against a plain GUI loop drawing the same rows; and the undo steps one
// long drag of a layer's opacity records.

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory_resource>
#include <string>

#include "bench/bench_headless_gui.h"
#include "editor/level/level_state.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

namespace {

Ldtk_Doc* entities_doc() {
  static Ldtk_Doc* doc = [] {
    Ldtk_Doc* made = Ldtk_Doc_LoadFromMemory(R"({"defs": {"entities": [], "layers": []}, "levels": []})",
                                             "bench.ldtk", std::pmr::new_delete_resource());
    for (int i = 0; i < 500; ++i) Ldtk_Doc_AddEntityDef(made);
    return made;
  }();
  return doc;
}

void frame_begin() {
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(1400, 900));
  ImGui::Begin("panel");
}

void frame_end() {
  ImGui::End();
  ImGui::Render();
}

void BM_EntitiesPage(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  GlobalLevel.doc = entities_doc();
  defs.entityUid = GlobalLevel.doc->entityDefs[0].uid;
  for (auto _ : bench) {
    frame_begin();
    LevelDefs_Draw(Level_Panel_Tab::Entities);
    frame_end();
  }
  GlobalLevel = Level_State{};
  defs = Level_Defs_Sel{};
  ImGui::DestroyContext();
}
BENCHMARK(BM_EntitiesPage)->Name("BM_LevelDefsEntities/Page")->Unit(benchmark::kMicrosecond);

// The same rows as plain selectables in a child of the same width.
void BM_EntitiesPeer(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  Ldtk_Doc* doc = entities_doc();
  for (auto _ : bench) {
    frame_begin();
    ImGui::BeginChild("##list", ImVec2(180, 0), ImGuiChildFlags_Borders);
    for (const Ldtk_EntityDefCache& def : doc->entityDefs) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 10, at.y + 10), IM_COL32(def.color.r, 0, 0, 255));
      ImGui::Selectable((std::string(def.identifier) + "##" + std::to_string(def.uid)).c_str(), false, 0,
                        ImVec2(0, 20));
    }
    ImGui::EndChild();
    frame_end();
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_EntitiesPeer)->Name("BM_LevelDefsEntities/Peer")->Unit(benchmark::kMicrosecond);

// A 100-frame drag through the drag rule: the number of undo steps it
// leaves is reported as a counter (one is the goal).
void BM_OpacityDrag(benchmark::State& bench) {
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(R"({"defs": {"layers": []}, "levels": []})", "bench.ldtk",
                                          std::pmr::new_delete_resource());
  const int64_t uid = Ldtk_Doc_AddLayerDef(doc, 0, "Ground", -1);
  LdtkJson* def = Ldtk_Doc_LayerDef(doc, uid)->json;
  int64_t steps = 0;
  for (auto _ : bench) {
    bench.PauseTiming();
    while (!doc->undo.empty()) {
      ldtk_undo_free(doc, &doc->undo.back());
      doc->undo.pop_back();
    }
    bench.ResumeTiming();
    const size_t before = doc->undo.size();
    for (int frame = 0; frame < 100; ++frame) {
      defs_drag_step(doc, def, "Layer Opacity");
      LdtkJson_SetFloat(def, "displayOpacity", double(float(frame) / 100.0f), &doc->allocator);
    }
    defs_drag_end(doc, def);
    steps = int64_t(doc->undo.size() - before);
  }
  bench.counters["steps"] = double(steps);
  Ldtk_Doc_Destroy(doc);
}
BENCHMARK(BM_OpacityDrag)->Name("BM_LevelDefsDrag/Opacity")->Unit(benchmark::kMicrosecond);

}  // namespace
