// The Level tab in the editor child under a display, driven by a script.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <raylib.h>

#include "engine/ldtk_doc/ldtk_doc.h"
#include "engine/ldtk_doc/ldtk_doc_entity_defs.h"
#include "engine/ldtk_doc/ldtk_doc_layers.h"
#include "engine/ldtk_doc/ldtk_doc_level_add.h"
#include "engine/ldtk_doc/ldtk_doc_save.h"
#include "engine/ldtk_doc/ldtk_doc_tilesets.h"
#include "engine/ldtk_doc/ldtk_doc_cells.h"
#include "engine/ldtk_doc/ldtk_rules.h"
#include "tests/editor/editor_process_support.h"
#include "tests/editor/panels/ldtk_panel_fixture.h"
#include "tests/test_dirs.h"

namespace fs = std::filesystem;

namespace {

class LevelDrive : public Editor_DriveTest {
 protected:
  LevelDrive() : Editor_DriveTest("tovek_level_drive_") {}
  static fs::path Script(const char* name) { return fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level" / name; }
};

}  // namespace

// Switching to the Level tab shows the start page with the project's LDtk
// file; switching back hides it.
TEST_F(LevelDrive, StartPageAndQueries) {
  fs::create_directories(project / "levels");
  fs::copy_file(fs::path(TOVEK_SOURCE_DIR) / "tests/engine/ldtk_doc/samples/Entities.ldtk",
                project / "levels/Entities.ldtk");
  RunDriven(Script("level_tab.drive"), 13, {"01_level-start.png"});
}

// A 1024 x 1024-cell layer whose rules read 9 x 9 patterns: filling it
// runs the rules over frames, and a save while they run writes the file a
// run at once gives.
std::string level_rules_queue_project() {
  std::string csv;
  csv.reserve(2 * 1024 * 1024);
  for (int i = 0; i < 1024 * 1024; ++i) csv += i ? ",0" : "0";
  std::string rules;
  for (int r = 0; r < 8; ++r) {
    std::string pattern;
    for (int c = 0; c < 81; ++c) pattern += std::string(c ? "," : "") + (c == 80 ? "-1" : "-2");
    rules += R"({"uid": )" + std::to_string(200 + r) + R"(, "size": 9, "pattern": [)" + pattern + R"(], "tileIds": [2]},)";
  }
  rules += R"({"uid": 300, "size": 1, "pattern": [1], "chance": 0.02, "tileIds": [1]})";
  return R"({"iid": "p", "jsonVersion": "1.5.3", "defaultGridSize": 16, "defs": {
    "tilesets": [{"uid": 1, "identifier": "Tiles", "relPath": "t.png", "pxWid": 64, "pxHei": 64, "tileGridSize": 16}],
    "layers": [{"uid": 1, "identifier": "Ground", "type": "IntGrid", "gridSize": 16, "tilesetDefUid": 1,
                "intGridValues": [{"value": 1, "identifier": "wall", "color": "#40A0FF"}, {"value": 2, "color": "#A0FF40"}],
                "autoRuleGroups": [{"uid": 10, "name": "All", "active": true, "rules": [)" +
         rules + R"(]}]}], "entities": [], "enums": [], "externalEnums": [], "levelFields": []},
  "levels": [{"identifier": "Big", "iid": "l", "uid": 0, "worldX": 0, "worldY": 0, "pxWid": 16384, "pxHei": 16384,
    "layerInstances": [{"__identifier": "Ground", "__type": "IntGrid", "layerDefUid": 1, "seed": 5,
      "__cWid": 1024, "__cHei": 1024, "__gridSize": 16, "intGridCsv": [)" +
         csv + R"(], "autoLayerTiles": [], "gridTiles": [], "entityInstances": []}]}]})";
}

TEST_F(LevelDrive, RulesRunOverFramesAndASaveWritesThemAll) {
  fs::create_directories(project / "levels");
  const std::string text = level_rules_queue_project();
  {
    std::ofstream out(project / "levels/rules.ldtk", std::ios::binary);
    out << text;
  }
  // The file a fill run at once gives.
  const fs::path once = root / "once.ldtk";
  {
    Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(text, once.string(), std::pmr::new_delete_resource());
    ASSERT_NE(doc, nullptr);
    Ldtk_Doc_SetIntGridArea(doc, 0, 0, 0, 0, 1023, 1023, 1);
    Ldtk_Doc_ApplyRules(doc, 0, 0, 0, 0, 1023, 1023);
    ASSERT_TRUE(Ldtk_Doc_Save(doc, once.string()));
    Ldtk_Doc_Destroy(doc);
  }
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, fs::path(TOVEK_SOURCE_DIR) / "tests/editor/level/level_rules_queue.drive",
                          {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_rules_queue.drive: 9 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_level-rules-running.png")) << child.text;
  auto read = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string saved = read(project / "levels/rules.ldtk"), expected = read(once);
  Ldtk_Doc* back = Ldtk_Doc_Load(once.string(), std::pmr::new_delete_resource());
  ASSERT_NE(back, nullptr);
  EXPECT_GT(back->levels[0].layers[0].autoTiles.size(), 1000u);
  Ldtk_Doc_Destroy(back);
  EXPECT_TRUE(saved == expected) << "saved " << saved.size() << " bytes, a run at once " << expected.size();
}

// A new project painted on its canvas, undone, redone and saved.
TEST_F(LevelDrive, NewProjectPaintUndoSave) {
  RunDriven(Script("level_paint.drive"), 21, {"02_level-four-windows.png"});
  EXPECT_TRUE(fs::exists(project / "levels/world.ldtk"));
}

// A refusal shown in the canvas's status line goes at the next click on
// the canvas.
TEST_F(LevelDrive, NoticeClearsOnTheNextClick) {
  RunDriven(Script("level_notice.drive"), 6, {"01_level-notice.png"});
}

// The palettes of a project with a tileset (a PNG of four 16 px tiles
// written here), a Tiles, an IntGrid, an auto and an Entities layer.
TEST_F(LevelDrive, TilesAndPalettes) {
  fs::create_directories(project / "levels");
  Image image = GenImageChecked(64, 16, 16, 16, ORANGE, DARKBLUE);
  ASSERT_TRUE(ExportImage(image, (project / "levels/tiles.png").c_str()));
  const std::string path = (project / "levels/tiles.ldtk").string();
  std::pmr::memory_resource* heap = std::pmr::new_delete_resource();
  Ldtk_Doc* doc = Ldtk_Doc_LoadFromMemory(R"({"jsonVersion": "1.5.3", "iid": "", "defaultGridSize": 16,
      "defaultLevelWidth": 160, "defaultLevelHeight": 96, "worldLayout": "Free", "customCommands": [],
      "defs": {"layers": [], "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
      "levels": [], "worlds": []})",
                                          path, heap);
  ASSERT_NE(doc, nullptr);
  const int64_t tileset = Ldtk_Doc_AddTileset(doc, "tiles.png", image);
  UnloadImage(image);
  Ldtk_Doc_AddLevel(doc, 0, 0, 0, 0, 0);
  Ldtk_Doc_AddEntityDef(doc);
  Ldtk_Doc_AddLayerDef(doc, 1, "Things", -1);
  Ldtk_Doc_AddLayerDef(doc, 3, "Auto", tileset);
  const int64_t walls = Ldtk_Doc_AddLayerDef(doc, 0, "Walls", -1);
  Ldtk_Doc_AddIntGridValue(doc, walls, "stone");
  Ldtk_Doc_AddIntGridValue(doc, walls, "water");
  Ldtk_Doc_AddLayerDef(doc, 2, "Ground", tileset);
  ASSERT_TRUE(Ldtk_Doc_Save(doc, path));
  Ldtk_Doc_Destroy(doc);
  RunDriven(Script("level_tiles.drive"), 16);
}

// A Door that links to a Key on a 256 x 160 level, shown at zoom 2.
std::string level_ents_project() {
  return R"j({"jsonVersion": "1.5.3", "iid": "p", "defaultGridSize": 16, "worldLayout": "Free",
  "defs": {"layers": [
      {"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16},
      {"uid": 2, "identifier": "Walls", "type": "IntGrid", "gridSize": 16,
       "intGridValues": [{"value": 1, "identifier": "stone", "color": "#7F8C8D"}]}],
    "entities": [
      {"uid": 10, "identifier": "Door", "width": 16, "height": 16, "pivotX": 0, "pivotY": 0, "color": "#E67E22",
       "renderMode": "Rectangle", "fillOpacity": 0.3, "resizableX": true, "resizableY": false, "fieldDefs": [
        {"uid": 100, "identifier": "next", "__type": "EntityRef", "type": "F_EntityRef", "isArray": false,
         "canBeNull": true, "editorDisplayMode": "RefLinkBetweenCenters", "editorLinkStyle": "CurvedArrow"},
        {"uid": 101, "identifier": "label", "__type": "String", "type": "F_String", "isArray": false,
         "canBeNull": true, "editorDisplayMode": "NameAndValue", "editorDisplayPos": "Beneath"}]},
      {"uid": 11, "identifier": "Key", "width": 16, "height": 16, "pivotX": 0.5, "pivotY": 1, "color": "#F1C40F",
       "renderMode": "Ellipse", "fillOpacity": 0.5, "fieldDefs": []}],
    "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
  "levels": [{"identifier": "Hall", "iid": "lv-0", "worldX": 0, "worldY": 0, "pxWid": 256, "pxHei": 160,
    "fieldInstances": [], "layerInstances": [
      {"iid": "ly-0", "__identifier": "Objects", "__type": "Entities", "layerDefUid": 1, "__gridSize": 16,
       "__cWid": 16, "__cHei": 10, "visible": true, "entityInstances": [
        {"__identifier": "Door", "iid": "door-1", "defUid": 10, "px": [32, 32], "__pivot": [0, 0], "width": 16,
         "height": 16, "__smartColor": "#E67E22FF", "fieldInstances": [
          {"__identifier": "next", "defUid": 100, "realEditorValues": [{"id": "V_String", "params": ["key-1"]}]},
          {"__identifier": "label", "defUid": 101, "realEditorValues": [{"id": "V_String", "params": ["north gate"]}]}]},
        {"__identifier": "Key", "iid": "key-1", "defUid": 11, "px": [168, 112], "__pivot": [0.5, 1], "width": 16,
         "height": 16, "__smartColor": "#F1C40FFF", "fieldInstances": []}]},
      {"iid": "ly-1", "__identifier": "Walls", "__type": "IntGrid", "layerDefUid": 2, "__gridSize": 16,
       "__cWid": 16, "__cHei": 10, "visible": true, "intGridCsv": []}]}],
  "worlds": []})j";
}

// Entities on the canvas: a project with a resizable Door that links to a
// Key, placing with the Brush, resizing by a handle, selecting, moving and
// the selection keys.
TEST_F(LevelDrive, EntitiesOnTheCanvas) {
  fs::create_directories(project / "levels");
  std::ofstream(project / "levels/ents.ldtk") << level_ents_project();
  RunDriven(Script("level_entities.drive"), 20, {"02_level-entities-selected.png"});
}

// The Door and the Key cut and pasted together: the Door's link follows the
// pasted Key.
TEST_F(LevelDrive, EntitiesCutAndPastedKeepTheirLinks) {
  fs::create_directories(project / "levels");
  std::ofstream(project / "levels/ents.ldtk") << level_ents_project();
  RunDriven(Script("level_entities_paste.drive"), 8, {"01_level-entities-pasted.png"});
}

// A project whose external enum file holds the enums it has, though the
// checksum stored with them is another file's.
TEST_F(LevelDrive, AnEnumFileChangedOnlyInItsChecksumOpensUnmodified) {
  fs::create_directories(project / "levels");
  std::ofstream(project / "levels/weapons.txt") << "Weapon: Sword, Bow\n";
  std::ofstream(project / "levels/enums.ldtk") << R"j({"jsonVersion": "1.5.3", "iid": "p", "nextUid": 11,
  "defaultGridSize": 16, "worldLayout": "Free",
  "defs": {"layers": [{"uid": 1, "identifier": "Walls", "type": "IntGrid", "gridSize": 16,
      "intGridValues": [{"value": 1, "identifier": "stone", "color": "#7F8C8D"}]}],
    "entities": [], "tilesets": [], "enums": [], "externalEnums": [{"identifier": "Weapon", "uid": 10,
      "values": [{"id": "Sword", "tileRect": null, "color": 0}, {"id": "Bow", "tileRect": null, "color": 0}],
      "iconTilesetUid": null, "externalRelPath": "weapons.txt",
      "externalFileChecksum": "00000000000000000000000000000000", "tags": []}], "levelFields": []},
  "levels": [{"identifier": "Hall", "iid": "lv-0", "worldX": 0, "worldY": 0, "pxWid": 256, "pxHei": 160,
    "fieldInstances": [], "layerInstances": [{"iid": "ly-0", "__identifier": "Walls", "__type": "IntGrid",
      "layerDefUid": 1, "__gridSize": 16, "__cWid": 16, "__cHei": 10, "visible": true, "intGridCsv": []}]}],
  "worlds": []})j";
  RunDriven(Script("level_enum_checksum.drive"), 5, {"01_level-enum-unchanged.png"});
}

// The layer menu's per-level tileset and Select all, over a project with two
// tilesets (PNGs written here), a Tiles layer holding two tiles and an
// Entities layer whose chest takes its tile from the built-in icons.
TEST_F(LevelDrive, LayerMenuTilesetAndSelectAll) {
  fs::create_directories(project / "levels");
  Image image = GenImageChecked(64, 16, 16, 16, ORANGE, DARKBLUE);
  ASSERT_TRUE(ExportImage(image, (project / "levels/tiles.png").c_str()));
  ASSERT_TRUE(ExportImage(image, (project / "levels/other.png").c_str()));
  UnloadImage(image);
  const std::string text = R"j({"jsonVersion": "1.5.3", "iid": "p", "defaultGridSize": 16, "worldLayout": "Free",
  "defs": {"layers": [
      {"uid": 1, "identifier": "Objects", "type": "Entities", "gridSize": 16},
      {"uid": 2, "identifier": "Ground", "type": "Tiles", "gridSize": 16, "tilesetDefUid": 5}],
    "entities": [{"uid": 10, "identifier": "Chest", "width": 16, "height": 16, "pivotX": 0, "pivotY": 0,
      "color": "#E67E22", "renderMode": "Tile", "tileRenderMode": "FitInside", "tilesetId": 7, "fieldDefs": [
        {"uid": 100, "identifier": "note", "__type": "String", "type": "F_Text", "isArray": false, "canBeNull": true,
         "editorDisplayMode": "ValueOnly", "editorDisplayPos": "Beneath"}]}],
    "tilesets": [
      {"uid": 5, "identifier": "Tiles", "relPath": "tiles.png", "pxWid": 64, "pxHei": 16, "tileGridSize": 16},
      {"uid": 6, "identifier": "Other", "relPath": "other.png", "pxWid": 64, "pxHei": 16, "tileGridSize": 16},
      {"uid": 7, "identifier": "Internal_Icons", "relPath": null, "embedAtlas": "LdtkIcons", "pxWid": 64,
       "pxHei": 64, "tileGridSize": 16}],
    "enums": [], "externalEnums": [], "levelFields": []},
  "levels": [{"identifier": "Hall", "iid": "lv-0", "worldX": 0, "worldY": 0, "pxWid": 128, "pxHei": 64,
    "fieldInstances": [], "layerInstances": [
      {"iid": "ly-0", "__identifier": "Objects", "__type": "Entities", "layerDefUid": 1, "__gridSize": 16,
       "__cWid": 8, "__cHei": 4, "visible": true, "entityInstances": [
        {"__identifier": "Chest", "iid": "chest-1", "defUid": 10, "px": [32, 16], "__pivot": [0, 0], "width": 16,
         "height": 16, "__smartColor": "#E67E22FF", "__tile": {"tilesetUid": 7, "x": 0, "y": 0, "w": 16, "h": 16},
         "fieldInstances": [{"__identifier": "note", "defUid": 100,
           "realEditorValues": [{"id": "V_String", "params": ["two lines\nof text"]}]}]}]},
      {"iid": "ly-1", "__identifier": "Ground", "__type": "Tiles", "layerDefUid": 2, "__gridSize": 16,
       "__cWid": 8, "__cHei": 4, "visible": true, "overrideTilesetUid": null, "gridTiles": [
        {"px": [0, 0], "src": [0, 0], "f": 0, "t": 0, "d": [0], "a": 1},
        {"px": [16, 0], "src": [16, 0], "f": 0, "t": 1, "d": [1], "a": 1}]}]}],
  "worlds": []})j";
  std::ofstream(project / "levels/menu.ldtk") << text;
  RunDriven(Script("level_layer_menu.drive"), 15, {"02_level-icon-entity.png"});
}

// Clicks aimed from the origin of a level larger than the canvas reach its
// far corners: the canvas pans each point into view before the click.
TEST_F(LevelDrive, ClicksOnALevelLargerThanTheCanvas) {
  fs::create_directories(project / "levels");
  const std::string text = R"j({"jsonVersion": "1.5.3", "iid": "p", "defaultGridSize": 64, "worldLayout": "Free",
  "defs": {"layers": [{"uid": 1, "identifier": "Walls", "type": "IntGrid", "gridSize": 64,
      "intGridValues": [{"value": 1, "identifier": "stone", "color": "#7F8C8D"}]}],
    "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
  "levels": [{"identifier": "Vast", "iid": "lv-0", "worldX": 0, "worldY": 0, "pxWid": 25600, "pxHei": 25600,
    "fieldInstances": [], "layerInstances": [
      {"iid": "ly-0", "__identifier": "Walls", "__type": "IntGrid", "layerDefUid": 1, "__gridSize": 64,
       "__cWid": 400, "__cHei": 400, "visible": true, "intGridCsv": []}]}],
  "worlds": []})j";
  std::ofstream(project / "levels/large.ldtk") << text;
  RunDriven(Script("level_large.drive"), 6);
}

// Level keys' refusals in the status line, and no notice after reopening.
TEST_F(LevelDrive, APasteRefusalShowsInTheStatusLineUntilTheProjectCloses) {
  fs::create_directories(project / "levels");
  std::ofstream(project / "levels/panel.ldtk") << LDTK_PANEL_PROJECT;
  RunDriven(Script("level_keys_notice.drive"), 8, {"01_paste-refused.png"});
}

// Ctrl+S in the Identifier box applies the typed name before saving.
TEST_F(LevelDrive, CtrlSAppliesTheTypedIdentifierBeforeSaving) {
  fs::create_directories(project / "levels");
  std::ofstream(project / "levels/panel.ldtk") << LDTK_PANEL_PROJECT;
  RunDriven(Script("level_save_field.drive"), 4, {"01_saved-with-typed-name.png"});
}

// A drag from the splitter above the Level Panel moves the splitter only,
// though the level's bottom handle lies under it.
TEST_F(LevelDrive, ADragFromTheSplitterLeavesTheLevelUnderItAlone) {
  fs::create_directories(project / "levels");
  std::string csv;
  for (int i = 0; i < 10 * 250; ++i) csv += i ? ",0" : "0";
  std::ofstream(project / "levels/tall.ldtk") << R"({"iid": "tall", "jsonVersion": "1.5.3", "defaultGridSize": 16,
    "worldLayout": "Free", "externalLevels": false,
    "defs": {"layers": [{"__type": "IntGrid", "identifier": "Ground", "type": "IntGrid", "uid": 1, "gridSize": 16,
                         "intGridValues": [{"value": 1, "identifier": "wall", "color": "#40A0FF"}]}],
             "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
    "levels": [{"identifier": "Tall", "iid": "lvl-tall", "uid": 10, "worldX": 0, "worldY": 0, "worldDepth": 0,
                "pxWid": 160, "pxHei": 4000, "fieldInstances": [], "__neighbours": [], "layerInstances": [
      {"__identifier": "Ground", "__type": "IntGrid", "__cWid": 10, "__cHei": 250, "__gridSize": 16,
       "iid": "layer-ground", "layerDefUid": 1, "visible": true, "__opacity": 1, "intGridCsv": [)" +
                                                     csv + R"(],
       "gridTiles": [], "autoLayerTiles": [], "entityInstances": []}]}]})";
  RunDriven(Script("level_splitter.drive"), 3, {"01_handle-under-splitter.png"});
}

// A level of 1024 x 1024 cells (over the size whose save shows a notice
// first): the notice shows in a frame before the write, and a quit right
// after a save request still writes the file.
TEST_F(LevelDrive, LargeLevelSaveShowsANoticeFirst) {
  fs::create_directories(project / "levels");
  const std::string text = R"j({"jsonVersion": "1.5.3", "iid": "p", "defaultGridSize": 64, "worldLayout": "Free",
  "defs": {"layers": [{"uid": 1, "identifier": "Walls", "type": "IntGrid", "gridSize": 64,
      "intGridValues": [{"value": 1, "identifier": "stone", "color": "#7F8C8D"}]}],
    "entities": [], "tilesets": [], "enums": [], "externalEnums": [], "levelFields": []},
  "levels": [{"identifier": "Big", "iid": "lv-0", "worldX": 0, "worldY": 0, "pxWid": 65536, "pxHei": 65536,
    "fieldInstances": [], "layerInstances": [
      {"iid": "ly-0", "__identifier": "Walls", "__type": "IntGrid", "layerDefUid": 1, "__gridSize": 64,
       "__cWid": 1024, "__cHei": 1024, "visible": true, "intGridCsv": []}]}],
  "worlds": []})j";
  std::ofstream(project / "levels/big.ldtk") << text;
  Editor_Child child;
  const fs::path shots = root / "shots";
  ASSERT_TRUE(StartDriven(&child, Script("level_save_notice.drive"), {"--shots", shots.string()}));
  EXPECT_EQ(child.quit_when_done(), 0) << child.text;
  EXPECT_NE(child.text.find("level_save_notice.drive: 11 passed, 0 failed"), std::string::npos) << child.text;
  EXPECT_TRUE(fs::exists(shots / "01_level-saving.png")) << child.text;
  const size_t first = child.text.find("Saved level levels/big.ldtk");
  ASSERT_NE(first, std::string::npos) << child.text;
  EXPECT_NE(child.text.find("Saved level levels/big.ldtk", first + 1), std::string::npos) << child.text;
  Ldtk_Doc* doc = Ldtk_Doc_Load((project / "levels/big.ldtk").string(), std::pmr::new_delete_resource());
  ASSERT_NE(doc, nullptr);
  const Ldtk_DocLayer& layer = doc->levels[0].layers[0];
  ASSERT_EQ(layer.intGrid.size(), 1024u * 1024u);
  EXPECT_EQ(layer.intGrid[0], 1);
  EXPECT_EQ(layer.intGrid[1], 1);  // the second save, made at the quit
  Ldtk_Doc_Destroy(doc);
}
