// The Level Panel's Entities, Tilesets and Enums pages, one frame each,
// against a plain GUI loop drawing the same rows and tiles (goal: <= 1.5x,
// under 2 ms): 500 entity definitions; a tileset with 2,000 tagged tiles;
// the enums of a 5 MB CastleDB file. Then a bound row's commit on a 10 MB
// project (its undo step, the write and the mark) against one Minified write
// of the tree (goal: <= 1.2x), and the undo steps one long drag of a layer's
// opacity records.

#include <benchmark/benchmark.h>

#include <imgui.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory_resource>
#include <string>
#include <vector>

#include "bench/bench_headless_gui.h"
#include "editor/level/level_state.h"
#include "editor/level_defs/level_defs.h"
#include "editor/level_defs/level_defs_enums.h"
#include "editor/level_defs/level_defs_tilesets.h"
#include "editor/level_defs/level_defs_widgets.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_enum_sources.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"

namespace {

// Builds the document on the first call and returns the same pointer after that, so the Page and
// Peer benchmarks both draw the same 500 definitions. The benchmarks here never destroy it; it
// stays alive for the rest of the run.
Ldtk_Doc* entities_doc() {
  static Ldtk_Doc* doc = [] {
    Ldtk_Doc* made = Ldtk_Doc_LoadFromMemory(R"({"defs": {"entities": [], "layers": []}, "levels": []})",
                                             "bench.ldtk", std::pmr::new_delete_resource());
    // Each call appends one entity definition, which gives the 500 rows that both the list and the
    // Peer loop walk.
    for (int i = 0; i < 500; ++i) Ldtk_Doc_AddEntityDef(made);
    return made;
  }();
  return doc;
}

// Puts the shared document into the global level state and selects the first definition. The page
// then draws that entity's form as well as the list of 500 rows.
void BM_EntitiesPage(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  GlobalLevel.doc = entities_doc();
  // Indexing entry 0 relies on entities_doc having added its definitions.
  defs.entityUid = GlobalLevel.doc->entityDefs[0].uid;
  for (auto _ : bench) {
    Bench_PanelFrameBegin();
    LevelDefs_Draw(Level_Panel_Tab::Entities);
    Bench_PanelFrameEnd();
  }
  // Resets the global state, the selection and the ImGui context made by Bench_HeadlessGui, so the
  // next benchmark starts from defaults.
  GlobalLevel = Level_State{};
  defs = Level_Defs_Sel{};
  ImGui::DestroyContext();
}
BENCHMARK(BM_EntitiesPage)->Name("BM_LevelDefsEntities/Page")->Unit(benchmark::kMicrosecond);

// The same rows as plain selectables in a child of the same width.
void BM_EntitiesPeer(benchmark::State& bench) {
  // Uses the same 1600 x 1000 headless GUI as the Page benchmark, so both draw into windows of
  // equal size.
  Bench_HeadlessGui(1600, 1000);
  Ldtk_Doc* doc = entities_doc();
  for (auto _ : bench) {
    Bench_PanelFrameBegin();
    ImGui::BeginChild("##list", ImVec2(180, 0), ImGuiChildFlags_Borders);
    for (const Ldtk_EntityDefCache& def : doc->entityDefs) {
      const ImVec2 at = ImGui::GetCursorScreenPos();
      // Draws a 10 px square tinted by the definition's red channel, standing in for each row's
      // colour swatch.
      ImGui::GetWindowDrawList()->AddRectFilled(at, ImVec2(at.x + 10, at.y + 10), IM_COL32(def.color.r, 0, 0, 255));
      // The "##" plus uid suffix gives each row its own ImGui id even if two identifiers match,
      // while only the identifier is shown.
      ImGui::Selectable((std::string(def.identifier) + "##" + std::to_string(def.uid)).c_str(), false, 0,
                        ImVec2(0, 20));
    }
    ImGui::EndChild();
    Bench_PanelFrameEnd();
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_EntitiesPeer)->Name("BM_LevelDefsEntities/Peer")->Unit(benchmark::kMicrosecond);

// --- Tilesets: 64 x 64 tiles of 16 px, 2,000 of them tagged with one of
// four values of the tag enum. ---------------------------------------------

constexpr int TAG_VALUES = 4;
// Tile i of each tag value goes to tile id i * 2, for i = v, v + 4, … below 2000. Each of the four
// values therefore gets 500 even ids. For example, Water (v = 1) tags tiles 2, 10, 18, …, and
// every id stays under 4000, inside the 64 x 64 grid.
constexpr int TAGGED = 2000;
const char* const TAG_IDS[TAG_VALUES] = {"Wall", "Water", "Grass", "Lava"};
// The colours are 0xRRGGBB integers, written into the enum values as plain JSON numbers.
const int64_t TAG_COLORS[TAG_VALUES] = {0x808080, 0x3050F0, 0x40C040, 0xF04020};

Ldtk_Doc* tilesets_doc() {
  static Ldtk_Doc* doc = [] {
    std::string values, tags;
    for (int v = 0; v < TAG_VALUES; ++v) {
      // Appends one enum value per tag, with a comma before every value except the first.
      values += std::string(v ? "," : "") + R"({"id": ")" + TAG_IDS[v] + R"(", "color": )" + std::to_string(TAG_COLORS[v]) + "}";
      std::string ids;
      for (int i = v; i < TAGGED; i += TAG_VALUES) ids += (ids.empty() ? "" : ",") + std::to_string(i * 2);
      tags += std::string(v ? "," : "") + R"({"enumValueId": ")" + TAG_IDS[v] + R"(", "tileIds": [)" + ids + "]}";
    }
    const std::string text = R"({"defs": {"enums": [{"uid": 10, "identifier": "Ground", "values": [)" + values +
                             R"(]}], "tilesets": [{"uid": 1, "identifier": "World", "relPath": "world.png", "pxWid": 1024,
      "pxHei": 1024, "tileGridSize": 16, "tagsSourceEnumUid": 10, "enumTags": [)" + tags +
                             R"(], "customData": []}], "entities": [], "layers": []}, "levels": []})";
    // Like the other fixtures, the document is parsed once and kept in a function-local static.
    return Ldtk_Doc_LoadFromMemory(text, "bench.ldtk", std::pmr::new_delete_resource());
  }();
  return doc;
}

// Answers every tileset with the same Defs_Texture{1, 1024, 1024}, matching the texture id 1 and
// the 1024 px image the Peer loop draws. No image file is read.
Defs_Texture bench_texture(int64_t) { return Defs_Texture{1, 1024, 1024}; }

void BM_TilesetsPage(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  GlobalLevel.doc = tilesets_doc();
  levelDefsHost.texture = bench_texture;
  // Selects the tileset with uid 1, the only one in tilesets_doc, so its form and tile grid are
  // drawn.
  lt.selected = 1;
  for (auto _ : bench) {
    Bench_PanelFrameBegin();
    LevelDefs_Draw(Level_Panel_Tab::Tilesets);
    Bench_PanelFrameEnd();
  }
  GlobalLevel = Level_State{};
  levelDefsHost = Level_Defs_Host{};
  lt = Level_Tilesets_State{};
  ImGui::DestroyContext();
}
BENCHMARK(BM_TilesetsPage)->Name("BM_LevelDefsTilesets/Page")->Unit(benchmark::kMicrosecond);

// The list row, a few form rows, the image and a bar under each tagged tile.
void BM_TilesetsPeer(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  Ldtk_Doc* doc = tilesets_doc();
  // Collects each tagged tile's id and bar colour once, outside the timed loop, so the loop only
  // draws.
  std::vector<std::pair<int64_t, ImU32>> bars;
  for (const LdtkJson* entry : LdtkJson_Arr(doc->tilesets[0].json, "enumTags")) {
    int64_t rgb = 0;
    for (int v = 0; v < TAG_VALUES; ++v)
      if (ldtk_text(entry, "enumValueId") == TAG_IDS[v]) rgb = TAG_COLORS[v];
    for (const LdtkJson* id : LdtkJson_Arr(entry, "tileIds"))
      bars.emplace_back(int64_t(id->number), IM_COL32((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255, 230));
  }
  for (auto _ : bench) {
    Bench_PanelFrameBegin();
    ImGui::BeginChild("##list", ImVec2(230, 0), ImGuiChildFlags_Borders);
    ImGui::Selectable("World", true, 0, ImVec2(0, 22));
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##props", ImVec2(0, 0), ImGuiChildFlags_Borders);
    ImGui::TextUnformatted("World");
    for (const char* button : {"D", "X", "?"}) {
      ImGui::SameLine();
      ImGui::SmallButton(button);
    }
    std::string name = "World";
    int number = 16;
    // The string's own buffer, terminator included, serves as the InputText buffer.
    for (const char* row : {"##name", "##tags"}) ImGui::InputText(row, name.data(), name.size() + 1);
    for (const char* row : {"##image", "##enum"})
      if (ImGui::BeginCombo(row, "world.png")) ImGui::EndCombo();
    for (const char* row : {"##grid", "##spacing", "##padding"}) ImGui::InputInt(row, &number);
    for (const char* tag : {"none", "Wall", "Water", "Grass", "Lava"}) {
      ImGui::Button(tag);
      ImGui::SameLine();
    }
    ImGui::NewLine();
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // The scale fits the 1024 px image to the free width but never above 320 px. With room to
    // spare, s = 0.3125 and one 16 px tile spans g = 5 screen px.
    const float s = std::min(ImGui::GetContentRegionAvail().x / 1024.0f, 320.0f / 1024.0f), g = 16 * s;
    // AddImage does not move the cursor, so the invisible button reserves the image's layout
    // space.
    ImGui::InvisibleButton("##tiles", ImVec2(1024 * s, 1024 * s));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddImage(ImTextureRef(ImTextureID(1)), o, ImVec2(o.x + 1024 * s, o.y + 1024 * s));
    for (const auto& [t, color] : bars) {
      // Tile t sits at column t % 64 and row t / 64. Tile 130, for example, is at column 2, row 2,
      // and its bar fills the bottom 3 px of that cell.
      const ImVec2 a(o.x + float(t % 64) * g, o.y + float(t / 64) * g);
      draw->AddRectFilled(ImVec2(a.x, a.y + g - 3), ImVec2(a.x + g, a.y + g), color);
    }
    std::string custom;
    ImGui::InputTextMultiline("##custom", custom.data(), 1, ImVec2(-1, 70));
    ImGui::Button("Animate with picked tiles");
    bool on = false;
    for (const char* tag : TAG_IDS) {
      ImGui::SameLine();
      ImGui::Checkbox(tag, &on);
    }
    ImGui::EndChild();
    Bench_PanelFrameEnd();
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_TilesetsPeer)->Name("BM_LevelDefsTilesets/Peer")->Unit(benchmark::kMicrosecond);

// --- Enums: a 5 MB CastleDB file of 10 sheets of 200 lines, imported. ---------

constexpr int SHEETS = 10;
// With 2500-character notes, 10 sheets of 200 lines give 5,000,000 note bytes, which is where the
// file's 5 MB comes from.
constexpr int LINES = 200;

// A folder of its own for the project and the file, removed at exit.
std::filesystem::path enums_dir() {
  // The folder is a function-local static, so its destructor removes the folder at program exit.
  // The process id in the name keeps runs started at the same time apart.
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tovek_level_defs_bench_" + std::to_string(getpid()));
    ~Folder() {
      std::error_code ignored;
      // The error_code overload reports a failed removal through `ignored` instead of throwing
      // from a destructor.
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

Ldtk_Doc* enums_doc() {
  static Ldtk_Doc* doc = [] {
    std::filesystem::create_directories(enums_dir());
    {
      // The inner scope closes and flushes the file before the import below reads it.
      std::ofstream out(enums_dir() / "data.cdb", std::ios::binary);
      const std::string notes(2500, 'x');
      out << R"({"sheets": [)";
      for (int sheet = 0; sheet < SHEETS; ++sheet) {
        out << (sheet ? "," : "") << R"({"name": "Sheet)" << sheet
            << R"(", "columns": [{"name": "id", "typeStr": "0"}, {"name": "c", "typeStr": "11"},
              {"name": "notes", "typeStr": "1"}], "lines": [)";
        for (int line = 0; line < LINES; ++line)
          out << (line ? "," : "") << R"({"id": "Value)" << line << R"(", "c": )" << ((unsigned(line) * 2654435761u) & 0xFFFFFFu)
              << R"(, "notes": ")" << notes << R"("})";
        out << "]}";
      }
      out << "]}";
    }
    // The project path lies in the same folder, so the bare name "data.cdb" below refers to the
    // file just written.
    Ldtk_Doc* made = Ldtk_Doc_LoadFromMemory(R"({"defs": {"enums": [], "externalEnums": [], "layers": []}, "levels": []})",
                                             (enums_dir() / "world.ldtk").string(), std::pmr::new_delete_resource());
    Ldtk_EnumDiff diff;
    // If the diff fails, the document keeps no external enums, and BM_EnumsPage then skips with an
    // error through first_external.
    if (Ldtk_Doc_ExternalEnumDiff(made, "data.cdb", &diff)) Ldtk_Doc_ApplyEnumSync(made, diff);
    return made;
  }();
  return doc;
}

// Returns the first entry of defs.externalEnums, or null when that array is empty.
const LdtkJson* first_external(Ldtk_Doc* doc) {
  const std::span<LdtkJson* const> externals = LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums");
  return externals.empty() ? nullptr : externals[0];
}

void BM_EnumsPage(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  GlobalLevel.doc = enums_doc();
  const LdtkJson* e = first_external(GlobalLevel.doc);
  if (!e) {
    bench.SkipWithError("the enums were not imported");
    GlobalLevel = Level_State{};
    ImGui::DestroyContext();
    return;
  }
  // Selects the imported enum by its uid, falling back to 0 when the field is absent.
  le.selectedUid = ldtk_int(e, "uid", 0);
  Bench_PanelFrameBegin();  // the source list is read once, then kept
  LevelDefs_Draw(Level_Panel_Tab::Enums);
  Bench_PanelFrameEnd();
  for (auto _ : bench) {
    Bench_PanelFrameBegin();
    LevelDefs_Draw(Level_Panel_Tab::Enums);
    Bench_PanelFrameEnd();
  }
  // Reports the written file's size so the run shows the input was about 5 MB.
  bench.counters["cdb_bytes"] = double(std::filesystem::file_size(enums_dir() / "data.cdb"));
  GlobalLevel = Level_State{};
  le = Level_Enums_State{};
  ImGui::DestroyContext();
}
BENCHMARK(BM_EnumsPage)->Name("BM_LevelDefsEnums/Page")->Unit(benchmark::kMicrosecond);

// The file's line with its enum rows, and the selected enum's values as a
// colour button and a label each.
void BM_EnumsPeer(benchmark::State& bench) {
  Bench_HeadlessGui(1600, 1000);
  Ldtk_Doc* doc = enums_doc();
  const LdtkJson* selected = first_external(doc);
  // Looks up the enum list once, outside the loop, so each frame only draws it.
  const std::span<LdtkJson* const> externals = LdtkJson_Arr(LdtkJson_Get(doc->root, "defs"), "externalEnums");
  for (auto _ : bench) {
    Bench_PanelFrameBegin();
    ImGui::BeginChild("##list", ImVec2(230, 0), ImGuiChildFlags_Borders);
    ImGui::TextUnformatted("data.cdb");
    for (const LdtkJson* e : externals) {
      const std::string row = std::string(ldtk_text(e, "identifier")) + " (" +
                              std::to_string(LdtkJson_Arr(e, "values").size()) + ")##" +
                              std::to_string(ldtk_int(e, "uid", 0));
      ImGui::Selectable(row.c_str(), e == selected, 0, ImVec2(0, 22));
    }
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##props", ImVec2(0, 0), ImGuiChildFlags_Borders);
    ImGui::TextUnformatted(std::string(ldtk_text(selected, "identifier")).c_str());
    std::string tags;
    ImGui::InputText("##tags", tags.data(), 1);
    if (ImGui::BeginCombo("##icons", "No icons")) ImGui::EndCombo();
    const std::span<LdtkJson* const> values = LdtkJson_Arr(selected, "values");
    for (size_t i = 0; i < values.size(); ++i) {
      // Every colour button has the same "##vc" label, so the row index pushed here keeps their
      // ImGui ids apart.
      ImGui::PushID(int(i));
      const int64_t c = ldtk_int(values[i], "color", 0);
      // Unpacks the 0xRRGGBB value into the 0–1 floats that ColorEdit3 takes.
      float rgb[3] = {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f};
      ImGui::ColorEdit3("##vc", rgb, ImGuiColorEditFlags_NoInputs);
      ImGui::SameLine();
      ImGui::TextUnformatted(std::string(ldtk_text(values[i], "id")).c_str());
      ImGui::PopID();
    }
    ImGui::EndChild();
    Bench_PanelFrameEnd();
  }
  ImGui::DestroyContext();
}
BENCHMARK(BM_EnumsPeer)->Name("BM_LevelDefsEnums/Peer")->Unit(benchmark::kMicrosecond);

// --- A bound row's commit on a 10 MB project. ------------------------------

Ldtk_Doc* big_doc() {
  static Ldtk_Doc* doc = [] {
    // 80 levels of a 256 x 256 IntGrid layer: about 128 kB of cells each.
    std::string csv;
    // The text is "0" followed by 65,535 of ",0", which is 131,071 bytes per level. Eighty levels
    // make the project's roughly 10 MB.
    for (int i = 0; i < 256 * 256; ++i) csv += i ? ",0" : "0";
    std::string levels;
    for (int l = 0; l < 80; ++l)
      levels += std::string(l ? "," : "") + R"({"identifier": "L)" + std::to_string(l) + R"(", "uid": )" +
                std::to_string(100 + l) + R"(, "worldX": )" + std::to_string(l * 4096) +
                R"(, "pxWid": 4096, "pxHei": 4096, "layerInstances": [{"layerDefUid": 1, "__cWid": 256, "__cHei": 256,
                  "intGridCsv": [)" + csv + "]}]}";
    return Ldtk_Doc_LoadFromMemory(R"({"defs": {"layers": [{"uid": 1, "identifier": "Ground", "type": "IntGrid",
      "gridSize": 16}], "entities": [], "tilesets": [], "enums": []}, "levels": [)" + levels + "]}",
                                   "big.ldtk", std::pmr::new_delete_resource());
  }();
  return doc;
}

void BM_BoundRowCommit(benchmark::State& bench) {
  Ldtk_Doc* doc = big_doc();
  LdtkJson* def = Ldtk_Doc_LayerDef(doc, 1)->json;
  int round = 0;
  for (auto _ : bench) {
    // Alternates "a" and "b", so consecutive commits always write a value different from the one
    // stored.
    defs_commit_text(doc, def, "doc", (round++ % 2) ? "a" : "b", "Layer Doc");
    // Drops the step just recorded outside the timing, so the undo list does not grow across
    // iterations and only the commit is measured.
    bench.PauseTiming();
    if (!doc->undo.empty()) {
      ldtk_undo_free(doc, &doc->undo.back());
      doc->undo.pop_back();
    }
    bench.ResumeTiming();
  }
  // Reports the minified tree size, which can be set against the MinifiedWrite benchmark on the
  // same document.
  bench.counters["tree_bytes"] = double(LdtkJson_ToString(doc->root, LdtkJson_Style::Minified).size());
}
BENCHMARK(BM_BoundRowCommit)->Name("BM_LevelDefsCommit/Row")->Unit(benchmark::kMillisecond);

void BM_MinifiedWrite(benchmark::State& bench) {
  Ldtk_Doc* doc = big_doc();
  size_t size = 0;
  for (auto _ : bench) {
    const std::string text = LdtkJson_ToString(doc->root, LdtkJson_Style::Minified);
    size = text.size();
    // Keeps the compiler from discarding the written text, so the serialisation is actually
    // measured.
    benchmark::DoNotOptimize(text.data());
  }
  bench.counters["tree_bytes"] = double(size);
}
BENCHMARK(BM_MinifiedWrite)->Name("BM_LevelDefsCommit/MinifiedWrite")->Unit(benchmark::kMillisecond);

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
    // Clears every undo step untimed, so each iteration's drag starts from an empty list.
    while (!doc->undo.empty()) {
      ldtk_undo_free(doc, &doc->undo.back());
      doc->undo.pop_back();
    }
    bench.ResumeTiming();
    const size_t before = doc->undo.size();
    for (int frame = 0; frame < 100; ++frame) {
      // The drag step comes before each of the 100 value changes, and drag_end closes the drag.
      // `steps` counts the undo entries the whole drag left.
      defs_drag_step(doc, def, "Layer Opacity");
      // Sets opacities of 0.00 through 0.99, one per frame, as a dragged slider would.
      LdtkJson_SetFloat(def, "displayOpacity", double(float(frame) / 100.0f), &doc->allocator);
    }
    defs_drag_end(doc, def);
    steps = int64_t(doc->undo.size() - before);
  }
  bench.counters["steps"] = double(steps);
  // This document is made per benchmark run rather than kept in a static, so it is destroyed here.
  Ldtk_Doc_Destroy(doc);
}
BENCHMARK(BM_OpacityDrag)->Name("BM_LevelDefsDrag/Opacity")->Unit(benchmark::kMicrosecond);

}  // namespace
