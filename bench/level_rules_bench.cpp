// The Level Panel's Rules tab: one frame (headless GUI) listing 200 rules
// in four groups, each row with its mini pattern and up to four tile
// thumbnails, against a plain GUI loop drawing the same rows, squares and
// images. Goal: page <= 1.5x peer and under 2 ms. The window is 900 pixels
// high, so most rows are scrolled out of view, as in the editor.

#include <benchmark/benchmark.h>

#include <imgui.h>
#include <raylib.h>

#include <algorithm>
#include <memory_resource>
#include <random>
#include <string>

#include "bench/bench_headless_gui.h"
#include "editor/level/level_rules.h"
#include "editor/level/level_state.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_json.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"

namespace {

constexpr int GROUPS = 4;
constexpr int RULES_PER_GROUP = 50;

// A stand-in for a loaded tileset image: the GUI only records its id.
const Texture TILES{7, 256, 256, 1, PIXELFORMAT_UNCOMPRESSED_R8G8B8A8};

struct Rules_Doc {
  Ldtk_Doc* doc = nullptr;
  int64_t layer = 0;
};

// An IntGrid layer with three values and a 16 x 16 tileset, its rules in
// four groups of 50: 3 x 3 (one in five 5 x 5) patterns of random values,
// one to four tile rectangles each.
const Rules_Doc& rules_doc() {
  static const Rules_Doc made = [] {
    Rules_Doc out;
    out.doc = Ldtk_Doc_LoadFromMemory(
        R"({"defs": {"layers": [], "entities": [], "tilesets": [], "enums": [], "levelFields": []}, "levels": []})",
        "bench.ldtk", std::pmr::new_delete_resource());
    Image image = GenImageColor(256, 256, GRAY);
    const int64_t tileset = Ldtk_Doc_AddTileset(out.doc, "tiles.png", image);
    UnloadImage(image);
    out.layer = Ldtk_Doc_AddLayerDef(out.doc, 0, "Walls", tileset);
    for (const char* name : {"stone", "water", "grass"}) Ldtk_Doc_AddIntGridValue(out.doc, out.layer, name);
    std::mt19937 random(5);
    std::pmr::memory_resource* a = &out.doc->allocator;
    for (int g = 0; g < GROUPS; ++g) {
      const int64_t group = Ldtk_Doc_AddRuleGroup(out.doc, out.layer, "Group " + std::to_string(g + 1));
      LdtkJson* groupJson = Ldtk_Doc_FindRuleGroup(out.doc, group).group;
      for (int i = 0; i < RULES_PER_GROUP; ++i) {
        const int64_t uid = ldtk_rule_add_quiet(out.doc, groupJson, 1, int64_t(random() % 256));
        LdtkJson* rule = Ldtk_Doc_FindRule(out.doc, uid).rule;
        const int size = i % 5 == 0 ? 5 : 3;
        LdtkJson* pattern = LdtkJson_New(LdtkJson_Kind::Array, a);
        const int values[] = {0, 0, 1, -1, 2, -2, 3, 1000001, -1000001};
        for (int c = 0; c < size * size; ++c)
          pattern->items.push_back(LdtkJson_NewInt(c == size * size / 2 ? 1 : values[random() % 9], a), a);
        LdtkJson_Set(rule, "pattern", pattern, a);
        LdtkJson_SetInt(rule, "size", size, a);
        LdtkJson* rects = LdtkJson_New(LdtkJson_Kind::Array, a);
        for (int t = 0, n = 1 + i % 4; t < n; ++t) {
          LdtkJson* one = LdtkJson_New(LdtkJson_Kind::Array, a);
          one->items.push_back(LdtkJson_NewInt(int64_t(random() % 256), a), a);
          rects->items.push_back(one, a);
        }
        LdtkJson_Set(rule, "tileRectsIds", rects, a);
      }
    }
    Ldtk_Doc_RefreshDefs(out.doc);
    return out;
  }();
  return made;
}

void BM_RulesPage(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  const Rules_Doc& rules = rules_doc();
  GlobalLevel.doc = rules.doc;
  lr.layer = rules.layer;
  LevelRules_Texture = [](int64_t) { return &TILES; };
  for (auto _ : bench) {
    Bench_PanelFrameBegin();
    LevelRules_Page();
    Bench_PanelFrameEnd();
  }
  LevelRules_Texture = nullptr;
  LevelRules_Shutdown();
  GlobalLevel = Level_State{};
  ImGui::DestroyContext();
}
BENCHMARK(BM_RulesPage)->Name("BM_LevelRules/Page")->Unit(benchmark::kMicrosecond);

// The same rows as plain selectables in a child of the same width, each
// with its squares (a red stroke over a forbidden value), up to four images
// and a line of text.
void BM_RulesPeer(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  const Rules_Doc& rules = rules_doc();
  const Ldtk_LayerDefCache* def = Ldtk_Doc_LayerDef(rules.doc, rules.layer);
  const ImTextureID texture = ImTextureID(TILES.id);
  for (auto _ : bench) {
    Bench_PanelFrameBegin();
    ImGui::BeginChild("##layers", ImVec2(170, 0), ImGuiChildFlags_Borders);
    ImGui::Selectable("Walls", true, 0, ImVec2(0, 22));
    ImGui::EndChild();
    ImGui::SameLine(0, 8);
    ImGui::BeginChild("##groups", ImVec2(460, 0), ImGuiChildFlags_Borders);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    for (const Ldtk_RuleGroupCache& g : def->ruleGroups) {
      ImGui::PushID(int(g.uid));
      ImGui::Selectable(std::string(g.name).c_str(), false, 0, ImVec2(0, 20));
      for (const Ldtk_RuleCache& r : g.rules) {
        ImGui::PushID(int(r.uid));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::Selectable("##rule", false, ImGuiSelectableFlags_AllowOverlap, ImVec2(0, 30));
        const float cell = std::clamp(24.0f / float(r.size), 3.0f, 8.0f);
        for (int64_t i = 0; i < r.size * r.size && size_t(i) < r.pattern.size(); ++i) {
          const ImVec2 p(at.x + 20 + float(i % r.size) * cell, at.y + 3 + float(i / r.size) * cell);
          const int32_t v = r.pattern[size_t(i)];
          const ImVec2 q(p.x + cell - 1, p.y + cell - 1);
          draw->AddRectFilled(p, q, v ? IM_COL32(200, 120, 60, 255) : IM_COL32(38, 41, 48, 255));
          if (v < 0 && v != -1000001) draw->AddLine(p, q, IM_COL32(220, 60, 60, 255), 1.5f);
        }
        float x = at.x + 20 + float(r.size) * cell + 8;
        for (size_t t = 0; t < r.tileRects.size() && t < 4; ++t, x += 26)
          draw->AddImage(texture, ImVec2(x, at.y + 3), ImVec2(x + 24, at.y + 27), ImVec2(0, 0),
                         ImVec2(0.0625f, 0.0625f));
        draw->AddText(ImVec2(x + 4, at.y + 8), IM_COL32(160, 160, 160, 255), "brk ");
        ImGui::PopID();
      }
      ImGui::Separator();
      ImGui::PopID();
    }
    ImGui::EndChild();
    Bench_PanelFrameEnd();
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_RulesPeer)->Name("BM_LevelRules/Peer")->Unit(benchmark::kMicrosecond);

}  // namespace
