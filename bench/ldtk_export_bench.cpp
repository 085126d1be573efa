// The LDtk document's text exports and external enum reads against reference
// libraries doing the same work on the same document: a level's "data.json"
// and the Tiled ".world" against RapidJSON's writer, a level's ".tmx" against
// libxml2's text writer, and reading a large ".cdb" enum source against a
// RapidJSON parse plus OpenSSL's MD5. Listing unchanged enum sources is set
// against one stat of the file (it must not read it). A whole save with every
// export on gives the total, most of it PNG encoding.

#include <benchmark/benchmark.h>
#include <libxml/xmlwriter.h>
#include <openssl/evp.h>
#include <raylib.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <memory_resource>
#include <random>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string>
#include <vector>

#include "engine/base/arena.h"
#include "engine/ldtk/ldtk_project.h"
#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_export.h"
#include "engine/ldtk_doc/ldtk_doc_export_simplified.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_enum_sources.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "engine/osx/files.h"

namespace {

constexpr int LEVELS = 50;
constexpr int CELLS = 64;  // 1024 px at 16 px a cell

// 50 levels of 1024 x 1024 px with four layers: entities with two fields, a
// hand-painted tile layer, an IntGrid layer with rules and an auto layer
// reading it.
std::string ExportProject() {
  // A fixed seed makes ExportProject return the same text each time, so the shared document and
  // the saved one match.
  std::mt19937 random(11);
  auto rules = [&](int first, int count) {
    std::string out;
    for (int r = 0; r < count; ++r) {
      std::string pattern;
      // A 3 x 3 pattern with 1 in the middle and each other cell randomly -1, 0 or 1.
      for (int i = 0; i < 9; ++i) pattern += (i ? "," : "") + std::to_string(i == 4 ? 1 : (int)(random() % 3) - 1);
      out += (r ? "," : "") + std::string(R"({"uid": )") + std::to_string(first + r) +
             R"(, "active": true, "size": 3, "tileRectsIds": [[)" + std::to_string(r % 16) +
             R"(]], "chance": 1, "breakOnMatch": true, "pattern": [)" + pattern + "]}";
    }
    return out;
  };
  std::string levels;
  for (int l = 0; l < LEVELS; ++l) {
    std::string csv, tiles, entities;
    // About one cell in five is 0, and the rest are 1.
    for (int i = 0; i < CELLS * CELLS; ++i) csv += (i ? "," : "") + std::to_string((int)(random() % 5 == 0 ? 0 : 1));
    // Each cell gets a floor tile on a random coin flip. n counts tiles written so far, to place
    // the commas. Tile t maps to src column t % 16 and row t / 16 of the 16 x 16 grid, so t = 37
    // gives src [80,32].
    for (int i = 0, n = 0; i < CELLS * CELLS; ++i) {
      if (random() % 2) continue;
      const int t = (int)(random() % 256), x = i % CELLS, y = i / CELLS;
      tiles += (n++ ? "," : "") + std::string(R"({"px": [)") + std::to_string(x * 16) + "," + std::to_string(y * 16) +
               R"(], "src": [)" + std::to_string(t % 16 * 16) + "," + std::to_string(t / 16 * 16) + R"(], "f": )" +
               std::to_string(random() % 4) + R"(, "t": )" + std::to_string(t) + R"(, "d": [)" + std::to_string(i) +
               R"(], "a": 1})";
    }
    // A hundred entities per level alternate: even e is a Chest with defUid 8, and odd e is a Mob
    // with defUid 7. Entity e sits at x = e % 64 * 16 and y = e / 2 * 16, so e = 5 is a Mob at
    // (80,32).
    for (int e = 0; e < 100; ++e) {
      entities += (e ? "," : "") + std::string(R"({"__identifier": ")") + (e % 2 ? "Mob" : "Chest") +
                  R"(", "iid": "e-)" + std::to_string(l) + "-" + std::to_string(e) + R"(", "defUid": )" +
                  (e % 2 ? "7" : "8") + R"(, "px": [)" + std::to_string(e % 64 * 16) + "," +
                  std::to_string(e / 2 * 16) + R"(], "width": 16, "height": 16, "__smartColor": "#BE4A2F",
        "fieldInstances": [{"__identifier": "hp", "__type": "Int", "__value": )" + std::to_string(e) +
                  R"(, "defUid": 20, "realEditorValues": []},
          {"__identifier": "name", "__type": "String", "__value": "Thing )" + std::to_string(e) +
                  R"(", "defUid": 21, "realEditorValues": []}]})";
    }
    // Levels tile a 10-wide grid of 1024 px steps, so level 23 sits at (3072,2048). Walls starts
    // with no auto tiles, and its tiles come from the rules.
    levels += (l ? "," : "") + std::string(R"({"identifier": "Level_)") + std::to_string(l) + R"(", "iid": "lv-)" +
              std::to_string(l) + R"(", "uid": )" + std::to_string(100 + l) + R"(, "worldX": )" +
              std::to_string(l % 10 * 1024) + R"(, "worldY": )" + std::to_string(l / 10 * 1024) +
              R"(, "pxWid": 1024, "pxHei": 1024, "__bgColor": "#40465B", "__neighbours": [], "fieldInstances": [],
      "layerInstances": [
        {"__identifier": "Entities", "__type": "Entities", "__cWid": 64, "__cHei": 64, "__gridSize": 16,
         "layerDefUid": 1, "entityInstances": [)" +
              entities + R"(]},
        {"__identifier": "Walls", "__type": "AutoLayer", "__cWid": 64, "__cHei": 64, "__gridSize": 16,
         "layerDefUid": 2, "autoLayerTiles": []},
        {"__identifier": "Ground", "__type": "IntGrid", "__cWid": 64, "__cHei": 64, "__gridSize": 16,
         "layerDefUid": 3, "intGridCsv": [)" +
              csv + R"(], "autoLayerTiles": []},
        {"__identifier": "Floor", "__type": "Tiles", "__cWid": 64, "__cHei": 64, "__gridSize": 16,
         "layerDefUid": 5, "gridTiles": [)" +
              tiles + "]}]}";
  }
  // Walls takes its source from Ground (autoSourceLayerDefUid 3). simplifiedExport and exportTiled
  // are on for the whole-save benchmark.
  return R"({"nextUid": 5000, "defaultGridSize": 16, "simplifiedExport": true, "exportTiled": true,
    "defs": {"tilesets": [{"identifier": "Tiles", "uid": 4, "relPath": "tiles.png", "pxWid": 256,
      "pxHei": 256, "tileGridSize": 16, "spacing": 0, "padding": 0, "__cWid": 16, "__cHei": 16}],
    "layers": [
      {"identifier": "Entities", "type": "Entities", "uid": 1, "gridSize": 16},
      {"identifier": "Walls", "type": "AutoLayer", "uid": 2, "gridSize": 16, "tilesetDefUid": 4,
       "autoSourceLayerDefUid": 3, "autoRuleGroups": [{"uid": 30, "name": "w", "active": true, "rules": [)" +
         rules(1000, 20) + R"(]}]},
      {"identifier": "Ground", "type": "IntGrid", "uid": 3, "gridSize": 16, "tilesetDefUid": 4,
       "intGridValues": [{"value": 1, "identifier": "ground", "color": "#7B5E3C"}],
       "autoRuleGroups": [{"uid": 31, "name": "g", "active": true, "rules": [)" +
         rules(2000, 20) + R"(]}]},
      {"identifier": "Floor", "type": "Tiles", "uid": 5, "gridSize": 16, "tilesetDefUid": 4}],
    "entities": [
      {"identifier": "Mob", "uid": 7, "width": 16, "height": 16, "pivotX": 0, "pivotY": 0, "fieldDefs": [
        {"identifier": "hp", "__type": "Int", "uid": 20, "type": "F_Int", "isArray": false},
        {"identifier": "name", "__type": "String", "uid": 21, "type": "F_String", "isArray": false}]},
      {"identifier": "Chest", "uid": 8, "width": 16, "height": 16, "pivotX": 0, "pivotY": 0, "fieldDefs": []}]},
    "levels": [)" +
         levels + "]}";
}

// Loads the generated project and calls Ldtk_Doc_ApplyRulesFull once at construction. Every export
// benchmark then reads a document whose rules have already run.
struct ExportDoc {
  Ldtk_Doc* doc;
  ExportDoc()
      : doc(Ldtk_Doc_LoadFromMemory(ExportProject(), "bench/export.ldtk", std::pmr::new_delete_resource())) {
    Ldtk_Doc_ApplyRulesFull(doc, -1);
  }
  ~ExportDoc() { Ldtk_Doc_Destroy(doc); }
};

ExportDoc& SharedExportDoc() {
  // One static document is shared by every export benchmark and destroyed at exit.
  static ExportDoc doc;
  return doc;
}

// --- data.json ----------------------------------------------------------------

void BM_DataJsonExport(benchmark::State& state) {
  Ldtk_Doc* doc = SharedExportDoc().doc;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int64_t l = 0; l < LEVELS; ++l) {
      Arena arena{};
      arena.minBlockSize = LDTK_DOC_ARENA_BLOCK;  // as the export: blocks reused
      {
        // The inner block ends the ArenaResource and the text before Arena_Destroy frees the
        // blocks. The text is a std::string, so its size is taken before the arena goes.
        ArenaResource memory(&arena);
        const std::string text = LdtkJson_ToString(Ldtk_Doc_SimplifiedJson(doc, l, &memory), LdtkJson_Style::Full);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
      }
      Arena_Destroy(&arena);
    }
  }
  // bytes is reset each iteration, so the counter is one pass over all 50 levels.
  state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_DataJsonExport)->Unit(benchmark::kMillisecond);

// Writes an LdtkJson tree through any RapidJSON-style writer. A null pointer, such as a missing
// key from LdtkJson_Get, becomes JSON null.
template <typename Writer>
void WriteValue(Writer* w, const LdtkJson* v) {
  if (!v) {
    w->Null();
    return;
  }
  switch (v->kind) {
    case LdtkJson_Kind::Null: w->Null(); break;
    case LdtkJson_Kind::Bool: w->Bool(v->boolean); break;
    case LdtkJson_Kind::Number:
      // A number that survives the round trip through int64 is written as an integer, so 16.0
      // becomes 16 while 0.5 goes through Double.
      if (v->number == (double)(int64_t)v->number) {
        w->Int64((int64_t)v->number);
      } else {
        w->Double(v->number);
      }
      break;
    case LdtkJson_Kind::String: w->String(v->text.data(), (rapidjson::SizeType)v->text.size()); break;
    case LdtkJson_Kind::Array:
      w->StartArray();
      for (const LdtkJson* item : v->items) WriteValue(w, item);
      w->EndArray();
      break;
    case LdtkJson_Kind::Object:
      w->StartObject();
      // Object keys and values are parallel: keys[i] names items[i].
      for (size_t i = 0; i < v->items.size(); ++i) {
        w->Key(v->keys[i].data(), (rapidjson::SizeType)v->keys[i].size());
        WriteValue(w, v->items[i]);
      }
      w->EndObject();
      break;
  }
}

template <typename Writer>
void Str(Writer* w, std::string_view text) {
  // Passes the length explicitly, so the view needs no terminating zero.
  w->String(text.data(), (rapidjson::SizeType)text.size());
}

template <typename Writer>
void CustomFields(Writer* w, const LdtkJson* owner) {
  // Builds one object keyed by each field's __identifier with its __value. A holder with no
  // fieldInstances gives {}.
  w->StartObject();
  for (const LdtkJson* field : LdtkJson_Arr(owner, "fieldInstances")) {
    const std::string_view id = ldtk_text(field, "__identifier");
    w->Key(id.data(), (rapidjson::SizeType)id.size());
    WriteValue(w, LdtkJson_Get(field, "__value"));
  }
  w->EndObject();
}

// The same level description written straight from the document.
void BM_DataJsonRapidJson(benchmark::State& state) {
  Ldtk_Doc* doc = SharedExportDoc().doc;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int64_t l = 0; l < LEVELS; ++l) {
      rapidjson::StringBuffer buffer;
      rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
      w.SetIndent('\t', 1);
      const Ldtk_DocLevel& lv = doc->levels[(size_t)l];
      const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, l), size = Ldtk_Doc_LevelSize(doc, l);
      w.StartObject();
      w.Key("identifier");
      Str(&w, ldtk_text(lv.level, "identifier"));
      w.Key("uniqueIdentifer");
      Str(&w, ldtk_text(lv.level, "iid"));
      w.Key("x");
      w.Int64(pos.x);
      w.Key("y");
      w.Int64(pos.y);
      w.Key("width");
      w.Int64(size.x);
      w.Key("height");
      w.Int64(size.y);
      w.Key("bgColor");
      // Missing background colours fall back to "#696A79", the same default for every level.
      Str(&w, ldtk_text(lv.level, "__bgColor", "#696A79"));
      w.Key("neighbourLevels");
      WriteValue(&w, LdtkJson_Get(lv.level, "__neighbours"));
      w.Key("customFields");
      CustomFields(&w, lv.data);
      w.Key("layers");
      w.StartArray();
      // Walks the layers from last to first and lists only those with an image: Tiles, AutoLayer,
      // and IntGrid with a tileset uid of 0 or above.
      for (size_t k = lv.layers.size(); k-- > 0;) {
        const Ldtk_LayerDefCache& def = doc->layerDefs[(size_t)lv.layers[k].defIndex];
        if (def.type == LdtkLayerType::Tiles || def.type == LdtkLayerType::AutoLayer ||
            (def.type == LdtkLayerType::IntGrid && def.tilesetDefUid >= 0)) {
          Str(&w, std::string(def.identifier) + ".png");
        }
      }
      w.EndArray();
      w.Key("entities");
      w.StartObject();
      for (const Ldtk_DocLayer& layer : lv.layers) {
        const Ldtk_LayerDefCache& def = doc->layerDefs[(size_t)layer.defIndex];
        if (def.type != LdtkLayerType::Entities) continue;
        // byId groups entities by identifier, and order keeps their first-seen order, which the
        // map alone would sort away. In these levels the first entity is a Chest, so Chest is
        // written before Mob.
        std::map<std::string_view, std::vector<const LdtkJson*>> byId;
        std::vector<std::string_view> order;
        for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
          auto& list = byId[ldtk_text(entity, "__identifier")];
          if (list.empty()) order.push_back(ldtk_text(entity, "__identifier"));
          list.push_back(entity);
        }
        for (std::string_view id : order) {
          w.Key(id.data(), (rapidjson::SizeType)id.size());
          w.StartArray();
          for (const LdtkJson* entity : byId[id]) {
            const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
            // An unparseable colour falls back to BLACK. The packed value is r*65536 + g*256 + b,
            // so "#010203" gives 66051.
            const Color c = Ldtk_ParseHexColor(ldtk_text(entity, "__smartColor", "#FFFFFF"), BLACK);
            w.StartObject();
            w.Key("id");
            Str(&w, id);
            w.Key("iid");
            Str(&w, ldtk_text(entity, "iid"));
            w.Key("layer");
            Str(&w, def.identifier);
            w.Key("x");
            // A missing or short px array writes 0 for that coordinate.
            w.Int64(px.size() > 0 ? (int64_t)px[0]->number : 0);
            w.Key("y");
            w.Int64(px.size() > 1 ? (int64_t)px[1]->number : 0);
            w.Key("width");
            w.Int64(ldtk_int(entity, "width", 0));
            w.Key("height");
            w.Int64(ldtk_int(entity, "height", 0));
            w.Key("color");
            w.Int64((int64_t)c.r * 65536 + c.g * 256 + c.b);
            w.Key("customFields");
            CustomFields(&w, entity);
            w.EndObject();
          }
          w.EndArray();
        }
      }
      w.EndObject();
      w.EndObject();
      bytes += buffer.GetSize();
      benchmark::DoNotOptimize(buffer.GetString());
    }
  }
  state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_DataJsonRapidJson)->Unit(benchmark::kMillisecond);

// --- .world -------------------------------------------------------------------

std::vector<std::pair<std::string, int64_t>> WorldMaps() {
  std::vector<std::pair<std::string, int64_t>> maps;
  for (int64_t l = 0; l < LEVELS; ++l) {
    char name[32];
    // File names are 1-based and four-digit while the level index stays 0-based, so level 12 maps
    // to "0013_Level_12.tmx".
    std::snprintf(name, sizeof name, "%04lld_Level_%lld.tmx", (long long)l + 1, (long long)l);
    maps.emplace_back(name, l);
  }
  return maps;
}

void BM_WorldExport(benchmark::State& state) {
  Ldtk_Doc* doc = SharedExportDoc().doc;
  // The map list is built once outside the loop, for both the export and its peer.
  const auto maps = WorldMaps();
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = ldtk_tiled_world(doc, maps);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_WorldExport)->Unit(benchmark::kMicrosecond);

void BM_WorldRapidJson(benchmark::State& state) {
  Ldtk_Doc* doc = SharedExportDoc().doc;
  const auto maps = WorldMaps();
  size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
    w.SetIndent('\t', 1);
    w.StartObject();
    w.Key("maps");
    w.StartArray();
    // Each map entry holds only its file name and the level's world position. The top level adds
    // "type": "world".
    for (const auto& [name, level] : maps) {
      const Ldtk_LevelXY pos = Ldtk_Doc_LevelPos(doc, level);
      w.StartObject();
      w.Key("fileName");
      Str(&w, name);
      w.Key("x");
      w.Int64(pos.x);
      w.Key("y");
      w.Int64(pos.y);
      w.EndObject();
    }
    w.EndArray();
    w.Key("type");
    w.String("world");
    w.EndObject();
    bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_WorldRapidJson)->Unit(benchmark::kMicrosecond);

// --- .tmx ---------------------------------------------------------------------

void BM_TmxExport(benchmark::State& state) {
  Ldtk_Doc* doc = SharedExportDoc().doc;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    // One result collects whatever every level's export reports during an iteration. Each text is
    // measured and dropped.
    Ldtk_ExportResult result;
    for (int64_t l = 0; l < LEVELS; ++l) {
      const std::string text = tiled_level(doc, l, 16, "bench/tiled", &result);
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_TmxExport)->Unit(benchmark::kMillisecond);

// A thin wrapper over the libxml2 text writer. String attributes are copied into a std::string for
// a terminating zero, and integers go through "%lld".
struct Xml {
  xmlTextWriterPtr w;
  void start(const char* name) { xmlTextWriterStartElement(w, BAD_CAST name); }
  void attr(const char* name, std::string_view value) {
    xmlTextWriterWriteAttribute(w, BAD_CAST name, BAD_CAST std::string(value).c_str());
  }
  void attr(const char* name, int64_t value) { xmlTextWriterWriteFormatAttribute(w, BAD_CAST name, "%lld", (long long)value); }
  void end() { xmlTextWriterEndElement(w); }
};

// Cells as "v,v,v" with a line break after each row, as Tiled's CSV.
std::string Csv(const std::vector<uint32_t>& cells, int64_t width) {
  // Puts a line break before each row and one at the end. The comma still follows a row's last
  // value, so cells 1,2,3,4 at width 2 become "\n1,2,\n3,4\n".
  std::string out;
  out.reserve(cells.size() * 4);
  char digits[16];
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i % (size_t)width == 0) out += '\n';
    // Sixteen characters cover the ten digits of any uint32_t, and to_chars writes no terminator.
    out.append(digits, std::to_chars(digits, digits + sizeof digits, cells[i]).ptr);
    if (i + 1 < cells.size()) out += ',';
  }
  out += '\n';
  return out;
}

uint32_t Gid(int64_t first, const Ldtk_DocTile& tile) {
  // Tile id plus the tileset's first gid, with f bit 0 setting Tiled's horizontal flip bit and f
  // bit 1 its vertical flip bit. For example, first 1, t 5 and f 3 give 6 | 0xC0000000.
  uint32_t gid = (uint32_t)(first + tile.t);
  if (tile.f & 1) gid |= 0x80000000u;
  if (tile.f & 2) gid |= 0x40000000u;
  return gid;
}

// The same maps written with libxml2's text writer from the document.
void BM_TmxLibxml2(benchmark::State& state) {
  Ldtk_Doc* doc = SharedExportDoc().doc;
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int64_t l = 0; l < LEVELS; ++l) {
      // A fresh buffer and writer per level, both freed after the level's size is read.
      xmlBufferPtr buffer = xmlBufferCreate();
      Xml x{xmlNewTextWriterMemory(buffer, 0)};
      const Ldtk_DocLevel& lv = doc->levels[(size_t)l];
      const Ldtk_LevelXY size = Ldtk_Doc_LevelSize(doc, l);
      x.start("map");
      for (const auto& [key, value] : {std::pair{"version", "1.4"}, std::pair{"tiledversion", "1.4.2"},
                                       std::pair{"orientation", "orthogonal"}, std::pair{"renderorder", "right-down"},
                                       std::pair{"compressionlevel", "0"}}) {
        x.attr(key, value);
      }
      // The map size is in 16 px cells: 1024 px gives 64.
      x.attr("width", size.x / 16);
      x.attr("height", size.y / 16);
      x.attr("tilewidth", 16);
      x.attr("tileheight", 16);
      x.attr("infinite", "0");
      x.attr("backgroundcolor", ldtk_text(lv.level, "__bgColor"));
      // Gids are handed out consecutively from 1. Tilesets take cWid*cHei each, keyed by tileset
      // uid, and then each IntGrid definition with values takes n, keyed by layer uid. Here the 16
      // x 16 tileset gets 1 to 256 and Ground's one value gets 257.
      std::map<int64_t, int64_t> firstGid;
      int64_t first = 1;
      for (const Ldtk_TilesetCache& t : doc->tilesets) {
        x.start("tileset");
        x.attr("firstgid", first);
        x.attr("name", t.identifier);
        x.attr("tilewidth", t.tileGridSize);
        x.attr("tileheight", t.tileGridSize);
        x.attr("tilecount", t.cWid * t.cHei);
        x.attr("columns", t.cWid);
        x.attr("objectalignment", "topleft");
        x.attr("margin", 0);
        x.attr("spacing", t.spacing);
        x.start("image");
        x.attr("source", t.relPath);
        x.attr("width", t.pxWid);
        x.attr("height", t.pxHei);
        x.end();
        x.end();
        firstGid[t.uid] = first;
        first += t.cWid * t.cHei;
      }
      for (const Ldtk_LayerDefCache& def : doc->layerDefs) {
        if (def.type != LdtkLayerType::IntGrid || def.intGridValues.empty()) continue;
        const int64_t n = (int64_t)def.intGridValues.size();
        x.start("tileset");
        x.attr("firstgid", first);
        x.attr("name", def.identifier);
        x.attr("tilewidth", def.gridSize);
        x.attr("tileheight", def.gridSize);
        x.attr("tilecount", n);
        x.attr("columns", n);
        x.attr("objectalignment", "topleft");
        x.start("image");
        x.attr("source", std::string(def.identifier) + ".intgrid.png");
        x.attr("width", n * def.gridSize);
        x.attr("height", def.gridSize);
        x.end();
        x.end();
        firstGid[def.uid] = first;
        first += n;
      }
      // Layer and object ids count up across the whole map, starting at 1.
      int64_t layerId = 1, objectId = 1;
      auto csvLayer = [&](std::string_view name, const Ldtk_DocLayer& layer, const std::vector<uint32_t>& cells) {
        x.start("layer");
        x.attr("id", layerId++);
        x.attr("name", name);
        x.attr("width", layer.cWid);
        x.attr("height", layer.cHei);
        x.attr("opacity", "1");
        x.start("data");
        x.attr("encoding", "csv");
        xmlTextWriterWriteString(x.w, BAD_CAST Csv(cells, layer.cWid).c_str());
        x.end();
        x.end();
      };
      // Layers are written from last to first, the same order the data.json peer lists its images.
      for (size_t k = lv.layers.size(); k-- > 0;) {
        const Ldtk_DocLayer& layer = lv.layers[k];
        const Ldtk_LayerDefCache& def = doc->layerDefs[(size_t)layer.defIndex];
        const std::string name(def.identifier);
        // A zeroed grid per layer, where 0 means an empty cell. Tiles layers place each tile at
        // its coord.
        std::vector<uint32_t> cells((size_t)(layer.cWid * layer.cHei), 0);
        if (def.type == LdtkLayerType::Tiles) {
          for (const Ldtk_DocTile& tile : layer.gridTiles) cells[(size_t)tile.coord] = Gid(firstGid[def.tilesetDefUid], tile);
          csvLayer(name, layer, cells);
        } else if (def.type == LdtkLayerType::Entities) {
          x.start("objectgroup");
          x.attr("id", layerId++);
          x.attr("name", name);
          for (const LdtkJson* entity : LdtkJson_Arr(layer.instance, "entityInstances")) {
            const Ldtk_EntityDefCache* edef = Ldtk_Doc_EntityDef(doc, ldtk_int(entity, "defUid", -1));
            const std::span<LdtkJson* const> px = LdtkJson_Arr(entity, "px");
            const int64_t ex = (int64_t)px[0]->number, ey = (int64_t)px[1]->number;
            x.start("object");
            x.attr("id", objectId++);
            x.attr("name", edef->identifier);
            x.attr("type", edef->identifier);
            x.attr("x", ex);
            x.attr("y", ey);
            x.attr("width", edef->width);
            x.attr("height", edef->height);
            x.start("properties");
            // Four integer properties per object: the pixel anchor and its cell, so x 80 gives
            // __cx 5.
            for (const auto& [key, value] : {std::pair{"__anchorX", ex}, std::pair{"__anchorY", ey},
                                             std::pair{"__cx", ex / 16}, std::pair{"__cy", ey / 16}}) {
              x.start("property");
              x.attr("name", key);
              x.attr("type", "int");
              x.attr("value", value);
              x.end();
            }
            for (const LdtkJson* field : LdtkJson_Arr(entity, "fieldInstances")) {
              const LdtkJson* value = LdtkJson_Get(field, "__value");
              x.start("property");
              x.attr("name", ldtk_text(field, "__identifier"));
              // Numeric fields are typed int and written via ldtk_js_number. Every other field
              // writes its text.
              if (value->kind == LdtkJson_Kind::Number) {
                x.attr("type", "int");
                x.attr("value", ldtk_js_number(value->number));
              } else {
                x.attr("value", value->text);
              }
              x.end();
            }
            x.end();
            x.end();
          }
          x.end();
        } else if (def.type == LdtkLayerType::IntGrid) {
          for (size_t i = 0; i < layer.intGrid.size(); ++i) {
            // Value v becomes firstGid + v - 1 for that definition, so value 1 in Ground is gid
            // 257. Cells holding 0 stay empty.
            if (layer.intGrid[i]) cells[i] = (uint32_t)(firstGid[def.uid] + layer.intGrid[i] - 1);
          }
          csvLayer(name + "_values", layer, cells);
          std::fill(cells.begin(), cells.end(), 0);
        }
        if (def.type == LdtkLayerType::IntGrid || def.type == LdtkLayerType::AutoLayer) {
          // Stacked tiles of a cell go to further layers.
          std::vector<std::vector<uint32_t>> subs;
          // Each auto tile goes into the first sub-grid whose cell is still empty, and a new
          // sub-grid is added when all are taken. Three tiles on one cell therefore land in
          // sub-grids 1, 2 and 3.
          for (const Ldtk_DocTile& tile : layer.autoTiles) {
            const size_t cell = (size_t)(tile.px[1] / 16 * layer.cWid + tile.px[0] / 16);
            size_t s = 0;
            while (s < subs.size() && subs[s][cell]) ++s;
            if (s == subs.size()) subs.emplace_back(cells.size(), 0);
            subs[s][cell] = Gid(firstGid[def.tilesetDefUid], tile);
          }
          for (size_t s = 0; s < subs.size(); ++s) {
            // A single sub-grid keeps the layer name. Several are named name_1, name_2 and onward.
            csvLayer(subs.size() == 1 ? name : name + "_" + std::to_string(s + 1), layer, subs[s]);
          }
        }
      }
      x.end();
      xmlTextWriterEndDocument(x.w);
      xmlFreeTextWriter(x.w);
      // Measured after EndDocument, so the count includes the closed elements.
      bytes += (size_t)xmlBufferLength(buffer);
      benchmark::DoNotOptimize(xmlBufferContent(buffer));
      xmlBufferFree(buffer);
    }
  }
  state.counters["bytes"] = (double)bytes;
}
BENCHMARK(BM_TmxLibxml2)->Unit(benchmark::kMillisecond);

// --- A whole save ---------------------------------------------------------------

// The project saved with every export on (a PNG per layer, the simplified and
// the Tiled exports) into a temporary folder: the whole of what a save costs.
void BM_SaveWithAllExports(benchmark::State& state) {
  // A per-process folder holding a generated 256 x 256 checked tiles.png, so the project's
  // "tiles.png" path points at a real image. The project saves there too, so its exports land in
  // the same folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tovek_ldtk_save_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  Image tiles = GenImageChecked(256, 256, 16, 16, Color{120, 90, 60, 255}, Color{40, 160, 90, 255});
  ExportImage(tiles, (dir / "tiles.png").string().c_str());
  UnloadImage(tiles);
  const std::string path = (dir / "export.ldtk").string();
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(ExportProject(), path, std::pmr::new_delete_resource());
  Ldtk_Doc_ApplyRulesFull(doc, -1);
  // Set on the root before timing, so every save in the loop exports one image per layer.
  LdtkJson_SetStr(doc->root, "imageExportMode", "OneImagePerLayer", &doc->allocator);
  int64_t files = 0;
  for (auto _ : state) {
    Ldtk_Doc_Save(doc, path);
    const Ldtk_ExportResult result = Ldtk_Doc_RunExports(doc);
    files = result.count;
    // The first export error ends the benchmark with that message. Iterations(1) gives a single
    // save.
    if (!result.errors.empty()) state.SkipWithError(result.errors[0].c_str());
  }
  state.counters["files"] = (double)files;
  Ldtk_Doc_Destroy(doc);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing at the end of the run.
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_SaveWithAllExports)->Unit(benchmark::kMillisecond)->Iterations(1);

// --- External enums -----------------------------------------------------------

// A project folder holding a 5 MB CastleDB file of three sheets (id, colour
// and text columns) and a project that already imported it.
struct EnumFolder {
  std::string dir;
  std::string cdb;
  Ldtk_Doc* doc = nullptr;

  EnumFolder() {
    dir = (std::filesystem::temp_directory_path() / ("tovek_ldtk_enum_bench_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    std::mt19937 random(5);
    std::string text = R"({"sheets": [)";
    // Each sheet grows by at least a third of 5 MiB, so the three sheets together reach about 5
    // MiB.
    const size_t perSheet = 5u << 20;
    for (int s = 0; s < 3; ++s) {
      text += (s ? "," : "") + std::string(R"({"name": "Sheet)") + std::to_string(s) + R"(", "columns": [
        {"name": "id", "typeStr": "0"}, {"name": "tint", "typeStr": "11"}, {"name": "text", "typeStr": "1"}],
        "lines": [)";
      const size_t limit = text.size() + perSheet / 3;
      // Whole lines are appended until the sheet passes its limit, so each sheet overshoots by
      // less than one line.
      for (int i = 0; text.size() < limit; ++i) {
        text += (i ? "," : "") + std::string(R"({"id": "Item_)") + std::to_string(i) + R"(", "tint": )" +
                std::to_string(random() % 0xFFFFFF) + R"(, "text": "A line of text for item )" + std::to_string(i) +
                R"( that the enum reader skips"})";
      }
      text += "]}";
    }
    text += R"(], "customTypes": [], "compress": false})";
    cdb = dir + "/items.cdb";
    File_WriteAtomic(cdb, text, nullptr);
    // Importing once at construction means the timed diffs compare against a project that already
    // holds this source.
    doc = Ldtk_Doc_LoadFromMemory(R"({"nextUid": 10, "defs": {"enums": [], "externalEnums": []}, "levels": []})",
                                  dir + "/p.ldtk", std::pmr::new_delete_resource());
    Ldtk_EnumDiff diff;
    Ldtk_Doc_ExternalEnumDiff(doc, "items.cdb", &diff);
    Ldtk_Doc_ApplyEnumSync(doc, diff);
  }
  ~EnumFolder() {
    Ldtk_Doc_Destroy(doc);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

EnumFolder& SharedEnumFolder() {
  static EnumFolder folder;
  return folder;
}

void BM_EnumDiffCdb(benchmark::State& state) {
  EnumFolder& folder = SharedEnumFolder();
  size_t values = 0;
  for (auto _ : state) {
    Ldtk_EnumDiff diff;
    // Each diff runs against the same unchanged file. The counter is the total number of values
    // across its enums.
    Ldtk_Doc_ExternalEnumDiff(folder.doc, "items.cdb", &diff);
    values = 0;
    for (const Ldtk_ParsedEnum& e : diff.enums) values += e.values.size();
    benchmark::DoNotOptimize(diff.checksum.data());
  }
  state.counters["values"] = (double)values;
}
BENCHMARK(BM_EnumDiffCdb)->Unit(benchmark::kMillisecond);

void BM_EnumDiffRapidJsonMd5(benchmark::State& state) {
  EnumFolder& folder = SharedEnumFolder();
  for (auto _ : state) {
    std::string bytes;
    // Reads, digests and parses the whole file each iteration, the same three steps the diff is
    // set against.
    File_ReadAll(folder.cdb, &bytes);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    rapidjson::Document json;
    json.Parse(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(json.IsObject());
    benchmark::DoNotOptimize(digest[0]);
  }
}
BENCHMARK(BM_EnumDiffRapidJsonMd5)->Unit(benchmark::kMillisecond);

// The parts of the two above: the digest and the parse alone.
void BM_EnumMd5Raylib(benchmark::State& state) {
  std::string bytes;
  // The file is read once outside the loop, so only the digest is timed.
  File_ReadAll(SharedEnumFolder().cdb, &bytes);
  for (auto _ : state) benchmark::DoNotOptimize(Ldtk_Md5Hex(bytes));
}
BENCHMARK(BM_EnumMd5Raylib)->Unit(benchmark::kMillisecond);

void BM_EnumMd5OpenSsl(benchmark::State& state) {
  std::string bytes;
  File_ReadAll(SharedEnumFolder().cdb, &bytes);
  for (auto _ : state) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    benchmark::DoNotOptimize(digest[0]);
  }
}
BENCHMARK(BM_EnumMd5OpenSsl)->Unit(benchmark::kMillisecond);

void BM_EnumParseCdb(benchmark::State& state) {
  std::string bytes;
  File_ReadAll(SharedEnumFolder().cdb, &bytes);
  for (auto _ : state) benchmark::DoNotOptimize(Ldtk_ParseExternalEnums("items.cdb", bytes));
}
BENCHMARK(BM_EnumParseCdb)->Unit(benchmark::kMillisecond);

void BM_EnumParseRapidJson(benchmark::State& state) {
  std::string bytes;
  File_ReadAll(SharedEnumFolder().cdb, &bytes);
  for (auto _ : state) {
    rapidjson::Document json;
    json.Parse(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(json.IsObject());
  }
}
BENCHMARK(BM_EnumParseRapidJson)->Unit(benchmark::kMillisecond);

// Listing the sources of an unchanged file: one stat, no read.
void BM_EnumSourcesUnchanged(benchmark::State& state) {
  EnumFolder& folder = SharedEnumFolder();
  benchmark::DoNotOptimize(Ldtk_Doc_ExternalEnumSources(folder.doc));  // the first listing reads it
  for (auto _ : state) {
    const std::vector<Ldtk_EnumSource> sources = Ldtk_Doc_ExternalEnumSources(folder.doc);
    // Exactly one source is expected, neither changed nor missing. Anything else ends the
    // benchmark with an error.
    if (sources.size() != 1 || sources[0].changed || sources[0].missing) state.SkipWithError("source not unchanged");
    benchmark::DoNotOptimize(sources.data());
  }
}
BENCHMARK(BM_EnumSourcesUnchanged)->Unit(benchmark::kMicrosecond);

void BM_EnumSourcesStat(benchmark::State& state) {
  EnumFolder& folder = SharedEnumFolder();
  for (auto _ : state) {
    std::error_code ec;
    // The stat peer: one modification time and one size query per iteration.
    benchmark::DoNotOptimize(std::filesystem::last_write_time(folder.cdb, ec));
    benchmark::DoNotOptimize(std::filesystem::file_size(folder.cdb, ec));
  }
}
BENCHMARK(BM_EnumSourcesStat)->Unit(benchmark::kMicrosecond);

void BM_EnumSourcesRead(benchmark::State& state) {
  EnumFolder& folder = SharedEnumFolder();
  for (auto _ : state) {
    std::string bytes;
    // The read peer: the whole file read into memory each iteration.
    File_ReadAll(folder.cdb, &bytes);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EnumSourcesRead)->Unit(benchmark::kMicrosecond);

}  // namespace
