// Definition edits and exports of the editable LDtk document against their
// references: the PNG writer against libpng's simplified writer on the same
// pixels; a rule edit, an assistant apply, a grid change and a tileset removal
// against one full rule run of every level; a rule's match preview against
// the run of that rule alone; entity, enum and field edits over 100k entities
// against a plain walk; tileset pixel data against a plain pixel loop.

#include <benchmark/benchmark.h>
#include <png.h>
#include <raylib.h>

#include <memory_resource>
#include <random>
#include <string>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entities.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_enums.h"
#include "engine/ldtk_doc/ldtk_doc_field_defs.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/ldtk_doc/ldtk_rules_edit.h"
#include "engine/ldtk_doc/ldtk_rules_wizard.h"
#include "engine/resources/png_encode.h"

namespace {

// A 1024 x 1024 layer image: 16-px tiles of a few colours with transparent
// gaps, as a rendered level layer looks.
Image LayerImage() {
  // Seed 7 fixes the image, so every run and each of the three writers encode the same pixels.
  Image image = GenImageColor(1024, 1024, BLANK);
  std::mt19937 random(7);
  for (int y = 0; y < 1024; y += 16) {
    for (int x = 0; x < 1024; x += 16) {
      // About a third of the tiles are skipped and stay BLANK, giving the transparent gaps.
      if (random() % 3 == 0) continue;
      // Shade is 0, 40, 80 or 120, so green, shade + 30, stays at most 150 and never overflows an
      // unsigned char.
      const unsigned char shade = (unsigned char)(random() % 4 * 40);
      ImageDrawRectangle(&image, x, y, 16, 16, Color{shade, (unsigned char)(shade + 30), 120, 255});
      // A 4 x 4 highlight inset 2 px inside each drawn tile, so the tiles are not flat blocks.
      ImageDrawRectangle(&image, x + 2, y + 2, 4, 4, Color{230, 220, 200, 255});
    }
  }
  return image;
}

// raylib's own PNG export, timed with its buffer freed each iteration. The bytes counter lets the
// three writers' output sizes be compared.
void BM_PngWriterRaylib(benchmark::State& state) {
  Image image = LayerImage();
  int size = 0;
  for (auto _ : state) {
    unsigned char* png = ExportImageToMemory(image, ".png", &size);
    benchmark::DoNotOptimize(png);
    MemFree(png);
  }
  state.counters["bytes"] = size;
  UnloadImage(image);
}
BENCHMARK(BM_PngWriterRaylib)->Unit(benchmark::kMillisecond);

// What the exports use.
void BM_PngWriterExport(benchmark::State& state) {
  Image image = LayerImage();
  size_t size = 0;
  for (auto _ : state) {
    // GenImageColor gives 8-bit RGBA pixels, so image.data can be handed over as width * height *
    // 4 bytes.
    const std::string png = Png_EncodeRgba((const uint8_t*)image.data, image.width, image.height, false);
    size = png.size();
    benchmark::DoNotOptimize(png.data());
  }
  state.counters["bytes"] = (double)size;
  UnloadImage(image);
}
BENCHMARK(BM_PngWriterExport)->Unit(benchmark::kMillisecond);

// libpng's simplified API in two passes: first to learn the size, then to write.
void BM_PngWriterLibpng(benchmark::State& state) {
  Image image = LayerImage();
  png_alloc_size_t size = 0;
  std::string buffer;
  for (auto _ : state) {
    // The png_image is rebuilt zeroed on every iteration. The simplified API expects a zeroed
    // struct with its version set before each write.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = (png_uint_32)image.width;
    png.height = (png_uint_32)image.height;
    png.format = PNG_FORMAT_RGBA;
    size = 0;
    // With a null buffer, libpng only stores the needed size in size. A row stride of 0 means
    // tightly packed rows.
    png_image_write_to_memory(&png, nullptr, &size, 0, image.data, 0, nullptr);
    buffer.resize(size);
    // The buffer lives outside the loop, so after the first pass resize usually does not allocate
    // again.
    png_image_write_to_memory(&png, buffer.data(), &size, 0, image.data, 0, nullptr);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["bytes"] = (double)size;
  UnloadImage(image);
}
BENCHMARK(BM_PngWriterLibpng)->Unit(benchmark::kMillisecond);

// 100 levels of 64 x 64 cells on an IntGrid layer with a tileset and 100
// rules of one group.
std::string RulesProject() {
  // Seed 3 fixes the rules and cells, so each RulesDoc is the same document.
  std::mt19937 random(3);
  std::string rules;
  for (int r = 0; r < 100; ++r) {
    std::string pattern;
    // Nine cells of a 3 x 3 pattern. The centre, i == 4, is always 1; the others are random() % 3
    // - 1, so -1, 0 or 1.
    for (int i = 0; i < 9; ++i) pattern += (i ? "," : "") + std::to_string(i == 4 ? 1 : (int)(random() % 3) - 1);
    // Rule uids run 1000 to 1099, and each rule draws tile r % 16.
    rules += (r ? "," : "") + std::string(R"({"uid": )") + std::to_string(1000 + r) +
             R"(, "active": true, "size": 3, "tileRectsIds": [[)" + std::to_string(r % 16) + R"(]], "chance": 1,
               "breakOnMatch": true, "pattern": [)" + pattern + "]}";
  }
  std::string levels;
  for (int l = 0; l < 100; ++l) {
    std::string csv;
    // About one cell in five is 0, and the rest hold value 1.
    for (int i = 0; i < 64 * 64; ++i) csv += (i ? "," : "") + std::to_string((int)(random() % 5 == 0 ? 0 : 1));
    levels += (l ? "," : "") + std::string(R"({"identifier": "L)") + std::to_string(l) + R"(", "uid": )" +
              std::to_string(10 + l) + R"(, "worldX": 0, "worldY": 0, "pxWid": 1024, "pxHei": 1024, "layerInstances": [
      {"__identifier": "G", "__cWid": 64, "__cHei": 64, "__gridSize": 16, "layerDefUid": 1, "intGridCsv": [)" + csv +
              "]}]}";
  }
  // nextUid 5000 lies above every uid used: 1, 2, 4, the level uids 10 to 109 and the rules 1000
  // to 1099.
  return R"({"nextUid": 5000, "defs": {"tilesets": [{"identifier": "T", "uid": 4, "relPath": "t.png", "pxWid": 64,
    "pxHei": 64, "tileGridSize": 16}], "layers": [{"identifier": "G", "type": "IntGrid", "uid": 1, "gridSize": 16,
    "tilesetDefUid": 4, "intGridValues": [{"value": 1, "identifier": "w", "color": "#FFFFFF"}],
    "autoRuleGroups": [{"uid": 2, "name": "g", "active": true, "rules": [)" +
         rules + "]}]}]}, \"levels\": [" + levels + "]}";
}

// Loads the rules document when constructed and destroys it with the wrapper. Each benchmark thus
// starts from a freshly loaded copy.
struct RulesDoc {
  Ldtk_Doc* doc;
  RulesDoc() : doc(Ldtk_Doc_LoadFromMemory(RulesProject(), "bench/rules.ldtk", std::pmr::new_delete_resource())) {}
  ~RulesDoc() { Ldtk_Doc_Destroy(doc); }
};

void BM_RulesApplyFull(benchmark::State& state) {
  RulesDoc doc;
  for (auto _ : state) Ldtk_Doc_ApplyRulesFull(doc.doc, -1);
}
BENCHMARK(BM_RulesApplyFull)->Unit(benchmark::kMillisecond);

void BM_RulesSetRuleCell(benchmark::State& state) {
  RulesDoc doc;
  int64_t value = 1;
  // value = -value gives -1, 1, -1 and so on, so every iteration really changes cell (0, 0) of
  // rule 1000.
  for (auto _ : state) Ldtk_Doc_SetRuleCell(doc.doc, 1000, 0, 0, value = -value);
}
BENCHMARK(BM_RulesSetRuleCell)->Unit(benchmark::kMillisecond);

void BM_RulesWizardApply(benchmark::State& state) {
  RulesDoc doc;
  Ldtk_WizardSetup setup;
  setup.name = "walls";
  setup.value = 1;
  // One tile per wall fragment, with id f % 16.
  for (int f = 0; f < LDTK_WALL_FRAGMENTS; ++f) setup.tiles[(size_t)f] = {f % 16};
  // The first, untimed call passes -1. The group id it returns goes into every timed call, so the
  // loop times re-applying to that group.
  const int64_t group = Ldtk_Doc_RulesWizardApply(doc.doc, 1, -1, setup);
  for (auto _ : state) Ldtk_Doc_RulesWizardApply(doc.doc, 1, group, setup);
}
BENCHMARK(BM_RulesWizardApply)->Unit(benchmark::kMillisecond);

void BM_RulesSetLayerGrid(benchmark::State& state) {
  RulesDoc doc;
  int64_t grid = 16;
  // The grid alternates 8, 16, 8 and so on, so every call is a real change.
  for (auto _ : state) Ldtk_Doc_SetLayerGrid(doc.doc, 1, grid = grid == 16 ? 8 : 16);
}
BENCHMARK(BM_RulesSetLayerGrid)->Unit(benchmark::kMillisecond);

// What the grid change must at least do: one full rule run of the document
// it leaves, alternately at 8 and 16 px as above (a layer at 8 px has four
// times the cells).
void BM_RulesApplyFullAfterGrid(benchmark::State& state) {
  // Both documents go through a grid change, with fine left at 8 and coarse set back to 16. They
  // match the two states the alternating grid benchmark moves between.
  RulesDoc fine, coarse;
  Ldtk_Doc_SetLayerGrid(fine.doc, 1, 8);
  Ldtk_Doc_SetLayerGrid(coarse.doc, 1, 8);
  Ldtk_Doc_SetLayerGrid(coarse.doc, 1, 16);
  bool atFine = true;
  for (auto _ : state) {
    Ldtk_Doc_ApplyRulesFull(atFine ? fine.doc : coarse.doc, -1);
    atFine = !atFine;
  }
}
BENCHMARK(BM_RulesApplyFullAfterGrid)->Unit(benchmark::kMillisecond);

// Removing the tileset changes the document, so each iteration builds and rule-runs a fresh one
// untimed. Only the removal is timed.
void BM_RulesRemoveTileset(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* doc = new RulesDoc;
    Ldtk_Doc_ApplyRulesFull(doc->doc, -1);
    state.ResumeTiming();
    Ldtk_Doc_RemoveTileset(doc->doc, 4);
    state.PauseTiming();
    delete doc;
    state.ResumeTiming();
  }
}
// Five iterations only, since each needs a fresh 100-level document built and run.
BENCHMARK(BM_RulesRemoveTileset)->Unit(benchmark::kMillisecond)->Iterations(5);

// One level of 256 x 256 cells and one 5 x 5 rule: its match preview against
// the rule run of its layer (the same rule alone).
struct MatchDoc {
  Ldtk_Doc* doc;
  MatchDoc() {
    std::mt19937 random(9);
    std::string pattern;
    // The centre and four other cells set, the rest ignored: it matches often.
    for (int i = 0; i < 25; ++i) {
      // In the 5 x 5 pattern, index 12 is the centre (row 2, column 2) and 0 and 4 are the top
      // corners, all set to 1. Index 7 (row 1, column 2) and index 22 (row 4, column 2) are -1,
      // directly above and below the centre.
      const int cell = i == 12 ? 1 : i == 0 || i == 4 ? 1 : i == 7 || i == 22 ? -1 : 0;
      pattern += (i ? "," : "") + std::to_string(cell);
    }
    std::string csv;
    // Seed 9. About a quarter of the 65536 cells are 0.
    for (int i = 0; i < 256 * 256; ++i) csv += (i ? "," : "") + std::to_string((int)(random() % 4 == 0 ? 0 : 1));
    const std::string text = R"({"nextUid": 5000, "defs": {"tilesets": [{"identifier": "T", "uid": 4, "relPath": "t.png",
      "pxWid": 64, "pxHei": 64, "tileGridSize": 16}], "layers": [{"identifier": "G", "type": "IntGrid", "uid": 1,
      "gridSize": 16, "tilesetDefUid": 4, "intGridValues": [{"value": 1, "identifier": "w", "color": "#FFFFFF"}],
      "autoRuleGroups": [{"uid": 2, "name": "g", "active": true, "rules": [{"uid": 1000, "active": true, "size": 5,
      "tileRectsIds": [[3]], "chance": 1, "breakOnMatch": true, "pattern": [)" + pattern + R"(]}]}]}]},
      "levels": [{"identifier": "L", "uid": 10, "worldX": 0, "worldY": 0, "pxWid": 4096, "pxHei": 4096,
      "layerInstances": [{"__identifier": "G", "__cWid": 256, "__cHei": 256, "__gridSize": 16, "layerDefUid": 1,
      "intGridCsv": [)" + csv + "]}]}]}";
    doc = Ldtk_Doc_LoadFromMemory(text, "bench/match.ldtk", std::pmr::new_delete_resource());
  }
  ~MatchDoc() { Ldtk_Doc_Destroy(doc); }
};

void BM_RuleMatchCells(benchmark::State& state) {
  MatchDoc doc;
  size_t cells = 0;
  for (auto _ : state) {
    // Each iteration gets a fresh resource, so the result list it holds is released as the loop
    // body ends.
    std::pmr::monotonic_buffer_resource memory;
    cells = Ldtk_Doc_RuleMatchCells(doc.doc, 0, 1000, &memory).size();
  }
  state.counters["cells"] = (double)cells;
}
BENCHMARK(BM_RuleMatchCells)->Unit(benchmark::kMillisecond);

void BM_RuleRunAlone(benchmark::State& state) {
  MatchDoc doc;
  Ldtk_DocLevel* level = &doc.doc->levels[0];
  for (auto _ : state) ldtk_rules_run(doc.doc, level, &level->layers[0], true, 0, 0, 0, 0);
  // Reports the auto-tile count the last run left on the layer.
  state.counters["tiles"] = (double)level->layers[0].autoTiles.size();
}
BENCHMARK(BM_RuleRunAlone)->Unit(benchmark::kMillisecond);

// 100k entities with an Int field and an Enum field over 100 levels.
std::string EntitiesProject() {
  std::string levels;
  for (int l = 0; l < 100; ++l) {
    std::string entities;
    // 1000 entities per level over 100 levels gives 100k. Their iids, e0 to e99999, are all
    // distinct.
    for (int e = 0; e < 1000; ++e) {
      entities += (e ? "," : "") + std::string(R"({"__identifier": "Mob", "iid": "e)") + std::to_string(l * 1000 + e) +
                  R"(", "defUid": 7, "px": [16, 16], "width": 16, "height": 16, "__smartColor": "#BE4A2F", "__tile": null, "fieldInstances": [
        {"__identifier": "hp", "__type": "Float", "__value": 2.5, "__tile": null, "defUid": 8, "realEditorValues": [{"id": "V_Float", "params": [2.5]}]},
        {"__identifier": "kind", "__type": "LocalEnum.Kind", "__value": "A", "__tile": null, "defUid": 9, "realEditorValues": [{"id": "V_String", "params": ["A"]}]}]})";
    }
    levels += (l ? "," : "") + std::string(R"({"identifier": "L)") + std::to_string(l) + R"(", "uid": )" +
              std::to_string(10 + l) + R"(, "pxWid": 256, "pxHei": 256, "layerInstances": [{"__identifier": "E",
      "__cWid": 16, "__cHei": 16, "layerDefUid": 1, "entityInstances": [)" + entities + "]}]}";
  }
  // The J delimiter is needed because the text holds "F_Enum(3)", whose )" would end a plain raw
  // string. maxCount 200000 with PerWorld scope is above the 100k Mobs.
  return R"J({"nextUid": 5000, "defs": {"layers": [{"identifier": "E", "type": "Entities", "uid": 1, "gridSize": 16}],
    "enums": [{"identifier": "Kind", "uid": 3, "values": [{"id": "A"}, {"id": "B"}]}],
    "entities": [{"identifier": "Mob", "uid": 7, "width": 16, "height": 16, "color": "#BE4A2F", "maxCount": 200000, "limitScope": "PerWorld",
      "fieldDefs": [{"identifier": "hp", "__type": "Float", "uid": 8, "type": "F_Float", "isArray": false},
                    {"identifier": "kind", "__type": "LocalEnum.Kind", "uid": 9, "type": "F_Enum(3)", "isArray": false}]}]},
    "levels": [)J" + levels + "]}";
}

struct EntitiesDoc {
  Ldtk_Doc* doc;
  EntitiesDoc() : doc(Ldtk_Doc_LoadFromMemory(EntitiesProject(), "bench/e.ldtk", std::pmr::new_delete_resource())) {}
  ~EntitiesDoc() { Ldtk_Doc_Destroy(doc); }
};

void BM_EntitiesPlainWalk(benchmark::State& state) {
  EntitiesDoc doc;
  for (auto _ : state) {
    int64_t sum = 0;
    for (const Ldtk_DocLevel& level : doc.doc->levels) {
      for (const Ldtk_DocLayer& layer : level.layers) {
        // The sum of defUids is consumed by DoNotOptimize, so the walk over every entity cannot be
        // dropped.
        for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) sum += ldtk_int(entity, "defUid", 0);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_EntitiesPlainWalk)->Unit(benchmark::kMillisecond);

// Every field instance of every entity, as a walk that looks for the
// instances of one definition reads them.
int64_t EntitiesFieldWalk(const Ldtk_Doc* doc) {
  int64_t sum = 0;
  for (const Ldtk_DocLevel& level : doc->levels) {
    for (const Ldtk_DocLayer& layer : level.layers) {
      for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
        for (const LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) sum += ldtk_int(field, "defUid", 0);
      }
    }
  }
  return sum;
}

void BM_EntitiesFieldWalk(benchmark::State& state) {
  EntitiesDoc doc;
  for (auto _ : state) benchmark::DoNotOptimize(EntitiesFieldWalk(doc.doc));
}
BENCHMARK(BM_EntitiesFieldWalk)->Unit(benchmark::kMillisecond);

// Each timed placement puts one Mob (def 7) at (32, 32) in level 0, layer 0, of a world of 100k
// Mobs. The untimed removal brings the count back to 100k before the next iteration.
void BM_EntitiesPlacePerWorld(benchmark::State& state) {
  EntitiesDoc doc;
  for (auto _ : state) {
    LdtkJson* placed = nullptr;
    Ldtk_Doc_PlaceEntity(doc.doc, 0, 0, 7, 32, 32, &placed);
    state.PauseTiming();
    Ldtk_Doc_RemoveEntity(doc.doc, 0, 0, placed);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EntitiesPlacePerWorld)->Unit(benchmark::kMillisecond);

void BM_EntitiesRenameEnumValue(benchmark::State& state) {
  EntitiesDoc doc;
  bool flip = false;
  for (auto _ : state) {
    // Renames A to C, then C back to A, so every call finds the old value present.
    Ldtk_Doc_RenameEnumValue(doc.doc, 3, flip ? "C" : "A", flip ? "A" : "C");
    flip = !flip;
  }
}
BENCHMARK(BM_EntitiesRenameEnumValue)->Unit(benchmark::kMillisecond);

// The conversion changes the document for good, so each iteration loads a fresh one untimed. newMB
// reports its arena growth in the last iteration.
void BM_EntitiesConvertFieldDef(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* doc = new EntitiesDoc;
    const size_t before = Arena_Used(&doc->doc->arena);
    state.ResumeTiming();
    // 8 is the uid of the Float field def "hp".
    Ldtk_Doc_ConvertFieldDef(doc->doc, 8, 8);
    state.PauseTiming();
    state.counters["newMB"] = (double)(Arena_Used(&doc->doc->arena) - before) / 1e6;
    delete doc;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EntitiesConvertFieldDef)->Unit(benchmark::kMillisecond)->Iterations(3);

// The conversion's peer: one walk of the field instances of a document just
// loaded, as the conversion meets it.
void BM_EntitiesConvertPeerWalk(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* doc = new EntitiesDoc;
    state.ResumeTiming();
    benchmark::DoNotOptimize(EntitiesFieldWalk(doc->doc));
    state.PauseTiming();
    delete doc;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_EntitiesConvertPeerWalk)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TilesetPixelData(benchmark::State& state) {
  // 4096 x 4096 of 16 px checks, alternating an opaque colour and full transparency.
  Image image = GenImageChecked(4096, 4096, 16, 16, Color{200, 100, 50, 255}, Color{0, 0, 0, 0});
  for (auto _ : state) {
    std::pmr::monotonic_buffer_resource memory;
    benchmark::DoNotOptimize(Ldtk_TilesetPixelData(image, 16, 0, 0, &memory));
  }
  UnloadImage(image);
}
BENCHMARK(BM_TilesetPixelData)->Unit(benchmark::kMillisecond);

void BM_TilesetPlainPixelLoop(benchmark::State& state) {
  Image image = GenImageChecked(4096, 4096, 16, 16, Color{200, 100, 50, 255}, Color{0, 0, 0, 0});
  for (auto _ : state) {
    // LoadImageColors hands back a new pixel array each iteration, freed after the sum of alpha
    // and red over all 16M pixels.
    Color* pixels = LoadImageColors(image);
    uint64_t sum = 0;
    for (int i = 0; i < 4096 * 4096; ++i) sum += pixels[i].a + pixels[i].r;
    benchmark::DoNotOptimize(sum);
    UnloadImageColors(pixels);
  }
  UnloadImage(image);
}
BENCHMARK(BM_TilesetPlainPixelLoop)->Unit(benchmark::kMillisecond);

}  // namespace
