/*
 * Tests for saving an LDtk document. Unchanged samples save back byte for byte. Changed layers
 * write exactly what the cached arrays, built as JSON trees, would print. External level files are
 * named, written and deleted only inside the level folder. A failed write keeps the unsaved state,
 * and undo brings files back byte for byte. ExternalProject and Layout build temporary projects in
 * LDtk's compact text layout, so file comparisons are exact. PlainTexts is the reference: it
 * flushes each level's cached arrays into the tree, prints, then unflushes, and the save output
 * and the ldtk_project_texts snapshots are compared against it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_doc_project.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_levels.h"
#include "engine/ldtk_doc/ldtk_doc_undo.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "tests/engine/ldtk_doc/ldtk_doc_test_support.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

// Text in LDtk's file layout.
std::string Layout(std::string_view minified) {
  // Parsing the minified text and printing it with Ldtk_Compact gives files in the layout a save
  // writes, so an unchanged save can be compared byte for byte.
  LdtkTestArena a;
  return Ldtk_Compact(a.Parse(minified));
}

// A 4 x 2 level, so csv must hold 8 values. The IntGrid layer "Ground" takes the given cells, and
// the Tiles layer "Art" holds one auto tile.
std::string LevelJson(const std::string& name, const std::string& csv) {
  return R"({"identifier":")" + name + R"(","iid":")" + name + R"(-iid","pxWid":64,"pxHei":32,"layerInstances":[)" +
         R"({"__identifier":"Ground","__type":"IntGrid","__cWid":4,"__cHei":2,"layerDefUid":1,"intGridCsv":[)" + csv +
         R"(],"autoLayerTiles":[],"gridTiles":[]},)" +
         R"({"__identifier":"Art","__type":"Tiles","__cWid":4,"__cHei":2,"layerDefUid":2,"intGridCsv":[],)" +
         R"("autoLayerTiles":[{"px":[0,0],"src":[16,0],"f":0,"t":1,"d":[7,0],"a":1}],"gridTiles":[]}],"__neighbours":[]})";
}

// A project with external levels L0, L1 and Start in world/ beside world.ldtk.
struct ExternalProject {
  // Each project gets its own temporary folder, which the destructor removes.
  fs::path dir = Test_TempDir("ldtk_save_");
  std::string path = (dir / "world.ldtk").string();
  std::vector<std::string> names = {"L0", "L1", "Start"};
  std::vector<std::string> csvs = {"1,0,1,0,0,1,1,0", "2,2,0,0,0,0,2,2", "0,0,0,3,3,0,0,0"};
  // flags is pasted raw into the JSON "flags" array, so a caller passes quoted strings. Each level
  // entry in the project has "layerInstances":null and an externalRelPath, and the full level goes
  // into world/<name>.ldtkl.
  explicit ExternalProject(const std::string& flags = "") {
    std::string entries;
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) entries += ",";
      entries += R"({"identifier":")" + names[i] + R"(","iid":")" + names[i] + R"(-iid","pxWid":64,"pxHei":32,)" +
                 R"("externalRelPath":"world/)" + names[i] + R"(.ldtkl","layerInstances":null,"__neighbours":[]})";
      WriteText((dir / ("world/" + names[i] + ".ldtkl")).string(), Layout(LevelJson(names[i], csvs[i])));
    }
    WriteText(path, Layout(R"({"__header__":{"app":"LDtk"},"iid":"p-1","externalLevels":true,"flags":[)" + flags +
                           R"(],"toc":[],"defs":{"layers":[{"uid":1,"identifier":"Ground","type":"IntGrid"},)"
                           R"({"uid":2,"identifier":"Art","type":"Tiles"}],"entities":[],"tilesets":[],"enums":[],)"
                           R"("externalEnums":[],"levelFields":[]},"levels":[)" + entries + "]}"));
  }
  ~ExternalProject() { fs::remove_all(dir); }
  std::string File(const std::string& rel) const { return (dir / rel).string(); }
  std::string Read(const std::string& rel) const { return ReadText(File(rel)); }
};

// Two samples are loaded from a copy, saved in place, and compared to the text they were read
// from.
TEST(LdtkDocSave, SamplesSaveByteForByte) {
  const fs::path dir = Test_TempDir("ldtk_save_");
  for (const char* name : {"AutoLayers_1_basic.ldtk", "Entities.ldtk"}) {
    const std::string original = ReadText(Ldtk_SamplePath(name));
    const std::string path = WriteText((dir / name).string(), original);
    LdtkTestDoc doc(Ldtk_Doc_Load(path, std::pmr::new_delete_resource()));
    ASSERT_NE(doc.doc, nullptr);
    doc->modified = true;  // the table of contents is recomputed, and unchanged
    // An empty path saves to the document's own path. The save clears modified.
    ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
    EXPECT_TRUE(ReadText(path) == original) << name;
    EXPECT_FALSE(doc->modified);
  }
  fs::remove_all(dir);
}

// The texts of the whole project written the plain way: every changed
// layer's arrays built as JSON trees by ldtk_flush_level and swapped in: the
// root, then each external root.
std::vector<std::string> PlainTexts(const Ldtk_Doc* doc, LdtkJson_Style style) {
  LdtkTestArena a;
  std::vector<Ldtk_JsonSwap> swaps;
  // ldtk_flush_level records in swaps each array it puts into the tree, and ldtk_unflush uses them
  // to restore the load-time arrays. That is why the texts are printed between the two calls, and
  // why the document is left as it was.
  for (const Ldtk_DocLevel& level : doc->levels) ldtk_flush_level(doc, &level, a.get(), &swaps);
  std::vector<std::string> texts = {LdtkJson_ToString(doc->root, style)};
  for (const Ldtk_DocLevel& level : doc->levels) {
    // Only levels with a loaded external tree add a text, so the texts after the first pair with
    // those levels in order.
    if (level.external) texts.push_back(LdtkJson_ToString(level.external, style));
  }
  ldtk_unflush(swaps);
  return texts;
}

// Saves (Compact, then Minified) and snapshots write what the plain way
// writes, byte for byte.
void ExpectSavesWriteThePlainTexts(Ldtk_Doc* doc, const fs::path& dir, const std::string& name) {
  // Both the compact and the minified styles are saved into separate folders. Each saved file is
  // compared with PlainTexts in the same style.
  for (bool minify : {false, true}) {
    doc->minifyJson = minify;
    const std::string path = (dir / (minify ? "min" : "compact") / name).string();
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(Ldtk_Doc_Save(doc, path)) << name;
    const std::vector<std::string> plain = PlainTexts(doc, minify ? LdtkJson_Style::Minified : LdtkJson_Style::Compact);
    EXPECT_TRUE(ReadText(path) == plain[0]) << name << " minified " << minify;
    // k starts at 1 because plain[0] is the project file, and it advances only for external
    // levels, the same order PlainTexts used.
    size_t k = 1;
    for (const Ldtk_DocLevel& level : doc->levels) {
      if (!level.external) continue;
      const std::string rel(ldtk_text(level.level, "externalRelPath"));
      EXPECT_TRUE(ReadText((fs::path(path).parent_path() / rel).string()) == plain[k++]) << name << " " << rel;
    }
  }
  // A snapshot must equal the plain minified texts, one text for one text.
  std::vector<std::string> snapshot = ldtk_project_texts(doc);
  std::vector<std::string> plain = PlainTexts(doc, LdtkJson_Style::Minified);
  ASSERT_EQ(snapshot.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_TRUE(snapshot[i] == plain[i]) << name << " text " << i;
}

// Every sample project, in the repository and in the shared folder beside
// it (when there is one).
std::vector<std::string> SampleProjects() {
  std::vector<std::string> paths;
  // The error code lets a missing shared folder yield no entries instead of throwing. Sorting
  // keeps the order of samples stable between runs.
  for (const std::string folder : {std::string(TOVEK_LDTK_SAMPLES), std::string(TOVEK_SHARED_LDTK_SAMPLES)}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().extension() == ".ldtk") paths.push_back(entry.path().string());
    }
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

TEST(LdtkDocSave, ChangedLayersWriteAsTheirBuiltTreesWould) {
  const fs::path dir = Test_TempDir("ldtk_save_held_");
  const std::vector<std::string> samples = SampleProjects();
  // At least four samples are expected across both folders.
  EXPECT_GE(samples.size(), 4u);
  for (const std::string& sample : samples) {
    LdtkTestDoc doc(Ldtk_Doc_Load(sample, std::pmr::new_delete_resource()));
    ASSERT_NE(doc.doc, nullptr) << sample;
    size_t layers = 0;
    for (Ldtk_DocLevel& level : doc->levels) {
      for (Ldtk_DocLayer& layer : level.layers) {
        // Marking every layer's grid and auto tiles dirty forces the flush path on all of them. A
        // save then matches the plain texts only if each built array prints the same as the tree.
        layer.gridDirty = layer.autoDirty = true;
        ++layers;
      }
    }
    EXPECT_GT(layers, 0u) << sample;
    ExpectSavesWriteThePlainTexts(doc.doc, dir, fs::path(sample).filename().string());
  }
  fs::remove_all(dir);
}

// The number of held arrays in a tree.
size_t HeldArrays(const LdtkJson* node) {
  // A held node counts once, and its items are not searched further.
  if (LdtkJson_HeldOf(node)) return 1;
  size_t count = 0;
  for (const LdtkJson* item : node->items) count += HeldArrays(item);
  return count;
}

// Every sample keeps its cell and tile arrays held, saves back byte for
// byte, gives snapshots equal to its plain minified text, and comes back
// whole after a cell edit is undone and a project and a level step are
// undone and redone.
TEST(LdtkDocSave, SamplesWithHeldArraysSaveAndUndoByteForByte) {
  const fs::path dir = Test_TempDir("ldtk_save_samples_");
  for (const std::string& sample : SampleProjects()) {
    const std::string name = fs::path(sample).filename().string();
    const std::string original = ReadText(sample);
    const std::string path = WriteText((dir / name).string(), original);
    LdtkTestDoc doc(Ldtk_Doc_Load(path, std::pmr::new_delete_resource()));
    ASSERT_NE(doc.doc, nullptr) << name;
    EXPECT_GT(HeldArrays(doc->root), 0u) << name;
    LdtkTestArena a;
    // The first snapshot, the project root, must equal the minified parse of the file as it was
    // read.
    EXPECT_TRUE(ldtk_project_texts(doc.doc)[0] == Ldtk_Minified(a.Parse(original))) << name;
    ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, path)) << name;
    EXPECT_TRUE(ReadText(path) == original) << name;
    // A cell of the first IntGrid layer changed and undone.
    for (size_t l = 0; l < doc->levels.size(); ++l) {
      Ldtk_DocLevel& level = doc->levels[l];
      for (size_t k = 0; k < level.layers.size(); ++k) {
        const Ldtk_LayerDefCache* def = Ldtk_Doc_RecordDef(doc.doc, level.layers[k]);
        if (level.layers[k].intGrid.empty() || !def || def->type != LdtkLayerType::IntGrid) continue;
        Ldtk_Doc_Checkpoint(doc.doc, (int64_t)l, "Cell");
        const int64_t old = Ldtk_Doc_GetIntGrid(&level.layers[k], 0, 0);
        ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, (int64_t)l, (int64_t)k, 0, 0, old == 1 ? 2 : 1)) << name;
        ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, path)) << name;
        EXPECT_FALSE(ReadText(path) == original) << name;
        ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc)) << name;
        // Setting l to the level count ends the outer loop after the first edit.
        l = doc->levels.size();
        break;
      }
    }
    ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, path)) << name;
    EXPECT_TRUE(ReadText(path) == original) << name;
    // Whole-project and level steps, undone and redone.
    Ldtk_Doc_Checkpoint(doc.doc, -1, "Project");
    if (!doc->levels.empty()) Ldtk_Doc_Checkpoint(doc.doc, 0, "Level");
    while (Ldtk_Doc_Undo(doc.doc)) {
    }
    while (Ldtk_Doc_Redo(doc.doc)) {
    }
    EXPECT_GT(HeldArrays(doc->root), 0u) << name;
    ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, path)) << name;
    EXPECT_TRUE(ReadText(path) == original) << name;
  }
  fs::remove_all(dir);
}

// A 512 x 512 level in an external file: an IntGrid layer with auto tiles
// and a Tiles layer, edited by the cell operations.
TEST(LdtkDocSave, AnEditedLargeLevelWritesAsItsBuiltTreesWould) {
  const fs::path dir = Test_TempDir("ldtk_save_large_");
  constexpr int side = 512;
  std::string csv, tiles;
  // 512 x 512 gives 262144 cells. (i * 7) % 5 is zero only for multiples of 5, so every fifth cell
  // is 1. Those that are also multiples of 3, every 15th cell, get an auto tile at (column * 16,
  // row * 16), with the cell index in its "d" array.
  for (int i = 0; i < side * side; ++i) {
    const int v = (i * 7) % 5 == 0 ? 1 : 0;
    csv += (i ? "," : "") + std::to_string(v);
    if (v && i % 3 == 0) {
      if (!tiles.empty()) tiles += ",";
      tiles += R"({"px":[)" + std::to_string((i % side) * 16) + "," + std::to_string((i / side) * 16) +
               R"(],"src":[16,0],"f":0,"t":1,"d":[3,)" + std::to_string(i) + R"(],"a":1})";
    }
  }
  const std::string size = std::to_string(side);
  const std::string level =
      R"({"__header__":{"app":"LDtk"},"identifier":"Big","iid":"big","pxWid":8192,"pxHei":8192,"layerInstances":[)"
      R"({"__identifier":"Ground","__type":"IntGrid","__cWid":)" + size + R"(,"__cHei":)" + size +
      R"(,"layerDefUid":1,"intGridCsv":[)" + csv + R"(],"autoLayerTiles":[)" + tiles + R"(],"gridTiles":[]},)"
      R"({"__identifier":"Art","__type":"Tiles","__cWid":)" + size + R"(,"__cHei":)" + size +
      R"(,"layerDefUid":2,"intGridCsv":[],"autoLayerTiles":[],"gridTiles":[]}],"__neighbours":[]})";
  WriteText((dir / "world/Big.ldtkl").string(), Layout(level));
  const std::string path = WriteText(
      (dir / "world.ldtk").string(),
      Layout(R"({"__header__":{"app":"LDtk"},"iid":"p","externalLevels":true,"flags":[],"toc":[],"defs":{"layers":[)"
             R"({"uid":1,"identifier":"Ground","type":"IntGrid"},{"uid":2,"identifier":"Art","type":"Tiles"}],)"
             R"("entities":[],"tilesets":[],"enums":[],"externalEnums":[],"levelFields":[]},"levels":[{"identifier":"Big",)"
             R"("iid":"big","pxWid":8192,"pxHei":8192,"externalRelPath":"world/Big.ldtkl","layerInstances":null,)"
             R"("__neighbours":[]}]})"));
  LdtkTestDoc doc(Ldtk_Doc_Load(path, std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  // Coordinates depend only on i mod 512, so the later edits of the 2000 land on cells already
  // touched.
  for (int i = 0; i < 2000; ++i) {
    Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, (i * 37) % side, (i * 101) % side, i % 4);
    Ldtk_Doc_SetTile(doc.doc, 0, 1, (i * 13) % side, (i * 29) % side, i % 50, (uint8_t)(i % 4), i % 3 == 0);
  }
  // Auto tiles are marked dirty by hand so they are flushed as well.
  doc->levels[0].layers[0].autoDirty = true;
  ASSERT_TRUE(doc->levels[0].layers[0].gridDirty && doc->levels[0].layers[1].gridDirty);
  ASSERT_GT(doc->levels[0].layers[1].gridTiles.size(), 500u);
  ExpectSavesWriteThePlainTexts(doc.doc, dir / "out", "world.ldtk");
  fs::remove_all(dir);
}

TEST(LdtkDocSave, OneCellEditRewritesOnlyThatLayerOfThatLevelFile) {
  ExternalProject p;
  const std::string project = p.Read("world.ldtk");
  const std::string l0 = p.Read("world/L0.ldtkl");
  const std::string l1 = p.Read("world/L1.ldtkl");
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  // A save with nothing changed must leave every file as it was.
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_EQ(p.Read("world.ldtk"), project);
  EXPECT_EQ(p.Read("world/L0.ldtkl"), l0);
  Ldtk_DocLevel& level = doc->levels[1];
  // The cache is edited directly, so the dirty marks are set by hand. Index 2 is cell (2, 0) of
  // the 4-wide grid.
  level.layers[0].intGrid[2] = 5;
  level.layers[0].gridDirty = true;
  level.dirty = true;
  doc->modified = true;
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_EQ(p.Read("world.ldtk"), project);
  EXPECT_EQ(p.Read("world/L0.ldtkl"), l0);
  std::string expected = l1;
  // 17 is the length of "[2,2,0,0,0,0,2,2]". Only that array of L1 changes, and the project file
  // and L0 stay as they were.
  expected.replace(expected.find("[2,2,0,0,0,0,2,2]"), 17, "[2,2,5,0,0,0,2,2]");
  EXPECT_EQ(p.Read("world/L1.ldtkl"), expected);
  // The tree keeps its load-time arrays: the edit lives in the cache.
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(level.layers[0].instance, "intGridCsv")), "[2,2,0,0,0,0,2,2]");
}

TEST(LdtkDocSave, FlushedTilesLayersAndTheOldIntGridForm) {
  // The project starts with ExportPreCsvIntGridFormat, so IntGrid layers also get the old
  // "intGrid" array.
  ExternalProject p(R"("ExportPreCsvIntGridFormat")");
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  Ldtk_DocLevel& level = doc->levels[0];
  Ldtk_DocLayer& art = level.layers[1];
  // Fields not set keep the default, so "f" prints as 0. A grid tile's "d" holds only coord, here
  // [1].
  Ldtk_DocTile tile;
  tile.px[0] = 16;
  tile.src[1] = 32;
  tile.t = 9;
  tile.coord = 1;
  tile.a = 0.5;
  art.gridTiles.push_back(tile);
  art.gridDirty = true;
  Ldtk_DocLayer& ground = level.layers[0];
  ground.intGrid = {0, 2, 0, 1, 0, 0, 0, 0};
  ground.gridDirty = true;
  // With "gridTiles" removed from the instance, the flush still writes "gridTiles":[] for Ground.
  LdtkJson_Remove(ground.instance, "gridTiles");
  const std::string text = Ldtk_Doc_LevelText(doc.doc, 0);
  EXPECT_NE(text.find(R"("intGridCsv":[],"autoLayerTiles":[{"px":[0,0],"src":[16,0],"f":0,"t":1,"d":[7,0],"a":1}],)"
                      R"("gridTiles":[{"px":[16,0],"src":[0,32],"f":0,"t":9,"d":[1],"a":0.5}])"),
            std::string::npos)
      << text;
  // The old form lists only non-zero cells, with "v" one less than the cell value. Cell 1 holds 2,
  // giving v 1, and cell 3 holds 1, giving v 0.
  EXPECT_NE(text.find(R"("intGridCsv":[0,2,0,1,0,0,0,0],"autoLayerTiles":[],"gridTiles":[],"intGrid":[{"coordId":1,"v":1},{"coordId":3,"v":0}]})"),
            std::string::npos)
      << text;
  // The flush is undone: no "gridTiles" in the tree, load-time arrays back.
  EXPECT_EQ(LdtkJson_Get(ground.instance, "gridTiles"), nullptr);
  EXPECT_EQ(LdtkJson_Get(ground.instance, "intGrid"), nullptr);
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(art.instance, "gridTiles")), "[]");
  // An external level yields two texts: the project's entry for the level, and its own file.
  const std::vector<std::string> texts = ldtk_level_texts(doc.doc, 0);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find(R"("gridTiles":[{"px":[16,0])"), std::string::npos);
  EXPECT_EQ(texts[0].find("layerInstances\":["), std::string::npos);  // the project entry holds none
  // Index 7 is past the three levels, so the text is empty.
  EXPECT_EQ(Ldtk_Doc_LevelText(doc.doc, 7), "");
}

TEST(LdtkDocSave, LevelFilesFollowTheIndexFlagAndStaleFilesGo) {
  ExternalProject p;
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  Ldtk_Doc_SetProjectFlag(doc.doc, "PrependIndexToLevelFileNames", true);
  // The index is written with four digits and a dash before the identifier.
  EXPECT_EQ(Ldtk_Doc_LevelFileRel(doc.doc, 2), "world/0002-Start.ldtkl");
  // L1 takes over the old name of L0: that file stays.
  LdtkJson_SetStr(doc->levels[0].level, "identifier", "Zero", doc.allocator());
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_EQ(ldtk_text(doc->levels[2].level, "externalRelPath"), "world/0002-Start.ldtkl");
  EXPECT_TRUE(fs::exists(p.File("world/0002-Start.ldtkl")));
  EXPECT_FALSE(fs::exists(p.File("world/Start.ldtkl")));
  EXPECT_TRUE(fs::exists(p.File("world/0000-Zero.ldtkl")));
  // After a successful save, the old names have been deleted and the list is empty.
  EXPECT_TRUE(doc->staleFiles.empty());
  // A plain save writes only dirty levels; a save with a path writes all.
  fs::remove(p.File("world/0001-L1.ldtkl"));
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_FALSE(fs::exists(p.File("world/0001-L1.ldtkl")));
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, p.path));
  EXPECT_TRUE(fs::exists(p.File("world/0001-L1.ldtkl")));
  // A stale name used again by a level stays.
  doc->staleFiles.emplace_back("world/0001-L1.ldtkl");
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_TRUE(fs::exists(p.File("world/0001-L1.ldtkl")));
}

TEST(LdtkDocSave, ExternalFolderOfTheProject) {
  LdtkTestDoc withExtension("{}", "maps/world.ldtk");
  // With the ".ldtk" extension, the level folder is the path without it. Without the extension,
  // "_data" is appended.
  EXPECT_EQ(Ldtk_Doc_ExternalDir(withExtension.doc), "maps/world");
  LdtkTestDoc without("{}", "maps/world");
  EXPECT_EQ(Ldtk_Doc_ExternalDir(without.doc), "maps/world_data");
}

TEST(LdtkDocSave, AFailedWriteKeepsTheDocumentModifiedAndTheStaleFiles) {
  ExternalProject p;
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  // L1 gets a new name whose file cannot be written (a folder is there).
  LdtkJson_SetStr(doc->levels[1].level, "identifier", "Blocked", doc.allocator());
  // A folder in place of the level's new file makes the write fail.
  fs::create_directories(p.File("world/Blocked.ldtkl/x"));
  doc->modified = true;
  std::string error;
  EXPECT_FALSE(Ldtk_Doc_Save(doc.doc, "", &error));
  EXPECT_FALSE(error.empty());
  // On failure, the error text is filled, and the modified and dirty marks stay for a later retry.
  EXPECT_TRUE(doc->modified);
  EXPECT_TRUE(doc->levels[1].dirty);
  // The old file is the only copy of the level: it stays until a save succeeds.
  EXPECT_TRUE(fs::exists(p.File("world/L1.ldtkl")));
  // The old L1 file is listed as stale and is deleted only by the save that succeeds.
  ASSERT_EQ(doc->staleFiles.size(), 1u);
  fs::remove_all(p.File("world/Blocked.ldtkl"));
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, "", &error)) << error;
  EXPECT_FALSE(fs::exists(p.File("world/L1.ldtkl")));
  EXPECT_TRUE(fs::exists(p.File("world/Blocked.ldtkl")));
  EXPECT_FALSE(doc->modified);
}

TEST(LdtkDocSave, FileNamesAndDeletionsStayInsideTheLevelFolder) {
  ExternalProject p;
  const std::string outside = WriteText((p.dir / "victim.ldtkl").string(), "keep");
  WriteText((p.dir / "other/target.ldtkl").string(), "keep");
  fs::create_symlink(p.dir / "other/target.ldtkl", p.dir / "world/link.ldtkl");
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  LdtkJson_SetStr(doc->levels[0].level, "identifier", "../../evil", doc.allocator());
  // Each of the six characters of "../../" becomes "_", keeping the file inside "world/".
  EXPECT_EQ(Ldtk_Doc_LevelFileRel(doc.doc, 0), "world/______evil.ldtkl");
  // The stale entries leave the folder, are absolute, point through a link, or lack the .ldtkl
  // extension. The checks below show that the outside file, the link and its target are all left
  // in place.
  for (const char* stale : {"../victim.ldtkl", "world/../victim.ldtkl", "/etc/passwd", "world/link.ldtkl", "world/L1.txt"}) {
    doc->staleFiles.emplace_back(stale);
  }
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_TRUE(fs::exists(p.File("world/______evil.ldtkl")));
  EXPECT_EQ(ReadText(outside), "keep");
  EXPECT_TRUE(fs::is_symlink(p.File("world/link.ldtkl")));
  EXPECT_EQ(p.Read("other/target.ldtkl"), "keep");
  // A level path read from the file that leaves the folder is never written.
  LdtkTestDoc plain(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  plain->externalLevels = false;
  // The process id makes the escaping file name unique to this run. With externalLevels off, the
  // path comes from the level's own externalRelPath.
  LdtkJson_SetStr(plain->levels[1].level, "externalRelPath", "world/../../escape_" + std::to_string(::getpid()) + ".ldtkl",
                  plain.allocator());
  plain->levels[1].dirty = true;
  EXPECT_FALSE(Ldtk_Doc_Save(plain.doc, ""));
  EXPECT_FALSE(fs::exists(p.dir.parent_path() / ("escape_" + std::to_string(::getpid()) + ".ldtkl")));
  // The save fails, nothing is created outside, and the document still shows unsaved work.
  EXPECT_TRUE(plain->modified || plain->levels[1].dirty);
}

TEST(LdtkDocSave, ALinkedLevelFolderLeadingOutsideIsNeitherWrittenNorDeletedIn) {
  ExternalProject p;
  // The level folder is a link to a folder outside the project.
  const fs::path outside = Test_TempDir("ldtk_outside_");
  // The level folder is moved outside and replaced by a link to it. Loading still reads the levels
  // through the link.
  fs::rename(p.dir / "world", outside / "world");
  fs::create_symlink(outside / "world", p.dir / "world");
  const std::string old = WriteText((outside / "world/Old.ldtkl").string(), "keep");
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  ASSERT_EQ(doc->levels.size(), 3u);
  ASSERT_NE(doc->levels[0].external, nullptr);  // read through the link
  // Deleting a stale file there.
  doc->staleFiles.emplace_back("world/Old.ldtkl");
  // The save succeeds, but the stale file behind the link is not deleted.
  EXPECT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_EQ(ReadText(old), "keep");
  // Writing a renamed level there (its old file would then go stale).
  LdtkJson_SetStr(doc->levels[0].level, "identifier", "Zero", doc.allocator());
  doc->modified = true;
  std::string error;
  // A rename needs a new file behind the link, so the save fails with this message and leaves both
  // the old file and the modified mark.
  EXPECT_FALSE(Ldtk_Doc_Save(doc.doc, "", &error));
  EXPECT_EQ(error, "Level file \"world/Zero.ldtkl\" leads outside the project's folder through a link");
  EXPECT_FALSE(fs::exists(outside / "world/Zero.ldtkl"));
  EXPECT_TRUE(fs::exists(outside / "world/L0.ldtkl"));
  EXPECT_TRUE(doc->modified);
  // A real folder in its place takes the save.
  fs::remove(p.dir / "world");
  fs::create_directories(p.dir / "world");
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, p.path, &error)) << error;
  EXPECT_TRUE(fs::exists(p.File("world/Zero.ldtkl")));
  EXPECT_TRUE(fs::exists(outside / "world/L0.ldtkl"));
  fs::remove_all(outside);
}

TEST(LdtkDocSave, SaveAsBesideTheProjectLeavesTheOriginalWhole) {
  ExternalProject p;
  const std::string l0 = p.Read("world/L0.ldtkl");
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  doc->levels[0].layers[0].intGrid[0] = 9;
  doc->levels[0].layers[0].gridDirty = true;
  doc->levels[0].dirty = true;
  doc->modified = true;
  const std::string copy = p.File("copy.ldtk");
  // Saving under a new name moves the document's path, and its levels go into the "copy/" folder
  // named after it, with externalRelPath rewritten.
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, copy));
  EXPECT_EQ(doc->path, copy);
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "externalRelPath"), "copy/L0.ldtkl");
  EXPECT_NE(p.Read("copy/L0.ldtkl").find("[9,0,1,0,0,1,1,0]"), std::string::npos);
  EXPECT_EQ(p.Read("world/L0.ldtkl"), l0);
  // The files in "world/" belong to the original project, so a save of the copy does not treat
  // them as stale. Reloading the original shows its cell still at 1.
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  for (const std::string& name : p.names) EXPECT_TRUE(fs::exists(p.File("world/" + name + ".ldtkl"))) << name;
  LdtkTestDoc original(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  EXPECT_EQ(original->levels[0].layers[0].intGrid[0], 1);
}

TEST(LdtkDocSave, ProjectTextsPairWithLevelsEvenWhenAFileIsMissing) {
  ExternalProject p;
  fs::remove(p.File("world/L0.ldtkl"));
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  ASSERT_EQ(doc->levels[0].external, nullptr);
  // The snapshot holds the root plus one text per level, with "" for the level whose file is
  // missing.
  const std::vector<std::string> texts = ldtk_project_texts(doc.doc);
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[1], "");
  const std::vector<std::string> levels(texts.begin() + 1, texts.end());
  // Rebuilding from the level texts pairs them with levels by index, so the empty text leaves
  // level 0 without an external tree and the others get theirs.
  ldtk_doc_build(doc.doc, &levels);
  EXPECT_EQ(doc->levels[0].external, nullptr);
  ASSERT_NE(doc->levels[1].external, nullptr);
  EXPECT_EQ(ldtk_text(doc->levels[1].external, "identifier"), "L1");
  EXPECT_EQ(ldtk_text(doc->levels[2].external, "identifier"), "Start");
}

}  // namespace

namespace {

TEST(LdtkDocSave, TilesWrittenWithSmallAndLargeNumbersAndAlphas) {
  LdtkTestArena a;
  std::vector<Ldtk_DocTile> tiles(4);
  // In the auto form, "d" holds the fifth value and then coord, and "f" comes from the eighth.
  // Alpha 1.0 and 2.0 print as 1 and 2, and -0.0 prints as 0. Negative and large numbers go
  // through unchanged.
  tiles[0] = {{-1, 0}, {16, 16}, 7, 4095, 3, 0, 0, 1, 1.0};
  tiles[1] = {{5000, -2}, {4094, 4095}, 8, 4096, -1, 0, 0, 0, 0.5};
  tiles[2] = {{0, 0}, {0, 0}, 0, 0, 3, 0, 0, 3, 2.0};
  tiles[3] = {{-1, 0}, {16, 16}, 7, 4095, 3, 0, 0, 1, -0.0};
  const char* expected =
      R"([{"px":[-1,0],"src":[16,16],"f":1,"t":7,"d":[3,4095],"a":1},)"
      R"({"px":[5000,-2],"src":[4094,4095],"f":0,"t":8,"d":[-1,4096],"a":0.5},)"
      R"({"px":[0,0],"src":[0,0],"f":3,"t":0,"d":[3,0],"a":2},)"
      R"({"px":[-1,0],"src":[16,16],"f":1,"t":7,"d":[3,4095],"a":0}])";
  EXPECT_EQ(Ldtk_Minified(ldtk_tiles_json(tiles, true, a.get())), expected);
  LdtkJson* grid = ldtk_tiles_json(tiles, false, a.get());
  // The grid form writes only coord in "d".
  EXPECT_EQ(Ldtk_Minified(LdtkJson_Get(grid->items[1], "d")), "[4096]");
  // Equal values written by one flush may be one node; the objects are not.
  EXPECT_NE(grid->items[0], grid->items[3]);
}

}  // namespace

// A renamed level's file goes at the save; when the rename is undone, the
// next save takes the renamed file away again. A level file that the project
// never wrote stays.
TEST(LdtkDocSave, AnUndoneRenameLeavesNoFileBehind) {
  ExternalProject p;
  WriteText(p.File("world/Notes.ldtkl"), "keep");
  LdtkTestDoc doc(Ldtk_Doc_Load(p.path, std::pmr::new_delete_resource()));
  // The checkpoint comes before the rename so that undo restores the old identifier and path.
  Ldtk_Doc_Checkpoint(doc.doc, 0, "Rename Level");
  ASSERT_TRUE(Ldtk_Doc_RenameLevel(doc.doc, 0, "Hall"));
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_TRUE(fs::exists(p.File("world/Hall.ldtkl")));
  EXPECT_FALSE(fs::exists(p.File("world/L0.ldtkl")));
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  EXPECT_EQ(ldtk_text(doc->levels[0].level, "externalRelPath"), "world/L0.ldtkl");
  // The next save writes L0 again and deletes Hall. Notes was never written by the project, so it
  // stays.
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_TRUE(fs::exists(p.File("world/L0.ldtkl")));
  EXPECT_FALSE(fs::exists(p.File("world/Hall.ldtkl")));
  EXPECT_EQ(p.Read("world/Notes.ldtkl"), "keep");
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(p.dir / "world")) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"L0.ldtkl", "L1.ldtkl", "Notes.ldtkl", "Start.ldtkl"}));
}

// Cells whose text the writer would not give back (1.0, 1e0, a value beyond
// 32 bits, a fraction) keep it through edits of other cells of their layer,
// and an undone edit gives back the file byte for byte.
TEST(LdtkDocSave, UntouchedCellsKeepTheirTextThroughAnEditAndItsUndo) {
  const fs::path dir = Test_TempDir("ldtk_save_cell_text_");
  const std::string original = Layout(
      R"({"__header__":{"app":"LDtk"},"iid":"p","flags":[],"toc":[],"defs":{"layers":[{"uid":1,"identifier":"Ground",)"
      R"("type":"IntGrid","intGridValues":[{"value":1},{"value":2}]}],"entities":[],"tilesets":[],"enums":[],)"
      R"("externalEnums":[],"levelFields":[]},"levels":[{"identifier":"L0","iid":"l0","pxWid":64,"pxHei":32,)"
      R"("layerInstances":[{"__identifier":"Ground","__type":"IntGrid","__cWid":4,"__cHei":2,"layerDefUid":1,)"
      R"("intGridCsv":[1.0,99999999999,1e0,0,2.50,0,-0,1],"autoLayerTiles":[],"gridTiles":[]}],"__neighbours":[]}]})");
  ASSERT_NE(original.find("[1.0,99999999999,1e0,0,2.50,0,-0,1]"), std::string::npos) << original;
  const std::string path = WriteText((dir / "world.ldtk").string(), original);
  LdtkTestDoc doc(Ldtk_Doc_Load(path, std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  // BeginCells and EndCells group both cells into one undo step. Cells (3, 0) and (3, 1) are
  // indices 3 and 7 of the 4-wide grid.
  Ldtk_Doc_BeginCells(doc.doc, 0, 0, "Paint");
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 3, 0, 2));
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 3, 1, 2));
  Ldtk_Doc_EndCells(doc.doc);
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  std::string expected = original;
  // 35 is the length of the csv text. Only the two edited values change, and the odd texts of the
  // other cells stay.
  expected.replace(expected.find("[1.0,99999999999,1e0,0,2.50,0,-0,1]"), 35, "[1.0,99999999999,1e0,2,2.50,0,-0,2]");
  EXPECT_EQ(ReadText(path), expected);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_EQ(ReadText(path), original);
  // Level and project steps write the cells through their snapshots.
  Ldtk_Doc_Checkpoint(doc.doc, 0, "Level");
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 3, 0, 1));
  Ldtk_Doc_Checkpoint(doc.doc, -1, "Project");
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, 0, 1, 1, 2));
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  expected = original;
  expected.replace(expected.find("[1.0,99999999999,1e0,0,2.50,0,-0,1]"), 35, "[1.0,99999999999,1e0,1,2.50,2,-0,1]");
  EXPECT_EQ(ReadText(path), expected);
  // Undoing every step must give the original file back.
  while (Ldtk_Doc_Undo(doc.doc)) {
  }
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_EQ(ReadText(path), original);
  fs::remove_all(dir);
}

// The same on a layer with auto-layer rules: a cell written 1.0 stays so
// through a painted stroke and its undo, which runs the rules again.
TEST(LdtkDocSave, AnUndoneStrokeOnARuleLayerGivesTheFileBack) {
  const fs::path dir = Test_TempDir("ldtk_save_rule_text_");
  std::string original = ReadText(Ldtk_SamplePath("AutoLayers_1_basic.ldtk"));
  const size_t csv = original.find("\"intGridCsv\": [");
  ASSERT_NE(csv, std::string::npos);
  // The first "1," after the csv start is checked to follow a comma or tab, so it is a whole cell
  // value, which is then rewritten as "1.0".
  const size_t one = original.find("1,", csv);
  ASSERT_NE(one, std::string::npos);
  ASSERT_TRUE(original[one - 1] == ',' || original[one - 1] == '\t');
  original.replace(one, 1, "1.0");
  const std::string path = WriteText((dir / "rules.ldtk").string(), original);
  LdtkTestDoc doc(Ldtk_Doc_Load(path, std::pmr::new_delete_resource()));
  ASSERT_NE(doc.doc, nullptr);
  int64_t layer = -1;
  // The first layer with cells is used, and its middle cell is painted.
  for (size_t k = 0; k < doc->levels[0].layers.size() && layer < 0; ++k) {
    if (!doc->levels[0].layers[k].intGrid.empty()) layer = (int64_t)k;
  }
  ASSERT_GE(layer, 0);
  const Ldtk_DocLayer& cells = doc->levels[0].layers[(size_t)layer];
  const int64_t x = cells.cWid / 2, y = cells.cHei / 2;
  const int64_t old = Ldtk_Doc_GetIntGrid(&cells, x, y);
  Ldtk_Doc_BeginCells(doc.doc, 0, layer, "Paint");
  ASSERT_TRUE(Ldtk_Doc_SetIntGrid(doc.doc, 0, layer, x, y, old == 1 ? 2 : 1));
  // The rules run over the painted cell inside the same group, so they are part of the stroke that
  // undo takes back.
  Ldtk_Doc_ApplyRules(doc.doc, 0, layer, x, y, x, y);
  Ldtk_Doc_EndCells(doc.doc);
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  const std::string painted = ReadText(path);
  EXPECT_NE(painted, original);
  // The cell written 1.0 keeps that text in the painted save.
  EXPECT_NE(painted.find("1.0,"), std::string::npos);
  ASSERT_TRUE(Ldtk_Doc_Undo(doc.doc));
  ASSERT_TRUE(Ldtk_Doc_Save(doc.doc, ""));
  EXPECT_TRUE(ReadText(path) == original);
  fs::remove_all(dir);
}
